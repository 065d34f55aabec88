/*
 * Covers saving a board as a template and applying it again. The tests check the exact JSON of a
 * saved payload, how scope is read, and copying onto another board with links, rules and people
 * remapped. They also cover adding beside a board's own content, rolling back when apply fails,
 * listing and deleting templates, and building a board from a built-in template. Most tests start
 * from source(), which builds one board whose rows are created out of position order. Hand-written
 * payloads are stored straight into the templates table to exercise odd and broken input. The last
 * test builds its own app with a seeder that fails.
 */
#include "commands/board_fixture.h"
#include "seed/template_payload.h"

namespace velora {
namespace {

class TemplatesTest : public testing::BoardFixture {
 protected:
  // A board with a hidden column, two groups, an item whose sub-item sorts before it, a
  // recycled item, and cells of each kind the payload treats apart.
  struct Source {
    std::string board, status, timeline, hidden, g1, g2, parent, child, recycled;
  };
  // Columns and groups are created out of position order, so the payload's order shows it is
  // sorted by pos rather than by creation.
  Source source() {
    Source s;
    s.board = board("Launch");
    sql("UPDATE boards SET icon='🎯' WHERE id=?1", s.board);
    s.timeline = column(s.board, "When", "timeline", 2);
    s.status = column(s.board, "Status", "status", 1);
    s.hidden = column(s.board, "Secret", "text", 3);
    // Only the hidden column gets a width and settings, so the payload must carry them for that
    // column alone.
    sql("UPDATE columns_ SET hidden=1, width=90, settings='{\"x\": 1}' WHERE id=?1", s.hidden);
    s.g2 = group(s.board, "Later", 2);
    s.g1 = group(s.board, "Now", 1);
    s.parent = item(s.board, {.group = s.g1, .name = "Parent", .pos = 2});
    // The child's position 1 sorts it before its parent at 2, but the payload still lists the
    // parent first.
    s.child = item(s.board, {.group = s.g1, .parent = s.parent, .name = "Child", .pos = 1});
    // Recycled, so it must appear in no payload and no copy.
    s.recycled = item(s.board, {.group = s.g2, .name = "Gone", .pos = 3, .deleted_at = 5});
    cell(s.parent, s.status, R"({"id": "done"})");
    // The saved cell drops critical and has its keys sorted, from before to.
    cell(s.parent, s.timeline, R"({"to":"2026-01-09","critical":true,"from":"2026-01-05"})");
    // Not JSON, so it must be carried over as plain text.
    cell(s.child, s.hidden, "not json");
    return s;
  }
};

TEST_F(TemplatesTest, PayloadShape) {
  const Source s = source();
  const std::string id =
      ok("save_as_template",
         {{"boardId", s.board}, {"name", "T"}, {"scope", "items"}, {"visibility", "team"}});
  const std::string payload = *text_of("SELECT payload FROM templates WHERE id=?1", id);
  // Columns and groups are indexed in position order. Item cells are keyed by column index as a
  // string, group 0 is Now, and parent -1 means none. The child's parent 0 points at the first
  // item listed.
  EXPECT_EQ(
      payload,
      R"({"automations":[],"columns":[{"hidden":0,"pos":1.0,"settings":"{}","title":"Status","type":"status","width":0},)"
      R"({"hidden":0,"pos":2.0,"settings":"{}","title":"When","type":"timeline","width":0},)"
      R"({"hidden":1,"pos":3.0,"settings":"{\"x\": 1}","title":"Secret","type":"text","width":90}],)"
      R"("deps":[],"groups":[{"collapsed":0,"color":"#111111","pos":1.0,"title":"Now"},)"
      R"({"collapsed":0,"color":"#111111","pos":2.0,"title":"Later"}],)"
      R"("items":[{"cells":{"0":"{\"id\": \"done\"}","1":"{\"from\":\"2026-01-05\",\"to\":\"2026-01-09\"}"},)"
      R"("group":0,"name":"Parent","parent":-1,"pos":2.0},)"
      R"({"cells":{"2":"not json"},"group":0,"name":"Child","parent":0,"pos":1.0}],)"
      R"("scope":"items","source_board":")" +
          s.board + R"(","version":2})");
  EXPECT_EQ(*text_of("SELECT icon FROM templates WHERE id=?1", id), "🎯");
  // No category was given, so it is stored as Custom.
  EXPECT_EQ(*text_of("SELECT category FROM templates WHERE id=?1", id), "Custom");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity='template' AND action='create' AND "
                  "after='T' AND board_id IS NULL"),
            1);

  // Any scope but exactly "items" saves the structure alone.
  for (const char* scope : {"Items", "items ", "structure"}) {
    // Scope matching is exact: different case or a trailing space falls back to structure. An
    // empty category is stored as empty, not as Custom.
    const std::string t =
        ok("save_as_template",
           {{"boardId", s.board}, {"name", "S"}, {"scope", scope}, {"category", ""}});
    const Json p = Json::parse(*text_of("SELECT payload FROM templates WHERE id=?1", t));
    EXPECT_EQ(p["scope"], "structure") << scope;
    EXPECT_EQ(p["items"], Json::array()) << scope;
    EXPECT_EQ(*text_of("SELECT category FROM templates WHERE id=?1", t), "");
  }
}

