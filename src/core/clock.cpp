/*
 * Converts the system clock's time since its epoch to whole milliseconds, truncated by
 * duration_cast, and answers 0 for any negative count.
 */
#include "core/clock.h"

#include <chrono>

namespace velora {

int64_t now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

}  // namespace velora
