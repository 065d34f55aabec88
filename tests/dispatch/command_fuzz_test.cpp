// Generated calls of the registered commands, from a fixed seed: nothing crashes, every
// refusal is a sentence, and the database is whole at the end. VELORA_FUZZ_CALLS and
// VELORA_FUZZ_SEED make a longer run (scripts/fuzz-commands.sh).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/command_fuzzer.h"
#include "support/temp_app.h"

namespace velora {
namespace {

uint64_t env_or(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

std::string shown(const Json& args) {
  return value_deeper_than(args, kMaxJsonDepth) ? "<nested past the limit>" : dump(args);
}

// Refusals are the program's sentences, never a library's exception text.
void expect_sentence(const testing::CommandFuzzer::Outcome& o) {
  if (o.result.ok()) return;
  const std::string& e = o.result.error();
  EXPECT_FALSE(e.empty()) << o.command << " " << shown(o.args);
  EXPECT_EQ(e.find("[json.exception"), std::string::npos)
      << o.command << " " << shown(o.args) << ": " << e;
}

class CommandFuzz : public ::testing::Test {
 protected:
  CommandFuzz()
      : app(testing::make_app(dir.path())),
        fuzz(*app, dir.path() / "sandbox" / "inner", env_or("VELORA_FUZZ_SEED", 20261214)) {
    for (bool scaffold : {true, false, true}) {
      testing::call(*app, "create_board", {{"name", "Seeded"}, {"scaffold", scaffold}});
    }
  }
  testing::TempDir dir;
  std::unique_ptr<App> app;
  testing::CommandFuzzer fuzz;
};

TEST_F(CommandFuzz, EveryRegisteredCommandHoldsAndTheDatabaseStaysWhole) {
  const std::vector<std::string> names = command_table().names();
  const uint64_t calls = env_or("VELORA_FUZZ_CALLS", 4000);
  std::set<std::string> answered;
  for (uint64_t i = 0; i < calls; ++i) {
    // Every command a few times in turn (its readers name the keys it needs), then at random.
    const std::string& cmd =
        i < names.size() * 6 ? names[i % names.size()] : names[fuzz.rng()() % names.size()];
    const auto o = fuzz.call(cmd);
    expect_sentence(o);
    if (o.result.ok()) answered.insert(cmd);
  }
  EXPECT_EQ(fuzz.integrity(), "ok\n");
  // The generated calls reach the handlers, not only the readers.
  for (const char* cmd :
       {"create_item", "update_item", "delete_group", "restore_item", "bulk_delete_items",
        "bulk_move_items", "bulk_set_cell", "set_cell", "undo_audit", "save_view", "create_column",
        "reorder_items", "purge_board_files", "set_files_root"}) {
    EXPECT_TRUE(answered.count(cmd)) << cmd << " never got past its readers";
  }
}

TEST_F(CommandFuzz, ItemsAndGroupsNeverNameAMissingRow) {
  const std::vector<std::string> names = {
      "create_group",      "delete_group",  "update_group",      "create_item",
      "delete_item",       "restore_item",  "bulk_delete_items", "bulk_move_items",
      "duplicate_item",    "update_item",   "reorder_items",     "undo_audit",
      "empty_recycle_bin", "purge_deleted", "delete_board",      "restore_deleted_board",
      "create_column",     "delete_column", "set_cell",          "bulk_set_cell",
      "create_board",      "archive_board", "restore_board",     "get_board"};
  const uint64_t calls = env_or("VELORA_FUZZ_CALLS", 3000);
  for (uint64_t i = 0; i < calls; ++i) {
    const std::string& cmd =
        i < names.size() * 6 ? names[i % names.size()] : names[fuzz.rng()() % names.size()];
    expect_sentence(fuzz.call(cmd));
    if (i % 100 == 99) {
      ASSERT_EQ(fuzz.integrity(), "ok\n") << "after call " << i << ", " << cmd;
    }
  }
  EXPECT_EQ(fuzz.integrity(), "ok\n");
}

}  // namespace
}  // namespace velora
