/*
 * Provides two FileOpener implementations. One spawns xdg-open directly with the path as its
 * single argument and keeps the child pids so they can be collected on later calls. The other only
 * logs the path to standard error.
 */
#include "portability/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace velora {

namespace {

class SystemOpener final : public FileOpener {
 public:
  std::optional<std::string> open(const std::filesystem::path& path) override {
    // The lock guards children_ when opens run concurrently.
    std::lock_guard lk(mu_);
    reap();
    std::string arg0 = "xdg-open";
    std::string arg1 = path.string();
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number instead of setting errno.
    const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) return std::string("could not start the file opener: ") + std::strerror(rc);
    // The child is waited for only at a later open, by reap().
    children_.push_back(pid);
    return std::nullopt;
  }

 private:
  // Collects openers that have finished, so none lingers as a zombie for long.
  void reap() {
    std::vector<pid_t> running;
    for (pid_t pid : children_) {
      // A result of 0 means the child is still running; a finished child, or a pid waitpid reports
      // as an error, is dropped.
      if (::waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
    }
    children_ = std::move(running);
  }
  std::mutex mu_;
  std::vector<pid_t> children_;
};

class LoggingOpener final : public FileOpener {
 public:
  std::optional<std::string> open(const std::filesystem::path& path) override {
    std::fprintf(stderr, "velora-serve: open file %s\n", path.c_str());
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<FileOpener> make_system_opener() { return std::make_shared<SystemOpener>(); }
std::shared_ptr<FileOpener> make_logging_opener() { return std::make_shared<LoggingOpener>(); }

}  // namespace velora
