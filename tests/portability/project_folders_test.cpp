/*
 * Tests how each board gets a named folder under the data directory's "files" root.
 * clean_folder_name and folder_number build a name from the board name plus a number in 100 to 999
 * derived from a hash of the board id, and project_folder_name records it once in ".projects.json"
 * so that later renames keep it. FoldersTest calls the files:: functions directly to cover the
 * registry, absorbing the older id-named layout, staying inside the root, and moving between the
 * active and "Archived Projects" areas. FolderCommandsTest goes through the app's commands
 * instead, on one board created in SetUp.
 */
#include "portability/project_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/messages.h"
#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::slurp;

// Parent directories are created first so a test can drop a file at any depth, and binary mode
// writes the bytes unchanged.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Repeats whole strings, so multi-byte characters such as "é" can be repeated where std::string(n,
// c) only takes one char.
std::string rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Takes the text after the last space, e.g. "Plan 531" gives "531"; with no space rfind returns
// npos, npos + 1 wraps to 0, and the whole string comes back.
std::string number_of(const std::string& folder) { return folder.substr(folder.rfind(' ') + 1); }

TEST(FolderName, CleanName) {
  // The last three cases pin the length limit in characters rather than bytes. Sixty x's are cut
  // to 48. Forty-seven y's plus " zzz" are cut to 48 as the y's and a space, and the trailing
  // space is trimmed. Forty é's, two spaces and twenty e's give 40 é, one space and 7 e, which is
  // 48 characters but more than 48 bytes.
  const std::string sixty(60, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"Q3 Launch: Web/App", "Q3 Launch Web App"},
      {"***", "Project"},
      {"", "Project"},
      {"  a\t\tb \n c  ", "a b c"},
      {"a-b_c", "a-b_c"},
      {"Ünïcødé 東京 ٣ ½", "Ünïcødé 東京 ٣ ½"},
      {"🚀 Rocket", "Rocket"},
      {"../../etc", "etc"},
      {"a\xff"
       "b",
       "a b"},
      {sixty, std::string(48, 'x')},
      {std::string(47, 'y') + " zzz", std::string(47, 'y')},
      {rep("é", 40) + "  " + rep("e", 20), rep("é", 40) + " eeeeeee"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(files::clean_folder_name(in), want) << in;
}

TEST(FolderName, NumberRule) {
  // The first candidate is 100 + hash % 900, always within 100 to 999; for "abc" it is 531, which
  // the fixture tests below rely on.
  EXPECT_EQ(100 + files::fnv1a32("abc") % 900, 531u);
  EXPECT_EQ(files::folder_number(files::fnv1a32("abc"), {}, false), 531u);
  // Nothing recorded: the first candidate even when "used" says otherwise.
  EXPECT_EQ(files::folder_number(0, {"100"}, false), 100u);
  // With the flag set, taken numbers are skipped upward: 100 and 101 are used, so 102.
  EXPECT_EQ(files::folder_number(0, {"100", "101"}, true), 102u);
  // The sum wraps at 2^32 before the remainder: 0xFFFFFFFF + 5 is 4, giving 104.
  std::set<std::string> used;
  for (uint32_t k = 0; k < 5; ++k) used.insert(std::to_string(100 + (0xFFFFFFFFu + k) % 900));
  // All five candidates from 0xFFFFFFFF upward are marked used, so the sixth, at k = 5, wins.
  EXPECT_EQ(files::folder_number(0xFFFFFFFFu, used, true), 104u);
  // All numbers taken: back to the first candidate.
  for (int n = 100; n < 1000; ++n) used.insert(std::to_string(n));
  // The first candidate for 7 is 107.
  EXPECT_EQ(files::folder_number(7, used, true), 107u);
}

// Each test gets a fresh temporary directory whose "data" subfolder is the data dir, so the files
// root and registry start absent.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths.data_dir = dir.path() / "data";
    fs::create_directories(paths.data_dir);
  }
  fs::path root() const { return paths.data_dir / "files"; }
  fs::path registry() const { return root() / ".projects.json"; }
  // Calling this also records the name in the registry the first time an id is seen.
  std::string name(const std::string& id, const std::string& board) {
    return files::project_folder_name(paths, id, board);
  }

  testing::TempDir dir;
  AppPaths paths;
};

