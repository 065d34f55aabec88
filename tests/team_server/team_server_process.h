#pragma once
// Starts velora-team-server on a folder and talks to it over plain HTTP, as the app does.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.h"

namespace velora::testing {

struct Reply {
  int status = 0;  // 0: no answer
  Json body;
  httplib::Headers headers;
};

// Sends `request` on a fresh connection and reads until the server closes it: the answer as
// it came, for what the client library would rewrite (it decodes header values).
inline std::string raw_exchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
      out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

class TeamServerProcess {
 public:
  // `extra` arguments follow the usual ones.
  explicit TeamServerProcess(const std::filesystem::path& data_dir, bool test_hooks = true,
                             const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {VELORA_TEAM_SERVER_BIN, "--data-dir", data_dir.string(),
                                     "--port", "0"};
    if (test_hooks) args.push_back("--test-hooks");
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      execv(VELORA_TEAM_SERVER_BIN, argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512] = {0};
    if (!f || !fgets(line, sizeof line, f)) throw std::runtime_error("no first line");
    fclose(f);
    first_line_ = line;
    const std::string prefix = "velora-team-server listening on http://127.0.0.1:";
    if (first_line_.rfind(prefix, 0) != 0) throw std::runtime_error("bad line: " + first_line_);
    port_ = std::stoi(first_line_.substr(prefix.size()));
  }
  ~TeamServerProcess() { stop(); }
  TeamServerProcess(const TeamServerProcess&) = delete;
  TeamServerProcess& operator=(const TeamServerProcess&) = delete;

  int stop(int sig = SIGTERM) {
    if (pid_ <= 0) return status_;
    kill(pid_, sig);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = 0;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    // Seeding a board of thousands of items takes over 20 s on the sanitizer build beside
    // other tests; a request is a failure only when it never answers.
    c.set_read_timeout(60, 0);
    c.set_connection_timeout(5, 0);
    // Without it each small request waits on Nagle's delay for the previous one's ACK.
    c.set_tcp_nodelay(true);
    return c;
  }

  // One request; `token` adds the bearer header.
  Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
             const std::string& token = "", httplib::Headers headers = {}) const {
    auto c = client();
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const std::string text = body.is_null() ? std::string() : dump(body);
    httplib::Result r = method == "GET"      ? c.Get(path, headers)
                        : method == "POST"   ? c.Post(path, headers, text, "application/json")
                        : method == "PATCH"  ? c.Patch(path, headers, text, "application/json")
                        : method == "PUT"    ? c.Put(path, headers, text, "application/json")
                        : method == "DELETE" ? c.Delete(path, headers, text, "application/json")
                                             : c.Options(path, headers);
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.headers = r->headers;
    out.body = r->body.empty() ? Json(nullptr) : parse_or_null(r->body);
    return out;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& first_line() const { return first_line_; }

 private:
  pid_t pid_ = 0;
  int status_ = 0;
  int port_ = 0;
  std::string first_line_;
};

}  // namespace velora::testing
