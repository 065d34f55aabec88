/*
 * Exercises the attachment commands against a board named "Plan": copying picked files into the
 * board's store, refusing paths the user never picked, opening and removing files only inside a
 * project's folder, listing a board's files with those gone from disk, refusing to open programs,
 * writing base64 server downloads to a local folder, and reading sources under a size limit. The
 * fixture swaps in a recording opener, so opens are counted instead of performed, and points the
 * local folder into scratch space. Files made with source() are registered as picked unless the
 * test turns that off.
 */
#include <unistd.h>

#include <fstream>

#include "commands/board_fixture.h"
#include "portability/base64.h"
#include "portability/project_folders.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

// Stands in for the platform opener. It records each path it is asked to open, so tests can check
// which stored file was reached and that refused calls reached nothing.
class RecordingOpener final : public FileOpener {
 public:
  std::optional<std::string> open(const fs::path& path) override {
    opened.push_back(path);
    // Returning no message lets open_attachment and open_server_file succeed, as the ok() calls
    // expecting null show.
    return std::nullopt;
  }
  std::vector<fs::path> opened;
};

class Attachments : public BoardFixture {
 protected:
  Attachments() {
    // Set before any command runs, so every open goes to the recorder. The local folder under
    // scratch is where open_server_file writes, which its test checks.
    app->ctx.services.opener = opener;
    app->ctx.paths.local_dir = outside / "local";
    fs::create_directories(outside);
  }
  fs::path root() const { return app->ctx.paths.data_dir / "files"; }
  // A file outside the store, picked by the user unless told otherwise.
  fs::path source(const std::string& name, const std::string& bytes, bool pick = true) {
    const fs::path p = outside / name;
    std::ofstream(p, std::ios::binary) << bytes;
    if (pick) app->ctx.picked->add(p.string());
    return p;
  }
  // Maps a returned "rel" to the real file. The first segment is the board id, and the rest is
  // joined onto the project's files folder.
  fs::path stored(const Json& ref) {
    const auto folder = files::project_files_dir(app->ctx.paths, b, "Plan");
    const std::string rel = ref["rel"].get<std::string>();
    return folder / rel.substr(rel.find('/') + 1);
  }

  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  TempDir scratch;
  // Lies outside the data folder, so files made here reach commands only through a pick.
  fs::path outside = scratch.path() / "home";
  std::string b = board("Plan");
};

TEST_F(Attachments, PickedFilesAreCopiedUnderTheBoardWithCleanNames) {
  const fs::path a = source("Report (final) 2.pdf", "pdf bytes");
  const fs::path c = source("a:b*c?.txt", "x");
  const Json refs =
      ok("attach_files", {{"boardId", b}, {"srcs", {a.string(), c.string(), a.string()}}});
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0]["name"], "Report (final) 2.pdf");
  // ':', '*' and '?' each become '_', while spaces and parentheses in the first name stay.
  EXPECT_EQ(refs[1]["name"], "a_b_c_.txt");
  // "pdf bytes" is 9 bytes long, so size is the number of bytes copied.
  EXPECT_EQ(refs[0]["size"], 9);
  for (const Json& r : refs) {
    const std::string rel = r["rel"].get<std::string>();
    ASSERT_TRUE(rel.starts_with(b + "/")) << rel;
    // A fresh identifier, "_", then the clean name.
    EXPECT_EQ(rel.substr(b.size() + 1 + 36, 1), "_");
    // Offset b.size() + 38 skips the slash, the 36-character identifier and the underscore, which
    // leaves exactly the clean name.
    EXPECT_EQ(rel.substr(b.size() + 38), r["name"].get<std::string>());
  }
  EXPECT_NE(refs[0]["rel"], refs[2]["rel"]);
  EXPECT_EQ(slurp(stored(refs[0])), "pdf bytes");
  EXPECT_EQ(slurp(stored(refs[2])), "pdf bytes");

  // An empty list is accepted and returns an empty list. A board id containing '/' is refused even
  // when there is nothing to copy.
  EXPECT_EQ(ok("attach_files", {{"boardId", b}, {"srcs", Json::array()}}), Json::array());
  EXPECT_EQ(err("attach_files", {{"boardId", "a/b"}, {"srcs", Json::array()}}), "invalid board id");
}

