/*
 * Exercises full backups. bulk_backup_all writes one zip holding a .velora archive per exported
 * project plus notes and programmes. inspect_backup reports its contents, and restore_backup adds
 * the projects back under new names. Tests cover counts, file permissions, the absence of share
 * and offline-key secrets, consistency under concurrent writes, and damaged or partial archives.
 * They also cover entry naming and the automatic backup schedule and reminder, which
 * files::check_auto_backup and files::last_backup_check compute from settings rows. Destinations
 * and sources must be registered as picked before a command will use them.
 */
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "commands/board_fixture.h"
#include "portability/backup.h"
#include "portability/zip_io.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

// Every entry's bytes, with the entries of nested archives opened too.
void all_bytes(const fs::path& zip_path, const fs::path& scratch, std::string& out) {
  // Each entry read is capped at 1 << 30 bytes. Entries ending in lower-case ".velora" are written
  // to scratch and opened as zips, so secrets inside project archives are searched too.
  auto opened = files::ZipReader::open(zip_path);
  ASSERT_TRUE(std::holds_alternative<files::ZipReader>(opened));
  const auto& zip = std::get<files::ZipReader>(opened);
  for (int64_t i = 0; i < zip.count(); ++i) {
    auto r = zip.read(i, 1u << 30);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    const std::string& bytes = std::get<std::string>(r);
    out += bytes;
    if (zip.name(i)->ends_with(".velora")) {
      // The index in the name keeps nested copies apart while recursion is still reading them.
      const fs::path nested = scratch / ("nested" + std::to_string(i) + ".zip");
      std::ofstream(nested, std::ios::binary) << bytes;
      all_bytes(nested, scratch, out);
    }
  }
}

class Backups : public BoardFixture {
 protected:
  Backups() { fs::create_directories(home); }
  // Registers the path as picked without creating the file; the command creates it.
  fs::path picked(const std::string& name) {
    const fs::path p = home / name;
    app->ctx.picked->add(p.string());
    return p;
  }
  void note(const std::string& id, const std::string& title) {
    sql("INSERT INTO notes(id,title,created_at,updated_at) VALUES (?1,?2,1,1)", id, title);
  }
  std::string board_with_items(const std::string& name, int n) {
    const std::string b = board(name);
    const std::string g = group(b);
    for (int i = 0; i < n; ++i) item(b, {.group = g, .name = "Item " + std::to_string(i)});
    return b;
  }

  TempDir scratch;
  fs::path home = scratch.path() / "home";
};

