// get_board's first answer (`firstRows`): the rows the table draws first, in view order, with
// their cells, links and sub-items, each group's count and whether anything was left out; and
// the whole answer, asked for without it, exactly as before.
#include <limits>
#include <map>
#include <set>

#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class BoardFirstRows : public BoardFixture {
 protected:
  BoardFirstRows() : BoardFixture(Items::Bare) {}
};

TEST_F(BoardFirstRows, WithoutTheArgumentTheAnswerIsTheWholeBoardAsBefore) {
  sql("INSERT INTO boards(id,name,created_at,updated_at) VALUES ('b','B',1,2)");
  sql("INSERT INTO groups_(id,board_id,title,color,pos) VALUES ('g','b','G','#111111',1)");
  sql("INSERT INTO columns_(id,board_id,title,type,settings,pos,width) VALUES "
      "('c','b','C','text','{}',1,0)");
  sql("INSERT INTO items(id,board_id,group_id,parent_id,name,pos,created_at,updated_at) VALUES "
      "('i1','b','g',NULL,'One',1,3,4),('i2','b','g','i1','Kid',2,3,4)");
  sql("INSERT INTO cells(item_id,column_id,value) VALUES ('i1','c','\"x\"')");
  sql("INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES ('d','i1','i2','FS',0)");
  const CommandResult r = call("get_board", {{"boardId", "b"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(
      r.value_text(),
      R"({"board":{"id":"b","name":"B","icon":"\ud83d\udccb","color":"#56C271","kind":"project",)"
      R"("description":"","created_at":1,"updated_at":2,"archived":0},)"
      R"("groups":[{"id":"g","board_id":"b","title":"G","color":"#111111","pos":1.0,"collapsed":0}],)"
      R"("columns":[{"id":"c","board_id":"b","title":"C","type":"text","settings":{},"pos":1.0,)"
      R"("width":0,"hidden":0}],)"
      R"("items":[{"id":"i1","board_id":"b","group_id":"g","parent_id":null,"name":"One","pos":1.0,)"
      R"("created_at":3,"updated_at":4,"deleted_at":null},{"id":"i2","board_id":"b","group_id":"g",)"
      R"("parent_id":"i1","name":"Kid","pos":2.0,"created_at":3,"updated_at":4,"deleted_at":null}],)"
      R"("cells":[{"item_id":"i1","column_id":"c","value":"x"}],)"
      R"("deps":[{"id":"d","pred_id":"i1","succ_id":"i2","type":"FS","lag":0}],)"
      R"("people":[],"automations":[]})");
}

TEST_F(BoardFirstRows, TakesTheFirstRowsOfOpenGroupsInViewOrder) {
  const std::string b = board();
  const std::string second = group(b, "Second", 2);
  const std::string first = group(b, "First", 1);
  const std::string shut = group(b, "Shut", 1.5);
  sql("UPDATE groups_ SET collapsed=1 WHERE id=?1", shut);
  const std::string col = column(b);
  const std::string a = item(b, {.group = first, .name = "A", .pos = 2});
  const std::string z = item(b, {.group = first, .name = "Z", .pos = 1});
  item(b, {.group = first, .name = "Gone", .pos = 0, .deleted_at = 5});
  const std::string kid = item(b, {.group = first, .parent = a, .name = "A's kid", .pos = 9});
  item(b, {.group = shut, .name = "Hidden", .pos = 0});
  const std::string c = item(b, {.group = second, .name = "C", .pos = 1});
  const std::string d = item(b, {.group = second, .name = "D", .pos = 3});
  for (const std::string& it : {a, z, kid, c, d}) cell(it, col, "\"v\"");
  sql("INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES ('z-c',?1,?2,'FS',0),"
      "('c-d',?2,?3,'FS',0)",
      z, c, d);
  // Links with another board's item: the one from it belongs to that board's answer.
  const std::string elsewhere = item(board(), {.name = "X"});
  sql("INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES ('z-x',?1,?2,'FS',0),"
      "('x-z',?2,?1,'FS',0)",
      z, elsewhere);

  const Json whole = ok("get_board", {{"boardId", b}});
  struct Case {
    int64_t rows;
    std::set<std::string> items;
    std::set<std::string> deps;
  };
  const Case cases[] = {
      {0, {}, {}},
      {1, {"Z"}, {"z-c", "z-x"}},
      // A sub-item comes with its parent and is not counted against the limit.
      {2, {"Z", "A", "A's kid"}, {"z-c", "z-x"}},
      {3, {"Z", "A", "A's kid", "C"}, {"z-c", "c-d", "z-x"}},
      // The collapsed group's item is never drawn first.
      {5, {"Z", "A", "A's kid", "C", "D"}, {"z-c", "c-d", "z-x"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rows);
    const Json part = ok("get_board", {{"boardId", b}, {"firstRows", k.rows}});
    for (const char* key : {"board", "groups", "columns", "people", "automations"}) {
      EXPECT_EQ(part[key], whole[key]) << key;
    }
    std::set<std::string> ids;
    std::set<std::string> got;
    for (const Json& it : part["items"]) {
      ids.insert(it["id"].get<std::string>());
      got.insert(it["name"].get<std::string>());
    }
    EXPECT_EQ(got, k.items);
    std::set<std::string> with_cells;
    for (const Json& cl : part["cells"]) with_cells.insert(cl["item_id"].get<std::string>());
    EXPECT_EQ(with_cells, ids);
    std::set<std::string> deps;
    for (const Json& dp : part["deps"]) deps.insert(dp["id"].get<std::string>());
    EXPECT_EQ(deps, k.deps);
    EXPECT_EQ(part["rest"], true);
    // Live top-level items per group, drawn or not.
    using Counts = std::map<std::string, int64_t>;
    EXPECT_EQ(part["counts"].get<Counts>(), (Counts{{first, 2}, {shut, 1}, {second, 2}}));
  }

  // A board with no more live rows than asked for (6 here) comes whole, exactly as without it.
  for (int64_t rows : {int64_t{6}, int64_t{100}, std::numeric_limits<int64_t>::max()}) {
    const CommandResult r = call("get_board", {{"boardId", b}, {"firstRows", rows}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value_text(), call("get_board", {{"boardId", b}}).value_text());
  }
}

}  // namespace
}  // namespace velora::testing
