// Workspaces: the list the user sees, creation, the settings of one, its deletion with its
// boards, and its members. Only a workspace's owners and admins, and company administrators,
// change anything.
#include "core/ids.h"
#include "team_server/board_read.h"
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/stream_checks.h"
#include "team_server/workspace_access.h"

namespace velora::team {

namespace {

// Limits count bytes of the string, as std::string::size does, not characters: a name of 200 bytes
// passes and one of 201 is rejected.
constexpr size_t kNameMax = 200;
constexpr size_t kDescriptionMax = 4000;
constexpr size_t kShortMax = 32;
// An uploaded cover is a JPEG data address of at most about 1.4 million characters.
constexpr size_t kCoverMax = 2'000'000;

// Strips spaces, tabs, CR and LF from both ends, so "  Ops" followed by a newline becomes "Ops".
// Input made only of those characters becomes empty.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A catalogue name ("c:" + at most 64 characters), an image's data address or an https
// address; anything else could make every member's page call elsewhere.
bool cover_ok(const std::string& v) {
  // An empty value is allowed and stands for no cover. PATCH turns a JSON null into it, and
  // workspace_json reports it as null.
  if (v.empty()) return true;
  if (v.size() > kCoverMax) return false;
  if (v.starts_with("c:")) {
    // A catalogue name needs 1 to 64 characters after the prefix, so its total size is 3 to 66.
    // Control bytes below 0x20 and DEL are refused.
    if (v.size() < 3 || v.size() > 66) return false;
    for (char ch : v.substr(2)) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
    }
    return true;
  }
  // Only the prefix is checked. The base64 payload is not decoded here, so kCoverMax is the only
  // bound on its length.
  return v.starts_with("data:image/jpeg;base64,") || v.starts_with("data:image/png;base64,") ||
         v.starts_with("data:image/webp;base64,") || v.starts_with("https://");
}

// Builds the client view of one workspace and the caller's relation to it, and gives 404 when no
// workspace row exists. The LEFT JOIN lets a workspace without a details row read as private, with
// an empty description and a null cover. The default workspace always reads as public, whatever is
// stored.
Json workspace_json(Conn& c, const Actor& a, const std::string& id) {
  Stmt st = c.prepare(
      "SELECT w.name, w.created_at, d.visibility, d.description, d.cover, d.icon, d.color "
      "FROM team_workspaces w LEFT JOIN team_workspace_details d ON d.workspace_id = w.id "
      "WHERE w.id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNoSuchWorkspace)};
  const bool is_default = id == kDefaultWorkspace;
  Json w{{"id", id},
         {"name", st.text(0)},
         {"created_at", st.i64(1)},
         {"is_default", is_default},
         {"visibility", is_default      ? "public"
                        : st.is_null(2) ? "private"
                                        : st.text(2)},
         {"description", st.is_null(3) ? std::string() : st.text(3)},
         {"cover", st.is_null(4) || st.text(4).empty() ? Json() : Json(st.text(4))}};
  if (!st.is_null(5) && !st.text(5).empty()) w["icon"] = st.text(5);
  if (!st.is_null(6) && !st.text(6).empty()) w["color"] = st.text(6);
  // Releases the statement before the helpers below run their own queries on the same connection.
  st = Stmt();
  const std::string role = workspace_role(c, a, id);
  // An empty role means the caller is not a member. Such a caller is still shown as viewer, with
  // member false.
  w["member"] = !role.empty();
  w["role"] = role.empty() ? std::string("viewer") : role;
  w["can_manage"] = can_manage_workspace(c, a, id);
  return w;
}

// The workspace as the user may see it; 404 for one they may not.
Json visible_workspace(Conn& c, const Actor& a, const std::string& id) {
  // A missing workspace and a hidden one give the same 404, so a caller cannot learn whether an id
  // exists.
  if (!workspace_exists(c, id) || !sees_workspace(c, a, id)) {
    throw HttpError{404, std::string(msg::kNoSuchWorkspace)};
  }
  return workspace_json(c, a, id);
}

// Visibility is checked before management rights, so a caller who cannot see the workspace gets
// 404, never 403.
void require_manager(Conn& c, const Actor& a, const std::string& id) {
  if (!workspace_exists(c, id) || !sees_workspace(c, a, id)) {
    throw HttpError{404, std::string(msg::kNoSuchWorkspace)};
  }
  if (!can_manage_workspace(c, a, id)) {
    throw HttpError{403, std::string(msg::kWorkspaceManagersOnly)};
  }
}

// Lists active people, ordered by name ignoring case, with id breaking ties. For the default
// workspace that is every active user with their company role; for the others it is the members
// table with each person's workspace role. The tautology ?1 = ?1 gives the first query a
// parameter, so the single bind below fits both queries.
Json members_of(Conn& c, const std::string& id) {
  const bool everyone = id == kDefaultWorkspace;
  Stmt st = c.prepare(
      everyone ? "SELECT u.id, u.name, u.email, u.role, u.avatar FROM team_users u "
                 "WHERE u.status = 'active' AND ?1 = ?1 ORDER BY u.name COLLATE NOCASE, u.id"
               : "SELECT u.id, u.name, u.email, m.role, u.avatar FROM team_members m JOIN "
                 "team_users u ON u.id = m.user_id WHERE m.workspace_id = ?1 AND "
                 "u.status = 'active' ORDER BY u.name COLLATE NOCASE, u.id");
  st.bind(1, id);
  Json out = Json::array();
  while (st.step()) {
    out.push_back(Json{{"id", st.text(0)},
                       {"name", st.text(1)},
                       {"email", st.text(2)},
                       {"role", st.text(3)},
                       {"avatar", st.is_null(4) ? Json() : Json(st.text(4))}});
  }
  return out;
}

void require_active_user(Conn& c, const std::string& user_id) {
  Stmt st = c.prepare("SELECT 1 FROM team_users WHERE id = ?1 AND status = 'active'");
  st.bind(1, user_id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNoPerson)};
}

bool is_member(Conn& c, const std::string& ws, const std::string& user_id) {
  Stmt st = c.prepare("SELECT 1 FROM team_members WHERE workspace_id = ?1 AND user_id = ?2");
  st.bind_all(ws, user_id);
  return st.step();
}

// Reads a body field that callers have already checked is present. Any non-string value, null
// included, gives 400, and so does a value longer than max bytes.
std::string text_field(const Json& b, const char* key, size_t max) {
  const Json& v = b.at(key);
  if (!v.is_string()) throw HttpError{400, std::string(msg::kBodyFieldType)};
  std::string s = v.get<std::string>();
  if (s.size() > max) throw HttpError{400, std::string(msg::kFieldTooLong)};
  return s;
}

}  // namespace

