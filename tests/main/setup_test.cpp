/*
 * Tests database setup for the app. A first start must create every listed table and index, with
 * set column defaults, WAL journaling, foreign keys and a 5000 ms busy timeout. A second start
 * must change nothing, while an older database gains its migrated columns. Later starts add
 * missing default views to boards in two passes. A held lock or an unopenable file ends setup with
 * a FatalError. Background workers run and join with the app's lifetime, and schema_of reduces a
 * schema to a map so two schemas can be compared whole.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "core/db.h"
#include "core/messages.h"
#include "main/setup.h"
#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// name -> "type|notnull|default" for every column of every table, to compare schemas.
std::map<std::string, std::string> schema_of(Conn& c) {
  std::map<std::string, std::string> out;
  std::vector<std::string> tables;
  Stmt t =
      c.prepare("SELECT name FROM sqlite_master WHERE type IN ('table','index') ORDER BY name");
  while (t.step()) tables.push_back(t.text(0));
  for (const auto& name : tables) {
    out["object " + name] = "";
    Stmt st = c.prepare("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?1)");
    st.bind(1, name);
    while (st.step()) {
      out[name + "." + st.text(0)] =
          st.text(1) + "|" + std::to_string(st.i64(2)) + "|" + st.opt_text(3).value_or("NULL");
    }
  }
  return out;
}

// Runs sql and returns the first column of the first row as an integer; each query passed here
// yields one row.
int64_t count(Conn& c, const char* sql) {
  Stmt st = c.prepare(sql);
  st.step();
  return st.i64(0);
}

TEST(Setup, FirstStartCreatesEveryTableAndNothingElse) {
  TempDir dir;
  auto app = testing::make_app(dir.path());
  auto db = app->ctx.lock_db();
  auto schema = schema_of(*db);
  // The middle field is 1 for NOT NULL; defaults appear as SQL text, so 'GBP' and the emoji keep
  // their quotes and 0 and 160 do not.
  const std::map<std::string, std::string> expected = {
      {"boards.budget", "REAL|1|0"},
      {"boards.currency", "TEXT|1|'GBP'"},
      {"boards.password_hash", "TEXT|0|NULL"},
      {"boards.icon", "TEXT|0|'📋'"},
      {"audit.undone", "INTEGER|1|0"},
      {"people.board_id", "TEXT|0|NULL"},
      {"people.rate", "REAL|1|0"},
      {"notes.repeat", "TEXT|1|''"},
      {"programmes.description", "TEXT|1|''"},
      {"programmes.archived", "INTEGER|1|0"},
      {"baseline_items.status", "TEXT|0|NULL"},
      {"baseline_items.fields", "TEXT|0|NULL"},
      {"cells.value", "TEXT|1|'null'"},
      {"shares.enc_key_hex", "TEXT|0|NULL"},
      {"shares.snap_hash", "TEXT|0|NULL"},
      {"templates.icon", "TEXT|0|'📦'"},
      {"columns_.width", "INTEGER|1|160"},
  };
  for (const auto& [k, v] : expected) EXPECT_EQ(schema[k], v) << k;
  // Tables and indexes are both looked up by their "object " entry.
  for (const char* t : {"meta",
                        "boards",
                        "groups_",
                        "columns_",
                        "items",
                        "cells",
                        "deps",
                        "updates_",
                        "files_",
                        "people",
                        "time_entries",
                        "automations",
                        "outbox",
                        "audit",
                        "views_",
                        "templates",
                        "search",
                        "automation_fires",
                        "automation_log",
                        "contacts",
                        "settings",
                        "notes",
                        "programmes",
                        "baselines",
                        "baseline_items",
                        "raid",
                        "raid_updates",
                        "shares",
                        "idx_audit_entity",
                        "idx_cells_column",
                        "idx_items_live",
                        "idx_shares_board",
                        "idx_raid_upd",
                        "idx_notes_reminder",
                        "idx_deps_pair"}) {
    EXPECT_TRUE(schema.count(std::string("object ") + t)) << t;
  }
  // meta holds one row, schema version 1, and views_ is empty because no board exists yet.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM meta"), 1);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM meta WHERE key='schema_version' AND value='1'"), 1);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM views_"), 0);
  // journal_mode comes back as text, so it is read with text() rather than count.
  Stmt jm = db->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(jm.step());
  EXPECT_EQ(jm.text(0), "wal");
  EXPECT_EQ(count(*db, "PRAGMA foreign_keys"), 1);
  // busy_timeout is reported in milliseconds.
  EXPECT_EQ(count(*db, "PRAGMA busy_timeout"), 5000);
  // A cell inserted without a value holds the text null.
  db->exec(
      "INSERT INTO boards(id,name,created_at,updated_at) VALUES('b','B',1,1);"
      "INSERT INTO columns_(id,board_id,title,type,pos) VALUES('c','b','C','text',1);"
      "INSERT INTO items(id,board_id,pos,created_at,updated_at) VALUES('i','b',1,1,1);"
      "INSERT INTO cells(item_id,column_id) VALUES('i','c');");
  Stmt v = db->prepare("SELECT value FROM cells");
  ASSERT_TRUE(v.step());
  EXPECT_EQ(v.text(0), "null");
}

TEST(Setup, DatabaseAndFolderAreReadableByTheUserAlone) {
  TempDir dir;
  auto app = testing::make_app(dir.path());
  struct stat st {};
  // The database file must be exactly 0600; the WAL file and the folder only need no group or
  // other bits.
  ASSERT_EQ(::stat((dir.path() / "data" / "velora.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The WAL file exists here because WAL mode is on and the app still holds the database open.
  ASSERT_EQ(::stat((dir.path() / "data" / "velora.db-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  ASSERT_EQ(::stat((dir.path() / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(Setup, RunningTwiceLeavesTheSchemaUnchanged) {
  TempDir dir;
  std::map<std::string, std::string> first;
  {
    auto app = testing::make_app(dir.path());
    first = schema_of(*app->ctx.lock_db());
  }
  auto app = testing::make_app(dir.path());
  auto db = app->ctx.lock_db();
  // Equal maps show no table, index, column or default changed on the second run, and meta still
  // has one row, so the version row was not duplicated.
  EXPECT_EQ(schema_of(*db), first);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM meta"), 1);
}

TEST(Setup, OlderDatabaseGainsMigratedColumnsWithDefaults) {
  TempDir dir;
  fs::create_directories(dir.path() / "data");
  {
    // This builds an older database by hand. boards lacks budget, currency and password_hash;
    // baseline_items lacks status and fields; shares lacks enc_key_hex, verifier_hex and
    // snap_hash.
    auto c = Conn::open((dir.path() / "data" / "velora.db").string());
    c->exec(
        "CREATE TABLE boards (id TEXT PRIMARY KEY, name TEXT NOT NULL, icon TEXT DEFAULT '📋', "
        "color TEXT DEFAULT '#56C271', kind TEXT DEFAULT 'project', description TEXT DEFAULT '', "
        "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, archived INTEGER NOT NULL "
        "DEFAULT 0, deleted_at INTEGER);"
        "INSERT INTO boards(id,name,created_at,updated_at) VALUES ('b1','Old',1,1);"
        "CREATE TABLE baseline_items (baseline_id TEXT NOT NULL, item_id TEXT NOT NULL, name TEXT "
        "NOT NULL DEFAULT '', start_ms INTEGER, end_ms INTEGER, PRIMARY KEY (baseline_id, "
        "item_id));"
        "CREATE TABLE shares (token TEXT PRIMARY KEY, board_id TEXT NOT NULL, url_secret TEXT NOT "
        "NULL, salt_hex TEXT NOT NULL, has_password INTEGER NOT NULL DEFAULT 0, ttl_days INTEGER "
        "NOT NULL DEFAULT 30, created_at INTEGER NOT NULL, last_push INTEGER, expires_at TEXT);"
        "INSERT INTO shares(token,board_id,url_secret,salt_hex,created_at) VALUES "
        "('t','b1','u','s',1);");
  }
  // Starting the app migrates the old file; the existing row b1 then reads the defaults 0 and GBP
  // and a NULL password_hash.
  auto app = testing::make_app(dir.path());
  auto db = app->ctx.lock_db();
  Stmt st = db->prepare("SELECT budget, currency, password_hash FROM boards WHERE id='b1'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.f64(0), 0.0);
  EXPECT_EQ(st.text(1), "GBP");
  EXPECT_TRUE(st.is_null(2));
  auto schema = schema_of(*db);
  EXPECT_EQ(schema["baseline_items.status"], "TEXT|0|NULL");
  EXPECT_EQ(schema["baseline_items.fields"], "TEXT|0|NULL");
  // verifier_hex is added by the migration as well, and the old shares row gets NULL in all three
  // new columns.
  Stmt sh = db->prepare("SELECT enc_key_hex, verifier_hex, snap_hash FROM shares");
  ASSERT_TRUE(sh.step());
  EXPECT_TRUE(sh.is_null(0) && sh.is_null(1) && sh.is_null(2));
}

class DefaultViews : public ::testing::Test {
 protected:
  // One start creates the schema, then four boards go in: live, archived, deleted, and hasc with
  // three views including a contacts view named "Mine" at position 4. Each test then starts the
  // app again on this database.
  void SetUp() override {
    auto app = testing::make_app(dir.path());
    auto db = app->ctx.lock_db();
    db->exec(
        "INSERT INTO boards(id,name,created_at,updated_at) VALUES ('live','L',1,1);"
        "INSERT INTO boards(id,name,created_at,updated_at,archived) VALUES ('arch','A',1,1,1);"
        "INSERT INTO boards(id,name,created_at,updated_at,deleted_at) VALUES ('gone','G',1,1,9);"
        "INSERT INTO boards(id,name,created_at,updated_at) VALUES ('hasc','C',1,1);"
        "INSERT INTO views_(id,board_id,name,kind,pos) VALUES ('v1','hasc','Mine','contacts',4);"
        "INSERT INTO views_(id,board_id,name,kind,pos) VALUES ('v2','hasc','T','table',0);"
        "INSERT INTO views_(id,board_id,name,kind,pos) VALUES ('v3','hasc','K','kanban',1);");
  }
  // kind:name@pos of a board's views, by position.
  std::vector<std::string> views(Conn& c, const char* board) {
    std::vector<std::string> out;
    Stmt st = c.prepare("SELECT kind, name, pos FROM views_ WHERE board_id=?1 ORDER BY pos, kind");
    st.bind(1, board);
    while (st.step()) {
      out.push_back(st.text(0) + ":" + st.text(1) + "@" + std::to_string(int(st.f64(2))));
    }
    return out;
  }
  TempDir dir;
};

TEST_F(DefaultViews, SecondStartAddsTheMissingKindsToLiveBoards) {
  auto app = testing::make_app(dir.path());
  auto db = app->ctx.lock_db();
  // Pass one gives a board without views the four newer kinds after its last view (none: 1..4);
  // pass two then sees four views and adds nothing.
  const std::vector<std::string> fresh = {"contacts:Contacts@1", "raid:RAID@2",
                                          "baselines:Baselines@3", "shareable:Shareable Project@4"};
  EXPECT_EQ(views(*db, "live"), fresh);
  // Archived boards get the views just as live ones do, while a board with deleted_at set gets
  // none.
  EXPECT_EQ(views(*db, "arch"), fresh);
  EXPECT_TRUE(views(*db, "gone").empty());
  const std::vector<std::string> kept = {"table:T@0",
                                         "kanban:K@1",
                                         "contacts:Mine@4",
                                         "raid:RAID@5",
                                         "baselines:Baselines@6",
                                         "shareable:Shareable Project@7"};
  // hasc's contacts view counts as that kind despite its name, so no second contacts view is
  // added. The other three newer kinds follow its last position at 5 to 7, and table and kanban
  // stay as they were.
  EXPECT_EQ(views(*db, "hasc"), kept);
}

TEST_F(DefaultViews, SecondPassFillsABoardWhoseFirstPassFailed) {
  {
    // A trigger refuses pass one's inserts for one board; pass two's go through.
    auto c = Conn::open((dir.path() / "data" / "velora.db").string());
    // The trigger aborts exactly pass one's four rows for live (positions 1 to 4 with those
    // names); pass two's Kanban at position 1 goes through because its name is not listed.
    c->exec(
        "CREATE TRIGGER block BEFORE INSERT ON views_ WHEN NEW.board_id='live' AND NEW.pos "
        "BETWEEN 1 AND 4 AND NEW.name IN ('Contacts','RAID','Baselines','Shareable Project') "
        "BEGIN SELECT RAISE(ABORT, 'blocked'); END;");
  }
  auto app = testing::make_app(dir.path());
  auto db = app->ctx.lock_db();
  const std::vector<std::string> all = {"table:Main Table@0",    "kanban:Kanban@1",
                                        "timeline:Timeline@2",   "calendar:Calendar@3",
                                        "workload:Workload@4",   "contacts:Contacts@5",
                                        "raid:RAID@6",           "baselines:Baselines@7",
                                        "dashboard:Dashboard@8", "shareable:Shareable Project@9"};
  // Pass one failing for one board does not stop the start. Pass two then gives the still viewless
  // board the full ten-view set at positions 0 to 9.
  EXPECT_EQ(views(*db, "live"), all);
}

TEST(Setup, DefaultViewPassesFindABoardsViewsThroughAnIndex) {
  TempDir dir;
  fs::create_directories(dir.path() / "data");
  {
    // A database from before the index: the next start adds it.
    auto c = prepare_database(dir.path() / "data" / "velora.db");
    c->exec("DROP INDEX idx_views_board");
  }
  auto app = testing::make_app(dir.path());
  auto db = app->ctx.lock_db();
  for (const char* sql : {"SELECT COUNT(*) FROM views_ v WHERE v.board_id = 'b'",
                          "SELECT 1 FROM views_ v WHERE v.board_id = 'b' AND v.kind = 'raid'"}) {
    // Column 3 of EXPLAIN QUERY PLAN is the detail text, which names an index when one is used;
    // both the count lookup and the kind lookup must use idx_views_board.
    Stmt st = db->prepare(std::string("EXPLAIN QUERY PLAN ") + sql);
    std::string plan;
    while (st.step()) plan += st.text(3) + "; ";
    EXPECT_NE(plan.find("INDEX idx_views_board"), std::string::npos) << sql << ": " << plan;
  }
}

TEST(Setup, AnotherWriterHoldingTheLockIsFatal) {
  TempDir dir;
  { testing::make_app(dir.path()); }
  const fs::path db_path = dir.path() / "data" / "velora.db";
  auto other = Conn::open(db_path.string());
  // The exclusive transaction on a second connection holds the lock, so setup cannot open the
  // database and reports it busy.
  other->exec("BEGIN EXCLUSIVE");
  SetupOptions opts;
  opts.paths.data_dir = dir.path() / "data";
  opts.start_workers = false;
  auto r = setup_app(opts, default_services(), nullptr);
  ASSERT_TRUE(std::holds_alternative<FatalError>(r));
  const auto& f = std::get<FatalError>(r);
  EXPECT_EQ(f.title, "Velora - cannot start");
  // The fatal text joins a fixed lead sentence, the kDatabaseBusy message and advice with blank
  // lines, then ends with the database path.
  EXPECT_EQ(f.text, "Velora could not open its project database.\n\n" +
                        std::string(msg::kDatabaseBusy) +
                        "\n\nIf another copy of the app is already running, close it and try "
                        "again.\nDatabase file:\n" +
                        db_path.string());
  // Rolling back releases the lock before the other connection is closed.
  other->exec("ROLLBACK");
}

TEST(Setup, UnopenableDatabaseIsFatal) {
  TempDir dir;
  // A folder at the database path makes the open fail, and the database library's own error text
  // is carried into the fatal message.
  fs::create_directories(dir.path() / "data" / "velora.db");  // a folder where the file goes
  SetupOptions opts;
  opts.paths.data_dir = dir.path() / "data";
  opts.start_workers = false;
  auto r = setup_app(opts, default_services(), nullptr);
  ASSERT_TRUE(std::holds_alternative<FatalError>(r));
  EXPECT_NE(std::get<FatalError>(r).text.find("unable to open database file"), std::string::npos)
      << std::get<FatalError>(r).text;
}

// Workers stop and join when the app goes away, and the sweeper's event reaches the sink.
TEST(Setup, WorkersRunAndStopWithTheApp) {
  struct CountingRunner final : AutomationRunner {
    std::atomic<int> sweeps{0};
    // run does nothing. sweep queries through the connection it is given, then reports 2 fired on
    // the first sweep and 0 on later ones.
    Json run(Conn&, const AutomationEvent&) override { return empty_run_result(); }
    int64_t sweep(Conn& c) override {
      c.prepare("SELECT COUNT(*) FROM automations").run();  // its own connection works
      return ++sweeps == 1 ? 2 : 0;
    }
  };
  struct Sink final : EventSink {
    std::mutex mu;
    std::vector<std::string> got;
    // emit is called from a worker thread while the test thread waits, so got is guarded by mu.
    void emit(std::string_view name, const Json& payload) override {
      std::lock_guard lk(mu);
      got.push_back(std::string(name) + "=" + payload.dump());
    }
  };
  TempDir dir;
  auto runner = std::make_shared<CountingRunner>();
  Sink sink;
  Services s = default_services();
  s.runner = runner;
  SetupOptions opts;
  opts.paths.data_dir = dir.path() / "data";
  auto r = setup_app(opts, s, &sink);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<App>>(r));
  // Waits at most 500 × 10 ms, five seconds, for the first sweep.
  for (int i = 0; i < 500 && runner->sweeps == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::get<std::unique_ptr<App>>(r).reset();  // stops and joins without waiting 60 s
  // Exactly one sweep ran before the app was destroyed.
  EXPECT_EQ(runner->sweeps, 1);
  ASSERT_EQ(sink.got.size(), 1u);
  // The single event carries the first sweep's return value, 2, as its payload.
  EXPECT_EQ(sink.got[0], "automations-fired=2");
}

}  // namespace
}  // namespace velora
