// The rest of a board's routes over HTTP: views, rules run by the server, dependencies with
// the program's scheduler, baselines, costs, records, files, search, and the user's and
// company's own settings.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace velora::testing {
namespace {

// A board with one group, a status, a text and a timeline column, and two items.
struct Small {
  std::string id, group, status, text, timeline, a, b;
};

class TeamBoardPartsTest : public BoardTest {
 protected:
  // Wraps call with POST and the token for the named role, so tests pick a caller by role instead
  // of handling tokens.
  Reply post(const std::string& path, const std::string& role, const Json& body) {
    return call("POST", path, body, tok(role));
  }
  // Builds the board as the owner and reads each new id from its reply's "id". The group is made
  // before the items because add_item is given s.group.
  Small small() {
    Small s;
    s.id = make_board("owner", "workspace", false, "Small");
    s.group = post("/api/boards/" + s.id + "/groups", "owner", Json{{"title", "G"}}).body["id"];
    s.status = post("/api/boards/" + s.id + "/columns", "owner",
                    Json{{"title", "Status"}, {"kind", "status"}})
                   .body["id"];
    s.text =
        post("/api/boards/" + s.id + "/columns", "owner", Json{{"title", "Flag"}, {"kind", "text"}})
            .body["id"];
    s.timeline = post("/api/boards/" + s.id + "/columns", "owner",
                      Json{{"title", "Dates"}, {"kind", "timeline"}})
                     .body["id"];
    s.a = add_item(s.id, "Alpha task", "owner", s.group);
    s.b = add_item(s.id, "Beta task", "owner", s.group);
    return s;
  }
  // Scans every cell of a board bundle in turn and returns a pointer into that bundle, so the
  // bundle must outlive the pointer. Returns nullptr when no cell exists for the pair, which tests
  // use to mean the value was never written.
  const Json* cell(const Json& bundle, const std::string& item, const std::string& column) {
    for (const Json& c : bundle["cells"]) {
      if (c["item_id"] == item && c["column_id"] == column) return &c;
    }
    return nullptr;
  }
};

// An editor makes the rule and also makes the triggering edit, and the server writes the answering
// cell.
TEST_F(TeamBoardPartsTest, ARuleFiresOnTheServerWhoeverMakesTheChange) {
  const Small s = small();
  const Reply rule =
      post("/api/boards/" + s.id + "/automations", "editor",
           Json{{"name", "Flag when done"},
                {"trigger", {{"on", "column_changed"}, {"column", s.status}, {"to", "Done"}}},
                {"actions", {{{"type", "set_column"}, {"column", s.text}, {"value", "shipped"}}}}});
  ASSERT_EQ(rule.status, 200) << dump(rule.body);
  const Reply listed = call("GET", "/api/boards/" + s.id + "/automations", nullptr, tok("viewer"));
  ASSERT_EQ(listed.body["automations"].size(), 1u);
  EXPECT_EQ(listed.body["automations"][0]["enabled"], true);
  // Only checks that the key is present, not what it holds.
  EXPECT_TRUE(listed.body["automations"][0].contains("last_swept_at"));

  // Moving item a's status to Done is what the rule's trigger watches for.
  ASSERT_EQ(
      set_cells(s.id, {{{"item_id", s.a}, {"column_id", s.status}, {"value", "Done"}}}, "editor")
          .status,
      200);
  // Read straight after the edit's reply with no wait, so the rule's write is expected to be
  // visible by then.
  const Json fired = board(s.id);
  const Json* flagged = cell(fired, s.a, s.text);
  ASSERT_NE(flagged, nullptr);
  EXPECT_EQ((*flagged)["value"], "shipped");
  // The activity log names who made the edit, and the rule for what it did in answer.
  const Json rows =
      call("GET", "/api/boards/" + s.id + "/activity?limit=3", nullptr, tok("owner")).body["rows"];
  // The newest row comes first. With limit=3, row 0 is the rule's write to the text column and row
  // 1 is the editor's status edit that caused it.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0]["actor"], "Automation") << dump(rows);
  EXPECT_EQ(rows[0]["field"], s.text);
  EXPECT_EQ(rows[1]["actor"], "Editor User") << dump(rows);

  // Switched off, it no longer fires.
  const std::string rule_id = rule.body["id"];
  // The PATCH sends the full rule definition again, with enabled set to false.
  ASSERT_EQ(
      call("PATCH", "/api/automations/" + rule_id,
           Json{{"name", "Flag when done"},
                {"trigger", {{"on", "column_changed"}, {"column", s.status}, {"to", "Done"}}},
                {"actions", {{{"type", "set_column"}, {"column", s.text}, {"value", "shipped"}}}},
                {"enabled", false}},
           tok("editor"))
          .status,
      200);
  // Uses set_cells' default caller. Item b moving to Done would have fired the rule if it were
  // still enabled.
  ASSERT_EQ(
      set_cells(s.id, {{{"item_id", s.b}, {"column_id", s.status}, {"value", "Done"}}}).status,
      200);
  // nullptr means no text cell was ever written for b, not just an empty value.
  EXPECT_EQ(cell(board(s.id), s.b, s.text), nullptr);
  // A viewer cannot delete the rule, but the editor can, after which the board lists no rules.
  EXPECT_EQ(call("DELETE", "/api/automations/" + rule_id, nullptr, tok("viewer")).status, 403);
  EXPECT_EQ(call("DELETE", "/api/automations/" + rule_id, nullptr, tok("editor")).status, 200);
  EXPECT_TRUE(call("GET", "/api/boards/" + s.id + "/automations", nullptr, tok("owner"))
                  .body["automations"]
                  .empty());
}

TEST_F(TeamBoardPartsTest, ViewsDependenciesBaselinesAndCosts) {
  const Small s = small();
  // The kanban view is grouped by the status column through its config.
  const Reply view =
      post("/api/boards/" + s.id + "/views", "editor",
           Json{{"name", "Kanban"}, {"kind", "kanban"}, {"config", {{"by", s.status}}}});
  ASSERT_EQ(view.status, 200);
  Reply views = call("GET", "/api/boards/" + s.id + "/views", nullptr, tok("viewer"));
  const Json* v = find_by(views.body["views"], "id", view.body["id"]);
  ASSERT_NE(v, nullptr) << dump(views.body);
  EXPECT_EQ((*v)["kind"], "kanban");
  // The view made by the editor is deleted by the editor.
  ASSERT_EQ(
      call("DELETE", "/api/views/" + view.body["id"].get<std::string>(), nullptr, tok("editor"))
          .status,
      200);

  // A finish-to-start link from a to b with a lag of 1.
  const Reply dep = post("/api/deps", "editor",
                         Json{{"pred_id", s.a}, {"succ_id", s.b}, {"type", "FS"}, {"lag", 1}});
  ASSERT_EQ(dep.status, 200) << dump(dep.body);
  Json b = board(s.id);
  ASSERT_EQ(b["deps"].size(), 1u);
  EXPECT_EQ(b["deps"][0]["pred_id"], s.a);
  // A viewer cannot add a link, here tried in the reverse direction, so the board keeps its single
  // link.
  EXPECT_EQ(post("/api/deps", "viewer", Json{{"pred_id", s.b}, {"succ_id", s.a}}).status, 403);
  // A schedule read is anyone's; it is the program's scheduler's answer.
  const Reply sched = post("/api/boards/" + s.id + "/schedule", "viewer",
                           Json{{"timeline_column", s.timeline}, {"write_back", false}});
  EXPECT_EQ(sched.status, 200) << dump(sched.body);
  // A link is removed by its pair of item ids sent to a POST route, not by an id of its own.
  ASSERT_EQ(post("/api/deps/remove", "editor", Json{{"pred_id", s.a}, {"succ_id", s.b}}).status,
            200);
  EXPECT_TRUE(board(s.id)["deps"].empty());

  const Reply base = post("/api/boards/" + s.id + "/baselines", "editor",
                          Json{{"name", "Plan"}, {"note", "before"}});
  ASSERT_EQ(base.status, 200) << dump(base.body);
  const std::string base_id = base.body["id"];
  const Reply bases = call("GET", "/api/boards/" + s.id + "/baselines", nullptr, tok("viewer"));
  ASSERT_EQ(bases.body["baselines"].size(), 1u);
  // A baseline's variance is readable while it exists and answers 404 once it is deleted.
  EXPECT_EQ(call("GET", "/api/baselines/" + base_id + "/variance", nullptr, tok("viewer")).status,
            200);
  EXPECT_EQ(call("DELETE", "/api/baselines/" + base_id, nullptr, tok("editor")).status, 200);
  EXPECT_EQ(call("GET", "/api/baselines/" + base_id + "/variance", nullptr, tok("viewer")).status,
            404);

  // The budget is set with PUT and a currency, and the costs reply is then checked for the amount.
  ASSERT_EQ(call("PUT", "/api/boards/" + s.id + "/budget",
                 Json{{"budget", 1200}, {"currency", "EUR"}}, tok("editor"))
                .status,
            200);
  const Reply costs = call("GET", "/api/boards/" + s.id + "/costs", nullptr, tok("viewer"));
  ASSERT_EQ(costs.status, 200);
  // A loose check: it only looks for "1200" anywhere in the serialized costs reply, whatever field
  // holds it.
  EXPECT_NE(dump(costs.body).find("1200"), std::string::npos) << dump(costs.body);
  // Logged time takes fractional seconds.
  EXPECT_EQ(
      post("/api/items/" + s.a + "/time", "editor", Json{{"seconds", 90.4}, {"note", "x"}}).status,
      200);
}

TEST_F(TeamBoardPartsTest, ContactsAndRaidWithTheirUpdates) {
  const Small s = small();
  const Reply contact = post("/api/boards/" + s.id + "/contacts", "editor",
                             Json{{"name", "Ada"}, {"company", "Acme"}});
  ASSERT_EQ(contact.status, 200) << dump(contact.body);
  const std::string cid = contact.body["id"];
  // The PATCH sends both fields, the changed name and the unchanged company.
  ASSERT_EQ(call("PATCH", "/api/contacts/" + cid, Json{{"name", "Ada L."}, {"company", "Acme"}},
                 tok("editor"))
                .status,
            200);
  Reply list = call("GET", "/api/boards/" + s.id + "/contacts", nullptr, tok("viewer"));
  ASSERT_EQ(list.body["contacts"].size(), 1u);
  EXPECT_EQ(list.body["contacts"][0]["name"], "Ada L.");
  // A viewer's delete is refused, so the contact stays.
  EXPECT_EQ(call("DELETE", "/api/contacts/" + cid, nullptr, tok("viewer")).status, 403);

  // A RAID entry of kind risk, with a numeric impact.
  const Reply risk = post("/api/boards/" + s.id + "/raid", "editor",
                          Json{{"kind", "risk"}, {"title", "Supplier late"}, {"impact", 4}});
  ASSERT_EQ(risk.status, 200) << dump(risk.body);
  const std::string rid = risk.body["id"];
  // Commenters add updates to an entry, but do not change it.
  EXPECT_EQ(post("/api/raid/" + rid + "/updates", "commenter", Json{{"body", "Chased"}}).status,
            200);
  // A commenter may add an update to the entry but gets 403 when changing the entry itself.
  EXPECT_EQ(call("PATCH", "/api/raid/" + rid, Json{{"title", "x"}}, tok("commenter")).status, 403);
  const Reply updates = call("GET", "/api/raid/" + rid + "/updates", nullptr, tok("viewer"));
  ASSERT_EQ(updates.body["updates"].size(), 1u);
  // An update is deleted through its own route, by the id taken from the update list.
  EXPECT_EQ(
      call("DELETE", "/api/raid-updates/" + updates.body["updates"][0]["id"].get<std::string>(),
           nullptr, tok("editor"))
          .status,
      200);
  // Deleting the entry leaves the board's RAID list empty.
  EXPECT_EQ(call("DELETE", "/api/raid/" + rid, nullptr, tok("editor")).status, 200);
  EXPECT_TRUE(
      call("GET", "/api/boards/" + s.id + "/raid", nullptr, tok("owner")).body["raid"].empty());
}

TEST_F(TeamBoardPartsTest, SearchFindsOnlyWhatTheUserCanSeeWithMarkedWords) {
  const Small s = small();
  // A private board made by the owner, whose item the editor must not find.
  const std::string hidden = make_board("owner", "private", false);
  add_item(hidden, "Alpha secret");
  // The lowercase prefix "alph" matches "Alpha task" but not "Beta task". The private board's
  // "Alpha secret" is left out for the editor, so exactly one result is expected.
  const Reply r = call("GET", "/api/search?q=alph", nullptr, tok("editor"));
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body["results"].size(), 1u) << dump(r.body);
  const Json& hit = r.body["results"][0];
  EXPECT_EQ(hit["kind"], "item");
  EXPECT_EQ(hit["item_id"], s.a);
  EXPECT_EQ(hit["board_id"], s.id);
  // The snippet wraps the matched word in mark tags and keeps its original case.
  EXPECT_NE(hit["snippet"].get<std::string>().find("[[mark]]Alpha[[/mark]]"), std::string::npos)
      << dump(hit);
  // Query syntax is only text.
  EXPECT_EQ(call("GET", "/api/search?q=%22a%20OR%20*", nullptr, tok("editor")).status, 200);
  // The owner (an administrator) sees both; a board narrows it.
  EXPECT_EQ(call("GET", "/api/search?q=alpha", nullptr, tok("owner")).body["results"].size(), 2u);
  // Adding board= narrows the owner's two hits to the one on the private board.
  EXPECT_EQ(call("GET", "/api/search?q=alpha&board=" + hidden, nullptr, tok("owner"))
                .body["results"]
                .size(),
            1u);
  // The control API's seeded board is searchable as a board made through the routes.
  const std::string seeded = call("POST", "/__test/seed-board", Json{{"items", 3}}).body["id"];
  // Scoped to the seeded board, the query must give exactly one hit, named Item 2.
  const Reply found =
      call("GET", "/api/search?q=note%20for%20item%201&board=" + seeded, nullptr, tok("editor"));
  ASSERT_EQ(found.body["results"].size(), 1u) << dump(found.body);
  EXPECT_EQ(found.body["results"][0]["name"], "Item 2");  // cells are searched too
}

