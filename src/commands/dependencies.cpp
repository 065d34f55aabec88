// Links between items and the schedule computed from them, with the write-back of the computed
// dates into the board's timeline cells.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"
#include "commands/schedule_cascade.h"
#include "commands/schedule_cells.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/messages.h"
#include "core/search_index.h"
#include "scheduler/id_index.h"
#include "scheduler/saturating.h"
#include "scheduler/schedule.h"
#include "scheduler/schedule_json.h"

namespace velora {

namespace {

// An existing pair keeps its row and its id; the id answered is always the stored one.
constexpr std::string_view kUpsertDep =
    "INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,?4,?5) "
    "ON CONFLICT(pred_id,succ_id) DO UPDATE SET type=excluded.type, lag=excluded.lag "
    "RETURNING id";

// The board as the schedule reads it: its live items as tasks in board order, beside each its
// timeline cell as stored, and every link whose predecessor is an item of the board (recycled
// ones included), its ends as task positions.
struct BoardTasks {
  std::vector<ScheduleTask> tasks;
  std::vector<StoredCell> cells;
  std::vector<TaskLink> links;
  std::vector<bool> linked;  // by task: an end of some link
};

// Each table is read in one pass and matched in memory through the interned ids (the live
// items first, so that their index is their task's position, then the recycled ones): the
// column's cells in key order, the links along their index. Reading them item by item would
// land on a page of its own each time on a large board. The rows' ids are looked up a run at a
// time. The cells' texts are kept only for the write-back.
BoardTasks read_board(Conn& c, const std::string& board_id, const std::string& column_id,
                      bool keep_texts) {
  constexpr size_t kRunRows = 256;
  IdIndex items;
  {
    Stmt st =
        c.prepare("SELECT id FROM items WHERE board_id=?1 AND deleted_at IS NULL ORDER BY rowid");
    st.bind(1, board_id);
    for_each_row(st, [&](Stmt& row) { items.insert(row.text_view(0)); });
  }
  const size_t live = items.size();
  {
    Stmt st = c.prepare("SELECT id FROM items WHERE board_id=?1 AND deleted_at IS NOT NULL");
    st.bind(1, board_id);
    for_each_row(st, [&](Stmt& row) { items.insert(row.text_view(0)); });
  }
  auto id_at = [](const IdRun& run) { return [&run](size_t k) { return run.at(k); }; };
  BoardTasks out;
  out.cells.resize(live);
  {
    Stmt st = c.prepare("SELECT item_id, value FROM cells WHERE column_id=?1");
    st.bind(1, column_id);
    IdRun ids;
    std::vector<StoredCell> run;
    run.reserve(kRunRows);
    auto place = [&] {
      items.find_all(ids.size(), id_at(ids), [&](size_t k, uint32_t at) {
        if (at < live) out.cells[at] = std::move(run[k]);
      });
      ids.clear();
      run.clear();
    };
    for_each_row(st, [&](Stmt& row) {
      ids.add(row.text_view(0));
      if (keep_texts) {
        run.push_back(stored_cell(row.text(1)));
      } else {
        run.push_back({std::nullopt, read_timeline_dates(row.text_view(1))});
      }
      if (run.size() == kRunRows) place();
    });
    place();
  }
  out.tasks.reserve(live);
  for (uint32_t i = 0; i < live; ++i) {
    out.tasks.push_back(task_of(std::string(items.id(i)), out.cells[i]));
  }
  out.linked.assign(live, false);
  {
    // No result depends on the order of the links.
    Stmt st = c.prepare(
        "SELECT d.pred_id,d.succ_id,d.type,d.lag FROM items i JOIN deps d ON d.pred_id=i.id "
        "WHERE i.board_id=?1");
    st.bind(1, board_id);
    IdRun preds, succs;
    auto place = [&] {
      const size_t first = out.links.size() - preds.size();
      auto position = [&](uint32_t TaskLink::*end) {
        return [&, end](size_t k, uint32_t at) {
          if (at >= live) return;
          out.links[first + k].*end = at;
          out.linked[at] = true;
        };
      };
      items.find_all(preds.size(), id_at(preds), position(&TaskLink::pred));
      items.find_all(succs.size(), id_at(succs), position(&TaskLink::succ));
      preds.clear();
      succs.clear();
    };
    for_each_row(st, [&](Stmt& row) {
      preds.add(row.text_view(0));
      succs.add(row.text_view(1));
      out.links.push_back({kNoTask, kNoTask, link_kind(row.text_view(2)), row.i64(3)});
      if (preds.size() == kRunRows) place();
    });
    place();
  }
  return out;
}

bool is_timeline_of(Conn& c, const std::string& board_id, const std::string& column_id) {
  Stmt st = c.prepare("SELECT 1 FROM columns_ WHERE id=?1 AND board_id=?2 AND type='timeline'");
  st.bind_all(column_id, board_id);
  return st.step();
}

// Writes the computed dates into the timeline cells of the linked items, all or nothing;
// answers the number of cells written.
uint64_t write_back(Conn& c, const std::string& column_id, const BoardTasks& board,
                    const ScheduleResult& result) {
  Tx tx(c);
  // Item ids are unique, so the rows stand in the order of the tasks.
  std::vector<std::string_view> linked;
  for (size_t i = 0; i < result.tasks.size(); ++i) {
    if (board.linked[i]) linked.push_back(result.tasks[i].id);
  }
  // The linked items are looked up for their search rows before any cell is written.
  SearchRowsRefresh refresh(c, linked);
  std::vector<bool> written(linked.size(), false);
  uint64_t count = 0;
  Stmt upsert = c.prepare(kUpsertCell);
  for (size_t i = 0, at = 0; i < result.tasks.size(); ++i) {
    if (!board.linked[i]) continue;
    if (write_dates(upsert, column_id, board.cells[i], result.tasks[i], true)) {
      written[at] = true;
      ++count;
    }
    ++at;
  }
  // Each written item's search row once, after all the cells.
  refresh.run(written);
  tx.commit();
  return count;
}

CommandResult compute_schedule(Conn& c, const std::string& board_id, const std::string& column_id,
                               bool writing, const std::optional<std::string>& cascade_from) {
  if (writing && !is_timeline_of(c, board_id, column_id)) {
    return Fail{std::string(msg::kNotTimelineColumn)};
  }
  const int64_t today = sat_mul(LocalDays::day_of(now_ms()), kDayMs);
  if (writing && cascade_from) {
    return CommandResult::json_text(
        schedule_json(cascade_schedule(c, board_id, column_id, *cascade_from, today)));
  }
  const BoardTasks board = read_board(c, board_id, column_id, writing);
  ScheduleResult result = run_scheduler_indexed(board.tasks, board.links, {}, {}, today);
  LocalDays().to_local(result);
  if (writing) result.written_back = write_back(c, column_id, board, result);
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
