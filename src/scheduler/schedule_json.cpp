#include "scheduler/schedule_json.h"

#include "core/json_writer.h"

namespace velora {

std::string schedule_json(const ScheduleResult& r) {
  JsonWriter w;
  // A row takes about 230 bytes with 36-character ids and dates in milliseconds: the answer
  // is sized once instead of grown and copied a dozen times (23 MB for 100,000 tasks).
  w.text().reserve((r.tasks.size() + r.cycles.size()) * 256 + 128);
  w.begin_object();
  w.key("tasks");
  w.begin_array();
  for (const ScheduledTask& t : r.tasks) {
    w.begin_object();
    w.key("id");
    w.string(t.id);
    w.key("start");
    w.i64(t.start);
    w.key("end");
    w.i64(t.end);
    w.key("early_start");
    w.i64(t.early_start);
    w.key("early_finish");
    w.i64(t.early_finish);
    w.key("late_start");
    w.i64(t.late_start);
    w.key("late_finish");
    w.i64(t.late_finish);
    w.key("slack_days");
    w.i64(t.slack_days);
    w.key("critical");
    w.raw(t.critical ? "true" : "false");
    w.end_object();
  }
  w.end_array();
  w.key("cycles");
  w.begin_array();
  for (const std::string& id : r.cycles) w.string(id);
  w.end_array();
  w.key("project_start");
  w.i64(r.project_start);
  w.key("project_finish");
  w.i64(r.project_finish);
  w.key("written_back");
  w.raw(std::to_string(r.written_back));
  w.end_object();
  return std::move(w.text());
}

}  // namespace velora
