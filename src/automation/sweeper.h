#pragma once
// Offers the passing of time to date and stuck-status rules: the background sweep over every
// board that has such rules, and the daily pruning of the automation log and firing memory.
#include <atomic>
#include <cstdint>

#include "core/db.h"

namespace velora::automation {

inline constexpr int64_t kLogAgeLimitMs = 7'776'000'000;  // 90 days
inline constexpr int64_t kLogRowLimit = 20'000;
inline constexpr int64_t kFiresAgeLimitMs = 34'560'000'000;  // 400 days
inline constexpr int64_t kDateWindowMs = 2'678'400'000;      // 31 days

// Deletes log rows older than 90 days or beyond the newest 20,000, and firing records older
// than 400 days; each failure is skipped.
void prune_automation_records(Conn& c, int64_t now);

class Sweeper {
 public:
  // One sweep on the sweeper's own connection; answers the number of rule firings. Each board
  // is swept in one transaction; what cannot be claimed there is left to the next sweep.
  // Prunes at the first sweep and then once a day.
  int64_t sweep(Conn& c);

 private:
  std::atomic<int64_t> last_prune_{0};
};

}  // namespace velora::automation
