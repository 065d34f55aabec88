#include "host/serve/http_server.h"

#include "host/serve/http_parse.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>

namespace velora::http {

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline) {
  // Rounded up: a poll that wakes before its deadline would read as a timeout that was not.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

// One client connection: a non-blocking socket, what has been read and not yet used.
class Connection final : public StreamWriter {
 public:
  Connection(int fd, const Limits& limits) : fd_(fd), limits_(limits) {}

  // Reads more into the buffer; false at the end of the stream, an error or the deadline.
  bool read_more(Clock::time_point deadline) {
    for (;;) {
      char chunk[64 * 1024];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buf_.append(chunk, static_cast<size_t>(n));
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!wait(POLLIN, deadline)) return false;
    }
  }

  // Sends every piece, in order, gathered into as few writes as the socket takes.
  bool send_all(std::vector<std::string_view> pieces) {
    std::erase_if(pieces, [](std::string_view p) { return p.empty(); });
    size_t first = 0;
    auto deadline = Clock::now() + limits_.io_timeout;
    while (first < pieces.size()) {
      iovec iov[16];
      size_t count = 0;
      for (size_t i = first; i < pieces.size() && count < 16; ++i, ++count) {
        iov[count].iov_base = const_cast<char*>(pieces[i].data());
        iov[count].iov_len = pieces[i].size();
      }
      msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = count;
      const ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!wait(POLLOUT, deadline)) return false;
        continue;
      }
      deadline = Clock::now() + limits_.io_timeout;
      auto sent = static_cast<size_t>(n);
      while (first < pieces.size() && sent >= pieces[first].size()) {
        sent -= pieces[first].size();
        ++first;
      }
      if (first < pieces.size()) pieces[first].remove_prefix(sent);
    }
    return true;
  }

  // One chunk of the event stream.
  bool write(std::string_view chunk) override {
    if (chunk.empty()) return true;
    char size[32];
    const int len = std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    return send_all({std::string_view(size, static_cast<size_t>(len)), chunk, "\r\n"});
  }

  std::string& buffer() { return buf_; }

 private:
  bool wait(short events, Clock::time_point deadline) {
    for (;;) {
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, milliseconds_until(deadline));
      if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
      if (r == 0) return false;
      if (errno != EINTR) return false;
    }
  }

  int fd_;
  const Limits& limits_;
  std::string buf_;
};

namespace {

std::string head_of(const Response& res, size_t length, bool chunked, bool close) {
  std::string h = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
  h += "Content-Type: " + res.content_type + "\r\n";
  if (chunked) {
    h += "Transfer-Encoding: chunked\r\n";
  } else {
    h += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  bool cache_set = false;
  for (const auto& [name, value] : res.headers) {
    cache_set = cache_set || iequals(name, "Cache-Control");
    h += name + ": " + value + "\r\n";
  }
  // Nothing this host answers is to be cached or read as another type than it says.
  if (!cache_set) h += "Cache-Control: no-store\r\n";
  h += "X-Content-Type-Options: nosniff\r\n";
  if (close) h += "Connection: close\r\n";
  h += "\r\n";
  return h;
}

bool send_response(Connection& c, const Response& res, bool head_only, bool close) {
  std::vector<std::string_view> pieces;
  size_t length = 0;
  if (!res.text.empty()) {
    pieces.push_back(res.text);
    length = res.text.size();
  } else {
    for (std::string_view p : res.parts) {
      pieces.push_back(p);
      length += p.size();
    }
  }
  const std::string head = head_of(res, length, false, close);
  if (head_only) pieces.clear();
  pieces.insert(pieces.begin(), head);
  return c.send_all(std::move(pieces));
}

bool send_plain(Connection& c, int status, const char* text) {
  Response r;
  r.status = status;
  r.set_text(text, "text/plain; charset=utf-8");
  return send_response(c, r, false, true);
}

// The outcome of reading one request head.
enum class Head { kRead, kGone, kTooLarge, kTimedOut };

Head read_head(Connection& c, const Limits& limits, bool first, size_t& end) {
  std::string& buf = c.buffer();
  // Blank lines before a request are allowed and skipped.
  auto skip_blank = [&] {
    size_t k = 0;
    while (k < buf.size() && (buf[k] == '\r' || buf[k] == '\n')) ++k;
    buf.erase(0, k);
  };
  skip_blank();
  // A new connection has the head deadline for its whole first head; a kept-alive one may
  // idle longer before its next request begins, which then has the same deadline.
  auto deadline = Clock::now() + limits.head_deadline;
  if (buf.empty() && !first) {
    const auto idle = Clock::now() + limits.idle_keep_alive;
    while (buf.empty()) {
      if (!c.read_more(idle)) return Head::kGone;
      skip_blank();
    }
    deadline = Clock::now() + limits.head_deadline;
  }
  size_t from = 0;
  for (;;) {
    const size_t at = buf.find("\r\n\r\n", from);
    if (at != std::string::npos && at + 4 <= limits.max_head) {
      end = at + 4;
      return Head::kRead;
    }
    if (buf.size() > limits.max_head) return Head::kTooLarge;
    from = buf.size() < 3 ? 0 : buf.size() - 3;
    if (!c.read_more(deadline)) {
      if (buf.empty()) return Head::kGone;
      return Clock::now() >= deadline ? Head::kTimedOut : Head::kGone;
    }
    if (!buf.empty() && (buf[0] == '\r' || buf[0] == '\n')) {
      skip_blank();
      from = 0;
    }
  }
}

int64_t waiting_word(int64_t cut_ms, int64_t phase) { return cut_ms * 4 + phase; }
int64_t cut_of(int64_t word) { return word / 4; }
int64_t phase_of(int64_t word) { return word % 4; }

int64_t steady_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count();
  return std::max<int64_t>(1, ms);
}

}  // namespace

