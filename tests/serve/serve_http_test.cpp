// velora-serve's HTTP layer, spoken to byte by byte: kept-alive connections, requests judged on
// their head, malformed heads, every /ipc/ path, and event streams beside commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "support/loopback_socket.h"
#include "support/serve_process.h"

namespace velora {
namespace {

// One socket to the server; every read gives up after `timeout_s` seconds.
class Raw {
 public:
  // A parsed response: the numeric status, headers keyed by lower-cased name, and a body read to
  // the Content-Length.
  struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };

  // The timeout given here bounds each later recv, so a test that waits on a silent server fails
  // instead of hanging.
  explicit Raw(int port, int timeout_s = 5) { fd_ = testing::connect_loopback(port, timeout_s); }
  ~Raw() { close(fd_); }
  // The destructor closes the descriptor, so a copy would close it twice; copying is therefore
  // deleted.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void send_text(std::string_view s) {
    while (!s.empty()) {
      // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in
      // the test process. Partial sends are looped until the whole text is out.
      const ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send");
      s.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Reads until `needle` has arrived; false at the end of the stream or the timeout.
  bool read_until(std::string_view needle) {
    while (in_.find(needle) == std::string::npos) {
      if (!fill()) return false;
    }
    return true;
  }

  // One whole answer with a length; nullopt when none arrives.
  std::optional<Reply> read_reply() {
    if (!read_until("\r\n\r\n")) return std::nullopt;
    const size_t end = in_.find("\r\n\r\n");
    Reply r;
    std::string head = in_.substr(0, end);
    in_.erase(0, end + 4);
    // The status line starts with "HTTP/1.1 ", which is 9 characters, so characters 9 to 11 hold
    // the code, for example "200".
    r.status = std::stoi(head.substr(9, 3));
    // pos starts at the CRLF that ends the status line. Each pass takes the text up to the next
    // CRLF, and the last line runs to npos, which substr clamps to the end. The value is taken
    // from two characters past the colon, so one space after the colon is assumed.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
      const size_t next = head.find("\r\n", pos + 2);
      const std::string line = head.substr(pos + 2, next - pos - 2);
      const size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = line.substr(colon + 2);
      pos = next;
    }
    const auto cl = r.headers.find("content-length");
    // A reply without Content-Length returns with an empty body, and any later bytes stay
    // buffered.
    if (cl == r.headers.end()) return r;
    const size_t length = std::stoull(cl->second);
    // A large body spans many recv calls; the big-setting test reads about 3 MiB this way.
    while (in_.size() < length) {
      if (!fill()) return std::nullopt;
    }
    r.body = in_.substr(0, length);
    // Only this reply's bytes are removed, so pipelined replies left in in_ are read by later
    // calls.
    in_.erase(0, length);
    return r;
  }

  // True when the server has closed the connection (and nothing more was sent).
  bool closed_by_peer() {
    char c;
    // This is true only when nothing is buffered and recv reports an orderly shutdown by returning
    // 0. A timeout or error returns -1, which gives false.
    return in_.empty() && ::recv(fd_, &c, 1, 0) == 0;
  }

 private:
  // Appends up to 64 KiB from one recv. It returns false on close, error or timeout, and callers
  // treat all three as no answer.
  bool fill() {
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    in_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string in_;
};

class ServeHttp : public ::testing::Test {
 protected:
  // The Host value the server accepts: the loopback address with its own port.
  std::string host() const { return "127.0.0.1:" + std::to_string(serve.port()); }
  // Builds a complete POST with the token and an exact Content-Length. Each header in extra must
  // end with its own CRLF, because one more CRLF closes the head.
  std::string post(const std::string& path, const std::string& body,
                   const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: " + host() +
           "\r\nX-Velora-Token: " + serve.token() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
  }

