// A write command is all or nothing: the process killed after any of a command's writes
// leaves the database as it was before the command.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "automation/runner.h"
#include "core/clock.h"
#include "support/temp_app.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

// One day in milliseconds; the set-up ages every item by five of them.
constexpr int64_t kDayMs = 86'400'000;

// Uses the real automation runner, so rules fire inside the commands under test and their writes
// are part of each command.
std::unique_ptr<App> open_app(const fs::path& dir) {
  Services s = default_services();
  s.runner = automation::make_automation_runner();
  return make_app(dir, s);
}

// Turns a failed command into an Error prefixed with its name, so set-up stops at the first
// command that fails.
Json value_of(App& app, std::string_view name, const Json& args) {
  const CommandResult r = call(app, name, args);
  if (!r.ok()) throw Error(std::string(name) + ": " + r.error());
  return r.value();
}

// Every row of every table as text, tables by name and rows sorted.
std::string dump_database(const fs::path& db_path) {
  sqlite3* db = nullptr;
  // Read-only, so taking the dump cannot write to the file being compared.
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name", -1, &st,
                     nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  std::string out;
  for (const std::string& t : tables) {
    std::vector<std::string> rows;
    const std::string sql = "SELECT * FROM \"" + t + "\"";
    // A table that cannot be read is skipped rather than failing the dump.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* v = sqlite3_column_text(st, i);
        // NULL becomes <null> and each column ends in '|', so a NULL and an empty text give
        // different lines.
        row += v ? reinterpret_cast<const char*>(v) : "<null>";
        row += '|';
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    // Sorted rows make the dump independent of the order SQLite returns them in.
    std::sort(rows.begin(), rows.end());
    out += "== " + t + "\n";
    for (const std::string& r : rows) out += r + "\n";
  }
  sqlite3_close(db);
  return out;
}

// The rows one dump has and the other has not, marked - and +; empty when they agree.
std::string changed_rows(const std::string& before, const std::string& after) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    // std::set_difference needs sorted input, and it counts repeated lines one by one.
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto a = lines(before), b = lines(after);
  std::vector<std::string> gone, added;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
  std::string out;
  for (const auto& l : gone) out += "- " + l + "\n";
  for (const auto& l : added) out += "+ " + l + "\n";
  return out;
}

// Counts the statements that write; at the `kill_at`th the process kills itself.
struct KillPoint {
  // Writes are counted from 1, so a kill_at of 0 never fires and the run completes.
  int kill_at;
  int writes = 0;
};

// Installed as an SQLITE_TRACE_PROFILE callback, which fires after a statement finishes, so the
// kill lands just after the counted write and before whatever follows it.
int on_statement(unsigned, void* ctx, void* p, void*) {
  auto* k = static_cast<KillPoint*>(ctx);
  // Transaction statements read as read-only, so only the command's own writes count.
  if (!sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(p)) && ++k->writes == k->kill_at) {
    ::raise(SIGKILL);
  }
  return 0;
}

// The fixture: a board with a rule on new items, an item with many sub-items, a deleted
// item, a stale item for the time rules, a contact, a RAID entry and a second board.
struct Fixture {
  // Ids made by build_fixture that the argument builders of the cases read.
  std::string board, group, other_group, text_col, status_col, parent, deleted, raid, contact,
      spare_board;
};

