/*
 * Converts between stored timeline cells and the scheduler's whole-day times. stored_cell parses a
 * cell's text and task_of turns its dates into a scheduler task. After the run,
 * LocalDays::to_local maps the answers back to local midnights, and write_dates stores them into
 * the cell through a reused upsert statement.
 */
#include "commands/schedule_cells.h"

#include "core/json.h"

namespace velora {

void LocalDays::to_local(ScheduleResult& r) {
  for (ScheduledTask& t : r.tasks) {
    // The answered start and end are the early dates, so each is converted once and copied into
    // both fields.
    t.start = t.early_start = from_scheduler(t.early_start);
    t.end = t.early_finish = from_scheduler(t.early_finish);
    t.late_start = from_scheduler(t.late_start);
    t.late_finish = from_scheduler(t.late_finish);
  }
  r.project_start = from_scheduler(r.project_start);
  r.project_finish = from_scheduler(r.project_finish);
}

StoredCell stored_cell(std::optional<std::string> text) {
  StoredCell cell;
  if (text) cell.dates = read_timeline_dates(*text);
  cell.text = std::move(text);
  return cell;
}

ScheduleTask task_of(std::string id, const StoredCell& cell) {
  ScheduleTask t;
  t.id = std::move(id);
  if (cell.dates.from) t.start = LocalDays::to_scheduler(*cell.dates.from);
  if (cell.dates.to) t.end = LocalDays::to_scheduler(*cell.dates.to);
  t.pinned = cell.dates.pinned;
  return t;
}

bool write_dates(Stmt& upsert, const std::string& column_id, const StoredCell& cell,
                 const ScheduledTask& row, bool with_slack) {
  const TimelineDates& stored = cell.dates;
  // A pinned cell is never rewritten, and a cell that already holds these dates is skipped, so
  // neither counts as written.
  if (stored.pinned) return false;
  if (stored.from == row.start && stored.to == row.end) return false;
  // Only the cells to be written are read whole, for the keys they keep.
  Json value = Json::object();
  // When the stored text is not an object, the new value starts as an empty object and the old
  // text is replaced.
  if (stored.object) value = parse_or_null(*cell.text);
  auto it = value.find("critical");
  const bool critical = it != value.end() && it->is_boolean() && it->get<bool>();
  value["from"] = row.start;
  value["to"] = row.end;
  value["critical"] = critical;
  if (with_slack) value["slack"] = row.slack_days;
  upsert.bind_all(row.id, column_id, canonical(value)).run();
  // The reset lets the same prepared upsert be bound and run again for the next cell.
  sqlite3_reset(upsert.raw());
  return true;
}

}  // namespace velora