  testing::TempDir dir;
  // Test hooks are on so the /__velora/test/emit endpoint exists.
  testing::ServeProcess serve{dir.path() / "data", true};
};

TEST_F(ServeHttp, KeepsOneConnectionForManyRequests) {
  Raw c(serve.port());
  // Thirty requests share one socket. Kept-alive replies carry no Connection header.
  for (int k = 0; k < 30; ++k) {
    c.send_text(post("/ipc/save_setting", dump(Json{{"key", "n"}, {"value", std::to_string(k)}})));
    auto r = c.read_reply();
    ASSERT_TRUE(r) << "request " << k;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"({"ok":true,"value":null})");
    EXPECT_EQ(r->headers.count("connection"), 0u);
  }
  // Two requests in one write are answered in order.
  c.send_text(post("/ipc/save_setting", R"({"key":"p","value":"first"})") +
              post("/ipc/load_setting", R"({"key":"p"})"));
  // Both requests went out in a single send, and their replies are read back in the order they
  // were sent.
  auto a = c.read_reply(), b = c.read_reply();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->body, R"({"ok":true,"value":null})");
  EXPECT_EQ(b->body, R"({"ok":true,"value":"first"})");
  // A body larger than one read arrives whole.
  const std::string big(3 << 20, 'x');
  c.send_text(post("/ipc/save_setting", dump(Json{{"key", "big"}, {"value", big}})));
  c.send_text(post("/ipc/load_setting", R"({"key":"big"})"));
  ASSERT_TRUE(c.read_reply());
  auto loaded = c.read_reply();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Json::parse(loaded->body)["value"], big);
  // A client that asks to close is answered, then the connection ends.
  c.send_text(post("/ipc/load_setting", R"({"key":"n"})", "Connection: close\r\n"));
  auto last = c.read_reply();
  ASSERT_TRUE(last);
  // "29" is the value saved by the loop's last pass, when k was 29.
  EXPECT_EQ(last->body, R"({"ok":true,"value":"29"})");
  EXPECT_EQ(last->headers["connection"], "close");
  EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(ServeHttp, PageAndCommandAnswersAreNotCachedOrSniffed) {
  // The cases are the page, the host script, a known command and an unknown command. All of them
  // answer 200 with nosniff and no-store.
  const std::vector<std::string> requests = {
      "GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n",
      "GET /__velora/host.js HTTP/1.1\r\nHost: " + host() + "\r\n\r\n",
      post("/ipc/list_boards", ""),
      post("/ipc/no_such_command", ""),
  };
  for (const auto& req : requests) {
    Raw c(serve.port());
    c.send_text(req);
    auto r = c.read_reply();
    ASSERT_TRUE(r) << req;
    EXPECT_EQ(r->status, 200) << req;
    EXPECT_EQ(r->headers["x-content-type-options"], "nosniff") << req;
    EXPECT_EQ(r->headers["cache-control"], "no-store") << req;
  }
  Raw page(serve.port());
  page.send_text(requests[0]);
  auto r = page.read_reply();
  ASSERT_TRUE(r);
  EXPECT_NE(r->headers["content-security-policy"], "");
  EXPECT_NE(r->body.find("<script src=\"/__velora/host.js\"></script>"), std::string::npos);
  // The page must not embed the token in its body.
  EXPECT_EQ(r->body.find(serve.token()), std::string::npos);
}

