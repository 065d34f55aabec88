// Boards: the list, creation with seeded content, the whole board, its settings, deletion,
// archiving, restoring, built-in and saved templates.
#include "core/clock.h"
#include "team_server/board_read.h"
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/stream_checks.h"

namespace velora::team {

namespace {

// The built-in starting contents a template id may name as "builtin:" + key.
bool builtin_known(std::string_view key) {
  // Exactly these five keys are accepted after the builtin: prefix; any other is refused as an
  // unknown template.
  return key == "waterfall" || key == "agile" || key == "crm" || key == "marketing" ||
         key == "sales";
}

// Strips spaces, tabs and line breaks from both ends: "  Q3 plan\n" becomes "Q3 plan", and an
// all-blank string becomes empty.
std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The board ids of the team, deleted ones included when asked.
std::vector<std::string> team_board_ids(Conn& c, bool deleted) {
  // The flag is bound as 1 or 0 and compared with the boolean expression, so one query serves both
  // lists; ordering by created_at then id keeps boards created in the same millisecond in a fixed
  // order.
  Stmt st = c.prepare(
      "SELECT t.board_id FROM team_boards t JOIN boards b ON b.id = t.board_id WHERE "
      "(b.deleted_at IS NOT NULL) = ?1 ORDER BY b.created_at, b.id");
  st.bind(1, deleted ? 1 : 0);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  return ids;
}

}  // namespace

void add_board_routes(Router& r, Team& team) {
  r.add("GET", "/api/boards", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json list = board_read(team, s, [](Conn& c, const Actor& a) {
      Json out = Json::array();
      for (const std::string& id : team_board_ids(c, false)) {
        auto acc = find_board_access(c, a, id);
        // Boards where the actor has no access row, or an empty role, are left out of the list.
        if (acc && !acc->role.empty()) out.push_back(board_summary(c, a, *acc));
      }
      return out;
    });
    send_json(res, 200, Json{{"boards", list}});
  });

