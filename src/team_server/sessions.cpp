/*
 * Keeps sign-in sessions as team_sessions rows found by digest(token), so the token itself is only
 * ever returned to the client. open_session writes the session, upserts the device and records the
 * login inside the caller's connection. require_session strips "Bearer " and passes the rest to
 * require_token, which accepts only unexpired sessions of active users and slides the expiry at
 * most once an hour. Stream tickets are spent through team.tickets and then checked against
 * ended_sessions.
 */
#include "team_server/sessions.h"

#include "core/error.h"
#include "core/ids.h"
#include "team_server/messages.h"
#include "team_server/router.h"

namespace velora::team {

namespace {

// A missing or non-string key gives an empty string, and a longer value is cut to max bytes.
// Example: a 300-byte device_name keeps its first 200.
std::string field(const Json& j, const char* key, size_t max) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return {};
  std::string v = it->get<std::string>();
  if (v.size() > max) v.resize(max);
  return v;
}

// A session used within the last hour is not renewed again, so reads stay reads.
constexpr int64_t kRenewAfterMs = 3'600'000;

}  // namespace

Device Device::from_body(const Json& body) {
  Device d;
  d.fingerprint = field(body, "device_fingerprint", 200);
  d.name = field(body, "device_name", 200);
  d.os = field(body, "os", 100);
  d.app_version = field(body, "app_version", 50);
  return d;
}

Json Device::to_json() const {
  return Json{{"device_fingerprint", fingerprint},
              {"device_name", name},
              {"os", os},
              {"app_version", app_version}};
}

// Non-object JSON is read as an empty object, so every field comes back empty.
Device Device::from_json(const Json& j) { return from_body(j.is_object() ? j : Json::object()); }

std::string open_session(Team& team, Conn& c, const std::string& user_id, const Device& device,
                         bool remember) {
  const int64_t now = team.clock.now_ms();
  const std::string token = random_token();
  // ?7 fills both issued_at and last_seen_at. Example: remember=false at now gives expires_at =
  // now + 43,200,000 (12 hours), and remember=true gives 30 days.
  c.execute(
      "INSERT INTO team_sessions (id, user_id, token_hash, device_fingerprint, device_name,"
      " remember, issued_at, expires_at, last_seen_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?7)",
      "s-" + random_hex(12), user_id, digest(token), device.fingerprint, device.name,
      remember ? 1 : 0, now, now + (remember ? kRememberedSessionMs : kSessionMs));
  // The upsert moves a known fingerprint to this user and clears wipe_requested.
  if (!device.fingerprint.empty()) {
    // A device that signs in again after a wipe starts afresh.
    c.execute(
        "INSERT INTO team_devices (fingerprint, user_id, name, os, app_version, first_seen_at,"
        " last_seen_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"
        " ON CONFLICT (fingerprint) DO UPDATE SET user_id = excluded.user_id,"
        " name = excluded.name, os = excluded.os, app_version = excluded.app_version,"
        " last_seen_at = excluded.last_seen_at, wipe_requested = 0",
        device.fingerprint, user_id, device.name, device.os, device.app_version, now);
  }
  c.execute("UPDATE team_users SET last_login_at = ?2 WHERE id = ?1", user_id, now);
  c.execute("INSERT INTO team_sign_ins (user_id, at, ok) VALUES (?1, ?2, 1)", user_id, now);
  return token;
}

Session require_token(Team& team, const std::string& token) {
  // An empty token gets "not signed in", not "session ended".
  if (token.empty()) throw HttpError{401, std::string(msg::kNotSignedIn)};
  const int64_t now = team.clock.now_ms();
  const std::string hash = digest(token);
  auto found = team.store->read([&](Conn& c) -> std::optional<std::pair<Session, int64_t>> {
    Stmt st = c.prepare(
        "SELECT s.id, s.user_id, s.last_seen_at FROM team_sessions s"
        " JOIN team_users u ON u.id = s.user_id"
        " WHERE s.token_hash = ?1 AND s.expires_at > ?2 AND u.status = 'active'");
    st.bind_all(hash, now);
    if (!st.step()) return std::nullopt;
    return std::pair{Session{st.text(0), st.text(1)}, st.i64(2)};
  });
  if (!found) throw HttpError{401, std::string(msg::kSessionEnded)};
  // Renewal happens only when the session was last seen over an hour ago. Example: last seen 90
  // minutes ago, so expires_at becomes now plus 12 hours or 30 days. At 30 minutes ago nothing is
  // written.
  if (now - found->second > kRenewAfterMs) {
    try {
      team.store->write([&](Conn& c) {
        c.execute(
            "UPDATE team_sessions SET last_seen_at = ?2, expires_at = ?2 +"
            " CASE remember WHEN 1 THEN ?3 ELSE ?4 END WHERE id = ?1",
            found->first.id, now, kRememberedSessionMs, kSessionMs);
      });
    } catch (const Error&) {
      // Storage that cannot be written (full, read-only) must not stop reads: the session
      // stays valid until it ends, and is renewed at a later request.
    }
  }
  return found->first;
}

Session require_stream_ticket(Team& team, const http::Request& req) {
  const std::string ticket = req.param("ticket");
  if (ticket.empty()) throw HttpError{401, std::string(msg::kNotSignedIn)};
  const int64_t now = team.clock.now_ms();
  // Redeeming spends the ticket; an unknown or already spent ticket answers 401.
  const auto owner = team.tickets.redeem(ticket, now);
  if (!owner) throw HttpError{401, std::string(msg::kStreamTicketSpent)};
  // A live ticket is not enough: its session must still be live at now.
  const bool ended = team.store->read(
      [&](Conn& c) { return !ended_sessions(c, now, {owner->session_id}).empty(); });
  if (ended) throw HttpError{401, std::string(msg::kSessionEnded)};
  return Session{owner->session_id, owner->user_id};
}

std::vector<std::string> ended_sessions(Conn& c, int64_t now, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  if (ids.empty()) return out;
  // One query per id; an id with no row counts as ended.
  for (const std::string& id : ids) {
    Stmt st = c.prepare(
        "SELECT 1 FROM team_sessions s JOIN team_users u ON u.id = s.user_id"
        " WHERE s.id = ?1 AND s.expires_at > ?2 AND u.status = 'active'");
    st.bind_all(id, now);
    if (!st.step()) out.push_back(id);
  }
  return out;
}

Session require_session(Team& team, const http::Request& req) {
  std::string_view auth = req.header("authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // "Bearer " alone, or any other scheme, answers 401. The prefix match is case-sensitive.
  if (auth.size() <= kBearer.size() || auth.substr(0, kBearer.size()) != kBearer) {
    throw HttpError{401, std::string(msg::kNotSignedIn)};
  }
  return require_token(team, std::string(auth.substr(kBearer.size())));
}

}  // namespace velora::team
