#pragma once
// Reads one of the team server's event streams on a thread until a text appears.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "live_stream.h"
#include "team_server_process.h"

namespace velora::testing {

// Reads a stream until `want` appears (or a few seconds pass).
class StreamReader {
 public:
  StreamReader(const TeamServerProcess& server, const std::string& path, std::string want)
      : want_(std::move(want)) {
    thread_ = std::thread([this, &server, path] {
      auto c = server.client();
      c.set_read_timeout(5, 0);
      const auto r = c.Get(path, [this](const char* data, size_t len) {
        std::lock_guard lk(mu_);
        text_.append(data, len);
        open_ = true;
        return text_.find(want_) == std::string::npos;
      });
      // A stream the server ended reads to its last chunk; one left open runs into the
      // read timeout instead.
      ended_by_server_ = r.error() == httplib::Error::Success;
      open_ = true;
    });
    for (int i = 0; i < 300 && !open_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string finish() {
    thread_.join();
    return text_;
  }
  // After finish(): whether the server ended the stream before `want` appeared.
  bool ended_by_server() const { return ended_by_server_; }

 private:
  std::string want_;
  std::mutex mu_;
  std::string text_;
  std::atomic<bool> open_{false};
  std::atomic<bool> ended_by_server_{false};
  std::thread thread_;
};

}  // namespace velora::testing
