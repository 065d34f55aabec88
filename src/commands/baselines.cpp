// Baselines: named snapshots of a board's plan, kept until deleted.
#include <optional>
#include <string>

#include "commands/baseline_reads.h"
#include "commands/baseline_variance.h"
#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"

namespace velora {

namespace {

// Records every live item of the board against the first timeline column, or the first date column
// when there is no timeline column, and answers the new baseline's id.
CommandResult save_baseline(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const std::string name = a.text("name");
  const std::string note = a.opt_text("note").value_or("");
  auto db = ctx.lock_db();
  Conn& c = *db;

  // With neither kind of column there is nothing to measure, so the command fails before anything
  // is written.
  std::optional<std::string> column_id = first_column_of_type(c, board_id, "timeline");
  if (!column_id) column_id = first_column_of_type(c, board_id, "date");
  if (!column_id) throw Error(std::string(msg::kNoBaselineColumn));

  // All or nothing: a failure part-way leaves no baseline row and no item rows behind.
  Tx tx(c);
  const std::string id = new_id();
  c.execute(
      "INSERT INTO baselines(id,board_id,name,note,column_id,created_at) VALUES "
      "(?1,?2,?3,?4,?5,?6)",
      id, board_id, name, note, *column_id, now_ms());

  // Optional: on a board with no status column every item's status is stored as null.
  const std::optional<std::string> status_column = first_column_of_type(c, board_id, "status");
  int64_t count = 0;
  std::string fields;
  for_each_live_item(c, board_id, nullptr, [&](const LiveItemView& item) {
    DateSpan span;
    // An item with no stored value in the chosen column keeps a default DateSpan.
    if (const std::string_view* date = stored_value(&item.cells, *column_id)) {
      span = parse_date_range(*date);
    }
    std::optional<std::string> status;
    if (status_column) {
      if (const std::string_view* v = stored_value(&item.cells, *status_column)) {
        status = label_text(*v);
      }
    }
    // The buffer is reused across items, so it is cleared to hold only this item's cells.
    fields.clear();
    append_fields_text(fields, &item.cells);
    // If a key repeats for the same baseline and item, the later row replaces the earlier one
    // instead of failing the transaction.
    c.execute(
        "INSERT OR REPLACE INTO baseline_items(baseline_id,item_id,name,start_ms,end_ms,status,"
        "fields)\nVALUES (?1,?2,?3,?4,?5,?6,?7)",
        id, item.id, item.name, span.start, span.end, status, fields);
    ++count;
  });
  // The summary names the baseline and how many rows were written, for example "Q3 plan (12
  // items)".
  write_audit(c, board_id, "baseline", id, "create", std::nullopt, std::nullopt,
              name + " (" + std::to_string(count) + " items)");
  tx.commit();
  return Json(id);
}

// Answers the board's baselines newest first, each with the count of its item rows taken in the
// same query.
CommandResult list_baselines(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Stmt st = db->prepare(
      "SELECT b.id,b.name,b.note,b.column_id,b.created_at,\n"
      "(SELECT COUNT(*) FROM baseline_items bi WHERE bi.baseline_id=b.id)\n"
      "FROM baselines b WHERE b.board_id=?1 ORDER BY b.created_at DESC");
  st.bind(1, board_id);
  Json out = Json::array();
  while (st.step()) {
    // A row that cannot be read, such as one with NULL where text is needed, is left out instead
    // of failing the whole list.
    try {
      // Keys in byte order.
      Json b = {{"column_id", st.text(3)}, {"created_at", st.i64(4)}, {"id", st.text(0)},
                {"items", st.i64(5)},      {"name", st.text(1)},      {"note", st.text(2)}};
      out.push_back(std::move(b));
    } catch (const Error&) {
    }
  }
  return out;
}

// An unknown id deletes nothing and still answers null. The items go first so that no item row is
// left naming a baseline that is gone.
CommandResult delete_baseline(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  Conn& c = *db;
  // Both or neither: a failure between the two would leave a baseline without its items.
  Tx tx(c);
  c.execute("DELETE FROM baseline_items WHERE baseline_id=?1", id);
  c.execute("DELETE FROM baselines WHERE id=?1", id);
  tx.commit();
  return Json(nullptr);
}

}  // namespace

// The variance command is defined elsewhere and only registered here with the other baseline
// commands.
void register_baseline_commands(CommandTable& t) {
  t.add("save_baseline", save_baseline);
  t.add("list_baselines", list_baselines);
  t.add("delete_baseline", delete_baseline);
  t.add("baseline_variance", baseline_variance);
}

}  // namespace velora
