// A board's contacts and its RAID log with each entry's updates, through the program's own
// commands.
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// Each query maps a record id from the path to its board, for routes that name a contact, a RAID
// entry or an update rather than a board.
constexpr std::string_view kContactBoard = "SELECT board_id FROM contacts WHERE id = ?1";
constexpr std::string_view kRaidBoard = "SELECT board_id FROM raid WHERE id = ?1";
constexpr std::string_view kRaidUpdateBoard = "SELECT board_id FROM raid_updates WHERE id = ?1";

Json contact_args(const Json& b, const std::string& board) {
  // Name is always sent, empty when the body lacks it, on a create and on an edit alike; the other
  // fields go only when the body has them.
  Json args{{"boardId", board}, {"name", b.value("name", std::string())}};
  copy_keys(b, args,
            {{"role", "role"},
             {"company", "company"},
             {"email", "email"},
             {"phone", "phone"},
             {"notes", "notes"}});
  return args;
}

Json raid_args(const Json& b, const std::string& board) {
  // Kind defaults to "risk" and title to an empty string; the other fields are copied only when
  // the body has them.
  Json args{{"boardId", board},
            {"kind", b.value("kind", std::string("risk"))},
            {"title", b.value("title", std::string())}};
  copy_keys(b, args,
            {{"description", "description"},
             {"owner", "owner"},
             {"impact", "impact"},
             {"likelihood", "likelihood"},
             {"status", "status"},
             {"mitigation", "mitigation"},
             {"due", "due"}});
  return args;
}

}  // namespace

void add_record_routes(Router& r, Team& team) {
  add_board_read(
      r, team, "/api/boards/{b}/contacts", kBoardInPath,
      [&team](Conn&, const Actor&, Call&, const std::string& board) {
        return Json{{"contacts", run_read(team, "list_contacts", Json{{"boardId", board}})}};
      });
  add_board_write(r, team, "POST", "/api/boards/{b}/contacts", kBoardInPath, "contact",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string& board) {
                    // Without an id the upsert command is given a new contact, and its result is
                    // turned into the answer by id_answer.
                    return id_answer(tx.run("upsert_contact", contact_args(call.body(), board)));
                  });
  add_board_write(r, team, "PATCH", "/api/contacts/{c}", Locate{kContactBoard}, "contact",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string& board) {
                    Json args = contact_args(call.body(), board);
                    // Adding the path's id makes the same command edit that contact, whose board
                    // was found through kContactBoard.
                    args["id"] = call.params[0];
                    return id_answer(tx.run("upsert_contact", args));
                  });
  add_board_write(r, team, "DELETE", "/api/contacts/{c}", Locate{kContactBoard}, "contact",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string&) {
                    return tx.run("delete_contact", Json{{"id", call.params[0]}});
                  });

  add_board_read(r, team, "/api/boards/{b}/raid", kBoardInPath,
                 [&team](Conn&, const Actor&, Call&, const std::string& board) {
                   return Json{{"raid", run_read(team, "list_raid", Json{{"boardId", board}})}};
                 });
  add_board_write(r, team, "POST", "/api/boards/{b}/raid", kBoardInPath, "raid", Need::kWrite,
                  [](BoardTx& tx, Call& call, const std::string& board) {
                    // Without an id the upsert makes a new entry on the path's board.
                    return id_answer(tx.run("upsert_raid", raid_args(call.body(), board)));
                  });
  add_board_write(r, team, "PATCH", "/api/raid/{r}", Locate{kRaidBoard}, "raid", Need::kWrite,
                  [](BoardTx& tx, Call& call, const std::string& board) {
                    Json args = raid_args(call.body(), board);
                    // The path's id turns the same command into an edit of that entry.
                    args["id"] = call.params[0];
                    return id_answer(tx.run("upsert_raid", args));
                  });
  add_board_write(r, team, "DELETE", "/api/raid/{r}", Locate{kRaidBoard}, "raid", Need::kWrite,
                  [](BoardTx& tx, Call& call, const std::string&) {
                    return tx.run("delete_raid", Json{{"id", call.params[0]}});
                  });
  add_board_read(r, team, "/api/raid/{r}/updates", Locate{kRaidBoard},
                 [&team](Conn&, const Actor&, Call& call, const std::string&) {
                   // The list of updates is reached through the entry's board, so reading it needs
                   // the same access as reading that board.
                   return Json{{"updates", run_read(team, "list_raid_updates",
                                                    Json{{"raidId", call.params[0]}})}};
                 });
  add_board_write(r, team, "POST", "/api/raid/{r}/updates", Locate{kRaidBoard}, "raid",
                  Need::kComment, [](BoardTx& tx, Call& call, const std::string&) {
                    const Json& b = call.body();
                    Json args{{"raidId", call.params[0]},
                              {"body", b.value("body", std::string())},
                              {"author", tx.actor.name.empty() ? tx.actor.email : tx.actor.name},
                              {"kind", b.value("kind", std::string("note"))}};
                    // The status is copied only when the body sends one; kind defaults to "note".
                    copy_keys(b, args, {{"status", "status"}});
                    return id_answer(tx.run("add_raid_update", args));
                  });
  // An update is located through its own row in raid_updates, so the path needs only the update's
  // id.
  add_board_write(r, team, "DELETE", "/api/raid-updates/{u}", Locate{kRaidUpdateBoard}, "raid",
                  Need::kWrite, [](BoardTx& tx, Call& call, const std::string&) {
                    return tx.run("delete_raid_update", Json{{"id", call.params[0]}});
                  });
}

}  // namespace velora::team
