// The history the server keeps: a change log pruned to what clients may still ask for (a
// client further behind reads the board whole) and activity pruned by the administrator's
// retention.
#include "team_fixture.h"

namespace velora::testing {
namespace {

constexpr int64_t kPruneDayMs = 86'400'000;

class HistoryPrune : public TeamServerTest {
 protected:
  Json board(const std::string& id) {
    const Reply r = call("GET", "/api/boards/" + id, nullptr, tok("owner"));
    EXPECT_EQ(r.status, 200);
    return r.body;
  }
  void set_cell(const std::string& board, const std::string& item, const std::string& column,
                const std::string& value) {
    const Reply r =
        call("POST", "/api/boards/" + board + "/cells",
             Json{{"edits", {{{"item_id", item}, {"column_id", column}, {"value", value}}}}},
             tok("owner"));
    ASSERT_EQ(r.status, 200) << dump(r.body);
  }
  Json changes(const std::string& id, int64_t since) {
    const Reply r = call("GET", "/api/boards/" + id + "/changes?since=" + std::to_string(since),
                         nullptr, tok("owner"));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body;
  }
  Json activity(const std::string& id) {
    const Reply r = call("GET", "/api/boards/" + id + "/activity", nullptr, tok("owner"));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body["rows"];
  }
};

TEST_F(HistoryPrune, OldChangesGiveAWholeReadAndOldActivityIsGone) {
  const Reply seeded = call("POST", "/__test/seed-board", Json{{"items", 2}});
  ASSERT_EQ(seeded.status, 200);
  const std::string id = seeded.body["id"];
  const std::string column = seeded.body["columns"][4];
  const std::string item = board(id)["items"][0]["id"];
  ASSERT_EQ(
      call("PATCH", "/api/admin/policy", Json{{"audit_retention_days", 5}}, tok("owner")).status,
      200);

  set_cell(id, item, column, "a week ago");
  const int64_t old_seq = board(id)["board"]["seq"];
  ASSERT_FALSE(activity(id).empty());
  // Nothing is old yet: a pass keeps it all.
  EXPECT_EQ(call("POST", "/__test/prune").body["changes"], 0);
  EXPECT_EQ(changes(id, old_seq - 1)["full"], false);

  ASSERT_EQ(call("POST", "/__test/clock", Json{{"advance_ms", 8 * kPruneDayMs}}).status, 200);
  set_cell(id, item, column, "today");
  const int64_t new_seq = board(id)["board"]["seq"];
  const Reply pruned = call("POST", "/__test/prune");
  ASSERT_EQ(pruned.status, 200);
  EXPECT_GE(pruned.body["changes"].get<int64_t>(), 1);
  EXPECT_GE(pruned.body["activity"].get<int64_t>(), 1);

  // Asked from before the kept window (the old edit is gone from the log): the whole board.
  // From within it: what changed.
  EXPECT_EQ(changes(id, old_seq - 1)["full"], true);
  const Json recent = changes(id, new_seq - 1);
  EXPECT_EQ(recent["full"], false);
  ASSERT_EQ(recent["cells"].size(), 1u) << dump(recent);
  EXPECT_EQ(recent["cells"][0]["value"], "today");

  // Activity older than the retention is gone; the edit made since stays.
  const int64_t now = call("GET", "/__test/clock").body["now_ms"];
  const Json rows = activity(id);
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) EXPECT_GE(r["ts"].get<int64_t>(), now - 5 * kPruneDayMs) << dump(r);
}

TEST_F(HistoryPrune, ActivityIsKeptWhenNoRetentionIsSet) {
  const Reply seeded = call("POST", "/__test/seed-board", Json{{"items", 1}});
  const std::string id = seeded.body["id"];
  const std::string column = seeded.body["columns"][4];
  set_cell(id, board(id)["items"][0]["id"], column, "kept");
  const size_t before = activity(id).size();
  ASSERT_EQ(call("POST", "/__test/clock", Json{{"advance_ms", 20 * kPruneDayMs}}).status, 200);
  EXPECT_EQ(call("POST", "/__test/prune").body["activity"], 0);
  EXPECT_EQ(activity(id).size(), before);
}

}  // namespace
}  // namespace velora::testing