// The refusal comes while the body is still unsent: the server never waits for it.
TEST_F(ServeHttp, JudgesHostTokenAndSizeBeforeTheBody) {
  // Declares a body of 2^30 bytes that is never sent. An answer can only arrive if the server
  // judges the head alone.
  const std::string gib = "Content-Length: 1073741824\r\n";
  // The first four cases lack a valid token or Host, or target native/open without a token, and
  // get 403. The last two carry a valid token but declare 1 GiB and then 64 MiB plus one byte, and
  // get 413.
  struct Case {
    std::string head;
    int status;
  } cases[] = {
      {"POST /ipc/save_setting HTTP/1.1\r\nHost: " + host() + "\r\n" + gib + "\r\n", 403},
      {"POST /ipc/save_setting HTTP/1.1\r\nHost: " + host() + "\r\nX-Velora-Token: nope\r\n" + gib +
           "\r\n",
       403},
      {"POST /ipc/save_setting HTTP/1.1\r\nHost: evil.example\r\nX-Velora-Token: " + serve.token() +
           "\r\n" + gib + "\r\n",
       403},
      {"POST /__velora/native/open HTTP/1.1\r\nHost: " + host() + "\r\n" + gib + "\r\n", 403},
      {"POST /ipc/save_setting HTTP/1.1\r\nHost: " + host() +
           "\r\nX-Velora-Token: " + serve.token() + "\r\n" + gib + "\r\n",
       413},
      {"POST /ipc/save_setting HTTP/1.1\r\nHost: " + host() +
           "\r\nX-Velora-Token: " + serve.token() + "\r\nContent-Length: 67108865\r\n\r\n",
       413},
  };
  for (const auto& cs : cases) {
    Raw c(serve.port());
    c.send_text(cs.head);
    auto r = c.read_reply();
    ASSERT_TRUE(r) << cs.head;
    EXPECT_EQ(r->status, cs.status) << cs.head;
    // Every refusal is marked Connection: close, and the server then closes the socket.
    EXPECT_EQ(r->headers["connection"], "close") << cs.head;
    EXPECT_TRUE(c.closed_by_peer()) << cs.head;
  }
  // Key x still reads empty, so no refused request ran.
  EXPECT_EQ(serve.value("load_setting", {{"key", "x"}}), "");
}

