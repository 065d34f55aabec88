/*
 * Builds the synthetic boards the benchmarks share and keeps one per requested size.
 * generate_board writes a board with 10 groups, 20 columns of fixed types, the items with one cell
 * in each column, and then one search row per live item, all through prepared SQL in a single
 * transaction, with the journal, syncing and key checks switched off for the write and the
 * program's connection settings put back afterwards. BenchBoard gives each board its own backend
 * on a fresh temporary folder. bench_board caches those boards in a static map, so every benchmark
 * that asks for the same size gets the same board, including any rows earlier benchmarks left in
 * it.
 */
#include "board_generator.h"
#include "smoke.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "core/ids.h"

namespace velora::bench {

// Twenty words: item i takes word i % 20 for its name, while text cells use only the first seven,
// through i % 7.
const std::vector<std::string> kNameWords = {"falcon",  "harbour", "meadow",  "quartz", "lantern",
                                             "orchard", "summit",  "willow",  "beacon", "canyon",
                                             "ember",   "glacier", "juniper", "marble", "nectar",
                                             "pebble",  "raven",   "saffron", "tundra", "violet"};

namespace {

constexpr int kGroups = 10;
constexpr int64_t kBase = 1'767'225'600'000;  // 2026-01-01 UTC
// Milliseconds in one day, matching kBase's millisecond scale.
constexpr int64_t kDay = 86'400'000;

// One stored value per column type, varied by item; already in the stored (canonical) form.
std::string cell_text(std::string_view type, int i) {
  // Worked cases: for i = 5, status gives {"id":1,"text":"In progress"}; for i = 1000, number
  // gives 3.5, since 1000 % 997 = 3; for i = 300, timeline runs from kBase back at day 0 to five
  // days later.
  const std::string n = std::to_string(i);
  if (type == "text") return "\"Note for task " + n + " about " + kNameWords[i % 7] + "\"";
  if (type == "status") {
    static const char* k[] = {"Not started", "In progress", "Blocked", "Complete"};
    return "{\"id\":" + std::to_string(i % 4) + ",\"text\":\"" + k[i % 4] + "\"}";
  }
  if (type == "priority") {
    static const char* k[] = {"Low", "Medium", "High", "Critical"};
    return "{\"id\":" + std::to_string(i % 4) + ",\"text\":\"" + k[i % 4] + "\"}";
  }
  if (type == "number") return std::to_string(i % 997) + ".5";
  if (type == "date") return "{\"date\":" + std::to_string(kBase + (i % 365) * kDay) + "}";
  if (type == "timeline") {
    const int64_t from = kBase + (i % 300) * kDay;
    return "{\"critical\":false,\"from\":" + std::to_string(from) +
           ",\"milestone\":false,\"pinned\":false,\"slack\":2,\"to\":" +
           std::to_string(from + 5 * kDay) + "}";
  }
  if (type == "people") return "{\"ids\":[\"person-" + std::to_string(i % 12) + "\"]}";
  if (type == "tags") return "{\"tags\":[\"backend\",\"q" + std::to_string(i % 4 + 1) + "\"]}";
  if (type == "dropdown")
    return std::string("{\"selected\":\"Option ") + (i % 2 ? "A" : "B") + "\"}";
  if (type == "checkbox") return std::string("{\"checked\":") + (i % 3 ? "false" : "true") + "}";
  if (type == "progress") return "{\"percent\":" + std::to_string(i % 101) + "}";
  if (type == "rating") return "{\"value\":" + std::to_string(i % 6) + "}";
  if (type == "link") {
    return "{\"label\":\"Brief " + n + "\",\"url\":\"https://example.com/doc/" + n + "\"}";
  }
  if (type == "email") return "{\"email\":\"owner" + std::to_string(i % 50) + "@example.com\"}";
  if (type == "phone") return "{\"phone\":\"+44 20 7946 " + std::to_string(1000 + i % 9000) + "\"}";
  if (type == "location") return "{\"address\":\"" + std::to_string(i % 200) + " High Street\"}";
  if (type == "time_tracking") {
    return "{\"running\":false,\"seconds\":" + std::to_string(i * 37 % 36000) + ",\"since\":null}";
  }
  if (type == "files") {
    return "{\"files\":[{\"added_at\":" + std::to_string(kBase) + ",\"name\":\"brief-" + n +
           ".pdf\",\"rel\":\"files/brief-" + n + ".pdf\",\"size\":20480}]}";
  }
  // A type not listed here is stored as JSON null.
  return "null";
}

// 20 columns; text twice, as the notes and the first column every benchmark writes.
const char* const kColumnTypes[] = {"text",     "status", "priority",      "number",   "date",
                                    "timeline", "people", "tags",          "dropdown", "checkbox",
                                    "progress", "rating", "link",          "email",    "phone",
                                    "location", "files",  "time_tracking", "text",     "number"};

}  // namespace

GeneratedBoard generate_board(Conn& c, int items) {
  GeneratedBoard g;
  g.board_id = new_id();
  // Written once straight into the file: no journal, and no key checks on rows made here.
  c.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA foreign_keys = OFF");
  Tx tx(c);
  c.execute(
      "INSERT INTO boards(id, name, created_at, updated_at) VALUES (?1, 'Benchmark board', ?2, ?2)",
      g.board_id, kBase);
  for (int k = 0; k < kGroups; ++k) {
    g.group_ids.push_back(new_id());
    c.execute("INSERT INTO groups_(id, board_id, title, pos) VALUES (?1, ?2, ?3, ?4)",
              g.group_ids.back(), g.board_id, "Phase " + std::to_string(k + 1), k + 1);
  }
  for (int k = 0; k < 20; ++k) {
    g.column_ids.push_back(new_id());
    c.execute(
        "INSERT INTO columns_(id, board_id, title, type, settings, pos) VALUES (?1, ?2, ?3, ?4, "
        "'{}', ?5)",
        g.column_ids.back(), g.board_id, std::string("Column ") + std::to_string(k + 1),
        kColumnTypes[k], k + 1);
  }

  // Ids in sorted order make every insert an append to the tables' keys.
  g.item_ids.resize(static_cast<size_t>(items));
  for (auto& id : g.item_ids) id = new_id();
  std::sort(g.item_ids.begin(), g.item_ids.end());

  Stmt item = c.prepare(
      "INSERT INTO items(id, board_id, group_id, parent_id, name, pos, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)");
  Stmt cell = c.prepare("INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, ?3)");
  // Values repeat every kVariants items, so each is made once.
  constexpr int kVariants = 360;
  std::vector<std::string> values;
  for (int v = 0; v < kVariants; ++v) {
    for (const char* type : kColumnTypes) values.push_back(cell_text(type, v));
  }
  // This is the ceiling of items / 10, and at least 1 so the division below is defined. For
  // example, 10,000 items gives 1,000 per group, which puts item 4,321 in group 4 at pos 322.
  // Since (items - 1) / per_group never exceeds 9, the group index stays in range.
  const int per_group = std::max(1, (items + kGroups - 1) / kGroups);
  for (int i = 0; i < items; ++i) {
    const std::string& id = g.item_ids[static_cast<size_t>(i)];
    // Every twentieth item is a sub-item of the one before it.
    std::optional<std::string> parent;
    // Item 19's parent is item 18. Because i % 20 == 19 never holds for i = 0, i - 1 is never
    // negative.
    if (i % 20 == 19) parent = g.item_ids[static_cast<size_t>(i - 1)];
    item.bind_all(id, g.board_id, g.group_ids[static_cast<size_t>(i / per_group)], parent,
                  "Task " + std::to_string(i) + " " + kNameWords[i % kNameWords.size()],
                  static_cast<double>(i % per_group + 1), kBase + i);
    item.run();
    // Resetting lets the one prepared statement be rebound for the next row.
    sqlite3_reset(item.raw());
    for (int k = 0; k < 20; ++k) {
      cell.bind_all(id, g.column_ids[static_cast<size_t>(k)],
                    values[static_cast<size_t>(i % kVariants * 20 + k)]);
      cell.run();
      sqlite3_reset(cell.raw());
    }
  }
  // Both statements are released here, before the search insert and the commit.
  item = Stmt();
  cell = Stmt();
  // Each search row reuses the item's rowid, holds the item's cell values joined by spaces with a
  // trailing space, and falls back to '' when an item has no cells.
  c.execute(
      "INSERT INTO search(rowid, item_id, board_id, name, blob) "
      "SELECT i.rowid, i.id, i.board_id, i.name, "
      "IFNULL((SELECT group_concat(value, ' ') FROM cells WHERE item_id = i.id) || ' ', '') "
      "FROM items i WHERE i.board_id = ?1 AND i.deleted_at IS NULL",
      g.board_id);
  tx.commit();
  c.exec(kConnectionSettings);  // back to the journal and cache the program runs with
  return g;
}

BenchBoard::BenchBoard(int items)
    : dir(std::filesystem::temp_directory_path() / ("velora-bench-" + new_id())) {
  SetupOptions opts;
  opts.paths.data_dir = dir;
  opts.start_workers = false;
  app = std::get<std::unique_ptr<App>>(setup_app(opts, default_services(), nullptr));
  auto db = app->ctx.lock_db();
  // sized() is applied here, so bench_board's map is keyed by the unsized count the benchmark
  // asked for.
  board = generate_board(*db, sized(items));
}

BenchBoard::~BenchBoard() {
  // The backend is dropped first, so its database is closed before its folder is deleted.
  app.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BenchBoard& bench_board(int items) {
  // Each size is built on its first request and kept until the program exits. A second request for
  // 10,000 items gets the same board, not a fresh one.
  static std::map<int, std::unique_ptr<BenchBoard>> boards;
  auto& b = boards[items];
  if (!b) b = std::make_unique<BenchBoard>(items);
  return *b;
}

}  // namespace velora::bench
