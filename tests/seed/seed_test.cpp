/*
 * Tests the seed functions that fill a bare board's columns, groups, automations, views, items,
 * cells and search rows from a template key. The SeedTest fixture builds an app in a temporary
 * directory, inserts boards, and reads rows back as text, so expected values, settings JSON
 * included, compare exactly. The default project is checked row by row, and unknown keys must fall
 * back to it. The keyed templates are checked for column order, groups, items and views. Seeding a
 * board that does not exist must throw on the foreign key.
 */
#include "seed/seed.h"

#include <gtest/gtest.h>

#include "core/ids.h"
#include "support/temp_app.h"

namespace velora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class SeedTest : public ::testing::Test {
 protected:
  // app is declared after dir, so it is destroyed first and never outlives its directory.
  void SetUp() override { app = testing::make_app(dir.path()); }

  // Seeding needs an existing board row, as the last test shows. The lock is held only for the
  // insert.
  std::string new_board() {
    const std::string id = new_id();
    auto db = app->db->lock();
    db->execute("INSERT INTO boards(id,name,created_at,updated_at) VALUES (?1,'B',1,1)", id);
    return id;
  }
  // Every column of every row as text (numbers through SQLite's own text form).
  Rows rows(const std::string& sql, const std::string& board_id) {
    auto db = app->db->lock();
    Stmt st = db->prepare(sql);
    st.bind(1, board_id);
    Rows out;
    while (st.step()) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st.raw()); ++i) {
        const auto* t = sqlite3_column_text(st.raw(), i);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out.push_back(std::move(row));
    }
    return out;
  }
  int64_t count(const std::string& table, const std::string& board_id) {
    // The table name is pasted into the SQL, so only fixed names are passed.
    return static_cast<int64_t>(
        rows("SELECT 1 FROM " + table + " WHERE board_id=?1", board_id).size());
  }

  testing::TempDir dir;
  std::unique_ptr<App> app;
};

TEST_F(SeedTest, DefaultProjectIsExact) {
  const std::string id = new_board();
  {
    // The inner scope releases this lock before rows() takes it again.
    auto db = app->db->lock();
    seed::seed_default_project(*db, id);
  }
  const std::string s1 =
      R"({"labels":[{"color":"#C4C4C4","id":0,"text":"Not Started"},)"
      R"({"color":"#FDAB3D","id":1,"text":"Working on it"},{"color":"#E2445C","id":2,"text":"Stuck"},)"
      R"({"color":"#00C875","id":3,"text":"Done"},{"color":"#7E5EF8","id":4,"text":"On Hold"}]})";
  const std::string p1 =
      R"({"labels":[{"color":"#579BFC","id":0,"text":"Low"},{"color":"#FDAB3D","id":1,"text":"Medium"},)"
      R"({"color":"#E2445C","id":2,"text":"High"},{"color":"#BB3354","id":3,"text":"Critical"}]})";
  // Columns come in insertion order with positions 1.0 to 12.0, all shown and with width 0.
  EXPECT_EQ(rows("SELECT title,type,settings,pos,width,hidden FROM columns_ WHERE board_id=?1 "
                 "ORDER BY rowid",
                 id),
            (Rows{{"Owner", "people", "{}", "1.0", "0", "0"},
                  {"Status", "status", s1, "2.0", "0", "0"},
                  {"Priority", "priority", p1, "3.0", "0", "0"},
                  {"Timeline", "timeline", "{}", "4.0", "0", "0"},
                  {"Due Date", "date", "{}", "5.0", "0", "0"},
                  {"Est. Hours", "number", R"({"agg":"sum","unit":"h"})", "6.0", "0", "0"},
                  {"Rate", "number", R"({"agg":"avg","unit":"£"})", "7.0", "0", "0"},
                  {"Cost", "formula", R"({"format":"currency","src":"{Est. Hours} * {Rate}"})",
                   "8.0", "0", "0"},
                  {"Progress", "progress", "{}", "9.0", "0", "0"},
                  {"Tags", "tags", "{}", "10.0", "0", "0"},
                  {"Files", "files", "{}", "11.0", "0", "0"},
                  {"Depends On", "dependency", "{}", "12.0", "0", "0"}}));
  EXPECT_EQ(
      rows("SELECT title,color,pos,collapsed FROM groups_ WHERE board_id=?1 ORDER BY rowid", id),
      (Rows{{"Phase 1 · Discovery", "#6C5CE7", "1.0", "0"},
            {"Phase 2 · Build", "#00C875", "2.0", "0"},
            {"Phase 3 · Launch", "#FDAB3D", "3.0", "0"}}));
  EXPECT_EQ(
      rows("SELECT name,trigger,conditions,actions,enabled FROM automations WHERE board_id=?1 "
           "ORDER BY rowid",
           id),
      (Rows{
          {"When status becomes Done, move to Launch group",
           R"({"column":"Status","on":"column_changed","to":{"id":3}})", "[]",
           R"([{"group":"Phase 3 · Launch","type":"move_to_group"},)"
           R"({"text":"{name} is done 🎉","type":"add_update"}])",
           "1"},
          {"When a High priority item is created, flag it for review", R"({"on":"item_created"})",
           R"([{"column":"Priority","op":"eq","value":{"id":2}}])",
           R"([{"text":"High priority item added: {name} — needs an owner","type":"add_update"}])",
           "1"},
          {"When status becomes Stuck, post an update on the item",
           R"({"column":"Status","on":"column_changed","to":{"id":2}})", "[]",
           R"([{"text":"{name} is stuck — please review","type":"add_update"}])", "1"}}));
  EXPECT_EQ(rows("SELECT name,kind,pos FROM views_ WHERE board_id=?1 ORDER BY pos", id).size(), 8u);
  EXPECT_EQ(count("items", id), 0);
  // Seeding writes no audit rows, neither for this board nor without a board.
  EXPECT_EQ(rows("SELECT 1 FROM audit WHERE board_id=?1 OR board_id IS NULL", id).size(), 0u);
}