TEST_F(Attachments, PathsThePageNamesAreRefusedUnlessPicked) {
  const fs::path secret = source("id_rsa", "key", /*pick=*/false);
  const std::string refused = "For safety, Velora only uses files that you chose in a file dialog.";
  EXPECT_EQ(err("attach_files", {{"boardId", b}, {"srcs", {secret.string()}}}), refused);
  EXPECT_EQ(err("read_attachment_source", {{"path", secret.string()}}), refused);
  EXPECT_EQ(err("read_attachment_source", {{"path", "/etc/passwd"}}), refused);
  // The refusal comes before the board's folder is made.
  EXPECT_FALSE(fs::exists(root() / b));
}

TEST_F(Attachments, StoredFilesAreFoundOpenedAndRemovedInsideTheStoreOnly) {
  const fs::path a = source("notes.txt", "n");
  const Json ref = ok("attach_files", {{"boardId", b}, {"srcs", {a.string()}}})[0];
  EXPECT_EQ(ok("open_attachment", {{"rel", ref["rel"]}, {"boardId", b}}), nullptr);
  ASSERT_EQ(opener->opened.size(), 1u);
  EXPECT_EQ(opener->opened[0], stored(ref));

  // Both commands refuse empty rels, "srv:" references, absolute paths, backslashes, drive letters
  // and ".." segments. Even "a/..x", whose segment only begins with "..", is refused.
  for (const char* bad : {"", "srv:123", "/etc/passwd", "\\x", "C:/x", "a/../b", "a/..x"}) {
    EXPECT_EQ(err("open_attachment", {{"rel", bad}}), "invalid attachment path") << bad;
    EXPECT_EQ(err("remove_attachment", {{"rel", bad}}), "invalid attachment path") << bad;
  }
  // A link in the store leading out is refused before anything is opened or removed.
  const fs::path victim = source("victim.txt", "keep");
  fs::create_directory_symlink(outside, root() / "escape");
  EXPECT_EQ(err("open_attachment", {{"rel", "escape/victim.txt"}}), "attachment outside store");
  EXPECT_EQ(err("remove_attachment", {{"rel", "escape/victim.txt"}}), "attachment outside store");
  // A missing target draws the same refusal, so the link itself is judged, not the file it would
  // reach.
  EXPECT_EQ(err("remove_attachment", {{"rel", "escape/missing.txt"}}), "attachment outside store");
  EXPECT_TRUE(fs::exists(victim));

  // Only a project's regular files can be removed: not the registry, not a folder.
  const std::string not_stored = "Only a project's stored files can be removed.";
  // The registry file at the root of the store is refused and still exists afterwards.
  EXPECT_EQ(err("remove_attachment", {{"rel", ".projects.json"}}), not_stored);
  EXPECT_TRUE(fs::exists(root() / ".projects.json"));
  const std::string folder = files::project_folder_name(app->ctx.paths, b, "Plan");
  EXPECT_EQ(err("remove_attachment", {{"rel", folder + "/files"}}), not_stored);
  std::ofstream(root() / "loose.txt") << "x";
  EXPECT_EQ(err("remove_attachment", {{"rel", "loose.txt"}}), not_stored);
  // Nor is anything else under the root opened: only a project's files are the store's.
  fs::create_directories(root() / "Taxes");
  std::ofstream(root() / "Taxes" / "2024.pdf") << "x";
  // For opening, loose files and folders that are not a project's count as outside the store;
  // removal reports the same paths as not stored.
  EXPECT_EQ(err("open_attachment", {{"rel", "loose.txt"}}), "attachment outside store");
  EXPECT_EQ(err("open_attachment", {{"rel", "Taxes/2024.pdf"}}), "attachment outside store");
  // Only the first, successful open reached the opener. Every refusal above stopped before it.
  EXPECT_EQ(opener->opened.size(), 1u);

  EXPECT_EQ(ok("remove_attachment", {{"rel", ref["rel"]}}), nullptr);
  EXPECT_FALSE(fs::exists(stored(ref)));
  // Once removed, the file reports as gone when opened. A second removal still succeeds.
  EXPECT_EQ(err("open_attachment", {{"rel", ref["rel"]}}), "that file is no longer on disk");
  EXPECT_EQ(ok("remove_attachment", {{"rel", ref["rel"]}}), nullptr);
}

