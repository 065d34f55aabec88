#pragma once
// What the server keeps of its history, pruned off the write path in small batches (each its
// own short transaction, so requests go on between them): the board change log keeps what a
// client may still ask for (the last week, at most kKeptChanges a board; a client further
// behind reads the board whole), the activity logs follow the administrator's
// `audit_retention_days` (0 keeps everything), and kept answers last as long as a computer may
// stay offline with a queue to send. Freed pages are reused by later rows, so at a steady rate
// of edits the database stops growing.
#include <cstdint>

namespace velora::team {

struct Team;

inline constexpr int64_t kChangeKeepMs = 7LL * 86'400'000;
inline constexpr int64_t kKeptChanges = 50'000;

struct Pruned {
  int64_t changes = 0;
  int64_t activity = 0;
  int64_t answers = 0;
};

// One pass over every kind of history; answers what it removed.
Pruned prune_history(Team& team);

}  // namespace velora::team
