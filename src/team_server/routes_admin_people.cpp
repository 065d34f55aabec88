// Team administration of people: the list, adding, roles, suspension, approval, password
// resets, removal with an optional ban, banned addresses and the company's sign-up settings.
// Every route needs a team administrator; owner roles and owner accounts need an owner.
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/stream_checks.h"
#include "team_server/text_limits.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Registers the team administrator's routes for people and company sign-up settings. Each handler
// reads the session, then checks for an administrator again inside the store call that does the
// work, so the check and the change see the same data. Owner rules are kept by a few helpers:
// target_user picks who may be changed, checked_role picks which roles may be given, and
// keep_an_owner stops a change that would leave no active owner. Checks that cost nothing and
// password hashing run before the write, and the write checks again. Every change writes its audit
// row inside that same write, and routes that end sessions call end_lost_streams after the write
// returns.
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// A single aggregate row, so step always yields one row to read.
int64_t active_owners(Conn& c) {
  Stmt st = c.prepare("SELECT count(*) FROM team_users WHERE role = 'owner' AND status = 'active'");
  st.step();
  return st.i64(0);
}

// The target of a change to someone else's account: never the administrator's own, an owner's
// only by an owner, and never in a way that leaves no active owner.
UserRow target_user(Conn& c, const Actor& a, const std::string& id) {
  auto u = find_user(c, id);
  if (!u) throw HttpError{404, std::string(msg::kNoPerson)};
  if (u->id == a.id) throw HttpError{403, std::string(msg::kNotYourOwnAccount)};
  if (u->role == "owner" && a.role != "owner") throw HttpError{403, std::string(msg::kOwnersOnly)};
  return *u;
}

// Throws only when u is itself an active owner and at most one active owner exists, which means u
// is the last one. With two active owners the count is 2 and the change goes ahead; with one it
// gets 409. A suspended or pending owner never trips this check.
void keep_an_owner(Conn& c, const UserRow& u) {
  if (u.role == "owner" && u.status == "active" && active_owners(c) <= 1) {
    throw HttpError{409, std::string(msg::kLastActiveOwner)};
  }
}

// A negative role_rank marks an unknown role (400). Only an owner may hand out the owner role. The
// role is returned so callers can use it inline, as the signup_role update does.
std::string checked_role(const Actor& a, const std::string& role) {
  if (role_rank(role) < 0) throw HttpError{400, std::string(msg::kBadRole)};
  if (role == "owner" && a.role != "owner") throw HttpError{403, std::string(msg::kOwnersOnly)};
  return role;
}

// Clears both the session rows and the challenge rows for the user, so neither table still refers
// to them.
void end_sessions(Conn& c, const std::string& user_id) {
  c.execute("DELETE FROM team_sessions WHERE user_id = ?1", user_id);
  c.execute("DELETE FROM team_challenges WHERE user_id = ?1", user_id);
}

// Gives back an empty object when the key has no row or its value is not an object, so callers can
// index into it or call value() without checks.
Json settings_of(Conn& c, std::string_view key) {
  Stmt st = c.prepare("SELECT value FROM team_settings WHERE key = ?1");
  st.bind(1, key);
  if (!st.step()) return Json::object();
  Json j = st.json(0);
  return j.is_object() ? j : Json::object();
}

// Turns allowed_domains into comma-separated text and skips entries that are not strings, so
// ["a.com", 3, "b.org"] becomes "a.com, b.org". This is the form PATCH sends back through
// domain_list_of.
Json company_json(Conn& c) {
  const Company co = load_company(c);
  std::string domains;
  for (const Json& d : co.allowed_domains) {
    if (!d.is_string()) continue;
    if (!domains.empty()) domains += ", ";
    domains += d.get<std::string>();
  }
  // When no signup role has been stored, "editor" is reported.
  const Json signup = settings_of(c, "signup");
  return Json{{"name", co.name},
              {"signup_mode", co.signup_mode},
              {"signup_domains", domains},
              {"signup_role", signup.value("role", "editor")},
              {"mfa_required", co.mfa_required}};
}

