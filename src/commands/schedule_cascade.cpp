#include "commands/schedule_cascade.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "commands/schedule_cells.h"
#include "core/search_index.h"

namespace velora {

namespace {

// Links whose predecessor is an item of the board count, recycled items included, as in the
// whole schedule.
constexpr std::string_view kFollowers =
    "SELECT d.succ_id FROM deps d JOIN items i ON i.id=d.pred_id "
    "WHERE d.pred_id=?1 AND i.board_id=?2";
constexpr std::string_view kLinksInto =
    "SELECT d.pred_id,d.type,d.lag FROM deps d JOIN items i ON i.id=d.pred_id "
    "WHERE d.succ_id=?1 AND i.board_id=?2";
constexpr std::string_view kItemCell =
    "SELECT i.rowid, i.board_id=?2 AND i.deleted_at IS NULL, c.value FROM items i "
    "LEFT JOIN cells c ON c.item_id=i.id AND c.column_id=?3 WHERE i.id=?1";
constexpr std::string_view kBoardCells =
    "SELECT c.value FROM items i JOIN cells c ON c.item_id=i.id AND c.column_id=?2 "
    "WHERE i.board_id=?1 AND i.deleted_at IS NULL";

struct Node {
  std::string id;
  int64_t rowid = 0;
  bool live = false;     // a live item of the board: a task
  bool follows = false;  // in the reach
  StoredCell cell;
};

class Scope {
 public:
  Scope(Conn& c, const std::string& board_id, const std::string& column_id)
      : c_(c), board_(board_id), column_(column_id) {}

  // The node of an id, read on first use.
  size_t node(const std::string& id) {
    auto [it, fresh] = at_.try_emplace(id, nodes_.size());
    if (!fresh) return it->second;
    Node n;
    n.id = id;
    Stmt st = c_.prepare(kItemCell);
    st.bind_all(id, board_, column_);
    if (st.step()) {
      n.rowid = st.i64(0);
      n.live = st.i64(1) != 0;
      n.cell = stored_cell(st.opt_text(2));
    }
    nodes_.push_back(std::move(n));
    return it->second;
  }

  std::vector<Node> nodes_;
  std::unordered_map<std::string, size_t> at_;
  Conn& c_;
  const std::string& board_;
  const std::string& column_;
};

// The smallest start of the board's live items, read only when some task of the cascade has
// none of its own or follows an item that is not a task: only then does the default start count.
std::optional<int64_t> board_first_start(Conn& c, const std::string& board_id,
                                         const std::string& column_id) {
  Stmt st = c.prepare(kBoardCells);
  st.bind_all(board_id, column_id);
  std::optional<int64_t> first;
  for_each_row(st, [&](Stmt& row) {
    const TimelineDates d = read_timeline_dates(row.text(0));
    if (d.from) first = std::min(first.value_or(kI64Max), LocalDays::to_scheduler(*d.from));
  });
  return first;
}

}  // namespace

ScheduleResult cascade_schedule(Conn& c, const std::string& board_id, const std::string& column_id,
                                const std::string& from, int64_t today) {
  Scope scope(c, board_id, column_id);

  // The reach: the moved item and everything that follows it.
  bool from_linked = false;
  std::vector<size_t> reach{scope.node(from)};
  scope.nodes_[reach[0]].follows = true;
  for (size_t k = 0; k < reach.size(); ++k) {
    Stmt st = c.prepare(kFollowers);
    st.bind_all(scope.nodes_[reach[k]].id, board_id);
    std::vector<std::string> next;
    for_each_row(st, [&](Stmt& row) { next.push_back(row.text(0)); });
    if (k == 0 && !next.empty()) from_linked = true;
    for (const std::string& s : next) {
      const size_t n = scope.node(s);
      if (!scope.nodes_[n].follows) {
        scope.nodes_[n].follows = true;
        reach.push_back(n);
      }
    }
  }

  // The links into the followers that are tasks, and the predecessors they name. Items outside
  // the reach do not move, so they stand where they are stored and nothing before them is read.
  std::vector<ScheduleDep> links;
  for (size_t k = 0; k < reach.size(); ++k) {
    const size_t n = reach[k];
    if (!scope.nodes_[n].live) continue;
    Stmt st = c.prepare(kLinksInto);
    st.bind_all(scope.nodes_[n].id, board_id);
    for_each_row(st, [&](Stmt& row) {
      links.push_back({row.text(0), scope.nodes_[n].id, row.text(1), row.i64(2)});
    });
  }
  for (const ScheduleDep& l : links) {
    scope.node(l.pred);
    if (l.succ == from) from_linked = true;
  }

  // The tasks in board order; each stands no earlier than its own start.
  std::vector<size_t> order;
  bool needs_default = false;
  for (size_t n = 0; n < scope.nodes_.size(); ++n) {
    const Node& node = scope.nodes_[n];
    if (!node.live) {
      needs_default = true;  // a recycled or foreign item counts as standing on the default start
      continue;
    }
    if (!node.cell.dates.from) needs_default = true;
    order.push_back(n);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return scope.nodes_[a].rowid < scope.nodes_[b].rowid; });
  std::vector<ScheduleTask> tasks;
  tasks.reserve(order.size());
  for (size_t n : order) {
    ScheduleTask t = task_of(scope.nodes_[n].id, scope.nodes_[n].cell);
    if (t.start) t.pinned = true;
    tasks.push_back(std::move(t));
  }
  // The reach's own start (the moved item's) is never before the board's, so only a task
  // without dates, or a link from an item that is no task, needs the board's.
  const std::optional<int64_t> first =
      needs_default ? board_first_start(c, board_id, column_id) : std::nullopt;
  ScheduleResult all = run_scheduler(tasks, links, {}, {}, today, first);

  LocalDays days;
  days.to_local(all);

  // Only the followers are answered and written; the moved item only when it has links.
  ScheduleResult out;
  out.project_start = all.project_start;
  out.project_finish = all.project_finish;
  std::vector<std::string_view> written;
  Tx tx(c);
  Stmt upsert = c.prepare(kUpsertCell);
  for (size_t i = 0; i < order.size(); ++i) {
    const Node& node = scope.nodes_[order[i]];
    if (!node.follows) continue;
    ScheduledTask& row = all.tasks[i];
    if ((node.id != from || from_linked) && write_dates(upsert, column_id, node.cell, row, false)) {
      written.push_back(node.id);
    }
    out.tasks.push_back(std::move(row));
  }
  for (std::string& id : all.cycles) {
    if (scope.nodes_[scope.at_.at(id)].follows) out.cycles.push_back(std::move(id));
  }
  refresh_search_rows(c, written);
  tx.commit();
  out.written_back = written.size();
  return out;
}

}  // namespace velora
