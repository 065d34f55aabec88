// The parts of a board: groups, columns, items and cells.
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"
#include "team_server/routes.h"

namespace velora::team {

namespace {

// Upper bound on edits in one cells request: a body with 501 edits is refused with 400 before any
// write starts, while exactly 500 goes on to the per-edit checks.
constexpr size_t kMaxEdits = 500;
// Lookup passed to board_of so the group's own board decides the access check; ?1 takes the group
// id from the path.
constexpr std::string_view kGroupBoard = "SELECT board_id FROM groups_ WHERE id = ?1";
constexpr std::string_view kColumnBoard = "SELECT board_id FROM columns_ WHERE id = ?1";

}  // namespace

void add_board_part_routes(Router& r, Team& team) {
  // ---- groups
  r.add("POST", "/api/boards/{b}/groups", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json& b = call.body();
    // The write check on the board in the URL runs before create_group, so a refused caller adds
    // nothing; a missing title becomes "New group", and color is passed on only when the body has
    // it.
    const Json out = board_write(team, s, "group")([&](BoardTx& tx) {
      tx.board(board, Need::kWrite);
      Json args{{"boardId", board}, {"title", b.value("title", std::string("New group"))}};
      copy_keys(b, args, {{"color", "color"}});
      // id_answer shapes create_group's result into the reply, as the other create routes do.
      return id_answer(tx.run("create_group", args));
    });
    send_json(res, 200, out);
  });
  r.add("PATCH", "/api/groups/{g}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    board_write(team, s, "group")([&](BoardTx& tx) {
      // The board comes from the group's row, not from the URL, so the caller needs write access
      // on whichever board actually holds the group.
      tx.board(board_of(tx.c, kGroupBoard, id), Need::kWrite);
      Json args{{"groupId", id}};
      // Only the listed keys present in the body reach update_group, so a PATCH of just
      // {"collapsed": true} leaves title, color and pos unchanged.
      copy_keys(
          b, args,
          {{"title", "title"}, {"color", "color"}, {"collapsed", "collapsed"}, {"pos", "pos"}});
      return tx.run("update_group", args);
    });
    // The reply is a plain ok; whatever update_group returned is not sent back.
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("DELETE", "/api/groups/{g}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "group")([&](BoardTx& tx) {
      tx.board(board_of(tx.c, kGroupBoard, id), Need::kWrite);
      return tx.run("delete_group", Json{{"groupId", id}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // ---- columns: the client names the column type `kind`; the board reads it back as `type`.
  r.add("POST", "/api/boards/{b}/columns", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json& b = call.body();
    const Json out = board_write(team, s, "column")([&](BoardTx& tx) {
      tx.board(board, Need::kWrite);
      Json args{{"boardId", board},
                {"title", b.value("title", std::string("New column"))},
                {"kind", b.value("kind", b.value("type", std::string("text")))}};
      copy_keys(b, args, {{"settings", "settings"}});
      return id_answer(tx.run("create_column", args));
    });
    send_json(res, 200, out);
  });
  r.add("PATCH", "/api/columns/{c}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    board_write(team, s, "column")([&](BoardTx& tx) {
      // As with groups, the column's own board is looked up and must grant write access before
      // update_column runs.
      tx.board(board_of(tx.c, kColumnBoard, id), Need::kWrite);
      Json args{{"columnId", id}};
      copy_keys(b, args,
                {{"title", "title"},
                 {"settings", "settings"},
                 {"width", "width"},
                 {"hidden", "hidden"},
                 {"pos", "pos"}});
      return tx.run("update_column", args);
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("DELETE", "/api/columns/{c}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "column")([&](BoardTx& tx) {
      tx.board(board_of(tx.c, kColumnBoard, id), Need::kWrite);
      return tx.run("delete_column", Json{{"columnId", id}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // ---- items
  r.add("POST", "/api/boards/{b}/items", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json& b = call.body();
    const Json out = board_write(team, s, "item")([&](BoardTx& tx) {
      tx.board(board, Need::kWrite);
      Json args{{"boardId", board}, {"name", b.value("name", std::string("New item"))}};
      // group_id and parent_id are optional; when present they go to create_item under the
      // argument names groupId and parentId.
      copy_keys(b, args, {{"group_id", "groupId"}, {"parent_id", "parentId"}});
      return id_answer(tx.run("create_item", args));
    });
    send_json(res, 200, out);
  });
  r.add("PATCH", "/api/items/{i}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    board_write(team, s, "item")([&](BoardTx& tx) {
      tx.board(board_of(tx.c, kItemBoard, id), Need::kWrite);
      Json args{{"itemId", id}};
      // A move between groups is a PATCH carrying group_id; keys absent from the body are not sent
      // to update_item.
      copy_keys(b, args, {{"name", "name"}, {"group_id", "groupId"}, {"pos", "pos"}});
      return tx.run("update_item", args);
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("DELETE", "/api/items/{i}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "item")([&](BoardTx& tx) {
      tx.board(board_of(tx.c, kItemBoard, id), Need::kWrite);
      return tx.run("delete_item", Json{{"itemId", id}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("POST", "/api/items/{i}/restore", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "item")([&](BoardTx& tx) {
      tx.board(board_of(tx.c, kItemBoard, id), Need::kWrite);
      return tx.run("restore_item", Json{{"itemId", id}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("POST", "/api/items/{i}/duplicate", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json out = board_write(team, s, "item")([&](BoardTx& tx) {
      tx.board(board_of(tx.c, kItemBoard, id), Need::kWrite);
      // Unlike the other item writes, duplicate answers with the new item's id through id_answer.
      return id_answer(tx.run("duplicate_item", Json{{"itemId", id}}));
    });
    send_json(res, 200, out);
  });

  // ---- cells: each edit through the program's own cell command, so its rules fire here.
  r.add("POST", "/api/boards/{b}/cells", [&team](Call& call, http::Response& res) {
    // Parsed before the store's turn; a body refused is refused after the session's check.
    try {
      call.body();
    } catch (const HttpError&) {
    }
    // The turn is taken before the session check and held across validation and the whole batch;
    // wrapping it in optional lets it be released explicitly before the response is written.
    std::optional<StoreTurn> turn(std::in_place, *team.store);
    const Session s = require_session(team, call.req);
    // A body that failed to parse above throws here, now that the session has been checked.
    const Json& b = call.body();
    const std::string& board = call.params[0];
    auto edits = b.find("edits");
    // A missing edits key, or one holding anything but an array, is a 400.
    if (edits == b.end() || !edits->is_array()) {
      throw HttpError{400, std::string(msg::kEditsRequired)};
    }
    if (edits->size() > kMaxEdits) throw HttpError{400, std::string(msg::kTooManyEdits)};
    const Json out = board_write(team, s, "cell")([&](BoardTx& tx) {
      tx.board(board, Need::kWrite);
      Json fired = Json::array(), notifications = Json::array(), errors = Json::array();
      for (const Json& e : *edits) {
        // Each entry must be an object; a string or number in the array stops the request with
        // 400.
        if (!e.is_object()) throw HttpError{400, std::string(msg::kBodyFieldType)};
        const std::string item = e.value("item_id", std::string());
        const std::string column = e.value("column_id", std::string());
        // One join confirms that both the item and the column belong to the board in the URL, so
        // write access on that board cannot be used to set cells on another board; an unknown id
        // or another board's column gives 400.
        Stmt st = tx.c.prepare(
            "SELECT 1 FROM items i JOIN columns_ k ON k.board_id = i.board_id WHERE i.id = ?1 "
            "AND k.id = ?2 AND i.board_id = ?3");
        st.bind_all(item, column, board);
        if (!st.step()) throw HttpError{400, std::string(msg::kCellNotOnBoard)};
        // Resetting the statement finishes the check before set_cell runs on the same connection.
        st = Stmt();
        const Json result =
            tx.run("set_cell", Json{{"itemId", item},
                                    {"columnId", column},
                                    {"value", e.contains("value") ? e["value"] : Json(nullptr)}});
        // Gathers the fired, notifications and errors arrays from each set_cell result into batch
        // totals; a missing key or non-array value adds nothing. Two edits that each fire one rule
        // leave fired with two entries.
        for (const char* key : {"fired", "notifications", "errors"}) {
          if (auto it = result.find(key); it != result.end() && it->is_array()) {
            Json& to = key == std::string_view("fired")           ? fired
                       : key == std::string_view("notifications") ? notifications
                                                                  : errors;
            for (const Json& v : *it) to.push_back(v);
          }
        }
      }
      // count is the number of edits sent, not how many cells changed.
      return Json{{"ok", true},
                  {"count", edits->size()},
                  {"fired", fired},
                  {"notifications", notifications},
                  {"errors", errors}};
    });
    // The turn is released before the response is sent, not held while writing it.
    turn.reset();
    send_json(res, 200, out);
  });
}

}  // namespace velora::team
