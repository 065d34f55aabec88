/*
 * Covers exporting a board to a .velora ZIP archive and importing it back, including archives
 * written by other tools and deliberately broken or hostile ones. Archives builds on BoardFixture
 * with a scratch home folder whose files are registered as picked in a file dialog. RoundTrip
 * seeds a board with every row type plus two attached files. write_zip builds archives entry by
 * entry through libzip, so names, symlink flags, encryption and sizes can be set freely. Each test
 * ends by comparing board counts, the files root and the home folder against what import or export
 * should have left.
 */
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "commands/board_fixture.h"
#include "portability/project_folders.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

// Stores every emitted event under a mutex, because export and import may report progress from
// more than one thread.
class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    std::lock_guard lk(mu);
    events.push_back({std::string(name), payload});
  }
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> events;
};

// The shares of work a task reported, in order.
std::vector<double> shares(const RecordingSink& sink, const std::string& task) {
  // Keeps only task-progress events whose task matches, taking the done share from each in the
  // order they arrived.
  std::vector<double> out;
  for (const auto& [name, payload] : sink.events) {
    if (name == "task-progress" && payload["task"] == task) out.push_back(payload["done"]);
  }
  return out;
}

// One entry of a hand-made archive.
struct Entry {
  std::string name;
  std::string bytes;
  bool link = false;
  bool encrypted = false;
};

// Writes an archive entry by entry as another program might, hostile names included.
void write_zip(const fs::path& path, const std::vector<Entry>& entries) {
  // The libzip source does not own e.bytes (the last argument is 0), so entries must stay alive
  // until zip_close has written the data.
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // ASSERT macros in a void helper only return from the helper, so a failure here stops the
  // archive but not the calling test.
  ASSERT_TRUE(z) << err;
  for (const Entry& e : entries) {
    zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0) << e.name << ": " << zip_strerror(z);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
    if (e.link) {
      // Unix mode bits sit in the upper 16 bits of the external attributes; S_IFLNK marks the
      // entry as a symbolic link whose bytes are its target.
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777u) << 16);
    }
    if (e.encrypted) {
      zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "secret");
    }
  }
  ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// The version is spliced in as raw JSON text, so callers can pass quoted strings, null or huge
// numbers.
std::string manifest(const std::string& version = "1") {
  return R"({"format":"velora","schemaVersion":)" + version + "}";
}

// The names of every file under `dir`, relative to it.
std::set<std::string> tree(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  // The error_code overloads end the walk quietly on a missing or unreadable folder instead of
  // throwing; only non-directories are listed, with forward slashes.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory()) out.insert(fs::relative(it->path(), dir).generic_string());
  }
  return out;
}

class Archives : public BoardFixture {
 protected:
  Archives() { fs::create_directories(home); }
  fs::path root() const { return app->ctx.paths.data_dir / "files"; }
  // Registers the path as chosen in a dialog, which export and import require for paths outside a
  // project's folder.
  fs::path picked(const std::string& name) {
    const fs::path p = home / name;
    app->ctx.picked->add(p.string());
    return p;
  }
  int64_t boards() { return rows("boards"); }

  TempDir scratch;
  fs::path home = scratch.path() / "home";
};

// A board with every kind of row the archive carries, and a file attached to an update.
class RoundTrip : public Archives {
 protected:
  void SetUp() override {
    b = board("Launch");
    sql("UPDATE boards SET icon='🚀', color='#123456', kind='crm', description='d' WHERE id=?1", b);
    g = group(b, "Todo", 1);
    g2 = group(b, "Done", 2);
    c_text = column(b, "Notes", "text", 1);
    c_files = column(b, "Docs", "files", 2);
    i1 = item(b, {.group = g, .name = "First", .pos = 1});
    i2 = item(b, {.group = g2, .name = "Second", .pos = 2});
    sub = item(b, {.group = g, .parent = i1, .name = "Child", .pos = 3});
    // This item carries deleted_at, putting it in the recycle bin, so the round trip has to keep
    // that state.
    gone = item(b, {.group = g, .name = "Binned", .pos = 4, .deleted_at = 99});
    cell(i1, c_text, R"("hello")");
    sql("INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES ('d1',?1,?2,'SS',2)", i1, i2);
    sql("INSERT INTO automations(id,board_id,name,trigger,actions) VALUES "
        "('a1',?1,'Rule','{\"t\":1}','[]')",
        b);
    sql("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES "
        "('v1',?1,'Kanban','kanban','{}',3)",
        b);
    sql("INSERT INTO people(id,name) VALUES ('p1','Ann')");

    const fs::path src = picked("brief.pdf");
    std::ofstream(src, std::ios::binary) << "PDF-bytes";
    const fs::path cell_src = picked("cell.txt");
    std::ofstream(cell_src, std::ios::binary) << "cell file";
    // Both files are attached first; the first ref goes on an update and the second into the Docs
    // files cell.
    const Json refs =
        ok("attach_files", {{"boardId", b}, {"srcs", {src.string(), cell_src.string()}}});
    upd = ok("add_update", {{"itemId", i1}, {"body", "see file"}, {"files", {refs[0]}}})
              .get<std::string>();
    cell(i2, c_files, canonical(Json{{"files", {refs[1]}}}));
    // The rel path begins with the board id, which the tests swap for the copy's id to find the
    // copy's file.
    original_rel = refs[0]["rel"].get<std::string>();
  }