TEST_F(TemplatesTest, RoundTripOntoANewBoard) {
  const Source s = source();
  const std::string t =
      ok("save_as_template", {{"boardId", s.board}, {"name", "T"}, {"scope", "items"}});
  // A new board comes with its own sample views and rules, counted just below.
  const std::string target = ok("create_board", {{"name", "Copy"}});
  const int64_t views = count("SELECT COUNT(*) FROM views_ WHERE board_id=?1", target);
  const int64_t rules = count("SELECT COUNT(*) FROM automations WHERE board_id=?1", target);
  ok("apply_saved_template", {{"boardId", target}, {"templateId", t}});  // replace by default

  // The same structure and content, with new ids; the target's views stay, and its sample
  // rules give way to the board's own (it has none).
  auto shape = [&](const std::string& b) {
    Json out = Json::array();
    auto db = app->db->lock();
    // One row per column in position order: title, type, settings, hidden and width.
    Stmt st = db->prepare(
        "SELECT c.title, c.type, c.settings, c.hidden, c.width FROM columns_ c WHERE board_id=?1 "
        "ORDER BY pos");
    st.bind(1, b);
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.i64(3), st.i64(4)});
    // One row per live item in position order: its name, its group's title, its parent's name, and
    // its cells as title=value joined in column order.
    Stmt it = db->prepare(
        "SELECT i.name, g.title, p.name, (SELECT group_concat(t, ';') FROM (SELECT c.title || "
        "'=' || v.value AS t FROM cells v JOIN columns_ c ON c.id=v.column_id WHERE "
        "v.item_id=i.id ORDER BY c.pos)) FROM items i "
        "LEFT JOIN groups_ g ON g.id=i.group_id LEFT JOIN items p ON p.id=i.parent_id WHERE "
        "i.board_id=?1 AND i.deleted_at IS NULL ORDER BY i.pos");
    it.bind(1, b);
    while (it.step()) {
      // A missing group or parent shows as "-" and no cells as the empty string.
      out.push_back({it.text(0), it.opt_text(1).value_or("-"), it.opt_text(2).value_or("-"),
                     it.opt_text(3).value_or("")});
    }
    return out;
  };
  // The three column rows come first, then the items by position: Child at index 3, Parent at 4.
  // So want[4][3] is Parent's cell text.
  Json want = shape(s.board);
  // The schedule's critical mark is not carried over.
  want[4][3] = R"(Status={"id": "done"};When={"from":"2026-01-05","to":"2026-01-09"})";
  EXPECT_EQ(shape(target), want);
  EXPECT_EQ(count("SELECT COUNT(*) FROM views_ WHERE board_id=?1", target), views);
  // The target started with rules, so the zero below shows they were removed.
  EXPECT_GT(rules, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM automations WHERE board_id=?1", target), 0);
  // Parent and Child only; the recycled item is not copied.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1", target), 2);
  // Created items are searchable; nothing of the replaced ones is left in the index.
  EXPECT_EQ(ok("search_items", {{"query", "Parent"}}).size(), 2u);
  // No search row is left whose rowid matches no item.
  EXPECT_EQ(count("SELECT COUNT(*) FROM search s WHERE NOT EXISTS (SELECT 1 FROM items i WHERE "
                  "i.rowid=s.rowid)"),
            0);
}

