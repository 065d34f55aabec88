/*
 * Exercises the save_document, attach_files and write_text_file commands against a board named
 * "Plan". The tests check how document names are cleaned, where the files land and which paths are
 * refused. Each test gets its own board and a scratch directory outside the store, where links and
 * victim files are planted.
 */
#include <fstream>

#include "commands/board_fixture.h"
#include "portability/project_folders.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

class Documents : public BoardFixture {
 protected:
  // The board title "Plan" is the same name later passed to project_files_dir to find the board's
  // files folder.
  std::string b = board("Plan");
  TempDir scratch;
};

TEST_F(Documents, SavedUnderTheCleanNameAndReplacedOnSave) {
  const Json first =
      ok("save_document", {{"boardId", b}, {"name", "Minutes 2024/05.html"}, {"html", "<p>1</p>"}});
  // The slash becomes an underscore, so the name yields one file in the board folder rather than a
  // subfolder.
  EXPECT_EQ(first["name"], "Minutes 2024_05.html");
  EXPECT_EQ(first["rel"], b + "/Minutes 2024_05.html");
  // size is the byte length of the html: "<p>1</p>" is eight bytes.
  EXPECT_EQ(first["size"], 8);
  const Json second = ok(
      "save_document", {{"boardId", b}, {"name", "Minutes 2024/05.html"}, {"html", "<p>two</p>"}});
  // Saving again under the same name reuses the same relative path and overwrites the content.
  EXPECT_EQ(second["rel"], first["rel"]);
  const fs::path dir = files::project_files_dir(app->ctx.paths, b, "Plan");
  EXPECT_EQ(slurp(dir / "Minutes 2024_05.html"), "<p>two</p>");

  // A link planted under the document's name is replaced, not written through.
  const fs::path victim = scratch.path() / "victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir / "Linked.html");
  ok("save_document", {{"boardId", b}, {"name", "Linked.html"}, {"html", "doc"}});
  // The file outside the store still holds "keep", while the link's path now holds the saved
  // document itself.
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_EQ(slurp(dir / "Linked.html"), "doc");

  EXPECT_EQ(err("save_document", {{"boardId", b}, {"name", ""}, {"html", ""}}),
            "invalid document name");
  EXPECT_EQ(err("save_document", {{"boardId", b}, {"name", ".."}, {"html", ""}}),
            "invalid document name");
  // A backslash in the board id is refused with its own message.
  EXPECT_EQ(err("save_document", {{"boardId", "a\\b"}, {"name", "x"}, {"html", ""}}),
            "invalid board id");

  // A files folder replaced by a link leading out of the store takes nothing out.
  const fs::path outside = scratch.path() / "outside";
  fs::create_directories(outside);
  // The real folder is moved aside rather than removed, so a link can take its exact path.
  fs::rename(dir, scratch.path() / "moved");
  fs::create_directory_symlink(outside, dir);
  EXPECT_EQ(err("save_document", {{"boardId", b}, {"name", "x.html"}, {"html", "x"}}),
            "attachment outside store");
  // Even a source the user picked is refused while the board folder leads outside the store.
  app->ctx.picked->add(victim.string());
  EXPECT_EQ(err("attach_files", {{"boardId", b}, {"srcs", {victim.string()}}}),
            "attachment outside store");
  // Neither the refused save nor the refused attach wrote anything through the link.
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(Documents, TextFilesGoOnlyWhereTheUserChose) {
  const fs::path dest = scratch.path() / "new" / "folder" / "plan.XML";
  const std::string refused = "For safety, Velora only uses files that you chose in a file dialog.";
  EXPECT_EQ(err("write_text_file", {{"dest", dest.string()}, {"contents", "<x/>"}}), refused);
  // A refused write creates no folders either, not even the missing parents.
  EXPECT_FALSE(fs::exists(dest.parent_path()));

  // Registering the path as picked is what lets the write through; the missing parent folders are
  // then created.
  app->ctx.picked->add(dest.string());
  EXPECT_EQ(ok("write_text_file", {{"dest", dest.string()}, {"contents", "<x/>\r\n"}}),
            dest.string());
  // Contents are written byte for byte, keeping the CRLF ending.
  EXPECT_EQ(slurp(dest), "<x/>\r\n");
  // Replacing leaves no temporary file beside it.
  ok("write_text_file", {{"dest", dest.string()}, {"contents", "second"}});
  EXPECT_EQ(slurp(dest), "second");
  // Exactly one entry in the folder shows the replace left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest.parent_path()), fs::directory_iterator()), 1);

  // Inside a project's folder needs no pick; elsewhere under the files root it does.
  const fs::path inside = files::project_files_dir(app->ctx.paths, b, "Plan") / "export.csv";
  EXPECT_TRUE(call("write_text_file", {{"dest", inside.string()}, {"contents", "a,b"}}).ok());
  // This path is under data_dir/files but not inside any project's folder.
  const fs::path loose = app->ctx.paths.data_dir / "files" / "export.csv";
  EXPECT_EQ(err("write_text_file", {{"dest", loose.string()}, {"contents", "a,b"}}), refused);
  // A relative path gets its own message instead of the pick refusal.
  EXPECT_EQ(err("write_text_file", {{"dest", "plan.xml"}, {"contents", ""}}),
            "An absolute file path is required.");
}

}  // namespace
}  // namespace velora::testing