TEST_F(Backups, SeveralBoardsComeBackInAnEmptyDataFolder) {
  board_with_items("Plan", 3);
  // A second board named "Plan" becomes "Plan (2)" inside the backup.
  board_with_items("Plan", 1);
  board_with_items("alpha", 2);
  // This board is left out of the export, so exported and total are both 3.
  board("Binned", 5);
  note("n1", "Groceries");
  sql("INSERT INTO programmes(id,name,created_at,updated_at) VALUES ('p1','Growth',1,1)");
  // Secrets that must never reach a backup.
  sql("INSERT INTO shares(token,board_id,url_secret,salt_hex,created_at,enc_key_hex) VALUES "
      "('tok',?1,'URL-SECRET-1234','salt',1,'ENC-KEY-5678')",
      *text_of("SELECT id FROM boards WHERE name='alpha'"));
  // A dumped JSON string; its quotes are stripped below before searching.
  const std::string offline_key = ok("offline_key_get").dump();

  const fs::path dest = picked("backups/full.zip");
  const Json r = ok("bulk_backup_all", {{"destPath", dest.string()}});
  EXPECT_EQ(r["exported"], 3);
  EXPECT_EQ(r["total"], 3);
  EXPECT_EQ(r["notes"], 1);
  EXPECT_EQ(r["programmes"], 1);
  EXPECT_EQ(r["path"], dest.string());
  // The backup stores its returned time as both the last backup and the last automatic backup.
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key='last_backup'"),
            std::to_string(r["at"].get<int64_t>()));
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key='last_auto_backup'"),
            std::to_string(r["at"].get<int64_t>()));
  // The user's alone, with nothing left beside it.
  EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dest.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Exactly one entry is in the folder, so no temporary file is left beside the archive.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest.parent_path()), fs::directory_iterator()), 1);

  std::string bytes;
  all_bytes(dest, scratch.path(), bytes);
  // substr(1, size - 2) drops the JSON quotes around the key.
  for (const std::string& secret : {std::string("URL-SECRET-1234"), std::string("ENC-KEY-5678"),
                                    offline_key.substr(1, offline_key.size() - 2)}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  }

  const Json seen = ok("inspect_backup", {{"srcPath", dest.string()}});
  // Project names follow the entry names, duplicates suffixed.
  EXPECT_EQ(seen["projects"], Json::parse(R"x(["Plan","Plan (2)","alpha"])x"));
  EXPECT_EQ(seen["project_count"], 3);
  EXPECT_EQ(seen["has_globals"], true);
  EXPECT_EQ(seen["manifest"]["projects_exported"], 3);
  EXPECT_EQ(seen["manifest"]["format"], "velora-full-backup");

  // Into a fresh data folder.
  TempDir other;
  // A second app on its own empty data folder. It must pick the source itself before restoring.
  auto fresh = make_app(other.path());
  fresh->ctx.picked->add(dest.string());
  const Json restored =
      testing::call(*fresh, "restore_backup", {{"srcPath", dest.string()}}).value();
  EXPECT_EQ(
      dump(restored),
      R"({"notes_restored":1,"notes_skipped":0,"programmes_restored":1,"programmes_skipped":0,"projects_failed":[],"projects_restored":3})");
  {
    auto db = fresh->db->lock();
    // Ordered by name and then item count, so the two restored Plans compare in a fixed order.
    Stmt st = db->prepare(
        "SELECT b.name, (SELECT COUNT(*) FROM items i WHERE i.board_id=b.id) FROM boards b "
        "ORDER BY b.name, 2");
    std::vector<std::string> got;
    while (st.step()) got.push_back(st.text(0) + ":" + std::to_string(st.i64(1)));
    // Every restored board gets " (Restored)", and the two same-named boards keep their own item
    // counts.
    EXPECT_EQ(got, (std::vector<std::string>{"Plan (Restored):1", "Plan (Restored):3",
                                             "alpha (Restored):2"}));
    EXPECT_EQ(try_scalar<std::string>(*db, "SELECT title FROM notes WHERE id='n1'"), "Groceries");
  }
  // A second restore adds the projects again but each note once.
  const Json again = testing::call(*fresh, "restore_backup", {{"srcPath", dest.string()}}).value();
  EXPECT_EQ(again["projects_restored"], 3);
  // The note is skipped because a note with its id already exists.
  EXPECT_EQ(again["notes_skipped"], 1);
  EXPECT_EQ(again["notes_restored"], 0);
}

TEST_F(Backups, ABackupTakenDuringWritesIsOneMoment) {
  const std::string b = board_with_items("Busy", 50);
  const std::string g = *text_of("SELECT id FROM groups_ WHERE board_id=?1", b);
  // Each write adds an item and a note together.
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  // The writer uses its own connection, so its transactions compete with the backup. Failed writes
  // are swallowed and the loop tries again until stopped.
  std::thread writer([&] {
    auto c = open_configured(app->ctx.paths.db_path().string());
    for (int i = 0; !stop; ++i) {
      try {
        Tx tx(*c);
        const std::string id = new_id();
        c->execute(
            "INSERT INTO items(id,board_id,group_id,name,pos,created_at,updated_at) VALUES "
            "(?1,?2,?3,'w',1,1,1)",
            id, b, g);
        c->execute("INSERT INTO notes(id,title,created_at,updated_at) VALUES (?1,'w',1,1)", id);
        tx.commit();
        ++writes;
      } catch (const Error&) {
      }
    }
  });
  while (writes < 5) std::this_thread::yield();
  const fs::path dest = picked("busy.zip");
  // Taken while the writer is still committing.
  const Json r = ok("bulk_backup_all", {{"destPath", dest.string()}});
  stop = true;
  writer.join();

  TempDir other;
  auto fresh = make_app(other.path());
  fresh->ctx.picked->add(dest.string());
  const Json restored =
      testing::call(*fresh, "restore_backup", {{"srcPath", dest.string()}}).value();
  auto db = fresh->db->lock();
  const int64_t items = *try_scalar<int64_t>(*db, "SELECT COUNT(*) FROM items");
  // Each write adds an item and a note in one transaction. So a backup from one moment has exactly
  // 50 more items than notes, and its reported note count matches what was restored.
  EXPECT_EQ(items - 50, restored["notes_restored"].get<int64_t>());
  EXPECT_EQ(r["notes"], restored["notes_restored"]);
}