// Saved "as it is now", a board comes back with its links, its own rules naming its own
// columns and groups, and its people where they exist.
TEST_F(TemplatesTest, ABoardSavedAsItIsComesBackWithLinksRulesAndPeople) {
  const Source s = source();
  const std::string owner = column(s.board, "Owner", "people", 4);
  // Ann has no board, so she belongs to every board.
  sql("INSERT INTO people(id,name) VALUES ('p-ann','Ann')");
  sql("INSERT INTO people(id,name,board_id) VALUES ('p-bo','Bo',?1)", s.board);
  // p-gone has no row in people.
  cell(s.parent, owner, R"({"ids":["p-ann","p-bo","p-gone"]})");
  // Child precedes Parent with a start-to-start link and a lag of 2.
  sql("INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES ('d1',?1,?2,'SS',2)", s.child,
      s.parent);
  // Four rules, with enabled 0, 1, 0, 1, so two are enabled.
  for (int i = 0; i < 4; ++i) {
    sql("INSERT INTO automations(id,board_id,name,trigger,actions,enabled) VALUES "
        "(?1,?2,?3,?4,?5,?6)",
        new_id(), s.board, "Rule " + std::to_string(i),
        canonical(Json{{"column_id", s.status}, {"type", "status_change"}}),
        canonical(Json::array({{{"group_id", s.g2}, {"type", "move_to_group"}}})), i % 2);
  }
  const std::string t =
      ok("save_as_template", {{"boardId", s.board}, {"name", "T"}, {"scope", "items"}});
  const std::string target = ok("create_board", {{"name", "Copy"}});
  ok("apply_saved_template", {{"boardId", target}, {"templateId", t}});

  EXPECT_EQ(text_of("SELECT p.name||'>'||q.name||':'||d.type||d.lag FROM deps d JOIN items p ON "
                    "p.id=d.pred_id JOIN items q ON q.id=d.succ_id WHERE p.board_id=?1",
                    target),
            "Child>Parent:SS2");
  // Every rule names the copy's own column and group.
  EXPECT_EQ(count("SELECT COUNT(*) FROM automations WHERE board_id=?1", target), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM automations WHERE board_id=?1 AND enabled=1", target), 2);
  // Each rule's column and group ids are joined to rows on the target board, so a rule still
  // naming the source's ids would not count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM automations a JOIN columns_ c ON "
                  "c.id=json_extract(a.trigger,'$.column_id') AND c.title='Status' JOIN groups_ "
                  "g ON g.id=json_extract(a.actions,'$[0].group_id') AND g.title='Later' WHERE "
                  "a.board_id=?1 AND c.board_id=?1 AND g.board_id=?1",
                  target),
            4);
  // Ann is everyone's, Bo was the source board's alone and is copied to the target, and a
  // person who no longer exists is dropped.
  EXPECT_EQ(text_of("SELECT group_concat(p.name, ',') FROM cells v JOIN columns_ c ON "
                    "c.id=v.column_id AND c.title='Owner', json_each(v.value,'$.ids') e JOIN "
                    "people p ON p.id=e.value AND (p.board_id IS NULL OR p.board_id=?1) WHERE "
                    "c.board_id=?1",
                    target),
            "Ann,Bo");
  // The missing person's id is absent from every cell of the copy.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cells v JOIN columns_ c ON c.id=v.column_id WHERE "
                  "c.board_id=?1 AND instr(v.value,'p-gone')>0",
                  target),
            0);

  // Added beside a board's own content, the board's rules stay.
  const std::string other = ok("create_board", {{"name", "Other"}});
  const int64_t own = count("SELECT COUNT(*) FROM automations WHERE board_id=?1", other);
  ok("apply_saved_template", {{"boardId", other}, {"templateId", t}, {"replace", false}});
  // The four saved rules are added to the board's own, none removed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM automations WHERE board_id=?1", other), own + 4);
}

