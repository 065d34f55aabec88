#pragma once
// Runs the velora-serve binary on a folder for a test and talks to it over loopback HTTP.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include "core/json.h"

extern char** environ;

namespace velora::testing {

class ServeProcess {
 public:
  explicit ServeProcess(const std::filesystem::path& data_dir) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string bin = VELORA_SERVE_BIN, dir = data_dir.string();
    std::string a0 = bin, a1 = "--data-dir", a3 = "--port", a4 = "0";
    std::string a2 = dir;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    const int rc = posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + bin);
    }
    // The first line names the port and the token.
    std::string line;
    char ch = 0;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    stdout_ = ::fdopen(out[0], "r");
    std::smatch m;
    static const std::regex kLine(
        R"(^velora-serve listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+)$)");
    if (!std::regex_match(line, m, kLine)) throw std::runtime_error("unexpected: " + line);
    port_ = std::stoi(m[1]);
    token_ = m[2];
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(30, 0);
  }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  ~ServeProcess() {
    client_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (stdout_) std::fclose(stdout_);
  }

  // POST /ipc/<command>; answers the reply object {"ok":..,"value"|"error":..}.
  Json invoke(const std::string& command, const Json& args = Json::object()) {
    httplib::Headers h{{"X-Velora-Token", token_}};
    auto res = client_->Post("/ipc/" + command, h, dump(args), "application/json");
    if (!res) throw std::runtime_error("no reply to " + command);
    if (res->status != 200) {
      throw std::runtime_error(command + ": HTTP " + std::to_string(res->status));
    }
    return Json::parse(res->body);
  }
  // The value of a command that must succeed.
  Json value(const std::string& command, const Json& args = Json::object()) {
    Json r = invoke(command, args);
    if (r["ok"] != true) throw std::runtime_error(command + ": " + dump(r));
    return r["value"];
  }

  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  pid_t pid_ = -1;
  FILE* stdout_ = nullptr;
  int port_ = 0;
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace velora::testing