TEST_F(Backups, InspectionAndRestoreTellGoodFromBad) {
  board_with_items("Plan", 1);
  const fs::path good = picked("good.zip");
  ok("bulk_backup_all", {{"destPath", good.string()}});

  const fs::path truncated = home / "truncated.zip";
  fs::copy_file(good, truncated);
  // Halving the zip loses its central directory, which sits at the end of the file.
  fs::resize_file(truncated, fs::file_size(good) / 2);
  // A valid zip holding neither a project nor a note.
  const fs::path foreign = home / "foreign.zip";
  {
    auto w = std::get<files::ZipWriter>(files::ZipWriter::create(foreign));
    static const std::string text = "hello";
    ASSERT_FALSE(w.add_bytes("readme.txt", text));
    ASSERT_FALSE(w.close());
  }
  const fs::path plain = home / "plain.zip";
  std::ofstream(plain) << "not a zip";
  // All registered as picked, so the errors below come from the contents, not the pick check.
  for (const fs::path& p : {truncated, foreign, plain, home / "absent.zip"}) {
    app->ctx.picked->add(p.string());
  }

  EXPECT_EQ(ok("inspect_backup", {{"srcPath", good.string()}})["projects"], Json::array({"Plan"}));
  const std::string not_backup = "That file is not a valid Velora backup (.zip) archive.";
  for (const fs::path& p : {truncated, plain}) {
    EXPECT_EQ(err("inspect_backup", {{"srcPath", p.string()}}), not_backup) << p;
    EXPECT_EQ(err("restore_backup", {{"srcPath", p.string()}}), not_backup) << p;
  }
  // Inspection and restore word their refusals of this archive differently.
  EXPECT_EQ(err("inspect_backup", {{"srcPath", foreign.string()}}),
            "That archive does not contain any Velora projects or notes.");
  EXPECT_EQ(err("restore_backup", {{"srcPath", foreign.string()}}),
            "Nothing could be restored from that archive.");
  // The missing file's message carries the OS error text.
  EXPECT_EQ(err("inspect_backup", {{"srcPath", (home / "absent.zip").string()}}),
            "Cannot open that file: No such file or directory (os error 2)");
}

