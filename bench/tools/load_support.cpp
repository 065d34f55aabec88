/*
 * Helpers shared by the load runs. The control-API calls (make_people, seed_board) and the
 * parallel sign-in pass build the people and boards a run works on. Samples gathers latencies from
 * many threads and reports quantiles, and resident and database_bytes read memory and disk use.
 * Streams owns an epoll set and one reader thread. open connects a socket and registers it, and
 * run drains each ready socket into take. take parses the HTTP head, de-chunks the body and hands
 * each complete event frame to the callback, while counters track opened, refused and ended
 * streams.
 */
#include "load_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace velora::load {

double Samples::quantile(double q) const {
  std::lock_guard lk(mu_);
  if (v_.empty()) return 0;
  std::sort(v_.begin(), v_.end());
  // The shared vector is sorted in place under the lock (v_ is mutable for this), and the sample
  // at index q·n, clamped to the last, is returned. With 10 samples, q 0.5 gives index 5, and q
  // 0.95 or 1.0 give index 9, the largest.
  return v_[std::min(v_.size() - 1, static_cast<size_t>(q * static_cast<double>(v_.size())))];
}

std::string Samples::summary() const {
  char out[200];
  // quantile(1.0) clamps to the last index, so max is the largest sample.
  const double max = quantile(1.0);
  std::snprintf(out, sizeof out, "n %zu, p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.1f ms",
                count(), quantile(0.5), quantile(0.95), quantile(0.99), max);
  return out;
}

Resident resident(pid_t pid) {
  Resident r;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // Lines look like "VmRSS:    1234 kB"; stol skips the leading spaces and stops at " kB",
    // leaving the KB figure. A field absent from the file, or a file that cannot be opened, leaves
    // the zero default.
    if (line.rfind("VmRSS:", 0) == 0) r.all_kb = std::stol(line.substr(6));
    if (line.rfind("RssAnon:", 0) == 0) r.anon_kb = std::stol(line.substr(8));
  }
  return r;
}

uintmax_t database_bytes(const std::filesystem::path& data_dir) {
  uintmax_t n = 0;
  for (const char* name : {"team.db", "team.db-wal"}) {
    std::error_code ec;
    // A file that does not exist sets ec and adds nothing rather than throwing.
    const auto s = std::filesystem::file_size(data_dir / name, ec);
    if (!ec) n += s;
  }
  return n;
}

httplib::Client kept_alive(int port) {
  // Loopback only, with a 60 s read timeout and a 10 s connect timeout.
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(60, 0);
  c.set_connection_timeout(10, 0);
  return c;
}

std::vector<Person> make_people(const TeamServerProcess& server, int n, const std::string& prefix) {
  std::vector<Person> out;
  // People are made in batches of at most 100 per control call: n 250 gives calls for 0–99,
  // 100–199 and 200–249.
  for (int from = 0; from < n; from += 100) {
    Json users = Json::array();
    for (int i = from; i < std::min(n, from + 100); ++i) {
      users.push_back(Json{{"email", prefix + std::to_string(i) + "@example.test"},
                           {"name", "Person " + std::to_string(i)},
                           {"role", "editor"}});
    }
    const auto r = server.call("POST", "/__test/users", Json{{"users", users}});
    // Any failed batch discards the people already made and returns an empty vector.
    if (r.status != 200) return {};
    for (const Json& u : r.body["users"]) {
      // The token stays empty until sign_in_all fills it.
      out.push_back(Person{u["id"], u["email"], u["password"], ""});
    }
  }
  return out;
}

bool sign_in_all(const TeamServerProcess& server, std::vector<Person>& people, int threads) {
  // Each thread takes the next index from this shared atomic counter, so every person is signed in
  // once however many threads run; each thread has its own kept-alive client.
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; ++t) {
    ts.emplace_back([&] {
      auto c = kept_alive(server.port());
      for (size_t i; (i = next++) < people.size();) {
        Person& p = people[i];
        const Json body{{"email", p.email}, {"password", p.password}};
        auto r = c.Post("/api/auth/login", dump(body), "application/json");
        if (r && r->status == 200) p.token = parse_or_null(r->body).value("token", "");
        // A failed request or an answer without a token leaves token empty and marks the whole
        // pass failed, while the other sign-ins go on.
        if (p.token.empty()) ok = false;
      }
    });
  }
  for (auto& t : ts) t.join();
  return ok;
}

SeededBoard seed_board(const TeamServerProcess& server, int items, const std::string& name,
                       const std::string& owner_token) {
  SeededBoard b;
  const auto r = server.call("POST", "/__test/seed-board",
                             Json{{"items", items}, {"name", name}, {"visibility", "company"}});
  // On failure the board comes back with an empty id and no columns or items.
  if (r.status != 200) return b;
  b.id = r.body.value("id", "");
  for (const Json& c : r.body["columns"]) b.columns.push_back(c);
  // Item ids come from reading the board as its owner, in the order that read lists them.
  const auto read = server.call("GET", "/api/boards/" + b.id, nullptr, owner_token);
  for (const Json& i : read.body["items"]) b.items.push_back(i["id"]);
  return b;
}

// ---- streams

struct Streams::Stream {
  // The socket, also the key in streams_ and the epoll event data.
  int fd = -1;
  // The caller's numbers, copied into every Event from this stream.
  int window = 0;
  int kind = 0;
  // Set once the HTTP head has been consumed; later bytes are chunked body.
  bool in_body = false;
  // Set at the first ": open" frame, so opened_ counts each stream once.
  bool opened = false;
  // Set on a non-200 head; take then ignores further bytes, and run does not count the close as a
  // second refusal.
  bool refused = false;
  std::string raw;     // bytes not yet decoded
  std::string frames;  // decoded body not yet split into frames
};

