// Boards on the team server over HTTP: creation and reads, who may read and write what, the
// parts of a board through the program's own commands, and the board's life cycle.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace velora::testing {
namespace {

using TeamBoards = BoardTest;

TEST_F(TeamBoards, ASeededBoardIsListedAndReadWithItsTeamFields) {
  const std::string id = make_board("editor", "workspace", true, "Launch");
  // An empty id means make_board failed; stopping here keeps the list lookups below from searching
  // for an empty id and reporting misleading misses.
  ASSERT_FALSE(id.empty());

  const Reply list = call("GET", "/api/boards", nullptr, tok("editor"));
  ASSERT_EQ(list.status, 200);
  // find_by returns a pointer into the list body, or null when no board has this id; on failure
  // the whole list is dumped so the missing board's neighbours are visible.
  const Json* listed = find_by(list.body["boards"], "id", id);
  ASSERT_NE(listed, nullptr) << dump(list.body);
  EXPECT_EQ((*listed)["name"], "Launch");
  // The list carries archived as a number, so it is compared with 0 here and with 1 after
  // archiving.
  EXPECT_EQ((*listed)["archived"], 0);
  EXPECT_EQ((*listed)["description"], "");
  EXPECT_EQ((*listed)["visibility"], "workspace");
  // The creator reads back as owner with is_mine true; the same board listed to another member
  // later shows is_mine false.
  EXPECT_EQ((*listed)["your_role"], "owner");
  EXPECT_EQ((*listed)["is_mine"], true);
  EXPECT_EQ((*listed)["workspace_id"], "default");

  const Json b = board(id, "editor");
  EXPECT_EQ(b["board"]["id"], id);
  // The sequence number is already above zero at creation; a caller can pass a read's seq as since
  // to the changes feed and receive only later edits.
  EXPECT_GT(b["board"]["seq"].get<int64_t>(), 0);
  EXPECT_EQ(b["your_role"], "owner");
  // The program's default project: its groups, typed columns and sample rules, no items.
  EXPECT_EQ(b["groups"].size(), 3u);
  ASSERT_FALSE(b["columns"].empty());
  // Every column must report its type as a string, whatever kind it was created with.
  for (const Json& c : b["columns"]) EXPECT_TRUE(c["type"].is_string()) << dump(c);
  EXPECT_FALSE(b["automations"].empty());
  EXPECT_TRUE(b["items"].empty());
  // Everyone of the workspace can see it, so everyone is among its people.
  EXPECT_EQ(b["people"].size(), 4u) << dump(b["people"]);

  // A workspace the team has exactly one of.
  const Reply ws = call("GET", "/api/workspaces", nullptr, tok("viewer"));
  // The viewer, who owns no boards here, still sees the workspace, and its id matches the board's
  // workspace_id read above.
  ASSERT_EQ(ws.status, 200);
  ASSERT_EQ(ws.body["workspaces"].size(), 1u);
  EXPECT_EQ(ws.body["workspaces"][0]["id"], "default");
}

// A project's description and colour are the project's, so every member reads them, and a
// later change reaches them through the board's change log.
TEST_F(TeamBoards, AProjectsDetailsTravelWithItToEveryMember) {
  // The board is created unseeded with its own description and colour, and the reply carries the
  // new board's id.
  const Reply made = call("POST", "/api/boards",
                          Json{{"name", "Roof"},
                               {"visibility", "workspace"},
                               {"seed", false},
                               {"description", "Fix it before winter"},
                               {"color", "#E2445C"}},
                          tok("editor"));
  ASSERT_EQ(made.status, 200) << dump(made.body);
  const std::string id = made.body["id"];
  // Read by the viewer rather than the creator, which shows that workspace visibility carries the
  // description and colour to other members.
  const Json list = call("GET", "/api/boards", nullptr, tok("viewer")).body;
  const Json* listed = find_by(list["boards"], "id", id);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ((*listed)["description"], "Fix it before winter") << dump(*listed);
  EXPECT_EQ((*listed)["color"], "#E2445C");
  const Json read = board(id, "viewer");
  EXPECT_EQ(read["board"]["description"], "Fix it before winter") << dump(read["board"]);
  // since is taken before the PATCH, so the changes feed below must report the description edited
  // after this read.
  const int64_t since = read["board"]["seq"];
  ASSERT_EQ(
      call("PATCH", "/api/boards/" + id, Json{{"description", "Done by March"}}, tok("editor"))
          .status,
      200);
  // The changes feed returns the board's current fields under "board", so a client following the
  // log sees the new description without a full read.
  const Json d = call("GET", "/api/boards/" + id + "/changes?since=" + std::to_string(since),
                      nullptr, tok("viewer"))
                     .body;
  EXPECT_EQ(d["board"]["description"], "Done by March") << dump(d);
}

// Each case creates its own board, so a status in one row never depends on writes made in another.
TEST_F(TeamBoards, VisibilityAndRoleDecideReadsAndWrites) {
  // Expected HTTP statuses for one visibility and role pair: read covers the board and its changes
  // feed, write covers creating and renaming items, comment covers posting a comment.
  struct Case {
    const char* visibility;
    const char* role;
    int read;
    int write;
    int comment;
  };
  // Private boards answer non-owners with 404 rather than 403, so their existence is hidden, while
  // an admin gets 200; a commenter on a workspace board reads and comments but is refused writes.
  const Case cases[] = {
      {"private", "editor", 404, 404, 404},   {"private", "viewer", 404, 404, 404},
      {"private", "admin", 200, 200, 200},    {"workspace", "editor", 200, 200, 200},
      {"workspace", "viewer", 200, 403, 403}, {"workspace", "commenter", 200, 403, 200},
      {"company", "editor", 200, 200, 200},   {"company", "viewer", 200, 403, 403},
  };
  for (const Case& c : cases) {
    // Labels any failing expectation with its pair, such as "workspace / commenter".
    SCOPED_TRACE(std::string(c.visibility) + " / " + c.role);
    // Owned by "owner" and unseeded; the role under test is never the creator.
    const std::string id = make_board("owner", c.visibility, false);
    // The item gives the PATCH and comment calls below a real target, so their statuses come from
    // permissions rather than a missing row.
    const std::string item = add_item(id, "Seed row");
    EXPECT_EQ(call("GET", "/api/boards/" + id, nullptr, tok(c.role)).status, c.read);
    EXPECT_EQ(call("GET", "/api/boards/" + id + "/changes?since=0", nullptr, tok(c.role)).status,
              c.read);
    EXPECT_EQ(call("POST", "/api/boards/" + id + "/items", Json{{"name", "x"}}, tok(c.role)).status,
              c.write);
    EXPECT_EQ(call("PATCH", "/api/items/" + item, Json{{"name", "y"}}, tok(c.role)).status,
              c.write);
    EXPECT_EQ(
        call("POST", "/api/items/" + item + "/comments", Json{{"body", "Looks good"}}, tok(c.role))
            .status,
        c.comment);
    const Reply list = call("GET", "/api/boards", nullptr, tok(c.role));
    // A board appears in the caller's list exactly when a direct read succeeds; for example a
    // private board read as editor gives 404 and must be absent.
    EXPECT_EQ(find_by(list.body["boards"], "id", id) != nullptr, c.read == 200);
  }
  // Only a board's owner or an administrator deletes it or changes who sees it.
  const std::string id = make_board("owner", "company", false);
  // The editor can write to a company board, yet deleting it is still refused with 403 rather than
  // 404, since the board is readable to them.
  EXPECT_EQ(call("DELETE", "/api/boards/" + id, nullptr, tok("editor")).status, 403);
  EXPECT_EQ(
      call("PATCH", "/api/boards/" + id, Json{{"visibility", "private"}}, tok("editor")).status,
      403);
  // Viewers create no boards.
  EXPECT_EQ(call("POST", "/api/boards", Json{{"name", "Mine"}}, tok("viewer")).status, 403);
  // Without a session nothing at all.
  EXPECT_EQ(call("GET", "/api/boards/" + id).status, 401);
}

TEST_F(TeamBoards, RefusalsForMissingRowsAndBadBodies) {
  const std::string id = make_board("owner", "workspace", false);
  const std::string item = add_item(id, "Row");
  struct Case {
    const char* method;
    std::string path;
    Json body;
    int status;
  };
  // Unknown ids give 404, whitespace-only names and malformed bodies give 400, and a foreign
  // workspace gives 403; an unknown "builtin:" template is 400, whereas the later unprefixed
  // unknown template is 404.
  const Case cases[] = {
      {"GET", "/api/boards/nope", nullptr, 404},
      {"PATCH", "/api/items/nope", Json{{"name", "x"}}, 404},
      {"DELETE", "/api/groups/nope", nullptr, 404},
      {"PATCH", "/api/columns/nope", Json{{"title", "x"}}, 404},
      {"POST", "/api/boards", Json{{"name", "  "}}, 400},
      {"POST", "/api/boards", Json{{"name", "x"}, {"visibility", "secret"}}, 400},
      {"POST", "/api/boards", Json{{"name", "x"}, {"workspace_id", "elsewhere"}}, 403},
      {"POST", "/api/boards/" + id + "/cells", Json{{"edits", "all"}}, 400},
      {"POST", "/api/boards/" + id + "/cells",
       Json{{"edits", {{{"item_id", item}, {"column_id", "nope"}, {"value", 1}}}}}, 400},
      {"PATCH", "/api/items/" + item, Json{{"name", 5}}, 400},
      {"GET", "/api/boards/" + id + "/changes?since=abc", nullptr, 400},
      {"POST", "/api/boards/" + id + "/apply-template", Json{{"template_id", "builtin:nope"}}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Every call uses the owner's token, so each status reflects the request itself and never a
    // missing permission.
    EXPECT_EQ(call(c.method, c.path, c.body, tok("owner")).status, c.status);
  }
  // Without a session the cells' body is not judged: the session is asked for first.
  for (const Json& body : {Json("not an object"), Json{{"edits", "all"}}}) {
    EXPECT_EQ(call("POST", "/api/boards/" + id + "/cells", body).status, 401) << dump(body);
  }
  // A cell edit naming an item of another board is refused, and nothing of it is written.
  const std::string other = make_board("owner", "workspace", true);
  const std::string other_item = add_item(other, "Elsewhere");
  const Json ob = board(other);
  ASSERT_FALSE(ob["columns"].empty());
  const std::string column = ob["columns"][0]["id"];
  // The item exists and so does the column, but they belong to another board than the one in the
  // path, and that mismatch alone must yield 400.
  const Reply r = set_cells(id, {{{"item_id", other_item}, {"column_id", column}, {"value", "x"}}});
  EXPECT_EQ(r.status, 400);
  // At most 500 edits a request; the whole request is refused.
  Json edits = Json::array();
  // 501 edits all aim at the same cell, with values 0 to 500.
  for (int i = 0; i < 501; ++i) {
    edits.push_back({{"item_id", other_item}, {"column_id", column}, {"value", i}});
  }
  // One edit over the limit refuses the whole batch, so none of the 501 values is written.
  EXPECT_EQ(set_cells(other, edits).status, 400);
  // Dropping the first edit leaves exactly 500, values 1 to 500, which is at the limit and
  // accepted.
  edits.erase(edits.begin());
  EXPECT_EQ(set_cells(other, edits).status, 200);
  const Json after = board(other);
  const Json* cell = nullptr;
  // The scan keeps the last matching cell; a single cell is expected for this item and column
  // pair.
  for (const Json& c : after["cells"]) {
    if (c["item_id"] == other_item && c["column_id"] == column) cell = &c;
  }
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ((*cell)["value"], 500);  // the last edit of the batch wins
}

TEST_F(TeamBoards, GroupsColumnsItemsAndCellsGoThroughTheProgramsCommands) {
  const std::string id = make_board("editor", "workspace", false);
  // Each create call replies with the new row's id, which the later PATCH and DELETE paths use.
  Reply g =
      call("POST", "/api/boards/" + id + "/groups", Json{{"title", "Phase 1"}}, tok("editor"));
  ASSERT_EQ(g.status, 200);
  const std::string group = g.body["id"];
  // The column is created with kind "number"; the read below checks that it comes back as type.
  Reply k = call("POST", "/api/boards/" + id + "/columns",
                 Json{{"title", "Estimate"}, {"kind", "number"}}, tok("editor"));
  ASSERT_EQ(k.status, 200);
  const std::string column = k.body["id"];
  // The parent item is placed in the new group, which is why deleting the group at the end also
  // removes it.
  const std::string parent = add_item(id, "Design", "editor", group);
  // parent_id nests the child under the parent; the board read must echo it back.
  const Reply child =
      call("POST", "/api/boards/" + id + "/items",
           Json{{"name", "Sketch"}, {"group_id", group}, {"parent_id", parent}}, tok("editor"));
  ASSERT_EQ(child.status, 200);
  ASSERT_EQ(
      set_cells(id, {{{"item_id", parent}, {"column_id", column}, {"value", 8}}}, "editor").status,
      200);
  ASSERT_EQ(call("PATCH", "/api/groups/" + group, Json{{"title", "Phase A"}, {"collapsed", true}},
                 tok("editor"))
                .status,
            200);
  ASSERT_EQ(call("PATCH", "/api/columns/" + column, Json{{"title", "Days"}, {"width", 200}},
                 tok("editor"))
                .status,
            200);
  // Duplicating replies with a new item id, and that item must appear on the board beside the
  // original.
  const Reply dup = call("POST", "/api/items/" + parent + "/duplicate", nullptr, tok("editor"));
  ASSERT_EQ(dup.status, 200);

  Json b = board(id, "editor");
  const Json* col = find_by(b["columns"], "id", column);
  ASSERT_NE(col, nullptr);
  EXPECT_EQ((*col)["type"], "number");  // sent as kind, read back as type
  EXPECT_EQ((*col)["title"], "Days");
  EXPECT_EQ((*col)["width"], 200);
  EXPECT_EQ((*find_by(b["groups"], "id", group))["title"], "Phase A");
  // A collapsed flag sent as true reads back as 1.
  EXPECT_EQ((*find_by(b["groups"], "id", group))["collapsed"], 1);
  EXPECT_EQ((*find_by(b["items"], "id", child.body["id"]))["parent_id"], parent);
  EXPECT_NE(find_by(b["items"], "id", dup.body["id"]), nullptr);
  // The number written with set_cells above is stored as a cell for the parent item.
  EXPECT_NE(find_by(b["cells"], "item_id", parent), nullptr);

  // Deleted and restored through the recycle bin, as on the desktop.
  ASSERT_EQ(call("DELETE", "/api/items/" + parent, nullptr, tok("editor")).status, 200);
  // A deleted item disappears from the board read at once; the restore call brings back the same
  // id.
  EXPECT_EQ(find_by(board(id, "editor")["items"], "id", parent), nullptr);
  ASSERT_EQ(call("POST", "/api/items/" + parent + "/restore", nullptr, tok("editor")).status, 200);
  EXPECT_NE(find_by(board(id, "editor")["items"], "id", parent), nullptr);

  // The activity log names the user, not the desktop's "Me".
  const Reply act =
      call("GET", "/api/boards/" + id + "/activity?limit=5000", nullptr, tok("owner"));
  // The owner reads the log of a board the editor created and changed, so the actors checked are
  // other users' names; the limit asks for up to 5000 rows.
  ASSERT_EQ(act.status, 200);
  ASSERT_FALSE(act.body["rows"].empty());
  for (const Json& row : act.body["rows"]) EXPECT_NE(row["actor"], "Me") << dump(row);

  // Comments are the item's updates, written under the user's name.
  ASSERT_EQ(
      call("POST", "/api/items/" + parent + "/comments", Json{{"body", "On it"}}, tok("editor"))
          .status,
      200);
  // The viewer may read comments on a workspace board even though they cannot post them there.
  const Reply comments = call("GET", "/api/items/" + parent + "/comments", nullptr, tok("viewer"));
  ASSERT_EQ(comments.status, 200);
  ASSERT_EQ(comments.body["comments"].size(), 1u);
  EXPECT_EQ(comments.body["comments"][0]["body"], "On it");

  ASSERT_EQ(call("DELETE", "/api/columns/" + column, nullptr, tok("editor")).status, 200);
  // Deleting the group also takes its items with it, as the parent item's absence below shows.
  ASSERT_EQ(call("DELETE", "/api/groups/" + group, nullptr, tok("editor")).status, 200);
  b = board(id, "editor");
  EXPECT_EQ(find_by(b["columns"], "id", column), nullptr);
  EXPECT_EQ(find_by(b["groups"], "id", group), nullptr);
  EXPECT_EQ(find_by(b["items"], "id", parent), nullptr);
}

TEST_F(TeamBoards, ArchiveDeleteRestoreAndTemplates) {
  // Seeded and company-wide, so the editor can list it while it still belongs to the owner.
  const std::string id = make_board("owner", "company", true);
  ASSERT_EQ(call("PATCH", "/api/boards/" + id,
                 Json{{"name", "Renamed"}, {"description", "Q3 launch"}}, tok("owner"))
                .status,
            200);
  // archived is set explicitly to true in the body, which suggests the same call can also take
  // false.
  ASSERT_EQ(
      call("POST", "/api/boards/" + id + "/archive", Json{{"archived", true}}, tok("owner")).status,
      200);
  // Listed to the editor: an archived board stays in the list, carrying the renamed fields, and
  // is_mine is false for a non-creator.
  Json listed =
      *find_by(call("GET", "/api/boards", nullptr, tok("editor")).body["boards"], "id", id);
  EXPECT_EQ(listed["archived"], 1);
  EXPECT_EQ(listed["description"], "Q3 launch");
  EXPECT_EQ(listed["name"], "Renamed");
  EXPECT_EQ(listed["is_mine"], false);

  // After deletion the board reads as 404 and leaves the normal list, but appears in the owner's
  // deleted list and not in the editor's.
  ASSERT_EQ(call("DELETE", "/api/boards/" + id, nullptr, tok("owner")).status, 200);
  EXPECT_EQ(call("GET", "/api/boards/" + id, nullptr, tok("owner")).status, 404);
  EXPECT_EQ(find_by(call("GET", "/api/boards", nullptr, tok("owner")).body["boards"], "id", id),
            nullptr);
  const Reply deleted = call("GET", "/api/boards-deleted", nullptr, tok("owner"));
  ASSERT_NE(find_by(deleted.body["boards"], "id", id), nullptr) << dump(deleted.body);
  EXPECT_EQ(
      find_by(call("GET", "/api/boards-deleted", nullptr, tok("editor")).body["boards"], "id", id),
      nullptr);
  // Restore takes an empty object body, and afterwards the board reads again.
  ASSERT_EQ(call("POST", "/api/boards/" + id + "/restore", Json::object(), tok("owner")).status,
            200);
  EXPECT_EQ(call("GET", "/api/boards/" + id, nullptr, tok("owner")).status, 200);

  // A built-in template replaces the board's content with the program's own.
  const Json before = board(id);
  // With replace true, every group present before the template must be gone afterwards, while the
  // template brings groups of its own.
  ASSERT_EQ(call("POST", "/api/boards/" + id + "/apply-template",
                 Json{{"template_id", "builtin:agile"}, {"replace", true}}, tok("owner"))
                .status,
            200);
  const Json after = board(id);
  for (const Json& g : before["groups"])
    EXPECT_EQ(find_by(after["groups"], "id", g["id"]), nullptr);
  EXPECT_FALSE(after["groups"].empty());
  // A template id without the "builtin:" prefix that matches nothing is 404, whereas an unknown
  // built-in name earlier gave 400.
  EXPECT_EQ(call("POST", "/api/boards/" + id + "/apply-template",
                 Json{{"template_id", "no-such-template"}}, tok("owner"))
                .status,
            404);
}

}  // namespace
}  // namespace velora::testing
