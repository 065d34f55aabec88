// One client cannot lock out its address: slow bodies make room or are cut, every refusal is
// JSON the app may read, and behind a trusted proxy the forwarded address is the one counted.
#include <poll.h>

#include <memory>

#include "live_stream.h"
#include "support/loopback_socket.h"
#include "team_fixture.h"

namespace velora::testing {
namespace {

const char* kBusy = "The server is busy. Try again in a moment.";

// A connection written to by hand; reads give up after 20 s.
class Socket {
 public:
  explicit Socket(int port) : port_(port) { fd_ = connect_loopback(port, 20); }
  ~Socket() { close(fd_); }
  int fd() const { return fd_; }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  void send_text(const std::string& s) {
    ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
  }
  // A request head with these extra header lines.
  void send_head(const std::string& method, const std::string& path, const std::string& extra) {
    send_text(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
              "\r\n" + extra + "\r\n");
  }
  bool read_until(const std::string& needle) {
    while (in_.find(needle) == std::string::npos) {
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // One answer on a connection that stays open: its status, read to the end of its body.
  int read_one() {
    if (!read_until("\r\n\r\n")) return 0;
    if (in_.starts_with("HTTP/1.1 100 ")) {
      in_.erase(0, in_.find("\r\n\r\n") + 4);
      return read_one();
    }
    const size_t end = in_.find("\r\n\r\n") + 4;
    const size_t at = in_.find("Content-Length: ");
    const size_t length = at < end ? std::stoul(in_.substr(at + 16)) : 0;
    while (in_.size() < end + length) {
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return 0;
      in_.append(buf, static_cast<size_t>(n));
    }
    const int status = std::stoi(in_.substr(9, 3));
    in_.erase(0, end + length);
    return status;
  }
  // The answer once the server has closed the connection: status, head and JSON body.
  Reply read_answer() {
    for (char buf[4096];;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      in_.append(buf, static_cast<size_t>(n));
    }
    // A "100 Continue" may come first.
    size_t at = in_.rfind("HTTP/1.1 ");
    Reply r;
    if (at == std::string::npos) return r;
    const std::string answer = in_.substr(at);
    r.status = std::stoi(answer.substr(9, 3));
    const size_t end = answer.find("\r\n\r\n");
    size_t line = answer.find("\r\n");
    while (line < end) {
      const size_t next = answer.find("\r\n", line + 2);
      const std::string h = answer.substr(line + 2, next - line - 2);
      const size_t colon = h.find(':');
      r.headers.emplace(h.substr(0, colon), h.substr(colon + 2));
      line = next;
    }
    r.body = parse_or_null(answer.substr(end + 4));
    return r;
  }

 private:
  int port_;
  int fd_;
  std::string in_;
};

std::string header(const Reply& r, const std::string& name) {
  const auto it = r.headers.find(name);
  return it == r.headers.end() ? std::string() : it->second;
}

// Opens connections that promise a body, are told to send it, and send a few bytes.
std::vector<std::unique_ptr<Socket>> slow_bodies(int port, int n) {
  std::vector<std::unique_ptr<Socket>> out;
  for (int k = 0; k < n; ++k) {
    out.push_back(std::make_unique<Socket>(port));
    out.back()->send_head("POST", "/api/auth/login",
                          "Content-Type: application/json\r\nContent-Length: 1000\r\n"
                          "Expect: 100-continue\r\nOrigin: velora://localhost\r\n");
    EXPECT_TRUE(out.back()->read_until("100 Continue")) << k;
    out.back()->send_text("{\"e");
  }
  return out;
}

TEST(TeamConnectionWalls, SlowBodiesFromOneAddressDoNotBlockItsOtherRequests) {
  TempDir dir;
  // A long grace, so that no body is cut at its floor while the test runs.
  TeamServerProcess server(dir.path() / "team", true, {"--body-grace-ms", "60000"});
  auto slow = slow_bodies(server.port(), 64);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(server.call("GET", "/api/health").status, 200) << k;
    EXPECT_EQ(server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).status, 200) << k;
  }
  // One that made room was told so, in words the app can read.
  std::vector<pollfd> fds;
  for (auto& s : slow) fds.push_back(pollfd{s->fd(), POLLIN, 0});
  ASSERT_GT(poll(fds.data(), fds.size(), 20'000), 0);
  for (size_t k = 0; k < fds.size(); ++k) {
    if (!(fds[k].revents & POLLIN)) continue;
    const Reply r = slow[k]->read_answer();
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body["error"], kBusy);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "velora://localhost");
    EXPECT_EQ(header(r, "Retry-After"), "1");
  }
}

// A connection that has been answered is its client's: while it idles, or while the body of its
// next request is on its way, new connections of the same address that promise bodies make
// room among themselves and never close it.
TEST(TeamConnectionWalls, AnAnsweredConnectionKeepsItsPlaceBesideSlowBodies) {
  const std::string login = R"({"email":"someone@example.test","password":"not the password"})";
  for (const bool mid_body : {false, true}) {
    TempDir dir;
    // No body cut at its floor, nor taken for behind it, however long the opening takes.
    TeamServerProcess server(dir.path() / "team", true,
                             {"--body-grace-ms", "60000", "--body-behind-ms", "60000"});
    Socket kept(server.port());
    kept.send_head("GET", "/api/health", "");
    ASSERT_EQ(kept.read_one(), 200);
    if (mid_body) {
      kept.send_head("POST", "/api/auth/login",
                     "Content-Type: application/json\r\nContent-Length: " +
                         std::to_string(login.size()) + "\r\nExpect: 100-continue\r\n");
      ASSERT_TRUE(kept.read_until("100 Continue\r\n\r\n"));
    }
    // With it, one more connection than the address may hold.
    auto slow = slow_bodies(server.port(), 64);
    if (mid_body) {
      kept.send_text(login);
      EXPECT_EQ(kept.read_one(), 401) << "mid-body";
    } else {
      kept.send_head("GET", "/api/health", "");
      EXPECT_EQ(kept.read_one(), 200) << "idle";
    }
  }
}

// Open event streams are counted apart: one address's 64 streams leave its requests answered.
TEST(TeamConnectionWalls, StreamsHaveABudgetOfTheirOwn) {
  TempDir dir;
  TeamServerProcess server(dir.path() / "team");
  const Reply fixture = server.call("POST", "/__test/reset", Json{{"fixture", "team"}});
  Json editor;
  for (const auto& u : fixture.body["users"]) {
    if (u["role"] == "editor") editor = Json{{"email", u["email"]}, {"password", u["password"]}};
  }
  std::vector<std::unique_ptr<Socket>> streams;
  for (int k = 0; k < 64; ++k) {
    const std::string token = server.call("POST", "/api/auth/login", editor).body["token"];
    streams.push_back(std::make_unique<Socket>(server.port()));
    streams.back()->send_head("GET", ticketed(server, "/api/notifications/events", token), "");
    ASSERT_TRUE(streams.back()->read_until("text/event-stream")) << k;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(server.call("GET", "/api/health").status, 200) << k;
    EXPECT_EQ(server.call("POST", "/api/auth/login", editor).status, 200) << k;
  }
}

TEST(TeamConnectionWalls, ABodySlowerThanTheFloorIsCut) {
  TempDir dir;
  TeamServerProcess server(dir.path() / "team", true, {"--body-grace-ms", "50"});
  Socket s(server.port());
  s.send_head("POST", "/api/auth/login",
              "Content-Type: application/json\r\nContent-Length: 1000\r\n"
              "Origin: http://127.0.0.1:5173\r\n");
  s.send_text("{\"e");
  const Reply r = s.read_answer();
  EXPECT_EQ(r.status, 408);
  EXPECT_EQ(r.body["error"],
            "The request body came too slowly. Check the connection and try again.");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "http://127.0.0.1:5173");
}

TEST(TeamConnectionWalls, StartFlagsAreChecked) {
  TempDir dir;
  const std::vector<std::vector<std::string>> bad = {
      {"--trusted-proxy", "proxy.lan"},
      {"--trusted-proxy", "10.0.0.300"},
      {"--body-grace-ms", "0"},
  };
  for (const auto& args : bad) {
    EXPECT_THROW(TeamServerProcess(dir.path() / "team", true, args), std::runtime_error)
        << args[0] << " " << args[1];
  }
  // A knob for tests alone.
  EXPECT_THROW(TeamServerProcess(dir.path() / "team", false, {"--body-grace-ms", "50"}),
               std::runtime_error);
}

// A request as the proxy passes it on, from that address.
Reply via(const TeamServerProcess& server, const std::string& method, const std::string& path,
          const std::string& forwarded, const Json& body = nullptr) {
  httplib::Headers h;
  if (!forwarded.empty()) h.emplace("X-Forwarded-For", forwarded);
  h.emplace("Origin", "velora://localhost");
  return server.call(method, path, body, "", h);
}

Json wrong_login(const std::string& email) {
  return Json{{"email", email}, {"password", "not the password"}};
}

TEST(TeamConnectionWalls, BehindATrustedProxyEachForwardedAddressHasItsOwnBudget) {
  TempDir dir;
  TeamServerProcess server(dir.path() / "team", true, {"--trusted-proxy", "127.0.0.1"});
  const Reply fixture = server.call("POST", "/__test/reset", Json{{"fixture", "team"}});
  std::string editor_password;
  for (const auto& u : fixture.body["users"]) {
    if (u["role"] == "editor") editor_password = u["password"];
  }

  // One person's 64 requests that do not end.
  server.call("POST", "/__test/faults",
              Json{{"method", "GET"}, {"path", "/api/health"}, {"hang", true}});
  std::vector<std::unique_ptr<Socket>> held;
  for (int k = 0; k < 64; ++k) {
    held.push_back(std::make_unique<Socket>(server.port()));
    held.back()->send_head("GET", "/api/health",
                           "X-Forwarded-For: 203.0.113.7\r\nConnection: close\r\n");
  }
  while (server.call("GET", "/__test/faults").body["hanging"] != 64) {
  }
  // That person is refused in words the app can read; everyone else behind the proxy is not,
  // and writing an address of one's own before the proxy's changes nothing.
  const struct {
    std::string forwarded;
    int status;
  } cases[] = {
      {"203.0.113.7", 503},
      {"198.51.100.9, 203.0.113.7", 503},
      {"203.0.113.7, 198.51.100.9", 200},
      {"198.51.100.9", 200},
      {"", 200},
  };
  for (const auto& c : cases) {
    const Reply r = via(server, "GET", "/api/server-info", c.forwarded);
    EXPECT_EQ(r.status, c.status) << c.forwarded;
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "velora://localhost") << c.forwarded;
    if (c.status == 503) {
      EXPECT_EQ(r.body["error"], kBusy);
      EXPECT_EQ(header(r, "Retry-After"), "1");
    }
  }
  server.call("DELETE", "/__test/faults");
  for (auto& s : held) EXPECT_EQ(s->read_answer().status, 200);

