#pragma once
// The time every route reads. The control API may shift it or stop it, so that expiry and
// one-time codes can be tested without waiting.
#include <atomic>
#include <cstdint>
#include <optional>

namespace velora::team {

inline constexpr int64_t kDayMs = 86'400'000;

class ServerClock {
 public:
  int64_t now_ms() const;
  int64_t now_s() const { return now_ms() / 1000; }
  // Stops the clock at `ms`; nullopt lets it run again (keeping any shift).
  void set_fixed(std::optional<int64_t> ms);
  void advance(int64_t ms);
  void reset();

 private:
  std::atomic<int64_t> offset_{0};
  std::atomic<int64_t> fixed_{-1};
};

}  // namespace velora::team
