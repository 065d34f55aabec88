// Links between items and the schedule computed from them, with the write-back of the computed
// dates into the board's timeline cells.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/local_time.h"
#include "core/messages.h"
#include "core/search_index.h"
#include "scheduler/saturating.h"
#include "scheduler/schedule.h"
#include "scheduler/schedule_json.h"
#include "scheduler/timeline_cell.h"

namespace velora {

namespace {

// An existing pair keeps its row and its id; the id answered is always the stored one.
constexpr std::string_view kUpsertDep =
    "INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,?4,?5) "
    "ON CONFLICT(pred_id,succ_id) DO UPDATE SET type=excluded.type, lag=excluded.lag "
    "RETURNING id";

constexpr std::string_view kUpsertCell =
    "INSERT INTO cells(item_id,column_id,value) VALUES (?1,?2,?3) "
    "ON CONFLICT(item_id,column_id) DO UPDATE SET value=excluded.value";

// Calendar days and their local midnights. The scheduler counts whole days, so it is handed
// each local date as that day's number of whole 86,400,000 ms steps from 1970, and its
// answers are turned back into the local midnights of those dates: a task across a
// daylight-saving change keeps its length.
class LocalDays {
 public:
  // Beyond about 270 million years the zone rules say nothing; such times count as UTC.
  static constexpr int64_t kZoneDays = 100'000'000'000;

  static int64_t day_of(int64_t ms) {
    if (ms > -kZoneDays * kDayMs && ms < kZoneDays * kDayMs) return local_day_of(ms);
    return floor_div(ms, kDayMs);
  }
  static int64_t to_scheduler(int64_t ms) { return sat_mul(day_of(ms), kDayMs); }

  int64_t from_scheduler(int64_t t) {
    const int64_t day = floor_div(t, kDayMs);
    if (day <= -kZoneDays || day >= kZoneDays) return t;
    auto [it, fresh] = midnights_.try_emplace(day, 0);
    if (fresh) it->second = local_midnight_ms(day);
    return it->second;
  }

