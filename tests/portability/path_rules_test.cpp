/*
 * Checks the rules that decide how names and paths taken from archives or from the user are
 * cleaned, accepted or refused, mostly as tables of inputs and wanted outputs. Each row streams
 * its input on failure, so the failing row is named. The Beneath fixture gives every test a fresh
 * root folder and works on the real filesystem: files are made only new and owner-only, never
 * through a link, and a user path counts as allowed only under a registered project folder or as a
 * picked path that still leads where it did.
 */
#include "portability/path_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "portability/base64.h"
#include "portability/documents.h"
#include "portability/project_archive.h"
#include "portability/project_folders.h"
#include "support/temp_app.h"

namespace velora::files {
namespace {

namespace fs = std::filesystem;

// Each unsafe character, including the tab, newline, '/' and an invalid UTF-8 byte, becomes one
// '_', so the length holds; valid non-ASCII text stays, and ".." with no separator is left as is.
TEST(FileNames, CleaningKeepsLengthAndSafeCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Report (final) 2.pdf", "Report (final) 2.pdf"},
      {"a:b*c?.txt", "a_b_c_.txt"},
      {"../x", ".._x"},
      {"..", ".."},
      {"tab\there\n", "tab_here_"},
      {"Ünï [東京].md", "Ünï [東京].md"},
      {"bad\xff", "bad_"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_file_name(in), want) << in;
}

// Backslashes count as separators, and "." and empty components are dropped, so "a\\.\\b\\\\c.pdf"
// gives "a/b/c.pdf". Any "..", root, drive prefix, NUL byte or device name (case-insensitive, with
// or without an extension) refuses the whole path, while com10 and console are not device names. A
// 200-character component passes and 201 does not. Twenty-five "d/" components are refused,
// twenty-four pass with the trailing slash dropped.
TEST(EntryPaths, AcceptsOnlyPlainRelativeComponents) {
  const std::string long_name(201, 'a');
  std::string deep;
  for (int i = 0; i < 25; ++i) deep += "d/";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a\\.\\b\\\\c.pdf", "a/b/c.pdf"},
      {"board/x.pdf", "board/x.pdf"},
      {"../x", std::nullopt},
      {"a/../../x", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\etc\\passwd", std::nullopt},
      {"C:/x", std::nullopt},
      {"a/con.txt", std::nullopt},
      {"a/Com1", std::nullopt},
      {"NUL.txt", std::nullopt},
      {"clock$", std::nullopt},
      {"com10/console", "com10/console"},
      {"", std::nullopt},
      {"./.", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {long_name, std::nullopt},
      {std::string(200, 'a'), std::string(200, 'a')},
      {deep, std::nullopt},
      {deep.substr(2), deep.substr(2, deep.size() - 3)},
  };
  for (const auto& [in, want] : cases) {
    const auto got = sanitize_entry_path(in);
    if (want) {
      ASSERT_TRUE(got) << in;
      EXPECT_EQ(got->generic_string(), *want) << in;
    } else {
      EXPECT_FALSE(got) << in << " gave " << got->string();
    }
  }
}

// Lexical normalizing never climbs above the root. Containment compares whole components after
// normalizing, so /rootx is outside /root, /root/../etc is outside, the root holds itself and a
// trailing slash on the root changes nothing.
TEST(EntryPaths, ContainmentIsByComponent) {
  EXPECT_EQ(normalize_path_lexically("/a/./b/../c").string(), "/a/c");
  EXPECT_EQ(normalize_path_lexically("/../a").string(), "/a");
  EXPECT_TRUE(path_within("/root", "/root"));
  EXPECT_TRUE(path_within("/root", "/root/a/b"));
  EXPECT_FALSE(path_within("/root", "/rootx/a"));
  EXPECT_FALSE(path_within("/root", "/root/../etc"));
  EXPECT_TRUE(path_within("/root/", "/root/a"));
}

// A path under the old board's folder keeps its rest under the new one; any other path is put
// under the new folder whole.
TEST(EntryPaths, ImportedPathsMoveUnderTheNewBoard) {
  EXPECT_EQ(imported_rel("old/x.pdf", "old", "new"), "new/x.pdf");
  EXPECT_EQ(imported_rel("old/a/x.pdf", "old", "new"), "new/a/x.pdf");
  // A path of another board still lands under the new board.
  EXPECT_EQ(imported_rel("other/x.pdf", "old", "new"), "new/other/x.pdf");
  EXPECT_EQ(imported_rel("x.pdf", "old", "new"), "new/x.pdf");
}

// The answer is the last extension in lower case, after trailing dots and spaces are dropped; an
// earlier extension ("x.exe.txt") does not count.
TEST(OpenTypes, ProgramsAndLaunchersAreBlocked) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Setup.EXE", "exe"},        {"run.sh", "sh"},
      {"app.desktop", "desktop"},  {"tool.AppImage", "appimage"},
      {"install.run", "run"},      {"x.exe.", "exe"},
      {"x.exe . .", "exe"},        {"a.JS", "js"},
      {"notes.txt", std::nullopt}, {"noext", std::nullopt},
      {"x.exe.txt", std::nullopt}, {"archive.velora", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(blocked_extension(name), want) << name;
}

// nullopt means the write may go ahead. Blank names or a NUL come first, then relative paths, then
// the extension list, which ignores case and a trailing space, and quotes the refused extension
// with its dot, or only "." when there is none, as for .bashrc. Then a protected folder name
// anywhere in the path, such as etc under /data/Archive.
TEST(TextFiles, RefusalsComeBeforeAnyWrite) {
  const std::string only =
      "For safety this app only writes data files (html, htm, csv, json, md, "
      "txt, xml, velora, ics). Refused: \"";
  const std::string prot =
      "That location is protected by the operating system. Choose a folder such as Documents "
      "or Desktop.";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"   ", "That file name cannot be used."},
      {std::string("/a\0.txt", 7), "That file name cannot be used."},
      {"plan.xml", "An absolute file path is required."},
      {"/home/me/Documents/plan.XML", std::nullopt},
      {"/home/me/notes", only + ".\""},
      {"/home/me/.bashrc", only + ".\""},
      {"/home/me/setup.exe", only + ".exe\""},
      {"/home/me/x.txt ", std::nullopt},
      {"/x/Program Files (x86)/x.txt", prot},
      {"/x/WINDOWS/x.txt", prot},
      {"/data/Archive/etc/x.csv", prot},
      {"/home/me/.config/autostart/x.json", prot},
      {"/usr/share/x.md", prot},
  };
  for (const auto& [dest, want] : cases) EXPECT_EQ(text_file_refusal(dest), want) << dest;
}

// Encoding pads to a multiple of four. Decoding is strict: missing or partial padding, too much
// padding, text after padding, a character outside the alphabet and '=' inside the text are all
// refused.
TEST(Base64, StrictRoundTrip) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {std::string("\xff\x00\x10", 3), "/wAQ"}};
  for (const auto& [raw, enc] : cases) {
    EXPECT_EQ(base64_encode(raw), enc);
    EXPECT_EQ(base64_decode(enc), raw);
  }
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9*", "Zm=v"}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