Fixture build_fixture(App& app) {
  Fixture f;
  f.board = value_of(app, "create_board", {{"name", "Plan"}, {"scaffold", false}});
  f.group = value_of(app, "create_group", {{"boardId", f.board}, {"title", "G"}});
  f.other_group = value_of(app, "create_group", {{"boardId", f.board}, {"title", "H"}});
  f.text_col =
      value_of(app, "create_column", {{"boardId", f.board}, {"title", "Notes"}, {"kind", "text"}});
  f.status_col = value_of(app, "create_column",
                          {{"boardId", f.board}, {"title", "Status"}, {"kind", "status"}});
  f.parent = value_of(app, "create_item",
                      {{"boardId", f.board}, {"groupId", f.group}, {"name", "Parent"}});
  value_of(app, "set_cell", {{"itemId", f.parent}, {"columnId", f.text_col}, {"value", "p"}});
  // Thirty children, each with a cell, make the delete and duplicate of the parent write many
  // times.
  for (int i = 0; i < 30; ++i) {
    const std::string kid = value_of(app, "create_item",
                                     {{"boardId", f.board},
                                      {"groupId", f.group},
                                      {"parentId", f.parent},
                                      {"name", "Child " + std::to_string(i)}});
    value_of(app, "set_cell", {{"itemId", kid}, {"columnId", f.text_col}, {"value", "c"}});
  }
  f.deleted =
      value_of(app, "create_item", {{"boardId", f.board}, {"groupId", f.group}, {"name", "Gone"}});
  value_of(app, "create_item",
           {{"boardId", f.board}, {"groupId", f.group}, {"parentId", f.deleted}, {"name", "Kid"}});
  // Gives restore_item an item with a child to bring back.
  value_of(app, "delete_item", {{"itemId", f.deleted}});
  const std::string stale =
      value_of(app, "create_item", {{"boardId", f.board}, {"groupId", f.group}, {"name", "Old"}});
  value_of(app, "set_cell", {{"itemId", stale}, {"columnId", f.status_col}, {"value", "Working"}});
  {
    // Every item's updated_at is set five days back; with the rules' days set to 1, the time rules
    // have stale items to act on.
    auto db = app.ctx.lock_db();
    db->execute("UPDATE items SET updated_at=?1", now_ms() - 5 * kDayMs);
  }
  const Json subitems =
      Json::array({{{"type", "create_subitems"}, {"names", Json::array({"One", "Two", "Three"})}}});
  // Both rules add three sub-items; they are saved after the items exist, so none of the set-up's
  // creates triggered them.
  for (const char* on : {"item_created", "status_stuck"}) {
    value_of(app, "save_automation",
             {{"boardId", f.board},
              {"name", on},
              {"trigger", {{"on", on}, {"days", 1}}},
              {"conditions", Json::array()},
              {"actions", subitems}});
  }
  f.contact = value_of(app, "upsert_contact", {{"boardId", f.board}, {"name", "Ann"}});
  f.raid = value_of(app, "upsert_raid", {{"boardId", f.board}, {"kind", "risk"}, {"title", "R"}});
  // A second board for the board-level deletes and archives, so the main board survives them.
  f.spare_board = value_of(app, "create_board", {{"name", "Spare"}, {"scaffold", false}});
  return f;
}

struct Case {
  const char* command;
  // Builds the arguments from the fixture's ids, which are known only after SetUp.
  std::function<Json(const Fixture&)> args;
};

class KillInsideCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app is closed when it leaves scope at the end of SetUp, before any copy of its folder is
    // taken.
    auto app = open_app(base.path());
    fixture = build_fixture(*app);
  }

  // A fresh copy of the fixture's folder, opened once so that set-up's own writes are done.
  fs::path copy_of_fixture(const TempDir& into) {
    fs::copy(base.path() / "data", into.path() / "data", fs::copy_options::recursive);
    open_app(into.path());
    return into.path() / "data" / "velora.db";
  }

  // Runs the command in a child that kills itself at its `kill_at`th write (never for 0).
  // Answers whether it was killed; `writes` gets the number of writes of a finished run.
  static bool run_child(const fs::path& dir, const Case& c, const Json& args, int kill_at,
                        int* writes = nullptr) {
    const fs::path count_file = dir / "writes";
    const pid_t pid = fork();
    // The child runs the command in its own app on the copied folder; the parent only waits and
    // reads the outcome.
    if (pid == 0) {
      try {
        auto app = open_app(dir);
        KillPoint k{kill_at};
        // The trace is set after the app is open, so the writes of opening are not counted.
        sqlite3_trace_v2(app->db->lock()->raw(), SQLITE_TRACE_PROFILE, on_statement, &k);
        const CommandResult r = call(*app, c.command, args);
        // A finished run passes its write count to the parent through a file.
        std::ofstream(count_file) << k.writes;
        // _exit skips destructors and atexit handlers in the forked child; 2 marks a failed
        // command and 3 an exception.
        _exit(r.ok() ? 0 : 2);
      } catch (...) {
        _exit(3);
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A kill is the expected end for a run with kill_at above 0.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.command << " did not succeed in the child";
    // The leading "0" keeps std::stoi from throwing on an empty file.
    if (writes) *writes = std::stoi("0" + slurp(count_file));
    return false;
  }

  TempDir base;
  Fixture fixture;
};

TEST_F(KillInsideCommand, LeavesNothingHalfApplied) {
  const std::vector<Case> cases = {
      {"create_item",
       [](const Fixture& f) {
         return Json{{"boardId", f.board}, {"groupId", f.group}, {"name", "New"}};
       }},
      {"duplicate_item",
       [](const Fixture& f) {
         return Json{{"itemId", f.parent}};
       }},
      {"delete_item",
       [](const Fixture& f) {
         return Json{{"itemId", f.parent}};
       }},
      {"update_item",
       [](const Fixture& f) {
         return Json{
             {"itemId", f.parent}, {"name", "Renamed"}, {"groupId", f.other_group}, {"pos", 9.0}};
       }},
      {"restore_item",
       [](const Fixture& f) {
         return Json{{"itemId", f.deleted}};
       }},
      {"create_column",
       [](const Fixture& f) {
         return Json{{"boardId", f.board}, {"title", "More"}, {"kind", "text"}};
       }},
      {"update_column",
       [](const Fixture& f) {
         return Json{{"columnId", f.text_col}, {"title", "T"}, {"width", 90}, {"hidden", 1}};
       }},
      {"delete_column",
       [](const Fixture& f) {
         return Json{{"columnId", f.text_col}};
       }},
      {"create_group",
       [](const Fixture& f) {
         return Json{{"boardId", f.board}, {"title", "N"}};
       }},
      {"update_group",
       [](const Fixture& f) {
         return Json{{"groupId", f.group}, {"title", "T"}, {"color", "#000000"}, {"pos", 4.0}};
       }},
      {"run_time_automations",
       [](const Fixture& f) {
         return Json{{"boardId", f.board}};
       }},
      {"delete_board",
       [](const Fixture& f) {
         return Json{{"boardId", f.spare_board}};
       }},
      {"archive_board",
       [](const Fixture& f) {
         return Json{{"boardId", f.spare_board}};
       }},
      {"upsert_contact",
       [](const Fixture& f) {
         return Json{{"boardId", f.board}, {"name", "Bob"}};
       }},
      {"delete_contact",
       [](const Fixture& f) {
         return Json{{"id", f.contact}};
       }},
      {"upsert_raid",
       [](const Fixture& f) {
         return Json{{"boardId", f.board}, {"id", f.raid},       {"kind", "risk"},
                     {"title", "R2"},      {"status", "closed"}, {"mitigation", "m"}};
       }},
      {"add_raid_update",
       [](const Fixture& f) {
         return Json{{"raidId", f.raid}, {"body", "b"}, {"status", "closed"}};
       }},
      {"delete_raid",
       [](const Fixture& f) {
         return Json{{"id", f.raid}};
       }},
      {"save_as_template",
       [](const Fixture& f) {
         return Json{{"boardId", f.board}, {"name", "Tpl"}};
       }},
      {"save_view",
       [](const Fixture& f) {
         return Json{
             {"boardId", f.board}, {"name", "V"}, {"kind", "table"}, {"config", Json::object()}};
       }},
  };
  for (const Case& c : cases) {
    // First a run that is never killed, to learn how many writes the command makes.
    const Json args = c.args(fixture);
    int writes = 0;
    {
      TempDir run;
      copy_of_fixture(run);
      ASSERT_FALSE(run_child(run.path(), c, args, 0, &writes)) << c.command;
    }
    // Each command writes more than once, so a kill can land between two of its writes.
    ASSERT_GE(writes, 2) << c.command;
    // Kills after the first, second, middle and last write; for 4 writes the list is {1, 2, 2, 4}
    // and std::unique, which only drops adjacent repeats, leaves {1, 2, 4}.
    std::vector<int> kill_points = {1, 2, writes / 2, writes};
    kill_points.erase(std::unique(kill_points.begin(), kill_points.end()), kill_points.end());
    for (int kill_at : kill_points) {
      TempDir run;
      const fs::path db = copy_of_fixture(run);
      // Taken before the child runs, as the picture the killed run must return to.
      const std::string before = dump_database(db);
      ASSERT_TRUE(run_child(run.path(), c, args, kill_at)) << c.command;
      // Opening the database again lets SQLite roll back what the killed process left in its
      // journal, as a restart would.
      open_app(run.path());  // reopened as after a crash
      EXPECT_EQ(changed_rows(before, dump_database(db)), "")
          << c.command << " killed at write " << kill_at;
    }
  }
}

}  // namespace
}  // namespace velora::testing
