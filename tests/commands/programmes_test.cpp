// Programmes: saving with its board-id keys, order, archiving and deleting.
#include <string>

#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class ProgrammesTest : public BoardFixture {
 protected:
  // Wraps the fields in the programme argument and returns the id the command answers, whether new
  // or edited.
  std::string save(const Json& p) {
    return ok("programme_save", {{"programme", p}}).get<std::string>();
  }
  // Walks the whole list and answers null when no programme has this id, as after a delete.
  Json find(const std::string& id) {
    for (const Json& p : ok("programmes_list")) {
      if (p["id"] == id) return p;
    }
    return nullptr;
  }
};

TEST_F(ProgrammesTest, SaveAndList) {
  const std::string a = save({{"name", "  Growth  "},
                              {"color", "#00AA00"},
                              {"description", "Two boards"},
                              {"board_ids", {"b1", "b2"}}});
  const Json p = find(a);
  EXPECT_EQ(p["name"], "Growth");
  EXPECT_EQ(p["color"], "#00AA00");
  EXPECT_EQ(p["description"], "Two boards");
  EXPECT_EQ(p["board_ids"], Json({"b1", "b2"}));
  EXPECT_EQ(p["archived"], 0);
  // The first programme gets position 1, and the next one gets 2.
  EXPECT_EQ(p["pos"], 1.0);
  std::string keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys += it.key() + ",";
  // Fixes both the set of keys each listed programme carries and their alphabetical order.
  EXPECT_EQ(keys, "archived,board_ids,color,created_at,description,id,name,pos,");

  const std::string b = save({{"name", "Second"}});
  EXPECT_EQ(find(b)["pos"], 2.0);
  ok("programme_set_archived", {{"id", a}, {"archived", true}});
  // An edit sends every field: colour, description and boards left out are cleared; the
  // place and the archive flag stay.
  EXPECT_EQ(save({{"id", a}, {"name", "Growth 2"}}), a);
  const Json e = find(a);
  EXPECT_EQ(e["name"], "Growth 2");
  EXPECT_EQ(e["color"], "");
  EXPECT_EQ(e["description"], "");
  EXPECT_EQ(e["board_ids"], Json::array());
  EXPECT_EQ(e["archived"], 1);
  EXPECT_EQ(e["pos"], 1.0);
  const Json list = ok("programmes_list");
  ASSERT_EQ(list.size(), 2u);
  // Archiving keeps a programme in the list, and a still comes first by its position.
  EXPECT_EQ(list[0]["id"], a);

  ok("programme_delete", {{"id", a}});
  EXPECT_EQ(find(a), nullptr);
  // Deleting or archiving an unknown id is not an error.
  EXPECT_EQ(ok("programme_delete", {{"id", "nope"}}), nullptr);
  ok("programme_set_archived", {{"id", "nope"}, {"archived", false}});
}

TEST_F(ProgrammesTest, BoardIdKeys) {
  struct Case {
    const char* what;
    Json programme;
    const char* stored;
  };
  // board_ids wins even when it is empty, and projectIds or project_ids are read only without it.
  // An explicit null is stored and listed as null; no key at all gives an empty array.
  const Case cases[] = {
      {"projectIds", {{"name", "p"}, {"projectIds", {"b1"}}}, R"(["b1"])"},
      {"project_ids", {{"name", "p"}, {"project_ids", {"b2"}}}, R"(["b2"])"},
      {"board_ids wins",
       {{"name", "p"}, {"board_ids", Json::array()}, {"projectIds", {"b1"}}},
       "[]"},
      {"null kept", {{"name", "p"}, {"board_ids", nullptr}}, "null"},
      {"none", {{"name", "p"}}, "[]"},
  };
  for (const Case& c : cases) {
    const std::string id = save(c.programme);
    EXPECT_EQ(text_of("SELECT board_ids FROM programmes WHERE id=?1", id), c.stored) << c.what;
  }
  const std::string id = save({{"name", "p"}, {"board_ids", nullptr}});
  EXPECT_EQ(find(id)["board_ids"], nullptr);
}

TEST_F(ProgrammesTest, RefusalsAndOddRows) {
  // A blank, non-string or missing name, or a programme that is not an object, all get the same
  // refusal.
  for (const Json& p : {Json{{"name", "   "}}, Json{{"name", 5}}, Json::object(), Json("x")}) {
    EXPECT_EQ(err("programme_save", {{"programme", p}}), "Programme needs a name") << p;
  }
  // Saving under an id no row has is refused rather than inserted, so the table stays empty.
  EXPECT_EQ(err("programme_save", {{"programme", {{"id", "gone"}, {"name", "x"}}}}),
            "That programme no longer exists.");
  EXPECT_EQ(rows("programmes"), 0);

  // Odd stored values: fallbacks where the record has them, the row left out where not.
  sql("INSERT INTO programmes(id,name,board_ids,pos,created_at,updated_at,description,archived)"
      " VALUES ('a','A','oops',1,1,1,x'00',1),('b','B','[]',2,1,1,'','yes'),"
      "('c',x'41','[]',3,1,1,'',1)");
  // Row a has board_ids that are not JSON and a blob description, which fall back to an empty
  // array and an empty string. Row b's archived text lists as 0. Row c's name is a blob with no
  // fallback, so that row is dropped, leaving two.
  const Json list = ok("programmes_list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["board_ids"], Json::array());
  EXPECT_EQ(list[0]["description"], "");
  EXPECT_EQ(list[0]["archived"], 1);
  EXPECT_EQ(list[1]["archived"], 0);
}

}  // namespace
}  // namespace velora::testing
