#pragma once
// Answers kept by Idempotency-Key: a write sent again with the same key by the same session (a
// retry whose first answer was lost) gets the first answer and is not applied a second time.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/serve/http_server.h"

namespace velora::team {

inline constexpr int64_t kIdempotencyKeepMs = 24LL * 3600 * 1000;

class IdempotentAnswers {
 public:
  // The slot of one session's key; empty when the request carries no key or no session.
  static std::string slot_of(const http::Request& req);

  // The kept answer for the slot, waiting while the first request with it is still running;
  // nullopt when there is none (the caller then runs the request and calls finish).
  std::optional<http::Response> claim(const std::string& slot, int64_t now_ms);
  // Keeps the answer of a claimed slot; server failures (5xx) and streams are not kept, so a
  // retry runs again.
  void finish(const std::string& slot, const http::Response& res, int64_t now_ms);

 private:
  struct Kept {
    bool done = false;
    int status = 0;
    std::string type;
    std::string body;
    int64_t at = 0;
  };
  void forget_old(int64_t now_ms);

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Kept> kept_;
  std::deque<std::pair<int64_t, std::string>> order_;
};

}  // namespace velora::team
