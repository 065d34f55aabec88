/*
 * Answers time as either a stopped instant, when fixed_ is 0 or more, or the real clock plus an
 * accumulated offset; advance moves whichever is in force, and reset returns to real time.
 */
#include "team_server/server_clock.h"

#include "core/clock.h"

namespace velora::team {

int64_t ServerClock::now_ms() const {
  const int64_t fixed = fixed_.load();
  return fixed >= 0 ? fixed : velora::now_ms() + offset_.load();
}

void ServerClock::set_fixed(std::optional<int64_t> ms) { fixed_ = ms && *ms >= 0 ? *ms : -1; }

void ServerClock::advance(int64_t ms) {
  const int64_t fixed = fixed_.load();
  if (fixed >= 0) {
    fixed_ = fixed + ms;
  } else {
    offset_ += ms;
  }
}

void ServerClock::reset() {
  offset_ = 0;
  fixed_ = -1;
}

}  // namespace velora::team