TEST_F(TemplatesTest, ApplyWithoutReplaceAddsBesideTheBoardsOwn) {
  const std::string b = board();
  const std::string own = column(b, "Own");
  const std::string t = new_id();
  // Odd input on purpose: the first column is empty, the first item's parent is itself and its
  // group is out of range, and its cell keys include a leading zero, a negative, an out-of-range
  // index and an object value.
  sql("INSERT INTO templates(id,name,payload) VALUES (?1,'T',?2)", t,
      R"({"columns":[{},{"width":160.0,"title":"Est"}],"groups":[{"title":"G"}],)"
      R"("items":[{"parent":0,"group":5,"cells":{"01":"a","1":"b","-1":"c","9":"d","0":{"x":1}}},)"
      R"({"parent":0,"group":0,"name":"Kid"}],"scope":"structure"})");
  ok("apply_saved_template", {{"boardId", b}, {"templateId", t}, {"replace", false}});
  // The board's own column plus the two from the template.
  EXPECT_EQ(count("SELECT COUNT(*) FROM columns_ WHERE board_id=?1", b), 3);
  // An empty column object gets defaults: title Column, type text, settings {}, pos 1.0, width 0
  // and hidden 0.
  EXPECT_EQ(*text_of("SELECT title||'/'||type||'/'||settings||'/'||pos||'/'||width||'/'||hidden "
                     "FROM columns_ WHERE board_id=?1 AND id<>?2 ORDER BY pos LIMIT 1",
                     b, own),
            "Column/text/{}/1.0/0/0");
  // The width of 160.0 given in the payload is stored as 0.
  EXPECT_EQ(*text_of("SELECT width FROM columns_ WHERE title='Est'"), "0");
  // Item 0: no parent (points at itself), no group (out of range); "1" sorts after "01".
  EXPECT_EQ(*text_of("SELECT name||'/'||ifnull(parent_id,'-')||'/'||ifnull(group_id,'-') FROM "
                     "items WHERE board_id=?1 ORDER BY pos LIMIT 1",
                     b),
            "Item/-/-");
  // Column 0's object value is stored as null. Column 1 holds b from "1", written after "01" gave
  // it a. "-1" and "9" name no column and are dropped.
  EXPECT_EQ(*text_of("SELECT group_concat(value, ',') FROM (SELECT v.value FROM cells v JOIN "
                     "columns_ c ON c.id=v.column_id WHERE c.board_id=?1 ORDER BY c.pos)",
                     b),
            "null,b");
  // Kid's parent 0 is the first item, which was given no name and so is called Item.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items k JOIN items p ON p.id=k.parent_id WHERE "
                  "k.name='Kid' AND p.name='Item'"),
            1);
}

