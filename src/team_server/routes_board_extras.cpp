// A board's saved views, rules, dependencies, schedule and recycle bin, and search over the
// boards a user can see; each through the program's own commands.
#include "core/records.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// Maps a view id to its board, so routes addressed by view find the board whose access is checked.
constexpr std::string_view kViewBoard = "SELECT board_id FROM views_ WHERE id = ?1";
// Does the same for rule ids.
constexpr std::string_view kRuleBoard = "SELECT board_id FROM automations WHERE id = ?1";
// Limits the hits returned. The SQL fetches up to 500 rows because rows on boards the user cannot
// see are dropped afterwards.
constexpr size_t kMaxHits = 50;

// A rule as the server answers it: the program's record, its last sweep named as such, and
// the flag as a boolean.
Json rule_json(const Stmt& st) {
  // read_automation gives enabled as an integer, and it becomes a boolean here. last_run is copied
  // under last_swept_at and stays under its own key too.
  Json j = read_automation(st);
  j["enabled"] = j["enabled"].get<int64_t>() != 0;
  j["last_swept_at"] = j["last_run"];
  return j;
}

Json rule_args(const Json& b, const std::string& board) {
  // Missing keys take defaults: the name "Automation", an empty trigger object, empty condition
  // and action arrays, and enabled true stored as 1. Both create and PATCH build their arguments
  // here, so a PATCH that omits a key sends its default.
  Json args{{"boardId", board},
            {"name", b.value("name", std::string("Automation"))},
            {"trigger", b.value("trigger", Json::object())},
            {"conditions", b.value("conditions", Json::array())},
            {"actions", b.value("actions", Json::array())},
            {"enabled", b.value("enabled", true) ? 1 : 0}};
  return args;
}

}  // namespace

