// Archives and backups with hostile JSON (deep, huge, of the wrong kinds) are refused with a
// sentence or brought in harmlessly; nothing planted in them, or in the database, crashes
// the commands that read it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "core/messages.h"
#include "portability/files_root.h"
#include "portability/zip_io.h"
#include "support/temp_app.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

// Wraps inner in depth opening and depth closing brackets, so nested(2) gives "[[1]]" and
// nested(2, "{}") gives "[[{}]]"; the depth counts only these array levels, plus whatever nesting
// inner carries itself.
std::string nested(size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Writes an archive of the given entries; answers whether it could.
bool write_archive(const fs::path& path,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
  auto created = files::ZipWriter::create(path);
  // create answers a variant, and anything other than a ZipWriter counts as failure.
  if (!std::holds_alternative<files::ZipWriter>(created)) return false;
  auto& w = std::get<files::ZipWriter>(created);
  for (const auto& [name, bytes] : entries) {
    // add_bytes and close answer something that converts to true on failure, so the first failing
    // entry ends the write with false and close decides the rest.
    if (w.add_bytes(name, bytes)) return false;
  }
  return !w.close();
}

// Reads a whole archive so its bytes can be nested as an entry of another archive.
std::string file_bytes(const fs::path& p) { return slurp(p); }

class HostileJson : public ::testing::Test {
 protected:
  // dir is declared before app, so it is built first and its path exists when make_app runs here;
  // archives are written under home().
  HostileJson() : app(make_app(dir.path())) { fs::create_directories(home()); }

  fs::path home() const { return dir.path() / "home"; }
  // The default files folder under the data folder; the bomb test checks that nothing was unpacked
  // into it.
  fs::path files_root() const { return app->ctx.paths.data_dir / "files"; }

  fs::path archive(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path p = home() / name;
    EXPECT_TRUE(write_archive(p, entries)) << name;
    // Marking the archive as picked lets the commands accept it as a path the user chose.
    app->ctx.picked->add(p.string());
    return p;
  }
  fs::path project(const std::string& name, const std::string& manifest, const std::string& data) {
    return archive(name, {{"manifest.json", manifest}, {"data.json", data}});
  }

  CommandResult run(std::string_view command, const Json& args) {
    return call(*app, command, args);
  }

  // The lock is held while the statement runs; the table name is joined into the SQL unquoted, and
  // the callers pass fixed table names.
  int64_t count(const std::string& table) {
    auto db = app->ctx.lock_db();
    Stmt st = db->prepare("SELECT COUNT(*) FROM " + table);
    return query_row(st, [](Stmt& s) { return s.i64(0); });
  }

  // Every command that reads a board's stored values back answers (well or with a sentence).
  void read_everything_back() {
    // The per-board commands' results are ignored: a deep stored value may give a refusal, and the
    // test only needs each call to return. The list commands at the end must succeed.
    const CommandResult boards = run("list_boards", Json::object());
    ASSERT_TRUE(boards.ok()) << boards.error();
    for (const Json& b : boards.value()) {
      const Json id = b["id"];
      for (const char* command : {"get_board", "eval_formulas", "cost_rollup", "list_views",
                                  "run_time_automations", "compute_schedule"}) {
        run(command, {{"boardId", id}, {"timelineColumn", "none"}});
      }
      const fs::path out = home() / "out.velora";
      app->ctx.picked->add(out.string());
      run("export_project", {{"boardId", id}, {"dest", out.string()}});
    }
    for (const char* command : {"programmes_list", "notes_list", "list_templates"}) {
      const CommandResult r = run(command, Json::object());
      EXPECT_TRUE(r.ok()) << command << ": " << r.error();
    }
  }

  TempDir dir;
  std::unique_ptr<App> app;
};

// A minimal manifest, used where a case targets data.json so the manifest passes.
const std::string kManifest = R"({"format":"velora","schemaVersion":1})";

// The board of a formula column whose cells the formula reads, with `cell` as the stored text
// of its text cell.
std::string board_with_cell(const std::string& cell) {
  // The cell value is the placeholder "@". Its three dumped bytes, quote, @, quote, are then
  // swapped for the dumped cell text, so the cell arrives as a JSON string holding the brackets;
  // "@" appears nowhere else in the dump.
  Json data = {
      {"board", {{"id", "b"}, {"name", "Deep"}}},
      {"groups", {{{"id", "g"}, {"title", "G"}}}},
      {"columns",
       {{{"id", "c1"}, {"title", "Notes"}, {"type", "text"}, {"settings", "{}"}},
        {{"id", "c2"}, {"title", "F"}, {"type", "formula"}, {"settings", R"({"src":"{Notes}"})"}}}},
      {"items", {{{"id", "i"}, {"group_id", "g"}, {"name", "I"}}}},
      {"cells", {{{"item_id", "i"}, {"column_id", "c1"}, {"value", "@"}}}}};
  std::string text = dump(data);
  text.replace(text.find("\"@\""), 3, dump(Json(cell)));
  return text;
}

// Each case expects the entry's name in the refusal and no board afterwards. Cell text of 257
// bracket levels is refused even inside a JSON string, while 255 levels are taken below; 256 is
// not tried.
TEST_F(HostileJson, ImportRefusesValuesNestedPastTheLimitAndTakesTheDeepestAllowed) {
  const std::string too_deep = files::fill(msg::kEntryTooDeep, "data.json");
  struct Case {
    const char* name;
    std::string manifest, data, refusal;
  };
  const std::vector<Case> cases = {
      {"deep-cell", kManifest, board_with_cell(nested(100'000)), too_deep},
      {"deep-cell-at-limit+1", kManifest, board_with_cell(nested(257)), too_deep},
      {"deep-document", kManifest, R"({"board":{"name":"x"},"extra":)" + nested(100'000) + "}",
       too_deep},
      {"deep-settings", kManifest,
       dump(Json{{"board", {{"id", "b"}}},
                 {"columns", {{{"id", "c"}, {"settings", nested(300, "{}")}}}}}),
       too_deep},
      {"deep-rule", kManifest,
       dump(Json{{"board", {{"id", "b"}}}, {"automations", {{{"trigger", nested(300)}}}}}),
       too_deep},
      {"deep-manifest", "{\"a\":" + nested(100'000) + "}", "{}",
       files::fill(msg::kEntryTooDeep, "manifest.json")},
  };
  for (const Case& c : cases) {
    // Each case gets its own archive, so one case's file cannot affect the next.
    const fs::path f = project(std::string(c.name) + ".velora", c.manifest, c.data);
    const CommandResult r = run("import_project", {{"src", f.string()}});
    EXPECT_EQ(r.error(), c.refusal) << c.name;
    EXPECT_EQ(count("boards"), 0) << c.name;
  }
  // At the limit the cell comes in, and the formula column reads it back.
  const fs::path f = project("at-limit.velora", kManifest, board_with_cell(nested(255)));
  // On success the import answers the new board's id, which is passed straight on as boardId.
  const CommandResult r = run("import_project", {{"src", f.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  const CommandResult formulas = run("eval_formulas", {{"boardId", r.value()}});
  EXPECT_TRUE(formulas.ok()) << formulas.error();
}

// Positions count characters from 1. In the multi-byte case, é is two bytes but one column, so the
// stray x in {"board": "é" x} is at column 15, not 16. In not-json, {"board": is 9 characters and
// the error is at column 10, the end of the text.
TEST_F(HostileJson, BrokenDocumentsGetTheProgramsOwnSentences) {
  struct Case {
    const char* name;
    std::string manifest, data, refusal;
  };
  const std::vector<Case> cases = {
      {"not-json", kManifest,
       "{\"board\":", "data.json in this file is not valid JSON (line 1, column 10)."},
      {"manifest-not-json", "nope", "{}",
       "manifest.json in this file is not valid JSON (line 1, column 2)."},
      {"second-line", kManifest, "{\"board\":\n  {\"name\": x}}",
       "data.json in this file is not valid JSON (line 2, column 12)."},
      {"multi-byte", kManifest, "{\"board\": \"é\" x}",
       "data.json in this file is not valid JSON (line 1, column 15)."},
      {"data-list", kManifest, "[]", std::string(msg::kDataNotObject)},
      {"data-string", kManifest, "\"board\"", std::string(msg::kDataNotObject)},
  };
  for (const Case& c : cases) {
    const fs::path f = project(std::string(c.name) + ".velora", c.manifest, c.data);
    const std::string e = run("import_project", {{"src", f.string()}}).error();
    EXPECT_EQ(e, c.refusal) << c.name;
  }
  EXPECT_EQ(count("boards"), 0);
}

TEST_F(HostileJson, BackupsWithDeepDocumentsAreRefusedBeforeAnythingIsRestored) {
  // The project archive sits outside home and is never picked; only its bytes are nested in the
  // backups.
  const std::string project_bytes = [&] {
    const fs::path p = dir.path() / "p.velora";
    EXPECT_TRUE(write_archive(
        p, {{"manifest.json", kManifest}, {"data.json", R"({"board":{"id":"b","name":"P"}})"}}));
    return file_bytes(p);
  }();
  const fs::path deep_manifest = archive(
      "deep-manifest.zip", {{"manifest.json", nested(100'000)}, {"P.velora", project_bytes}});
  EXPECT_EQ(run("inspect_backup", {{"srcPath", deep_manifest.string()}}).error(),
            files::fill(msg::kEntryTooDeep, "manifest.json"));

  // board_ids and links are JSON strings whose text is deep brackets, while the third variant's
  // notes is itself deep JSON; all three must refuse naming global.json.
  const std::string deep_ids = dump(Json{
      {"programmes", {{{"id", "p1"}, {"name", "Prog"}, {"board_ids", nested(100'000, "\"b\"")}}}},
      {"notes", Json::array()}});
  const std::string deep_links =
      dump(Json{{"notes", {{{"id", "n1"}, {"title", "N"}, {"links", nested(300)}}}}});
  for (const std::string& global : {deep_ids, deep_links, "{\"notes\":" + nested(100'000) + "}"}) {
    const fs::path f =
        archive("deep-global.zip", {{"global.json", global}, {"P.velora", project_bytes}});
    EXPECT_EQ(run("restore_backup", {{"srcPath", f.string()}}).error(),
              files::fill(msg::kEntryTooDeep, "global.json"));
    // No boards and no programmes show that the refusal comes before the nested P.velora or any
    // global record is restored.
    EXPECT_EQ(count("boards"), 0);
    EXPECT_EQ(count("programmes"), 0);
  }
}

// The deep values are written with SQL, past every command's checks, into a cell, a programme's
// board_ids and a column's settings.
TEST_F(HostileJson, DeepValuesAlreadyStoredReadAsNothing) {
  const Json board = run("create_board", {{"name", "Plan"}, {"scaffold", false}}).value();
  const Json group = run("create_group", {{"boardId", board}, {"title", "G"}}).value();
  const Json text =
      run("create_column", {{"boardId", board}, {"title", "Notes"}, {"kind", "text"}}).value();
  run("create_column", {{"boardId", board},
                        {"title", "F"},
                        {"kind", "formula"},
                        {"settings", {{"src", "{Notes}"}}}});
  const Json item =
      run("create_item", {{"boardId", board}, {"groupId", group}, {"name", "I"}}).value();
  const Json baseline_col =
      run("create_column", {{"boardId", board}, {"title", "When"}, {"kind", "timeline"}}).value();
  {
    auto db = app->ctx.lock_db();
    const std::string deep = nested(100'000);
    db->execute("INSERT INTO cells(item_id,column_id,value) VALUES (?1,?2,?3)",
                item.get<std::string>(), text.get<std::string>(), deep);
    db->execute(
        "INSERT INTO programmes(id,name,color,board_ids,pos,created_at,updated_at) VALUES "
        "('p','P','',?1,1,1,1)",
        deep);
    db->execute(
        "INSERT INTO columns_(id,board_id,title,type,settings,pos) VALUES "
        "('deep',?1,'Deep','text',?2,9)",
        board.get<std::string>(), deep);
  }
  // save_baseline may refuse the deep values; the variance check runs only if it saved.
  const CommandResult saved = run("save_baseline", {{"boardId", board}, {"name", "B"}});
  read_everything_back();
  if (saved.ok()) {
    EXPECT_TRUE(run("baseline_variance", {{"baselineId", saved.value()}}).ok());
  }
  const CommandResult programmes = run("programmes_list", Json::object());
  ASSERT_TRUE(programmes.ok()) << programmes.error();
  // The programme's deep board_ids text is read back as an empty list.
  EXPECT_EQ(programmes.value()[0]["board_ids"], Json::array());
  (void)baseline_col;
}

TEST_F(HostileJson, NestedArchivesOverTheCapsAreRefusedBeforeAnythingIsInflated) {
  // A nested entry of zeros: small stored, far larger inflated. Its size alone refuses it, so
  // it need not be an archive at all.
  const std::string bomb_bytes(48u * 1024 * 1024, '\0');
  const fs::path ok_project = dir.path() / "ok.velora";
  ASSERT_TRUE(write_archive(ok_project, {{"manifest.json", kManifest},
                                         {"data.json", R"({"board":{"id":"o","name":"Fine"}})"}}));
  const fs::path backup =
      archive("bomb.zip", {{"Fine.velora", file_bytes(ok_project)}, {"Bomb.velora", bomb_bytes}});
  ASSERT_LT(fs::file_size(backup), 1024u * 1024);

  // The refusal names the entry without its .velora extension, and the good Fine.velora beside it
  // is not restored either.
  EXPECT_EQ(run("restore_backup", {{"srcPath", backup.string()}}).error(),
            files::fill(msg::kNestedArchiveTooLarge, "Bomb"));
  EXPECT_EQ(count("boards"), 0);
  std::error_code ec;
  // The files root may be absent or empty, but must hold nothing unpacked.
  EXPECT_TRUE(fs::is_empty(files_root(), ec) || !fs::exists(files_root()));
}

// ---- Fuzzing: seeded and bounded, so a failure can be replayed.

class Fuzzer {
 public:
  // The same seed gives the same sequence of picks and so the same documents.
  explicit Fuzzer(uint32_t seed) : rng_(seed) {}

  // Uniform over 0 to n-1, so n must be at least 1; damaged returns empty text before it calls
  // pick(text.size()).
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // A value of any kind, sometimes deep or huge.
  std::string value(int budget = 3) {
    // With budget left there are ten choices, including objects (6, 7) and arrays (8, 9); at
    // budget 0 only cases 0 to 5 remain and the recursion ends, so value(3) nests at most three
    // generated containers, apart from the deliberate depth of cases 0 and 5.
    switch (pick(budget > 0 ? 10 : 6)) {
      case 0:
        // Half the time 200 to 299 levels, otherwise 1000 to 50999.
        return nested(pick(2) ? 200 + pick(100) : 1000 + pick(50'000));
      case 1:
        // A string of 0 to 63 characters, or 100000 to 199999.
        return dump(Json(std::string(pick(2) ? pick(64) : 100'000 + pick(100'000), 'x')));
      case 2:
        return std::to_string(static_cast<int64_t>(rng_()) * (pick(2) ? 1 : -1));
      case 3:
        return pick(2) ? "1e999" : "18446744073709551617";
      case 4:
        return pick(2) ? "null" : "true";
      case 5:
        // Depth 250 to 269 falls around the point where the import test above turns from taking to
        // refusing cell text.
        return dump(Json(nested(pick(2) ? 250 + pick(20) : 5000)));  // deep text in a string
      case 6:
      case 7:
        return object(budget - 1);
      default: {
        std::string out = "[";
        // Zero to three elements; a comma goes before every element but the first.
        for (size_t i = 0, n = pick(4); i < n; ++i) out += (i ? "," : "") + value(budget - 1);
        return out + "]";
      }
    }
  }

  // Keys come from the names the import and restore documents use, so fuzzed values land in fields
  // the readers look at; a key may repeat within one object.
  std::string object(int budget) {
    static const char* kKeys[] = {
        "board",   "groups",      "columns",   "items",    "cells",   "deps",     "updates",
        "files",   "automations", "views",     "id",       "name",    "group_id", "parent_id",
        "item_id", "column_id",   "value",     "settings", "trigger", "config",   "schemaVersion",
        "notes",   "programmes",  "board_ids", "links"};
    std::string out = "{";
    for (size_t i = 0, n = 1 + pick(5); i < n; ++i) {
      out +=
          std::string(i ? "," : "") + "\"" + kKeys[pick(std::size(kKeys))] + "\":" + value(budget);
    }
    return out + "}";
  }

  // Valid text cut short or with a byte changed.
  std::string damaged(std::string text) {
    // Empty text is returned as is; otherwise half the time it is cut to a prefix of 0 to size-1
    // bytes, else one byte is overwritten with a random byte, possibly the same one.
    if (text.empty()) return text;
    if (pick(2)) return text.substr(0, pick(text.size()));
    text[pick(text.size())] = static_cast<char>(rng_());
    return text;
  }

  std::string document() {
    std::string d = object(3);
    // One document in six is damaged.
    return pick(6) == 0 ? damaged(d) : d;
  }

 private:
  std::mt19937 rng_;
};

// A refusal is a sentence of the program's, never the JSON or ZIP reader's bare text.
void expect_own_sentence(const CommandResult& r, const std::string& what) {
  // A successful result passes; a refusal must be non-empty and carry neither the JSON library's
  // exception marker nor the ZIP reader's bare message.
  if (r.ok()) return;
  EXPECT_FALSE(r.error().empty()) << what;
  EXPECT_EQ(r.error().find("[json.exception"), std::string::npos) << what << ": " << r.error();
  EXPECT_NE(r.error(), "Not a zip archive") << what;
}

TEST_F(HostileJson, FuzzedArchivesAndBackupsNeverCrash) {
  const char* env = std::getenv("VELORA_FUZZ_SEED");
  // The seed comes from VELORA_FUZZ_SEED as a decimal number, else a fixed default; text that
  // strtoul cannot read gives seed 0.
  const uint32_t seed = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20261214u;
  Fuzzer fz(seed);
  for (int round = 0; round < 60; ++round) {
    const std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round);
    // Two rounds in three keep the valid manifest, so most rounds reach data.json.
    const std::string manifest = fz.pick(3) ? kManifest : fz.document();
    const std::string data = fz.document();
    const fs::path single = project("fuzz.velora", manifest, data);
    expect_own_sentence(run("import_project", {{"src", single.string()}}), what + " import");

    // Otherwise the programmes value is put after the opening brace of {"notes":[]}, e.g.
    // {"programmes":true,"notes":[]}, so only that field is hostile.
    const std::string global =
        fz.pick(2)
            ? fz.document()
            : dump(Json{{"notes", Json::array()}}).insert(1, "\"programmes\":" + fz.value() + ",");
    // The backup nests the round's project archive as P.velora, so both inspect and restore also
    // meet the fuzzed project.
    const fs::path backup = archive("fuzz.zip", {{"manifest.json", fz.document()},
                                                 {"global.json", global},
                                                 {"P.velora", file_bytes(single)}});
    expect_own_sentence(run("inspect_backup", {{"srcPath", backup.string()}}), what + " inspect");
    expect_own_sentence(run("restore_backup", {{"srcPath", backup.string()}}), what + " restore");
  }
  // Whatever the 60 rounds brought in is read back once at the end.
  read_everything_back();
}

}  // namespace
}  // namespace velora::testing
