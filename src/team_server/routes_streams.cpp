// Event streams.
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"

namespace velora::team {

void add_stream_routes(Router& r, Team& team) {
  // The token rides in the query (an event source cannot send headers); the log never
  // records a query.
  r.add("GET", "/api/notifications/events", [&team](Call& call, http::Response& res) {
    const Session s = require_token(team, call.req.param("token"));
    res.status = 200;
    res.content_type = "text/event-stream; charset=utf-8";
    res.headers.emplace_back("X-Accel-Buffering", "no");
    const std::string channel = "user:" + s.user_id;
    res.stream = [&team, channel](http::StreamWriter& out) { team.hub.serve(channel, out); };
  });
}

}  // namespace velora::team