Streams::Streams(int port, OnEvent on_event) : port_(port), on_event_(std::move(on_event)) {
  // The epoll set must exist before the reader thread starts, since run waits on it at once.
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

Streams::~Streams() {
  // Joining the reader first means no thread touches streams_ or the sockets while they are
  // closed.
  stop();
  for (auto& [fd, s] : streams_) ::close(fd);
  ::close(epoll_);
}

void Streams::stop() {
  // run checks the flag at least every 100 ms (its epoll timeout), so stop returns within about
  // that time.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool Streams::open(int window, int kind, const std::string& path,
                   const std::string& extra_headers) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nAccept: text/event-stream\r\n" + extra_headers + "\r\n";
  // Connect and send happen while the socket is still blocking; only afterwards is it made
  // non-blocking for the reader's drain loop.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto s = std::make_unique<Stream>();
  s->fd = fd;
  s->window = window;
  s->kind = kind;
  {
    // The stream is in the map before its socket joins the epoll set, so run finds it when the
    // first event arrives.
    std::lock_guard lk(mu_);
    streams_.emplace(fd, std::move(s));
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  return true;
}

void Streams::run() {
  // Each ready socket is read until EAGAIN, reusing buf for every recv.
  epoll_event evs[256];
  char buf[64 * 1024];
  while (!stop_) {
    const int n = ::epoll_wait(epoll_, evs, 256, 100);
    for (int i = 0; i < n; ++i) {
      const int fd = evs[i].data.fd;
      Stream* s = nullptr;
      {
        std::lock_guard lk(mu_);
        auto it = streams_.find(fd);
        if (it != streams_.end()) s = it->second.get();
      }
      // Events for a socket already removed from the map are skipped.
      if (!s) continue;
      for (;;) {
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got > 0) {
          take(*s, buf, static_cast<size_t>(got));
          continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got < 0 && errno == EINTR) continue;
        // The server closed it: a refusal answered before the stream, or a stream ended.
        if (s->opened) {
          // Reached on recv returning 0 or a hard error. A stream that sent ": open" counts as
          // ended. One closed before any head counts as a refusal with status 0. One already
          // refused is not counted again.
          ++ended_;
        } else if (!s->refused) {
          refused(0);
        }
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        // The erase destroys the Stream, so s is not used after this.
        std::lock_guard lk(mu_);
        streams_.erase(fd);
        break;
      }
    }
  }
}

void Streams::refused(int status) {
  std::lock_guard lk(refusals_mu_);
  // Per-status counts feed refusals(); refused_ is the total that settled() adds.
  ++refusals_[status];
  ++refused_;
}

std::string Streams::refusals() {
  std::lock_guard lk(refusals_mu_);
  std::string out;
  // refusals_ is a std::map, so statuses come out in ascending order, status 0 first.
  for (const auto& [status, n] : refusals_) {
    out += (out.empty() ? "" : ", ") + std::to_string(status) + ": " + std::to_string(n);
  }
  return out.empty() ? "none" : out;
}

void Streams::take(Stream& s, const char* data, size_t len) {
  // Taken once per recv, so all events decoded from one read share a timestamp.
  const auto now = Clock::now();
  if (s.refused) return;
  s.raw.append(data, len);
  if (!s.in_body) {
    const size_t end = s.raw.find("\r\n\r\n");
    if (end == std::string::npos) return;
    // The status is the number after the first space of the status line: "HTTP/1.1 503 Service
    // Unavailable" gives 503.
    const int status = std::atoi(s.raw.c_str() + s.raw.find(' ') + 1);
    s.raw.erase(0, end + 4);
    s.in_body = true;
    // Any status other than 200 is a refusal: the buffered body is dropped and later bytes are
    // ignored.
    if (status != 200) {
      refused(status);
      s.refused = true;
      s.raw.clear();
      return;
    }
  }
  // Chunked: "<hex>\r\n<bytes>\r\n".
  for (;;) {
    const size_t eol = s.raw.find("\r\n");
    if (eol == std::string::npos) break;
    const size_t size = std::strtoul(s.raw.c_str(), nullptr, 16);
    // A chunk is taken only when complete: "1a\r\n" with 26 bytes and "\r\n" needs at least 4+26+2
    // = 32 bytes in raw, otherwise the loop waits for more. The terminating "0\r\n\r\n" appends
    // nothing and is consumed.
    if (s.raw.size() < eol + 2 + size + 2) break;
    s.frames.append(s.raw, eol + 2, size);
    s.raw.erase(0, eol + 2 + size + 2);
  }
  // A frame ends at a blank line; a partial frame stays in frames until the rest arrives.
  for (size_t end; (end = s.frames.find("\n\n")) != std::string::npos;) {
    const std::string_view f(s.frames.data(), end);
    if (f.starts_with(": open")) {
      if (!s.opened) ++opened_;
      s.opened = true;
    } else if (f.starts_with("event: ")) {
      const size_t nl = f.find('\n');
      // "event: x\ndata: y" gives name "x" and data "y", where data begins 7 past the newline (the
      // newline plus "data: "). Frames of other shapes are dropped and not counted.
      const std::string_view name = f.substr(7, nl - 7);
      std::string_view body;
      if (nl != std::string_view::npos && f.substr(nl + 1).starts_with("data: ")) {
        body = f.substr(nl + 7);
      }
      ++frames_;
      // name and data are views into s.frames, which is erased right after, so the callback must
      // copy anything it keeps.
      on_event_(Event{s.window, s.kind, name, body, now});
    }
    s.frames.erase(0, end + 2);
  }
}

}  // namespace velora::load
