// Keeping boards in step: the change log and what changed since a number, the board's event
// stream, check-outs that never block, and many users editing one board at once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "board_fixture.h"
#include "core/db.h"
#include "stream_reader.h"

namespace velora::testing {
namespace {

// Adds a changes() helper on top of BoardTest.
class TeamBoardSync : public BoardTest {
 protected:
  // Uses EXPECT rather than ASSERT, so a failed status is reported but the body is still returned
  // to the caller.
  Json changes(const std::string& id, int64_t since, const std::string& token) {
    const Reply r = call("GET", "/api/boards/" + id + "/changes?since=" + std::to_string(since),
                         nullptr, token);
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body;
  }
};

TEST_F(TeamBoardSync, ChangesSinceNameWhatChangedAndWhatWasDeleted) {
  // Builds two groups, one text column and three items. "doomed" sits in g2 so that deleting the
  // group deletes it too, and "gone" is deleted on its own.
  const std::string id = make_board("owner", "workspace", false);
  const std::string g1 =
      call("POST", "/api/boards/" + id + "/groups", Json{{"title", "Keep"}}, tok("owner"))
          .body["id"];
  const std::string g2 =
      call("POST", "/api/boards/" + id + "/groups", Json{{"title", "Drop"}}, tok("owner"))
          .body["id"];
  const std::string col = call("POST", "/api/boards/" + id + "/columns",
                               Json{{"title", "Notes"}, {"kind", "text"}}, tok("owner"))
                              .body["id"];
  const std::string kept = add_item(id, "Kept", "owner", g1);
  const std::string doomed = add_item(id, "In dropped group", "owner", g2);
  const std::string gone = add_item(id, "Deleted alone", "owner", g1);
  // Taken after setup, so the later deltas hold only the edits made below.
  const int64_t since = board(id)["board"]["seq"];

  // Nothing since: unchanged, and the same number back.
  Json d = changes(id, since, tok("editor"));
  EXPECT_EQ(d["unchanged"], true);
  EXPECT_EQ(d["full"], false);
  EXPECT_EQ(d["seq"], since);

  // Uses set_cells' default caller. A cell write, an item rename, an item delete, a group delete
  // and a board rename each give the delta a different part to report.
  ASSERT_EQ(set_cells(id, {{{"item_id", kept}, {"column_id", col}, {"value", "hello"}}}).status,
            200);
  ASSERT_EQ(
      call("PATCH", "/api/items/" + kept, Json{{"name", "Kept, renamed"}}, tok("owner")).status,
      200);
  ASSERT_EQ(call("DELETE", "/api/items/" + gone, nullptr, tok("owner")).status, 200);
  ASSERT_EQ(call("DELETE", "/api/groups/" + g2, nullptr, tok("owner")).status, 200);
  ASSERT_EQ(call("PATCH", "/api/boards/" + id, Json{{"name", "Renamed"}}, tok("owner")).status,
            200);

  d = changes(id, since, tok("editor"));
  EXPECT_EQ(d["full"], false);
  EXPECT_EQ(d["unchanged"], false);
  EXPECT_GT(d["seq"].get<int64_t>(), since);
  EXPECT_EQ(d["board"]["name"], "Renamed");
  // Only the one cell written after since is sent.
  ASSERT_EQ(d["cells"].size(), 1u) << dump(d);
  EXPECT_EQ(d["cells"][0]["value"], "hello");
  const Json* renamed = find_by(d["items"], "id", kept);
  ASSERT_NE(renamed, nullptr) << dump(d);
  EXPECT_EQ((*renamed)["name"], "Kept, renamed");
  EXPECT_EQ(d["deleted_groups"], Json::array({g2}));
  // Compared as a set because the order of deleted ids is not fixed. "doomed" appears though only
  // its group was deleted directly.
  const std::set<std::string> deleted(d["deleted_items"].begin(), d["deleted_items"].end());
  EXPECT_EQ(deleted, (std::set<std::string>{gone, doomed}));
  EXPECT_TRUE(d["deleted_columns"].empty());

  // The delta's number equals the board's, so the next ask is unchanged.
  EXPECT_EQ(d["seq"], board(id)["board"]["seq"]);
  // Asking again from the delta's own number reports nothing new.
  EXPECT_EQ(changes(id, d["seq"], tok("owner"))["unchanged"], true);

  // Other parts are named, not sent.
  ASSERT_EQ(call("DELETE", "/api/columns/" + col, nullptr, tok("owner")).status, 200);
  // Asked from the same since after the column is gone: the column is named as deleted and its
  // cell is no longer sent.
  d = changes(id, since, tok("owner"));
  EXPECT_EQ(d["deleted_columns"], Json::array({col}));
  EXPECT_TRUE(d["cells"].empty()) << "a cell of a deleted column goes with it";
}

TEST_F(TeamBoardSync, ANumberTheLogCannotAnswerAsksForAFullRead) {
  const std::string id = make_board("owner", "workspace", false);
  const int64_t seq = board(id)["board"]["seq"];
  // A number above the board's own cannot be answered from the log, so a full read is asked for.
  // -1 is treated the same.
  EXPECT_EQ(changes(id, seq + 5, tok("owner"))["full"], true);  // from another server
  EXPECT_EQ(changes(id, -1, tok("owner"))["full"], true);

  // A board whose seeding wrote more changes than the log keeps.
  const Reply seeded =
      call("POST", "/__test/seed-board", Json{{"items", 8000}, {"visibility", "company"}});
  ASSERT_EQ(seeded.status, 200);
  const std::string big = seeded.body["id"];
  // The log is trimmed off the write path, by the server's pruning pass.
  ASSERT_EQ(call("POST", "/__test/prune").status, 200);
  // After pruning, since=1 lies before the oldest kept change, so the answer is full.
  const Json d = changes(big, 1, tok("editor"));
  EXPECT_EQ(d["full"], true);
  const Json whole = board(big, "editor");
  // Every item comes back, with six cells each: 48000 cells.
  EXPECT_EQ(whole["items"].size(), 8000u);
  EXPECT_EQ(whole["cells"].size(), 8000u * 6);
  // From the full read's number, the log answers unchanged again.
  EXPECT_EQ(changes(big, whole["board"]["seq"], tok("editor"))["unchanged"], true);
}

TEST_F(TeamBoardSync, TheBoardStreamAnnouncesEachWriteAndBulkChangesAsResync) {
  const std::string id = make_board("owner", "workspace", false);
  const std::string item = add_item(id, "Row");
  // The editor's user id, expected as actor_id in the change event.
  const std::string me = call("GET", "/api/auth/me", nullptr, tok("editor")).body["id"];
  {
    // The reader is opened with a viewer's ticket before the edit, so the event is sent after it
    // is listening. The last argument is the text the test expects in the stream.
    StreamReader reader(server(),
                        ticketed(server(), "/api/boards/" + id + "/events", tok("viewer")),
                        "\"entity\":\"item\"");
    ASSERT_EQ(call("PATCH", "/api/items/" + item, Json{{"name", "Renamed"}}, tok("editor")).status,
              200);
    const std::string text = reader.finish();
    // 20 is the length of "event: change\ndata: ". The JSON runs from there to the next newline.
    const size_t at = text.find("event: change\ndata: ");
    ASSERT_NE(at, std::string::npos) << text;
    const Json data = parse_or_null(text.substr(at + 20, text.find('\n', at + 20) - at - 20));
    EXPECT_EQ(data["board_id"], id);
    EXPECT_EQ(data["actor_id"], me);
    EXPECT_EQ(data["entity"], "item");
    // The event carries the board's number after the write, the same number the board read
    // reports.
    EXPECT_EQ(data["seq"], board(id)["board"]["seq"]);
  }
  {
    StreamReader reader(server(),
                        ticketed(server(), "/api/boards/" + id + "/events", tok("viewer")),
                        "event: resync");
    // Applying a built-in template is a bulk change, announced as a resync event instead of
    // per-change events.
    ASSERT_EQ(call("POST", "/api/boards/" + id + "/apply-template",
                   Json{{"template_id", "builtin:crm"}}, tok("editor"))
                  .status,
              200);
    EXPECT_NE(reader.finish().find("event: resync\ndata: {"), std::string::npos);
  }
  // No stream for a board the user cannot see, nor without a live token.
  const std::string hidden = make_board("owner", "private", false);
  // A private board the editor cannot see gets no stream (404), and a ticket that is not valid
  // gets 401.
  EXPECT_EQ(
      call("GET", ticketed(server(), "/api/boards/" + hidden + "/events", tok("editor"))).status,
      404);
  EXPECT_EQ(call("GET", "/api/boards/" + id + "/events?ticket=nope").status, 401);
}

TEST_F(TeamBoardSync, CheckOutsAreRecordedListedAndReleasedButNeverBlock) {
  const std::string id = make_board("owner", "workspace", false);
  const std::string item = add_item(id, "Row");
  // The check-out id is returned both inside "checkout" and at the top level.
  const Reply mine = call("POST", "/api/boards/" + id + "/checkout",
                          Json{{"purpose", "Offline continuity"}}, tok("editor"));
  ASSERT_EQ(mine.status, 200);
  const std::string checkout = mine.body["checkout"]["id"];
  EXPECT_EQ(mine.body["id"], checkout);
  // A second user's check-out on the same board is also accepted, so two are listed.
  ASSERT_EQ(call("POST", "/api/boards/" + id + "/checkout", Json::object(), tok("viewer")).status,
            200);
  // Another user's check-out stops nobody.
  EXPECT_EQ(call("PATCH", "/api/items/" + item, Json{{"name", "Still mine"}}, tok("owner")).status,
            200);
  // The list names each holder, here by the editor's display name.
  Reply list = call("GET", "/api/boards/" + id + "/checkouts", nullptr, tok("owner"));
  ASSERT_EQ(list.body["checkouts"].size(), 2u);
  const Json* first = find_by(list.body["checkouts"], "id", checkout);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ((*first)["purpose"], "Offline continuity");
  EXPECT_EQ((*first)["user_name"], "Editor User");
  // Due back within the company's 30 offline days of the holder's latest contact.
  constexpr int64_t kDay = 86'400'000;
  // Both times are in milliseconds. 30 days is 2,592,000,000 ms, and the lease must fall within
  // [30, 31) days.
  const int64_t lease =
      (*first)["expires_at"].get<int64_t>() - (*first)["created_at"].get<int64_t>();
  EXPECT_GE(lease, 30 * kDay);
  EXPECT_LT(lease, 31 * kDay);

  // Someone else's check-out is released only by force, by the board's owner or an admin.
  EXPECT_EQ(call("DELETE", "/api/checkouts/" + checkout, nullptr, tok("viewer")).status, 403);
  // The owner can release the editor's check-out, and an unknown id answers 404, leaving the
  // viewer's.
  EXPECT_EQ(call("DELETE", "/api/checkouts/" + checkout, nullptr, tok("owner")).status, 200);
  EXPECT_EQ(call("DELETE", "/api/checkouts/nope", nullptr, tok("owner")).status, 404);
  list = call("GET", "/api/boards/" + id + "/checkouts", nullptr, tok("owner"));
  EXPECT_EQ(list.body["checkouts"].size(), 1u);
}

// 32 users edit one board at once for a few seconds (the 60 s run is
// scripts/team-board-load.sh): no error, no lost edit, each edit in the log once.
TEST_F(TeamBoardSync, ConcurrentEditorsLoseNothingAndEachEditIsLoggedOnce) {
  // The environment can change the client count and duration. atoi gives 0 for text that is not a
  // number.
  const char* clients_env = std::getenv("VELORA_LOAD_CLIENTS");
  const char* seconds_env = std::getenv("VELORA_LOAD_SECONDS");
  const int clients = clients_env ? std::atoi(clients_env) : 32;
  const int seconds = seconds_env ? std::atoi(seconds_env) : 3;
  // One seeded item per client, so no two threads write the same cell.
  const Reply seeded = call("POST", "/__test/seed-board", Json{{"items", clients}});
  ASSERT_EQ(seeded.status, 200);
  const std::string id = seeded.body["id"];
  const std::string column = seeded.body["columns"][4];
  const Json b = board(id, "editor");
  // The board's number before any edit, the base for counting edits.
  const int64_t seq_before = b["seq"].get<int64_t>();
  const std::string token = tok("editor");

  // Each slot is written only by its own thread and read after the joins, so no lock is needed.
  std::vector<int> answered(static_cast<size_t>(clients), 0);
  std::atomic<int> errors{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int w = 0; w < clients; ++w) {
    // Captures by reference except w, so each thread keeps its own index.
    threads.emplace_back([&, w] {
      const std::string item = b["items"][static_cast<size_t>(w)]["id"];
      auto c = server().client();
      // Keep-alive reuses one connection per thread.
      c.set_keep_alive(true);
      const httplib::Headers h{{"Authorization", "Bearer " + token}};
      // n starts at 1 and is both the value written and the count of answered edits. For example,
      // after 5 answered edits the cell holds 5 and answered[w] is 5.
      for (int n = 1; std::chrono::steady_clock::now() < until; ++n) {
        const Json edit{{"edits", {{{"item_id", item}, {"column_id", column}, {"value", n}}}}};
        auto r = c.Post("/api/boards/" + id + "/cells", h, dump(edit), "application/json");
        // The first failed or non-200 reply counts one error and ends that thread.
        if (!r || r->status != 200) {
          ++errors;
          return;
        }
        answered[static_cast<size_t>(w)] = n;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors, 0);

  const Json after = board(id, "editor");
  int64_t edits = 0;
  // Total answered edits over all clients.
  for (int n : answered) edits += n;
  RecordProperty("edits", std::to_string(edits));
  // Each answered edit raised the board's number once: none lost, none counted twice.
  EXPECT_EQ(after["seq"].get<int64_t>() - seq_before, edits);
  // Opens the database file directly to read the change log table.
  auto conn = Conn::open(db_path().string());
  // The kept log is one unbroken run of numbers, each once.
  Stmt run = conn->prepare(
      "SELECT COUNT(*), COUNT(DISTINCT seq), MIN(seq), MAX(seq) FROM team_board_changes WHERE "
      "board_id = ?1");
  run.bind(1, id);
  ASSERT_TRUE(run.step());
  // Equal total and distinct counts mean no number appears twice.
  EXPECT_EQ(run.i64(0), run.i64(1));
  // max - min + 1 equals the count only if there is no gap. For example, 10..14 holds 5 rows.
  EXPECT_EQ(run.i64(3) - run.i64(2) + 1, run.i64(0));
  EXPECT_EQ(run.i64(3), after["seq"].get<int64_t>());
  // A long run outgrows the kept log; each cell's own count holds while the run is all kept.
  if (run.i64(2) > seq_before + 1) return;
  // Drops the first statement before preparing per-cell queries on the same connection.
  run = Stmt();
  for (int w = 0; w < clients; ++w) {
    const std::string item = b["items"][static_cast<size_t>(w)]["id"];
    const Json* cell = nullptr;
    for (const Json& c : after["cells"]) {
      if (c["item_id"] == item && c["column_id"] == column) cell = &c;
    }
    ASSERT_NE(cell, nullptr);
    // The cell's final value must be the last n its thread saw answered.
    EXPECT_EQ((*cell)["value"], answered[static_cast<size_t>(w)]);
    Stmt st = conn->prepare(
        "SELECT COUNT(*) FROM team_board_changes WHERE board_id = ?1 AND kind = 'cell' AND data = "
        "?2 AND seq > ?3");
    // Cell changes are keyed by the item id and column id joined with a tab. Only changes after
    // seq_before are counted.
    st.bind_all(id, item + "\t" + column, seq_before);
    ASSERT_TRUE(st.step());
    // One logged change per answered edit for that cell.
    EXPECT_EQ(st.i64(0), answered[static_cast<size_t>(w)]);
  }
}

}  // namespace
}  // namespace velora::testing
