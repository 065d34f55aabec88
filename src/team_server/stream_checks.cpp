/*
 * Closes hub streams whose reader has lost them. It snapshots the open streams, checks their
 * sessions in one batch and their board rights inside one store read, then closes the collected
 * ids after the read has returned.
 */
#include "team_server/stream_checks.h"

#include <algorithm>
#include <map>
#include <set>

#include "team_server/board_access.h"
#include "team_server/router.h"

namespace velora::team {

namespace {

constexpr std::string_view kBoardChannel = "board:";

// An HttpError from loading the actor counts as "cannot read". Any other exception leaves the
// read, so nothing is closed.
bool can_read_board(Conn& c, const StreamOwner& owner, const std::string& board_id) {
  try {
    const Actor a = load_actor(c, Session{owner.session_id, owner.user_id});
    return ReadableBoards(c, a)(board_id);
  } catch (const HttpError&) {
    return false;
  }
}

}  // namespace

void end_lost_streams(Team& team) {
  const std::vector<OpenStream> open = team.hub.open();
  const int64_t now = team.clock.now_ms();
  std::vector<uint64_t> lost;
  team.store->read([&](Conn& c) {
    std::vector<std::string> sessions;
    for (const OpenStream& o : open) {
      if (!o.owner.session_id.empty()) sessions.push_back(o.owner.session_id);
    }
    // Sorting and then unique drop duplicate sessions, so ended_sessions sees each session once.
    std::sort(sessions.begin(), sessions.end());
    sessions.erase(std::unique(sessions.begin(), sessions.end()), sessions.end());
    const std::vector<std::string> ended_list = ended_sessions(c, now, sessions);
    const std::set<std::string> ended(ended_list.begin(), ended_list.end());
    // One check per reader and board, however many windows show it.
    std::map<std::pair<std::string, std::string>, bool> readable;
    for (const OpenStream& o : open) {
      // A stream whose session has ended is closed whatever its channel, with no board check.
      if (!o.owner.session_id.empty() && ended.contains(o.owner.session_id)) {
        lost.push_back(o.id);
        continue;
      }
      // Streams on other channels, and those with no user, are checked only for an ended session.
      if (!o.channel.starts_with(kBoardChannel) || o.owner.user_id.empty()) continue;
      const std::string board = o.channel.substr(kBoardChannel.size());
      // The check runs only for the first stream of each (user, board) pair, using that stream's
      // session. For example, three windows of one user on board b1 make one can_read_board call,
      // and all three close if it fails.
      auto [it, fresh] = readable.try_emplace({o.owner.user_id, board}, false);
      if (fresh) it->second = can_read_board(c, o.owner, board);
      if (!it->second) lost.push_back(o.id);
    }
  });
  // Called even with nothing to end: the closing also ends a stream admitted meanwhile.
  team.hub.close_streams(lost);
}

}  // namespace velora::team
