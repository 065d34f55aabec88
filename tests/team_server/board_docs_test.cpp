// A board's documents and its scrum document over HTTP: revisions that move with each accepted
// write, a stale write refused with the server's copy, who may read and write, and the board
// stream telling other viewers which document changed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "board_fixture.h"
#include "stream_reader.h"

namespace velora::testing {
namespace {

// The two document routes differ in how a write is sent; the revision rules are the same.
struct DocRoute {
  // Used only as the trace label.
  const char* name;
  std::function<std::string(const std::string& board)> path;
  // Builds the PUT body from a document and the revision the write claims to be based on.
  std::function<Json(const Json& doc, int64_t base)> body;
};

// The order matters: a later test takes kRoutes[1] as the scrum route.
const DocRoute kRoutes[] = {
    {"board document", [](const std::string& b) { return "/api/boards/" + b + "/docs/tracking"; },
     [](const Json& doc, int64_t base) {
       // The board document travels as JSON text under "doc", with its revision under "base_rev".
       // An object sent here is refused with 400.
       return Json{{"doc", dump(doc)}, {"base_rev", base}};
     }},
    {"scrum document", [](const std::string& b) { return "/api/scrum/" + b; },
     [](const Json& doc, int64_t base) {
       // The scrum document travels as a JSON object with its revision under "rev". Text or a list
       // is refused with 400.
       return Json{{"doc", doc}, {"rev", base}};
     }},
};

class TeamBoardDocs : public BoardTest {
 protected:
  // Sends as an editor unless told otherwise; `base` is the revision the write is built on.
  Reply put(const DocRoute& route, const std::string& board, const Json& doc, int64_t base,
            const std::string& role = "editor") {
    return call("PUT", route.path(board), route.body(doc, base), tok(role));
  }
};

// Trace: revision 0, then the editor writes on 0 to reach 1, then the owner writes on 1 to reach
// 2. A second write on 1 is now stale and gets 409 with revision 2 and the owner's document.
TEST_F(TeamBoardDocs, EachAcceptedWriteRaisesTheRevisionAndAStaleOneGetsTheServersCopy) {
  const std::string id = make_board("owner");
  // Both routes use the same board. The GET at the top of each pass expects revision 0 for the
  // scrum route too, so the two documents keep separate revisions.
  for (const DocRoute& route : kRoutes) {
    SCOPED_TRACE(route.name);
    // Nothing held yet: no document at revision 0.
    Reply r = call("GET", route.path(id), nullptr, tok("viewer"));
    ASSERT_EQ(r.status, 200) << dump(r.body);
    EXPECT_EQ(r.body["doc"], nullptr);
    EXPECT_EQ(r.body["rev"], 0);

    const Json mine{{"stories", {{"i1", {{"points", 3}}}}}};
    r = put(route, id, mine, 0);
    ASSERT_EQ(r.status, 200) << dump(r.body);
    EXPECT_EQ(r.body["rev"], 1);
    const Json theirs{{"stories", {{"i2", {{"points", 8}}}}}};
    r = put(route, id, theirs, 1, "owner");
    ASSERT_EQ(r.status, 200) << dump(r.body);
    EXPECT_EQ(r.body["rev"], 2);

    // Written on revision 1 after the owner's write: refused, with what the server holds.
    r = put(route, id, Json{{"stories", Json::object()}}, 1);
    ASSERT_EQ(r.status, 409) << dump(r.body);
    EXPECT_EQ(r.body["rev"], 2);
    EXPECT_EQ(r.body["doc"], theirs);
    // A refusal must carry a non-empty error message beside the server's copy.
    EXPECT_FALSE(r.body.value("error", "").empty());

    // A fresh write with no copy at all is stale too once the server holds one.
    EXPECT_EQ(put(route, id, mine, 0).status, 409);

    r = call("GET", route.path(id), nullptr, tok("viewer"));
    EXPECT_EQ(r.body["doc"], theirs);
    EXPECT_EQ(r.body["rev"], 2);

    // Laid over the server's copy and sent on its revision, the write is accepted.
    Json merged = theirs;
    // Adds the editor's story i1 next to the owner's i2, as a client would merge before resending
    // on revision 2.
    merged["stories"]["i1"] = mine["stories"]["i1"];
    r = put(route, id, merged, 2);
    ASSERT_EQ(r.status, 200) << dump(r.body);
    EXPECT_EQ(r.body["rev"], 3);
    // Stored with its keys in order, as the server keeps JSON.
    EXPECT_EQ(canonical(call("GET", route.path(id), nullptr, tok("owner")).body["doc"]),
              canonical(merged));
  }
}

// Every write is based on revision 0. All three succeed because each board and kind pair starts on
// its own at 0.
TEST_F(TeamBoardDocs, DocumentsAreKeptPerBoardAndKind) {
  const std::string a = make_board("owner");
  const std::string b = make_board("owner", "workspace", true, "Other");
  const auto doc_path = [](const std::string& board, const std::string& kind) {
    return "/api/boards/" + board + "/docs/" + kind;
  };
  const auto write = [&](const std::string& board, const std::string& kind, const Json& doc) {
    return call("PUT", doc_path(board, kind), Json{{"doc", dump(doc)}, {"base_rev", 0}},
                tok("editor"));
  };
  ASSERT_EQ(write(a, "tracking", Json{{"mode", "off"}}).status, 200);
  ASSERT_EQ(write(a, "display", Json{{"rowHeight", 40}}).status, 200);
  ASSERT_EQ(write(b, "tracking", Json{{"mode", "status"}}).status, 200);

  EXPECT_EQ(call("GET", doc_path(a, "tracking"), nullptr, tok("editor")).body["doc"],
            (Json{{"mode", "off"}}));
  EXPECT_EQ(call("GET", doc_path(a, "display"), nullptr, tok("editor")).body["doc"],
            (Json{{"rowHeight", 40}}));
  EXPECT_EQ(call("GET", doc_path(b, "tracking"), nullptr, tok("editor")).body["doc"],
            (Json{{"mode", "status"}}));
  // A kind never written reads as revision 0, not as an error.
  EXPECT_EQ(call("GET", doc_path(b, "docs"), nullptr, tok("editor")).body["rev"], 0);
  // The scrum document is a thing of its own, not a board document of some kind.
  EXPECT_EQ(call("GET", "/api/scrum/" + a, nullptr, tok("editor")).body["rev"], 0);
}

// "hidden" is a private board the editor is not on. "gone" was deleted. Both answer 404 whatever
// the role or method.
TEST_F(TeamBoardDocs, ViewersReadEditorsWriteAndOthersSeeNoBoard) {
  const std::string id = make_board("owner");
  const std::string hidden = make_board("owner", "private", true, "Private");
  const std::string gone = make_board("owner", "workspace", true, "Gone");
  ASSERT_EQ(call("DELETE", "/api/boards/" + gone, nullptr, tok("owner")).status, 200);
  struct Case {
    const char* role;
    // Points at one of the board ids above.
    const std::string* board;
    bool writing;
    int status;
  };
  const Case cases[] = {
      {"viewer", &id, false, 200},  {"viewer", &id, true, 403},      {"commenter", &id, true, 403},
      {"editor", &id, true, 200},   {"editor", &hidden, false, 404}, {"editor", &hidden, true, 404},
      {"owner", &gone, false, 404}, {"owner", &gone, true, 404},
  };
  for (const DocRoute& route : kRoutes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(route.name) + " " + c.role + " " + *c.board +
                   (c.writing ? " write" : " read"));
      // Each accepted write moves the revision on, so every write is based on the current one.
      const int64_t rev = call("GET", route.path(id), nullptr, tok("owner")).body["rev"];
      const Reply r = c.writing ? call("PUT", route.path(*c.board),
                                       route.body(Json{{"by", c.role}}, rev), tok(c.role))
                                : call("GET", route.path(*c.board), nullptr, tok(c.role));
      EXPECT_EQ(r.status, c.status) << dump(r.body);
    }
    // Only the editor's write went in.
    EXPECT_EQ(call("GET", route.path(id), nullptr, tok("viewer")).body["doc"],
              (Json{{"by", "editor"}}));
    // No token at all gives 401, for reads and for writes alike.
    EXPECT_EQ(call("GET", route.path(id)).status, 401);
    EXPECT_EQ(call("PUT", route.path(id), route.body(Json::object(), 1)).status, 401);
  }
}

