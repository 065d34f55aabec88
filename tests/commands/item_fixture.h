#pragma once
// A fresh backend with boards, groups, columns and items made by direct inserts, and a rule
// runner that records what it is given.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/helpers.h"
#include "core/ids.h"
#include "support/temp_app.h"

namespace velora::testing {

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

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() : runner_(std::make_shared<RecordingRunner>()) {
    Services s = default_services();
    s.runner = runner_;
    app_ = make_app(dir_.path(), s);
  }

  RecordingRunner& runner() { return *runner_; }
  CommandResult call(std::string_view name, const Json& args) {
    return testing::call(*app_, name, args);
  }
  // Runs a command that must succeed and answers its value.
  Json ok(std::string_view name, const Json& args) {
    CommandResult r = call(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error();
    return r.value();
  }

  std::string board(const std::string& name = "Board") {
    const std::string id = new_id();
    exec("INSERT INTO boards(id, name, created_at, updated_at) VALUES (?1, ?2, 1, 1)", id, name);
    return id;
  }
  std::string group(const std::string& board_id, double pos = 1) {
    const std::string id = new_id();
    exec("INSERT INTO groups_(id, board_id, title, pos) VALUES (?1, ?2, 'Group', ?3)", id, board_id,
         pos);
    return id;
  }
  std::string column(const std::string& board_id, const std::string& type = "text") {
    const std::string id = new_id();
    exec("INSERT INTO columns_(id, board_id, title, type, pos) VALUES (?1, ?2, ?3, ?3, 1)", id,
         board_id, type);
    return id;
  }
  // An item written directly: no search row, no activity row.
  std::string item(const std::string& board_id, std::optional<std::string> group_id,
                   const std::string& name = "Item", double pos = 1,
                   std::optional<std::string> parent_id = std::nullopt,
                   std::optional<int64_t> deleted_at = std::nullopt) {
    const std::string id = new_id();
    exec(
        "INSERT INTO items(id, board_id, group_id, parent_id, name, pos, created_at, updated_at, "
        "deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 10, 10, ?7)",
        id, board_id, group_id, parent_id, name, pos, deleted_at);
    return id;
  }

  template <class... A>
  int64_t exec(std::string_view sql, const A&... a) {
    auto db = app_->ctx.lock_db();
    return db->execute(sql, a...);
  }
  // The first column of the first row, or nullopt for no row or NULL.
  template <class... A>
  std::optional<std::string> text_of(std::string_view sql, const A&... a) {
    auto db = app_->ctx.lock_db();
    Stmt st = db->prepare(sql);
    st.bind_all(a...);
    if (!st.step() || st.is_null(0)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), 0)));
  }
  template <class... A>
  std::optional<int64_t> int_of(std::string_view sql, const A&... a) {
    auto db = app_->ctx.lock_db();
    Stmt st = db->prepare(sql);
    st.bind_all(a...);
    if (!st.step() || st.is_null(0)) return std::nullopt;
    return sqlite3_column_int64(st.raw(), 0);
  }
  std::optional<double> pos_of(const std::string& item_id) {
    auto db = app_->ctx.lock_db();
    Stmt st = db->prepare("SELECT pos FROM items WHERE id = ?1");
    st.bind(1, item_id);
    if (!st.step()) return std::nullopt;
    return st.f64(0);
  }
  int64_t count(std::string_view table_and_where) {
    return *int_of("SELECT COUNT(*) FROM " + std::string(table_and_where));
  }
  bool has_search_row(const std::string& item_id) {
    return *int_of("SELECT COUNT(*) FROM search WHERE item_id = ?1", item_id) > 0;
  }

 private:
  TempDir dir_;
  std::shared_ptr<RecordingRunner> runner_;
  std::unique_ptr<App> app_;
};

}  // namespace velora::testing