Server::Server(Admit admit, Handle handle, Limits limits, Refuse refuse)
    : admit_(std::move(admit)),
      handle_(std::move(handle)),
      limits_(std::move(limits)),
      refuse_(std::move(refuse)) {
  for (std::string& a : limits_.trusted_proxies) a = normal_address(a);
}

Server::~Server() {
  stop();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

int Server::bind_loopback(int port, const char* address) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return -1;
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address, &addr.sin_addr) != 1) return -1;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 512) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    return -1;
  }
  socklen_t len = sizeof addr;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

bool Server::trusted(const std::string& address) const {
  return std::find(limits_.trusted_proxies.begin(), limits_.trusted_proxies.end(), address) !=
         limits_.trusted_proxies.end();
}

size_t Server::requests_of(const std::string* address) const {
  size_t n = 0;
  for (const auto& [fd, slot] : connections_) {
    if (slot.stream || slot.waiting->load() < 0) continue;  // closing already
    if (!address || slot.address == *address) ++n;
  }
  return n;
}

size_t Server::streams_of(const std::string* address) const {
  size_t n = 0;
  for (const auto& [fd, slot] : connections_) {
    if (slot.stream && (!address || slot.address == *address)) ++n;
  }
  return n;
}

void Server::run() {
  while (!stopping_) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, 1000) < 0 && errno != EINTR) break;
    reap_finished();
    if (p[1].revents) break;
    if (!(p[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors: wait for a connection to end rather than spin on the backlog.
      if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 50);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    std::string address = text;
    std::lock_guard lk(mu_);
    // Behind a trusted proxy the client is known only from the head; counted there.
    const bool per_address = trusted(address) || requests_of(&address) < limits_.max_per_address ||
                             make_room(address, false);
    const bool over = !per_address || (requests_of(nullptr) >= limits_.max_connections &&
                                       !make_room(address, true));
    // Over the budget, a connection is still taken so that its refusal can answer its own
    // origin, up to a ceiling past which it is closed at once.
    if (stopping_ || requests_of(nullptr) >= limits_.max_connections + limits_.max_per_address) {
      Connection c(fd, limits_);
      refuse(c, Request(), 503, false);
      ::close(fd);
      continue;
    }
    try {
      auto waiting = std::make_shared<std::atomic<int64_t>>(waiting_word(
          steady_ms() + static_cast<int64_t>(limits_.head_deadline.count()), kFirstHead));
      Slot slot{std::thread([this, fd, waiting, address, over] {
                  serve_connection(fd, waiting, address, over);
                }),
                address, false, waiting};
      connections_.emplace(fd, std::move(slot));
    } catch (const std::exception&) {
      ::close(fd);
    }
  }
  stopping_ = true;
  std::map<int, Slot> left;
  {
    std::lock_guard lk(mu_);
    // Wakes every connection from its wait; each then ends on its own.
    for (auto& [fd, slot] : connections_) ::shutdown(fd, SHUT_RDWR);
    left.swap(connections_);
    finished_.clear();
  }
  for (auto& [fd, slot] : left) {
    slot.thread.join();
    ::close(fd);
  }
}

