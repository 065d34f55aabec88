#pragma once
#include <cstdint>

namespace velora {

// Milliseconds since 1970-01-01 UTC; a clock set before 1970 reads as 0.
int64_t now_ms();

inline constexpr int64_t kDayMs = 86'400'000;

}  // namespace velora