  // Guesses count the forwarded address: one that keeps failing is slowed, the account's
  // owner elsewhere is not, until failures from many addresses slow the account briefly.
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(
        via(server, "POST", "/api/auth/login", "203.0.113.7", wrong_login("editor@example.test"))
            .status,
        401);
  }
  EXPECT_EQ(
      via(server, "POST", "/api/auth/login", "203.0.113.7", wrong_login("editor@example.test"))
          .status,
      429);
  const Json right{{"email", "editor@example.test"}, {"password", editor_password}};
  EXPECT_EQ(via(server, "POST", "/api/auth/login", "198.51.100.9", right).status, 200);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(via(server, "POST", "/api/auth/login", "10.0.0." + std::to_string(k + 1),
                  wrong_login("editor@example.test"))
                  .status,
              401);
  }
  const Reply locked = via(server, "POST", "/api/auth/login", "198.51.100.9", right);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(header(locked, "Retry-After"), "30");
  server.call("POST", "/__test/clock", Json{{"advance_ms", 30'000}});
  EXPECT_EQ(via(server, "POST", "/api/auth/login", "198.51.100.9", right).status, 200);
}

// A client that was answered and then sends its body a byte at a time does not keep its
// address's last place: once far enough behind the floor, it makes room for the next request.
TEST(TeamConnectionWalls, AnAnsweredConnectionsStalledBodyMakesRoomOnceBehind) {
  TempDir dir;
  TeamServerProcess server(dir.path() / "team", true,
                           {"--trusted-proxy", "127.0.0.1", "--body-grace-ms", "60000"});
  const std::string from = "X-Forwarded-For: 203.0.113.7\r\n";
  Socket stalled(server.port());
  stalled.send_head("GET", "/api/health", from);
  ASSERT_EQ(stalled.read_one(), 200);
  stalled.send_head("POST", "/api/auth/login",
                    from +
                        "Content-Type: application/json\r\nContent-Length: 1000\r\n"
                        "Expect: 100-continue\r\nOrigin: velora://localhost\r\n");
  ASSERT_TRUE(stalled.read_until("100 Continue\r\n\r\n"));
  // The address's other 63 places are taken by requests that do not end.
  server.call("POST", "/__test/faults",
              Json{{"method", "GET"}, {"path", "/api/health"}, {"hang", true}});
  std::vector<std::unique_ptr<Socket>> held;
  for (int k = 0; k < 63; ++k) {
    held.push_back(std::make_unique<Socket>(server.port()));
    held.back()->send_head("GET", "/api/health", from + "Connection: close\r\n");
  }
  while (server.call("GET", "/__test/faults").body["hanging"] != 63) {
  }
  // Refused while the stalled body is within its second; answered once it is behind.
  int status = 0;
  while ((status = via(server, "GET", "/api/server-info", "203.0.113.7").status) == 503) {
  }
  EXPECT_EQ(status, 200);
  const Reply cut = stalled.read_answer();
  EXPECT_EQ(cut.status, 503);
  EXPECT_EQ(cut.body["error"], kBusy);
  EXPECT_EQ(header(cut, "Access-Control-Allow-Origin"), "velora://localhost");
  server.call("DELETE", "/__test/faults");
  for (auto& s : held) EXPECT_EQ(s->read_answer().status, 200);
}

TEST(TeamConnectionWalls, AnUntrustedPeersForwardedAddressIsIgnored) {
  TempDir dir;
  TeamServerProcess server(dir.path() / "team");
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(via(server, "POST", "/api/auth/login", "10.0.0." + std::to_string(k + 1),
                  wrong_login("someone@example.test"))
                  .status,
              401);
  }
  EXPECT_EQ(
      via(server, "POST", "/api/auth/login", "10.0.0.99", wrong_login("other@example.test")).status,
      429);
}

}  // namespace
}  // namespace velora::testing