void Server::stop() {
  if (stopping_.exchange(true)) return;
  if (wake_[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
  }
}

void Server::reap_finished() {
  std::vector<std::pair<int, std::thread>> done;
  {
    std::lock_guard lk(mu_);
    for (int fd : finished_) {
      auto it = connections_.find(fd);
      if (it == connections_.end()) continue;
      done.emplace_back(fd, std::move(it->second.thread));
      connections_.erase(it);
    }
    finished_.clear();
  }
  // The socket is closed only after its thread has ended, so its number is not reused early.
  for (auto& [fd, t] : done) {
    t.join();
    ::close(fd);
  }
}

bool Server::make_room(const std::string& address, bool any) {
  std::vector<int> passed;  // a request is arriving on these
  const int64_t now = steady_ms();
  const auto grace = static_cast<int64_t>(limits_.body_grace.count());
  const auto behind = static_cast<int64_t>(limits_.body_behind.count());
  for (int tries = 0; tries < 16; ++tries) {
    int victim = -1;
    int64_t seen = 0;
    int rank = 2;  // 0: not yet answered, or a body far behind; 1: answered and idle
    for (const auto& [fd, slot] : connections_) {
      if (slot.stream || (!any && slot.address != address)) continue;
      const int64_t w = slot.waiting->load();
      if (w <= 0) continue;  // busy, or closing already
      // The body of a client that has proven itself is left alone unless it is a second's
      // worth of bytes behind the floor counted from its head (an answered client that then
      // sends bodies a byte at a time would otherwise hold its place for the whole grace).
      if (phase_of(w) == kBody && cut_of(w) - grace + behind > now) continue;
      if (std::find(passed.begin(), passed.end(), fd) != passed.end()) continue;
      const int r = phase_of(w) == kIdle ? 1 : 0;
      if (victim < 0 || r < rank || (r == rank && cut_of(w) < cut_of(seen))) {
        victim = fd;
        seen = w;
        rank = r;
      }
    }
    if (victim < 0) return false;
    // Bytes the connection has not read yet are a request on its way: it is not closed under it.
    int unread = 0;
    if (::ioctl(victim, FIONREAD, &unread) == 0 && unread > 0) {
      passed.push_back(victim);
      continue;
    }
    // Lost when the connection has just moved on (begun work on a request, or read more of a
    // body): then it is weighed again.
    if (connections_.at(victim).waiting->compare_exchange_strong(seen, -1)) {
      // Its reading ends; a body cut so is still answered.
      ::shutdown(victim, SHUT_RD);
      return true;
    }
  }
  return false;
}

void Server::serve_connection(int fd, Waiting waiting, std::string peer, bool over) {
  Connection c(fd, limits_);
  bool first = true;
  while (!stopping_ && serve_one(c, fd, first, *waiting, peer, over)) first = false;
  waiting->store(-1);
  // A lingering close: what the peer is still sending is read and dropped for a moment, so
  // that the answer reaches it before the connection is reset.
  ::shutdown(fd, SHUT_WR);
  const auto linger = Clock::now() + std::chrono::milliseconds(1000);
  for (size_t dropped = 0; dropped < limits_.max_head && c.read_more(linger);) {
    dropped += c.buffer().size();
    c.buffer().clear();
  }
  std::lock_guard lk(mu_);
  finished_.push_back(fd);
}

void Server::refuse(Connection& c, const Request& req, int status, bool head_only) {
  Response res;
  res.status = status;
  if (refuse_) {
    refuse_(req, status, res);
  } else {
    res.set_text(status == 503 ? "Too many connections" : "The request took too long.",
                 "text/plain; charset=utf-8");
  }
  send_response(c, res, head_only, true);
}

bool Server::read_body(Connection& c, const Request& req, size_t length,
                       std::atomic<int64_t>& waiting, bool answered_before) {
  std::string& buf = c.buffer();
  if (buf.size() >= length) return true;
  buf.reserve(length);
  // While it comes, the body may make room for others as a head would; it is cut when it
  // falls behind its floor.
  const int64_t start = steady_ms();
  const auto grace = static_cast<int64_t>(limits_.body_grace.count());
  const int64_t phase = answered_before ? kBody : kFirstBody;
  const auto cut_at = [&](size_t received) {
    const auto rate = static_cast<int64_t>(std::max<size_t>(1, limits_.min_body_rate));
    return waiting_word(start + grace + static_cast<int64_t>(received) * 1000 / rate, phase);
  };
  int64_t stamp = cut_at(buf.size());
  if (waiting.exchange(stamp) < 0) return false;
  while (buf.size() < length) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(cut_of(stamp) - steady_ms());
    if (!c.read_more(deadline)) {
      if (waiting.load() < 0) {
        refuse(c, req, 503, false);  // closed to make room
      } else if (steady_ms() >= cut_of(stamp)) {
        refuse(c, req, 408, false);
      }
      return false;
    }
    const int64_t next = cut_at(buf.size());
    if (!waiting.compare_exchange_strong(stamp, next)) {
      refuse(c, req, 503, false);
      return false;
    }
    stamp = next;
  }
  // Busy from here on.
  return waiting.compare_exchange_strong(stamp, 0);
}

