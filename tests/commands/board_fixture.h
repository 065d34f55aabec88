#pragma once
// A backend on a fresh folder with helpers that write board rows straight into the database,
// so these commands can be tested apart from the board and item commands.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/clock.h"
#include "core/ids.h"
#include "core/search_index.h"
#include "support/temp_app.h"

namespace velora::testing {

using OptStr = std::optional<std::string>;

class BoardFixture : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<App> app = make_app(dir.path());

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

  std::string board(std::optional<int64_t> deleted_at = std::nullopt) {
    const std::string id = new_id();
    sql("INSERT INTO boards(id,name,created_at,updated_at,deleted_at) VALUES (?1,'B',1,1,?2)", id,
        deleted_at);
    return id;
  }
  std::string group(const std::string& board_id, const std::string& title = "G", double pos = 1) {
    const std::string id = new_id();
    sql("INSERT INTO groups_(id,board_id,title,color,pos) VALUES (?1,?2,?3,'#111111',?4)", id,
        board_id, title, pos);
    return id;
  }
  // A live item gets its search row, as the item commands would give it.
  std::string item(const std::string& board_id, OptStr group_id, OptStr parent_id = std::nullopt,
                   const std::string& name = "Item",
                   std::optional<int64_t> deleted_at = std::nullopt) {
    const std::string id = new_id();
    sql("INSERT INTO items(id,board_id,group_id,parent_id,name,pos,created_at,updated_at) "
        "VALUES (?1,?2,?3,?4,?5,1,1,1)",
        id, board_id, group_id, parent_id, name);
    {
      auto db = app->db->lock();
      refresh_search_index(*db, id);
    }
    if (deleted_at) sql("UPDATE items SET deleted_at=?1 WHERE id=?2", *deleted_at, id);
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

  Json ok(std::string_view cmd, const Json& args = Json::object()) {
    CommandResult r = call(*app, cmd, args);
    EXPECT_TRUE(r.ok()) << cmd << ": " << r.error();
    return r.ok() ? r.value() : Json(nullptr);
  }
  std::string err(std::string_view cmd, const Json& args = Json::object()) {
    CommandResult r = call(*app, cmd, args);
    EXPECT_FALSE(r.ok()) << cmd << " answered " << dump(r.value());
    return r.error();
  }
};

}  // namespace velora::testing
