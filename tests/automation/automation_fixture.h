#pragma once
// A backend with the real rule runner, and helpers for rules, dates and stamps relative to
// the clock (the runner reads the system clock).
#include <string>

#include "automation/runner.h"
#include "commands/board_fixture.h"
#include "core/local_time.h"

namespace velora::testing {

class AutomationTest : public BoardFixture {
 protected:
  AutomationTest() { app->ctx.services.runner = automation::make_automation_runner(); }

  // Saves an enabled rule through the command; answers its id.
  std::string rule(const std::string& board_id, const std::string& name, const Json& trigger,
                   const Json& actions = Json::array(), const Json& conditions = Json::array()) {
    return ok("save_automation", {{"boardId", board_id},
                                  {"name", name},
                                  {"trigger", trigger},
                                  {"conditions", conditions},
                                  {"actions", actions}})
        .get<std::string>();
  }

  Json set_cell(const std::string& item_id, const std::string& column_id, const Json& value) {
    return ok("set_cell", {{"itemId", item_id}, {"columnId", column_id}, {"value", value}});
  }

  automation::RunResult run(const std::string& board_id, const std::string& event,
                            const std::string& item_id = "") {
    AutomationEvent ev;
    ev.board_id = board_id;
    ev.event = event;
    ev.item_id = item_id;
    auto db = app->db->lock();
    return automation::run_automations(*db, ev);
  }

  Json time_run(const std::string& board_id) {
    return ok("run_time_automations", {{"boardId", board_id}});
  }

  void stamp(const std::string& item_id, int64_t updated_at) {
    sql("UPDATE items SET updated_at=?1 WHERE id=?2", updated_at, item_id);
  }

  // Days since 1970 of the current UTC date, and a day as ISO text.
  static int64_t utc_today() { return now_ms() / kDayMs; }
  static std::string iso(int64_t day) {
    const CivilDate d = civil_from_days(day);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month,
                  d.day);
    return buf;
  }

  // The stored cell as JSON; null for no row.
  Json read_cell(const std::string& item_id, const std::string& column_id) {
    const OptStr t =
        text_of("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", item_id, column_id);
    return t ? parse_or_null(*t) : Json(nullptr);
  }

  int64_t log_rows(const std::string& rule_id) {
    return count("SELECT COUNT(*) FROM automation_log WHERE rule_id=?1", rule_id);
  }
  int64_t run_count(const std::string& rule_id) {
    return count("SELECT run_count FROM automations WHERE id=?1", rule_id);
  }
  int64_t updates_on(const std::string& item_id) {
    return count("SELECT COUNT(*) FROM updates_ WHERE item_id=?1", item_id);
  }
};

inline Json names(std::initializer_list<const char*> list) {
  Json out = Json::array();
  for (const char* s : list) out.push_back(s);
  return out;
}

}  // namespace velora::testing
