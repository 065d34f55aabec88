// A project with one of everything the program keeps of it, carried by a project archive and
// by a full backup, compared record by record.
#include <fstream>
#include <map>

#include "commands/board_fixture.h"
#include "portability/path_rules.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

using Contents = std::map<std::string, std::vector<std::string>>;

// Runs a one-column query with the board id bound to ?1 and returns each row's first column as
// text, sorted so that comparisons ignore row order; the database lock is held for the whole run,
// and no rows give an empty vector.
std::vector<std::string> texts(App& app, std::string_view sql, const std::string& board) {
  auto db = app.db->lock();
  Stmt st = db->prepare(sql);
  st.bind(1, board);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  std::sort(out.begin(), out.end());
  return out;
}

// The bytes of every stored file the board names: in files cells, on updates and among the
// project's uploads.
std::vector<std::string> stored_files(App& app, const std::string& board) {
  // The four sources below all feed this list, so a file named in two places is listed twice.
  std::vector<std::pair<std::string, std::string>> named;  // name, rel
  for (const std::string& text :
       texts(app,
             "SELECT c.value FROM cells c JOIN columns_ k ON k.id=c.column_id AND k.type='files' "
             "WHERE k.board_id=?1",
             board)) {
    const Json cell = parse_or_null(text);  // kept alive for the loop
    // Each entry of the cell's "files" array contributes its name and rel.
    for (const Json& f : cell["files"]) named.emplace_back(f["name"], f["rel"]);
  }
  for (const std::string& text :
       texts(app, "SELECT name||'|'||rel_path FROM files_ WHERE board_id=?1", board)) {
    // The query joins name and rel_path with a bar; the split is at the first bar, so everything
    // after it, bars included, is the path.
    const auto bar = text.find('|');
    named.emplace_back(text.substr(0, bar), text.substr(bar + 1));
  }
  // A files view keeps the project's uploaded files in the "projectFiles" array of its config.
  for (const std::string& text :
       texts(app, "SELECT config FROM views_ WHERE board_id=?1 AND kind='files'", board)) {
    const Json config = parse_or_null(text);
    for (const Json& f : config["projectFiles"]) {
      named.emplace_back(f["name"], f["rel"]);
    }
  }
  // Written documents and saved reports, kept by the page as lists under the board's id.
  for (const std::string& text : texts(app,
                                       "SELECT value FROM settings WHERE key IN "
                                       "('velora.docs.v1.'||?1,'velora.reports.v1.'||?1)",
                                       board)) {
    const Json list = parse_or_null(text);
    // Each list entry holds its saved file under "file", in the shape save_document returned in
    // SetUp.
    for (const Json& e : list) named.emplace_back(e["file"]["name"], e["file"]["rel"]);
  }
  std::vector<std::string> out;
  for (const auto& [name, rel] : named) {
    // Every stored path must sit under a folder named after the board, so a copy whose files still
    // point into the source board's folder fails here.
    EXPECT_TRUE(rel.starts_with(board + "/")) << rel;
    // Only the fs::path alternative of the result counts as found; any other outcome, or a path
    // with no file on disk, is recorded as "<missing>".
    const auto where = files::resolve_attachment_path(app.ctx.paths, rel);
    const auto* path = std::get_if<fs::path>(&where);
    // Records name and bytes rather than rel, so a copy that keeps its files in its own board's
    // folder still compares equal when names and contents survive.
    out.push_back(name + ":" + (path && fs::exists(*path) ? slurp(*path) : "<missing>"));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Everything the program keeps of one board, without ids, each record resolved through the
// records it names (an owner cell to the person's name, a time log to its item and person).
Contents contents(App& app, const std::string& board) {
  // Each key names one kind of record and maps to its sorted, id-free rows; the test compares the
  // maps kind by kind, so a kind added here is checked on every road at once.
  Contents c;
  c["board"] =
      texts(app, "SELECT description||'|'||budget||'|'||currency FROM boards WHERE id=?1", board);
  c["raid"] = texts(app,
                    "SELECT kind||'|'||title||'|'||owner||'|'||impact||'|'||status FROM raid "
                    "WHERE board_id=?1",
                    board);
  // Both board_id filters matter: an update counts only when it and its entry both belong to the
  // board, so a copied update still carrying the source board's id drops out.
  c["raid updates"] = texts(app,
                            "SELECT r.title||'|'||u.body||'|'||u.kind FROM raid_updates u JOIN "
                            "raid r ON r.id=u.raid_id WHERE r.board_id=?1 AND u.board_id=?1",
                            board);
  // Resolves each baseline row to the current item's name and the baseline column's title, so a
  // copy whose baseline still names the original item or column loses the row.
  c["baselines"] = texts(app,
                         "SELECT b.name||'|'||i.name||'|'||bi.start_ms||'|'||k.title FROM "
                         "baselines b JOIN baseline_items bi ON bi.baseline_id=b.id JOIN items "
                         "i ON i.id=bi.item_id AND i.board_id=?1 JOIN columns_ k ON "
                         "k.id=b.column_id WHERE b.board_id=?1",
                         board);
  c["contacts"] = texts(app, "SELECT name||'|'||role FROM contacts WHERE board_id=?1", board);
  // Notes have no board column; json_each expands each note's links array, and a link counts only
  // when its board_id is this board and its item_id names an item of this board.
  c["notes"] = texts(app,
                     "SELECT n.title||'|'||i.name FROM notes n, json_each(n.links) l JOIN items "
                     "i ON i.id=json_extract(l.value,'$.item_id') WHERE "
                     "json_extract(l.value,'$.board_id')=?1 AND i.board_id=?1",
                     board);
  // People with a NULL board_id are seen by every board, so they are expected beside the copy as
  // well.
  c["people"] =
      texts(app, "SELECT name||'|'||rate FROM people WHERE board_id IS NULL OR board_id=?1", board);
  // A person matches when their id appears in double quotes anywhere in the people cell's text, so
  // {"ids":["p-ann","p-bo"]} gives one row for Ann and one for Bo, both against Bolt uprights.
  c["owners"] = texts(app,
                      "SELECT i.name||'|'||p.name FROM cells c JOIN columns_ k ON "
                      "k.id=c.column_id AND k.type='people' JOIN items i ON i.id=c.item_id, "
                      "people p WHERE i.board_id=?1 AND instr(c.value,'\"'||p.id||'\"')>0 AND "
                      "(p.board_id IS NULL OR p.board_id=?1)",
                      board);
  // Carries the person's rate with the logged seconds, so a copy that links the entry to a
  // different person changes the row.
  c["time"] = texts(app,
                    "SELECT i.name||'|'||p.name||'|'||t.seconds||'|'||p.rate FROM time_entries "
                    "t JOIN items i ON i.id=t.item_id JOIN people p ON p.id=t.person_id WHERE "
                    "i.board_id=?1",
                    board);
  // A programme counts when its board_ids JSON array holds this board's id.
  c["programmes"] = texts(
      app, "SELECT p.name FROM programmes p, json_each(p.board_ids) e WHERE e.value=?1", board);
  // The board's id inside a value (an entry's board, a file's place) counts as the board too.
  c["settings"] = texts(app,
                        "SELECT replace(key||'='||value,?1,'<board>') FROM settings WHERE "
                        "instr(key,?1)>0",
                        board);
  c["files"] = stored_files(app, board);
  return c;
}

// SetUp builds board "Depot" with at least one record of every kind contents() reads, so none of
// its lists starts empty.
class ProjectContents : public BoardFixture {
 protected:
  void SetUp() override {
    // home holds the source files for attach_files and the export and backup destinations, so it
    // must exist before anything is written there.
    fs::create_directories(home);
    b = board("Depot");
    sql("UPDATE boards SET description='Racking for the depot', budget=5000, currency='EUR' "
        "WHERE id=?1",
        b);
    const std::string g = group(b, "Build");
    const std::string when = column(b, "Timeline", "timeline", 1);
    const std::string owner = column(b, "Owner", "people", 2);
    const std::string docs = column(b, "Docs", "files", 3);
    const std::string i1 = item(b, {.group = g, .name = "Bolt uprights"});
    // A sub-item of Bolt uprights in the same group.
    item(b, {.group = g, .parent = i1, .name = "Order bolts", .pos = 2});

    // A person everyone sees, and one of this board only.
    sql("INSERT INTO people(id,name,rate) VALUES ('p-ann','Ann',50)");
    // Bo belongs to this board only, unlike Ann whose board_id stays NULL.
    sql("INSERT INTO people(id,name,rate,board_id) VALUES ('p-bo','Bo',70,?1)", b);
    // Both people own the item, so the "owners" kind has two rows.
    cell(i1, owner, R"({"ids":["p-ann","p-bo"]})");
    cell(i1, when, R"({"from":1000,"to":2000})");
    // One hour logged by Bo, giving the "time" row Bolt uprights|Bo|3600|70.
    sql("INSERT INTO time_entries(id,item_id,person_id,started,stopped,seconds) VALUES "
        "('t1',?1,'p-bo',1,2,3600)",
        i1);
    sql("INSERT INTO baselines(id,board_id,name,note,column_id,created_at) VALUES "
        "('bl1',?1,'Signed off','v1',?2,5)",
        b, when);
    // The baseline holds the item's timeline span from the cell above.
    sql("INSERT INTO baseline_items(baseline_id,item_id,name,start_ms,end_ms) VALUES "
        "('bl1',?1,'Bolt uprights',1000,2000)",
        i1);
    sql("INSERT INTO raid(id,board_id,kind,title,owner,impact,created_at,updated_at) VALUES "
        "('r1',?1,'risk','Late steel','Ann',4,1,1)",
        b);
    sql("INSERT INTO raid_updates(id,raid_id,board_id,body,kind,created_at) VALUES "
        "('ru1','r1',?1,'Supplier called','note',2)",
        b);
    sql("INSERT INTO contacts(id,board_id,name,role,created_at) VALUES "
        "('k1',?1,'Rack Co','Supplier',1)",
        b);
    // canonical turns the links array into the text stored in notes.links; the link names the
    // board and i1, which contents() resolves back to the item's name.
    sql("INSERT INTO notes(id,title,links,created_at,updated_at) VALUES ('n1','Site visit',?1,1,1)",
        canonical(Json::array({{{"board_id", b}, {"item_id", i1}, {"label", "Bolt uprights"}}})));
    sql("INSERT INTO programmes(id,name,board_ids,created_at,updated_at) VALUES "
        "('pg1','Depots',?1,1,1)",
        canonical(Json::array({b})));
    // The key embeds the board id, which contents() turns into <board>.
    sql("INSERT INTO settings(key,value) VALUES (?1,'gradient:3')", "velora.cover." + b);
    // A written document and a saved report, each saved as a file in the project's folder.
    for (const auto& [list, name] :
         {std::pair{"velora.docs.v1.", "Scope.html"}, {"velora.reports.v1.", "Week 1.html"}}) {
      // save_document returns the stored file's reference, with the name and rel that stored_files
      // reads; the html body here is just the file name.
      const Json ref = ok("save_document", {{"boardId", b}, {"name", name}, {"html", name}});
      // The list holds one entry whose "file" is that reference, the shape stored_files expects
      // under the docs and reports keys.
      sql("INSERT INTO settings(key,value) VALUES (?1,?2)", list + b,
          canonical(Json::array({{{"id", "e1"}, {"boardId", b}, {"file", ref}}})));
    }

    // A file in a files cell, one on an update and one uploaded to the project.
    std::vector<std::string> srcs;
    for (const auto& [name, bytes] : {std::pair{"cell.txt", "cell bytes"},
                                      {"update.txt", "update bytes"},
                                      {"upload.txt", "upload bytes"}}) {
      const fs::path p = home / name;
      std::ofstream(p, std::ios::binary) << bytes;
      // Each path a command is given is first registered in ctx.picked, here for attach_files.
      app->ctx.picked->add(p.string());
      srcs.push_back(p.string());
    }
    // The returned references follow srcs, so refs[0] is cell.txt, refs[1] update.txt and refs[2]
    // upload.txt.
    const Json refs = ok("attach_files", {{"boardId", b}, {"srcs", srcs}});
    cell(i1, docs, canonical(Json{{"files", {refs[0]}}}));
    ok("add_update", {{"itemId", i1}, {"body", "photos"}, {"files", {refs[1]}}});
    sql("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES ('vf',?1,'Files','files',?2,"
        "9)",
        b, canonical(Json{{"projectFiles", {refs[2]}}}));
  }

  // Registers a path under home with ctx.picked and returns it; the file itself is not created.
  fs::path picked(const std::string& name) {
    const fs::path p = home / name;
    app->ctx.picked->add(p.string());
    return p;
  }

  // scratch is declared before home, so home is built from its path after scratch exists.
  TempDir scratch;
  fs::path home = scratch.path() / "home";
  std::string b;
};

// The one board of another app whose name ends with the suffix.
std::string board_named(App& app, const std::string& suffix) {
  // LIKE '%'||suffix matches names ending in the suffix, so " (imported)" finds "Depot
  // (imported)"; "" comes back when none is found, after the failed expectation.
  const auto ids = texts(app, "SELECT id FROM boards WHERE name LIKE '%' || ?1", suffix);
  EXPECT_EQ(ids.size(), 1u) << suffix;
  return ids.empty() ? "" : ids[0];
}

TEST_F(ProjectContents, ArchivesAndBackupsCarryEveryRecordOfTheProject) {
  const Contents before = contents(*app, b);
  // The fixture holds one of each, or the comparison below proves nothing.
  for (const auto& [kind, records] : before) EXPECT_FALSE(records.empty()) << kind;

  // The archive and the backup are made once, before any road runs, so every road reads the same
  // two files.
  const fs::path archive = picked("Depot.velora");
  ok("export_project", {{"boardId", b}, {"dest", archive.string()}});
  const fs::path backup = picked("backup.zip");
  ok("bulk_backup_all", {{"destPath", backup.string()}});

  // One way the project can travel: the command, the name of its file argument, the file, and the
  // suffix the copy's board name ends with.
  struct Road {
    std::string name;
    bool fresh;  // into a new data folder
    std::string command, arg;
    fs::path file;
    std::string suffix;
  };
  const std::vector<Road> roads = {
      {"archive into the same data folder", false, "import_project", "src", archive, " (imported)"},
      {"archive into a fresh data folder", true, "import_project", "src", archive, " (imported)"},
      {"backup into a fresh data folder", true, "restore_backup", "srcPath", backup, " (Restored)"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    TempDir other;
    // Only fresh roads get a new app; otherwise the import lands beside b in the same app, which
    // is why the copy must not be b.
    std::unique_ptr<App> fresh = road.fresh ? make_app(other.path()) : nullptr;
    App& into = road.fresh ? *fresh : *app;
    into.ctx.picked->add(road.file.string());
    const CommandResult r = testing::call(into, road.command, {{road.arg, road.file.string()}});
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string copy = board_named(into, road.suffix);
    ASSERT_NE(copy, b);
    const Contents after = contents(into, copy);
    for (const auto& [kind, records] : before) {
      // at() reads the same kind from the copy, since both maps come from contents().
      EXPECT_EQ(after.at(kind), records) << kind;
    }
  }
}

TEST_F(ProjectContents, ARestoredProgrammeHoldsItsRestoredProjects) {
  const std::string second = board("Yard");
  // pg1 now lists both boards, while pg2 is inserted below without board_ids.
  sql("UPDATE programmes SET board_ids=?1 WHERE id='pg1'", canonical(Json::array({b, second})));
  sql("INSERT INTO programmes(id,name,created_at,updated_at) VALUES ('pg2','Empty',1,1)");
  const fs::path backup = picked("backup.zip");
  ok("bulk_backup_all", {{"destPath", backup.string()}});

  TempDir other;
  auto fresh = make_app(other.path());
  fresh->ctx.picked->add(backup.string());
  const Json r = testing::call(*fresh, "restore_backup", {{"srcPath", backup.string()}}).value();
  // Both boards of the source app come back.
  EXPECT_EQ(r["projects_restored"], 2);
  // Both were missing and both are back, one of them with its projects.
  EXPECT_EQ(r["programmes_restored"], 2);
  EXPECT_EQ(r["programmes_skipped"], 0);
  // Resolving pg1's ids against the restored boards proves they were rewritten to the new boards'
  // ids; the sort puts Depot before Yard.
  EXPECT_EQ(texts(*fresh,
                  "SELECT b.name FROM programmes p, json_each(p.board_ids) e JOIN boards b ON "
                  "b.id=e.value WHERE p.id=?1",
                  "pg1"),
            (std::vector<std::string>{"Depot (Restored)", "Yard (Restored)"}));
  // pg2, which had no board_ids, comes back with an empty JSON array as text.
  EXPECT_EQ(texts(*fresh, "SELECT board_ids FROM programmes WHERE id=?1", "pg2"),
            (std::vector<std::string>{"[]"}));
  // The linked note is back once, with its own id.
  EXPECT_EQ(texts(*fresh, "SELECT id FROM notes WHERE title=?1", "Site visit"),
            (std::vector<std::string>{"n1"}));
}

// The reports' branding belongs to no project; the backup carries it, and a restore fills it
// in only where none is set.
TEST_F(ProjectContents, ABackupCarriesTheReportBranding) {
  const std::string branding = R"({"company":"Rack Co","footer":"Private"})";
  ok("save_setting", {{"key", "velora.report.branding"}, {"value", branding}});
  // A setting of this computer, saved beside the branding, which the restore must not bring.
  ok("save_setting", {{"key", "auto_backup_enabled"}, {"value", "true"}});
  const fs::path backup = picked("backup.zip");
  ok("bulk_backup_all", {{"destPath", backup.string()}});

  struct Case {
    std::string name, before, after;
  };
  // before is what the fresh app holds before the restore: "" leaves the branding unset, "-" saves
  // an empty string; after is what load_setting must give then.
  const std::vector<Case> cases = {
      {"fresh data folder", "", branding},
      {"branding emptied", "-", branding},
      {"own branding set", R"({"company":"Mine"})", R"({"company":"Mine"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir other;
    auto fresh = make_app(other.path());
    if (!c.before.empty()) {
      ASSERT_TRUE(testing::call(*fresh, "save_setting",
                                {{"key", "velora.report.branding"},
                                 {"value", c.before == "-" ? "" : c.before}})
                      .ok());
    }
    fresh->ctx.picked->add(backup.string());
    ASSERT_TRUE(testing::call(*fresh, "restore_backup", {{"srcPath", backup.string()}}).ok());
    // Branding from the backup fills an unset or empty value but never replaces one already set,
    // as in "own branding set".
    EXPECT_EQ(testing::call(*fresh, "load_setting", {{"key", "velora.report.branding"}}).value(),
              c.after);
    // Only what is the user's work travels, not this computer's own settings.
    EXPECT_EQ(testing::call(*fresh, "load_setting", {{"key", "auto_backup_enabled"}}).value(), "");
  }
}

}  // namespace
}  // namespace velora::testing
