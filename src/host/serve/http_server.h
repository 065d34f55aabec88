#pragma once
// A small HTTP/1.1 server for the loopback host. Each connection has a thread of its own, so an
// open event stream or a slow client never holds the thread that runs commands. The head of a
// request must arrive within a deadline, a body at a floor rate, and a kept-alive connection
// may idle only so long. Connections for requests are limited per client address and in all;
// event streams have a budget of their own. The host judges a request on its head before any
// of its body is read; an answer goes out in one gathered write with Nagle's delay off.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velora::http {

struct Limits {
  size_t max_head = 64 * 1024;
  // Large enough for the biggest argument a command takes (an imported document, a board).
  size_t max_body = 64 * 1024 * 1024;
  std::chrono::milliseconds head_deadline{10'000};
  std::chrono::milliseconds idle_keep_alive{60'000};
  std::chrono::milliseconds io_timeout{30'000};  // an answer that stalls this long
  // A body must keep up this many bytes a second, counted from `body_grace` after its head; a
  // slower one is cut, so a client that promises a body and sends a few bytes holds nothing.
  size_t min_body_rate = 1024;
  std::chrono::milliseconds body_grace{5'000};
  // How far behind its floor (counted from its head) the body of an answered connection may
  // fall before it may make room for a newcomer.
  std::chrono::milliseconds body_behind{1'000};
  // Connections for requests, in all and from one client address. Past either, a connection
  // that has not yet been answered (waiting for its first head or body), the one that would be
  // cut soonest anyway, makes room; only when there is none, the one answered and idle the
  // longest. The body of a request on an answered connection is left to its own deadlines
  // unless it has fallen a second's worth of bytes behind the floor. A connection with bytes
  // waiting to be read is never picked. When none can make room, the request is refused once
  // its head is read.
  size_t max_connections = 256;
  size_t max_per_address = 64;
  // Open event streams: a budget apart, so streams never crowd out requests.
  size_t max_streams = 4096;
  size_t max_streams_per_address = 2048;
  // Peers (proxies) whose X-Forwarded-For names the client; for any other peer the header is
  // ignored and the client is the peer.
  std::vector<std::string> trusted_proxies;
};

struct Request {
  std::string method;
  std::string version;                                       // "HTTP/1.1" or "HTTP/1.0"
  std::string target;                                        // as sent
  std::string path;                                          // the target's path, percent-decoded
  std::string query;                                         // after '?', as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  // The client's address: the peer's, or the one a trusted proxy forwarded.
  std::string client;

  // The first header of that (lower-case) name; "" when absent.
  std::string_view header(std::string_view lower_name) const;
  size_t header_count(std::string_view lower_name) const;
  // A query parameter, decoded; "" when absent.
  std::string param(std::string_view key) const;
};

// Writes the frames of an event stream; false once the peer has gone.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  virtual bool write(std::string_view chunk) = 0;
};

struct Response {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  // The body is `parts` in order, sent without being joined. `owner` keeps whatever they point
  // into alive until the answer is written; `text` is a body the response owns itself.
  std::vector<std::string_view> parts;
  std::shared_ptr<const void> owner;
  std::string text;
  // An event stream instead of a body: runs on the connection's thread until it answers.
  std::function<void(StreamWriter&)> stream;
  // Close the connection without answering (a test server's fault rules).
  bool drop = false;

  void set_text(std::string body, std::string type) {
    text = std::move(body);
    content_type = std::move(type);
    parts.clear();
  }
};

// An IPv4 or IPv6 address in its usual text form ("[::1]" as "::1"); "" when `text` is none.
std::string normal_address(std::string_view text);

// Decodes %XX escapes (and '+' as a space when `plus_is_space`); a malformed escape stays as is.
std::string percent_decode(std::string_view s, bool plus_is_space);

class Connection;

class Server {
 public:
  // Judges a request on its head alone: true to read its body and hand it on, false to answer
  // `res` as it stands, with the body unread (the connection then closes).
  using Admit = std::function<bool(const Request&, Response&)>;
  using Handle = std::function<void(Request&, Response&)>;
  // Shapes a refusal of the server's own for a request: 503 when there is no room, 408 when
  // its body came too slowly. Without one, refusals are plain text.
  using Refuse = std::function<void(const Request&, int status, Response&)>;

  Server(Admit admit, Handle handle, Limits limits = {}, Refuse refuse = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds address:port (an IPv4 address, 127.0.0.1 unless given; port 0: any free port);
  // answers the port, or -1.
  int bind_loopback(int port, const char* address = "127.0.0.1");
  // Serves until stop(); returns once every connection has ended.
  void run();
  // From any thread.
  void stop();

 private:
  // What a connection waits for and when (ms, steady clock) it would be cut anyway, in one
  // word so that both change together: cut * 4 + a Phase; 0 while it is busy with a request,
  // -1 once it was closed to make room.
  using Waiting = std::shared_ptr<std::atomic<int64_t>>;
  enum Phase : int64_t {
    kFirstHead = 0,  // a new connection, nothing answered on it yet
    kFirstBody = 1,
    kBody = 2,  // the body of a later request of an answered connection
    kIdle = 3,  // kept alive after an answer
  };
  struct Slot {
    std::thread thread;
    std::string address;  // the client's: the peer's, or the one a trusted proxy forwarded
    bool stream = false;  // counted in the streams' budget
    Waiting waiting;
  };

  void serve_connection(int fd, Waiting waiting, std::string peer, bool over);
  // Answers one request; false when the connection is to close.
  bool serve_one(Connection& c, int fd, bool first, std::atomic<int64_t>& waiting,
                 const std::string& peer, bool over);
  // Reads the body; false (after a refusal, when one can be sent) when it is cut.
  bool read_body(Connection& c, const Request& req, size_t length, std::atomic<int64_t>& waiting,
                 bool answered_before);
  void refuse(Connection& c, const Request& req, int status, bool head_only);
  void reap_finished();
  bool trusted(const std::string& address) const;
  // With mu_ held: closes a connection (of `address`, or of any when `any`) as Limits tells;
  // false when none may be closed.
  bool make_room(const std::string& address, bool any);
  // With mu_ held: the connections for requests (not streams), of `address` or in all.
  size_t requests_of(const std::string* address) const;
  size_t streams_of(const std::string* address) const;

  Admit admit_;
  Handle handle_;
  Limits limits_;
  Refuse refuse_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that wakes the accept loop for stop()
  std::atomic<bool> stopping_{false};

  std::mutex mu_;
  std::map<int, Slot> connections_;  // by socket
  std::vector<int> finished_;
};

}  // namespace velora::http
