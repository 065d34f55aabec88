/*
 * Decides a user's effective role on a board and turns it into 404 and 403 answers. The role comes
 * from the team role, an explicit board membership, the board's visibility and the user's
 * workspace role. find_board_access loads the board's team row and calls board_role; require_board
 * compares the result with what the route needs; ReadableBoards caches a yes or no per board for
 * filtering lists. Roles compare through role_rank, so "the lower of two" means the less powerful
 * one.
 */
#include "team_server/board_access.h"

#include <algorithm>
#include <array>

#include "team_server/messages.h"
#include "team_server/router.h"
#include "team_server/workspace_access.h"

namespace velora::team {

int role_rank(std::string_view role) {
  static constexpr std::array<std::string_view, 5> kRoles = {"viewer", "commenter", "editor",
                                                             "admin", "owner"};
  const auto it = std::find(kRoles.begin(), kRoles.end(), role);
  // The rank is the index in the list, viewer 0 through owner 4; an unknown role, "" included,
  // ranks -1.
  return it == kRoles.end() ? -1 : static_cast<int>(it - kRoles.begin());
}

bool valid_visibility(std::string_view v) {
  return v == "private" || v == "workspace" || v == "company";
}

Actor load_actor(Conn& c, const Session& s) {
  Stmt st = c.prepare("SELECT id, name, email, role FROM team_users WHERE id = ?1");
  st.bind(1, s.user_id);
  if (!st.step()) throw HttpError{401, std::string(msg::kSessionEnded)};
  return Actor{st.text(0), st.text(1), st.text(2), st.text(3)};
}

bool in_workspace(Conn& c, const Actor& a, std::string_view workspace_id) {
  // The default workspace counts every user as a member without any membership row.
  if (workspace_id == kDefaultWorkspace) return true;
  Stmt st = c.prepare("SELECT 1 FROM team_members WHERE workspace_id = ?1 AND user_id = ?2");
  st.bind_all(workspace_id, a.id);
  return st.step();
}

namespace {

std::string lower_of(const std::string& a, const std::string& b) {
  // A tie goes to a. An unknown role ranks -1 and so is always the lower: lower_of("", "editor")
  // is "".
  return role_rank(a) <= role_rank(b) ? a : b;
}

// Everyone below administrator reaches a board they only see as at most an editor; a team
// viewer or commenter never writes, whatever the board says.
}  // namespace

std::string board_role(Conn& c, const Actor& a, const BoardAccess& b) {
  // Admins and owners act as owner on every board, whatever its visibility or membership.
  if (a.is_admin()) return "owner";
  const bool read_only = role_rank(a.role) < role_rank("editor");
  Stmt st = c.prepare("SELECT role FROM team_board_members WHERE board_id = ?1 AND user_id = ?2");
  st.bind_all(b.board_id, a.id);
  if (st.step()) {
    const std::string member = st.text(0);
    // A team viewer who is a board editor works as a viewer. A team editor or above keeps the
    // stored board role as it is.
    return read_only ? lower_of(member, a.role) : member;
  }
  // On a company board, a team commenter stays a commenter, and an editor or anyone above is
  // capped at editor.
  if (b.visibility == "company") return lower_of(a.role, "editor");
  if (b.visibility != "workspace") return "";
  // A workspace member works at the lower of their two roles; a public workspace's boards
  // are read by everyone, and editing them has to be granted.
  const std::string in_ws = workspace_role(c, a, b.workspace_id);
  // A known workspace role caps the user at the lowest of their team role, editor and that
  // workspace role.
  if (role_rank(in_ws) >= 0) return lower_of(lower_of(a.role, "editor"), in_ws);
  // A non-empty but unknown workspace role, or a public workspace, gives at most viewer.
  if (!in_ws.empty() || workspace_public(c, b.workspace_id)) return lower_of(a.role, "viewer");
  return "";
}

std::optional<BoardAccess> find_board_access(Conn& c, const Actor& a, std::string_view board_id) {
  Stmt st = c.prepare(
      "SELECT t.workspace_id, t.visibility, COALESCE(t.created_by, ''), t.seq, t.version, "
      "b.deleted_at IS NOT NULL FROM team_boards t JOIN boards b ON b.id = t.board_id "
      "WHERE t.board_id = ?1");
  st.bind(1, board_id);
  if (!st.step()) return std::nullopt;
  BoardAccess out;
  out.board_id = std::string(board_id);
  out.workspace_id = st.text(0);
  out.visibility = st.text(1);
  out.created_by = st.text(2);
  out.seq = st.i64(3);
  out.version = st.i64(4);
  out.deleted = st.i64(5) != 0;
  // Releases the board query before board_role runs its own queries on the same connection.
  st = Stmt();
  out.role = board_role(c, a, out);
  return out;
}

BoardAccess require_board(Conn& c, const Actor& a, std::string_view board_id, Need need,
                          bool deleted_ok) {
  auto acc = find_board_access(c, a, board_id);
  // A deleted board is refused as missing unless the caller passes deleted_ok.
  if (!acc || (acc->deleted && !deleted_ok)) throw HttpError{404, std::string(msg::kNoBoard)};
  const int rank = role_rank(acc->role);
  // A board the user cannot see is answered as one that does not exist.
  if (rank < 0) throw HttpError{404, std::string(msg::kNoBoard)};
  // Maps the need to a minimum rank: read 0, comment 1, write 2, manage 3.
  const int needed = need == Need::kRead      ? role_rank("viewer")
                     : need == Need::kComment ? role_rank("commenter")
                     : need == Need::kWrite   ? role_rank("editor")
                                              : role_rank("admin");
  if (rank < needed) {
    throw HttpError{
        403, std::string(need == Need::kManage ? msg::kBoardManagersOnly : msg::kReadOnlyRole)};
  }
  return *acc;
}

bool ReadableBoards::operator()(const std::string& board_id) {
  // try_emplace stores false first, and only a new entry runs the lookup, so each board is queried
  // once per instance.
  auto [it, fresh] = known_.try_emplace(board_id, false);
  if (fresh) {
    const auto acc = find_board_access(c_, a_, board_id);
    it->second = acc && !acc->deleted && role_rank(acc->role) >= 0;
  }
  return it->second;
}

std::string board_of(Conn& c, std::string_view sql, std::string_view id) {
  Stmt st = c.prepare(sql);
  st.bind(1, id);
  // A row whose board column is NULL is refused the same as no row at all.
  if (!st.step() || st.is_null(0)) throw HttpError{404, std::string(msg::kNotFound)};
  return st.text(0);
}

void ensure_default_workspace(Conn& c, int64_t now) {
  // INSERT OR IGNORE leaves an existing default workspace untouched. A new one takes the company
  // name, or "Team" when that name is missing or empty.
  c.execute(
      "INSERT OR IGNORE INTO team_workspaces (id, name, created_at) SELECT ?1, "
      "COALESCE(NULLIF((SELECT name FROM team_company WHERE id = 1), ''), 'Team'), ?2",
      kDefaultWorkspace, now);
}

}  // namespace velora::team
