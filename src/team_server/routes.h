#pragma once
// The route groups, one file each.
#include "host/serve/http_server.h"
#include "team_server/router.h"
#include "team_server/team.h"

namespace velora::team {

void add_setup_routes(Router& r, Team& team);    // server info, health, set-up, join, sign-up
void add_auth_routes(Router& r, Team& team);     // login, forced password, logout, me
void add_mfa_routes(Router& r, Team& team);      // two-factor enrolment, codes, settings
void add_reset_routes(Router& r, Team& team);    // password forgot and reset
void add_account_routes(Router& r, Team& team);  // profile, password, sessions
void add_device_routes(Router& r, Team& team);   // wipe check
void add_stream_routes(Router& r, Team& team);   // event streams
void add_control_routes(Router& r, Team& team);  // /__test/, with the test hooks only

// Sends the outcome's message (its transaction has committed), then its answer.
void finish(Team& team, http::Response& res, Outcome out);

}  // namespace velora::team
