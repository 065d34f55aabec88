#pragma once
// Starts velora-serve on a temporary folder and talks to it like the front end does.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/temp_app.h"

namespace velora::testing {

class ServeProcess {
 public:
  // `test_hooks`: lets the test answer dialogs and raise backend events; `extra`: further
  // options, after those.
  explicit ServeProcess(const std::filesystem::path& data_dir, bool test_hooks = false,
                        const std::vector<std::string>& extra = {}) {
    // Tests reach no update server: the start-up check is switched off in the preference file.
    std::filesystem::create_directories(data_dir);
    if (!std::filesystem::exists(data_dir / "update-prefs.json")) {
      std::ofstream(data_dir / "update-prefs.json") << "{\n  \"auto_check\": false\n}\n";
    }
    std::vector<std::string> args = {VELORA_SERVE_BIN, "--data-dir", data_dir.string(), "--port",
                                     "0"};
    if (test_hooks) args.emplace_back("--test-hooks");
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execv(VELORA_SERVE_BIN, argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512] = {0};
    if (!f || !fgets(line, sizeof line, f)) throw std::runtime_error("velora-serve did not start");
    first_line_ = line;
    if (!first_line_.empty() && first_line_.back() == '\n') first_line_.pop_back();
    fclose(f);
    const std::string prefix = "velora-serve listening on http://127.0.0.1:";
    if (first_line_.rfind(prefix, 0) != 0)
      throw std::runtime_error("bad first line: " + first_line_);
    const auto slash = first_line_.find('/', prefix.size());
    port_ = std::stoi(first_line_.substr(prefix.size(), slash - prefix.size()));
    token_ = first_line_.substr(first_line_.find("#token=") + 7);
  }
  ~ServeProcess() { stop(); }

  // Sends SIGTERM and answers the exit status.
  int stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = 0;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }

  // POST /ipc/<command>; answers the reply body parsed, or throws on a transport failure.
  Json ipc(const std::string& command, const Json& args = Json::object()) const {
    auto c = client();
    auto res = c.Post(("/ipc/" + command).c_str(), {{"X-Velora-Token", token_}}, dump(args),
                      "application/json");
    if (!res) throw std::runtime_error("no reply");
    if (res->status != 200) throw std::runtime_error("status " + std::to_string(res->status));
    return Json::parse(res->body);
  }

  // The command's value; throws with the error text when it fails.
  Json value(const std::string& command, const Json& args = Json::object()) const {
    Json r = ipc(command, args);
    if (!r.at("ok").get<bool>()) throw std::runtime_error(r.at("error").get<std::string>());
    return r.at("value");
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  const std::string& first_line() const { return first_line_; }

 private:
  pid_t pid_ = 0;
  int status_ = 0;
  int port_ = 0;
  std::string token_;
  std::string first_line_;
};

}  // namespace velora::testing