bool Server::serve_one(Connection& c, int fd, bool first, std::atomic<int64_t>& waiting,
                       const std::string& peer, bool over) {
  // Waiting for a head: cut at its deadline, or when a kept-alive connection has idled long.
  const int64_t cut = waiting_word(
      steady_ms() +
          static_cast<int64_t>((first ? limits_.head_deadline : limits_.idle_keep_alive).count()),
      first ? kFirstHead : kIdle);
  int64_t was = waiting.load();
  if (was < 0 || !waiting.compare_exchange_strong(was, cut)) return false;
  size_t head_end = 0;
  const Head got = read_head(c, limits_, first, head_end);
  if (got == Head::kTooLarge) send_plain(c, 431, "The request head is too large.");
  if (got == Head::kTimedOut) refuse(c, Request(), 408, false);
  if (got != Head::kRead) return false;
  // Busy from here on. Closed to make room just as its head came in full, a connection still
  // answers that request when it has its body too, and then closes: the client sent it and
  // could not know to send it again.
  const bool displaced = waiting.exchange(0) < 0;

  Request req;
  size_t length = 0;
  std::string& buf = c.buffer();
  const int refused = parse_head(std::string_view(buf).substr(0, head_end), req, length);
  buf.erase(0, head_end);
  if (refused) {
    send_plain(c, refused, reason(refused));
    return false;
  }
  const bool head_only = req.method == "HEAD";
  req.client = peer;
  if (trusted(peer)) {
    // The proxy adds the address it took the request from at the end; a client may write
    // anything before it. Walked from the end while the address is a trusted proxy's.
    std::vector<std::string> hops;
    for (const auto& [name, value] : req.headers) {
      if (name != "x-forwarded-for") continue;
      std::string_view rest = value;
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        hops.emplace_back(trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    while (!hops.empty() && trusted(req.client)) {
      const std::string hop = normal_address(hops.back());
      hops.pop_back();
      if (hop.empty()) break;
      req.client = hop;
    }
    std::lock_guard lk(mu_);
    auto& slot = connections_.at(fd);
    slot.address = req.client;
    over = over ||
           (requests_of(&req.client) > limits_.max_per_address && !make_room(req.client, false));
  }
  if (over || (displaced && length > buf.size())) {
    refuse(c, req, 503, head_only);
    return false;
  }
  // An HTTP/1.0 client is answered once.
  const bool close = displaced || req.version != "HTTP/1.1" ||
                     has_token(req.header("connection"), "close") || stopping_;

  Response res;
  if (!admit_(req, res)) {
    // The body is never read, so the connection cannot carry another request.
    if (!res.drop) send_response(c, res, head_only, true);
    return false;
  }
  if (length > limits_.max_body) {
    send_plain(c, 413, "The request body is too large.");
    return false;
  }
  if (length > buf.size() && has_token(req.header("expect"), "100-continue")) {
    if (!c.send_all({"HTTP/1.1 100 Continue\r\n\r\n"})) return false;
  }
  if (!read_body(c, req, length, waiting, !first)) return false;
  if (buf.size() == length) {
    // The usual case: the buffer holds this body alone, so it becomes the body, and a large
    // buffer is not kept for the life of the connection.
    req.body = std::move(buf);
    buf = std::string();
  } else {
    req.body.assign(buf, 0, length);
    buf.erase(0, length);
  }

  try {
    handle_(req, res);
  } catch (const std::exception&) {
    res = Response();
    res.status = 500;
    res.set_text("The request could not be answered.", "text/plain; charset=utf-8");
  }
  if (res.drop) return false;
  if (res.stream) {
    {
      // The stream leaves the requests' budget for its own.
      std::lock_guard lk(mu_);
      const bool room = streams_of(nullptr) < limits_.max_streams &&
                        streams_of(&req.client) < limits_.max_streams_per_address;
      if (room) connections_.at(fd).stream = true;
      if (!room) {
        refuse(c, req, 503, head_only);
        return false;
      }
    }
    if (!c.send_all({head_of(res, 0, true, true)}) || head_only) return false;
    res.stream(c);
    c.send_all({"0\r\n\r\n"});
    return false;
  }
  return send_response(c, res, head_only, close) && !close;
}

}  // namespace velora::http
