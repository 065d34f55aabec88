/*
 * Tests the board commands for creating, reading, listing, renaming, archiving, restoring and
 * deleting boards, through a test app whose share revoker is swapped for one that records board
 * ids. Some tests also swap in a seeder or a folder mover that fails. Commands go through call and
 * are checked with ok and err. The database is read and written directly with count and exec, and
 * the project files folder is inspected on disk. Together these check what each command leaves
 * behind or leaves untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "commands/board_fixture.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "portability/project_folders.h"
#include "seed/seed.h"
#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;
using testing::call;

// Every command that changes a board gives this text for an id with no row.
const char* const kNotFound = "That project could not be found. It may already have been purged.";

// Records a failure when the command failed, and gives back empty JSON so the test can go on.
Json ok(const CommandResult& r) {
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : Json();
}

// Records a failure when the command succeeded, and gives back an empty string in that case.
std::string err(const CommandResult& r) {
  EXPECT_FALSE(r.ok()) << dump(r.value());
  return r.ok() ? std::string() : r.error();
}

// Binds the argument as parameter 1 only when it is non-empty, so queries without a placeholder
// are called without it. The result of step is not checked; the first column is read as an
// integer.
int64_t count(App& app, const std::string& sql, const std::string& arg = {}) {
  auto db = app.db->lock();
  Stmt st = db->prepare(sql);
  if (!arg.empty()) st.bind(1, arg);
  st.step();
  return st.i64(0);
}

// Runs a whole script that may hold several statements, as the bundle test does.
void exec(App& app, const std::string& sql) {
  auto db = app.db->lock();
  db->exec(sql);
}

// Records the boards whose share links were withdrawn.
class RecordingRevoker final : public ShareRevoker {
 public:
  // Copies the id into an owned string, since the view may not outlive the call.
  void revoke_board_shares(DbState&, std::string_view board_id) override {
    revoked.emplace_back(board_id);
  }
  std::vector<std::string> revoked;
};

class BoardsTest : public ::testing::Test {
 protected:
  void SetUp() override { start(default_services()); }
  // The old app is destroyed before a new one is made on the same folder. A fresh revoker each
  // time keeps recordings from one start out of the next.
  void start(Services s) {
    app.reset();
    revoker = std::make_shared<RecordingRevoker>();
    s.revoker = revoker;
    app = testing::make_app(dir.path(), std::move(s));
  }
  // The name is written last, so it overrides any name already in extra.
  std::string create(const std::string& name, Json extra = Json::object()) {
    extra["name"] = name;
    return ok(call(*app, "create_board", extra)).get<std::string>();
  }
  int64_t audit_rows(const std::string& board_id) {
    return count(*app, "SELECT COUNT(*) FROM audit WHERE board_id=?1", board_id);
  }
  Json board_row(const std::string& id) {
    return ok(call(*app, "get_board", {{"boardId", id}}))["board"];
  }
  // Where project folders live under the test folder; archived ones sit in its Archived Projects
  // subfolder.
  fs::path files_root() const { return dir.path() / "data" / "files"; }

  testing::TempDir dir;
  std::shared_ptr<RecordingRevoker> revoker;
  std::unique_ptr<App> app;
};

TEST_F(BoardsTest, ScaffoldedBoardGetsTheDefaultProject) {
  // Scaffolding is not switched off here, so the default project is seeded.
  const std::string id = create("Website", {{"visibility", "team"}});
  const Json b = ok(call(*app, "get_board", {{"boardId", id}}));

  const Json& board = b["board"];
  EXPECT_EQ(board["name"], "Website");
  EXPECT_EQ(board["icon"], "📋");
  EXPECT_EQ(board["color"], "#56C271");
  EXPECT_EQ(board["kind"], "project");
  EXPECT_EQ(board["description"], "");
  EXPECT_EQ(board["archived"], 0);
  // A new board has never been changed, so both times are the same.
  EXPECT_EQ(board["created_at"], board["updated_at"]);

  std::vector<std::string> titles;
  for (const Json& c : b["columns"]) titles.push_back(c["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"Owner", "Status", "Priority", "Timeline", "Due Date",
                                              "Est. Hours", "Rate", "Cost", "Progress", "Tags",
                                              "Files", "Depends On"}));
  std::vector<std::string> groups;
  for (const Json& g : b["groups"]) groups.push_back(g["title"]);
  EXPECT_EQ(groups, (std::vector<std::string>{"Phase 1 · Discovery", "Phase 2 · Build",
                                              "Phase 3 · Launch"}));
  EXPECT_EQ(b["automations"].size(), 3u);
  EXPECT_TRUE(b["items"].empty());
  // The eight views are written alongside the scaffolded project.
  EXPECT_EQ(count(*app, "SELECT COUNT(*) FROM views_ WHERE board_id=?1", id), 8);

  // One audit row, written with the name as sent.
  auto db = app->db->lock();
  // Read with a raw statement to check that exactly one audit row exists, with no field and no
  // before value.
  Stmt st = db->prepare(
      "SELECT entity, entity_id, action, field, before, after FROM audit WHERE board_id=?1");
  st.bind(1, id);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "board");
  EXPECT_EQ(st.text(1), id);
  EXPECT_EQ(st.text(2), "create");
  EXPECT_TRUE(st.is_null(3));
  EXPECT_TRUE(st.is_null(4));
  EXPECT_EQ(st.text(5), "Website");
  EXPECT_FALSE(st.step());
}

TEST_F(BoardsTest, UnscaffoldedBoardGetsOnlyTheEightViews) {
  // A name of only spaces is accepted and kept unchanged, and the icon and kind given are kept
  // too.
  const std::string id = create("  ", {{"scaffold", false}, {"icon", "🚀"}, {"kind", "crm"}});
  const Json b = ok(call(*app, "get_board", {{"boardId", id}}));
  EXPECT_EQ(b["board"]["name"], "  ");  // stored as sent
  EXPECT_EQ(b["board"]["icon"], "🚀");
  EXPECT_EQ(b["board"]["kind"], "crm");
  for (const char* key : {"groups", "columns", "items", "cells", "deps", "automations"}) {
    EXPECT_TRUE(b[key].is_array() && b[key].empty()) << key;
  }
  auto db = app->db->lock();
  Stmt st =
      db->prepare("SELECT name, kind, pos, config FROM views_ WHERE board_id=?1 ORDER BY pos");
  st.bind(1, id);
  // Expected view names and kinds in position order; each view's pos equals its index, 0 to 7, and
  // its config is an empty object.
  const std::pair<const char*, const char*> want[] = {
      {"Table", "table"},         {"Board", "kanban"},       {"Timeline", "timeline"},
      {"Workload", "workload"},   {"Calendar", "calendar"},  {"RAID log", "raid"},
      {"Baselines", "baselines"}, {"Dashboard", "dashboard"}};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), want[i].first);
    EXPECT_EQ(st.text(1), want[i].second);
    EXPECT_EQ(st.f64(2), i);
    EXPECT_EQ(st.text(3), "{}");
  }
  EXPECT_FALSE(st.step());
}

// The failing seeder inserts a column with a NULL title, so both scaffolded and unscaffolded
// creation fail with the constraint text. The board, its views and its audit row must all be
// undone.
TEST_F(BoardsTest, CreateBoardLeavesNothingWhenSeedingFails) {
  Services s = default_services();
  s.seeder = std::make_shared<testing::FailingSeeder>();
  start(std::move(s));
  for (bool scaffold : {true, false}) {
    const std::string e = err(call(*app, "create_board", {{"name", "X"}, {"scaffold", scaffold}}));
    EXPECT_EQ(e, "NOT NULL constraint failed: columns_.title");
  }
  EXPECT_EQ(count(*app, "SELECT COUNT(*) FROM boards"), 0);
  EXPECT_EQ(count(*app, "SELECT COUNT(*) FROM views_"), 0);
  EXPECT_EQ(count(*app, "SELECT COUNT(*) FROM audit"), 0);
  EXPECT_TRUE(ok(call(*app, "list_boards")).empty());
}

TEST_F(BoardsTest, BundleMembership) {
  const std::string b1 = create("One", {{"scaffold", false}});
  const std::string b2 = create("Two", {{"scaffold", false}});
  std::string script = R"(
    INSERT INTO groups_(id,board_id,title,color,pos) VALUES ('g2','BOARD1','Late','#111111',2),
                                                          ('g1','BOARD1','Early','#222222',1);
    INSERT INTO columns_(id,board_id,title,type,settings,pos) VALUES
      ('c1','BOARD1','Status','status','not json',1),
      ('c2','BOARD1','Text','text','{"a":1}',2);
    INSERT INTO items(id,board_id,group_id,parent_id,name,pos,created_at,updated_at,deleted_at)
      VALUES ('live','BOARD1','g1',NULL,'Live',2,1,1,NULL),
             ('sub','BOARD1',NULL,'live','Sub',3,1,1,NULL),
             ('binned','BOARD1','g1',NULL,'Binned',1,1,1,99),
             ('other','BOARD2',NULL,NULL,'Other',1,1,1,NULL);
    INSERT INTO cells(item_id,column_id,value) VALUES ('live','c2','{oops'),
                                                      ('sub','c2','"x"'),
                                                      ('binned','c2','"gone"');
    INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES ('d-out','live','other','FS',0),
                                                         ('d-binned','binned','live','SS',1),
                                                         ('d-in','other','live','FS',0);
    INSERT INTO people(id,name,board_id) VALUES ('p-all','bob',NULL),('p-mine','Alice','BOARD1'),
                                                ('p-other','Carol','BOARD2');
    INSERT INTO automations(id,board_id,name,trigger,conditions,actions,enabled) VALUES
      ('r-off','BOARD1','Off','{bad','[]','[]',0);
  )";
  // Swaps the placeholders for the real board ids. 6 is the length of each placeholder.
  for (auto [from, to] : {std::pair{"BOARD1", b1}, {"BOARD2", b2}}) {
    for (size_t at; (at = script.find(from)) != std::string::npos;) script.replace(at, 6, to);
  }
  exec(*app, script);

  const Json b = ok(call(*app, "get_board", {{"boardId", b1}}));
  std::vector<std::string> keys;
  for (const auto& [k, v] : b.items()) keys.push_back(k);
  // The answer's keys come in this fixed order.
  EXPECT_EQ(keys, (std::vector<std::string>{"board", "groups", "columns", "items", "cells", "deps",
                                            "people", "automations"}));
  auto ids = [&](const char* key, const char* field = "id") {
    std::vector<std::string> out;
    for (const Json& r : b[key]) out.push_back(r[field]);
    return out;
  };
  EXPECT_EQ(ids("groups"), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(ids("columns"), (std::vector<std::string>{"c1", "c2"}));
  // Settings that are not JSON read as null, while valid settings are parsed.
  EXPECT_TRUE(b["columns"][0]["settings"].is_null());
  EXPECT_EQ(b["columns"][0]["title"], "Status");
  EXPECT_EQ(b["columns"][1]["settings"], Json({{"a", 1}}));
  // The binned item is left out. The sub-item is included even though it has no group.
  EXPECT_EQ(ids("items"), (std::vector<std::string>{"live", "sub"}));
  EXPECT_EQ(b["items"][1]["parent_id"], "live");
  EXPECT_TRUE(b["items"][1]["group_id"].is_null());
  EXPECT_TRUE(b["items"][0]["deleted_at"].is_null());
  std::set<std::string> cell_items;
  for (const Json& c : b["cells"]) {
    cell_items.insert(c["item_id"]);
    if (c["item_id"] == "live") {
      // The unreadable value reads as null, and the binned item's cell is absent.
      EXPECT_TRUE(c["value"].is_null());
    } else {
      EXPECT_EQ(c["value"], "x");
    }
  }
  EXPECT_EQ(cell_items, (std::set<std::string>{"live", "sub"}));
  std::set<std::string> deps;
  for (const Json& d : b["deps"]) deps.insert(d["id"]);
  // Links whose predecessor is on this board appear, even from a binned item. d-in, whose
  // predecessor is the other board's item, does not.
  EXPECT_EQ(deps, (std::set<std::string>{"d-out", "d-binned"}));
  // The board's own person and the person with no board are both listed, and Carol from the other
  // board is not.
  EXPECT_EQ(ids("people"), (std::vector<std::string>{"p-mine", "p-all"}));  // "Alice" < "bob"
  ASSERT_EQ(b["automations"].size(), 1u);
  EXPECT_EQ(b["automations"][0]["enabled"], 0);
  // An unreadable trigger reads as null, and a disabled rule is still listed.
  EXPECT_TRUE(b["automations"][0]["trigger"].is_null());
  EXPECT_EQ(b["automations"][0]["conditions"], Json::array());

  // An unknown board fails here with the raw query error rather than the not-found text. The
  // failure must not leave a transaction open.
  EXPECT_EQ(err(call(*app, "get_board", {{"boardId", "nope"}})), "Query returned no rows");
  EXPECT_FALSE(app->db->lock()->in_transaction());
}

// A board that has been both archived and deleted can still be fetched by id.
TEST_F(BoardsTest, ArchivedAndDeletedBoardsAreStillReadable) {
  const std::string id = create("Kept", {{"scaffold", false}});
  ASSERT_TRUE(call(*app, "archive_board", {{"boardId", id}}).ok());
  ASSERT_TRUE(call(*app, "delete_board", {{"boardId", id}}).ok());
  EXPECT_EQ(board_row(id)["archived"], 1);
}

TEST_F(BoardsTest, ListsAndTheirOrders) {
  const std::string a = create("A", {{"scaffold", false}});
  const std::string b = create("B", {{"scaffold", false}});
  const std::string c = create("C", {{"scaffold", false}});
  const std::string d = create("D", {{"scaffold", false}});
  {
    auto db = app->db->lock();
    // Created in the order c, a, b, d; deleted b before d.
    for (auto [id, t] : {std::pair{c, 10}, {a, 20}, {b, 30}, {d, 40}}) {
      db->execute("UPDATE boards SET created_at=?1 WHERE id=?2", t, id);
    }
    db->execute("UPDATE boards SET archived=1 WHERE id=?1", a);
    db->execute("UPDATE boards SET deleted_at=100 WHERE id=?1", b);
    db->execute("UPDATE boards SET deleted_at=200, archived=1 WHERE id=?1", d);
    // b gets two live items, one of them a sub-item, plus a binned one; d gets only a binned item.
    db->execute(
        "INSERT INTO items(id,board_id,parent_id,name,pos,created_at,updated_at,deleted_at) "
        "VALUES ('i1',?1,NULL,'x',1,1,1,NULL),('i2',?1,'i1','sub',2,1,1,NULL),"
        "('i3',?1,NULL,'binned',3,1,1,5),('i4',?2,NULL,'binned',1,1,1,5)",
        b, d);
  }
  // Only boards that are not deleted are listed, oldest first by creation, archived ones included:
  // c at 10, then a at 20.
  const Json live = ok(call(*app, "list_boards"));
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0]["id"], c);
  EXPECT_EQ(live[1]["id"], a);
  EXPECT_EQ(live[1]["archived"], 1);
  std::vector<std::string> keys;
  for (const auto& [k, v] : live[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "icon", "color", "kind", "description",
                                            "created_at", "updated_at", "archived"}));

  // Deleted boards come latest deletion first: d at 200, then b at 100. Each carries a count of
  // its live items.
  const Json gone = ok(call(*app, "list_deleted_boards"));
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0]["id"], d);
  EXPECT_EQ(gone[0]["items"], 0);  // only binned items
  EXPECT_EQ(gone[1]["id"], b);
  EXPECT_EQ(gone[1]["items"], 2);  // the sub-item counts
  EXPECT_EQ(gone[1]["deleted_at"], 100);
  keys.clear();
  for (const auto& [k, v] : gone[0].items()) keys.push_back(k);
  // This list's keys come in alphabetical order, unlike list_boards.
  EXPECT_EQ(keys, (std::vector<std::string>{"color", "created_at", "deleted_at", "description",
                                            "icon", "id", "items", "kind", "name", "updated_at"}));

  // A row that cannot be read is left out of both lists.
  exec(*app, "UPDATE boards SET icon=NULL WHERE name IN ('C','D')");
  EXPECT_EQ(ok(call(*app, "list_boards")).size(), 1u);
  EXPECT_EQ(ok(call(*app, "list_deleted_boards")).size(), 1u);
}

TEST_F(BoardsTest, RenameDeleteAndRestoreDeleted) {
  const std::string id = create("Old", {{"scaffold", false}});
  // Setting updated_at to 5 lets the test see whether a command touches it.
  exec(*app, "UPDATE boards SET updated_at=5");
  // Adds one live item to each board; only one board exists.
  exec(*app,
       "INSERT INTO items(id,board_id,name,pos,created_at,updated_at) "
       "SELECT 'it', id, 'Item', 1, 1, 1 FROM boards");
  const int64_t audits = audit_rows(id);

  EXPECT_TRUE(ok(call(*app, "rename_board", {{"boardId", id}, {"name", "New"}})).is_null());
  EXPECT_EQ(board_row(id)["name"], "New");
  EXPECT_GT(board_row(id)["updated_at"].get<int64_t>(), 5);
  // Renaming writes no audit row.
  EXPECT_EQ(audit_rows(id), audits);

  exec(*app, "UPDATE boards SET updated_at=5");
  // Deleting leaves updated_at alone and withdraws the board's share links.
  EXPECT_TRUE(ok(call(*app, "delete_board", {{"boardId", id}})).is_null());
  EXPECT_EQ(board_row(id)["updated_at"], 5);
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{id});
  EXPECT_TRUE(ok(call(*app, "list_boards")).empty());
  // The board's item stays live; deleting the board does not bin it.
  EXPECT_EQ(count(*app, "SELECT COUNT(*) FROM items WHERE deleted_at IS NULL"), 1);

  // Twice in a row both succeed; the board comes back with its item.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(ok(call(*app, "restore_deleted_board", {{"boardId", id}})).is_null());
  }
  EXPECT_EQ(ok(call(*app, "list_boards")).size(), 1u);
  EXPECT_EQ(ok(call(*app, "get_board", {{"boardId", id}}))["items"].size(), 1u);
  // One delete and two restores: the second restore succeeds and is logged again.
  EXPECT_EQ(count(*app,
                  "SELECT COUNT(*) FROM audit WHERE board_id=?1 AND action IN "
                  "('delete','restore_deleted') AND entity='board'",
                  id),
            3);
}

// Counted in characters, as the front end counts them: 255 accented letters are 510 bytes.
TEST_F(BoardsTest, ProjectNamesTakeAtMost255Characters) {
  const char* const kTooLong = "That project name is too long: use at most 255 characters.";
  std::string accented;
  // Each é is two bytes in UTF-8, so this name is 510 bytes but 255 characters.
  for (int i = 0; i < 255; ++i) accented += "é";
  const struct {
    std::string name;
    bool fits;
  } cases[] = {
      {std::string(255, 'a'), true},
      {accented, true},
      {std::string(256, 'a'), false},
      {accented + "x", false},
  };
  const std::string kept = create("Kept", {{"scaffold", false}});
  for (const auto& c : cases) {
    // The list size before each case shows that a refused name creates no board.
    const size_t before = ok(call(*app, "list_boards")).size();
    const auto made = call(*app, "create_board", {{"name", c.name}, {"scaffold", false}});
    // The same name is tried as a rename of the kept board.
    const auto renamed = call(*app, "rename_board", {{"boardId", kept}, {"name", c.name}});
    if (c.fits) {
      EXPECT_TRUE(made.ok()) << made.error();
      EXPECT_TRUE(renamed.ok()) << renamed.error();
      EXPECT_EQ(board_row(kept)["name"], c.name);
    } else {
      EXPECT_EQ(err(made), kTooLong);
      EXPECT_EQ(err(renamed), kTooLong);
      // Creating from a template applies the same limit.
      EXPECT_EQ(err(call(*app, "create_from_template", {{"template", "crm"}, {"name", c.name}})),
                kTooLong);
      EXPECT_EQ(ok(call(*app, "list_boards")).size(), before);
      // On refusal the kept board keeps the name from the last case that fit.
      EXPECT_NE(board_row(kept)["name"], c.name);
    }
  }
}

TEST_F(BoardsTest, UnknownBoardIsNotFoundAndLogsNothing) {
  // All five commands reject the unknown id with the same text. None of them writes a log row,
  // withdraws a link or creates the archive folder.
  for (const char* cmd : {"rename_board", "delete_board", "archive_board", "restore_board",
                          "restore_deleted_board"}) {
    const Json args = {{"boardId", "purged-id"}, {"name", "x"}};
    EXPECT_EQ(err(call(*app, cmd, args)), kNotFound) << cmd;
  }
  EXPECT_EQ(count(*app, "SELECT COUNT(*) FROM audit"), 0);
  EXPECT_TRUE(revoker->revoked.empty());
  EXPECT_FALSE(fs::exists(files_root() / "Archived Projects"));
}

TEST_F(BoardsTest, ArchiveAndRestoreMoveTheProjectFolder) {
  const std::string id = create("Launch: Web/App", {{"scaffold", false}});
  // The folder name comes from the id and the board name.
  const std::string name = files::project_folder_name(app->ctx.paths, id, "Launch: Web/App");
  // All but the last four characters are the board name with ':' dropped and '/' made a space.
  EXPECT_EQ(name.substr(0, name.size() - 4), "Launch Web App");
  const fs::path active = files_root() / name;
  const fs::path archived = files_root() / "Archived Projects" / name;
  fs::create_directories(active / "files");
  { std::ofstream(active / "files" / "a.txt") << "a"; }

  // Archiving moves the folder with its files into the archive area and withdraws share links.
  ASSERT_TRUE(ok(call(*app, "archive_board", {{"boardId", id}})).is_null());
  EXPECT_EQ(board_row(id)["archived"], 1);
  EXPECT_FALSE(fs::exists(active));
  EXPECT_TRUE(fs::exists(archived / "files" / "a.txt"));
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{id});

  ASSERT_TRUE(ok(call(*app, "restore_board", {{"boardId", id}})).is_null());
  EXPECT_EQ(board_row(id)["archived"], 0);
  EXPECT_TRUE(fs::exists(active / "files" / "a.txt"));
  EXPECT_FALSE(fs::exists(archived));
  EXPECT_EQ(revoker->revoked.size(), 1u);  // restoring brings no links back and revokes none
  EXPECT_EQ(
      count(*app,
            "SELECT COUNT(*) FROM audit WHERE board_id=?1 AND action IN ('archive','restore')", id),
      2);
}

// With no active folder, archiving creates an empty one in the archive area, and restoring creates
// it back in the active area.
TEST_F(BoardsTest, ArchiveWithoutAFolderCreatesItInTheArchiveArea) {
  const std::string id = create("Fresh", {{"scaffold", false}});
  ASSERT_TRUE(ok(call(*app, "archive_board", {{"boardId", id}})).is_null());
  const std::string name = files::project_folder_name(app->ctx.paths, id, "Fresh");
  EXPECT_TRUE(fs::is_directory(files_root() / "Archived Projects" / name / "files"));
  const Json info = ok(call(*app, "get_project_folder", {{"boardId", id}}));
  EXPECT_EQ(info["archived"], true);
  ASSERT_TRUE(ok(call(*app, "restore_board", {{"boardId", id}})).is_null());
  EXPECT_TRUE(fs::is_directory(files_root() / name / "files"));
}

// With both an active folder and an archive folder of the same name, archiving is refused. The
// flag, updated_at, audit log, links and the active folder are all left as they were.
TEST_F(BoardsTest, ArchiveIntoAnOccupiedDestinationChangesNothing) {
  const std::string id = create("Busy", {{"scaffold", false}});
  exec(*app, "UPDATE boards SET updated_at=5");
  const int64_t audits = audit_rows(id);
  const std::string name = files::project_folder_name(app->ctx.paths, id, "Busy");
  fs::create_directories(files_root() / name / "files");
  fs::create_directories(files_root() / "Archived Projects" / name);

  EXPECT_EQ(err(call(*app, "archive_board", {{"boardId", id}})),
            "A project folder with that name is already there");
  EXPECT_EQ(board_row(id)["archived"], 0);
  EXPECT_EQ(board_row(id)["updated_at"], 5);
  EXPECT_EQ(audit_rows(id), audits);
  EXPECT_TRUE(revoker->revoked.empty());
  EXPECT_TRUE(fs::exists(files_root() / name / "files"));

  // Restoring into an occupied active folder is refused the same way.
  exec(*app, "UPDATE boards SET archived=1");
  EXPECT_EQ(err(call(*app, "restore_board", {{"boardId", id}})),
            "A project folder with that name is already there");
  EXPECT_EQ(board_row(id)["archived"], 1);
}

// Passes the check but fails the move itself, as a rename across devices would.
class BrokenMoveFolders final : public ProjectFolders {
 public:
  // Always reports a failure: a returned string is the error text, and nullopt would mean success.
  std::optional<std::string> move_project_folder(const AppPaths&, std::string_view,
                                                 std::string_view, bool) override {
    return "could not move the project folder: Invalid cross-device link";
  }
};

// When the move fails in either direction, the archived flag is returned to its earlier value.
// updated_at stays at 5, and no audit row or revocation is left.
TEST_F(BoardsTest, FailedMovePutsTheFlagBack) {
  Services s = default_services();
  s.folders = std::make_shared<BrokenMoveFolders>();
  start(std::move(s));
  const std::string id = create("Stuck", {{"scaffold", false}});
  exec(*app, "UPDATE boards SET updated_at=5");
  const int64_t audits = audit_rows(id);
  for (auto [cmd, was] : {std::pair{"archive_board", 0}, {"restore_board", 1}}) {
    // Each command starts from the state it would change: archive from 0, restore from 1.
    exec(*app, "UPDATE boards SET archived=" + std::to_string(was));
    EXPECT_EQ(err(call(*app, cmd, {{"boardId", id}})),
              "could not move the project folder: Invalid cross-device link");
    EXPECT_EQ(board_row(id)["archived"], was) << cmd;
    EXPECT_EQ(board_row(id)["updated_at"], 5) << cmd;
  }
  EXPECT_EQ(audit_rows(id), audits);
  EXPECT_TRUE(revoker->revoked.empty());
}

// Archiving a deleted board succeeds and sets the flag, but the board stays in the deleted list
// only.
TEST_F(BoardsTest, ArchivingADeletedBoardKeepsItDeleted) {
  const std::string id = create("Gone", {{"scaffold", false}});
  ASSERT_TRUE(call(*app, "delete_board", {{"boardId", id}}).ok());
  ASSERT_TRUE(ok(call(*app, "archive_board", {{"boardId", id}})).is_null());
  EXPECT_TRUE(ok(call(*app, "list_boards")).empty());
  EXPECT_EQ(ok(call(*app, "list_deleted_boards")).size(), 1u);
  EXPECT_EQ(board_row(id)["archived"], 1);
}

}  // namespace
}  // namespace velora
