#pragma once
// A backend on a fresh folder with helpers that write board rows straight into the database,
// so each group of commands can be tested apart from the others, and a rule runner that
// records what it is given.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/search_index.h"
#include "seed/seed.h"
#include "support/temp_app.h"

namespace velora::testing {

using OptStr = std::optional<std::string>;

// Records every event and, when asked, leaves a settings row behind so that a rollback can
// be seen to take the rule's writes with it.
class RecordingRunner final : public AutomationRunner {
 public:
  Json run(Conn& c, const AutomationEvent& ev) override {
    events.push_back(ev);
    if (write_marker) set_setting(c, "rule:" + ev.item_id, ev.event);
    return answer;
  }
  int64_t sweep(Conn&) override { return 0; }

  std::vector<AutomationEvent> events;
  bool write_marker = false;
  Json answer = empty_run_result();
};

// A seeder that stops half way, as a failing insert would.
class FailingSeeder final : public Seeder {
 public:
  void seed_default_project(Conn& c, std::string_view board_id) override {
    seed::seed_default_views(c, board_id);
    c.execute("INSERT INTO columns_(id,board_id,title,type,pos) VALUES (?1,?2,NULL,'text',1)",
              new_id(), board_id);
  }
  void seed_default_views(Conn& c, std::string_view board_id) override {
    seed_default_project(c, board_id);
  }
  void seed_template(Conn& c, std::string_view board_id, std::string_view) override {
    seed_default_project(c, board_id);
  }
};

// An item row written by BoardFixture::item.
struct ItemRow {
  OptStr group = std::nullopt;
  OptStr parent = std::nullopt;
  std::string name = "Item";
  double pos = 1;
  std::optional<int64_t> deleted_at = std::nullopt;
};

class BoardFixture : public ::testing::Test {
 protected:
  // Items are written as the item commands leave them (a search row, times 1), or bare (no
  // search row, times 10) for suites that watch the search rows and the times change.
  enum class Items { Indexed, Bare };

  explicit BoardFixture(Items items = Items::Indexed)
      : runner_(std::make_shared<RecordingRunner>()), items_(items) {
    Services s = default_services();
    s.runner = runner_;
    app = make_app(dir_.path(), s);
  }

  RecordingRunner& runner() { return *runner_; }

  template <class... A>
  int64_t sql(std::string_view s, const A&... a) {
    auto db = app->db->lock();
    return db->execute(s, a...);
  }
  // First column of the first row, as JSON (null when there is no row or the value is NULL).
  template <class... A>
  Json one(std::string_view s, const A&... a) {
    auto db = app->db->lock();
    Stmt st = db->prepare(s);
    st.bind_all(a...);
    if (!st.step()) return nullptr;
    switch (sqlite3_column_type(st.raw(), 0)) {
      case SQLITE_INTEGER:
        return st.i64(0);
      case SQLITE_FLOAT:
        return st.f64(0);
      case SQLITE_TEXT:
        return st.text(0);
      default:
        return nullptr;
    }
  }
  template <class... A>
  int64_t count(std::string_view s, const A&... a) {
    return one(s, a...).template get<int64_t>();
  }
  // The same first value as text or a number, or nullopt for no row or NULL.
  template <class... A>
  OptStr text_of(std::string_view s, const A&... a) {
    const Json v = one(s, a...);
    if (v.is_null()) return std::nullopt;
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
  template <class... A>
  std::optional<int64_t> int_of(std::string_view s, const A&... a) {
    const Json v = one(s, a...);
    if (v.is_null()) return std::nullopt;
    return v.get<int64_t>();
  }
  int64_t rows(std::string_view table_and_where) {
    return count("SELECT COUNT(*) FROM " + std::string(table_and_where));
  }
  std::optional<double> pos_of(const std::string& item_id) {
    const Json v = one("SELECT pos FROM items WHERE id = ?1", item_id);
    if (v.is_null()) return std::nullopt;
    return v.get<double>();
  }
  bool has_search_row(const std::string& item_id) {
    return count("SELECT COUNT(*) FROM search WHERE item_id = ?1", item_id) > 0;
  }

  std::string board(const std::string& name = "B",
                    std::optional<int64_t> deleted_at = std::nullopt) {
    const std::string id = new_id();
    sql("INSERT INTO boards(id,name,created_at,updated_at,deleted_at) VALUES (?1,?2,1,1,?3)", id,
        name, deleted_at);
    return id;
  }
  std::string group(const std::string& board_id, const std::string& title = "G", double pos = 1) {
    const std::string id = new_id();
    sql("INSERT INTO groups_(id,board_id,title,color,pos) VALUES (?1,?2,?3,'#111111',?4)", id,
        board_id, title, pos);
    return id;
  }
  std::string item(const std::string& board_id, const ItemRow& row = {}) {
    const std::string id = new_id();
    const int64_t at = items_ == Items::Indexed ? 1 : 10;
    sql("INSERT INTO items(id,board_id,group_id,parent_id,name,pos,created_at,updated_at) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?7)",
        id, board_id, row.group, row.parent, row.name, row.pos, at);
    if (items_ == Items::Indexed) {
      auto db = app->db->lock();
      refresh_search_index(*db, id);
    }
    if (row.deleted_at) sql("UPDATE items SET deleted_at=?1 WHERE id=?2", *row.deleted_at, id);
    return id;
  }
  std::string column(const std::string& board_id, const std::string& title = "C",
                     const std::string& type = "text", double pos = 1) {
    const std::string id = new_id();
    sql("INSERT INTO columns_(id,board_id,title,type,settings,pos,width) VALUES "
        "(?1,?2,?3,?4,'{}',?5,0)",
        id, board_id, title, type, pos);
    return id;
  }
  void cell(const std::string& item_id, const std::string& column_id, const std::string& value) {
    sql("INSERT OR REPLACE INTO cells(item_id,column_id,value) VALUES (?1,?2,?3)", item_id,
        column_id, value);
  }
  // An activity-log row in the form its writing command gives it; answers its id.
  int64_t audit(OptStr board_id, const std::string& entity, const std::string& entity_id,
                const std::string& action, OptStr field = std::nullopt,
                OptStr before = std::nullopt, OptStr after = std::nullopt, int64_t ts = 1000) {
    auto db = app->db->lock();
    db->execute(
        "INSERT INTO audit(ts,board_id,entity,entity_id,action,field,before,after) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8)",
        ts, board_id, entity, entity_id, action, field, before, after);
    return db->last_insert_rowid();
  }

  CommandResult call(std::string_view cmd, const Json& args = Json::object()) {
    return testing::call(*app, cmd, args);
  }
  // A command that must succeed, and its value.
  Json ok(std::string_view cmd, const Json& args = Json::object()) {
    CommandResult r = call(cmd, args);
    EXPECT_TRUE(r.ok()) << cmd << ": " << r.error();
    return r.ok() ? r.value() : Json(nullptr);
  }
  // A command that must fail, and its error text.
  std::string err(std::string_view cmd, const Json& args = Json::object()) {
    CommandResult r = call(cmd, args);
    EXPECT_FALSE(r.ok()) << cmd << " answered " << dump(r.value());
    return r.error();
  }

 private:
  TempDir dir_;
  std::shared_ptr<RecordingRunner> runner_;
  Items items_;

 protected:
  std::unique_ptr<App> app;
};

}  // namespace velora::testing
