/*
 * Tests how files passing through the browser become paths the app may touch. An upload is begun
 * with a name and an announced size, filled with appended pieces, and only on finish becomes a
 * file under the transfer folder that is added to the picked paths. A save reserves a picked path;
 * taking it hands out the written file once and removes it from disk. Names are reduced to a short
 * last part, sizes and counts are capped, and the private folder goes away with the
 * PickedTransfers object. The last case runs app commands against these paths.
 */
#include "main/picked_transfers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/error.h"
#include "core/messages.h"
#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::make_app;
using testing::slurp;
using testing::TempDir;

// Runs f and returns the message of an Error it throws, or "" when it returns normally; other
// exception types propagate.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Reads d.size bytes from offset 0 with pread, so the descriptor's file position does not matter;
// a failed read gives "" and a short read keeps only the bytes read.
std::string read_all(const Download& d) {
  std::string out(d.size, '\0');
  const ssize_t n = ::pread(d.file.get(), out.data(), out.size(), 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

TEST(TransferFileName, KeepsTheLastPartCleanAndShort) {
  const std::string long_stem(300, 'a');
  // This name is 201 + 2 + 195 + 4 = 402 bytes. Keeping the last 200 bytes would start on the
  // second byte of "é", so 199 bytes remain. The 307-byte long_stem name keeps its last 200 bytes:
  // 193 a's plus ".velora".
  const std::string long_utf8 = std::string(201, 'x') + "\xC3\xA9" + std::string(195, 'y') + ".zip";
  const struct {
    std::string in, out;
  } cases[] = {
      {"report (final).velora", "report (final).velora"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\ann\\backup.zip", "backup.zip"},
      {"a:b*c?.txt", "a_b_c_.txt"},
      {"..", "file"},
      {"dir/", "file"},
      {"", "file"},
      {long_stem + ".velora", std::string(193, 'a') + ".velora"},
      // The cut would fall inside "é": it moves on to the next whole character.
      {long_utf8, std::string(195, 'y') + ".zip"},
  };
  // Either kind of separator drops all but the last part, and ':', '*' and '?' become '_'. "..", a
  // trailing slash or an empty name give the fallback "file".
  for (const auto& c : cases) EXPECT_EQ(transfer_file_name(c.in, "file"), c.out) << c.in;
}

TEST(PickedTransfers, AnUploadArrivesInPiecesAndIsPickedOnlyWhenWhole) {
  TempDir tmp;
  PickedPaths picked;
  std::string path;
  fs::path folder;
  {
    PickedTransfers t(tmp.path(), picked);
    folder = t.folder();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The constructor creates the transfer folder for the owner alone (0700).
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The size of 11 is the total of "hello " and "world"; the leading "../" is dropped from the
    // name.
    const std::string id = t.begin_upload("../Site plan.velora", 11);
    t.append_upload(id, "hello ");
    t.append_upload(id, "world");
    path = t.finish_upload(id);
    EXPECT_EQ(fs::path(path).filename(), "Site plan.velora");
    // The file lies in its own subfolder of the transfer folder, which keeps two uploads of one
    // name apart.
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), folder);
    EXPECT_EQ(slurp(path), "hello world");
    // The path becomes picked only once the upload is finished.
    EXPECT_TRUE(picked.contains(path));
    // Finished: the id is spent.
    EXPECT_EQ(error_of([&] { t.append_upload(id, "x"); }), msg::kUploadGone);
  }
  // Everything goes with the host.
  EXPECT_FALSE(fs::exists(folder));
}

TEST(PickedTransfers, AFaultyUploadIsRefusedAndLeavesNothing) {
  TempDir tmp;
  PickedPaths picked;
  // The third argument caps an upload at 100 bytes.
  PickedTransfers t(tmp.path(), picked, 100);
  const struct {
    const char* name;
    std::function<std::string(PickedTransfers&)> run;
    std::string_view error;
  } cases[] = {
      {"too large", [](PickedTransfers& x) { return x.begin_upload("big.zip", 101); },
       msg::kUploadTooLarge},
      {"more than announced",
       [](PickedTransfers& x) {
         const std::string id = x.begin_upload("a.txt", 3);
         x.append_upload(id, "abcd");
         return x.finish_upload(id);
       },
       msg::kUploadSizeMismatch},
      {"less than announced",
       [](PickedTransfers& x) {
         const std::string id = x.begin_upload("a.txt", 3);
         x.append_upload(id, "ab");
         return x.finish_upload(id);
       },
       msg::kUploadSizeMismatch},
      {"unknown id", [](PickedTransfers& x) { return x.finish_upload("0123456789abcdef"); },
       msg::kUploadGone},
  };
  // Whichever call raises the error, the transfer folder ends empty, so a refused upload leaves no
  // partial file or subfolder behind.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { c.run(t); }), c.error) << c.name;
    EXPECT_TRUE(fs::is_empty(t.folder())) << c.name;
  }
  // Exactly the cap is taken.
  const std::string id = t.begin_upload("edge.bin", 100);
  t.append_upload(id, std::string(100, 'z'));
  EXPECT_EQ(fs::file_size(t.finish_upload(id)), 100u);
}