TEST_F(TeamBoardPartsTest, FilesGoUpAsBase64AndComeBackAsBytes) {
  const Small s = small();
  // The name holds double quotes and a space, which the download header must escape.
  const Reply up = post("/api/boards/" + s.id + "/files", "editor",
                        Json{{"name", "plan \"v2\".pdf"}, {"data", "AAECAwD/"}});
  ASSERT_EQ(up.status, 200) << dump(up.body);
  const std::string id = up.body["id"];
  // rel is the string "srv:" followed by the file id.
  EXPECT_EQ(up.body["rel"], "srv:" + id);
  // Size counts the decoded bytes, matching the six bytes compared after the download.
  EXPECT_EQ(up.body["size"], 6);

  // Uses the HTTP client directly so the body comes back as raw bytes, not parsed as JSON.
  auto c = server().client();
  auto r = c.Get("/api/files/" + id, {{"Authorization", "Bearer " + tok("viewer")}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // The string is built with an explicit length because it holds NUL bytes, which would end a C
  // string early.
  EXPECT_EQ(r->body, std::string("\x00\x01\x02\x03\x00\xff", 6));
  // Read as sent: the client library decodes header values.
  const std::string raw = raw_exchange(
      server().port(),
      "GET /api/files/" + id + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server().port()) +
          "\r\nAuthorization: Bearer " + tok("viewer") + "\r\nConnection: close\r\n\r\n");
  // The plain filename replaces each quote with an underscore. filename* carries the exact name as
  // percent-encoded UTF-8, per the RFC 5987 form.
  EXPECT_NE(raw.find("\r\nContent-Disposition: attachment; filename=\"plan _v2_.pdf\"; "
                     "filename*=UTF-8''plan%20%22v2%22.pdf\r\n"),
            std::string::npos)
      << raw;

  // A viewer is refused even with empty data.
  EXPECT_EQ(
      post("/api/boards/" + s.id + "/files", "viewer", Json{{"name", "a"}, {"data", ""}}).status,
      403);
  // "!!" is not valid base64, so an editor's upload is rejected with 400.
  EXPECT_EQ(
      post("/api/boards/" + s.id + "/files", "editor", Json{{"name", "a"}, {"data", "!!"}}).status,
      400);
  // After deletion the file answers 404.
  EXPECT_EQ(call("DELETE", "/api/files/" + id, nullptr, tok("editor")).status, 200);
  EXPECT_EQ(call("GET", "/api/files/" + id, nullptr, tok("editor")).status, 404);
}

TEST_F(TeamBoardPartsTest, PreferencesBrandingPolicyAndPrivacy) {
  // A user with no preferences gets an empty object, not null.
  EXPECT_EQ(call("GET", "/api/me/prefs", nullptr, tok("editor")).body["prefs"], Json::object());
  // The value is a string holding JSON text and comes back exactly as sent.
  ASSERT_EQ(
      post("/api/me/prefs", "editor", Json{{"key", "velora.favourites"}, {"value", "[\"b1\"]"}})
          .status,
      200);
  EXPECT_EQ(call("GET", "/api/me/prefs", nullptr, tok("editor")).body["prefs"]["velora.favourites"],
            "[\"b1\"]");
  // Preferences are per user, so the viewer does not see the editor's key.
  EXPECT_EQ(call("GET", "/api/me/prefs", nullptr, tok("viewer")).body["prefs"], Json::object());
  // A null value removes the key, leaving the editor's preferences empty again.
  ASSERT_EQ(post("/api/me/prefs", "editor", Json{{"key", "velora.favourites"}, {"value", nullptr}})
                .status,
            200);
  EXPECT_EQ(call("GET", "/api/me/prefs", nullptr, tok("editor")).body["prefs"], Json::object());

  // An editor reads the branding with an empty dark logo and can_edit false.
  const Reply brand = call("GET", "/api/branding", nullptr, tok("editor"));
  EXPECT_EQ(brand.body["logo_dark"], "");
  EXPECT_EQ(brand.body["can_edit"], false);

  Reply policy = call("GET", "/api/policy", nullptr, tok("editor"));
  EXPECT_EQ(policy.body["chat_enabled"], true);
  EXPECT_EQ(policy.body["can_edit"], false);
  // Only an admin may change policy. The admin's non-boolean chat_enabled is rejected with 400.
  EXPECT_EQ(call("PATCH", "/api/admin/policy", Json{{"chat_enabled", false}}, tok("editor")).status,
            403);
  EXPECT_EQ(call("PATCH", "/api/admin/policy", Json{{"chat_enabled", "no"}}, tok("admin")).status,
            400);
  // An unknown key next to a valid one does not fail the request, but it is dropped: the policy
  // read back has no "x".
  ASSERT_EQ(
      call("PATCH", "/api/admin/policy", Json{{"chat_enabled", false}, {"x", 1}}, tok("admin"))
          .status,
      200);
  policy = call("GET", "/api/policy", nullptr, tok("viewer"));
  EXPECT_EQ(policy.body["chat_enabled"], false);
  EXPECT_FALSE(policy.body.contains("x"));

  // Purging and erasing personal data are refused for an editor, and purge succeeds for an admin.
  EXPECT_EQ(post("/api/privacy/purge", "editor", Json::object()).status, 403);
  EXPECT_EQ(post("/api/privacy/erase/someone", "editor", Json::object()).status, 403);
  EXPECT_EQ(post("/api/privacy/purge", "admin", Json::object()).status, 200);

  // People are the users: each sets their own capacity, an administrator anyone's rate.
  const std::string me = call("GET", "/api/auth/me", nullptr, tok("editor")).body["id"];
  const std::string other = call("GET", "/api/auth/me", nullptr, tok("viewer")).body["id"];
  // Users may set their own capacity_hours but get 403 for another user's.
  EXPECT_EQ(call("PATCH", "/api/people/" + me, Json{{"capacity_hours", 30}}, tok("editor")).status,
            200);
  EXPECT_EQ(
      call("PATCH", "/api/people/" + other, Json{{"capacity_hours", 1}}, tok("editor")).status,
      403);
  // Rates are admin-only, even on the caller's own id.
  EXPECT_EQ(call("PUT", "/api/rates/" + me, Json{{"rate", 50}}, tok("editor")).status, 403);
  EXPECT_EQ(call("PUT", "/api/rates/" + me, Json{{"rate", 50}}, tok("admin")).status, 200);
  // A fresh company board lists people with the capacity the editor set earlier. 30 comes back as
  // the number 30.0.
  const std::string id = make_board("owner", "company", false);
  const Json people = board(id)["people"];
  const Json* person = find_by(people, "id", me);
  ASSERT_NE(person, nullptr);
  EXPECT_EQ((*person)["capacity_hours"], 30.0);

  // The roster: users of the team (named from their account) and outsiders.
  const std::string roster = "/api/boards/" + id + "/roster";
  // A team member is added by user_id alone, and the roster takes the name from the account.
  ASSERT_EQ(post(roster, "editor", Json{{"user_id", me}}).status, 200);
  // An outsider has no user_id and is given a name, email and capacity directly.
  const Reply outsider =
      post(roster, "editor",
           Json{{"name", "Contractor"}, {"email", "c@x.test"}, {"capacity_hours", 20}});
  ASSERT_EQ(outsider.status, 200);
  EXPECT_EQ(post(roster, "viewer", Json{{"name", "x"}}).status, 403);
  // An unknown user_id answers 404.
  EXPECT_EQ(post(roster, "editor", Json{{"user_id", "nobody"}}).status, 404);
  Reply list = call("GET", roster, nullptr, tok("viewer"));
  // Rows come back in the order they were added: the member, then the outsider with 20 hours.
  ASSERT_EQ(list.body["roster"].size(), 2u);
  EXPECT_EQ(list.body["roster"][0]["name"], "Editor User");
  EXPECT_EQ(list.body["roster"][1]["capacity_hours"], 20.0);
  // Roster rows are deleted by their own id, leaving one row.
  ASSERT_EQ(call("DELETE", "/api/roster/" + outsider.body["id"].get<std::string>(), nullptr,
                 tok("editor"))
                .status,
            200);
  EXPECT_EQ(call("GET", roster, nullptr, tok("viewer")).body["roster"].size(), 1u);
}

TEST_F(TeamBoardPartsTest, NotesAreEachUsersOwnAndTheirRemindersReachTheirOwner) {
  // Converts the server's seconds to milliseconds and steps 5 s back, so the reminder is already
  // due. For example, server_now_s() = 1000 gives 995000.
  const int64_t past = server_now_s() * 1000 - 5000;
  const Reply mine =
      post("/api/notes", "editor", Json{{"title", "Call supplier"}, {"reminder_at", past}});
  ASSERT_EQ(mine.status, 200) << dump(mine.body);
  const std::string id = mine.body["id"];
  ASSERT_EQ(post("/api/notes", "viewer", Json{{"title", "Viewer's own"}}).status, 200);

  // Each user lists only their own notes: one each.
  EXPECT_EQ(call("GET", "/api/notes", nullptr, tok("editor")).body["notes"].size(), 1u);
  const Reply theirs = call("GET", "/api/notes", nullptr, tok("viewer"));
  ASSERT_EQ(theirs.body["notes"].size(), 1u);
  EXPECT_EQ(theirs.body["notes"][0]["title"], "Viewer's own");
  // Another user's note is not there to change.
  EXPECT_EQ(call("PATCH", "/api/notes/" + id, Json{{"pinned", true}}, tok("viewer")).status, 404);
  // Posting with someone else's note id does not take that note over; it answers 404.
  EXPECT_EQ(post("/api/notes", "viewer", Json{{"id", id}, {"title", "mine now"}}).status, 404);

  // The viewer's due check claims the editor's reminder, which waits for the editor.
  EXPECT_TRUE(post("/api/notes/due", "viewer", Json::object()).body["claimed"].empty());
  // The editor's first due check claims the reminder and the second claims nothing, so each
  // reminder is claimed once.
  const Reply due = post("/api/notes/due", "editor", Json::object());
  ASSERT_EQ(due.body["claimed"].size(), 1u) << dump(due.body);
  EXPECT_EQ(due.body["claimed"][0]["id"], id);
  EXPECT_TRUE(post("/api/notes/due", "editor", Json::object()).body["claimed"].empty());

  // Deleting and purging touch only the user's own.
  ASSERT_EQ(call("PATCH", "/api/notes/" + id, Json{{"deleted", true}}, tok("editor")).status, 200);
  EXPECT_EQ(call("GET", "/api/notes/deleted", nullptr, tok("editor")).body["notes"].size(), 1u);
  // Purge counts only the caller's own deleted notes: 0 for the viewer, 1 for the editor.
  EXPECT_EQ(post("/api/notes/purge", "viewer", Json::object()).body["purged"], 0);
  EXPECT_EQ(post("/api/notes/purge", "editor", Json::object()).body["purged"], 1);
  EXPECT_TRUE(call("GET", "/api/notes/deleted", nullptr, tok("editor")).body["notes"].empty());

  // Programmes are the team's; viewers only read them.
  EXPECT_EQ(post("/api/programmes", "viewer", Json{{"programme", {{"name", "P"}}}}).status, 403);
  const Reply prog =
      post("/api/programmes", "editor", Json{{"programme", {{"name", "Portfolio"}}}});
  ASSERT_EQ(prog.status, 200) << dump(prog.body);
  EXPECT_EQ(call("GET", "/api/programmes", nullptr, tok("viewer")).body["programmes"].size(), 1u);
}

TEST_F(TeamBoardPartsTest, TemplatesArePersonalUntilAnAdministratorPublishesThem) {
  const Small s = small();
  // An editor cannot save a template straight to company visibility.
  EXPECT_EQ(post("/api/boards/" + s.id + "/templates", "editor",
                 Json{{"name", "Ours"}, {"visibility", "company"}})
                .status,
            403);
  // Without a visibility the template is personal to its maker.
  const Reply saved = post("/api/boards/" + s.id + "/templates", "editor", Json{{"name", "Mine"}});
  ASSERT_EQ(saved.status, 200) << dump(saved.body);
  const std::string id = saved.body["id"];
  Reply list = call("GET", "/api/templates", nullptr, tok("editor"));
  ASSERT_EQ(list.body["templates"].size(), 1u);
  EXPECT_EQ(list.body["templates"][0]["visibility"], "personal");
  EXPECT_EQ(list.body["templates"][0]["mine"], true);
  EXPECT_EQ(list.body["can_publish"], false);
  // A viewer sees none of the editor's personal templates.
  EXPECT_TRUE(call("GET", "/api/templates", nullptr, tok("viewer")).body["templates"].empty());
  // Not the viewer's to use while personal.
  const std::string target = make_board("owner", "company", false);
  // Even the owner gets 404 applying another user's personal template.
  EXPECT_EQ(post("/api/boards/" + target + "/apply-template", "owner",
                 Json{{"template_id", id}, {"replace", true}})
                .status,
            404);

  EXPECT_EQ(
      call("PATCH", "/api/templates/" + id, Json{{"visibility", "company"}}, tok("editor")).status,
      403);
  // Publishing is changing visibility to company, which only an admin may do.
  ASSERT_EQ(
      call("PATCH", "/api/templates/" + id, Json{{"visibility", "company"}}, tok("admin")).status,
      200);
  list = call("GET", "/api/templates", nullptr, tok("viewer"));
  ASSERT_EQ(list.body["templates"].size(), 1u);
  // Once published the viewer sees the template but cannot manage it.
  EXPECT_EQ(list.body["templates"][0]["can_manage"], false);
  // replace true applies the template over the target board. The Status column made by small()
  // should then appear there.
  ASSERT_EQ(post("/api/boards/" + target + "/apply-template", "owner",
                 Json{{"template_id", id}, {"replace", true}})
                .status,
            200);
  const Json applied = board(target);
  EXPECT_NE(find_by(applied["columns"], "title", "Status"), nullptr) << dump(applied["columns"]);

  // Hides a built-in template by key. The reply lists every hidden key, here only "crm".
  const Reply hidden = post("/api/template-builtins", "admin",
                            Json{{"kind", "board"}, {"key", "crm"}, {"hidden", true}});
  EXPECT_EQ(hidden.body["hidden"], Json::array({"crm"}));
  // An editor cannot hide built-ins.
  EXPECT_EQ(post("/api/template-builtins", "editor", Json{{"key", "crm"}}).status, 403);
  EXPECT_EQ(call("GET", "/api/templates", nullptr, tok("viewer")).body["hidden_builtins"],
            Json::array({"crm"}));
  // The viewer cannot delete the now-company template, but the editor who made it can.
  EXPECT_EQ(call("DELETE", "/api/templates/" + id, nullptr, tok("viewer")).status, 403);
  EXPECT_EQ(call("DELETE", "/api/templates/" + id, nullptr, tok("editor")).status, 200);

  // Document templates are sent wrapped in a "template" object.
  const Reply doc = post("/api/doc-templates", "editor",
                         Json{{"template", {{"name", "Charter"}, {"body", "<p>x</p>"}}}});
  ASSERT_EQ(doc.status, 200) << dump(doc.body);
  const Reply docs = call("GET", "/api/doc-templates", nullptr, tok("editor"));
  ASSERT_EQ(docs.body["templates"].size(), 1u);
  EXPECT_EQ(docs.body["templates"][0]["name"], "Charter");
  // An editor's document template is not listed for a viewer.
  EXPECT_TRUE(call("GET", "/api/doc-templates", nullptr, tok("viewer")).body["templates"].empty());
  EXPECT_EQ(call("DELETE", "/api/doc-templates/" + doc.body["id"].get<std::string>(), nullptr,
                 tok("editor"))
                .status,
            200);
}

}  // namespace
}  // namespace velora::testing