// Every case must get 400 with a message. The reads afterwards show that nothing was stored.
TEST_F(TeamBoardDocs, MalformedWritesAreRefusedAndChangeNothing) {
  const std::string id = make_board("owner");
  const std::string docs = "/api/boards/" + id + "/docs/";
  struct Case {
    const char* what;
    std::string path;
    Json body;
  };
  const Case cases[] = {
      {"kind with capitals", docs + "Tracking", Json{{"doc", "{}"}, {"base_rev", 0}}},
      {"kind with digits", docs + "v2", Json{{"doc", "{}"}, {"base_rev", 0}}},
      {"kind too long", docs + std::string(41, 'a'), Json{{"doc", "{}"}, {"base_rev", 0}}},
      {"document not text", docs + "tracking", Json{{"doc", {{"a", 1}}}, {"base_rev", 0}}},
      {"document not JSON", docs + "tracking", Json{{"doc", "{nope"}, {"base_rev", 0}}},
      {"no document", docs + "tracking", Json{{"base_rev", 0}}},
      {"negative revision", docs + "tracking", Json{{"doc", "{}"}, {"base_rev", -1}}},
      {"fractional revision", docs + "tracking", Json{{"doc", "{}"}, {"base_rev", 0.5}}},
      {"revision as text", docs + "tracking", Json{{"doc", "{}"}, {"base_rev", "0"}}},
      {"scrum document a list", "/api/scrum/" + id, Json{{"doc", Json::array()}, {"rev", 0}}},
      {"scrum document as text", "/api/scrum/" + id, Json{{"doc", "{}"}, {"rev", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply r = call("PUT", c.path, c.body, tok("editor"));
    EXPECT_EQ(r.status, 400) << dump(r.body);
    EXPECT_FALSE(r.body.value("error", "").empty());
  }
  EXPECT_EQ(call("GET", docs + "tracking", nullptr, tok("editor")).body["rev"], 0);
  EXPECT_EQ(call("GET", "/api/scrum/" + id, nullptr, tok("editor")).body["rev"], 0);
  // A kind that fails the name rules is refused on read as well.
  EXPECT_EQ(call("GET", docs + "Tracking", nullptr, tok("editor")).status, 400);
}

// The owner writes on revision 0. The editor's later write on 0 is stale, and the reply names the
// owner as the writer of the server's copy.
TEST_F(TeamBoardDocs, AStaleScrumPushNamesWhoWroteTheServersCopy) {
  const std::string id = make_board("owner");
  const DocRoute& scrum = kRoutes[1];
  ASSERT_EQ(put(scrum, id, Json{{"team", {"Ann"}}}, 0, "owner").status, 200);
  const std::string owner_name = call("GET", "/api/auth/me", nullptr, tok("owner")).body["name"];
  const Reply r = put(scrum, id, Json{{"team", {"Bo"}}}, 0);
  ASSERT_EQ(r.status, 409) << dump(r.body);
  EXPECT_EQ(r.body["updated_by"], owner_name);
  EXPECT_EQ(r.body["doc"], (Json{{"team", {"Ann"}}}));
}

// Eight writers all claim revision 0 at once. Only one may be accepted, the other seven get 409,
// and the revision ends at 1.
TEST_F(TeamBoardDocs, OfWritesOnOneRevisionAtOnceExactlyOneIsAccepted) {
  const std::string id = make_board("owner");
  for (const DocRoute& route : kRoutes) {
    SCOPED_TRACE(route.name);
    const std::string token = tok("editor");
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
      // Captures the counters, route and token by reference and `w` by value, so each writer sends
      // a different body.
      writers.emplace_back([&, w] {
        const Reply r = call("PUT", route.path(id), route.body(Json{{"writer", w}}, 0), token);
        if (r.status == 200) ++accepted;
        if (r.status == 409) ++refused;
      });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(refused.load(), 7);
    EXPECT_EQ(call("GET", route.path(id), nullptr, token).body["rev"], 1);
  }
}

TEST_F(TeamBoardDocs, AnAcceptedBoardDocumentWriteIsAnnouncedOnTheBoardStreamWithItsKind) {
  const std::string id = make_board("owner");
  const std::string me = call("GET", "/api/auth/me", nullptr, tok("editor")).body["id"];
  // The board's change number before the write, for checking that the write moves it by one.
  const int64_t seq = board(id)["board"]["seq"];
  StreamReader reader(server(), ticketed(server(), "/api/boards/" + id + "/events", tok("viewer")),
                      "\"entity\":\"doc\"");
  ASSERT_EQ(call("PUT", "/api/boards/" + id + "/docs/display",
                 Json{{"doc", "{\"rowHeight\":32}"}, {"base_rev", 0}}, tok("editor"))
                .status,
            200);
  const std::string text = reader.finish();
  // "event: change\ndata: " is 20 characters, so at+20 is where the JSON starts. The substring
  // runs from there to the next newline.
  const size_t at = text.find("event: change\ndata: ");
  ASSERT_NE(at, std::string::npos) << text;
  const Json data = parse_or_null(text.substr(at + 20, text.find('\n', at + 20) - at - 20));
  EXPECT_EQ(data["board_id"], id);
  EXPECT_EQ(data["actor_id"], me);
  EXPECT_EQ(data["entity"], "doc");
  EXPECT_EQ(data["entity_id"], "display");
  // Logged as a change of the board: its number moves, and a reader of the changes since
  // hears that something other than the table changed.
  EXPECT_EQ(data["seq"], seq + 1);
  // Changes since the old seq report the document write under "other" as "doc", not as table rows.
  const Json d = call("GET", "/api/boards/" + id + "/changes?since=" + std::to_string(seq), nullptr,
                      tok("viewer"))
                     .body;
  EXPECT_EQ(d["other"], Json::array({"doc"}));
}

}  // namespace
}  // namespace velora::testing
