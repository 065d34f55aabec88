// The control API's boards (with --test-hooks only): a seeded board of N items for the
// benchmarks and the load tests, and one rule sweep on demand.
#include "core/ids.h"
#include "core/search_index.h"
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/rule_sweeps.h"

namespace velora::team {

namespace {

// Requests for more items, or a negative count, are refused with 400.
constexpr int64_t kMaxSeedItems = 200'000;

struct SeedColumn {
  const char* title;
  const char* type;
};
// The position here is the case number in seed_value, so reordering these entries changes which
// kind of value each column gets.
constexpr SeedColumn kSeedColumns[] = {{"Status", "status"}, {"Owner", "text"},
                                       {"Due", "date"},      {"Estimate", "number"},
                                       {"Notes", "text"},    {"Done", "checkbox"}};

// A value for column `col` of item `n`, of the column's kind.
std::string seed_value(size_t col, int64_t n) {
  // Text, status and date values come back as JSON strings with quotes, while numbers and booleans
  // are bare, so each cell holds JSON text. For example, n = 4 gives "Working on it", "Person 4",
  // an estimate of 4 and false.
  switch (col) {
    case 0:
      return n % 3 == 0 ? "\"Done\"" : (n % 3 == 1 ? "\"Working on it\"" : "\"Stuck\"");
    case 1:
      return "\"Person " + std::to_string(n % 17) + "\"";
    case 2:
      return "\"2026-" + std::string(n % 12 < 9 ? "0" : "") + std::to_string(n % 12 + 1) + "-1" +
             std::to_string(n % 9) + "\"";
    case 3:
      return std::to_string(n % 40);
    case 4:
      return "\"Note for item " + std::to_string(n) + "\"";
    default:
      return n % 2 ? "true" : "false";
  }
}

}  // namespace

void add_control_board_routes(Router& r, Team& team) {
  r.add("POST", "/__test/seed-board", [&team](Call& call, http::Response& res) {
    const Json& b = call.body();
    const int64_t items = b.value("items", int64_t{100});
    if (items < 0 || items > kMaxSeedItems) throw HttpError{400, std::string(msg::kBodyFieldType)};
    const std::string owner_email = b.value("owner", std::string("owner@example.test"));
    const std::string name = b.value("name", std::string("Seeded project"));
    const std::string visibility = b.value("visibility", std::string("company"));
    if (!valid_visibility(visibility)) throw HttpError{400, std::string(msg::kBadVisibility)};
    const Json out = server_write(team, "board")([&](BoardTx& tx) {
      Conn& c = tx.c;
      // The owner is found by the exact stored email; an unknown owner gives 404 and nothing is
      // written.
      Stmt u = c.prepare("SELECT id FROM team_users WHERE email = ?1");
      u.bind(1, owner_email);
      if (!u.step()) throw HttpError{404, std::string(msg::kUserUnknown)};
      const std::string owner = u.text(0);
      // Replacing the statement ends the lookup before the inserts that follow.
      u = Stmt();
      // Makes sure the default workspace exists before the board row that refers to it.
      ensure_default_workspace(c, team.clock.now_ms());
      // Made without a scaffold, so the board's only groups and columns are the ones added below.
      const std::string id =
          tx.run("create_board", Json{{"name", name}, {"scaffold", false}}).get<std::string>();
      // Registered first, so that its content is logged as any write's would be.
      c.execute(
          "INSERT INTO team_boards (board_id, workspace_id, visibility, created_by, seq, version) "
          "VALUES (?1, ?2, ?3, ?4, 1, 1)",
          id, kDefaultWorkspace, visibility, owner);
      c.execute("INSERT INTO team_board_members (board_id, user_id, role) VALUES (?1, ?2, 'owner')",
                id, owner);
      std::vector<std::string> groups, columns;
      // Ten groups; items are spread over them in turn, so item index 23 goes to groups[3], "Group
      // 4".
      for (int g = 0; g < 10; ++g) {
        groups.push_back(new_id());
        c.execute(
            "INSERT INTO groups_ (id, board_id, title, color, pos) VALUES (?1, ?2, ?3, ?4, ?5)",
            groups.back(), id, "Group " + std::to_string(g + 1), "#579BFC", g + 1);
      }
      for (size_t k = 0; k < std::size(kSeedColumns); ++k) {
        columns.push_back(new_id());
        c.execute(
            "INSERT INTO columns_ (id, board_id, title, type, settings, pos) VALUES (?1, ?2, ?3, "
            "?4, '{}', ?5)",
            columns.back(), id, kSeedColumns[k].title, kSeedColumns[k].type,
            static_cast<int64_t>(k + 1));
      }
      const int64_t now = team.clock.now_ms();
      std::vector<std::string> item_ids;
      item_ids.reserve(static_cast<size_t>(items));
      // Positions start at 1, and each item's created and updated times are the same instant.
      for (int64_t n = 0; n < items; ++n) {
        const std::string& item = item_ids.emplace_back(new_id());
        c.execute(
            "INSERT INTO items (id, board_id, group_id, name, pos, created_at, updated_at) VALUES "
            "(?1, ?2, ?3, ?4, ?5, ?6, ?6)",
            item, id, groups[static_cast<size_t>(n) % groups.size()],
            "Item " + std::to_string(n + 1), n + 1, now);
        for (size_t k = 0; k < columns.size(); ++k) {
          c.execute("INSERT INTO cells (item_id, column_id, value) VALUES (?1, ?2, ?3)", item,
                    columns[k], seed_value(k, n));
        }
      }
      // Searchable, as items made through the routes are.
      const std::vector<std::string_view> views(item_ids.begin(), item_ids.end());
      refresh_search_rows(c, views);
      return Json{{"id", id}, {"groups", groups}, {"columns", columns}};
    });
    send_json(res, 200, out);
  });

  // Runs one sweep now and answers with what sweep_rules reports as fired.
  r.add("POST", "/__test/sweep", [&team](Call&, http::Response& res) {
    send_json(res, 200, Json{{"fired", sweep_rules(team)}});
  });
}

}  // namespace velora::team