TEST_F(FoldersTest, RegistryRecordsNamesOnceAndKeepsNumbersUnique) {
  const std::string first = name("abc", "Plan");
  EXPECT_EQ(first, "Plan 531");
  // The registry is compared byte for byte, including its two-space indent.
  EXPECT_EQ(slurp(registry()), "{\n  \"abc\": \"Plan 531\"\n}");
  EXPECT_EQ(name("abc", "Renamed board"), "Plan 531");  // the registry decides

  // Another board whose first candidate is taken moves on to the next free number.
  std::string clash;
  // Searches "id-0", "id-1", ... for an id whose first candidate is also 531.
  for (int i = 0; clash.empty(); ++i) {
    const std::string id = "id-" + std::to_string(i);
    if (100 + files::fnv1a32(id) % 900 == 531) clash = id;
  }
  // Because 531 is already recorded for "abc", the clashing id moves on to 532.
  EXPECT_EQ(name(clash, "Plan"), "Plan 532");
  std::set<std::string> numbers{"531", "532"};
  // Thirty more boards with the same board name must all get numbers distinct from each other and
  // from 531 and 532; a false insert().second reports a duplicate.
  for (int i = 0; i < 30; ++i) {
    const std::string n = name("board-" + std::to_string(i), "Plan");
    EXPECT_TRUE(numbers.insert(number_of(n)).second) << n;
  }
}

TEST_F(FoldersTest, UnusableRegistryValuesAreReplaced) {
  // Registry values that are blank, not a string, a parent reference or a path leading out of the
  // root sit beside one usable name and a key holding an array.
  put(registry(),
      R"({"blank":"   ","num":42,"up":"..","out":"../../escape 777","keep":"Website Launch 512",)"
      R"("other":[1,2]})");
  EXPECT_EQ(name("keep", "Anything"), "Website Launch 512");
  for (const char* id : {"blank", "num", "up", "out"}) {
    // Each unusable entry is replaced by a freshly derived "Board N" whose number is neither 512
    // nor 777, the numbers appearing in the registry.
    const std::string n = name(id, "Board");
    EXPECT_EQ(n.substr(0, 6), "Board ") << id;
    EXPECT_NE(number_of(n), "512");
    EXPECT_NE(number_of(n), "777");
    const fs::path resolved = files::resolve_project_folder(paths, id, "Board");
    // The resolved folder is a direct child of the root, so ".." and "../../" values never lead
    // elsewhere.
    EXPECT_EQ(resolved.parent_path(), root()) << id;
  }
  const SortedJson reg = files::load_projects_registry(paths);
  // Unrelated keys survive the rewrite unchanged, and "num" now holds a string name.
  EXPECT_EQ(reg["other"], SortedJson::parse("[1,2]"));  // kept when written back
  EXPECT_TRUE(reg["num"].is_string());
  EXPECT_FALSE(fs::exists(dir.path() / "escape 777"));
}

// A JSON array or unparsable text counts as an empty registry, so "abc" gets its first candidate
// 531 again and the file is rewritten as an object.
TEST_F(FoldersTest, RegistryThatIsNotAnObjectReadsAsEmpty) {
  put(registry(), "[\"abc\"]");
  EXPECT_EQ(name("abc", "X"), "X 531");
  EXPECT_EQ(slurp(registry()), "{\n  \"abc\": \"X 531\"\n}");
  put(registry(), "not json");
  EXPECT_EQ(name("abc", "Y"), "Y 531");
}

