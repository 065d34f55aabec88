#pragma once
// Writes to boards: one transaction per request, as one user, through the program's own
// command handlers. The change log is filled by the store's triggers inside that
// transaction; once it has committed, each board it touched gets its stream event.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "team_server/board_access.h"
#include "team_server/team.h"

namespace velora::team {

// Past this many changed rows a write announces `resync` instead of `change`.
inline constexpr int64_t kResyncChanges = 200;

class BoardTx {
 public:
  BoardTx(Team& team, Conn& c, Actor actor) : team(team), c(c), actor(std::move(actor)) {}
  // Runs one of the program's commands on this transaction; its refusal throws HttpError
  // (404 for a row that is gone, else 400), which rolls the whole request back.
  Json run(std::string_view command, const Json& args);
  BoardAccess board(std::string_view board_id, Need need, bool deleted_ok = false) {
    return require_board(c, actor, board_id, need, deleted_ok);
  }
  // Logs a change that no trigger sees: the board's team fields ("board"), or a part the team
  // keeps itself ("roster", "file").
  void touch(std::string_view board_id, std::string_view kind = "board");
  // Marks the write as bulk: its boards get `resync`.
  void bulk() { bulk_ = true; }

  Team& team;
  Conn& c;
  const Actor actor;

 private:
  friend struct BoardWriteRun;
  bool bulk_ = false;
};

// What the finished write announces.
struct BoardEvent {
  std::string board_id;
  std::string event;  // "change" or "resync"
  Json data;
  std::string actor_session;  // empty: the server's own sweeps
};

// The status a command's refusal text is answered with.
int status_of_refusal(std::string_view text);

struct BoardWriteRun {
  Team& team;
  const Session* session;  // null: the server itself (its rule sweeps)
  std::string entity;
  std::string entity_id;  // the one thing the write was about, when the event names it
  // Runs f(BoardTx&) → Json answer in one transaction, then publishes the events.
  template <class F>
  Json operator()(F&& f) {
    std::vector<BoardEvent> events;
    Json out = team.store->write([&](Conn& c) {
      BoardTx tx(team, c, session ? load_actor(c, *session) : Actor{});
      const Marks marks = begin(tx);
      Json answer = f(tx);
      events = end(tx, marks);
      return answer;
    });
    publish(events);
    return out;
  }

 private:
  struct Marks {
    int64_t change_rowid;
    int64_t audit_id;
  };
  Marks begin(BoardTx& tx);
  std::vector<BoardEvent> end(BoardTx& tx, const Marks& m);
  void publish(const std::vector<BoardEvent>& events);
};

inline BoardWriteRun board_write(Team& team, const Session& s, std::string entity,
                                 std::string entity_id = "") {
  return BoardWriteRun{team, &s, std::move(entity), std::move(entity_id)};
}
inline BoardWriteRun server_write(Team& team, std::string entity) {
  return BoardWriteRun{team, nullptr, std::move(entity), ""};
}

// A read of the team's boards as the session's user, under the store's lock.
template <class F>
auto board_read(Team& team, const Session& s, F&& f) {
  return team.store->read([&](Conn& c) {
    const Actor actor = load_actor(c, s);
    return f(c, actor);
  });
}

}  // namespace velora::team