TEST_F(TemplatesTest, ApplyChangesNothingWhenItCannotFinish) {
  const Source s = source();
  const int64_t before = count("SELECT COUNT(*) FROM items WHERE board_id=?1", s.board);
  auto store = [&](const std::string& payload) {
    const std::string t = new_id();
    sql("INSERT INTO templates(id,name,payload) VALUES (?1,'T',?2)", t, payload);
    return t;
  };
  struct Case {
    std::string template_id;
    std::string error;
  };
  // Three ways to fail: an unknown template id, a payload that does not parse, and a payload whose
  // item insert is refused.
  const Case cases[] = {
      {"missing", "Query returned no rows"},
      {store("{\"columns\":[}"),
       "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at "
       "line 1 column 13"},
      // A failure half way rolls back the deletes and the rows already written.
      {store(R"({"columns":[{}],"groups":[{}],"items":[{"group":0}]})"), "no items today"},
  };
  // A temporary trigger refuses every item insert, so the third case fails after the replace's
  // deletes and the new columns and group are written.
  sql("CREATE TEMP TRIGGER no_items BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'no items "
      "today'); END");
  for (const auto& c : cases) {
    const std::string e =
        err("apply_saved_template", {{"boardId", s.board}, {"templateId", c.template_id}});
    EXPECT_EQ(e, c.error);
  }
  // The source's items and its three columns are untouched by all three failures.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1", s.board), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM columns_ WHERE board_id=?1", s.board), 3);
}

TEST_F(TemplatesTest, ListAndDelete) {
  EXPECT_EQ(ok("list_templates"), Json::array());
  const Source s = source();
  const std::string a = ok("save_as_template", {{"boardId", s.board}, {"name", "A"}});
  // Saving from a board id that matches no board still succeeds, with no columns.
  const std::string b =
      ok("save_as_template", {{"boardId", "nope"}, {"name", "B"}, {"scope", "items"}});
  sql("UPDATE templates SET icon=NULL WHERE id=?1", a);
  const Json list = ok("list_templates");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], b);  // newest first
  // B was saved from no board and lists with this icon.
  EXPECT_EQ(list[0]["icon"], "📦");
  EXPECT_EQ(list[0]["columns"], 0);
  EXPECT_EQ(list[0]["scope"], "items");
  // A was saved with no scope, so it is a structure template with the source's three columns and
  // two groups.
  EXPECT_EQ(list[1]["columns"], 3);
  EXPECT_EQ(list[1]["groups"], 2);
  EXPECT_EQ(list[1]["scope"], "structure");
  // Saved on this computer, each is the user's own.
  EXPECT_EQ(list[0]["visibility"], "personal");
  EXPECT_EQ(list[1]["visibility"], "personal");
  // Deleting an unknown id returns null, not an error.
  EXPECT_EQ(ok("delete_template", {{"id", "nothing"}}), nullptr);
  ok("delete_template", {{"id", a}});
  EXPECT_EQ(ok("list_templates").size(), 1u);
  // Stores a non-text name, after which the listing is expected to fail.
  sql("UPDATE templates SET name=x'00ff' WHERE id=?1", b);
  EXPECT_FALSE(call("list_templates").ok());
}

TEST_F(TemplatesTest, CreateFromTemplate) {
  const std::string id = ok("create_from_template", {{"template", "crm"}, {"name", ""}});
  // The empty name is kept as given, beside the built-in template's icon, colour and kind.
  EXPECT_EQ(*text_of("SELECT name||'|'||icon||'|'||color||'|'||kind FROM boards WHERE id=?1", id),
            "|🚀|#56C271|project");
  EXPECT_GT(count("SELECT COUNT(*) FROM columns_ WHERE board_id=?1", id), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM views_ WHERE board_id=?1", id), 0);
  // Building from a built-in template writes no audit row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);
}

TEST(TemplatesAtomic, CreateFromTemplateLeavesNothingWhenSeedingFails) {
  testing::TempDir dir;
  Services s = default_services();
  // The seeder fails part way, after the board has been created.
  s.seeder = std::make_shared<testing::FailingSeeder>();
  auto app = testing::make_app(dir.path(), s);
  const auto r = testing::call(*app, "create_from_template", {{"template", "crm"}, {"name", "X"}});
  EXPECT_EQ(r.error(), "NOT NULL constraint failed: columns_.title");
  auto db = app->db->lock();
  // Boards and views are summed, so a leftover row of either shows as a nonzero total.
  Stmt st = db->prepare("SELECT (SELECT COUNT(*) FROM boards) + (SELECT COUNT(*) FROM views_)");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.i64(0), 0);
}

}  // namespace
}  // namespace velora
