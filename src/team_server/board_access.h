#pragma once
// Who may do what on a board: a board is seen by its members, by its workspace when its
// visibility is `workspace`, and by everyone when `company`; administrators reach every
// board. Viewers and commenters only read (commenters may comment).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/db.h"
#include "team_server/sessions.h"

namespace velora::team {

inline constexpr std::string_view kDefaultWorkspace = "default";

// viewer 0, commenter 1, editor 2, admin 3, owner 4; -1 for anything else.
int role_rank(std::string_view role);
bool valid_visibility(std::string_view v);

// The signed-in user as the board routes need them.
struct Actor {
  std::string id;
  std::string name;
  std::string email;
  std::string role;  // the team role
  bool is_admin() const { return role_rank(role) >= role_rank("admin"); }
};
// Throws HttpError 401 when the session's user is gone.
Actor load_actor(Conn& c, const Session& s);

enum class Need { kRead, kComment, kWrite, kManage };

struct BoardAccess {
  std::string board_id;
  std::string role;  // "" when the user cannot see the board
  std::string visibility;
  std::string workspace_id;
  std::string created_by;
  int64_t seq = 0;
  int64_t version = 0;
  bool deleted = false;
};

// The role the user has on the board ("" when they cannot see it).
std::string board_role(Conn& c, const Actor& a, const BoardAccess& b);
// The user's access to a board of the team; nullopt when the team has no such board.
std::optional<BoardAccess> find_board_access(Conn& c, const Actor& a, std::string_view board_id);
// The same, refusing 404 for no board (or one deleted, unless `deleted_ok`) and 403 when the
// user's role falls short of `need`.
BoardAccess require_board(Conn& c, const Actor& a, std::string_view board_id, Need need,
                          bool deleted_ok = false);
// Whether the user may read each board now (it exists, is not deleted, and they hold a role
// on it), asked once per board: lists that name items or boards drop what fails it.
class ReadableBoards {
 public:
  ReadableBoards(Conn& c, const Actor& a) : c_(c), a_(a) {}
  bool operator()(const std::string& board_id);

 private:
  Conn& c_;
  const Actor& a_;
  std::map<std::string, bool, std::less<>> known_;
};
// The board of a group, column, item, view, ... by a fixed query of one bound id; 404 when
// there is none.
std::string board_of(Conn& c, std::string_view sql, std::string_view id);
bool in_workspace(Conn& c, const Actor& a, std::string_view workspace_id);
// Creates the team's default workspace when it is missing.
void ensure_default_workspace(Conn& c, int64_t now);

}  // namespace velora::team
