// The control API's hold on the store (test hooks only): a pass of the history pruning now,
// after a test has moved the clock, and the storage faults a test sets and clears.
#include "team_server/history_prune.h"
#include "team_server/routes.h"
#include "team_server/storage_faults.h"

namespace velora::team {

void add_control_store_routes(Router& r, Team& team) {
  r.add("POST", "/__test/prune", [&team](Call&, http::Response& res) {
    const Pruned p = prune_history(team);
    send_json(res, 200,
              Json{{"changes", p.changes}, {"activity", p.activity}, {"answers", p.answers}});
  });
  r.add("POST", "/__test/storage", [](Call& call, http::Response& res) {
    const auto fault = storage_fault_named(call.text("fault"));
    if (!fault) throw HttpError{400, "fault is full, readonly or empty."};
    set_storage_fault(*fault);
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
