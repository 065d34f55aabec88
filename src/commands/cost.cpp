// Logged time priced at each person's rate and set against the board's budget.
#include <optional>
#include <string>

#include "commands/registry.h"

namespace velora {

namespace {

// Budget and currency come from the board and fall back to 0 and GBP when the board row is missing
// or unreadable. Logged seconds are then rolled up by person and by group, and only items that are
// not deleted count.
CommandResult cost_rollup(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Conn& c = *db;

  double budget = 0;
  std::string currency = "GBP";
  try {
    Stmt st = c.prepare("SELECT budget, currency FROM boards WHERE id=?1");
    st.bind(1, board_id);
    if (st.step()) {
      const double b = st.f64(0);
      currency = st.text(1);
      budget = b;
    }
  } catch (const Error&) {
    budget = 0;
    currency = "GBP";
  }

  Json by_person = Json::array();
  double total_hours = 0;
  double total_cost = 0;
  {
    // Rows are grouped by person_id. Entries with no person, or with an id that has no people row,
    // show as Unassigned at rate 0, and each such distinct id gets its own row.
    Stmt st = c.prepare(
        "SELECT COALESCE(p.id,''), COALESCE(p.name,'Unassigned'), COALESCE(p.rate,0), "
        "SUM(t.seconds) FROM time_entries t JOIN items i ON i.id = t.item_id "
        "LEFT JOIN people p ON p.id = t.person_id "
        "WHERE i.board_id=?1 AND i.deleted_at IS NULL GROUP BY t.person_id");
    st.bind(1, board_id);
    while (st.step()) {
      // A row that fails to read is skipped, and its hours and cost stay out of the totals.
      try {
        std::string id = st.text(0);
        std::string name = st.text(1);
        const double rate = st.f64(2);
        const int64_t seconds = st.opt_i64(3).value_or(0);
        // For example, 5400 seconds gives 1.5 hours, and at a rate of 40 that costs 60.
        const double hours = static_cast<double>(seconds) / 3600;
        const double cost = rate * hours;
        by_person.push_back({{"cost", cost},
                             {"hours", hours},
                             {"name", std::move(name)},
                             {"person_id", std::move(id)},
                             {"rate", rate}});
        total_hours += hours;
        total_cost += cost;
      } catch (const Error&) {
      }
    }
  }

  Json by_group = Json::array();
  {
    // Here the cost is worked out per entry in SQL. Items with no group fall under "No group", and
    // in SQLite's ascending order a NULL pos sorts first.
    Stmt st = c.prepare(
        "SELECT COALESCE(g.id,''), COALESCE(g.title,'No group'), SUM(t.seconds), "
        "SUM(t.seconds * COALESCE(p.rate,0) / 3600.0) FROM time_entries t "
        "JOIN items i ON i.id = t.item_id LEFT JOIN groups_ g ON g.id = i.group_id "
        "LEFT JOIN people p ON p.id = t.person_id "
        "WHERE i.board_id=?1 AND i.deleted_at IS NULL GROUP BY i.group_id ORDER BY g.pos");
    st.bind(1, board_id);
    while (st.step()) {
      try {
        std::string id = st.text(0);
        std::string title = st.text(1);
        const int64_t seconds = st.opt_i64(2).value_or(0);
        const double cost = st.opt_f64(3).value_or(0);
        by_group.push_back({{"cost", cost},
                            {"group_id", std::move(id)},
                            {"hours", static_cast<double>(seconds) / 3600},
                            {"title", std::move(title)}});
      } catch (const Error&) {
      }
    }
  }

  // The totals come only from the person rows. For example, a budget of 1000 and a cost of 250
  // give remaining 750 and used_pct 25. Remaining goes negative when over budget, and used_pct is
  // 0 when the budget is 0 or less.
  return Json{{"board_id", board_id},
              {"budget", budget},
              {"by_group", std::move(by_group)},
              {"by_person", std::move(by_person)},
              {"currency", currency},
              {"remaining", budget - total_cost},
              {"total_cost", total_cost},
              {"total_hours", total_hours},
              {"used_pct", budget > 0 ? total_cost / budget * 100 : 0.0}};
}

// Leaving out the currency resets it to GBP. An unknown board updates nothing and still answers
// null.
CommandResult set_board_budget(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const double budget = a.f64("budget");
  const std::string currency = a.opt_text("currency").value_or("GBP");
  auto db = ctx.lock_db();
  db->execute("UPDATE boards SET budget=?1, currency=?2 WHERE id=?3", budget, currency, board_id);
  return Json(nullptr);
}

}  // namespace

void register_cost_commands(CommandTable& t) {
  t.add("cost_rollup", cost_rollup);
  t.add("set_board_budget", set_board_budget);
}

}  // namespace velora