class Beneath : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path root() { return dir.path() / "root"; }
  // Each test starts from an empty root under its own temporary folder.
  void SetUp() override { fs::create_directories(root()); }
};

TEST_F(Beneath, NeverReplacesAFileOrFollowsALink) {
  // Missing parent folders are created; the file gets exactly owner read and write.
  auto made = create_file_beneath(root(), "a/b/new.txt");
  ASSERT_TRUE(std::holds_alternative<Fd>(made));
  EXPECT_TRUE(fs::is_regular_file(root() / "a/b/new.txt"));
  EXPECT_EQ(fs::status(root() / "a/b/new.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  std::ofstream(root() / "taken.txt") << "keep";
  // An existing file is refused, not truncated, and its contents stay.
  auto again = create_file_beneath(root(), "taken.txt");
  ASSERT_TRUE(std::holds_alternative<std::error_code>(again));
  EXPECT_EQ(testing::slurp(root() / "taken.txt"), "keep");

  // A folder link inside the root that leads out is not followed.
  fs::create_directories(dir.path() / "outside");
  fs::create_directory_symlink(dir.path() / "outside", root() / "link");
  // Both a linked folder on the way and a link as the last component give an error, and nothing
  // appears outside.
  EXPECT_TRUE(std::holds_alternative<std::error_code>(create_file_beneath(root(), "link/x.txt")));
  fs::create_symlink(dir.path() / "outside" / "f.txt", root() / "filelink");
  EXPECT_TRUE(std::holds_alternative<std::error_code>(create_file_beneath(root(), "filelink")));
  EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

TEST_F(Beneath, PickedPathsAndTheStoreAreAllowed) {
  AppPaths paths;
  paths.data_dir = dir.path() / "data";
  PickedPaths picked;
  const fs::path files = paths.data_dir / "files";
  const std::string id = "0f8e2b7a-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  // The registry maps the id to the project folder's name; project_files_dir gives a folder inside
  // it, and only paths below that folder are allowed.
  const fs::path project = project_files_dir(paths, id, "Plan");
  // A folder directly under files, named in the id form and absent from the registry, is still
  // allowed.
  const fs::path older = files / "1a2b3c4d-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  fs::create_directories(older);
  fs::create_directories(files / kArchivedProjects / "Old 123" / "files");
  save_projects_registry(
      paths, SortedJson{{id, project.parent_path().filename().string()}, {"x", "Old 123"}});
  struct Case {
    fs::path path;
    bool allowed;
  } cases[] = {
      {project / "x.csv", true},
      {older / "y.txt", true},
      {files / kArchivedProjects / "Old 123" / "files" / "z.txt", true},
      // Under the root but no project's: the rest of a folder the root was picked in.
      {files / "loose.txt", false},
      {files / "Taxes" / "2024.pdf", false},
      {files / ".projects.json", false},
      {files / kArchivedProjects / "other.txt", false},
      {project.parent_path(), false},
      {dir.path() / "x.txt", false},
      {"relative.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_path_allowed(paths, picked, c.path.string()), c.allowed) << c.path;
  }
  // A link inside a project that leads out does not make its target allowed.
  fs::create_directory_symlink(dir.path(), project / "out");
  // The link is judged by its target, outside the project, so the path is refused.
  EXPECT_FALSE(user_path_allowed(paths, picked, (project / "out/x.txt").string()));

  // The picked answer holds a number beside a path; only the path is checked below.
  picked.add((dir.path() / "picked.txt").string());
  picked.add_answer(Json::array({(dir.path() / "a.txt").string(), 3}));
  picked.add("relative.txt");
  EXPECT_TRUE(user_path_allowed(paths, picked, (dir.path() / "picked.txt").string()));
  // The "." component is normalized away, so this matches the picked a.txt.
  EXPECT_TRUE(user_path_allowed(paths, picked, (dir.path() / "./a.txt").string()));
  // A relative path stays refused even after being picked.
  EXPECT_FALSE(user_path_allowed(paths, picked, "relative.txt"));
  // A link put in place of a picked path after the pick leads somewhere unpicked.
  std::ofstream(dir.path() / "elsewhere.txt") << "secret";
  fs::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "picked.txt");
  // Links are resolved when the check runs, not when the path was picked, so the swapped-in link
  // is refused.
  EXPECT_FALSE(user_path_allowed(paths, picked, (dir.path() / "picked.txt").string()));
}

}  // namespace
}  // namespace velora::files
