/*
 * Decides who belongs to and manages a workspace from team_members and team_workspace_details. The
 * default workspace is special-cased: it holds everyone under their team role.
 * delete_workspace_with_boards runs the board deletion handler for each live board inside the
 * caller's transaction, then deletes the workspace row.
 */
#include "team_server/workspace_access.h"

#include <vector>

namespace velora::team {

std::string workspace_role(Conn& c, const Actor& a, std::string_view workspace_id) {
  // Everyone is in the default workspace, so the team role answers without a query.
  if (workspace_id == kDefaultWorkspace) return a.role;
  Stmt st = c.prepare("SELECT role FROM team_members WHERE workspace_id = ?1 AND user_id = ?2");
  st.bind_all(workspace_id, a.id);
  return st.step() ? st.text(0) : std::string();
}

bool workspace_public(Conn& c, std::string_view workspace_id) {
  if (workspace_id == kDefaultWorkspace) return true;
  Stmt st = c.prepare(
      "SELECT 1 FROM team_workspace_details WHERE workspace_id = ?1 AND visibility = 'public'");
  st.bind(1, workspace_id);
  return st.step();
}

bool workspace_exists(Conn& c, std::string_view workspace_id) {
  Stmt st = c.prepare("SELECT 1 FROM team_workspaces WHERE id = ?1");
  st.bind(1, workspace_id);
  return st.step();
}

bool can_manage_workspace(Conn& c, const Actor& a, std::string_view workspace_id) {
  if (a.is_admin()) return true;
  // In the default workspace only company administrators manage, and they have already returned
  // above.
  if (workspace_id == kDefaultWorkspace) return false;
  return role_rank(workspace_role(c, a, workspace_id)) >= role_rank("admin");
}

bool sees_workspace(Conn& c, const Actor& a, std::string_view workspace_id) {
  // Short-circuits: administrators and public workspaces, the default one included, need no
  // membership query.
  return a.is_admin() || workspace_public(c, workspace_id) ||
         !workspace_role(c, a, workspace_id).empty();
}

size_t delete_workspace_with_boards(BoardTx& tx, const std::string& workspace_id) {
  Stmt st = tx.c.prepare(
      "SELECT t.board_id FROM team_boards t JOIN boards b ON b.id = t.board_id "
      "WHERE t.workspace_id = ?1 AND b.deleted_at IS NULL");
  st.bind(1, workspace_id);
  std::vector<std::string> boards;
  while (st.step()) boards.push_back(st.text(0));
  // The statement is released before the handlers run, so no query is left open on the connection
  // while boards are deleted.
  st = Stmt();
  for (const std::string& board : boards) {
    tx.run("delete_board", Json{{"boardId", board}});
    tx.touch(board);
  }
  // The workspace row goes last; boards already deleted (deleted_at set) are neither deleted again
  // nor counted.
  tx.c.execute("DELETE FROM team_workspaces WHERE id = ?1", workspace_id);
  return boards.size();
}

}  // namespace velora::team