// "a.com, b.org" → ["a.com","b.org"], lower-cased, empty parts dropped.
Json domain_list_of(const std::string& text) {
  Json out = Json::array();
  size_t at = 0;
  // The <= lets the last part after the final comma be read. Trace of "A.com, @b.org,": "a.com",
  // then "b.org", then an empty tail at 14 that is dropped, then at becomes 15 and the loop ends.
  // Empty text gives []. Duplicates are kept.
  while (at <= text.size()) {
    // find returns npos when there are no more commas; min turns that into text.size(), so the
    // rest of the text becomes the last part.
    const size_t comma = std::min(text.find(',', at), text.size());
    std::string d = trim(std::string_view(text).substr(at, comma - at));
    for (char& ch : d) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Only one leading @ is removed.
    if (!d.empty() && d.front() == '@') d.erase(0, 1);
    if (!d.empty()) out.push_back(d);
    at = comma + 1;
  }
  return out;
}

}  // namespace

void add_admin_people_routes(Router& r, Team& team) {
  // Lists every row, pending and removed included. Ties on created_at are ordered by id so the
  // order stays stable.
  r.add("GET", "/api/users", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      Json users = Json::array();
      Stmt st = c.prepare(
          // Last seen: the person's latest sign-in or session renewal, or the latest word from
          // their open app (its presence beat), whichever came last.
          "SELECT u.id, u.name, u.email, u.role, u.status, u.created_at,"
          " (SELECT max(t) FROM (SELECT max(last_seen_at) AS t FROM team_sessions"
          "   WHERE user_id = u.id UNION ALL SELECT seen_at FROM team_presence"
          "   WHERE user_id = u.id))"
          " FROM team_users u ORDER BY u.created_at, u.id");
      // max over the union skips NULLs, so column 6 is NULL only when the person has neither a
      // session nor a presence row, and it is sent as JSON null.
      while (st.step()) {
        users.push_back(Json{{"id", st.text(0)},
                             {"name", st.text(1)},
                             {"email", st.text(2)},
                             {"role", st.text(3)},
                             {"status", st.text(4)},
                             {"created_at", st.i64(5)},
                             {"last_seen_at", st.is_null(6) ? Json() : Json(st.i64(6))}});
      }
      return Json{{"users", users}};
    });
    send_json(res, 200, out);
  });

  // A person added by an administrator signs in with a temporary password and must change it.
  r.add("POST", "/api/users", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    NewUser u;
    u.name = trim(call.text("name"));
    u.email = normalise_email(call.text("email"));
    // A missing or empty role becomes "editor".
    u.role = call.text("role").empty() ? "editor" : call.text("role");
    const std::string password = call.text("password");
    // The role is checked before the password is hashed, so a refused request never reaches the
    // hash.
    team.store->read([&](Conn& c) { checked_role(require_team_admin(c, s), u.role); });
    if (u.name.empty()) throw HttpError{400, std::string(msg::kNameRequired)};
    check_text_length(u.name, "name");
    // An email that normalises to empty is reported as invalid.
    if (u.email.empty()) throw HttpError{400, std::string(msg::kEmailInvalid)};
    check_password_rule(password, msg::kPasswordRule);
    u.password_hash = team.hash(password);
    u.must_change_password = true;
    // The administrator and role are checked again here because either may have changed since the
    // read above.
    const std::string id = team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      checked_role(a, u.role);
      // Uniqueness is checked by lookup on the normalised address, giving 409 instead of a second
      // row.
      if (find_user_by_email(c, u.email)) throw HttpError{409, std::string(msg::kEmailTaken)};
      const std::string made = insert_user(c, u, team.clock.now_ms());
      audit(c, team.clock.now_ms(), a, "user.add", u.email, u.role);
      return made;
    });
    send_json(res, 200, Json{{"id", id}});
  });

  // Role and status are handled one after the other in the same write, role first. A value that is
  // empty or equal to the current one is skipped.
  r.add("PATCH", "/api/users/{u}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string role = call.text("role");
    const std::string status = call.text("status");
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const UserRow u = target_user(c, a, call.params[0]);
      const int64_t now = team.clock.now_ms();
      if (!role.empty() && role != u.role) {
        checked_role(a, role);
        // Moving an owner to any other role needs another active owner; making someone owner needs
        // no such check.
        if (role != "owner") keep_an_owner(c, u);
        c.execute("UPDATE team_users SET role = ?2 WHERE id = ?1", u.id, role);
        // The detail records both roles, for example "editor → admin".
        audit(c, now, a, "user.role", u.email, u.role + " → " + role);
      }
      // Only active and suspended can be set here; pending and removed are changed only by the
      // approve, reject and remove routes.
      if (!status.empty() && status != u.status) {
        if (status != "active" && status != "suspended") {
          throw HttpError{400, std::string(msg::kBadStatus)};
        }
        // A removed account still holds its old password under a made-up address.
        if (u.status == "removed") throw HttpError{409, std::string(msg::kAccountRemoved)};
        // Only suspension checks for the last owner and ends sessions; reactivating leaves both
        // alone.
        if (status == "suspended") {
          keep_an_owner(c, u);
          end_sessions(c, u.id);
        }
        c.execute("UPDATE team_users SET status = ?2 WHERE id = ?1", u.id, status);
        audit(c, now, a, status == "suspended" ? "user.suspend" : "user.reactivate", u.email);
      }
    });
    // Runs after the write has returned, once the session rows are gone.
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/users/{u}/approve", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // Like adding a person, the role defaults to "editor".
    const std::string role = call.text("role").empty() ? "editor" : call.text("role");
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const UserRow u = target_user(c, a, call.params[0]);
      // The status is checked before the role, so a target that is not pending gets 409 even when
      // the role is also bad.
      if (u.status != "pending") throw HttpError{409, std::string(msg::kNotPending)};
      checked_role(a, role);
      c.execute("UPDATE team_users SET status = 'active', role = ?2 WHERE id = ?1", u.id, role);
      audit(c, team.clock.now_ms(), a, "user.approve", u.email, role);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // A rejected sign-up never held anything, so its row goes.
  r.add("POST", "/api/users/{u}/reject", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const UserRow u = target_user(c, a, call.params[0]);
      if (u.status != "pending") throw HttpError{409, std::string(msg::kNotPending)};
      c.execute("DELETE FROM team_users WHERE id = ?1", u.id);
      audit(c, team.clock.now_ms(), a, "user.reject", u.email);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/users/{u}/reset-password", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string password = call.text("new_password");
    // A read checks the administrator and the target before the costly hash; the write checks both
    // again.
    team.store->read([&](Conn& c) { target_user(c, require_team_admin(c, s), call.params[0]); });
    check_password_rule(password, msg::kPasswordRule);
    const std::string hash = team.hash(password);
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const UserRow u = target_user(c, a, call.params[0]);
      c.execute("UPDATE team_users SET password_hash = ?2 WHERE id = ?1", u.id, hash);
      // Ends every session and challenge, so nothing opened before the reset goes on working.
      end_sessions(c, u.id);
      audit(c, team.clock.now_ms(), a, "user.reset_password", u.email);
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  // The account stays so that what they wrote keeps an author: the name becomes "Removed
  // user", the profile and address are cleared and every session ends.
  r.add("POST", "/api/admin/users/{u}/remove", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const bool ban = call.flag("ban_email");
    const std::string reason = trim(call.text("reason"));
    check_text_length(reason, "reason");
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const UserRow u = target_user(c, a, call.params[0]);
      if (u.role == "admin" && a.role != "owner") {
        throw HttpError{403, std::string(msg::kOwnersOnly)};
      }
      keep_an_owner(c, u);
      const int64_t now = team.clock.now_ms();
      end_sessions(c, u.id);
      // The made-up address contains the id, so it differs for each removed account, and the real
      // address no longer matches this row.
      c.execute(
          "UPDATE team_users SET status = 'removed', name = ?2, email = ?3, job_title = NULL,"
          " phone = NULL, dob = NULL, bio = NULL, avatar = NULL, mfa_method = NULL,"
          " mfa_secret = NULL WHERE id = ?1",
          u.id, msg::kRemovedUserName, "removed-" + u.id + "@removed.invalid");
      c.execute("DELETE FROM team_presence WHERE user_id = ?1", u.id);
      // The upsert uses u.email, which was read before the update above. Banning an address again
      // replaces the reason and keeps the first created_at.
      if (ban) {
        c.execute(
            "INSERT INTO team_banned_emails (email, reason, created_at) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (email) DO UPDATE SET reason = excluded.reason",
            u.email, reason, now);
      }
      audit(c, now, a, ban ? "user.remove_and_ban" : "user.remove", u.email, reason);
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  // Sorted by address.
  r.add("GET", "/api/admin/banned-emails", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      Json list = Json::array();
      Stmt st =
          c.prepare("SELECT email, reason, created_at FROM team_banned_emails ORDER BY email");
      while (st.step()) {
        list.push_back(
            Json{{"email", st.text(0)}, {"reason", st.text(1)}, {"created_at", st.i64(2)}});
      }
      return Json{{"banned", list}};
    });
    send_json(res, 200, out);
  });
  // The address arrives percent-encoded in one segment and is decoded once by the router.
  r.add("DELETE", "/api/admin/banned-emails/{e}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      if (c.execute("DELETE FROM team_banned_emails WHERE email = ?1", call.params[0]) == 0) {
        throw HttpError{404, std::string(msg::kNotBanned)};
      }
      audit(c, team.clock.now_ms(), a, "ban.lift", call.params[0]);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/company", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      return company_json(c);
    });
    send_json(res, 200, out);
  });
  // Each key in the body is applied on its own, in this order, within one write; keys left out are
  // not touched. The reply is the company read back after all of them.
  r.add("PATCH", "/api/company", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const int64_t now = team.clock.now_ms();
      if (b.contains("signup_mode")) {
        const std::string mode = call.text("signup_mode");
        if (mode != "open" && mode != "approval" && mode != "closed") {
          throw HttpError{400, std::string(msg::kBadSignupMode)};
        }
        c.execute("UPDATE team_company SET signup_mode = ?1 WHERE id = 1", mode);
        audit(c, now, a, "company.signup_mode", "", mode);
      }
      if (b.contains("signup_domains")) {
        // Must be a string. An empty string stores [], which clears the list.
        if (!b["signup_domains"].is_string()) {
          throw HttpError{400, std::string(msg::kBodyFieldType)};
        }
        const Json domains = domain_list_of(b["signup_domains"].get<std::string>());
        c.execute("UPDATE team_company SET allowed_domains = ?1 WHERE id = 1", dump(domains));
        audit(c, now, a, "company.signup_domains", "", dump(domains));
      }
      if (b.contains("signup_role")) {
        // Goes through checked_role, so only an owner can make new sign-ups owners. The new role
        // is merged into the stored signup object so its other keys stay.
        const std::string role = checked_role(a, call.text("signup_role"));
        Json signup = settings_of(c, "signup");
        signup["role"] = role;
        c.execute(
            "INSERT INTO team_settings (key, value) VALUES ('signup', ?1) ON CONFLICT (key) DO "
            "UPDATE SET value = excluded.value",
            dump(signup));
        audit(c, now, a, "company.signup_role", "", role);
      }
      // Requiring a second factor: people without one set it up at their next sign-in.
      if (b.contains("mfa_required")) {
        // Only a real JSON boolean is accepted; 1 or "true" give 400.
        if (!b["mfa_required"].is_boolean()) throw HttpError{400, std::string(msg::kBodyFieldType)};
        const bool on = b["mfa_required"].get<bool>();
        c.execute("UPDATE team_company SET mfa_required = ?1 WHERE id = 1", on ? 1 : 0);
        audit(c, now, a, "company.mfa_required", "", on ? "on" : "off");
      }
      return company_json(c);
    });
    send_json(res, 200, out);
  });
}

}  // namespace velora::team