TEST_F(FoldersTest, OlderLayoutFolderIsAbsorbed) {
  const std::string id = "3f0c2c2e-0000-4000-8000-000000000001";
  // The older layout kept a board's files directly in root/<id>.
  const fs::path legacy = root() / id;
  put(legacy / "a.pdf", "old a");
  put(legacy / "b.docx", "old b");
  put(legacy / "sub" / "c.txt", "c");
  const fs::path project = root() / name(id, "Board");
  // The new folder already holds an a.pdf, so that name conflicts.
  put(project / "files" / "a.pdf", "new a");

  // Resolving moves the legacy files into project/files, keeping subfolders; on a name conflict
  // the new file stays and the old one is left where it was rather than overwritten.
  EXPECT_EQ(files::resolve_project_folder(paths, id, "Board"), project);
  EXPECT_EQ(slurp(project / "files" / "a.pdf"), "new a");
  EXPECT_EQ(slurp(project / "files" / "b.docx"), "old b");
  EXPECT_EQ(slurp(project / "files" / "sub" / "c.txt"), "c");
  EXPECT_EQ(slurp(legacy / "a.pdf"), "old a");
  EXPECT_FALSE(fs::exists(legacy / "b.docx"));

  // With the conflict gone, a second resolve moves the rest and removes the legacy folder.
  fs::remove(legacy / "a.pdf");
  files::resolve_project_folder(paths, id, "Board");
  EXPECT_FALSE(fs::exists(legacy));  // emptied, so removed
}

TEST_F(FoldersTest, IdThatIsNotPlainNeverReachesOutsideTheRoot) {
  put(paths.data_dir / "velora.db", "database");
  // An id of ".." must not map to the data dir itself; velora.db stays put and is not pulled into
  // the project.
  const fs::path project = files::resolve_project_folder(paths, "..", "Board");
  EXPECT_EQ(project.parent_path(), root());
  EXPECT_EQ(slurp(paths.data_dir / "velora.db"), "database");
  EXPECT_FALSE(fs::exists(project / "files" / "velora.db"));
}

TEST_F(FoldersTest, MoveBetweenAreas) {
  const std::string n = name("abc", "Plan");
  const fs::path active = root() / n, archived = root() / "Archived Projects" / n;
  // Archiving with no active folder succeeds (nullopt) and creates the archived folder's "files"
  // directory.
  EXPECT_EQ(files::move_project_folder(paths, "abc", "Plan", true), std::nullopt);
  EXPECT_TRUE(fs::is_directory(archived / "files"));  // created, nothing to move
  EXPECT_FALSE(fs::exists(active));

  // With both an active and an archived folder present, check and move refuse with the same
  // message and leave both in place.
  put(active / "files" / "x", "x");
  EXPECT_EQ(files::check_project_folder_move(paths, "abc", "Plan", false),
            "A project folder with that name is already there");
  EXPECT_EQ(files::move_project_folder(paths, "abc", "Plan", false),
            "A project folder with that name is already there");
  EXPECT_TRUE(fs::exists(active / "files" / "x"));
  EXPECT_TRUE(fs::exists(archived / "files"));

  fs::remove_all(archived);
  // Once the archived copy is removed the check passes, and the move carries the contents across.
  EXPECT_EQ(files::check_project_folder_move(paths, "abc", "Plan", true), std::nullopt);
  EXPECT_EQ(files::move_project_folder(paths, "abc", "Plan", true), std::nullopt);
  EXPECT_EQ(slurp(archived / "files" / "x"), "x");
}

class FolderCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A real app rooted in the temporary directory, with one board named "Site"; board holds the
    // id that create_board returns.
    app = testing::make_app(dir.path());
    auto r = call(*app, "create_board", {{"name", "Site"}, {"scaffold", false}});
    ASSERT_TRUE(r.ok()) << r.error();
    board = r.value().get<std::string>();
  }
  fs::path root() const { return dir.path() / "data" / "files"; }

  testing::TempDir dir;
  std::unique_ptr<App> app;
  std::string board;
};