  r.add("GET", "/api/boards-deleted", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json list = board_read(team, s, [](Conn& c, const Actor& a) {
      Json out = Json::array();
      for (const std::string& id : team_board_ids(c, true)) {
        auto acc = find_board_access(c, a, id);
        // Only those who could restore a board see it in the bin.
        if (!acc || role_rank(acc->role) < role_rank("admin")) continue;
        Json j = board_summary(c, a, *acc);
        // Adds when the board was deleted and how many of its items are not themselves deleted.
        Stmt st = c.prepare(
            "SELECT b.deleted_at, (SELECT COUNT(*) FROM items WHERE board_id = b.id AND "
            "deleted_at IS NULL) FROM boards b WHERE b.id = ?1");
        st.bind(1, id);
        if (st.step()) {
          j["deleted_at"] = st.i64(0);
          j["items"] = st.i64(1);
        }
        out.push_back(std::move(j));
      }
      return out;
    });
    send_json(res, 200, Json{{"boards", list}});
  });

  r.add("POST", "/api/boards", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    // The name is trimmed before the check, so a name of only spaces is refused with 400.
    const std::string name = trimmed(call.text("name"));
    if (name.empty()) throw HttpError{400, std::string(msg::kNameRequiredBoard)};
    std::string workspace = call.text("workspace_id");
    if (workspace.empty()) workspace = std::string(kDefaultWorkspace);
    std::string visibility = call.text("visibility");
    // Visibility defaults to workspace and is validated before any write begins.
    if (visibility.empty()) visibility = "workspace";
    if (!valid_visibility(visibility)) throw HttpError{400, std::string(msg::kBadVisibility)};
    // seed defaults to true and becomes the scaffold argument of create_board.
    const bool seed = call.flag("seed", true);
    const std::string icon = call.text("icon");
    const std::string description = call.text("description");
    const std::string color = call.text("color");
    const Json out = board_write(team, s, "board")([&](BoardTx& tx) {
      // Creating boards needs at least editor rank in the team, whatever the workspace.
      if (role_rank(tx.actor.role) < role_rank("editor")) {
        throw HttpError{403, std::string(msg::kCannotCreateBoards)};
      }
      // The default workspace is ensured first, so the fallback workspace id has a row to find.
      ensure_default_workspace(tx.c, team.clock.now_ms());
      Stmt ws = tx.c.prepare("SELECT 1 FROM team_workspaces WHERE id = ?1");
      ws.bind(1, workspace);
      // A workspace that does not exist and one the actor is not in both give the same 403.
      if (!ws.step() || !in_workspace(tx.c, tx.actor, workspace)) {
        throw HttpError{403, std::string(msg::kNoWorkspace)};
      }
      ws = Stmt();
      Json args{{"name", name}, {"scaffold", seed}};
      if (!icon.empty()) args["icon"] = icon;
      // create_board returns the new board's id as a string; description and color are then
      // written straight to its row.
      const std::string id = tx.run("create_board", args).get<std::string>();
      // The details typed in New project belong to the project, for every member to see.
      if (!description.empty()) {
        tx.c.execute("UPDATE boards SET description = ?1 WHERE id = ?2", description, id);
      }
      if (!color.empty()) tx.c.execute("UPDATE boards SET color = ?1 WHERE id = ?2", color, id);
      // The team row starts with seq and version at 1, and the creator is made owner before
      // tx.board reads access, which the summary below needs.
      tx.c.execute(
          "INSERT INTO team_boards (board_id, workspace_id, visibility, created_by, seq, version) "
          "VALUES (?1, ?2, ?3, ?4, 1, 1)",
          id, workspace, visibility, tx.actor.id);
      tx.c.execute(
          "INSERT INTO team_board_members (board_id, user_id, role) VALUES (?1, ?2, 'owner')", id,
          tx.actor.id);
      const BoardAccess acc = tx.board(id, Need::kRead);
      return Json{{"id", id}, {"board", board_summary(tx.c, tx.actor, acc)}};
    });
    (void)b;
    send_json(res, 200, out);
  });

  r.add("GET", "/api/boards/{b}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    std::string text = board_read(team, s, [&](Conn& c, const Actor& a) {
      // One read transaction: a sweep cannot land between two of the lists.
      c.exec("BEGIN DEFERRED");
      try {
        const BoardAccess acc = require_board(c, a, id, Need::kRead);
        std::string t = board_text(c, acc);
        c.exec("COMMIT");
        return t;
      } catch (...) {
        c.exec("ROLLBACK");
        throw;
      }
    });
    res.status = 200;
    // board_text is already serialized JSON, so it is sent as text with a JSON content type.
    res.set_text(std::move(text), "application/json; charset=utf-8");
  });

  r.add("PATCH", "/api/boards/{b}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    const Json out = board_write(team, s, "board")([&](BoardTx& tx) {
      const bool changes_visibility = b.contains("visibility");
      // Changing visibility needs manage access; every other field needs write access.
      const BoardAccess acc = tx.board(id, changes_visibility ? Need::kManage : Need::kWrite);
      if (auto it = b.find("name"); it != b.end()) {
        // The new name is trimmed before rename_board runs.
        tx.run("rename_board", Json{{"boardId", id}, {"name", trimmed(it->get<std::string>())}});
      }
      const int64_t now = team.clock.now_ms();
      // Fields with no command of their own; each column name is this list's constant.
      for (const char* key : {"description", "icon", "color"}) {
        if (auto it = b.find(key); it != b.end()) {
          const std::string v = it->get<std::string>();
          // Only the three fixed names in the list are spliced into the SQL; the values are bound,
          // and each change touches the board.
          const std::string sql =
              std::string("UPDATE boards SET ") + key + " = ?1, updated_at = ?2 WHERE id = ?3";
          tx.c.execute(sql, v, now, id);
          tx.touch(id);
        }
      }
      if (changes_visibility) {
        const std::string v = b["visibility"].get<std::string>();
        if (!valid_visibility(v)) throw HttpError{400, std::string(msg::kBadVisibility)};
        tx.c.execute("UPDATE team_boards SET visibility = ?1 WHERE board_id = ?2", v, id);
        tx.touch(id);
      }
      (void)acc;
      // The summary reads access again after the changes, so it shows the new visibility.
      return board_summary(tx.c, tx.actor, tx.board(id, Need::kRead));
    });
    // Streams are checked only after the write completes, and only when visibility was in the
    // body; deletion below does the same.
    if (b.contains("visibility")) end_lost_streams(team);
    send_json(res, 200, out);
  });

  r.add("DELETE", "/api/boards/{b}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "board")([&](BoardTx& tx) {
      // Deleting a board needs manage access, not just write.
      tx.board(id, Need::kManage);
      tx.run("delete_board", Json{{"boardId", id}});
      return Json();
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/boards/{b}/archive", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // archived defaults to true; sending false runs restore_board instead.
    const bool archived = call.flag("archived", true);
    board_write(team, s, "board")([&](BoardTx& tx) {
      tx.board(id, Need::kManage);
      tx.run(archived ? "archive_board" : "restore_board", Json{{"boardId", id}});
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}, {"archived", archived}});
  });

  r.add("POST", "/api/boards/{b}/restore", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "board")([&](BoardTx& tx) {
      // deleted_ok lets the access check accept a board that is already deleted.
      tx.board(id, Need::kManage, /*deleted_ok=*/true);
      tx.run("restore_deleted_board", Json{{"boardId", id}});
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/boards/{b}/apply-template", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string template_id = call.text("template_id");
    const bool replace = call.flag("replace", true);
    board_write(team, s, "board")([&](BoardTx& tx) {
      tx.board(id, Need::kWrite);
      tx.bulk();
      if (template_id.starts_with("builtin:")) {
        // Drops the 8-character "builtin:" prefix: "builtin:crm" gives "crm".
        const std::string key = template_id.substr(8);
        if (!builtin_known(key)) throw HttpError{400, std::string(msg::kUnknownTemplate)};
        if (replace) {
          // With replace, the board's search rows, items, groups and columns are cleared before
          // seeding; without it the template's content is added to what is there.
          tx.c.execute("DELETE FROM search WHERE board_id = ?1", id);
          tx.c.execute("DELETE FROM items WHERE board_id = ?1", id);
          tx.c.execute("DELETE FROM groups_ WHERE board_id = ?1", id);
          tx.c.execute("DELETE FROM columns_ WHERE board_id = ?1", id);
        }
        // waterfall is passed to the seeder as an empty key; the other four keys are passed as
        // they are.
        team.ctx.services.seeder->seed_template(tx.c, id, key == "waterfall" ? "" : key);
      } else {
        if (!template_visible(tx.c, tx.actor, template_id)) {
          // A saved template the actor cannot see is reported as unknown with 404, the same as one
          // that does not exist.
          throw HttpError{404, std::string(msg::kUnknownTemplate)};
        }
        tx.run("apply_saved_template",
               Json{{"boardId", id}, {"templateId", template_id}, {"replace", replace}});
      }
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
