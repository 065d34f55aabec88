// Devices: the remote-wipe check.
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"
#include "team_server/stream_checks.h"

namespace velora::team {

void add_device_routes(Router& r, Team& team) {
  // Unauthenticated by design: a wiped computer has no session left to show. It answers
  // true for a device an administrator marked, and records it wiped once told; the mark stays
  // until the device signs in again, so a wipe whose answer was lost on the way (a reload, a
  // time-out) is answered again at the next check.
  r.add("POST", "/api/device/wipe-check", [&team](Call& call, http::Response& res) {
    const std::string fingerprint = call.text("device_fingerprint");
    const bool wipe = !fingerprint.empty() && team.store->write([&](Conn& c) {
      const int64_t marked = c.execute(
          "UPDATE team_devices SET wiped_at = COALESCE(wiped_at, ?2)"
          " WHERE fingerprint = ?1 AND wipe_requested = 1",
          fingerprint, team.clock.now_ms());
      if (marked) c.execute("DELETE FROM team_sessions WHERE device_fingerprint = ?1", fingerprint);
      return marked > 0;
    });
    if (wipe) end_lost_streams(team);
    send_json(res, 200, Json{{"wipe", wipe}});
  });
}

}  // namespace velora::team
