#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/serve_process.h"
#include "support/temp_app.h"

namespace velora {
namespace {

int run_serve(const std::string& dir, const std::string& extra) {
  // A server that wrongly starts is ended by the time limit and fails the test.
  const std::string cmd = std::string("timeout 10 ") + VELORA_SERVE_BIN + " --data-dir '" + dir +
                          "' --port 0 " + extra + " >/dev/null 2>&1";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Stand-in services would let anyone who starts the program send share keys and update checks
// to another server: the options are refused unless the test hooks are on too.
TEST(ServeStandIns, RefusedWithoutTestHooks) {
  testing::TempDir dir;
  for (const char* extra : {
           "--share-service https://veloranexa.com:4443/share/api.php",
           "--update-manifest https://veloranexa.com:4443/updates/latest.json",
           "--ca-file /tmp/cert.pem", "--resolve veloranexa.com:4443:127.0.0.1",
           "--share-service",  // no value
       }) {
    EXPECT_EQ(run_serve(dir.path().string(), extra), 2) << extra;
  }
}

// The whole answer to a GET that closes its connection (the host script's policy header is
// longer than the test client takes).
std::string fetch(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nConnection: close\r\n\r\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, size_t(n));
    }
  }
  ::close(fd);
  return out;
}

// The page's switches (another team server, opening locally) are for tests alone, and the team
// server must be an http or https address with nothing unprintable in it.
TEST(ServeStandIns, PageSwitchesOnlyWithTestHooks) {
  testing::TempDir dir;
  for (const char* extra : {
           "--team-server http://127.0.0.1:9000", "--start-local",
           "--test-hooks --team-server file:///etc/passwd",
           "--test-hooks --team-server 'http://a b'",
           "--test-hooks --team-server",  // no value
       }) {
    EXPECT_EQ(run_serve(dir.path().string(), extra), 2) << extra;
  }
}

// The adapter object carries the switches, as JSON the page cannot misread.
TEST(ServeStandIns, PageSwitchesReachTheHostScript) {
  testing::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "const hostFields = {};"},
           {{"--start-local"}, R"(const hostFields = {"startLocal":true};)"},
           {{"--team-server", R"(http://127.0.0.1:9000/"x)"},
            R"(const hostFields = {"teamServer":"http://127.0.0.1:9000/\"x"};)"},
       }) {
    testing::ServeProcess serve(dir.path(), true, c.args);
    EXPECT_NE(fetch(serve.port(), "/__velora/host.js").find(c.expected), std::string::npos)
        << c.expected;
  }
}

}  // namespace
}  // namespace velora