TEST_F(SeedTest, UnknownTemplateKeysGetTheDefaultProject) {
  // Keys match exactly. Other names, an empty key, upper case and a leading space all give the
  // default project, with 12 columns, 3 groups, 8 views and 3 enabled automations.
  for (const char* key : {"waterfall", "kanban", "", "CRM", " crm"}) {
    const std::string id = new_board();
    {
      auto db = app->db->lock();
      seed::seed_template(*db, id, key);
    }
    EXPECT_EQ(count("columns_", id), 12) << key;
    EXPECT_EQ(count("groups_", id), 3) << key;
    EXPECT_EQ(count("views_", id), 8) << key;
    EXPECT_EQ(rows("SELECT 1 FROM automations WHERE board_id=?1 AND enabled=1", id).size(), 3u);
    EXPECT_EQ(count("items", id), 0) << key;
  }
}

// The first column inserted need not come first by position, so both orders are kept; each item
// string holds its expected label id after '='.
struct Keyed {
  const char* key;
  std::vector<std::string> columns_by_pos;
  std::string first_inserted;
  Rows groups;                     // title, colour
  std::vector<std::string> items;  // "name=label" in pos order
};

TEST_F(SeedTest, KeyedTemplates) {
  const Keyed cases[] = {
      {"crm",
       {"Contact", "Deal Stage", "Email", "Phone", "Deal Value", "Location", "Rating"},
       "Deal Stage",
       {{"Active Pipeline", "#00C875"}},
       {"Northwind Ltd=1", "Acme Construction=2", "Blue Harbour=3"}},
      {"marketing",
       {"Owner", "Stage", "Channel", "Publish Date", "Budget", "Assets"},
       "Stage",
       {{"This Month", "#FF6B9D"}},
       {"Launch announcement=0", "Case study: Velora=1", "Webinar invite=2"}},
      {"sales",
       {"Owner", "Forecast", "Close Date", "Probability", "Weighted"},
       "Owner",
       {{"Q1", "#6C5CE7"}, {"Q2", "#00C875"}},
       {}},
      {"agile",
       {"Owner", "Status", "Story Points", "Sprint", "Epic", "Timeline"},
       "Status",
       {{"Sprint 1", "#6C5CE7"}, {"Sprint 2", "#00C875"}, {"Backlog", "#C4C4C4"}},
       {"User can sign in=0", "Password reset flow=1", "Audit trail on edits=2"}},
  };
  for (const Keyed& k : cases) {
    SCOPED_TRACE(k.key);
    const std::string id = new_board();
    {
      auto db = app->db->lock();
      seed::seed_template(*db, id, k.key);
    }
    std::vector<std::string> titles;
    for (auto& r : rows("SELECT title FROM columns_ WHERE board_id=?1 ORDER BY pos", id)) {
      titles.push_back(r[0]);
    }
    EXPECT_EQ(titles, k.columns_by_pos);
    // For crm, Deal Stage is inserted first though Contact comes first by position.
    EXPECT_EQ(rows("SELECT title FROM columns_ WHERE board_id=?1 ORDER BY rowid LIMIT 1", id)[0][0],
              k.first_inserted);
    EXPECT_EQ(rows("SELECT title,color FROM groups_ WHERE board_id=?1 ORDER BY pos", id), k.groups);
    // Every item sits in the first group with a label cell of the first inserted column.
    std::vector<std::string> items;
    // The join gives one row per cell. Since each name must appear once, every item carries
    // exactly one cell, in the first inserted column, and sits in the group at position 1.0.
    for (auto& r : rows("SELECT i.name || '=' || c.value, g.pos, col.title FROM items i "
                        "JOIN groups_ g ON g.id=i.group_id "
                        "JOIN cells c ON c.item_id=i.id JOIN columns_ col ON col.id=c.column_id "
                        "WHERE i.board_id=?1 ORDER BY i.pos",
                        id)) {
      EXPECT_EQ(r[1], "1.0");
      EXPECT_EQ(r[2], k.first_inserted);
      items.push_back(r[0]);
    }
    std::vector<std::string> want;
    for (const std::string& it : k.items) {
      const auto eq = it.find('=');
      // "Webinar invite=2" becomes Webinar invite={"id":2}, the text the query builds from name
      // and cell value.
      want.push_back(it.substr(0, eq + 1) + R"({"id":)" + it.substr(eq + 1) + "}");
    }
    EXPECT_EQ(items, want);
    EXPECT_EQ(count("items", id), static_cast<int64_t>(k.items.size()));
    // Every keyed template gets the same eight views, at positions 0.0 to 7.0, and no automations.
    EXPECT_EQ(rows("SELECT name,kind,pos FROM views_ WHERE board_id=?1 ORDER BY pos", id),
              (Rows{{"Table", "table", "0.0"},
                    {"Board", "kanban", "1.0"},
                    {"Timeline", "timeline", "2.0"},
                    {"Workload", "workload", "3.0"},
                    {"Calendar", "calendar", "4.0"},
                    {"RAID log", "raid", "5.0"},
                    {"Baselines", "baselines", "6.0"},
                    {"Dashboard", "dashboard", "7.0"}}));
    EXPECT_EQ(count("automations", id), 0);
  }
}

