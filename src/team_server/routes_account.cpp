// The signed-in user's own account: profile and picture, password, and sessions.
#include "team_server/messages.h"
#include "team_server/pictures.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"
#include "team_server/stream_checks.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Decoded; the picture travels as base64, a third larger.
constexpr size_t kMaxPictureBytes = 1'500'000;

// Cuts spaces, tabs, CR and LF from both ends, and gives "" for an empty or all-whitespace string.
// For example, "  Ann \n" has first = 2 and last = 4, so it returns substr(2, 3), which is "Ann".
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Accepts only the exact shape "YYYY-MM-DD" with a digit at each of the other eight places. The
// day is checked only against 1 to 31, not against the month, so "2024-02-30" passes.
bool valid_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  // std::stoi cannot fail here, because both two-character slices were just checked to be digits.
  const int month = std::stoi(s.substr(5, 2));
  const int day = std::stoi(s.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Only a picture carried in the request itself, in one of the three formats, is kept, and only
// when its bytes are of the type it declares.
void check_picture(const std::string& avatar) {
  // An empty avatar means clear the picture, so it skips the check and the caller stores NULL.
  if (avatar.empty()) return;
  switch (check_picture_data(avatar, {PictureType::Png, PictureType::Jpeg, PictureType::Webp},
                             kMaxPictureBytes)) {
    case PictureFault::kNone:
      return;
    case PictureFault::kTooLarge:
      throw HttpError{400, std::string(msg::kPictureTooLarge)};
    case PictureFault::kNotAPicture:
      throw HttpError{400, std::string(msg::kPictureRefused)};
  }
}

}  // namespace

void add_account_routes(Router& r, Team& team) {
  // Changes only the fields sent as text and leaves every other column as it is. Every check runs
  // before the write, so one refused field leaves the whole account unchanged.
  r.add("PATCH", "/api/account", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    // Column name and the value to store (null clears), for each field sent as text.
    std::vector<std::pair<const char*, std::optional<std::string>>> sets;
    // Gives nullopt when the key is missing or not a string, which leaves that column alone;
    // otherwise it gives the trimmed value. Length is counted in UTF-8 characters after trimming,
    // and "bio" has its own too-long message.
    auto field = [&](const char* key, size_t max) -> std::optional<std::string> {
      auto it = b.find(key);
      if (it == b.end() || !it->is_string()) return std::nullopt;
      std::string v = trim(it->get<std::string>());
      if (utf8_length(v) > max) {
        throw HttpError{400, std::string(key == std::string_view("bio") ? msg::kBioTooLong
                                                                        : msg::kFieldTooLong)};
      }
      return v;
    };
    if (auto name = field("name", 200)) {
      // A name cannot be cleared: a name that is empty after trimming is refused. The other text
      // fields store NULL when sent empty.
      if (name->empty()) throw HttpError{400, std::string(msg::kDisplayNameRequired)};
      sets.emplace_back("name", *name);
    }
    for (const auto& [key, max] : {std::pair{"job_title", 200}, {"phone", 50}, {"bio", 500}}) {
      if (auto v = field(key, static_cast<size_t>(max))) {
        sets.emplace_back(key, v->empty() ? std::nullopt : std::optional(*v));
      }
    }
    // The limit of 10 is the length of "YYYY-MM-DD"; an empty value clears the date.
    if (auto dob = field("dob", 10)) {
      if (!dob->empty() && !valid_date(*dob)) throw HttpError{400, std::string(msg::kDobInvalid)};
      sets.emplace_back("dob", dob->empty() ? std::nullopt : std::optional(*dob));
    }
    // The avatar is not trimmed; its bytes are checked as picture data before anything is written.
    if (auto it = b.find("avatar"); it != b.end() && it->is_string()) {
      const std::string avatar = it->get<std::string>();
      check_picture(avatar);
      sets.emplace_back("avatar", avatar.empty() ? std::nullopt : std::optional(avatar));
    }
    // When true, this only sets profile_complete; false never clears it.
    const bool done = call.flag("profile_done");
    // All column updates and the re-read of the user run in one write transaction, so the answer
    // shows the stored result.
    Json user = team.store->write([&](Conn& c) {
      // The column names are this list's own constants; the values are bound.
      for (const auto& [column, value] : sets) {
        c.execute("UPDATE team_users SET " + std::string(column) + " = ?2 WHERE id = ?1", s.user_id,
                  value);
      }
      if (done) c.execute("UPDATE team_users SET profile_complete = 1 WHERE id = ?1", s.user_id);
      return user_json(c, s.user_id);
    });
    send_json(res, 200, user);
  });

  r.add("POST", "/api/account/password", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string current = call.text("current_password");
    const std::string next = call.text("new_password");
    // Defaults to true: the user's other sessions are ended unless the client sends false.
    const bool others = call.flag("sign_out_other_devices", true);
    check_password_rule(next, msg::kPasswordRule);
    // A new password equal to the current one is refused only once it has passed the password
    // rule.
    if (next == current) throw HttpError{400, std::string(msg::kPasswordUnchanged)};
    // When the user row is gone, the hash of an empty UserRow is what gets verified.
    const std::string stored = team.store->read(
        [&](Conn& c) { return find_user(c, s.user_id).value_or(UserRow{}).password_hash; });
    // Not 401: the session is fine, only the password typed is wrong.
    if (!team.verify(current, stored)) {
      throw HttpError{400, std::string(msg::kCurrentPasswordWrong)};
    }
    const std::string hash = team.hash(next);
    team.store->write([&](Conn& c) {
      // Also clears must_change_password, so this route satisfies a forced change as well.
      c.execute("UPDATE team_users SET password_hash = ?2, must_change_password = 0 WHERE id = ?1",
                s.user_id, hash);
      if (others) {
        // The `id <> ?2` keeps the session that made this request signed in.
        c.execute("DELETE FROM team_sessions WHERE user_id = ?1 AND id <> ?2", s.user_id, s.id);
      }
    });
    // Runs after the write has returned, so it sees the sessions with the deletions in place.
    if (others) end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  // Lists only the caller's sessions that have not yet expired, newest first; `current` marks the
  // one making the request.
  r.add("GET", "/api/account/sessions", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    Json list = team.store->read([&](Conn& c) {
      Stmt st = c.prepare(
          "SELECT id, device_name, issued_at, expires_at FROM team_sessions"
          " WHERE user_id = ?1 AND expires_at > ?2 ORDER BY issued_at DESC");
      st.bind_all(s.user_id, team.clock.now_ms());
      return read_list(st, [&](Stmt& row) {
        return Json{{"id", row.text(0)},
                    {"device_name", row.text(1)},
                    {"current", row.text(0) == s.id},
                    {"issued_at", row.i64(2)},
                    {"expires_at", row.i64(3)}};
      });
    });
    send_json(res, 200, Json{{"sessions", list}});
  });

  r.add("POST", "/api/account/sessions/revoke-others", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // n is the count of rows the DELETE removed, answered as "revoked"; it is 0 when the caller
    // has only this session.
    const int64_t n = team.store->write([&](Conn& c) {
      return c.execute("DELETE FROM team_sessions WHERE user_id = ?1 AND id <> ?2", s.user_id,
                       s.id);
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"revoked", n}});
  });
}

}  // namespace velora::team
