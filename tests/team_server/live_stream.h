#pragma once
// The team server's event streams as a client opens them: a ticket asked for with the session's
// token, then the stream followed on a thread until the server ends it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "team_server_process.h"

namespace velora::testing {

// The stream's address with a fresh ticket of the session ("" ticket when it was refused).
inline std::string ticketed(const TeamServerProcess& server, const std::string& path,
                            const std::string& token) {
  const Reply r = server.call("POST", "/api/streams/ticket", Json::object(), token);
  const std::string ticket = r.status == 200 ? r.body.value("ticket", "") : "";
  return path + (path.find('?') == std::string::npos ? "?" : "&") + "ticket=" + ticket;
}

// Follows one stream; a stream that opens against a test's wish is closed with the object, so
// a wrong answer fails the test rather than hanging it.
class LiveStream {
 public:
  LiveStream(const TeamServerProcess& server, const std::string& path) : client_(server.client()) {
    thread_ = std::thread([this, path] {
      const auto r = client_.Get(path, [this](const char* data, size_t len) {
        {
          std::lock_guard lk(mu_);
          text_.append(data, len);
        }
        cv_.notify_all();
        return true;
      });
      {
        std::lock_guard lk(mu_);
        ended_ = true;
        // The server ended it with the last chunk, rather than the client giving up.
        ended_by_server_ = r.error() == httplib::Error::Success;
        status_ = r ? r->status : 0;
      }
      cv_.notify_all();
    });
  }
  ~LiveStream() {
    client_.stop();
    thread_.join();
  }
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  // Waits for the stream's first bytes or a refusal; true when the stream opened.
  bool opened() {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, kGuard, [&] { return text_.starts_with(kOpen) || ended_; });
    return text_.starts_with(kOpen);
  }
  // 200 once the stream opened, else the status it was refused with.
  int answer() {
    if (opened()) return 200;
    std::lock_guard lk(mu_);
    return status_;
  }
  // Waits until the server ends the stream. A stream that stays open is a failure; the guard
  // only keeps such a failure from hanging the run.
  bool ends() {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, kGuard, [&] { return ended_; });
    return ended_ && ended_by_server_;
  }
  // Waits until `want` arrives; false when the stream ended first.
  bool hears(const std::string& want) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, kGuard, [&] { return text_.find(want) != std::string::npos || ended_; });
    return text_.find(want) != std::string::npos;
  }
  bool open_now() {
    std::lock_guard lk(mu_);
    return !ended_;
  }
  std::string text() {
    std::lock_guard lk(mu_);
    return text_;
  }

 private:
  static constexpr std::chrono::seconds kGuard{60};
  static constexpr std::string_view kOpen = ": open\n\n";
  httplib::Client client_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  bool ended_ = false;
  bool ended_by_server_ = false;
  int status_ = 0;
  std::thread thread_;
};

}  // namespace velora::testing