TEST_F(Backups, AFailingProjectLeavesNothingAndOnlyItsOwnSuffixIsRenamed) {
  board_with_items("Plan (imported) notes", 2);
  const fs::path good = picked("good.zip");
  ok("bulk_backup_all", {{"destPath", good.string()}});
  // A backup with that project, a damaged one and one whose item has no group.
  const fs::path mixed = home / "mixed.zip";
  {
    auto reader = std::get<files::ZipReader>(files::ZipReader::open(good));
    // Entry 0 of the good backup is its one project archive.
    const std::string project = std::get<std::string>(reader.read(0, 1u << 30));
    const fs::path bad_project = scratch.path() / "bad.velora";
    {
      auto w = std::get<files::ZipWriter>(files::ZipWriter::create(bad_project));
      static const std::string m = R"({"schemaVersion":1})";
      // The only item names a group that does not exist, so importing this project fails. Its file
      // under files/x must not be left behind.
      static const std::string d =
          R"({"board":{"id":"x","name":"Bad"},"items":[{"id":"i","group_id":"none"}]})";
      static const std::string f = "file";
      ASSERT_FALSE(w.add_bytes("manifest.json", m));
      ASSERT_FALSE(w.add_bytes("data.json", d));
      ASSERT_FALSE(w.add_bytes("files/x/a.txt", f));
      ASSERT_FALSE(w.close());
    }
    static const std::string bad = slurp(bad_project);
    static const std::string junk = "junk";
    auto w = std::get<files::ZipWriter>(files::ZipWriter::create(mixed));
    ASSERT_FALSE(w.add_bytes("Plan.velora", project));
    // A non-archive inside a folder. It is reported by its base name alone.
    ASSERT_FALSE(w.add_bytes("Old/Damaged.velora", junk));
    // An upper-case extension is still tried as a project and reported with its name unchanged.
    ASSERT_FALSE(w.add_bytes("Bad.VELORA", bad));
    ASSERT_FALSE(w.close());
  }
  const int64_t boards_before = rows("boards");
  app->ctx.picked->add(mixed.string());
  const Json r = ok("restore_backup", {{"srcPath", mixed.string()}});
  EXPECT_EQ(r["projects_restored"], 1);
  EXPECT_EQ(r["projects_failed"], Json::parse(R"(["Damaged","Bad.VELORA"])"));
  EXPECT_EQ(rows("boards"), boards_before + 1);
  // Only the trailing suffix is added; "(imported)" inside the name is kept.
  EXPECT_EQ(count("SELECT COUNT(*) FROM boards WHERE name='Plan (imported) notes (Restored)'"), 1);
  // The failed project's rows and files are gone; only the restored board's folder is left.
  EXPECT_EQ(count("SELECT COUNT(*) FROM boards WHERE name LIKE 'Bad%'"), 0);
  const fs::path root = app->ctx.paths.data_dir / "files";
  for (const auto& e : fs::directory_iterator(root)) {
    EXPECT_TRUE(e.path().filename() == ".projects.json" || e.is_directory()) << e.path();
    if (e.is_directory()) {
      // No folder keeps the failed project's "x" directory.
      EXPECT_FALSE(fs::exists(e.path() / "x")) << e.path();
    }
  }
}

// A programme and a note that belong to a project come back with the project's own import
// before the backup's list of them is read; they still count as restored.
TEST_F(Backups, RestoreCountsWhatCameBack) {
  struct Case {
    const char* deleted;
    std::vector<std::string> statements;
    int64_t programmes_restored, programmes_skipped, notes_restored, notes_skipped;
  };
  // Each case deletes different rows before restoring into the world it backed up from. The
  // project's own import brings back its linked programme and note, and those count as restored,
  // not skipped.
  const std::vector<Case> cases = {
      {"nothing", {}, 0, 1, 0, 2},
      {"the project's programme", {"DELETE FROM programmes"}, 1, 0, 0, 2},
      {"the project's note", {"DELETE FROM notes WHERE id='linked'"}, 0, 1, 1, 1},
      {"every note", {"DELETE FROM notes"}, 0, 1, 2, 0},
      {"everything",
       {"DELETE FROM programmes", "DELETE FROM notes", "DELETE FROM boards"},
       1,
       0,
       2,
       0},
  };
  // The fixture's app is set aside so each case gets a fresh app in its own folder, and is put
  // back afterwards.
  auto original = std::move(app);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.deleted);
    TempDir world;
    app = make_app(world.path());
    const std::string b = board_with_items("Plan", 1);
    // The programme lists the board, and the note 'linked' links to it, so both travel with the
    // project.
    ok("programme_save", {{"programme", {{"name", "Growth"}, {"board_ids", Json::array({b})}}}});
    sql("INSERT INTO notes(id,title,links,created_at,updated_at) VALUES ('linked','Call',?1,1,1)",
        Json::array({{{"board_id", b}}}).dump());
    note("loose", "Groceries");
    const fs::path dest = world.path() / "full.zip";
    app->ctx.picked->add(dest.string());
    ok("bulk_backup_all", {{"destPath", dest.string()}});
    for (const std::string& s : k.statements) sql(s);

    const Json r = ok("restore_backup", {{"srcPath", dest.string()}});
    EXPECT_EQ(r["projects_restored"], 1);
    EXPECT_EQ(r["programmes_restored"], k.programmes_restored);
    EXPECT_EQ(r["programmes_skipped"], k.programmes_skipped);
    EXPECT_EQ(r["notes_restored"], k.notes_restored);
    EXPECT_EQ(r["notes_skipped"], k.notes_skipped);
    EXPECT_EQ(rows("programmes WHERE name='Growth'"), 1);
    EXPECT_EQ(rows("notes WHERE id IN ('linked','loose')"), 2);
    // Closed before world's destructor removes the folder it uses.
    app.reset();
  }
  app = std::move(original);
}