TEST_F(SeedTest, KeyedColumnSettings) {
  const std::string crm = new_board(), sales = new_board(), marketing = new_board();
  {
    auto db = app->db->lock();
    seed::seed_template(*db, crm, "crm");
    seed::seed_template(*db, sales, "sales");
    seed::seed_template(*db, marketing, "marketing");
  }
  // Returns the settings of the first column with that title, or "missing" when none has it.
  auto settings = [&](const std::string& board, const std::string& title) {
    for (auto& r : rows("SELECT title, settings FROM columns_ WHERE board_id=?1", board)) {
      if (r[0] == title) return r[1];
    }
    return std::string("missing");
  };
  EXPECT_EQ(settings(crm, "Deal Value"), R"({"agg":"sum","unit":"£"})");
  EXPECT_EQ(settings(crm, "Rating"), R"({"max":5})");
  EXPECT_EQ(
      settings(crm, "Deal Stage"),
      R"({"labels":[{"color":"#C4C4C4","id":0,"text":"Lead"},)"
      R"({"color":"#579BFC","id":1,"text":"Qualified"},)"
      R"({"color":"#FDAB3D","id":2,"text":"Proposal"},)"
      R"({"color":"#00C875","id":3,"text":"Won"},{"color":"#E2445C","id":4,"text":"Lost"}]})");
  EXPECT_EQ(settings(sales, "Probability"), R"({"unit":"%"})");
  EXPECT_EQ(settings(sales, "Weighted"),
            R"j({"src":"ROUND({Forecast} * {Probability} / 100, 2)"})j");
  EXPECT_EQ(settings(marketing, "Channel"), R"({"options":["Blog","Email","LinkedIn","Paid"]})");
}

TEST_F(SeedTest, SeededItemIsSearchableByNameButNotYetByItsCell) {
  const std::string id = new_board();
  {
    auto db = app->db->lock();
    seed::seed_template(*db, id, "crm");
  }
  auto db = app->db->lock();
  Stmt st = db->prepare(
      "SELECT s.name, s.blob, s.rowid = i.rowid FROM search s JOIN items i ON i.id = s.item_id "
      "WHERE i.name = 'Northwind Ltd'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "Northwind Ltd");
  // The blob is empty, so the item's cell value is not yet in the search text, and the search row
  // shares the item's rowid.
  EXPECT_EQ(st.text(1), "");
  EXPECT_EQ(st.i64(2), 1);
}

TEST_F(SeedTest, FirstFailureStopsAndIsReported) {
  // A board id that names no board fails the first insert on the foreign key.
  auto db = app->db->lock();
  // The error text is SQLite's own message; FAIL() runs only if seeding returns without throwing.
  try {
    seed::seed_default_project(*db, "no-such-board");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
  }
}

}  // namespace
}  // namespace velora
