// Saved board templates (the program's own, each personal or published to the company),
// built-ins an administrator hid, and document templates, which exist only on the server.
#include "core/ids.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// owner is "" when owner_id is NULL.
struct TemplateRow {
  std::string owner;
  std::string visibility;
};

// nullopt when the template has no row in team_templates.
std::optional<TemplateRow> template_row(Conn& c, const std::string& id) {
  Stmt st = c.prepare(
      "SELECT COALESCE(owner_id, ''), visibility FROM team_templates WHERE template_id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return TemplateRow{st.text(0), st.text(1)};
}

// A template the user may change: their own, or any for an administrator.
TemplateRow require_manage(Conn& c, const Actor& a, const std::string& id) {
  const auto row = template_row(c, id);
  // A template the user cannot see is 404 for non-administrators. One they can see but do not own,
  // a company template, is 403. For example, a non-administrator gets 404 on another's personal
  // template and 403 on another's company template, while an administrator passes both.
  if (!row || (row->visibility != "company" && row->owner != a.id && !a.is_admin())) {
    throw HttpError{404, std::string(msg::kUnknownTemplate)};
  }
  if (row->owner != a.id && !a.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
  return *row;
}

// "personal" or "company"; only an administrator publishes, so only they turn a template into
// a company one (keeping one that already is needs no such right).
std::string visibility_of(const Json& b, const Actor& a, const std::string& current) {
  // An absent or null visibility keeps the current one.
  auto it = b.find("visibility");
  if (it == b.end() || it->is_null()) return current;
  if (!it->is_string()) throw HttpError{400, std::string(msg::kBadVisibility)};
  const std::string v = it->get<std::string>();
  if (v != "personal" && v != "company") throw HttpError{400, std::string(msg::kBadVisibility)};
  // For example, a non-administrator asking for company on their personal template gets 403, but
  // asking for company on one that is already company keeps it. Anyone who may manage the template
  // can make it personal.
  if (v == "company" && current != "company" && !a.is_admin()) {
    throw HttpError{403, std::string(msg::kAdminsOnly)};
  }
  return v;
}

// What an administrator saves is published unless they ask otherwise; everyone else's is theirs.
std::string default_visibility(const Actor& a) { return a.is_admin() ? "company" : "personal"; }

// The keys the listing adds to a stored document template; a template sent back is stored
// without them.
void strip_listing_keys(Json& t) {
  // Erasing a key that is absent changes nothing.
  for (const char* k : {"id", "visibility", "mine", "can_manage", "created_at"}) t.erase(k);
}

// The hidden keys of one kind, sorted by key.
Json hidden(Conn& c, std::string_view kind) {
  Stmt st = c.prepare("SELECT key FROM team_hidden_builtins WHERE kind = ?1 ORDER BY key");
  st.bind(1, kind);
  Json out = Json::array();
  while (st.step()) out.push_back(st.text(0));
  return out;
}

}  // namespace

// Has no administrator override: another user's personal template is not visible even to an
// administrator.
bool template_visible(Conn& c, const Actor& a, const std::string& id) {
  const auto row = template_row(c, id);
  return row && (row->visibility == "company" || row->owner == a.id);
}

void add_template_routes(Router& r, Team& team) {
  r.add("GET", "/api/templates", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      Json list = Json::array();
      // Each template from list_templates is matched to its team_templates row. Those without a
      // row, or personal to someone else, are left out, for administrators too.
      for (Json t : run_read(team, "list_templates", Json::object())) {
        const auto row = template_row(c, t.value("id", std::string()));
        if (!row || (row->visibility != "company" && row->owner != a.id)) continue;
        t["visibility"] = row->visibility;
        t["mine"] = row->owner == a.id;
        // Matches require_manage for the templates the user can see: the owner or any
        // administrator.
        t["can_manage"] = row->owner == a.id || a.is_admin();
        list.push_back(std::move(t));
      }
      return Json{{"templates", list},
                  {"hidden_builtins", hidden(c, "board")},
                  {"can_publish", a.is_admin()}};
    });
    send_json(res, 200, out);
  });
  // Saving a board as a template needs only read access to that board.
  add_board_write(r, team, "POST", "/api/boards/{b}/templates", kBoardInPath, "template",
                  Need::kRead, [](BoardTx& tx, Call& call, const std::string& board) {
                    const Json& b = call.body();
                    const std::string visibility =
                        visibility_of(b, tx.actor, default_visibility(tx.actor));
                    Json args{{"boardId", board},
                              {"name", b.value("name", std::string())},
                              {"scope", b.value("scope", std::string("structure"))}};
                    copy_keys(b, args, {{"category", "category"}});
                    // The id save_as_template returns is recorded with its owner and visibility in
                    // the same write.
                    const Json id = tx.run("save_as_template", args);
                    tx.c.execute(
                        "INSERT INTO team_templates (template_id, owner_id, visibility) VALUES "
                        "(?1, ?2, ?3)",
                        id.get<std::string>(), tx.actor.id, visibility);
                    return Json{{"id", id}, {"visibility", visibility}};
                  });
  r.add("PATCH", "/api/templates/{t}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const TemplateRow row = require_manage(c, a, id);
      const std::string visibility = visibility_of(b, a, row.visibility);
      // A missing, non-string or empty name leaves the name unchanged.
      if (auto it = b.find("name");
          it != b.end() && it->is_string() && !it->get<std::string>().empty()) {
        c.execute("UPDATE templates SET name = ?2 WHERE id = ?1", id, it->get<std::string>());
      }
      // Written back even when the visibility did not change.
      c.execute("UPDATE team_templates SET visibility = ?2 WHERE template_id = ?1", id, visibility);
      return Json{{"ok", true}, {"id", id}, {"visibility", visibility}};
    });
    send_json(res, 200, out);
  });
  r.add("DELETE", "/api/templates/{t}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      // BoardTx is built so that delete_template runs in this write under this actor.
      BoardTx tx(team, c, load_actor(c, s));
      require_manage(c, tx.actor, id);
      tx.run("delete_template", Json{{"id", id}});
      c.execute("DELETE FROM team_templates WHERE template_id = ?1", id);
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("POST", "/api/template-builtins", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // kind defaults to board. Only board and doc are accepted.
    const std::string kind = call.text("kind").empty() ? "board" : call.text("kind");
    const std::string key = call.text("key");
    const bool hide = call.flag("hidden", true);
    if (key.empty() || (kind != "board" && kind != "doc")) {
      throw HttpError{400, std::string(msg::kBodyFieldType)};
    }
    const Json out = team.store->write([&](Conn& c) {
      if (!load_actor(c, s).is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
      if (hide) {
        // Hiding a key twice, or showing one that is not hidden, changes nothing.
        c.execute("INSERT OR IGNORE INTO team_hidden_builtins (kind, key) VALUES (?1, ?2)", kind,
                  key);
      } else {
        c.execute("DELETE FROM team_hidden_builtins WHERE kind = ?1 AND key = ?2", kind, key);
      }
      // Answers with the whole hidden list for that kind after the change.
      return Json{{"hidden", hidden(c, kind)}};
    });
    send_json(res, 200, out);
  });

  // ---- document templates
  r.add("GET", "/api/doc-templates", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      Stmt st = c.prepare(
          "SELECT id, COALESCE(owner_id, ''), visibility, template, created_at FROM "
          "team_doc_templates WHERE visibility = 'company' OR owner_id = ?1 ORDER BY created_at, "
          "id");
      st.bind(1, a.id);
      Json list = Json::array();
      while (st.step()) {
        // A stored value that is not an object becomes an empty one, and the listing keys are then
        // set over it.
        Json t = st.json(3);
        if (!t.is_object()) t = Json::object();
        t["id"] = st.text(0);
        t["visibility"] = st.text(2);
        t["mine"] = st.text(1) == a.id;
        t["can_manage"] = st.text(1) == a.id || a.is_admin();
        t["created_at"] = st.i64(4);
        list.push_back(std::move(t));
      }
      return Json{{"templates", list},
                  {"hidden_builtins", hidden(c, "doc")},
                  {"can_publish", a.is_admin()}};
    });
    send_json(res, 200, out);
  });
  r.add("POST", "/api/doc-templates", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      // Roles ranked below editor cannot save document templates.
      if (role_rank(a.role) < role_rank("editor")) {
        throw HttpError{403, std::string(msg::kReadOnlyRole)};
      }
      Json t = b.value("template", Json::object());
      if (!t.is_object()) throw HttpError{400, std::string(msg::kBodyFieldType)};
      // The id is read before strip_listing_keys removes it from the stored JSON.
      const std::string given = t.value("id", Json()).is_string() ? t["id"].get<std::string>() : "";
      strip_listing_keys(t);
      // A template sent with the id of one the user can see is that one changed (replaced,
      // published or made personal); any other id is a new template.
      Stmt st = c.prepare(
          "SELECT COALESCE(owner_id, ''), visibility FROM team_doc_templates WHERE id = ?1 AND "
          "(visibility = 'company' OR owner_id = ?2)");
      st.bind(1, given);
      st.bind(2, a.id);
      // A match needs the id to be one the user can see. An unknown id, or another's personal
      // template, creates a new template instead.
      if (!given.empty() && st.step()) {
        const std::string owner = st.text(0);
        const std::string visibility = visibility_of(b, a, st.text(1));
        // The statement is finished before the update runs on the same connection.
        st = Stmt();
        // A company template owned by someone else can be replaced only by an administrator.
        if (owner != a.id && !a.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
        c.execute("UPDATE team_doc_templates SET visibility = ?2, template = ?3 WHERE id = ?1",
                  given, visibility, dump(t));
        // id and visibility are put back only in the answer. The stored JSON stays without them.
        t["id"] = given;
        t["visibility"] = visibility;
        return Json{{"id", given}, {"template", t}};
      }
      st = Stmt();
      // New document templates start personal for everyone, administrators included, unless the
      // body asks for company. Board templates saved by administrators default to company instead.
      const std::string visibility = visibility_of(b, a, "personal");
      const std::string id = new_id();
      c.execute(
          "INSERT INTO team_doc_templates (id, owner_id, visibility, template, created_at) VALUES "
          "(?1, ?2, ?3, ?4, ?5)",
          id, a.id, visibility, dump(t), team.clock.now_ms());
      t["id"] = id;
      t["visibility"] = visibility;
      return Json{{"id", id}, {"template", t}};
    });
    send_json(res, 200, out);
  });
  r.add("DELETE", "/api/doc-templates/{d}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      Stmt st = c.prepare("SELECT COALESCE(owner_id, '') FROM team_doc_templates WHERE id = ?1");
      st.bind(1, id);
      // Unlike the listing, this finds any template by id, whoever owns it.
      if (!st.step()) throw HttpError{404, std::string(msg::kUnknownTemplate)};
      // Only the owner or an administrator may delete. Anyone else gets 403.
      if (st.text(0) != a.id && !a.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
      st = Stmt();
      c.execute("DELETE FROM team_doc_templates WHERE id = ?1", id);
    });
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
