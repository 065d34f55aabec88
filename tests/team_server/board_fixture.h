/*
 * Extends the team-server fixture with helpers that act on boards over HTTP, each sent with the
 * token of a named role. Helpers that create or read check for status 200 with EXPECT, so a
 * failure is reported but the test keeps running. In that case they answer an empty id or whatever
 * body came back. set_cells hands back the raw reply so tests can check refusals themselves.
 */
#pragma once
// The fixture team with helpers for its boards: a board made by a role, the board read whole.
#include <map>
#include <string>

#include "team_fixture.h"

namespace velora::testing {

class BoardTest : public TeamServerTest {
 protected:
  // A board made by `role`; answers its id.
  std::string make_board(const std::string& role, const std::string& visibility = "workspace",
                         bool seed = true, const std::string& name = "Launch") {
    // The seed flag and visibility go to the server unchanged. When the reply has no "id", the
    // answer is an empty string, so later calls run against a path with an empty board id.
    const Reply r =
        call("POST", "/api/boards",
             Json{{"name", name}, {"visibility", visibility}, {"seed", seed}}, tok(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  // Answers the whole reply body, with the board under "board" and fields such as "seq" and
  // "people" beside it.
  Json board(const std::string& id, const std::string& role = "owner") {
    const Reply r = call("GET", "/api/boards/" + id, nullptr, tok(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body;
  }
  // With the default null group, "group_id" is sent as JSON null rather than left out.
  std::string add_item(const std::string& board_id, const std::string& name,
                       const std::string& role = "owner", const Json& group = nullptr) {
    const Reply r = call("POST", "/api/boards/" + board_id + "/items",
                         Json{{"name", name}, {"group_id", group}}, tok(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  // The status is not checked here, so callers can assert a 403 or 400 themselves.
  Reply set_cells(const std::string& board_id, const Json& edits,
                  const std::string& role = "owner") {
    return call("POST", "/api/boards/" + board_id + "/cells", Json{{"edits", edits}}, tok(role));
  }
  // Answers the first element whose `key` equals `value`, or nullptr if none does. An element
  // lacking `key` compares as null, so a null `value` matches it. The pointer refers into `list`
  // and is only valid while `list` lives.
  static const Json* find_by(const Json& list, const std::string& key, const Json& value) {
    for (const Json& e : list) {
      if (e.value(key, Json()) == value) return &e;
    }
    return nullptr;
  }
};

}  // namespace velora::testing
