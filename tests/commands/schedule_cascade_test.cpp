// The cascade after a timeline edit reads only what it can reach; over random boards its
// writes must equal those of the same rule applied to the whole board at once.
#include <map>
#include <random>
#include <set>

#include "commands/board_fixture.h"
#include "scheduler/saturating.h"
#include "scheduler/schedule.h"
#include "support/zone_guard.h"

namespace velora::testing {
namespace {

// day(3) is (20'000 + 3) * kDayMs milliseconds; every day the test writes is a whole multiple of
// kDayMs.
constexpr int64_t kBase = 20'000;
int64_t day(int64_t n) { return (kBase + n) * kDayMs; }

class ScheduleCascade : public BoardFixture {
 protected:
  // Holds the zone at UTC while each test runs.
  ZoneGuard utc_{"UTC"};

  // What the cascade must produce: the count of cells written, each moved item's new from and to,
  // and the reachable items the scheduler reports in cycles.
  struct Expected {
    uint64_t written = 0;
    std::map<std::string, std::pair<int64_t, int64_t>> moved;  // item: new from and to
    std::vector<std::string> cycles;
  };

  // The rule on the whole board: every item with a start stands no earlier than it; only links
  // into the items that follow `from` count, so nothing else moves.
  Expected whole_board(const std::string& board_id, const std::string& tl,
                       const std::string& from) {
    std::vector<ScheduleTask> tasks;
    std::map<std::string, Json> cells;
    {
      auto db = app->db->lock();
      Stmt st = db->prepare(
          "SELECT i.id, c.value FROM items i LEFT JOIN cells c ON c.item_id=i.id AND "
          "c.column_id=?2 WHERE i.board_id=?1 AND i.deleted_at IS NULL ORDER BY i.rowid");
      st.bind_all(board_id, tl);
      while (st.step()) {
        ScheduleTask t;
        t.id = st.text(0);
        // A missing cell and an unparsable value both become null, so the item enters the run with
        // no start and no end.
        const Json v = st.is_null(1) ? Json(nullptr) : parse_or_null(st.text(1));
        cells[t.id] = v;
        if (v.is_object()) {
          if (v.contains("from") && v["from"].is_number_integer()) t.start = v["from"];
          if (v.contains("to") && v["to"].is_number_integer()) t.end = v["to"];
          // Pinning every item that has an integer start is how the rule keeps it no earlier than
          // its own date.
          t.pinned = t.start.has_value();
        }
        tasks.push_back(t);
      }
    }
    std::vector<ScheduleDep> links;
    {
      auto db = app->db->lock();
      // Links are chosen by the predecessor's board. A link from this board into the other board's
      // item is read; one starting on the other board is not.
      Stmt st = db->prepare(
          "SELECT d.pred_id,d.succ_id,d.type,d.lag FROM deps d JOIN items i ON i.id=d.pred_id "
          "WHERE i.board_id=?1");
      st.bind(1, board_id);
      while (st.step()) links.push_back({st.text(0), st.text(1), st.text(2), st.i64(3)});
    }
    std::set<std::string> reach{from}, linked;
    // Repeats full passes over the links until a pass adds nothing. Each item enters the set once,
    // so cycles end. With from→x→y, x and y join, and a third pass adds nothing.
    for (bool grew = true; grew;) {
      grew = false;
      for (const ScheduleDep& l : links) {
        if (reach.contains(l.pred) && reach.insert(l.succ).second) grew = true;
      }
    }
    std::vector<ScheduleDep> into;
    // Only links whose successor is reachable go to the scheduler. linked gathers every item on
    // any link of this board.
    for (const ScheduleDep& l : links) {
      linked.insert(l.pred);
      linked.insert(l.succ);
      if (reach.contains(l.succ)) into.push_back(l);
    }
    // The run is given the start of the current day.
    const ScheduleResult r =
        run_scheduler(tasks, into, {}, {}, floor_div(now_ms(), kDayMs) * kDayMs);
    Expected e;
    for (const ScheduledTask& t : r.tasks) {
      const Json& v = cells[t.id];
      // Unreachable or unlinked items are never written, whatever the scheduler computed for them.
      if (!reach.contains(t.id) || !linked.contains(t.id)) continue;
      // A cell marked pinned is never rewritten.
      if (v.is_object() && v.value("pinned", Json(false)) == Json(true)) continue;
      // Dates that already match are no write, so the item counts neither as written nor as moved.
      if (v.is_object() && v.value("from", Json()) == Json(t.start) &&
          v.value("to", Json()) == Json(t.end)) {
        continue;
      }
      ++e.written;
      e.moved[t.id] = {t.start, t.end};
    }
    for (const std::string& id : r.cycles) {
      if (reach.contains(id)) e.cycles.push_back(id);
    }
    return e;
  }
};

TEST_F(ScheduleCascade, EqualsTheWholeBoardOverRandomBoards) {
  static const char* kKinds[] = {"FS", "SS", "FF", "SF", "fs"};
  // A fixed seed makes every run draw the same 60 boards.
  std::mt19937 rng(20'261'214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string b = board(), other = board("Other");
    const std::string tl = column(b, "Timeline", "timeline");
    const int n = pick(2, 16);
    std::vector<std::string> ids, live;
    for (int i = 0; i < n; ++i) {
      const std::string id = item(b);
      ids.push_back(id);
      if (pick(0, 9) > 0) {  // some have no dates at all
        Json v = {{"from", day(pick(0, 30))}};
        // The end lies one day before the start up to four days after: a start on day 10 gets an
        // end on day 9 to 14.
        v["to"] = v["from"].get<int64_t>() + pick(-1, 4) * kDayMs;
        if (pick(0, 19) == 0) v["pinned"] = true;
        if (pick(0, 4) == 0) v["milestone"] = true;
        cell(id, tl, canonical(v));
      }
      if (pick(0, 11) == 0) {
        // About one in twelve items is deleted and kept off the live list, so the edit never
        // starts at one.
        sql("UPDATE items SET deleted_at=5 WHERE id=?1", id);
      } else {
        live.push_back(id);
      }
    }
    // With no live item there is no edit to start from, so the round is skipped.
    if (live.empty()) continue;
    const std::string foreign = item(other);
    ids.push_back(foreign);
    const int m = pick(0, 2 * n);
    for (int k = 0; k < m; ++k) {
      // Mostly forward links, so that chains form; now and then one back, making a cycle.
      int p = pick(0, n - 1), s = pick(0, n);
      // Index n is the other board's item, so s may name it. A backward pair is turned forward
      // seven times in eight.
      if (s < n && p > s && pick(0, 7) > 0) std::swap(p, s);
      if (pick(0, 15) == 0) std::swap(p, s);  // now and then from the other board
      // OR IGNORE skips any link the table rejects by a constraint instead of failing the round.
      sql("INSERT OR IGNORE INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,?4,?5)",
          new_id(), ids[static_cast<size_t>(p)], ids[static_cast<size_t>(s)], kKinds[pick(0, 4)],
          pick(-3, 3));
    }
    // The edit: one live item moved by some days, as the table writes it before the cascade.
    const std::string from = live[static_cast<size_t>(pick(0, static_cast<int>(live.size()) - 1))];
    sql("UPDATE cells SET value=json_set(value,'$.from',json_extract(value,'$.from')+?3,"
        "'$.to',json_extract(value,'$.to')+?3) WHERE item_id=?1 AND column_id=?2",
        from, tl, pick(-5, 12) * kDayMs);

    // A missing cell is stored as the empty string, the same as value_or gives when compared
    // below.
    std::map<std::string, std::string> before;
    for (const std::string& id : ids) {
      before[id] =
          text_of("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", id, tl).value_or("");
    }
    // The expectation is taken from the same state the command will read, before it writes.
    const Expected want = whole_board(b, tl, from);
    const Json got =
        ok("compute_schedule",
           {{"boardId", b}, {"timelineColumn", tl}, {"writeBack", true}, {"cascadeFrom", from}});
    EXPECT_EQ(got["written_back"], want.written);
    EXPECT_EQ(got["cycles"], Json(want.cycles));
    for (const std::string& id : ids) {
      const OptStr now =
          text_of("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", id, tl);
      auto it = want.moved.find(id);
      // Items the rule does not move must keep their cell text exactly, including items with no
      // cell.
      if (it == want.moved.end()) {
        EXPECT_EQ(now.value_or(""), before[id]) << id;
        continue;
      }
      const Json v = parse_or_null(now.value_or(""));
      EXPECT_EQ(v["from"], it->second.first) << id;
      EXPECT_EQ(v["to"], it->second.second) << id;
    }
  }
}

}  // namespace
}  // namespace velora::testing