TEST(BackupNames, EntryNamesAreCleanAndUnique) {
  std::set<std::string> taken;
  // The cases run in order against one taken set, so the later "Plan" names and the empty name see
  // the earlier results.
  const std::pair<std::string, std::string> cases[] = {
      {"Plan", "Plan.velora"},
      {"Plan", "Plan (2).velora"},
      {"Plan", "Plan (3).velora"},
      {"a/b:c", "a_b_c.velora"},
      {"...", "project.velora"},
      {".hidden", "_.hidden.velora"},
      {"  x  ", "x.velora"},
      {"end...", "end.velora"},
      {std::string(90, 'z'), std::string(80, 'z') + ".velora"},
      {"", "project (2).velora"},
  };
  // Taken up front so the empty name collides and gets "(2)". The "..." case would also want
  // "project.velora", so the loop skips it and it is checked alone with a fresh set.
  taken.insert("project.velora");
  // Other rules shown: '/' and ':' become '_', a leading dot gains '_', outer spaces and trailing
  // dots go, and names are cut to 80 characters before the extension.
  for (const auto& [in, want] : cases) {
    if (in == "...") continue;
    EXPECT_EQ(files::backup_entry_name(in, taken), want) << in;
  }
  std::set<std::string> fresh;
  EXPECT_EQ(files::backup_entry_name("...", fresh), "project.velora");
  // Every trailing lower-case ".velora" is stripped; an upper-case one is left.
  EXPECT_EQ(files::trim_backup_extension("a.velora.velora"), "a");
  EXPECT_EQ(files::trim_backup_extension("a.VELORA"), "a.VELORA");
}

class AutoBackupSchedule : public Backups {
 protected:
  Json check(int64_t now) {
    auto db = app->db->lock();
    return files::check_auto_backup(*db, app->ctx.paths, now);
  }
  void set(const std::string& k, const std::string& v) {
    auto db = app->db->lock();
    set_setting(*db, k, v);
  }
  // One day in milliseconds, the unit of every timestamp here.
  static constexpr int64_t kDay = 86'400'000;
  static constexpr int64_t kNow = 1'767'225'600'000;  // 2026-01-01
};

