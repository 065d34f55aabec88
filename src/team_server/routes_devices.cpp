// Devices: the remote-wipe check.
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"

namespace velora::team {

void add_device_routes(Router& r, Team& team) {
  // Unauthenticated by design: a wiped computer has no session left to show. It answers
  // true only for a device an administrator marked, and records it wiped once told.
  r.add("POST", "/api/device/wipe-check", [&team](Call& call, http::Response& res) {
    const std::string fingerprint = call.text("device_fingerprint");
    const bool wipe = !fingerprint.empty() && team.store->write([&](Conn& c) {
      const int64_t changed = c.execute(
          "UPDATE team_devices SET wipe_requested = 0, wiped_at = ?2"
          " WHERE fingerprint = ?1 AND wipe_requested = 1",
          fingerprint, team.clock.now_ms());
      if (changed)
        c.execute("DELETE FROM team_sessions WHERE device_fingerprint = ?1", fingerprint);
      return changed > 0;
    });
    send_json(res, 200, Json{{"wipe", wipe}});
  });
}

}  // namespace velora::team