 private:
  // Dates on a board cluster on few days; each midnight is worked out once.
  std::unordered_map<int64_t, int64_t> midnights_;
};

// The board's live items as tasks, and beside each its timeline cell as stored.
struct StoredCell {
  std::optional<std::string> text;
  TimelineDates dates;
};
struct BoardTasks {
  std::vector<ScheduleTask> tasks;
  std::vector<StoredCell> cells;
};

bool bool_key(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

BoardTasks read_tasks(Conn& c, const std::string& board_id, const std::string& column_id) {
  Stmt st = c.prepare(
      "SELECT i.id, c.value FROM items i "
      "LEFT JOIN cells c ON c.item_id=i.id AND c.column_id=?2 "
      "WHERE i.board_id=?1 AND i.deleted_at IS NULL ORDER BY i.rowid");
  st.bind_all(board_id, column_id);
  BoardTasks out;
  for_each_row(st, [&](Stmt& row) {
    ScheduleTask t;
    StoredCell cell;
    t.id = row.text(0);
    if (!row.is_null(1)) {
      cell.text = row.text(1);
      cell.dates = read_timeline_dates(*cell.text);
    }
    if (cell.dates.from) t.start = LocalDays::to_scheduler(*cell.dates.from);
    if (cell.dates.to) t.end = LocalDays::to_scheduler(*cell.dates.to);
    t.pinned = cell.dates.pinned;
    out.tasks.push_back(std::move(t));
    out.cells.push_back(std::move(cell));
  });
  return out;
}

// Every link whose predecessor is an item of the board, recycled ones included. Read in index
// order: no result depends on the order of the links.
std::vector<ScheduleDep> read_links(Conn& c, const std::string& board_id) {
  Stmt st = c.prepare(
      "SELECT d.pred_id,d.succ_id,d.type,d.lag FROM items i JOIN deps d ON d.pred_id=i.id "
      "WHERE i.board_id=?1");
  st.bind(1, board_id);
  std::vector<ScheduleDep> out;
  for_each_row(st, [&](Stmt& row) {
    out.push_back({row.text(0), row.text(1), row.text(2), row.i64(3)});
  });
  return out;
}

// `from` itself and every item that follows it through the links.
std::unordered_set<std::string_view> reach_of(const std::string& from,
                                              const std::vector<ScheduleDep>& links) {
  std::unordered_map<std::string_view, std::vector<std::string_view>> next;
  for (const ScheduleDep& l : links) next[l.pred].push_back(l.succ);
  std::unordered_set<std::string_view> seen{from};
  std::vector<std::string_view> stack{from};
  while (!stack.empty()) {
    const std::string_view id = stack.back();
    stack.pop_back();
    auto it = next.find(id);
    if (it == next.end()) continue;
    for (std::string_view s : it->second) {
      if (seen.insert(s).second) stack.push_back(s);
    }
  }
  return seen;
}

bool is_timeline_of(Conn& c, const std::string& board_id, const std::string& column_id) {
  Stmt st = c.prepare("SELECT 1 FROM columns_ WHERE id=?1 AND board_id=?2 AND type='timeline'");
  st.bind_all(column_id, board_id);
  return st.step();
}

// Writes the computed dates into the timeline cells of the linked items (those the cascade
// reaches, when it has a start), all or nothing; answers the number of cells written.
uint64_t write_back(Conn& c, const std::string& column_id, const std::vector<StoredCell>& cells,
                    const std::vector<ScheduleDep>& links, const ScheduleResult& result,
                    const std::optional<std::string>& cascade_from) {
  std::unordered_set<std::string_view> linked;
  for (const ScheduleDep& l : links) {
    linked.insert(l.pred);
    linked.insert(l.succ);
  }
  std::optional<std::unordered_set<std::string_view>> reach;
  if (cascade_from) reach = reach_of(*cascade_from, links);

  Tx tx(c);
  std::vector<std::string_view> written;
  Stmt upsert = c.prepare(kUpsertCell);
  // Item ids are unique, so the rows stand in the order of the cells read.
  for (size_t i = 0; i < result.tasks.size(); ++i) {
    const ScheduledTask& row = result.tasks[i];
    if (!linked.contains(row.id) || (reach && !reach->contains(row.id))) continue;
    const TimelineDates& stored = cells[i].dates;
    if (stored.pinned) continue;
    if (stored.from == row.start && stored.to == row.end) continue;
    // Only the cells to be written are read whole, for the keys they keep.
    Json value = Json::object();
    if (stored.object) value = parse_or_null(*cells[i].text);
    const bool critical = bool_key(value, "critical");
    value["from"] = row.start;
    value["to"] = row.end;
    value["critical"] = critical;
    value["slack"] = row.slack_days;
    upsert.bind_all(row.id, column_id, canonical(value)).run();
    sqlite3_reset(upsert.raw());
    written.push_back(row.id);
  }
  // Each written item's search row once, in board order, after all the cells.
  refresh_search_rows(c, written);
  tx.commit();
  return written.size();
}

CommandResult compute_schedule(Conn& c, const std::string& board_id, const std::string& column_id,
                               bool writing, const std::optional<std::string>& cascade_from) {
  if (writing && !is_timeline_of(c, board_id, column_id)) {
    return Fail{std::string(msg::kNotTimelineColumn)};
  }
  BoardTasks board = read_tasks(c, board_id, column_id);
  const std::vector<ScheduleDep> links = read_links(c, board_id);
  if (writing && cascade_from) {
    // The item the user just moved keeps its start: its own move is never undone.
    for (ScheduleTask& t : board.tasks) {
      if (t.id == *cascade_from && t.start) t.pinned = true;
    }
  }
  const int64_t today = sat_mul(LocalDays::day_of(now_ms()), kDayMs);
  ScheduleResult result = run_scheduler(board.tasks, links, {}, {}, today);

  LocalDays days;
  for (ScheduledTask& t : result.tasks) {
    t.start = t.early_start = days.from_scheduler(t.early_start);
    t.end = t.early_finish = days.from_scheduler(t.early_finish);
    t.late_start = days.from_scheduler(t.late_start);
    t.late_finish = days.from_scheduler(t.late_finish);
  }
  result.project_start = days.from_scheduler(result.project_start);
  result.project_finish = days.from_scheduler(result.project_finish);

  if (writing) {
    result.written_back = write_back(c, column_id, board.cells, links, result, cascade_from);
  }
  return CommandResult::json_text(schedule_json(result));
}

}  // namespace

void register_dependency_commands(CommandTable& t) {
  t.add("set_dependency", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string pred = a.text("predId");
    const std::string succ = a.text("succId");
    const std::string kind = a.opt_text("kind").value_or("FS");
    const int64_t lag = a.opt_i64("lag").value_or(0);
    auto db = ctx.lock_db();
    Stmt st = db->prepare(kUpsertDep);
    st.bind_all(new_id(), pred, succ, kind, lag);
    std::string id = query_row(st, [](Stmt& s) { return s.text(0); });
    st.step();  // runs the statement to its end
    return Json(std::move(id));
  });

  t.add("remove_dependency", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string pred = a.text("predId");
    const std::string succ = a.text("succId");
    auto db = ctx.lock_db();
    db->execute("DELETE FROM deps WHERE pred_id=?1 AND succ_id=?2", pred, succ);
    return Json(nullptr);
  });

  t.add("compute_schedule", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string board_id = a.text("boardId");
    const std::string column_id = a.text("timelineColumn");
    const bool writing = a.opt_bool("writeBack").value_or(false);
    const std::optional<std::string> cascade_from = a.opt_text("cascadeFrom");
    auto db = ctx.lock_db();
    return compute_schedule(*db, board_id, column_id, writing, cascade_from);
  });
}

}  // namespace velora
