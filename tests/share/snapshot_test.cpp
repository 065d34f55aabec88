/*
 * Builds share snapshots from boards written straight into the test database and checks the JSON
 * they produce. The fixture's helpers insert columns and items with raw SQL. build() runs
 * build_share_snapshot while holding the database lock, and doc() parses the text and checks it
 * against project_name and hashing_form. The tests cover what the page may show, which boards are
 * refused, the caller's date format and completion, widgets from shareable views, and stable
 * hashes across rebuilds.
 */
#include "share/snapshot.h"

#include <gtest/gtest.h>

#include <thread>

#include "commands/board_fixture.h"

namespace velora::share {
namespace {

using testing::OptStr;

class ShareSnapshotTest : public testing::BoardFixture {
 protected:
  // width is pasted into the SQL text rather than bound, so a test can store a non-integer or a
  // quoted text there.
  void column(const std::string& id, const std::string& type, const char* settings, double pos,
              const char* width = "160", int hidden = 0) {
    sql(std::string("INSERT INTO columns_(id,board_id,title,type,settings,pos,width,hidden) "
                    "VALUES (?1,?2,?3,?4,?5,?6,") +
            width + ",?7)",
        id, b, "T " + id, type, settings, pos, hidden);
  }
  std::string item_at(const std::string& id, OptStr group, OptStr parent, double pos,
                      std::optional<int64_t> deleted = std::nullopt) {
    // created_at and updated_at are fixed at 1; deleted_at is bound as given and is null when
    // absent.
    sql("INSERT INTO items(id,board_id,group_id,parent_id,name,pos,created_at,updated_at,"
        "deleted_at) VALUES (?1,?2,?3,?4,?5,?6,1,1,?7)",
        id, b, group, parent, "Item " + id, pos, deleted);
    return id;
  }
  Result<Snapshot> build(const std::string& board, std::optional<SJson> completion = {},
                         std::optional<std::string> date_format = {}) {
    auto db = app->db->lock();
    return build_share_snapshot(*db, board, completion, date_format);
  }
  SJson doc(const std::string& board, std::optional<SJson> completion = {},
            std::optional<std::string> date_format = {}) {
    auto r = build(board, std::move(completion), std::move(date_format));
    if (failed(r)) {
      ADD_FAILURE() << failure_text(r);
      return nullptr;
    }
    const auto& snap = std::get<Snapshot>(r);
    const SJson parsed = SJson::parse(snap.text);
    // Compact, with every object's keys in byte order.
    EXPECT_EQ(parsed.dump(), snap.text);
    EXPECT_EQ(snap.project_name, parsed["project_name"]);
    EXPECT_EQ(snap.hashing_form, snapshot_hashing_form(snap.text));
    return parsed;
  }

