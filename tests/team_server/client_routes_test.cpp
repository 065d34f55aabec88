// Every request the program's client sends while signed in, with the body it sends (null for
// what it leaves unset, as it does), answered with the keys the client reads back.
#include <gtest/gtest.h>

#include <map>

#include "board_fixture.h"

namespace velora::testing {
namespace {

using TeamClientRoutes = BoardTest;

// One request of the client, run in order with the others; steps pass ids to later ones through
// the kept map.
struct Step {
  const char* command;  // the client's command the request belongs to
  const char* method;
  // For example "/api/boards/{board}/groups" becomes "/api/boards/b1/groups" once an earlier step
  // kept "b1" under board.
  const char* path;       // "{name}" is an id kept by an earlier step
  Json body;              // "{name}" inside texts too
  // An empty reads checks only the status; "id:text" asks for a key id holding a non-empty string.
  const char* reads;      // "key:kind,…" the client reads; kind list, text, number, object, bool
  // Left empty, nothing is kept; named, the answer's id is stored for later steps' marks.
  const char* keep = "";  // keeps the answer's `id` under this name
};

// Replaces each "{name}" with its kept value, for every kept name; a mark with no kept name stays
// as written.
std::string fill(std::string text, const std::map<std::string, std::string>& kept) {
  for (const auto& [name, value] : kept) {
    const std::string mark = "{" + name + "}";
    // The search resumes after the inserted value, so a value holding its own mark is never
    // replaced again and the loop ends.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  return text;
}

// Checks one read value against its kind; a kind outside the five returns false, so a misspelt
// kind fails the check.
bool of_kind(const Json& v, std::string_view kind) {
  if (kind == "list") return v.is_array();
  // A text must be non-empty as well, so a blank id or name does not pass.
  if (kind == "text") return v.is_string() && !v.get<std::string>().empty();
  if (kind == "number") return v.is_number();
  if (kind == "object") return v.is_object();
  if (kind == "bool") return v.is_boolean();
  return false;
}

TEST_F(TeamClientRoutes, EveryRequestTheClientSendsIsAnsweredWithWhatItReads) {
  // A null Json, used both for fields the client leaves unset and for requests sent without a
  // body.
  const Json null;
  // The trigger's "{status}" is filled when the step runs, with the status column's id, which is
  // kept before any automation step.
  const Json rule{{"name", "Flag"},
                  {"trigger", {{"on", "column_changed"}, {"column", "{status}"}, {"to", "Done"}}},
                  {"conditions", Json::array()},
                  {"actions", Json::array()},
                  {"enabled", true}};
  // The same rule with only enabled changed, for the toggle step.
  Json rule_off = rule;
  rule_off["enabled"] = false;
  // A RAID entry with every field the client sends, the due date left null.
  const Json raid{
      {"kind", "risk"}, {"title", "Supplier late"}, {"description", ""}, {"owner", ""},
      {"impact", 3},    {"likelihood", 3},          {"status", "open"},  {"mitigation", ""},
      {"due", null}};
  const Json contact{{"name", "Ada"}, {"role", ""},  {"company", ""},
                     {"email", ""},   {"phone", ""}, {"notes", ""}};
  // Steps run top to bottom, and later ones rely on state left by earlier ones: "{dup}" is
  // deleted, restored, deleted again and then removed by emptying the recycle bin, and "{board2}"
  // gets templates, then is archived, deleted and restored.
  const Step steps[] = {
      // Boards, and the workspace a new one goes to.
      {"ensure_workspace", "GET", "/api/workspaces", null, "workspaces:list"},
      {"create_board", "POST", "/api/boards",
       Json{{"workspace_id", "default"}, {"name", "Client board"}, {"seed", true}, {"icon", "🚀"}},
       "id:text", "board"},
      {"create_server_board", "POST", "/api/boards",
       Json{{"workspace_id", "default"},
            {"name", "Second"},
            {"seed", false},
            {"icon", ""},
            {"visibility", "company"}},
       "id:text", "board2"},
      {"list_boards", "GET", "/api/boards", null, "boards:list"},
      {"get_board", "GET", "/api/boards/{board}", null,
       "board:object,groups:list,columns:list,items:list,cells:list,deps:list,people:list,"
       "your_role:text,visibility:text"},
      {"get_board", "GET", "/api/boards/{board}/automations", null, "automations:list"},
      {"get_board", "GET", "/api/boards/{board}/changes?since=1", null,
       "seq:number,full:bool,unchanged:bool"},
      // Groups, columns, items and cells.
      {"create_group", "POST", "/api/boards/{board}/groups",
       Json{{"title", "New group"}, {"color", null}}, "id:text", "group"},
      {"update_group", "PATCH", "/api/groups/{group}",
       Json{{"title", "Phase A"}, {"collapsed", true}}, ""},
      {"create_column", "POST", "/api/boards/{board}/columns",
       Json{{"title", "New column"}, {"kind", "text"}, {"settings", null}}, "id:text", "column"},
      {"create_column", "POST", "/api/boards/{board}/columns",
       Json{{"title", "Status"}, {"kind", "status"}, {"settings", null}}, "id:text", "status"},
      {"create_column", "POST", "/api/boards/{board}/columns",
       Json{{"title", "Dates"}, {"kind", "timeline"}, {"settings", null}}, "id:text", "timeline"},
      {"update_column", "PATCH", "/api/columns/{column}", Json{{"title", "Notes"}, {"width", 220}},
       ""},
      {"reorder_columns", "PATCH", "/api/columns/{column}", Json{{"pos", 3}}, ""},
      {"create_item", "POST", "/api/boards/{board}/items",
       Json{{"name", "New item"}, {"group_id", "{group}"}, {"parent_id", null}}, "id:text", "item"},
      {"create_item", "POST", "/api/boards/{board}/items",
       Json{{"name", "Build"}, {"group_id", "{group}"}, {"parent_id", null}}, "id:text", "item2"},
      {"create_item", "POST", "/api/boards/{board}/items",
       Json{{"name", "Sketch"}, {"group_id", "{group}"}, {"parent_id", "{item}"}}, "id:text",
       "sub"},
      {"create_item", "POST", "/api/boards/{board}/items",
       Json{{"name", "Loose"}, {"group_id", null}, {"parent_id", null}}, "id:text"},
      {"update_item", "PATCH", "/api/items/{item}",
       Json{{"name", "Design"}, {"group_id", "{group}"}}, ""},
      {"reorder_items", "PATCH", "/api/items/{item2}", Json{{"pos", 2}, {"group_id", "{group}"}},
       ""},
      {"reorder_items", "PATCH", "/api/items/{item2}", Json{{"pos", 1.5}}, ""},
      {"bulk_move_items", "PATCH", "/api/items/{item2}", Json{{"group_id", "{group}"}}, ""},
      {"set_cell", "POST", "/api/boards/{board}/cells",
       Json{{"edits", {{{"item_id", "{item}"}, {"column_id", "{column}"}, {"value", "hello"}}}}},
       "fired:list,notifications:list,errors:list"},
      {"bulk_set_cell", "POST", "/api/boards/{board}/cells",
       Json{{"edits",
             {{{"item_id", "{item}"}, {"column_id", "{status}"}, {"value", "Working on it"}},
              {{"item_id", "{item2}"}, {"column_id", "{status}"}, {"value", "Working on it"}}}}},
       "fired:list"},
      {"get_board", "GET", "/api/boards/{board}/changes?since=1", null,
       "seq:number,full:bool,unchanged:bool,groups:list,columns:list,items:list,cells:list,"
       "deleted_groups:list,deleted_columns:list,deleted_items:list,other:list"},
      {"duplicate_item", "POST", "/api/items/{item}/duplicate", Json::object(), "id:text", "dup"},
      {"delete_item", "DELETE", "/api/items/{dup}", null, ""},
      {"recycle_bin", "GET", "/api/boards/{board}/recycle-bin", null, "items:list"},
      {"restore_item", "POST", "/api/items/{dup}/restore", Json::object(), ""},
      {"bulk_delete_items", "DELETE", "/api/items/{dup}", null, ""},
      {"empty_recycle_bin", "POST", "/api/boards/{board}/recycle-bin/empty", Json::object(),
       "removed:number"},
      {"purge_deleted", "POST", "/api/boards/{board}/recycle-bin/empty", Json::object(),
       "removed:number"},
      // Views, comments, rules and the activity log.
      {"list_views", "GET", "/api/boards/{board}/views", null, "views:list"},
      {"save_view", "POST", "/api/boards/{board}/views",
       Json{{"id", null},
            {"name", "View"},
            {"kind", "table"},
            {"config", Json::object()},
            {"pos", null}},
       "id:text", "view"},
      {"save_view", "POST", "/api/boards/{board}/views",
       Json{{"id", "{view}"},
            {"name", "Mine"},
            {"kind", "kanban"},
            {"config", {{"by", "{status}"}}},
            {"pos", 2}},
       "id:text"},
      {"delete_view", "DELETE", "/api/views/{view}", null, ""},
      {"list_updates", "GET", "/api/items/{item}/comments", null, "comments:list"},
      {"add_update", "POST", "/api/items/{item}/comments",
       Json{{"body", "Looks good"}, {"parent_id", null}, {"mentions", Json::array()}}, "id:text",
       "comment"},
      {"add_update", "POST", "/api/items/{item}/comments",
       Json{{"body", "Agreed"}, {"parent_id", "{comment}"}, {"mentions", Json::array()}},
       "id:text"},
      {"save_automation", "POST", "/api/boards/{board}/automations", rule, "id:text", "rule"},
      {"save_automation", "PATCH", "/api/automations/{rule}", rule, ""},
      {"toggle_automation", "PATCH", "/api/automations/{rule}", rule_off, ""},
      {"delete_automation", "DELETE", "/api/automations/{rule}", null, ""},
      {"audit_log", "GET", "/api/boards/{board}/activity?limit=2000", null, "rows:list"},
      // Contacts, dependencies, the schedule, the roster and the RAID log.
      {"list_contacts", "GET", "/api/boards/{board}/contacts", null, "contacts:list"},
      {"upsert_contact", "POST", "/api/boards/{board}/contacts", contact, "id:text", "contact"},
      {"upsert_contact", "PATCH", "/api/contacts/{contact}", contact, ""},
      {"delete_contact", "DELETE", "/api/contacts/{contact}", null, ""},
      {"set_dependency", "POST", "/api/deps",
       Json{{"pred_id", "{item}"}, {"succ_id", "{item2}"}, {"type", "FS"}, {"lag", 0}}, "id:text"},
      {"compute_schedule", "POST", "/api/boards/{board}/schedule",
       Json{{"timeline_column", "{timeline}"}, {"write_back", true}, {"cascade_from", null}}, ""},
      {"compute_schedule", "POST", "/api/boards/{board}/schedule",
       Json{{"timeline_column", "{timeline}"}, {"write_back", false}, {"cascade_from", "{item}"}},
       ""},
      {"remove_dependency", "POST", "/api/deps/remove",
       Json{{"pred_id", "{item}"}, {"succ_id", "{item2}"}}, ""},
      {"roster_list", "GET", "/api/boards/{board}/roster", null, "roster:list"},
      {"roster_add", "POST", "/api/boards/{board}/roster",
       Json{{"user_id", "{me}"}, {"name", ""}, {"email", ""}}, "id:text"},
      {"roster_add", "POST", "/api/boards/{board}/roster",
       Json{{"user_id", null}, {"name", "Contractor"}, {"email", ""}, {"capacity_hours", 20}},
       "id:text", "roster"},
      {"roster_remove", "DELETE", "/api/roster/{roster}", null, ""},
      {"list_raid", "GET", "/api/boards/{board}/raid", null, "raid:list"},
      {"upsert_raid", "POST", "/api/boards/{board}/raid", raid, "id:text", "raid"},
      {"upsert_raid", "PATCH", "/api/raid/{raid}", raid, ""},
      {"list_raid_updates", "GET", "/api/raid/{raid}/updates", null, "updates:list"},
      {"add_raid_update", "POST", "/api/raid/{raid}/updates",
       Json{{"body", "Chased"}, {"kind", "note"}, {"status", ""}}, "id:text", "raid_update"},
      {"delete_raid_update", "DELETE", "/api/raid-updates/{raid_update}", null, ""},
      {"delete_raid", "DELETE", "/api/raid/{raid}", null, ""},
      // Templates.
      {"list_templates", "GET", "/api/templates", null,
       "templates:list,hidden_builtins:list,can_publish:bool"},
      {"save_as_template", "POST", "/api/boards/{board}/templates",
       Json{{"name", "Ours"}, {"category", null}, {"scope", "structure"}, {"visibility", null}},
       "id:text", "template"},
      {"template_update", "PATCH", "/api/templates/{template}",
       Json{{"name", null}, {"visibility", "company"}}, "visibility:text"},
      {"template_builtin_set", "POST", "/api/template-builtins",
       Json{{"kind", "board"}, {"key", "crm"}, {"hidden", true}}, "hidden:list"},
      {"apply_saved_template", "POST", "/api/boards/{board2}/apply-template",
       Json{{"template_id", "{template}"}, {"replace", true}}, ""},
      {"create_from_template", "POST", "/api/boards/{board2}/apply-template",
       Json{{"template_id", "builtin:agile"}, {"replace", true}}, ""},
      {"delete_template", "DELETE", "/api/templates/{template}", null, ""},
      {"doc_templates_list", "GET", "/api/doc-templates", null, "templates:list"},
      {"doc_template_save", "POST", "/api/doc-templates",
       Json{{"template", {{"name", "Charter"}}}, {"visibility", null}}, "id:text", "doc"},
      {"doc_template_delete", "DELETE", "/api/doc-templates/{doc}", null, ""},
      // Notes and programmes.
      {"notes_list", "GET", "/api/notes", null, "notes:list"},
      {"note_save", "POST", "/api/notes",
       Json{{"title", "Call"},
            {"body", ""},
            {"color", "default"},
            {"reminder_at", null},
            {"repeat", null},
            {"links", Json::array()}},
       "id:text", "note"},
      {"note_set_pin", "PATCH", "/api/notes/{note}", Json{{"pinned", true}}, ""},
      {"notes_reorder", "POST", "/api/notes/reorder", Json{{"ids", {"{note}"}}}, ""},
      {"notes_due", "POST", "/api/notes/due", null, "claimed:list,notes:list"},
      {"notes_due", "PATCH", "/api/notes/{note}", Json{{"reminder_at", 4102444800000}}, ""},
      {"note_delete", "PATCH", "/api/notes/{note}", Json{{"deleted", true}}, ""},
      {"notes_list_deleted", "GET", "/api/notes/deleted", null, "notes:list"},
      {"note_restore", "PATCH", "/api/notes/{note}", Json{{"deleted", false}}, ""},
      {"note_delete", "PATCH", "/api/notes/{note}", Json{{"deleted", true}}, ""},
      {"notes_purge", "POST", "/api/notes/purge?id={note}", null, "purged:number"},
      {"notes_purge", "POST", "/api/notes/purge", null, "purged:number"},
      {"programmes_list", "GET", "/api/programmes", null, "programmes:list"},
      {"programme_save", "POST", "/api/programmes", Json{{"programme", {{"name", "Portfolio"}}}},
       "id:text", "programme"},
      {"programme_set_archived", "POST", "/api/programmes/{programme}/archive",
       Json{{"archived", true}}, ""},
      {"programme_delete", "DELETE", "/api/programmes/{programme}", null, ""},
      // Time, people, money and baselines.
      {"log_time", "POST", "/api/items/{item}/time", Json{{"seconds", 90}, {"note", ""}}, ""},
      {"upsert_person", "PATCH", "/api/people/{me}",
       Json{{"capacity_hours", 32}, {"color", "#059669"}, {"tz", "Europe/Paris"}}, "id:text"},
      {"set_person_rate", "PUT", "/api/rates/{me}", Json{{"rate", 55}}, ""},
      {"set_board_budget", "PUT", "/api/boards/{board}/budget",
       Json{{"budget", 1000}, {"currency", "GBP"}}, ""},
      {"cost_rollup", "GET", "/api/boards/{board}/costs", null, ""},
      {"save_baseline", "POST", "/api/boards/{board}/baselines",
       Json{{"name", "Plan"}, {"note", ""}}, "id:text", "baseline"},
      {"list_baselines", "GET", "/api/boards/{board}/baselines", null, "baselines:list"},
      {"baseline_variance", "GET", "/api/baselines/{baseline}/variance", null, ""},
      {"delete_baseline", "DELETE", "/api/baselines/{baseline}", null, ""},
      // Search and files.
      {"search_items", "GET", "/api/search?q=Desig&board={board}", null, "results:list"},
      {"search_items", "GET", "/api/search?q=Design", null, "results:list"},
      {"attach_files", "POST", "/api/boards/{board}/files",
       Json{{"name", "a.txt"}, {"data", "aGk="}}, "id:text,rel:text,size:number", "file"},
      {"open_attachment", "GET", "/api/files/{file}", null, ""},
      {"remove_attachment", "DELETE", "/api/files/{file}", null, ""},
      // The live sync, preferences, branding and policy.
      {"checkout_board", "POST", "/api/boards/{board}/checkout",
       Json{{"purpose", "Offline continuity"}, {"banner", false}}, "id:text,checkout:object"},
      {"prefs_sync", "POST", "/api/me/prefs", Json{{"key", "velora.favourites"}, {"value", "[]"}},
       ""},
      {"prefs_sync", "GET", "/api/me/prefs", null, "prefs:object"},
      {"refresh_branding", "GET", "/api/branding", null, "can_edit:bool"},
      {"fetchPolicy", "GET", "/api/policy", null, "chat_enabled:bool,offline_days:number"},
      {"savePolicy", "PATCH", "/api/admin/policy", Json{{"chat_dms_enabled", false}},
       "chat_dms_enabled:bool"},
      // Privacy, and the board's own life cycle.
      {"erase_person", "POST", "/api/privacy/erase/{viewer}", Json::object(), ""},
      {"purge_deleted", "POST", "/api/privacy/purge", Json::object(), ""},
      {"rename_board", "PATCH", "/api/boards/{board2}", Json{{"name", "Renamed"}}, ""},
      {"archive_board", "POST", "/api/boards/{board2}/archive", Json{{"archived", true}}, ""},
      {"restore_board", "POST", "/api/boards/{board2}/archive", Json{{"archived", false}}, ""},
      {"delete_group", "DELETE", "/api/groups/{group}", null, ""},
      {"delete_column", "DELETE", "/api/columns/{column}", null, ""},
      {"delete_board", "DELETE", "/api/boards/{board2}", null, ""},
      {"list_deleted_boards", "GET", "/api/boards-deleted", null, "boards:list"},
      {"restore_deleted_board", "POST", "/api/boards/{board2}/restore", Json::object(), ""},
  };

  // Names kept so far, mapped to ids; steps may use only names kept above them.
  std::map<std::string, std::string> kept;
  // "me" and "viewer" are kept before any step: "{me}" serves the roster, people and rate routes,
  // and "{viewer}" the erase route.
  kept["me"] = call("GET", "/api/auth/me", nullptr, tok("owner")).body["id"];
  kept["viewer"] = call("GET", "/api/auth/me", nullptr, tok("viewer")).body["id"];
  for (const Step& s : steps) {
    const std::string path = fill(s.path, kept);
    // Each failure message names the client command, the method and the filled path.
    SCOPED_TRACE(std::string(s.command) + ": " + s.method + " " + path);
    // The body is filled as text, dumped, marked names replaced and parsed back, so marks nested
    // anywhere, as in the rule's trigger, are replaced; a null body is sent as null.
    const Json body = s.body.is_null() ? Json() : parse_or_null(fill(dump(s.body), kept));
    // All steps run as the owner.
    const Reply r = call(s.method, path, body, tok("owner"));
    // ASSERT stops the run at the first failing step, since later steps depend on its answer and
    // kept id.
    ASSERT_EQ(r.status, 200) << dump(r.body);
    const std::string reads = s.reads;
    // Walks reads one "key:kind" part at a time; "id:text,rel:text,size:number" gives three parts,
    // and an empty reads skips the loop.
    for (size_t at = 0; at < reads.size();) {
      // The last part has no comma after it; npos is clamped to the length, so the part ends at
      // the end of the text and at moves past it, ending the loop.
      const size_t comma = std::min(reads.find(',', at), reads.size());
      const std::string part = reads.substr(at, comma - at);
      const size_t colon = part.find(':');
      const std::string key = part.substr(0, colon);
      // The key must exist before its kind is checked.
      ASSERT_TRUE(r.body.is_object() && r.body.contains(key)) << key << " in " << dump(r.body);
      // The kind is what follows the colon, such as "list" in "boards:list".
      EXPECT_TRUE(of_kind(r.body[key], part.substr(colon + 1))) << part << ": " << dump(r.body);
      at = comma + 1;
    }
    // A step with a keep name stores the answer's id under it for later marks.
    if (*s.keep) kept[s.keep] = r.body["id"].get<std::string>();
  }
}

TEST_F(TeamClientRoutes, AnIdInAPathIsDecodedOnceAndNamesOnlyItself) {
  // A company board, owned by the owner, holding one item.
  const std::string id = make_board("owner", "company", false);
  const std::string item = add_item(id, "Row");
  std::string encoded;  // every character of the id escaped, as an encoder may
  // Every byte becomes %XX, so an id "ab" is sent as "%61%62".
  for (unsigned char ch : item) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    encoded += '%';
    // The high four bits pick the first hex digit.
    encoded += kHex[ch >> 4];
    // The low four bits pick the second.
    encoded += kHex[ch & 15];
  }
  const struct {
    const char* method;
    std::string path;
    int status;
  } cases[] = {
      {"GET", "/api/items/" + encoded + "/comments", 200},
      {"GET", "/api/items/" + item + "/comments", 200},
      // An encoded "../" stays inside the one id, which names nothing.
      {"GET", "/api/boards/..%2Fboards-deleted", 404},
      {"GET", "/api/boards/%2E%2E%2F" + id, 404},
      {"DELETE", "/api/items/..%2F..%2Fboards%2F" + id, 404},
      {"GET", "/api/files/..%2F" + id, 404},
      {"PATCH", "/api/groups/%2E%2E", 404},
      // Decoded once only: a twice-encoded id is not the id.
      {"GET", "/api/boards/%2525" + id, 404},
  };
  // Each case names its method and path on failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // PATCH is sent an empty object and the others no body, so each status reflects the path
    // alone.
    EXPECT_EQ(call(c.method, c.path, c.method == std::string("PATCH") ? Json::object() : Json(),
                   tok("owner"))
                  .status,
              c.status);
  }
  // The board and the item are still there.
  EXPECT_NE(find_by(board(id)["items"], "id", item), nullptr);
}

}  // namespace
}  // namespace velora::testing