  std::string b, g, g2, c_text, c_files, i1, i2, sub, gone, upd, original_rel;
};

TEST_F(RoundTrip, ExportedBoardComesBackAsTheSameBoardUnderNewIds) {
  const fs::path dest = picked("Launch.velora");
  // Export returns the destination path; the path is picked again before import.
  EXPECT_EQ(ok("export_project", {{"boardId", b}, {"dest", dest.string()}}), dest.string());
  app->ctx.picked->add(dest.string());
  const std::string copy = ok("import_project", {{"src", dest.string()}}).get<std::string>();
  ASSERT_NE(copy, b);

  EXPECT_EQ(
      text_of("SELECT name||'|'||icon||'|'||color||'|'||kind||'|'||description||'|'||archived FROM "
              "boards WHERE id=?1",
              copy),
      "Launch (imported)|🚀|#123456|crm|d|0");
  EXPECT_EQ(text_of("SELECT group_concat(title||':'||pos, ',') FROM (SELECT * FROM groups_ WHERE "
                    "board_id=?1 ORDER BY pos)",
                    copy),
            "Todo:1.0,Done:2.0");
  EXPECT_EQ(text_of("SELECT group_concat(title||':'||type, ',') FROM (SELECT * FROM columns_ WHERE "
                    "board_id=?1 ORDER BY pos)",
                    copy),
            "Notes:text,Docs:files");
  // Items keep their groups, parents and recycle-bin state, under new ids.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1", copy), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1 AND id IN (?2,?3,?4,?5)", copy, i1,
                  i2, sub, gone),
            0);
  EXPECT_EQ(
      text_of("SELECT p.name FROM items c JOIN items p ON p.id=c.parent_id WHERE c.board_id=?1",
              copy),
      "First");
  EXPECT_EQ(text_of("SELECT g.title FROM items i JOIN groups_ g ON g.id=i.group_id WHERE "
                    "i.board_id=?1 AND i.name='Second'",
                    copy),
            "Done");
  EXPECT_EQ(int_of("SELECT deleted_at FROM items WHERE board_id=?1 AND name='Binned'", copy), 99);
  EXPECT_EQ(text_of("SELECT c.value FROM cells c JOIN items i ON i.id=c.item_id WHERE "
                    "i.board_id=?1 AND i.name='First'",
                    copy),
            R"("hello")");
  EXPECT_EQ(text_of("SELECT d.type||d.lag FROM deps d JOIN items p ON p.id=d.pred_id JOIN items s "
                    "ON s.id=d.succ_id WHERE p.board_id=?1 AND p.name='First' AND s.name='Second'",
                    copy),
            "SS2");
  EXPECT_EQ(text_of("SELECT name||trigger FROM automations WHERE board_id=?1", copy),
            "Rule{\"t\":1}");
  EXPECT_EQ(text_of("SELECT name||kind FROM views_ WHERE board_id=?1", copy), "Kanbankanban");
  // Search rows exist under the copy's board id, so import indexes the new items; the test expects
  // three.
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE board_id=?1", copy), 3);

  // The update's file and the cell's file are the copy's own, under its id.
  const auto copy_rel = text_of(
      "SELECT f.rel_path FROM files_ f JOIN updates_ u ON u.id=f.update_id JOIN items i ON "
      "i.id=u.item_id WHERE i.board_id=?1 AND u.body='see file'",
      copy);
  ASSERT_TRUE(copy_rel);
  // The copy's file sits at the same path as the original, with only the leading board id
  // replaced.
  EXPECT_EQ(*copy_rel, copy + original_rel.substr(b.size()));
  EXPECT_EQ(slurp(root() / *copy_rel), "PDF-bytes");
  const Json cell_value =
      parse_or_null(*text_of("SELECT c.value FROM cells c JOIN items i ON i.id=c.item_id WHERE "
                             "i.board_id=?1 AND i.name='Second'",
                             copy));
  const std::string cell_rel = cell_value["files"][0]["rel"].get<std::string>();
  ASSERT_TRUE(cell_rel.starts_with(copy + "/")) << cell_rel;
  EXPECT_EQ(slurp(root() / cell_rel), "cell file");
  EXPECT_EQ(cell_value["files"][0]["name"], "cell.txt");

  // Removing the copy's file leaves the original's.
  ok("remove_attachment", {{"rel", *copy_rel}});
  // The copy and the original each own their file on disk, so removing one must not touch the
  // other.
  EXPECT_TRUE(call("open_attachment", {{"rel", original_rel}}).ok());
  EXPECT_EQ(err("open_attachment", {{"rel", *copy_rel}}), "that file is no longer on disk");

  // A second import is a second, independent board.
  const std::string again = ok("import_project", {{"src", dest.string()}}).get<std::string>();
  EXPECT_NE(again, copy);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1 AND id IN (SELECT id FROM items "
                  "WHERE board_id=?2)",
                  again, copy),
            0);
}