// Everything the board's records name, update files included, with the ones gone from the
// store marked, wherever the board's folder is.
TEST_F(Attachments, TheBoardsFilesAreListedWithThoseGoneFromTheStore) {
  const std::string col = column(b, "Files", "files");
  const std::string live = item(b, {.name = "Live"});
  // A binned item: its update's file must not appear in the updates list.
  const std::string binned = item(b, {.name = "Binned", .deleted_at = 5});
  const std::string other = board("Other");
  const std::string other_item = item(other);
  const std::string other_col = column(other, "Files", "files");
  const auto attach = [&](const std::string& board_id, const std::string& name) {
    return ok("attach_files", {{"boardId", board_id}, {"srcs", {source(name, name).string()}}})[0];
  };
  const Json in_cell = attach(b, "cell.txt");
  const Json gone = attach(b, "gone.txt");
  const Json on_update = attach(b, "update.pdf");
  const Json on_binned = attach(b, "binned.pdf");
  const Json uploaded = attach(b, "upload.csv");
  const Json elsewhere = attach(other, "elsewhere.txt");
  // A rel with no identifier prefix, as in the older layout. Its file is created below, so it is
  // not missing.
  const Json legacy = {{"name", "legacy.txt"}, {"rel", b + "/legacy.txt"}};
  // A server reference names no local file and is never reported as missing.
  const Json server = {{"name", "s.txt"}, {"rel", "srv:42"}};
  cell(live, col, dump(Json{{"files", {in_cell, gone, legacy, server}}}));
  cell(other_item, other_col, dump(Json{{"files", {elsewhere}}}));
  ok("add_update", {{"itemId", live}, {"body", "see"}, {"files", {on_update}}});
  ok("add_update", {{"itemId", binned}, {"body", "old"}, {"files", {on_binned}}});
  // A view's config is read too. Its "../x" entry is reported as missing and is not followed.
  const Json config = {{"projectFiles", {uploaded, {{"name", "x"}, {"rel", "../x"}}}}};
  sql("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES (?1,?2,'Files','files',?3,9)",
      new_id(), b, dump(config));
  // Deleting gone's stored copy is what puts its rel in the missing list.
  fs::remove(stored(gone));
  // A file of the older layout, straight under a folder named by the board id.
  fs::create_directories(root() / b);
  std::ofstream(root() / b / "legacy.txt") << "x";

  const auto check = [&](const char* where) {
    const Json list = ok("list_board_files", {{"boardId", b}});
    ASSERT_EQ(list["updates"].size(), 1u) << where;
    EXPECT_EQ(list["updates"][0]["name"], "update.pdf") << where;
    EXPECT_EQ(list["updates"][0]["rel"], on_update["rel"]) << where;
    EXPECT_EQ(list["updates"][0]["item_id"], live) << where;
    // The view's entry comes before the cell's. The other board's, the server's and the legacy
    // entries are absent.
    EXPECT_EQ(list["missing"], Json({"../x", gone["rel"]})) << where;
  };
  check("active");
  // Archiving must not change the listing.
  ok("archive_board", {{"boardId", b}});
  check("archived");
  // The other board's single file is still on disk, so nothing is missing there.
  EXPECT_EQ(ok("list_board_files", {{"boardId", other}})["missing"], Json::array());
}

