// Event streams and the tickets that open them.
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"

namespace velora::team {

void add_stream_routes(Router& r, Team& team) {
  // An event source cannot send headers: a signed-in request takes a ticket, and the stream's
  // address carries the ticket, never the session token.
  r.add("POST", "/api/streams/ticket", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string ticket =
        team.tickets.issue(StreamOwner{s.id, s.user_id}, team.clock.now_ms());
    send_json(res, 200, Json{{"ticket", ticket}, {"expires_in", kStreamTicketMs / 1000}});
  });

  r.add("GET", "/api/notifications/events", [&team](Call& call, http::Response& res) {
    // Marked before the check: a session ended between the check and the stream's start still
    // ends it.
    const uint64_t admitted_at = team.hub.mark();
    const Session s = require_stream_ticket(team, call.req);
    res.status = 200;
    res.content_type = "text/event-stream; charset=utf-8";
    res.headers.emplace_back("X-Accel-Buffering", "no");
    const std::string channel = "user:" + s.user_id;
    res.stream = [&team, channel, s, admitted_at](http::StreamWriter& out) {
      team.hub.serve(channel, out, StreamOwner{s.id, s.user_id}, admitted_at);
    };
  });
}

}  // namespace velora::team
