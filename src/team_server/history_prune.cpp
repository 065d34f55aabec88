#include "team_server/history_prune.h"

#include <algorithm>
#include <string>
#include <vector>

#include "team_server/routes.h"
#include "team_server/server_clock.h"
#include "team_server/team.h"

namespace velora::team {

namespace {

constexpr int64_t kBatch = 500;
// A pass ends after this many batches of a kind; the next pass goes on.
constexpr int kMaxBatches = 200;

int64_t whole_days(const Json& policy, const char* key, int64_t fallback) {
  auto it = policy.find(key);
  return it != policy.end() && it->is_number() ? it->get<int64_t>() : fallback;
}

// Removes the rows of `table` stamped before `cutoff`, oldest first by `id`, in batches. The
// stamps rise with the ids, so a batch reads only the rows it removes.
int64_t prune_older(Team& team, const std::string& table, const std::string& id,
                    const std::string& stamp, int64_t cutoff) {
  const std::string head =
      "SELECT " + id + ", " + stamp + " FROM " + table + " ORDER BY " + id + " LIMIT ?1";
  const std::string drop = "DELETE FROM " + table + " WHERE " + id + " < ?1";
  int64_t removed = 0;
  for (int i = 0; i < kMaxBatches; ++i) {
    const int64_t n = team.store->write([&](Conn& c) -> int64_t {
      Stmt st = c.prepare(head);
      st.bind(1, kBatch);
      int64_t bound = 0, count = 0;
      while (st.step() && st.i64(1) < cutoff) {
        bound = st.i64(0) + 1;
        ++count;
      }
      if (count > 0) c.execute(drop, bound);
      return count;
    });
    removed += n;
    if (n < kBatch) break;
  }
  return removed;
}

// Each board's log beyond its last kKeptChanges changes.
int64_t prune_long_logs(Team& team) {
  const auto boards = team.store->read([](Conn& c) {
    std::vector<std::pair<std::string, int64_t>> out;
    Stmt st = c.prepare("SELECT board_id, seq FROM team_boards WHERE seq > ?1");
    st.bind(1, kKeptChanges);
    while (st.step()) out.emplace_back(st.text(0), st.i64(1));
    return out;
  });
  int64_t removed = 0;
  for (const auto& [board, seq] : boards) {
    for (int i = 0; i < kMaxBatches; ++i) {
      const int64_t n = team.store->write([&](Conn& c) {
        c.execute(
            "DELETE FROM team_board_changes WHERE rowid IN (SELECT rowid FROM team_board_changes"
            " WHERE board_id = ?1 AND seq <= ?2 ORDER BY seq LIMIT ?3)",
            board, seq - kKeptChanges, kBatch);
        return static_cast<int64_t>(sqlite3_changes(c.raw()));
      });
      removed += n;
      if (n < kBatch) break;
    }
  }
  return removed;
}

}  // namespace

Pruned prune_history(Team& team) {
  const int64_t now = team.clock.now_ms();
  const Json policy = team.store->read([](Conn& c) { return company_policy(c); });
  Pruned p;
  p.changes = prune_older(team, "team_board_changes", "rowid", "at", now - kChangeKeepMs) +
              prune_long_logs(team);
  const int64_t audit_days = whole_days(policy, "audit_retention_days", 0);
  if (audit_days > 0) {
    const int64_t cutoff = now - audit_days * kDayMs;
    p.activity = prune_older(team, "audit", "id", "ts", cutoff) +
                 prune_older(team, "team_audit", "id", "ts", cutoff);
  }
  // A day more than the company lets a computer stay offline.
  const int64_t offline_days = std::max<int64_t>(whole_days(policy, "offline_days", 30), 1);
  p.answers = prune_older(team, "team_kept_answers", "id", "at", now - (offline_days + 1) * kDayMs);
  return p;
}

}  // namespace velora::team