void add_workspace_routes(Router& r, Team& team) {
  r.add("GET", "/api/workspaces", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // Makes sure the default workspace exists before the read, since the listing below only finds
    // stored rows.
    team.store->write([&](Conn& c) { ensure_default_workspace(c, team.clock.now_ms()); });
    const Json list = board_read(team, s, [](Conn& c, const Actor& a) {
      // id <> ?1 is 0 for the default workspace and 1 for the rest, so the default sorts first.
      // The others follow by creation time, then by id.
      Stmt st = c.prepare("SELECT id FROM team_workspaces ORDER BY id <> ?1, created_at, id");
      st.bind(1, kDefaultWorkspace);
      std::vector<std::string> ids;
      while (st.step()) ids.push_back(st.text(0));
      // Ids are collected and the statement released first because sees_workspace and
      // workspace_json issue their own queries for each id.
      st = Stmt();
      Json out = Json::array();
      for (const std::string& id : ids) {
        if (sees_workspace(c, a, id)) out.push_back(workspace_json(c, a, id));
      }
      return out;
    });
    send_json(res, 200, Json{{"workspaces", list}});
  });

  r.add("POST", "/api/workspaces", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // All input is validated before the write starts, so a bad body never reaches the store.
    const Json& b = call.body();
    const std::string name = trimmed(call.text("name"));
    if (name.empty()) throw HttpError{400, std::string(msg::kWorkspaceNameRequired)};
    if (name.size() > kNameMax) throw HttpError{400, std::string(msg::kFieldTooLong)};
    std::string visibility = call.text("visibility");
    // A missing or empty visibility means private.
    if (visibility.empty()) visibility = "private";
    if (visibility != "private" && visibility != "public") {
      throw HttpError{400, std::string(msg::kWorkspaceVisibility)};
    }
    const std::string icon = b.contains("icon") ? text_field(b, "icon", kShortMax) : "";
    const std::string color = b.contains("color") ? text_field(b, "color", kShortMax) : "";
    const std::string description =
        b.contains("description") ? text_field(b, "description", kDescriptionMax) : "";
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      // Creating a workspace needs a company role whose rank is at least that of editor.
      if (role_rank(a.role) < role_rank("editor")) {
        throw HttpError{403, std::string(msg::kCannotCreateWorkspaces)};
      }
      const int64_t now = team.clock.now_ms();
      ensure_default_workspace(c, now);
      const std::string id = new_id();
      c.execute("INSERT INTO team_workspaces (id, name, created_at) VALUES (?1, ?2, ?3)", id, name,
                now);
      c.execute(
          "INSERT INTO team_workspace_details (workspace_id, visibility, description, icon, "
          "color, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          id, visibility, description, icon, color, a.id);
      // The creator becomes owner, so the returned view shows member true and role owner.
      c.execute("INSERT INTO team_members (workspace_id, user_id, role) VALUES (?1, ?2, 'owner')",
                id, a.id);
      return Json{{"id", id}, {"workspace", workspace_json(c, a, id)}};
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/workspaces/{w}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json out =
        board_read(team, s, [&](Conn& c, const Actor& a) { return visible_workspace(c, a, id); });
    send_json(res, 200, out);
  });

  r.add("PATCH", "/api/workspaces/{w}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    // Each field stays unset when it is absent from the body, and its stored value is then left
    // alone. Fields that are present are validated here, before the write.
    std::optional<std::string> name, visibility, description, cover, icon, color;
    if (b.contains("name")) {
      // The length check runs on the untrimmed text; after trimming, the name must not be empty.
      name = trimmed(text_field(b, "name", kNameMax));
      if (name->empty()) throw HttpError{400, std::string(msg::kWorkspaceNameRequired)};
    }
    if (b.contains("visibility")) {
      visibility = text_field(b, "visibility", kShortMax);
      if (*visibility != "private" && *visibility != "public") {
        throw HttpError{400, std::string(msg::kWorkspaceVisibility)};
      }
    }
    if (b.contains("description")) description = text_field(b, "description", kDescriptionMax);
    if (b.contains("cover")) {
      // A JSON null clears the cover. It becomes the empty string, which cover_ok accepts and
      // workspace_json reports as null.
      cover = b["cover"].is_null() ? std::string() : text_field(b, "cover", kCoverMax);
      if (!cover_ok(*cover)) throw HttpError{400, std::string(msg::kBadCover)};
    }
    if (b.contains("icon")) icon = text_field(b, "icon", kShortMax);
    if (b.contains("color")) color = text_field(b, "color", kShortMax);
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      require_manager(c, a, id);
      // Only visibility is fixed for the default workspace; its other fields may still change.
      if (id == kDefaultWorkspace && visibility) {
        throw HttpError{400, std::string(msg::kDefaultWorkspaceFixed)};
      }
      if (name) c.execute("UPDATE team_workspaces SET name = ?1 WHERE id = ?2", *name, id);
      // Makes sure a details row exists, so the UPDATEs below have a row to change. An existing
      // row is left as it is, and a new row for the default workspace gets public, matching how it
      // reads.
      c.execute(
          "INSERT OR IGNORE INTO team_workspace_details (workspace_id, visibility) "
          "VALUES (?1, ?2)",
          id, id == kDefaultWorkspace ? "public" : "private");
      // Each column name is one of this list's constants.
      const std::pair<const char*, const std::optional<std::string>*> fields[] = {
          {"visibility", &visibility}, {"description", &description},
          {"cover", &cover},           {"icon", &icon},
          {"color", &color},
      };
      // Only fields present in the body are written, with one UPDATE per field. The column name
      // comes from the constant list and the value is bound.
      for (const auto& [column, value] : fields) {
        if (!*value) continue;
        c.execute(std::string("UPDATE team_workspace_details SET ") + column +
                      " = ?1 WHERE workspace_id = ?2",
                  **value, id);
      }
      return workspace_json(c, a, id);
    });
    // Runs after the write returns, and only when visibility was sent.
    if (visibility) end_lost_streams(team);
    send_json(res, 200, out);
  });

  r.add("DELETE", "/api/workspaces/{w}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json out = board_write(team, s, "board")([&](BoardTx& tx) {
      require_manager(tx.c, tx.actor, id);
      // The manager check comes first, so outsiders still get 404 or 403 rather than this 400.
      if (id == kDefaultWorkspace) throw HttpError{400, std::string(msg::kDefaultWorkspaceFixed)};
      // n counts the boards removed together with the workspace and is returned as deleted_boards.
      const size_t n = delete_workspace_with_boards(tx, id);
      return Json{{"ok", true}, {"deleted_boards", n}};
    });
    end_lost_streams(team);
    send_json(res, 200, out);
  });

  r.add("GET", "/api/workspaces/{w}/members", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      // Called only for its 404 on a missing or hidden workspace; its result is discarded.
      visible_workspace(c, a, id);
      return Json{{"members", members_of(c, id)}, {"can_manage", can_manage_workspace(c, a, id)}};
    });
    send_json(res, 200, out);
  });

  // Adds a member, changes a role, or with `none` removes. A new member gets view or edit
  // access; more is given once they are in.
  r.add("POST", "/api/workspaces/{w}/members", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string user_id = call.text("user_id");
    const std::string role = call.text("role");
    // role must be none or a role that role_rank knows, meaning a rank that is not negative. This
    // is checked before the write opens.
    if (role != "none" && role_rank(role) < 0) throw HttpError{400, std::string(msg::kBadRole)};
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      require_manager(c, a, id);
      // The default workspace's member list comes from all active users, not from team_members,
      // and it cannot be changed here.
      if (id == kDefaultWorkspace) throw HttpError{400, std::string(msg::kDefaultWorkspaceFixed)};
      require_active_user(c, user_id);
      const bool member = is_member(c, id, user_id);
      // none deletes the row. For someone who is not a member it changes nothing and is not an
      // error, unlike the 404 from the DELETE route.
      if (role == "none") {
        c.execute("DELETE FROM team_members WHERE workspace_id = ?1 AND user_id = ?2", id, user_id);
      } else if (!member && role != "viewer" && role != "editor") {
        throw HttpError{403, std::string(msg::kInviteRoleWorkspace)};
      } else {
        // Inserts a new member or, for the same workspace and user, replaces the role.
        c.execute(
            "INSERT INTO team_members (workspace_id, user_id, role) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (workspace_id, user_id) DO UPDATE SET role = excluded.role",
            id, user_id, role);
      }
      return Json{{"ok", true}, {"members", members_of(c, id)}};
    });
    // Called after every membership change, including a none that removed nothing.
    end_lost_streams(team);
    send_json(res, 200, out);
  });

  r.add("DELETE", "/api/workspaces/{w}/members/{u}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string& user_id = call.params[1];
    team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      require_manager(c, a, id);
      if (id == kDefaultWorkspace) throw HttpError{400, std::string(msg::kDefaultWorkspaceFixed)};
      // Unlike role none in POST, removing someone who is not a member gives 404.
      if (!is_member(c, id, user_id)) throw HttpError{404, std::string(msg::kNotAMember)};
      c.execute("DELETE FROM team_members WHERE workspace_id = ?1 AND user_id = ?2", id, user_id);
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
