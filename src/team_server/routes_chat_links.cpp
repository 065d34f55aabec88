// What a chat message may link to: the boards and items the user can open, found by name,
// and a link checked again before it is opened.
#include "team_server/chat_links.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// Most boards returned by one search, counted after the access check.
constexpr int kBoardHits = 30;
// Most items returned by one search, applied by the query's LIMIT.
constexpr int kItemHits = 50;

}  // namespace

void add_chat_link_routes(Router& r, Team& team) {
  r.add("GET", "/api/links/boards", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string q = call.req.param("q");
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      Stmt st = c.prepare(
          "SELECT b.id, b.name, COALESCE(b.icon, ''), COALESCE(w.name, '') FROM boards b JOIN "
          "team_boards t ON t.board_id = b.id LEFT JOIN team_workspaces w ON w.id = "
          "t.workspace_id WHERE b.deleted_at IS NULL AND b.archived = 0 AND "
          "instr(lower(b.name), lower(?1)) > 0 ORDER BY lower(b.name), b.id");
      st.bind(1, q);
      std::vector<Json> hits;
      while (st.step()) {
        hits.push_back(Json{{"id", st.text(0)},
                            {"name", st.text(1)},
                            {"icon", st.text(2)},
                            {"workspace_name", st.text(3)}});
      }
      // The search statement is finished before per-board access checks run on the same
      // connection.
      st = Stmt();
      Json boards = Json::array();
      for (Json& h : hits) {
        // The cap counts only boards that passed access, so hidden boards earlier in the order do
        // not use it up.
        if (static_cast<int>(boards.size()) >= kBoardHits) break;
        auto acc = find_board_access(c, a, h["id"].get<std::string>());
        // A board is kept only when access exists and carries a non-empty role.
        if (acc && !acc->role.empty()) boards.push_back(std::move(h));
      }
      return Json{{"boards", boards}};
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/links/items", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string board = call.req.param("board_id");
    const std::string q = call.req.param("q");
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      // Read access to the board is required before any of its item names are searched.
      require_board(c, a, board, Need::kRead);
      Stmt st = c.prepare(
          "SELECT i.id, i.name, COALESCE(g.title, '') FROM items i LEFT JOIN groups_ g ON g.id = "
          "i.group_id WHERE i.board_id = ?1 AND i.deleted_at IS NULL AND "
          "instr(lower(i.name), lower(?2)) > 0 ORDER BY g.pos, i.pos, i.id LIMIT ?3");
      st.bind_all(board, q, kItemHits);
      Json items = Json::array();
      while (st.step()) {
        items.push_back(Json{{"id", st.text(0)}, {"name", st.text(1)}, {"group", st.text(2)}});
      }
      return Json{{"items", items}};
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/links/resolve", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json asked{{"board_id", call.req.param("board_id")},
                     {"item_id", call.req.param("item_id")}};
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      // The link is checked again for this user by resolve_link, and only the resolved board and
      // item ids are returned.
      const Json link = resolve_link(c, a, asked);
      return Json{{"board_id", link["board_id"]}, {"item_id", link["item_id"]}};
    });
    send_json(res, 200, out);
  });
}

}  // namespace velora::team