TEST_F(FolderCommandsTest, GetProjectFolder) {
  auto r = call(*app, "get_project_folder", {{"boardId", board}});
  ASSERT_TRUE(r.ok()) << r.error();
  const Json& j = r.value();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // The test fixes both the exact set of keys and their iteration order.
  EXPECT_EQ(keys, (std::vector<std::string>{"archived", "folder", "name", "project", "root"}));
  const std::string n = j["name"];
  EXPECT_EQ(n.substr(0, 5), "Site ");
  EXPECT_EQ(j["archived"], false);
  EXPECT_EQ(j["project"], (root() / n).string());
  EXPECT_EQ(j["folder"], (root() / n / "files").string());
  EXPECT_EQ(j["root"], root().string());
  // Asking for the folder creates its "files" directory.
  EXPECT_TRUE(fs::is_directory(root() / n / "files"));

  // Renaming keeps the recorded name n, and archiving places the folder under "Archived Projects".
  ASSERT_TRUE(call(*app, "rename_board", {{"boardId", board}, {"name", "Other"}}).ok());
  ASSERT_TRUE(call(*app, "archive_board", {{"boardId", board}}).ok());
  r = call(*app, "get_project_folder", {{"boardId", board}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["name"], n);
  EXPECT_EQ(r.value()["archived"], true);
  EXPECT_EQ(r.value()["folder"], (root() / "Archived Projects" / n / "files").string());
}

TEST_F(FolderCommandsTest, PurgeRemovesTheRecordedFoldersEvenAfterTheRowIsGone) {
  put(root() / "keep.txt", "k");
  // Empty and dot ids and ids containing separators or a space are rejected before any folder is
  // touched.
  for (const char* bad : {"", "..", ".", "a/b", "a\\b", "../data", "x y"}) {
    auto r = call(*app, "purge_board_files", {{"boardId", bad}});
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "invalid board id") << bad;
  }
  EXPECT_TRUE(fs::exists(root() / "keep.txt"));

  auto info = call(*app, "get_project_folder", {{"boardId", board}});
  ASSERT_TRUE(info.ok());
  const fs::path project = info.value()["project"].get<std::string>();
  const std::string name = info.value()["name"];
  put(project / "files" / "doc.html", "<p>");
  put(root() / "Archived Projects" / name / "files" / "old.html", "<p>");
  // One folder in the older id-named layout, plus a neighbour whose name only starts with the
  // board id and must survive.
  put(root() / board / "old.pdf", "older layout");
  put(root() / (board + "-x") / "other.pdf", "other board");
  // As the front end calls it: after the board's row is purged.
  ASSERT_TRUE(call(*app, "delete_board", {{"boardId", board}}).ok());
  ASSERT_TRUE(call(*app, "purge_deleted", {{"boardId", board}}).ok());
  // The purge relies on the registry, not the deleted row. It removes the active, archived and
  // legacy folders but keeps the "Archived Projects" area, unrelated files and the registry file,
  // which is left as "{}".
  auto r = call(*app, "purge_board_files", {{"boardId", board}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().is_null());
  EXPECT_FALSE(fs::exists(project));
  EXPECT_FALSE(fs::exists(root() / "Archived Projects" / name));
  EXPECT_TRUE(fs::exists(root() / "Archived Projects"));
  EXPECT_FALSE(fs::exists(root() / board));
  EXPECT_TRUE(fs::exists(root() / (board + "-x") / "other.pdf"));
  EXPECT_TRUE(fs::exists(root() / "keep.txt"));
  EXPECT_EQ(slurp(root() / ".projects.json"), "{}");

  // An id-form id with nothing recorded still clears a folder of the older layout.
  const std::string legacy = "0f8e2b7a-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  put(root() / legacy / "a.txt", "a");
  ASSERT_TRUE(call(*app, "purge_board_files", {{"boardId", legacy}}).ok());
  EXPECT_FALSE(fs::exists(root() / legacy));
}

TEST_F(FolderCommandsTest, PurgeRefusesFoldersItDoesNotOwn) {
  const fs::path data = dir.path() / "data";
  const std::string id = "0f8e2b7a-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  put(root() / "Invoices" / "march.pdf", "m");
  put(dir.path() / "outside" / "keep.txt", "k");
  fs::create_directories(root() / "Archived Projects");
  // A link inside the root, named like a project folder, that points at a folder outside the data
  // dir.
  fs::create_directory_symlink(dir.path() / "outside", root() / "Linked 100");
  struct Case {
    std::string registry;  // "" for none
    std::string board_id;
    std::string_view error;  // "" when the purge passes, removing nothing of the user's
  } cases[] = {
      // Named like a folder but not of the id form, recorded or not.
      {"", "Invoices", msg::kNoProjectFolder},
      {R"({"Invoices":"Invoices"})", "Invoices", msg::kNoProjectFolder},
      {R"({"Invoices":"Archived Projects"})", "Invoices", msg::kNoProjectFolder},
      {R"({"Invoices":".."})", "Invoices", msg::kNoProjectFolder},
      // A recorded name that is a link: the link is not followed.
      {R"({")" + id + R"(":"Linked 100"})", id, ""},
      {R"({")" + id + R"(":"Archived Projects"})", id, ""},
  };
  // Each case writes its registry, purges, then checks that no user file, the area folder and the
  // database survive; the registry is removed afterwards so each case starts without one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board_id + " " + c.registry);
    if (!c.registry.empty()) put(root() / ".projects.json", c.registry);
    auto r = call(*app, "purge_board_files", {{"boardId", c.board_id}});
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_TRUE(fs::exists(root() / "Invoices" / "march.pdf"));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep.txt"));
    EXPECT_TRUE(fs::exists(root() / "Archived Projects"));
    EXPECT_TRUE(fs::exists(data / "velora.db"));
    fs::remove(root() / ".projects.json");
  }
  // The program goes on writing to the file it has open.
  ASSERT_TRUE(call(*app, "save_setting", {{"key", "k"}, {"value", "v"}}).ok());
  // A setting round trip shows the database still works after all the purges.
  EXPECT_EQ(call(*app, "load_setting", {{"key", "k"}}).value(), "v");
}

