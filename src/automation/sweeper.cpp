/*
 * Sweeper::sweep offers the passing of time to date and stuck-status rules: it lists the boards
 * whose enabled rules mention either trigger, then sweeps each board inside its own immediate
 * transaction. For one board, sweep_board reads the board's RuleSet, gathers the distinct date
 * columns and the smallest stuck-day count, and collects items whose date lies within
 * kDateWindowMs of now or whose updated_at is at or before the stuck cutoff. It hands each such
 * item to run_rules as an event and counts the firings. After the boards, pruning runs when
 * last_prune_ is more than kDayMs old. Every query failure yields an empty list, so a failing
 * query only means nothing is offered.
 */
#include "automation/sweeper.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "automation/actions.h"
#include "automation/runner.h"
#include "automation/values.h"
#include "core/clock.h"

namespace velora::automation {

namespace {

__extension__ typedef __int128 Wide;  // day arithmetic on stored values cannot overflow

// Saturates instead of wrapping. A huge stuck-day count makes now minus days * kDayMs fall below
// INT64_MIN, so the cutoff becomes INT64_MIN rather than wrapping to a far-future value that every
// item's updated_at would meet.
int64_t clamp_i64(Wide v) {
  return static_cast<int64_t>(std::clamp<Wide>(v, INT64_MIN, INT64_MAX));
}

// Boards with an enabled rule whose trigger text names a time event. The underscores are
// escaped: unescaped, LIKE reads them as any character.
std::vector<std::string> candidate_boards(Conn& c) {
  std::vector<std::string> ids;
  // A failed prepare or step is swallowed and leaves whatever ids were gathered, so the sweep
  // simply visits fewer boards.
  try {
    Stmt st = c.prepare(
        "SELECT DISTINCT board_id FROM automations WHERE enabled = 1 AND "
        "(trigger LIKE '%date\\_arrived%' ESCAPE '\\' OR trigger LIKE '%status\\_stuck%' ESCAPE "
        "'\\')");
    for_each_row(st, [&](Stmt& row) { ids.push_back(row.text(0)); });
  } catch (const Error&) {
  }
  return ids;
}

std::vector<std::string> dated_items(Conn& c, const std::string& board, const std::string& column,
                                     int64_t now) {
  std::vector<std::string> ids;
  try {
    Stmt st = c.prepare(
        "SELECT c.item_id, c.value FROM cells c JOIN items i ON i.id = c.item_id "
        "WHERE i.board_id = ?1 AND i.deleted_at IS NULL AND c.column_id = ?2");
    st.bind_all(board, column);
    for_each_row(st, [&](Stmt& row) {
      const auto date = parse_cell_date(parse_or_null(row.text(1)));
      if (!date) return;
      // The difference is taken in 128 bits, so a stored date near the int64 limits cannot
      // overflow. The window is inclusive on both sides: a date 10 days ahead (a gap of 10 *
      // kDayMs) or 10 days past is offered.
      const Wide gap = Wide{*date} - now;
      if (gap <= kDateWindowMs && gap >= -kDateWindowMs) ids.push_back(row.text(0));
    });
  } catch (const Error&) {
  }
  return ids;
}

std::vector<std::string> stuck_items(Conn& c, const std::string& board, int64_t cutoff) {
  std::vector<std::string> ids;
  try {
    Stmt st = c.prepare(
        "SELECT id FROM items WHERE board_id = ?1 AND deleted_at IS NULL AND updated_at <= ?2");
    st.bind_all(board, cutoff);
    for_each_row(st, [&](Stmt& row) { ids.push_back(row.text(0)); });
  } catch (const Error&) {
  }
  return ids;
}

int64_t sweep_board(Conn& c, const std::string& board) {
  RuleSet rules = RuleSet::load(c, board);
  std::vector<std::string> date_columns;
  std::optional<int64_t> stuck_days;
  // Date columns are deduplicated, so two rules on one column scan it once; a rule whose column
  // cannot be resolved adds nothing.
  for (const RuleSet::Rule& rule : rules.rules()) {
    if (rule.on == "date_arrived") {
      const auto& col = rules.column(c, rule.column);
      if (col &&
          std::find(date_columns.begin(), date_columns.end(), col->id) == date_columns.end()) {
        date_columns.push_back(col->id);
      }
    } else if (rule.on == "status_stuck") {
      const int64_t days = std::max<int64_t>(rule.days, 0);
      // Negative day counts count as 0, and the smallest count over all stuck rules sets one
      // cutoff. With rules of 3 and 7 days, stuck_days is 3; the first rule seeds the minimum
      // through value_or.
      stuck_days = std::min(stuck_days.value_or(days), days);
    }
  }
  const int64_t now = now_ms();
  const ActionExecutor exec = execute_automation_action;
  int64_t fired = 0;
  // Each offer carries only the board, the event name and the item, with no old or new value, and
  // adds the number of rules that fired.
  auto offer = [&](const std::string& item, const char* event) {
    AutomationEvent ev;
    ev.board_id = board;
    ev.event = event;
    ev.item_id = item;
    fired += static_cast<int64_t>(run_rules(c, rules, ev, exec).fired.size());
  };
  for (const std::string& column : date_columns) {
    for (const std::string& item : dated_items(c, board, column, now)) offer(item, "date_arrived");
  }
  if (stuck_days) {
    const int64_t cutoff = clamp_i64(Wide{now} - Wide{*stuck_days} * kDayMs);
    for (const std::string& item : stuck_items(c, board, cutoff)) offer(item, "status_stuck");
  }
  return fired;
}

}  // namespace

void prune_automation_records(Conn& c, int64_t now) {
  auto quietly = [&](std::string_view sql, int64_t bound) {
    try {
      c.execute(sql, bound);
    } catch (const Error&) {
    }
  };
  quietly("DELETE FROM automation_log WHERE ts < ?1", clamp_i64(Wide{now} - kLogAgeLimitMs));
  // Keeps only the kLogRowLimit rows with the newest ts, whatever their age.
  quietly(
      "DELETE FROM automation_log WHERE id NOT IN "
      "(SELECT id FROM automation_log ORDER BY ts DESC LIMIT ?1)",
      kLogRowLimit);
  quietly("DELETE FROM automation_fires WHERE fired_at < ?1",
          clamp_i64(Wide{now} - kFiresAgeLimitMs));
}

int64_t Sweeper::sweep(Conn& c) {
  int64_t total = 0;
  for (const std::string& board : candidate_boards(c)) {
    // One transaction per board: one commit for all its firings. It takes the write lock at
    // its start, waiting out a command's commit, so no claim can be refused because another
    // connection wrote after its reads; a board whose lock cannot be had is tried again at the
    // next sweep.
    try {
      // If the write lock cannot be taken, the board is skipped without running its rules.
      c.exec("BEGIN IMMEDIATE");
    } catch (const Error&) {
      continue;
    }
    const int64_t fired = sweep_board(c, board);
    try {
      c.exec("COMMIT");
      // Firings count only after a successful commit, so a board whose commit fails adds nothing
      // to the total.
      total += fired;
    } catch (const Error&) {
      // A failed COMMIT may already have ended the transaction, so ROLLBACK is sent only when one
      // is still open.
      if (c.in_transaction()) {
        try {
          c.exec("ROLLBACK");
        } catch (const Error&) {
        }
      }
    }
  }
  const int64_t now = now_ms();
  // last_prune_ starts at 0, so the first sweep always prunes.
  if (now - last_prune_.load() > kDayMs) {
    prune_automation_records(c, now);
    last_prune_.store(now);
  }
  return total;
}

}  // namespace velora::automation