// The cases give 400 for a broken request line, a double space, a relative target, a folded line,
// a header without a colon, a duplicate Host, a negative length and conflicting lengths. They give
// 505 for HTTP/2.0, 501 for chunked encoding, 405 for PUT, and 431 for a 70,000-byte header.
TEST_F(ServeHttp, RefusesMalformedHeads) {
  const std::string h = "Host: " + host() + "\r\n";
  const std::string token = "X-Velora-Token: " + serve.token() + "\r\n";
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"BROKEN\r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n" + h + "\r\n", 400},
      {"GET relative HTTP/1.1\r\n" + h + "\r\n", 400},
      {"GET / HTTP/2.0\r\n" + h + "\r\n", 505},
      {"GET / HTTP/1.1\r\n" + h + " folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\n" + h + "no colon\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\n" + h + h + "\r\n", 400},
      {"POST /ipc/list_boards HTTP/1.1\r\n" + h + token + "Content-Length: -1\r\n\r\n", 400},
      {"POST /ipc/list_boards HTTP/1.1\r\n" + h + token +
           "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       400},
      {"POST /ipc/list_boards HTTP/1.1\r\n" + h + token + "Transfer-Encoding: chunked\r\n\r\n",
       501},
      {"PUT / HTTP/1.1\r\n" + h + "\r\n", 405},
      {"GET / HTTP/1.1\r\n" + h + "X-Filler: " + std::string(70'000, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& cs : cases) {
    Raw c(serve.port());
    c.send_text(cs.request);
    auto r = c.read_reply();
    ASSERT_TRUE(r) << cs.request.substr(0, 120);
    EXPECT_EQ(r->status, cs.status) << cs.request.substr(0, 120);
    EXPECT_TRUE(c.closed_by_peer()) << cs.request.substr(0, 120);
  }
  // The server is still there for well-formed requests.
  EXPECT_TRUE(serve.value("list_boards").is_array());
}

// Encoded slashes are decoded, and everything after /ipc/ becomes the command name, so ../ only
// yields an unknown command. Names are case-sensitive, and a query string is dropped before
// lookup. Every case answers 200 with a JSON envelope.
TEST_F(ServeHttp, EveryIpcPathAnswersTheEnvelope) {
  struct Case {
    std::string path;
    Json reply;
  } cases[] = {
      {"/ipc/..%2flist_boards", {{"ok", false}, {"error", "Command ../list_boards not found"}}},
      {"/ipc/..%2F..%2Fetc%2Fpasswd",
       {{"ok", false}, {"error", "Command ../../etc/passwd not found"}}},
      {"/ipc/list_boards/more", {{"ok", false}, {"error", "Command list_boards/more not found"}}},
      {"/ipc/", {{"ok", false}, {"error", "Command  not found"}}},
      {"/ipc/List_boards", {{"ok", false}, {"error", "Command List_boards not found"}}},
      {"/ipc/list_boards?token=x", {{"ok", true}, {"value", Json::array()}}},
  };
  for (const auto& cs : cases) {
    Raw c(serve.port());
    c.send_text(post(cs.path, ""));
    auto r = c.read_reply();
    ASSERT_TRUE(r) << cs.path;
    EXPECT_EQ(r->status, 200) << cs.path;
    EXPECT_EQ(r->headers["content-type"], "application/json") << cs.path;
    EXPECT_EQ(Json::parse(r->body), cs.reply) << cs.path;
  }
}

// Open event streams and clients that never finish their head hold no thread that commands
// need; every stream still gets the events.
TEST_F(ServeHttp, EventStreamsAndStalledHeadsLeaveCommandsAnswered) {
  // Sixteen open event streams, plus eight POST heads that never send their ending blank line or a
  // token.
  std::vector<std::unique_ptr<Raw>> streams, stalled;
  for (int k = 0; k < 16; ++k) {
    streams.push_back(std::make_unique<Raw>(serve.port()));
    streams.back()->send_text("GET /events?token=" + serve.token() +
                              " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    // The stream's head declares text/event-stream before any event arrives.
    ASSERT_TRUE(streams.back()->read_until("text/event-stream")) << "stream " << k;
  }
  for (int k = 0; k < 8; ++k) {
    stalled.push_back(std::make_unique<Raw>(serve.port()));
    stalled.back()->send_text("POST /ipc/list_boards HTTP/1.1\r\nHost: " + host() + "\r\n");
  }
  Raw c(serve.port());
  for (int k = 0; k < 20; ++k) {
    c.send_text(post("/ipc/list_boards", ""));
    auto r = c.read_reply();
    ASSERT_TRUE(r) << "call " << k;
    EXPECT_EQ(r->body, R"({"ok":true,"value":[]})");
  }
  // The test emit hook broadcasts to every open stream. Each stream must receive the server-sent
  // event framing with the JSON payload on the data line.
  c.send_text(post("/__velora/test/emit", R"({"event":"ping","payload":{"n":1}})"));
  ASSERT_TRUE(c.read_reply());
  for (auto& s : streams) EXPECT_TRUE(s->read_until("event: ping\ndata: {\"n\":1}\n\n"));
  // It still stops cleanly with every stream open.
  EXPECT_EQ(serve.stop(), 0);
}

TEST_F(ServeHttp, AHeadThatStallsIsClosedAtItsDeadline) {
  // The 20-second read limit exceeds the server's head deadline, so the 408 arrives before this
  // client gives up waiting.
  Raw c(serve.port(), 20);
  c.send_text("POST /ipc/list_boards HTTP/1.1\r\nHost: " + host() + "\r\n");
  auto r = c.read_reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 408);
  EXPECT_TRUE(c.closed_by_peer());
}

// A local process without the token that opens connection after connection and sends nothing
// (or half a head) cannot take every slot: the page's own request is still answered.
TEST_F(ServeHttp, IdleConnectionsCannotStarveThePage) {
  std::vector<std::unique_ptr<Raw>> idle;
  // Three hundred connections without the token, each with a 2-second read limit. Odd-numbered
  // ones send half a head, and the rest send nothing.
  for (int k = 0; k < 300; ++k) {
    idle.push_back(std::make_unique<Raw>(serve.port(), 2));
    if (k % 2 == 1) idle.back()->send_text("GET / HTTP/1.1\r\nHost: ");
  }
  // Three fresh connections from the page must each still get a full answer while all those idle
  // connections stay open.
  for (int k = 0; k < 3; ++k) {
    Raw page(serve.port());
    page.send_text(post("/ipc/list_boards", ""));
    auto r = page.read_reply();
    ASSERT_TRUE(r) << "call " << k;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"({"ok":true,"value":[]})");
  }
}

}  // namespace
}  // namespace velora