TEST_F(RoundTrip, AnotherReaderSeesTheLayout) {
  const fs::path dest = picked("Launch.velora");
  ok("export_project", {{"boardId", b}, {"dest", dest.string()}});
  // Python's zipfile checks every CRC, then prints each entry's name, compression method and
  // timestamp, whether the manifest keys are sorted, the checksum length and the top-level keys of
  // data.json.
  const std::string script =
      "import zipfile,json,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.compress_type, i.date_time)\n"
      "m=json.loads(z.read('manifest.json'))\n"
      "print(sorted(m)==list(m), m['format'], m['schemaVersion'], m['boardName'], "
      "len(m['checksum']))\n"
      "d=z.read('data.json').decode()\n"
      "print(list(json.loads(d)))\n";
  const fs::path py = scratch.path() / "check.py";
  std::ofstream(py) << script;
  FILE* p = ::popen(("python3 '" + py.string() + "' '" + dest.string() + "' 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // A missing python3 shows as a failed exit with "not found" in the output and skips the test;
  // any other failure falls through to the assertions.
  if (::pclose(p) != 0 && out.find("not found") != std::string::npos) GTEST_SKIP() << "no python3";
  const std::string folder_rel = original_rel;
  // Method 8 is deflate, and every entry carries the fixed 1980-01-01 timestamp; manifest.json
  // comes first, data.json second, then the files under files/.
  EXPECT_NE(
      out.find("manifest.json 8 (1980, 1, 1, 0, 0, 0)\ndata.json 8 (1980, 1, 1, 0, 0, 0)\nfiles/" +
               original_rel + " 8 (1980, 1, 1, 0, 0, 0)\nfiles/"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("True velora 1 Launch 16"), std::string::npos) << out;
  EXPECT_NE(out.find("['automations', 'board', 'cells', 'columns', 'deps', 'files', 'groups', "
                     "'items', 'people', 'project', 'updates', 'views']"),
            std::string::npos)
      << out;
}

TEST_F(RoundTrip, ManyLargeFilesKeepTheirBytes) {
  // Enough bytes that the files are deflated on several threads.
  std::string bytes(3 * 1024 * 1024, '\0');
  // A fixed-seed linear congruential generator, taking the top byte of each step, fills 3 MiB with
  // deterministic bytes that deflate cannot shrink much.
  uint32_t x = 1;
  for (char& ch : bytes) {
    x = x * 1664525u + 1013904223u;
    ch = static_cast<char>(x >> 24);
  }
  std::vector<std::string> srcs;
  for (int i = 0; i < 4; ++i) {
    const fs::path src = picked("big" + std::to_string(i) + ".bin");
    // The index is appended to each copy so the four files differ and a mix-up between them would
    // show.
    std::ofstream(src, std::ios::binary) << bytes << i;
    srcs.push_back(src.string());
  }
  const Json refs = ok("attach_files", {{"boardId", b}, {"srcs", srcs}});
  ok("add_update", {{"itemId", i2}, {"body", "big"}, {"files", refs}});
  const fs::path dest = picked("big.velora");
  RecordingSink sink;
  // The sink is a local, so events are pointed back at null_events once import is done and before
  // the sink goes out of scope.
  app->ctx.events = &sink;
  ok("export_project", {{"boardId", b}, {"dest", dest.string()}});
  EXPECT_EQ(tree(home).count("big.velora"), 1u);
  // Seven files: brief.pdf, cell.txt, big0.bin to big3.bin and big.velora, so no temporary file
  // from the export is left in home.
  EXPECT_EQ(tree(home).size(), 7u) << "no part files are left beside the archive";
  const std::string copy = ok("import_project", {{"src", dest.string()}}).get<std::string>();
  app->ctx.events = &app->null_events;
  // Both report their progress, rising to the end.
  for (const char* task : {"export", "import"}) {
    const auto got = shares(sink, task);
    ASSERT_GE(got.size(), 2u) << task;
    // Shares must never fall and must finish at exactly 1.0 for both export and import.
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << task;
    EXPECT_DOUBLE_EQ(got.back(), 1.0) << task;
  }
  for (int i = 0; i < 4; ++i) {
    const std::string rel = refs[static_cast<size_t>(i)]["rel"].get<std::string>();
    EXPECT_EQ(slurp(root() / (copy + rel.substr(b.size()))), bytes + std::to_string(i)) << i;
  }
}

TEST_F(RoundTrip, ExportGoesOnlyWhereTheUserChoseAndLeavesNothingWhenItFails) {
  const fs::path unpicked = home / "x.velora";
  // An unpicked destination is refused before anything is written, so the file must not exist
  // afterwards.
  EXPECT_EQ(err("export_project", {{"boardId", b}, {"dest", unpicked.string()}}),
            "For safety, Velora only uses files that you chose in a file dialog.");
  EXPECT_FALSE(fs::exists(unpicked));
  const fs::path dest = picked("missing.velora");
  EXPECT_EQ(err("export_project", {{"boardId", "nope"}, {"dest", dest.string()}}),
            "board not found");
  const fs::path nofolder = picked("no/such/folder/x.velora");
  EXPECT_FALSE(call("export_project", {{"boardId", b}, {"dest", nofolder.string()}}).ok());
  // After the refused and failed exports, home holds only the two files from SetUp: a failed
  // export leaves no partial archive behind.
  EXPECT_EQ(tree(home), (std::set<std::string>{"brief.pdf", "cell.txt"}));
  // Exporting into a project's folder needs no pick; loose in the files root it does.
  const fs::path inside = files::project_files_dir(app->ctx.paths, b, "Launch") / "copy.velora";
  EXPECT_TRUE(call("export_project", {{"boardId", b}, {"dest", inside.string()}}).ok());
  EXPECT_FALSE(
      call("export_project", {{"boardId", b}, {"dest", (root() / "copy.velora").string()}}).ok());
}

TEST_F(Archives, StandardArchivesOfOtherWritersAreRead) {
  // Stored and deflated entries, ZIP64 records, and data descriptors (the archive is written
  // to a pipe, so sizes follow the data).
  const fs::path f = picked("other.velora");
  const fs::path py = scratch.path() / "write.py";
  std::ofstream(py)
      << "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.stdout.buffer, 'w')\n"
         "z.writestr('manifest.json', '{\"schemaVersion\":1}', zipfile.ZIP_STORED)\n"
         "z.writestr('data.json', '{\"board\":{\"id\":\"o\",\"name\":\"Other\"}}', "
         "zipfile.ZIP_DEFLATED)\n"
         "with z.open('files/o/big.txt', 'w', force_zip64=True) as w: w.write(b'x' * 70000)\n"
         "z.close()\n";
  // Writing through a pipe into cat leaves zipfile an unseekable stream, so it must put sizes in
  // data descriptors after each entry's data.
  if (std::system(("python3 '" + py.string() + "' | cat > '" + f.string() + "'").c_str()) != 0 ||
      fs::file_size(f) == 0) {
    GTEST_SKIP() << "no python3";
  }
  const std::string id = ok("import_project", {{"src", f.string()}}).get<std::string>();
  EXPECT_EQ(text_of("SELECT name FROM boards WHERE id=?1", id), "Other (imported)");
  // The entry under files/o/ lands in the new board's folder: the old board id in the path is
  // replaced by the new one.
  EXPECT_EQ(slurp(root() / id / "big.txt"), std::string(70000, 'x'));
}

TEST_F(Archives, SchemaVersionIsCheckedByItsWholeValue) {
  const auto newer = [](const std::string& v) {
    return "This file was made by a newer version of Velora (schema v" + v +
           " vs v1). Please update.";
  };
  const auto invalid = [](const std::string& v) {
    return "This file gives an invalid schema version (" + v +
           "); it must be a whole number from 1.";
  };
  // The version must be a whole number from 1; a text holding such a number, trimmed, counts as
  // that number. 4294967297 is 2^32 + 1 and 18446744073709551615 is 2^64 − 1, both read as newer;
  // one beyond 2^64 is only readable as a float, so the error shows its float form.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"1", std::nullopt},
      {"2", newer("2")},
      {"4294967297", newer("4294967297")},
      {"18446744073709551615", newer("18446744073709551615")},
      // Not a whole number from 1: refused with the value as read.
      {"0", invalid("0")},
      // A number written as text is read as that number.
      {"\"1\"", std::nullopt},
      {"\" 1 \"", std::nullopt},
      {"\"2\"", newer("2")},
      {"\"1.5\"", invalid("\"1.5\"")},
      {"\"one\"", invalid("\"one\"")},
      {"\"\"", invalid("\"\"")},
      {"-1", invalid("-1")},
      {"1.5", invalid("1.5")},
      {"1.0", invalid("1.0")},
      {"18446744073709551617", invalid("1.8446744073709552e+19")},
      {"null", invalid("null")},
  };
  for (const auto& [version, refused] : cases) {
    // Each case overwrites the same archive, since write_zip truncates, and picks it again before
    // importing.
    const fs::path f = picked("v.velora");
    write_zip(f, {{"manifest.json", manifest(version)},
                  {"data.json", R"({"board":{"name":"S"}})"},
                  {"files/x/a.txt", "a"}});
    const int64_t before = boards();
    CommandResult r = call("import_project", {{"src", f.string()}});
    if (refused) {
      EXPECT_EQ(r.error(), *refused) << version;
      // A refused version must leave the board count unchanged.
      EXPECT_EQ(boards(), before);
    } else {
      EXPECT_TRUE(r.ok()) << version << ": " << r.error();
    }
  }
  // A manifest with no version, or one that is not an object, is accepted.
  for (const char* m : {"{}", "[1,2]"}) {
    const fs::path f = picked("m.velora");
    write_zip(f, {{"manifest.json", m}, {"data.json", "{}"}});
    const std::string id = ok("import_project", {{"src", f.string()}}).get<std::string>();
    EXPECT_EQ(text_of("SELECT name||icon||color||kind FROM boards WHERE id=?1", id),
              "Board (imported)📋#56C271project");
  }
}

TEST_F(Archives, HostileEntriesWriteNothingOutsideTheirBoard) {
  const fs::path f = picked("hostile.velora");
  write_zip(f, {{"manifest.json", manifest()},
                {"data.json", R"({"board":{"id":"old","name":"H"}})"},
                {"files/../escape.txt", "x"},
                {"files/old/../../escape2.txt", "x"},
                {"files//etc/abs.txt", "x"},
                {"files/\\etc\\abs2.txt", "x"},
                {"files/C:/drive.txt", "x"},
                {"files/old/con.txt", "x"},
                {"files/old/dir/", ""},
                {"files/old/link", "/etc/passwd", /*link=*/true},
                {"files/old/.projects.json", "ok"},
                {"files/other-board/x.txt", "ok"},
                {"files/old/good.txt", "good"},
                {"../outside.txt", "x"},
                {"/abs.txt", "x"}});
  // Import succeeds while skipping entries that climb out with .., are absolute, use backslashes
  // or a drive letter, or use a reserved device name, as well as directory entries, symlinks and
  // anything outside files/.
  const std::string id = ok("import_project", {{"src", f.string()}}).get<std::string>();
  // Only the safe entries remain, all under the new board id; the old id's prefix is dropped,
  // while files under another board's name keep that name beneath the new id.
  EXPECT_EQ(tree(root()), (std::set<std::string>{id + "/.projects.json", id + "/other-board/x.txt",
                                                 id + "/good.txt"}));
  EXPECT_EQ(tree(scratch.path()), (std::set<std::string>{"home/hostile.velora"}));
  EXPECT_FALSE(fs::exists(app->ctx.paths.data_dir / "escape.txt"));
}

TEST_F(Archives, DamagedOrOversizedArchivesLeaveNoBoardAndNoFiles) {
  const std::string ok_data =
      R"({"board":{"name":"D"},"groups":[{"id":"g"}],"items":[{"id":"i","group_id":"g"}]})";
  const fs::path truncated = picked("truncated.velora");
  write_zip(truncated, {{"manifest.json", manifest()},
                        {"data.json", ok_data},
                        {"files/b/a.txt", std::string(5000, 'a')}});
  // Halving the file cuts off the central directory at its end, so it is rejected just like text
  // that was never a ZIP.
  fs::resize_file(truncated, fs::file_size(truncated) / 2);

  const fs::path huge = picked("huge.velora");
  write_zip(huge, {{"manifest.json", manifest()},
                   {"data.json", std::string(64 * 1024 * 1024, ' ') + "{}"}});

  const fs::path bomb = picked("bomb.velora");
  {
    std::vector<Entry> entries = {{"manifest.json", manifest()}, {"data.json", ok_data}};
    const std::string zeros(64 * 1024 * 1024, '\0');
    // Nine entries of 64 MiB of zeros make 576 MiB unpacked, above the 512 MB limit, yet compress
    // to under 4 MiB.
    for (int i = 0; i < 9; ++i) entries.push_back({"files/b/zero" + std::to_string(i), zeros});
    write_zip(bomb, entries);
  }
  ASSERT_LT(fs::file_size(bomb), 4u * 1024 * 1024);

  // An entry that cannot be opened, after files that were written: those go again.
  const fs::path locked = picked("locked.velora");
  write_zip(locked, {{"manifest.json", manifest()},
                     {"data.json", ok_data},
                     {"files/b/first.txt", "1"},
                     {"files/b/second.txt", "2"},
                     {"files/b/locked.txt", "3", false, /*encrypted=*/true}});

  const fs::path locked_manifest = picked("locked-manifest.velora");
  write_zip(locked_manifest,
            {{"manifest.json", manifest(), false, /*encrypted=*/true}, {"data.json", ok_data}});

  const fs::path bad_item = picked("bad-item.velora");
  write_zip(bad_item,
            {{"manifest.json", manifest()},
             {"data.json", R"({"board":{"name":"D"},"items":[{"id":"i","group_id":"nowhere"}]})"},
             {"files/b/a.txt", "a"}});

  const fs::path not_zip = picked("plain.velora");
  std::ofstream(not_zip) << "just text";

  const std::pair<fs::path, std::string> cases[] = {
      {truncated, "That file could not be read as a Velora project file: it is not a ZIP archive."},
      {huge, "data.json in this project file is too large to import."},
      {bomb, "This project file holds more than can be imported (at most 5,000 files and 512 MB)."},
      {locked,
       "A stored file in this project file could not be read: it is protected by a password."},
      {locked_manifest,
       "manifest.json in this file could not be read: it is protected by a password."},
      {bad_item, "FOREIGN KEY constraint failed"},
      {not_zip, "That file could not be read as a Velora project file: it is not a ZIP archive."},
      {home / "absent.velora",
       "That file could not be read as a Velora project file: No such file or directory (os "
       "error 2)."},
  };
  const int64_t before = boards();
  // Each failing case must give an error and leave no new board and an empty files root.
  for (const auto& [file, sentence] : cases) {
    app->ctx.picked->add(file.string());
    const std::string e = err("import_project", {{"src", file.string()}});
    if (!sentence.empty()) {
      EXPECT_EQ(e, sentence) << file;
    }
    EXPECT_FALSE(e.empty()) << file;
    EXPECT_EQ(boards(), before) << file;
    EXPECT_EQ(tree(root()), std::set<std::string>{}) << file;
  }
  // Nothing was half-written either: no rows of any kind remain.
  EXPECT_EQ(rows("items"), 0);
  EXPECT_EQ(rows("groups_"), 0);
}

TEST_F(Archives, ExactEntryLimitIsWrittenOneByteMoreIsNot) {
  const fs::path f = picked("limit.velora");
  // 67,108,864 bytes is 64 × 1024 × 1024; the entry of exactly that size is written and the one a
  // single byte larger is skipped, without failing the import.
  write_zip(f, {{"manifest.json", manifest()},
                {"data.json", R"({"board":{"id":"b"}})"},
                {"files/b/exact.bin", std::string(67'108'864, 'x')},
                {"files/b/over.bin", std::string(67'108'865, 'x')}});
  const std::string id = ok("import_project", {{"src", f.string()}}).get<std::string>();
  EXPECT_EQ(tree(root()), (std::set<std::string>{id + "/exact.bin"}));
  EXPECT_EQ(fs::file_size(root() / id / "exact.bin"), 67'108'864u);
}

}  // namespace
}  // namespace velora::testing
