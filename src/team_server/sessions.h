#pragma once
// Sessions: a 256-bit token handed to the client once and stored only as its SHA-256, with
// the device it was opened on.
#include <string>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "host/serve/http_server.h"
#include "team_server/team.h"

namespace velora::team {

inline constexpr int64_t kRememberedSessionMs = 30 * 86'400'000LL;
inline constexpr int64_t kSessionMs = 12 * 3'600'000LL;

// The device record every sign-in and sign-up carries.
struct Device {
  std::string fingerprint;
  std::string name;
  std::string os;
  std::string app_version;
  static Device from_body(const Json& body);
  Json to_json() const;
  static Device from_json(const Json& j);
};

struct Session {
  std::string id;
  std::string user_id;
};

// Opens a session for the user on the device; answers the token (shown once).
std::string open_session(Team& team, Conn& c, const std::string& user_id, const Device& device,
                         bool remember);
// The session of the request's bearer token; throws HttpError 401 without a live one.
Session require_session(Team& team, const http::Request& req);
// The same for a token carried some other way.
Session require_token(Team& team, const std::string& token);
// The session of an event stream's `?ticket=` (spent by this call), while the session lives;
// throws HttpError 401 otherwise. A session token in the address is never taken.
Session require_stream_ticket(Team& team, const http::Request& req);
// Of these sessions, the ones that have ended (signed out, expired, or their user no longer
// active).
std::vector<std::string> ended_sessions(Conn& c, int64_t now, const std::vector<std::string>& ids);

}  // namespace velora::team