TEST(PickedTransfers, OnlySoManyUploadsAreOpenAtOnce) {
  TempDir tmp;
  PickedPaths picked;
  PickedTransfers t(tmp.path(), picked);
  std::vector<std::string> ids;
  // Begun but unfinished uploads fill all kMaxOpenUploads slots, so one more begin is refused.
  for (size_t i = 0; i < kMaxOpenUploads; ++i) ids.push_back(t.begin_upload("same.txt", 1));
  EXPECT_EQ(error_of([&] { t.begin_upload("one-more.txt", 1); }), msg::kTooManyUploads);
  // Two uploads of one name do not meet.
  t.append_upload(ids[0], "a");
  t.append_upload(ids[1], "b");
  const std::string a = t.finish_upload(ids[0]);
  // Two uploads of the same name finish at different paths, each holding its own bytes.
  EXPECT_NE(a, t.finish_upload(ids[1]));
  EXPECT_EQ(slurp(a), "a");
  // Finishing two uploads freed their slots, so a new begin succeeds.
  EXPECT_NO_THROW(t.begin_upload("now.txt", 1));
}

TEST(PickedTransfers, ASaveIsHandedOutOnceAndNeverThroughALink) {
  TempDir tmp;
  PickedPaths picked;
  PickedTransfers t(tmp.path(), picked);

  // Only the last part of the requested path is kept as the file name.
  const auto saved = t.reserve_download("/home/ann/Garden (export).velora");
  EXPECT_EQ(fs::path(saved.path).filename(), "Garden (export).velora");
  EXPECT_TRUE(picked.contains(saved.path));
  std::ofstream(saved.path, std::ios::binary) << "zip bytes";
  // take_download hands out the written file with its name and size. Afterwards the file is gone
  // from disk, and a second take of the same id yields nothing.
  const auto d = t.take_download(saved.id);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "Garden (export).velora");
  EXPECT_EQ(read_all(*d), "zip bytes");
  EXPECT_FALSE(fs::exists(saved.path));
  EXPECT_FALSE(t.take_download(saved.id));

  // Nothing written, or a link where the file should be: nothing to hand out.
  const auto unwritten = t.reserve_download("plan.xml");
  // A save that was reserved but never written has nothing to hand out.
  EXPECT_FALSE(t.take_download(unwritten.id));
  const auto linked = t.reserve_download("secret.txt");
  std::ofstream(tmp.path() / "outside.txt") << "not yours";
  fs::create_symlink(tmp.path() / "outside.txt", linked.path);
  // A link at the reserved path is refused, and the file it points to is left in place.
  EXPECT_FALSE(t.take_download(linked.id));
  EXPECT_TRUE(fs::exists(tmp.path() / "outside.txt"));
}

TEST(PickedTransfers, SavesNeverFetchedMakeRoomOldestFirst) {
  TempDir tmp;
  PickedPaths picked;
  PickedTransfers t(tmp.path(), picked);
  std::vector<PickedTransfers::Reserved> held;
  // One save more than kMaxWaitingDownloads is reserved and written. The oldest is dropped and its
  // file deleted; the next oldest and the newest can still be taken.
  for (size_t i = 0; i <= kMaxWaitingDownloads; ++i) {
    held.push_back(t.reserve_download("n" + std::to_string(i) + ".txt"));
    std::ofstream(held.back().path) << i;
  }
  EXPECT_FALSE(t.take_download(held.front().id));
  EXPECT_FALSE(fs::exists(held.front().path));
  EXPECT_TRUE(t.take_download(held[1].id));
  EXPECT_TRUE(t.take_download(held.back().id));
}

// The commands take what came through the browser as a file the person picked, and nothing
// else the page names.
TEST(PickedTransfers, CommandsTakeUploadsAndWriteSavesAsPickedPaths) {
  TempDir tmp;
  auto app = make_app(tmp.path());
  // The transfers share the app's picked set, so an upload finished here counts as picked in the
  // app's commands.
  PickedTransfers t(tmp.path(), *app->ctx.picked);
  const auto board = call(*app, "create_board", {{"name", "Garden"}});
  ASSERT_TRUE(board.ok()) << board.error();
  const std::string board_id = board.value().get<std::string>();

  const std::string id = t.begin_upload("notes.txt", 5);
  t.append_upload(id, "notes");
  const std::string up = t.finish_upload(id);
  // The attachment is named after the uploaded file's own name.
  const auto attached = call(*app, "attach_files", {{"boardId", board_id}, {"srcs", {up}}});
  ASSERT_TRUE(attached.ok()) << attached.error();
  EXPECT_EQ(attached.value()[0]["name"], "notes.txt");

  // A file lying in the same folder that did not come through an upload is still refused.
  const fs::path stray = fs::path(up).parent_path() / "stray.txt";
  std::ofstream(stray) << "x";
  const auto refused =
      call(*app, "attach_files", {{"boardId", board_id}, {"srcs", {stray.string()}}});
  // The stray file shares the upload's folder, but it was never added to the picked set, so
  // attach_files refuses it with kNotPickedPath.
  EXPECT_EQ(refused.error(), msg::kNotPickedPath);

  const auto save = t.reserve_download("Garden.velora");
  // export_project writes to the reserved path; the fetched bytes start with "PK", the zip
  // signature.
  const auto exported = call(*app, "export_project", {{"boardId", board_id}, {"dest", save.path}});
  ASSERT_TRUE(exported.ok()) << exported.error();
  const auto d = t.take_download(save.id);
  ASSERT_TRUE(d);
  EXPECT_EQ(read_all(*d).substr(0, 2), "PK");
}

}  // namespace
}  // namespace velora
