/*
 * Builds the link object stored with a chat message, resolving the board (which the sender must be
 * able to read) and optionally a live item on it, with a label defaulting to their names.
 */
#include "team_server/chat_links.h"

#include "team_server/messages.h"
#include "team_server/router.h"

namespace velora::team {

Json resolve_link(Conn& c, const Actor& a, const Json& asked) {
  const auto text = [&](const char* key) {
    auto it = asked.find(key);
    return it != asked.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string board_id = text("board_id");
  const std::string item_id = text("item_id");
  // A missing board_id answers 404 like a missing board, before any access check.
  if (board_id.empty()) throw HttpError{404, std::string(msg::kNoBoard)};
  const BoardAccess acc = require_board(c, a, board_id, Need::kRead);
  Stmt st = c.prepare("SELECT name, COALESCE(icon, '') FROM boards WHERE id = ?1");
  st.bind(1, acc.board_id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNoBoard)};
  const std::string board_name = st.text(0);
  const std::string icon = st.text(1);
  // The board statement is released before the item query is prepared.
  st = Stmt();
  std::string item_name;
  if (!item_id.empty()) {
    Stmt it =
        c.prepare("SELECT name FROM items WHERE id = ?1 AND board_id = ?2 AND deleted_at IS NULL");
    it.bind_all(item_id, acc.board_id);
    if (!it.step()) throw HttpError{404, std::string(msg::kNoItem)};
    item_name = it.text(0);
  }
  // A given label keeps its first 300 bytes; an empty one becomes, for example, "Roadmap ›
  // Launch", or just "Roadmap" without an item.
  std::string label = text("label").substr(0, 300);
  if (label.empty()) label = item_id.empty() ? board_name : board_name + " › " + item_name;
  return Json{{"board_id", acc.board_id},
              {"item_id", item_id.empty() ? Json(nullptr) : Json(item_id)},
              {"label", label},
              {"item_name", item_id.empty() ? Json(nullptr) : Json(item_name)},
              {"icon", icon}};
}

}  // namespace velora::team
