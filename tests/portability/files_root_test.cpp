#include "portability/files_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/messages.h"
#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::slurp;

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class FilesRootTest : public ::testing::Test {
 protected:
  void SetUp() override { app = testing::make_app(dir.path()); }
  fs::path data() const { return dir.path() / "data"; }
  fs::path record() const { return data() / "files-root.txt"; }
  Json info() {
    auto r = call(*app, "get_files_root");
    EXPECT_TRUE(r.ok()) << r.error();
    return r.value();
  }
  // set_files_root on a folder the user picked in the dialog.
  CommandResult set_picked(const std::string& path) {
    app->ctx.picked->add(path);
    return call(*app, "set_files_root", {{"path", path}});
  }

  testing::TempDir dir;
  std::unique_ptr<App> app;
};

TEST_F(FilesRootTest, RecordIsReadTrimmedAndOnlyWhenUsable) {
  const std::string custom = (dir.path() / "custom root").string();
  put(dir.path() / "blocker", "a file, not a folder");
  struct Case {
    const char* what;
    std::optional<std::string> content;  // nullopt: no record
    bool custom, unavailable;
  };
  const Case cases[] = {
      {"none", std::nullopt, false, false},
      {"padded", "  " + custom + "\r\n", true, false},
      {"unicode blanks", "\u00A0\u3000" + custom + "\u2003\n", true, false},
      {"blank", " \t\n ", false, false},
      {"not utf-8", "\xff\xfe/x", false, false},
      {"cannot be created", (dir.path() / "blocker" / "sub").string(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(record(), ec);
    fs::remove_all(custom, ec);
    if (c.content) put(record(), *c.content);
    const Json j = info();
    EXPECT_EQ(keys(j), (std::vector<std::string>{"custom", "default", "folder", "unavailable"}));
    EXPECT_EQ(j["custom"], c.custom);
    EXPECT_EQ(j["unavailable"], c.unavailable);
    EXPECT_EQ(j["default"], (data() / "files").string());
    EXPECT_EQ(j["folder"], c.custom ? custom : (data() / "files").string());
    EXPECT_TRUE(fs::is_directory(j["folder"].get<std::string>()));
  }
}

TEST_F(FilesRootTest, SetFilesRootRefusesWhatItCannotUse) {
  const std::string before = (dir.path() / "kept").string();
  put(record(), before);
  put(dir.path() / "blocker", "x");
  fs::create_directories(dir.path() / "probe-taken" / ".velora-write-test");
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {"Projects", "Choose a full folder path."},
      {"C:Projects", "Choose a full folder path."},
      {"C:\\Projects", "Choose a full folder path."},
      {(dir.path() / "blocker" / "sub").string(), "That folder cannot be used: Not a directory"},
      {(dir.path() / "blocker").string(), "That folder cannot be used: Not a directory"},
      {(dir.path() / "probe-taken").string(), "That folder is not writable: Is a directory"},
  };
  for (const Case& c : cases) {
    const auto r = set_picked(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
    EXPECT_EQ(slurp(record()), before) << c.path;
  }
  // The folder named like the probe is the user's and stays.
  EXPECT_TRUE(fs::is_directory(dir.path() / "probe-taken" / ".velora-write-test"));
}

TEST_F(FilesRootTest, SetFilesRootRecordsAndClears) {
  const fs::path chosen = dir.path() / "new" / "nested";
  app->ctx.picked->add(chosen.string());
  auto r = call(*app, "set_files_root", {{"path", "  " + chosen.string() + "\n"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["custom"], true);
  EXPECT_EQ(r.value()["folder"], chosen.string());
  EXPECT_EQ(slurp(record()), chosen.string());  // trimmed, no line break
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_FALSE(fs::exists(chosen / ".velora-write-test"));

  r = call(*app, "data_dir");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(keys(r.value()), (std::vector<std::string>{"database", "files", "folder"}));
  EXPECT_EQ(r.value()["files"], chosen.string());
  EXPECT_EQ(r.value()["folder"], data().string());
  EXPECT_EQ(r.value()["database"], (data() / "velora.db").string());

  r = call(*app, "set_files_root", {{"path", "   "}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["custom"], false);
  EXPECT_FALSE(fs::exists(record()));

  // The default folder itself may be chosen; it then counts as custom.
  r = set_picked((data() / "files").string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["custom"], true);
  EXPECT_EQ(r.value()["folder"], r.value()["default"]);
}

// Everything under a files root is the program's to write and remove, so the root must be a
// folder the user picked and one that holds nothing else of importance.
TEST_F(FilesRootTest, ANewRootIsPickedAndHoldsNeitherTheDataNorTheHomeFolder) {
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / "Documents");
  const char* was = std::getenv("HOME");
  const std::string saved = was ? was : "";
  ::setenv("HOME", home.c_str(), 1);
  const std::string unpicked = (home / "Documents" / "Velora").string();
  auto r = call(*app, "set_files_root", {{"path", unpicked}});
  EXPECT_EQ(r.error(), msg::kRootNotPicked);
  EXPECT_FALSE(fs::exists(unpicked));
  for (const fs::path& bad : {data(), dir.path(), home, fs::path("/"), fs::path("/etc/velora"),
                              fs::path("/usr"), fs::path("/tmp"), data() / ".." / "data" / "."}) {
    r = set_picked(bad.string());
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), msg::kRootHoldsTooMuch) << bad;
    EXPECT_FALSE(fs::exists(record())) << bad;
  }
  // A link to the data folder is judged by where it leads.
  fs::create_directory_symlink(data(), home / "Documents" / "link");
  EXPECT_EQ(set_picked((home / "Documents" / "link").string()).error(), msg::kRootHoldsTooMuch);
  // A folder of the user's own is fine.
  EXPECT_TRUE(set_picked((home / "Documents" / "Velora").string()).ok());
  // A record that names the data folder (written by hand or by an earlier version) is not used.
  put(record(), dir.path().string());
  const Json j = info();
  EXPECT_EQ(j["custom"], false);
  EXPECT_EQ(j["unavailable"], true);
  EXPECT_EQ(j["folder"], (data() / "files").string());
  if (was) {
    ::setenv("HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

// No command writes, replaces or reads a file of the data folder, even one the user picked.
TEST_F(FilesRootTest, TheDataFolderFilesAreNeverADestination) {
  const std::string db_before = slurp(data() / "velora.db");
  for (const char* name : {"velora.db", "velora.db-wal", "files-root.txt", "update-prefs.json"}) {
    const std::string dest = (data() / name).string();
    app->ctx.picked->add(dest);
    EXPECT_EQ(call(*app, "bulk_backup_all", {{"destPath", dest}}).error(), msg::kDataFolderFile)
        << name;
    // The database files are no text files to begin with; the rest are the data folder's.
    const auto wrote = call(*app, "write_text_file", {{"dest", dest}, {"contents", "x"}});
    EXPECT_FALSE(wrote.ok()) << name;
    if (!std::string_view(name).starts_with("velora.db")) {
      EXPECT_EQ(wrote.error(), msg::kDataFolderFile) << name;
    }
    EXPECT_EQ(call(*app, "read_attachment_source", {{"path", dest}}).error(), msg::kDataFolderFile)
        << name;
  }
  // Named through a link, the same.
  const fs::path link = dir.path() / "innocent.zip";
  fs::create_symlink(data() / "velora.db", link);
  app->ctx.picked->add(link.string());
  EXPECT_EQ(call(*app, "bulk_backup_all", {{"destPath", link.string()}}).error(),
            msg::kDataFolderFile);
  EXPECT_EQ(slurp(data() / "velora.db").substr(0, 16), db_before.substr(0, 16));
  EXPECT_TRUE(call(*app, "list_boards").ok());
}

TEST(DataDir, UnknownDataFolderIsAnError) {
  try {
    files::data_dir_info(AppPaths{});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "unknown path");
  }
}

}  // namespace
}  // namespace velora
