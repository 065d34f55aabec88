// Planning figures of a board through the program's own scheduler, baselines and cost
// roll-up: baselines and their variance, budget and costs, time logged, and the people
// (the team's users) with their capacity and rates.
#include "core/ids.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// Queries that map a baseline id or a roster entry id to its board, for routes whose path names
// that record rather than the board.
constexpr std::string_view kBaselineBoard = "SELECT board_id FROM baselines WHERE id = ?1";
constexpr std::string_view kRosterBoard = "SELECT board_id FROM team_roster WHERE id = ?1";

// The person of a user, made from the account on first use; answers the upsert arguments
// holding what is stored.
Json person_args(Conn& c, const std::string& user_id) {
  Stmt u = c.prepare("SELECT name, email FROM team_users WHERE id = ?1");
  u.bind(1, user_id);
  // An unknown user gives 404 before the people row is read.
  if (!u.step()) throw HttpError{404, std::string(msg::kUserUnknown)};
  Json args{{"id", user_id}, {"name", u.text(0)}, {"email", u.text(1)}};
  // Replaces the user statement with an empty one before the people table is read on the same
  // connection.
  u = Stmt();
  Stmt p = c.prepare("SELECT color, tz, capacity_hours FROM people WHERE id = ?1");
  p.bind(1, user_id);
  // Stored colour, time zone and capacity are carried over so the upsert keeps them; name and
  // email are always taken from the account.
  if (p.step()) {
    args["color"] = p.text(0);
    args["tz"] = p.text(1);
    args["capacityHours"] = p.f64(2);
  }
  return args;
}

}  // namespace