  std::string b = board("Launch");
};

TEST_F(ShareSnapshotTest, CarriesTheVisibleTableAndNothingElse) {
  column("st", "status",
         R"({"options":{"z":1,"a":2},"labels":[{"id":1,"text":"Go","color":"#0f0"}]})", 1, "200");
  column("hid", "text", "{}", 2, "160", 1);
  column("fil", "files", "{}", 3);
  column("num", "number", R"({"labels":null})", 4, "120.5");
  column("txt", "text", "not json", 5, "'wide'");
  const std::string other = board("Other");
  sql("INSERT INTO columns_(id,board_id,title,type,pos) VALUES ('oc',?1,'O','text',1)", other);
  sql("INSERT INTO groups_(id,board_id,title,color,pos) VALUES ('g2',?1,'Second','#222',2)", b);
  sql("INSERT INTO groups_(id,board_id,title,color,pos) VALUES ('g1',?1,'First','#111',1)", b);
  sql("INSERT INTO groups_(id,board_id,title,color,pos) VALUES ('g3',?1,'Empty','#333',3)", b);
  item_at("A", "g1", std::nullopt, 1);
  item_at("X", "g2", std::nullopt, 1.5);
  item_at("B", "g2", "A", 2);  // sub-item filed elsewhere: shown under its parent's group
  item_at("C", "g1", "B", 3);  // two levels down: not shown
  item_at("Z", "g1", std::nullopt, 4, 5);
  item_at("D", "g1", "Z", 5);  // parent in the recycle bin: not shown
  sql("INSERT INTO groups_(id,board_id,title,color,pos) VALUES ('go',?1,'Theirs','#444',1)", other);
  item_at("N", "go", std::nullopt, 6);  // a group of another board: no title
  item_at("L", std::nullopt, std::nullopt, 7);
  // One value text in two columns renders by each column's type.
  cell("A", "st", R"({"id":1,"value":7})");
  cell("X", "st", R"({"id":1,"value":7})");
  cell("X", "num", R"({"id":1,"value":7})");
  cell("A", "hid", R"("secret")");
  cell("A", "fil", R"([{"name":"a.pdf"}])");
  cell("A", "oc", R"("other board")");
  cell("B", "num", "4");

  const SJson d = doc(b);
  EXPECT_EQ(d["v"], 2);
  EXPECT_EQ(d["project_name"], "Launch");
  EXPECT_TRUE(d["generated_at"].is_number_integer());
  EXPECT_EQ(d["date_format"], "DD-MM-YYYY");
  EXPECT_FALSE(d.contains("completion"));
  EXPECT_FALSE(d.contains("widgets"));
  // Only this board's visible non-file columns appear, in pos order. Settings keys are copied in
  // with nested keys sorted, "labels": null is kept, and settings that are not JSON add nothing.
  // Width 200 stays, while 120.5 and 'wide' come out as 160.
  EXPECT_EQ(d["columns"].dump(),
            R"([{"id":"st","labels":[{"color":"#0f0","id":1,"text":"Go"}],"name":"T st",)"
            R"("options":{"a":2,"z":1},"type":"status","width":200},)"
            R"({"id":"num","labels":null,"name":"T num","type":"number","width":160},)"
            R"({"id":"txt","name":"T txt","type":"text","width":160}])");
  // Groups follow pos, not insertion order, and g3 is listed even though it has no items.
  EXPECT_EQ(
      d["groups"].dump(),
      R"([{"color":"#111","id":"g1","title":"First"},{"color":"#222","id":"g2","title":"Second"},)"
      R"({"color":"#333","id":"g3","title":"Empty"}])");
  // Rows run A, its child B at depth 1 under A's group First, then X, N and L. N keeps its foreign
  // group_id with a null group title, and L, having no group, gets no group_id key. Missing cells
  // read "", B's stored 4 becomes the text "4", and one stored value gives a label object under
  // the status column but "7" under the number column.
  EXPECT_EQ(d["rows"].dump(),
            R"([{"cells":{"num":"","st":{"color":"#0f0","id":1,"t":"Go","text":"Go"},"txt":""},)"
            R"("depth":0,"group":"First","group_id":"g1","id":"A","name":"Item A"},)"
            R"({"cells":{"num":"4","st":"","txt":""},"depth":1,"group":"First","group_id":"g1",)"
            R"("id":"B","name":"Item B","parent":"A"},)"
            R"({"cells":{"num":"7","st":{"color":"#0f0","id":1,"t":"Go","text":"Go"},"txt":""},)"
            R"("depth":0,"group":"Second","group_id":"g2",)"
            R"("id":"X","name":"Item X"},)"
            R"({"cells":{"num":"","st":"","txt":""},"depth":0,"group":null,"group_id":"go",)"
            R"("id":"N","name":"Item N"},)"
            R"({"cells":{"num":"","st":"","txt":""},"depth":0,"group":null,"id":"L",)"
            R"("name":"Item L"}])");
}

TEST_F(ShareSnapshotTest, BoardsThatCannotBeShared) {
  const std::string gone = board("Gone", 5);
  // Neither the board made with 5 nor an id with no row can be built, and both give the same
  // message.
  for (const std::string& id : {gone, std::string("no-such-board")}) {
    auto r = build(id);
    ASSERT_TRUE(failed(r));
    EXPECT_EQ(failure_text(r), "That project no longer exists.");
  }
  // An archived board can still be shared; with only a files column, no column survives and each
  // row's cells object is empty.
  sql("UPDATE boards SET archived=1 WHERE id=?1", b);
  column("fil", "files", "{}", 1);
  item_at("A", std::nullopt, std::nullopt, 1);
  const SJson d = doc(b);
  EXPECT_EQ(d["columns"], SJson::array());
  EXPECT_EQ(d["rows"][0]["cells"], SJson::object());
}

TEST_F(ShareSnapshotTest, CallerOptionsAndShareableWidgets) {
  // The exact YYYY-MM-DD is kept; lower case, slashes, an empty text and no value all fall back to
  // the default.
  for (auto [given, kept] : {std::pair<OptStr, const char*>{"YYYY-MM-DD", "YYYY-MM-DD"},
                             {"yyyy-mm-dd", "DD-MM-YYYY"},
                             {"YYYY/MM/DD", "DD-MM-YYYY"},
                             {"", "DD-MM-YYYY"},
                             {std::nullopt, "DD-MM-YYYY"}}) {
    EXPECT_EQ(doc(b, std::nullopt, given)["date_format"], kept) << given.value_or("(none)");
  }
  const SJson completion = SJson::parse(R"({"mode":"status","colId":"st","doneId":3})");
  EXPECT_EQ(doc(b, completion)["completion"].dump(),
            R"({"colId":"st","doneId":3,"mode":"status"})");
  // A JSON null completion is treated like none and leaves the key out.
  EXPECT_FALSE(doc(b, SJson(nullptr)).contains("completion"));

  struct ViewCase {
    std::vector<const char*> configs;  // shareable views in pos order
    const char* widgets;               // nullptr: no key
  };
  // An empty list in the first view and one widget in the second sends that widget, and two empty
  // lists send an empty array. Widgets that are not an array, a config that is not JSON, a config
  // that is itself an array, or no shareable views at all give no key.
  const ViewCase cases[] = {
      {{R"({"widgets":[]})", R"({"widgets":[{"k":"kpi","b":1}]})"}, R"([{"b":1,"k":"kpi"}])"},
      {{R"({"widgets":[]})", R"({"widgets":[]})"}, "[]"},
      {{R"({"widgets":{"k":1}})", "not json", "[1]"}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM views_ WHERE board_id=?1", b);
    double pos = 1;
    for (const char* config : c.configs) {
      sql("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES "
          "(?1,?2,'S','shareable',?3,?4)",
          new_id(), b, config, pos++);
    }
    // A dashboard's widgets never reach the page.
    sql("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES (?1,?2,'D','dashboard',?3,0)",
        new_id(), b, R"({"widgets":[{"k":"private"}]})");
    const SJson d = doc(b);
    if (c.widgets == nullptr) {
      EXPECT_FALSE(d.contains("widgets"));
    } else {
      EXPECT_EQ(d["widgets"].dump(), c.widgets);
    }
  }
}

TEST_F(ShareSnapshotTest, UnchangedBoardsHashAlikeAcrossBuilds) {
  column("st", "status", "{}", 1);
  item_at("A", std::nullopt, std::nullopt, 1);
  cell("A", "st", R"({"id":2})");
  const std::string first = std::get<Snapshot>(build(b)).text;
  // The pause lets the build time change between the two builds, which the inequality below
  // depends on.
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  const std::string second = std::get<Snapshot>(build(b)).text;
  EXPECT_NE(first, second);  // only the build time differs
  EXPECT_EQ(snapshot_hashing_form(first), snapshot_hashing_form(second));
  EXPECT_EQ(snapshot_hash(first), snapshot_hash(second));
  EXPECT_EQ(snapshot_hashing_form(first).find("generated_at"), std::string::npos);
  cell("A", "st", R"({"id":3})");
  // Changing a cell value must change the hash.
  EXPECT_NE(snapshot_hash(std::get<Snapshot>(build(b)).text), snapshot_hash(first));
  // Text that is not JSON is hashed as it stands; keys are sorted before hashing.
  EXPECT_EQ(snapshot_hashing_form("not json"), "not json");
  // generated_at is dropped from the top object, and the nested c and d keys are reordered too.
  EXPECT_EQ(snapshot_hashing_form(R"({"b":1,"generated_at":2,"a":{"d":1,"c":2}})"),
            R"({"a":{"c":2,"d":1},"b":1})");
}

}  // namespace
}  // namespace velora::share
