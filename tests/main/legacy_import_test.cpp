/*
 * Tests the one-time copy of the earlier app folder into the new one. The earlier folder is found
 * by name next to the target. Names are rewritten by legacy_rename, and files already in the
 * target are kept. A marker file records the copy and blocks any later one. Nothing is copied, and
 * no marker is written, when the target already has a database or no earlier folder exists.
 * Directory links are followed without looping, and the setup case shows both data folders
 * imported during setup.
 */
#include "main/legacy_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so cases can place files at any depth; binary mode keeps the
// bytes as given.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Reads the whole file as bytes; a missing file reads as empty text.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LegacyImport : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Only target is passed to import_legacy_data, so the earlier folder must be found as its
  // sibling in the same parent.
  fs::path legacy = dir.path() / "com.kest.projects";
  fs::path target = dir.path() / "com.velora.nexa";
};

TEST(LegacyRename, AppliesBothRulesCaseSensitively) {
  // There are two rules: the .kestproj extension becomes .velora, and every kest-projects run
  // becomes velora. Both match case-sensitively, and bytes that are not UTF-8 become U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"plan.kestproj", "plan.velora"},
      {"kest-projects", "velora"},
      {"kest-projects.kestproj", "velora.velora"},
      {"KEST-PROJECTS.KESTPROJ", "KEST-PROJECTS.KESTPROJ"},
      {"a-kest-projects-b-kest-projects", "a-velora-b-velora"},
      {std::string("bad\xff name"), "bad\xEF\xBF\xBD name"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(legacy_rename(in), out) << in;
}

TEST_F(LegacyImport, CopiesOnceWithRenamesAndNeverOverwrites) {
  write(legacy / "velora.db", "old db");
  write(legacy / "plan.kestproj", "plan");
  write(legacy / "kest-projects" / "inner.txt", "inner");
  write(legacy / "keep.txt", "from legacy");
  // A file already present in the target; the copy must not overwrite it.
  write(target / "keep.txt", "already here");

  import_legacy_data(target);
  EXPECT_EQ(read(target / "velora.db"), "old db");
  EXPECT_EQ(read(target / "plan.velora"), "plan");
  EXPECT_EQ(read(target / "velora" / "inner.txt"), "inner");
  EXPECT_EQ(read(target / "keep.txt"), "already here");
  // The marker text names the folder it copied from.
  EXPECT_EQ(read(target / ".legacy-imported"), "copied from com.kest.projects");
  EXPECT_EQ(read(legacy / "plan.kestproj"), "plan");  // the source is left alone

  // The marker stops a second copy even when the earlier folder changed.
  fs::remove(target / "velora.db");
  write(legacy / "new.txt", "new");
  import_legacy_data(target);
  EXPECT_FALSE(fs::exists(target / "new.txt"));
}

TEST_F(LegacyImport, SkipsWhenThereIsNothingToImportOrADatabaseAlready) {
  import_legacy_data(target);  // no earlier folder: no marker either
  EXPECT_FALSE(fs::exists(target / ".legacy-imported"));

  // A database already in the target means the new app has data, so nothing is copied and no
  // marker is written, even though an earlier folder now exists.
  write(target / "velora.db", "mine");
  write(legacy / "a.txt", "a");
  import_legacy_data(target);
  EXPECT_FALSE(fs::exists(target / "a.txt"));
  EXPECT_FALSE(fs::exists(target / ".legacy-imported"));
}

TEST_F(LegacyImport, FollowsDirectoryLinksOnceAndNeverLoops) {
  write(legacy / "sub" / "f.txt", "f");
  write(dir.path() / "elsewhere" / "e.txt", "e");
  fs::create_directory_symlink(dir.path() / "elsewhere", legacy / "linked");
  fs::create_directory_symlink(legacy, legacy / "sub" / "back");  // a link to an ancestor
  fs::create_symlink(dir.path() / "missing", legacy / "broken");

  import_legacy_data(target);
  EXPECT_EQ(read(target / "sub" / "f.txt"), "f");
  EXPECT_EQ(read(target / "linked" / "e.txt"), "e");
  // The walk does not descend through the ancestor link again, so the copy stays finite. The
  // broken link is not copied.
  EXPECT_FALSE(fs::exists(target / "sub" / "back" / "sub"));
  EXPECT_FALSE(fs::exists(target / "broken"));
  // The marker is still written with a broken link in the tree, so one bad entry does not fail the
  // import.
  EXPECT_TRUE(fs::exists(target / ".legacy-imported"));
}

TEST(LegacyImportSetup, ImportsBothFoldersBeforeOpeningTheDatabase) {
  testing::TempDir dir;
  const fs::path roaming = dir.path() / "share";
  const fs::path local = dir.path() / "state";
  write(roaming / "com.kest.projects" / "r.txt", "r");
  write(local / "com.kest.projects" / "l.txt", "l");
  SetupOptions opts;
  // Each configured folder sits next to its own earlier folder and receives its own copy;
  // start_workers is off so setup starts no background work in the test.
  opts.paths.data_dir = roaming / "com.velora.nexa";
  opts.paths.local_dir = local / "com.velora.nexa";
  opts.start_workers = false;
  auto r = setup_app(opts, default_services(), nullptr);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<App>>(r));
  EXPECT_EQ(read(opts.paths.data_dir / "r.txt"), "r");
  EXPECT_EQ(read(opts.paths.local_dir / "l.txt"), "l");
  // The marker checked here lies in the local folder.
  EXPECT_TRUE(fs::exists(opts.paths.local_dir / ".legacy-imported"));
}

}  // namespace
}  // namespace velora