TEST_F(AutoBackupSchedule, RunsOncePerDueTimeForEachInterval) {
  board_with_items("Plan", 1);
  // Only the exact text "true" turns automatic backups on.
  for (const char* off : {"TRUE", "1", ""}) {
    set("auto_backup_enabled", off);
    EXPECT_EQ(dump(check(kNow)), R"({"ran":false,"reason":"disabled"})") << off;
  }
  set("auto_backup_enabled", "true");
  // Interval as read: clamped to 1..365, 7 when unreadable.
  const std::pair<std::string, int64_t> intervals[] = {{"0", 1},     {"-5", 1},  {"3", 3},
                                                       {"400", 365}, {"abc", 7}, {"", 7}};
  for (const auto& [text, days] : intervals) {
    set("auto_backup_days", text);
    set("last_auto_backup", std::to_string(kNow));
    // For "3", due = kNow + 3 × 86,400,000 = kNow + 259,200,000. One millisecond earlier is not
    // due and reports the last run.
    const int64_t due = kNow + days * kDay;
    EXPECT_EQ(check(due - 1)["reason"], "not_due") << text;
    EXPECT_EQ(check(due - 1)["last_auto_backup"], kNow) << text;
    const Json made = check(due);
    EXPECT_EQ(made["ran"], true) << text;
    // The run is stamped with the check's time, which becomes the new last run.
    EXPECT_EQ(made["at"], due);
    EXPECT_TRUE(fs::exists(made["path"].get<std::string>()));
    // Never twice for one due time.
    EXPECT_EQ(check(due)["reason"], "not_due") << text;
    // Running again needs a full interval after due.
    EXPECT_EQ(check(due + 1000)["reason"], "not_due") << text;
  }
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key='last_backup'"),
            text_of("SELECT value FROM settings WHERE key='last_auto_backup'"));
}

TEST_F(AutoBackupSchedule, AFailedRunIsTriedAgainAtTheNextCheck) {
  set("auto_backup_enabled", "true");
  // Nothing to back up: nothing is recorded.
  EXPECT_THROW(check(kNow), Error);
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key='last_auto_backup'"), std::nullopt);
  board_with_items("Plan", 1);
  // The backups folder cannot be made: still nothing recorded.
  fs::remove_all(app->ctx.paths.data_dir / "backups");
  // A file where the backups folder belongs makes creating that folder fail.
  std::ofstream(app->ctx.paths.data_dir / "backups") << "a file in the way";
  EXPECT_THROW(check(kNow), Error);
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key='last_auto_backup'"), std::nullopt);
  fs::remove(app->ctx.paths.data_dir / "backups");
  // kNow + 5 is recorded exactly, so the run's own time is what is stored.
  const Json made = check(kNow + 5);
  EXPECT_EQ(made["ran"], true);
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key='last_auto_backup'"),
            std::to_string(kNow + 5));
  const std::string path = made["path"].get<std::string>();
  // The name starts with the fixed prefix followed by a stamp of the run's time.
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("Velora-Auto-Backup-20260101-0000"));
  EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
}

TEST_F(AutoBackupSchedule, ReminderCountsWholeDays) {
  auto reminder = [&](int64_t now) {
    auto db = app->db->lock();
    return dump(files::last_backup_check(*db, now));
  };
  // With no last backup, or an unreadable one, days_since is -1 and a reminder is due.
  EXPECT_EQ(reminder(kNow),
            R"({"days_since":-1,"last_backup_ms":null,"never":true,"should_remind":true})");
  set("last_backup", "junk");
  EXPECT_EQ(reminder(kNow),
            R"({"days_since":-1,"last_backup_ms":null,"never":true,"should_remind":true})");
  set("last_backup", std::to_string(kNow));
  // One hour short of 30 days counts as 29 whole days and does not remind; at exactly 30 days it
  // does.
  EXPECT_EQ(
      reminder(kNow + 30 * kDay - 3'600'000),
      R"({"days_since":29,"last_backup_ms":1767225600000,"never":false,"should_remind":false})");
  EXPECT_EQ(
      reminder(kNow + 30 * kDay),
      R"({"days_since":30,"last_backup_ms":1767225600000,"never":false,"should_remind":true})");
}

TEST_F(Backups, NothingToBackUpAndUnpickedDestinationsAreRefused) {
  const fs::path dest = picked("empty.zip");
  // Refused before any file is created at the destination.
  EXPECT_EQ(err("bulk_backup_all", {{"destPath", dest.string()}}),
            "There is nothing to back up yet.");
  EXPECT_FALSE(fs::exists(dest));
  board_with_items("Plan", 1);
  // Once there is something to back up, the unpicked destination is still refused.
  EXPECT_EQ(err("bulk_backup_all", {{"destPath", (home / "x.zip").string()}}),
            "For safety, Velora only uses files that you chose in a file dialog.");
}

}  // namespace
}  // namespace velora::testing