void add_planning_routes(Router& r, Team& team) {
  // ---- baselines
  add_board_write(r, team, "POST", "/api/boards/{b}/baselines", kBoardInPath, "baseline",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string& board) {
                    // The name and note come from the call's text fields and go to the
                    // save_baseline command together with the board from the path.
                    return id_answer(tx.run("save_baseline", Json{{"boardId", board},
                                                                  {"name", call.text("name")},
                                                                  {"note", call.text("note")}}));
                  });
  add_board_read(
      r, team, "/api/boards/{b}/baselines", kBoardInPath,
      [&team](Conn&, const Actor&, Call&, const std::string& board) {
        return Json{{"baselines", run_read(team, "list_baselines", Json{{"boardId", board}})}};
      });
  add_board_write(r, team, "DELETE", "/api/baselines/{x}", Locate{kBaselineBoard}, "baseline",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string&) {
                    // The board is found from the baseline's own row, so the path needs only the
                    // baseline id.
                    return tx.run("delete_baseline", Json{{"id", call.params[0]}});
                  });
  add_board_read(r, team, "/api/baselines/{x}/variance", Locate{kBaselineBoard},
                 [&team](Conn&, const Actor&, Call& call, const std::string&) {
                   return run_read(team, "baseline_variance", Json{{"baselineId", call.params[0]}});
                 });

  // ---- budget and costs
  r.add("PUT", "/api/boards/{b}/budget", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json& b = call.body();
    // board_write answers a callable, which runs the lambda; tx.board checks write access to the
    // path's board before the touch and the command.
    board_write(team, s, "board")([&](BoardTx& tx) {
      tx.board(board, Need::kWrite);
      tx.touch(board);
      return tx.run("set_board_budget",
                    Json{{"boardId", board},
                         {"budget", b.value("budget", 0.0)},
                         {"currency", b.value("currency", std::string("GBP"))}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  add_board_read(r, team, "/api/boards/{b}/costs", kBoardInPath,
                 [&team](Conn&, const Actor&, Call&, const std::string& board) {
                   return run_read(team, "cost_rollup", Json{{"boardId", board}});
                 });

  // ---- time on an item
  add_board_write(r, team, "POST", "/api/items/{i}/time", Locate{kItemBoard}, "time", Need::kWrite,
                  [](BoardTx& tx, Call& call, const std::string&) {
                    const Json& b = call.body();
                    const double seconds = b.value("seconds", 0.0);
                    return tx.run("log_time", Json{{"itemId", call.params[0]},
                                                   {"seconds", static_cast<int64_t>(seconds + 0.5)},
                                                   {"note", b.value("note", std::string())}});
                  });

  // ---- people are the team's users: each sets their own capacity, colour and time zone (an
  // administrator anyone's); rates are the administrators'.
  r.add("PATCH", "/api/people/{p}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& person = call.params[0];
    const Json& b = call.body();
    board_write(team, s, "person")([&](BoardTx& tx) {
      // People may edit only themselves unless they are an administrator; others get 403.
      if (tx.actor.id != person && !tx.actor.is_admin()) {
        throw HttpError{403, std::string(msg::kAdminsOnly)};
      }
      Json args = person_args(tx.c, person);
      // Starts from the stored values and overwrites only the keys the body sends, under the
      // command's names, so a body holding only tz changes only the time zone.
      copy_keys(b, args, {{"capacity_hours", "capacityHours"}, {"color", "color"}, {"tz", "tz"}});
      return tx.run("upsert_person", args);
    });
    send_json(res, 200, Json{{"id", person}});
  });
  r.add("PUT", "/api/rates/{p}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& person = call.params[0];
    // A body without a rate sets it to 0.
    const double rate = call.body().value("rate", 0.0);
    board_write(team, s, "person")([&](BoardTx& tx) {
      if (!tx.actor.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
      // The person row is written first, so it exists before the rate is set on it.
      tx.run("upsert_person", person_args(tx.c, person));
      return tx.run("set_person_rate", Json{{"personId", person}, {"rate", rate}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // ---- the roster of a board: users of the team, or named outsiders
  add_board_read(
      r, team, "/api/boards/{b}/roster", kBoardInPath,
      [](Conn& c, const Actor&, Call&, const std::string& board) {
        // Entries come in the order they were added, with id breaking ties.
        Stmt st = c.prepare(
            "SELECT id, user_id, name, email, capacity_hours FROM team_roster WHERE "
            "board_id = ?1 ORDER BY created_at, id");
        st.bind(1, board);
        Json list = Json::array();
        while (st.step()) {
          list.push_back(Json{{"id", st.text(0)},
                              {"user_id", st.opt_text(1) ? Json(*st.opt_text(1)) : Json()},
                              {"name", st.text(2)},
                              {"email", st.text(3)},
                              {"capacity_hours", st.opt_f64(4) ? Json(*st.opt_f64(4)) : Json()}});
        }
        return Json{{"roster", list}};
      });
  add_board_write(r, team, "POST", "/api/boards/{b}/roster", kBoardInPath, "roster", Need::kWrite,
                  [&team](BoardTx& tx, Call& call, const std::string& board) {
                    const Json& b = call.body();
                    std::optional<std::string> user;
                    std::string name = b.value("name", std::string());
                    std::string email = b.value("email", std::string());
                    // A user is linked only when user_id is a string; an unknown id gives 404.
                    if (auto it = b.find("user_id"); it != b.end() && it->is_string()) {
                      Stmt u = tx.c.prepare("SELECT name, email FROM team_users WHERE id = ?1");
                      u.bind(1, it->get<std::string>());
                      if (!u.step()) throw HttpError{404, std::string(msg::kUserUnknown)};
                      user = it->get<std::string>();
                      // Name and email sent in the body win over the account's; only empty ones
                      // are filled from the account.
                      if (name.empty()) name = u.text(0);
                      if (email.empty()) email = u.text(1);
                    }
                    std::optional<double> hours;
                    // Capacity is kept only when it is a number; otherwise it is stored as null.
                    if (auto it = b.find("capacity_hours"); it != b.end() && it->is_number()) {
                      hours = it->get<double>();
                    }
                    const std::string id = new_id();
                    tx.c.execute(
                        "INSERT INTO team_roster (id, board_id, user_id, name, email, "
                        "capacity_hours, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                        id, board, user, name, email, hours, team.clock.now_ms());
                    // The board is touched only after the insert has succeeded.
                    tx.touch(board, "roster");
                    return Json{{"id", id}};
                  });
  add_board_write(r, team, "DELETE", "/api/roster/{x}", Locate{kRosterBoard}, "roster",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string& board) {
                    // The board was already found from this entry's row through kRosterBoard, so
                    // the touch still has it after the row is gone.
                    tx.c.execute("DELETE FROM team_roster WHERE id = ?1", call.params[0]);
                    tx.touch(board, "roster");
                    return Json();
                  });
}

}  // namespace velora::team
