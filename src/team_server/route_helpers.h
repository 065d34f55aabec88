#pragma once
// Shapes most board routes share: find the board (from the path, or from the row the path
// names), check the user's role on it, and run the program's commands in one write.
#include <string>
#include <string_view>

#include "team_server/board_read.h"
#include "team_server/board_writes.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"

namespace velora::team {

// Where a route's board comes from: the path's first id itself (empty query), or the board of
// the row that id names, by a fixed query.
struct Locate {
  std::string_view board_query;
};
inline constexpr Locate kBoardInPath{""};
// The board of an item named in the path.
inline constexpr std::string_view kItemBoard = "SELECT board_id FROM items WHERE id = ?1";

inline std::string locate_board(Conn& c, const Locate& where, const std::string& id) {
  return where.board_query.empty() ? id : board_of(c, where.board_query, id);
}

using WriteFn = std::function<Json(BoardTx&, Call&, const std::string& board_id)>;
using ReadFn = std::function<Json(Conn&, const Actor&, Call&, const std::string& board_id)>;

// A write on one board: the user's role is checked against `need` first.
inline void add_board_write(Router& r, Team& team, const char* method, std::string_view path,
                            Locate where, const char* entity, Need need, WriteFn fn) {
  r.add(method, path, [&team, where, entity, need, fn](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    call.body();  // a body that is not an object is refused before anything runs
    const Json out = board_write(team, s, entity)([&](BoardTx& tx) {
      const std::string board = locate_board(tx.c, where, call.params[0]);
      tx.board(board, need);
      return fn(tx, call, board);
    });
    send_json(res, 200, out.is_null() ? Json{{"ok", true}} : out);
  });
}

// A read of one board's part.
inline void add_board_read(Router& r, Team& team, std::string_view path, Locate where, ReadFn fn) {
  r.add("GET", path, [&team, where, fn](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      const std::string board = locate_board(c, where, call.params[0]);
      require_board(c, a, board, Need::kRead);
      return fn(c, a, call, board);
    });
    send_json(res, 200, out);
  });
}

// Runs a reading command of the program on the locked connection.
inline Json run_read(Team& team, std::string_view command, const Json& args) {
  const CommandResult r = invoke(command_table(), team.ctx, command, args);
  if (!r.ok()) throw HttpError{status_of_refusal(r.error()), r.error()};
  return r.value();
}

// Copies each key of `from` that is present and not null into `to`, under its command name;
// flags become the numbers the program keeps.
inline void copy_keys(const Json& from, Json& to,
                      std::initializer_list<std::pair<const char*, const char*>> keys) {
  for (const auto& [body_key, arg_key] : keys) {
    auto it = from.find(body_key);
    if (it == from.end() || it->is_null()) continue;
    to[arg_key] = it->is_boolean() ? Json(it->get<bool>() ? 1 : 0) : *it;
  }
}

inline Json id_answer(const Json& id) { return Json{{"id", id}}; }

}  // namespace velora::team