void add_board_extra_routes(Router& r, Team& team) {
  // ---- saved views
  add_board_read(r, team, "/api/boards/{b}/views", kBoardInPath,
                 [&team](Conn&, const Actor&, Call&, const std::string& board) {
                   // The list comes from the program's own list_views command, not from direct
                   // SQL.
                   return Json{{"views", run_read(team, "list_views", Json{{"boardId", board}})}};
                 });
  add_board_write(r, team, "POST", "/api/boards/{b}/views", kBoardInPath, "view", Need::kWrite,
                  [](BoardTx& tx, Call& call, const std::string& board) {
                    const Json& b = call.body();
                    // Missing keys default to the name "View", the kind "table" and an empty
                    // config. id and pos are copied only when the body has them.
                    Json args{{"boardId", board},
                              {"name", b.value("name", std::string("View"))},
                              {"kind", b.value("kind", std::string("table"))},
                              {"config", b.value("config", Json::object())}};
                    copy_keys(b, args, {{"id", "id"}, {"pos", "pos"}});
                    // A view of another board is not this board's to change.
                    if (args.contains("id")) {
                      Stmt st = tx.c.prepare(kViewBoard);
                      st.bind(1, args["id"].get<std::string>());
                      // An id stored on another board answers 404. An id stored nowhere passes
                      // through to save_view.
                      if (st.step() && st.text(0) != board) {
                        throw HttpError{404, std::string(msg::kNotFound)};
                      }
                    }
                    return id_answer(tx.run("save_view", args));
                  });
  add_board_write(r, team, "DELETE", "/api/views/{v}", Locate{kViewBoard}, "view", Need::kWrite,
                  [](BoardTx& tx, Call& call, const std::string&) {
                    return tx.run("delete_view", Json{{"id", call.params[0]}});
                  });

  // ---- rules: run here by the program's own runner (on every write) and sweeper
  add_board_read(r, team, "/api/boards/{b}/automations", kBoardInPath,
                 [](Conn& c, const Actor&, Call&, const std::string& board) {
                   // ORDER BY rowid lists rules in the order they were inserted.
                   Stmt st = c.prepare("SELECT " VELORA_AUTOMATION_COLUMNS
                                       " FROM automations WHERE board_id = ?1 ORDER BY rowid");
                   st.bind(1, board);
                   return Json{{"automations", read_list(st, rule_json)}};
                 });
  add_board_write(r, team, "POST", "/api/boards/{b}/automations", kBoardInPath, "automation",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string& board) {
                    return id_answer(tx.run("save_automation", rule_args(call.body(), board)));
                  });
  add_board_write(r, team, "PATCH", "/api/automations/{a}", Locate{kRuleBoard}, "automation",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string& board) {
                    Json args = rule_args(call.body(), board);
                    // The id from the path overrides any id that rule_args built from the body.
                    args["id"] = call.params[0];
                    return id_answer(tx.run("save_automation", args));
                  });
  add_board_write(r, team, "DELETE", "/api/automations/{a}", Locate{kRuleBoard}, "automation",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string&) {
                    return tx.run("delete_automation", Json{{"id", call.params[0]}});
                  });

  // ---- dependencies: the board is the predecessor's; both items must be on it.
  r.add("POST", "/api/deps", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string pred = call.text("pred_id");
    const std::string succ = call.text("succ_id");
    const Json& b = call.body();
    const Json out = board_write(team, s, "dep")([&](BoardTx& tx) {
      // The board is the predecessor's. A successor on another board, or on no board, gets 400
      // before any write access is checked.
      const std::string board = board_of(tx.c, kItemBoard, pred);
      if (board_of(tx.c, kItemBoard, succ) != board) {
        throw HttpError{400, std::string(msg::kCellNotOnBoard)};
      }
      tx.board(board, Need::kWrite);
      // The dependency type defaults to "FS".
      Json args{{"predId", pred}, {"succId", succ}, {"kind", b.value("type", std::string("FS"))}};
      if (auto it = b.find("lag"); it != b.end() && it->is_number()) {
        // The lag is truncated toward zero, so 2.7 becomes 2 and -1.5 becomes -1. A lag that is
        // not a number is left out.
        args["lag"] = static_cast<int64_t>(it->get<double>());
      }
      return id_answer(tx.run("set_dependency", args));
    });
    send_json(res, 200, out);
  });
  r.add("POST", "/api/deps/remove", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string pred = call.text("pred_id");
    const std::string succ = call.text("succ_id");
    board_write(team, s, "dep")([&](BoardTx& tx) {
      // Removing a dependency checks write access only on the predecessor's board.
      tx.board(board_of(tx.c, kItemBoard, pred), Need::kWrite);
      return tx.run("remove_dependency", Json{{"predId", pred}, {"succId", succ}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // ---- schedule: the program's scheduler; writing back needs an editor.
  r.add("POST", "/api/boards/{b}/schedule", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json& b = call.body();
    const bool write_back = call.flag("write_back");
    Json args{{"boardId", board},
              {"timelineColumn", call.text("timeline_column")},
              {"writeBack", write_back}};
    if (auto it = b.find("cascade_from"); it != b.end() && it->is_string())
      args["cascadeFrom"] = *it;
    const Json out = board_write(team, s, "cell")([&](BoardTx& tx) {
      // Computing a schedule needs only read access. Writing the dates back needs write access,
      // and the change is logged as "cell".
      tx.board(board, write_back ? Need::kWrite : Need::kRead);
      return tx.run("compute_schedule", args);
    });
    send_json(res, 200, out);
  });

  // ---- recycle bin
  add_board_read(r, team, "/api/boards/{b}/recycle-bin", kBoardInPath,
                 [&team](Conn&, const Actor&, Call&, const std::string& board) {
                   return Json{{"items", run_read(team, "recycle_bin", Json{{"boardId", board}})}};
                 });
  add_board_write(r, team, "POST", "/api/boards/{b}/recycle-bin/empty", kBoardInPath, "item",
                  Need::kWrite, [](BoardTx& tx, Call&, const std::string& board) {
                    // The answer carries whatever empty_recycle_bin returned, under "removed".
                    return Json{{"removed", tx.run("empty_recycle_bin", Json{{"boardId", board}})}};
                  });

  // ---- search: the program's full-text index, over the boards the user can see, with the
  // matched words marked.
  r.add("GET", "/api/search", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    std::string query = call.req.param("q");
    const std::string board = call.req.param("board");
    // Double quotes become spaces, so the phrase wrapper cannot be closed early. For example, a"b
    // is bound as "a b" *.
    for (char& ch : query) {
      if (ch == '"') ch = ' ';
    }
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      Json hits = Json::array();
      // A query that is empty or only spaces returns no hits without running MATCH.
      if (query.find_first_not_of(' ') == std::string::npos) return hits;
      Stmt st = c.prepare(
          "SELECT i.board_id, b.name, i.id, i.name, snippet(search, -1, '[[mark]]', '[[/mark]]', "
          "'…', 12) FROM search JOIN items i ON i.id = search.item_id JOIN boards b ON b.id = "
          "i.board_id WHERE search MATCH ?1 AND (?2 = '' OR i.board_id = ?2) AND i.deleted_at IS "
          "NULL AND b.deleted_at IS NULL ORDER BY rank LIMIT 500");
      // The words as one quoted phrase, its last word a prefix: no query syntax gets through.
      st.bind_all("\"" + query + "\" *", board);
      // Remembers each board's visibility, so every board's access is looked up once. A board is
      // visible when access is found with a non-empty role.
      std::map<std::string, bool> seen;
      for_each_row(st, [&](Stmt& row) {
        // Once 50 hits are kept, the remaining rows are still stepped through but ignored.
        if (hits.size() >= kMaxHits) return;
        const std::string board_id = row.text(0);
        auto it = seen.find(board_id);
        if (it == seen.end()) {
          const auto acc = find_board_access(c, a, board_id);
          it = seen.emplace(board_id, acc && !acc->role.empty()).first;
        }
        if (!it->second) return;
        hits.push_back(Json{{"kind", "item"},
                            {"board_id", board_id},
                            {"board_name", row.text(1)},
                            {"item_id", row.text(2)},
                            {"id", row.text(2)},
                            {"name", row.text(3)},
                            {"snippet", row.text(4)}});
      });
      return hits;
    });
    send_json(res, 200, Json{{"results", out}});
  });
}

}  // namespace velora::team