TEST_F(FolderCommandsTest, UnknownBoardTouchesNoFolder) {
  put(root() / "Receipts" / "r.txt", "r");
  const std::string before = slurp(root() / ".projects.json");
  // Unknown ids, whether folder-like or of the id form, fail without deriving or recording a name.
  for (const std::string id : {"Receipts", "0f8e2b7a-1c3d-4e5f-8a9b-0c1d2e3f4a5b"}) {
    auto r = call(*app, "get_project_folder", {{"boardId", id}});
    ASSERT_FALSE(r.ok()) << id;
    EXPECT_EQ(r.error(), msg::kBoardNotFound);
  }
  EXPECT_EQ(slurp(root() / "Receipts" / "r.txt"), "r");
  EXPECT_EQ(slurp(root() / ".projects.json"), before);
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(root())) entries.push_back(e.path().filename());
  std::sort(entries.begin(), entries.end());
  // The root listing shows that no registry and no project folder were created.
  EXPECT_EQ(entries, (std::vector<std::string>{"Receipts"}));
}

TEST_F(FolderCommandsTest, FilesStoreIsPrivateToTheUser) {
  ASSERT_TRUE(call(*app, "get_project_folder", {{"boardId", board}}).ok());
  const fs::path custom = dir.path() / "elsewhere" / "root";
  // The custom path is registered through ctx.picked before set_files_root is called with it.
  app->ctx.picked->add(custom.string());
  ASSERT_TRUE(call(*app, "set_files_root", {{"path", custom.string()}}).ok());
  ASSERT_TRUE(call(*app, "get_project_folder", {{"boardId", board}}).ok());
  // Masks the status down to permission bits: directories must be owner-only 0700 and files 0600,
  // under both the default and the custom root, plus files-root.txt in the data dir.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  using P = fs::perms;
  EXPECT_EQ(mode(root()), P::owner_all);
  EXPECT_EQ(mode(root() / ".projects.json"), P::owner_read | P::owner_write);
  EXPECT_EQ(mode(dir.path() / "data" / "files-root.txt"), P::owner_read | P::owner_write);
  EXPECT_EQ(mode(custom), P::owner_all);
  EXPECT_EQ(mode(custom / ".projects.json"), P::owner_read | P::owner_write);
}

}  // namespace
}  // namespace velora