TEST_F(Attachments, ProgramsAreNeverOpened) {
  // Upper-case extensions, scripts, launchers, AppImages, .run files and a name ending ".exe. "
  // with a trailing dot and space all count as programs.
  for (const char* name :
       {"Setup.EXE", "run.sh", "app.desktop", "x.AppImage", "a.run", "b.exe. "}) {
    const fs::path dir = root() / "0d0f3b39-4f5a-4b0e-9a57-0123456789ab";
    fs::create_directories(dir);
    std::ofstream(dir / name) << "#!/bin/sh";
    const std::string e = err(
        "open_attachment", {{"rel", std::string("0d0f3b39-4f5a-4b0e-9a57-0123456789ab/") + name}});
    // Each refusal begins with "For safety, ." followed by the extension, and the opener is never
    // called.
    EXPECT_TRUE(e.starts_with("For safety, .")) << name << ": " << e;
  }
  // Server downloads are judged by name the same way.
  EXPECT_EQ(err("open_server_file", {{"name", "Setup.EXE"}, {"data", "eA=="}}),
            "For safety, .exe files can't be opened from a project. Ask the sender for a "
            "different format.");
  EXPECT_TRUE(opener->opened.empty());
}

TEST_F(Attachments, ServerFilesAreDecodedWrittenAndOpened) {
  // Text that is not base64 is refused as a damaged download.
  EXPECT_EQ(err("open_server_file", {{"name", "notes.txt"}, {"data", "not base64!"}}),
            "the download was damaged");
  // Leading spaces and a trailing newline around the base64 are tolerated.
  EXPECT_EQ(ok("open_server_file", {{"name", "README"}, {"data", "  aGVsbG8=\n"}}), nullptr);
  ASSERT_EQ(opener->opened.size(), 1u);
  const fs::path f = opener->opened[0];
  EXPECT_EQ(f.parent_path(), outside / "local" / "server-files");
  // The written name is an 8-character prefix, then "_" and the given name.
  EXPECT_EQ(f.filename().string().substr(8), "_README");
  EXPECT_EQ(slurp(f), "hello");
  // ".." survives the cleaning but stays a file name behind its prefix.
  EXPECT_EQ(ok("open_server_file", {{"name", ".."}, {"data", "eA=="}}), nullptr);
  EXPECT_EQ(opener->opened[1].parent_path(), outside / "local" / "server-files");
}

TEST_F(Attachments, SourcesAreReadWithinTheSizeLimit) {
  // The name's spaces and parentheses come back unchanged. The bytes include a NUL, so the round
  // trip through base64 must keep binary data intact.
  const fs::path a = source("pic (1).png", std::string("\x89PNG\0", 5));
  const Json got = ok("read_attachment_source", {{"path", a.string()}});
  EXPECT_EQ(got["name"], "pic (1).png");
  EXPECT_EQ(base64_decode(got["data"].get<std::string>()), std::string("\x89PNG\0", 5));

  const fs::path exact = source("exact.bin", "");
  // 26,214,400 is 25 × 1,048,576 bytes. Exactly the limit is accepted; one byte more is refused
  // with the 25 MB message.
  fs::resize_file(exact, 26'214'400);
  EXPECT_TRUE(call("read_attachment_source", {{"path", exact.string()}}).ok());
  const fs::path big = source("big.bin", "");
  fs::resize_file(big, 26'214'401);
  EXPECT_EQ(err("read_attachment_source", {{"path", big.string()}}),
            "Files over 25 MB can't be attached.");
  // Even a picked path is refused when it is a folder.
  app->ctx.picked->add(outside.string());
  EXPECT_EQ(err("read_attachment_source", {{"path", outside.string()}}),
            "only files can be attached");
  // Inside a project's folder no pick is needed; elsewhere under the files root it is.
  const fs::path inside = files::project_files_dir(app->ctx.paths, b, "Plan") / "inside.txt";
  std::ofstream(inside) << "in";
  // The data is the base64 of the file's contents, read with no pick because the file sits in the
  // project's folder.
  EXPECT_EQ(ok("read_attachment_source", {{"path", inside.string()}})["data"], "aW4=");
  // The same kind of file at the files root, outside every project folder, still needs a pick.
  std::ofstream(root() / "loose.txt") << "in";
  EXPECT_EQ(err("read_attachment_source", {{"path", (root() / "loose.txt").string()}}),
            "For safety, Velora only uses files that you chose in a file dialog.");
}

}  // namespace
}  // namespace velora::testing
