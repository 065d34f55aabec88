// What belongs to the user or the company rather than to one board: personal preferences kept
// across computers, the company branding and policy, and the administrators' privacy tools.
#include <cmath>

#include "team_server/chat.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// Serves per-user preferences, company branding and policy, and two administrator privacy
// commands. Preferences live in team_prefs, keyed by user and key; branding and policy are JSON
// objects in team_settings, read through setting(). Clients see the policy as the defaults with
// the stored object merged over them. The PATCH route checks each known key against the range
// table or a fixed text set, then writes the whole stored object back. Privacy actions run as
// program commands through board_write after an admin check.
constexpr size_t kMaxPrefKey = 200;
// A key over 200 bytes gives 400, while a value over 1 MiB gives 413 instead.
constexpr size_t kMaxPrefValue = 1024 * 1024;

// The policy every company starts with; an administrator's changes are laid over it.
Json default_policy() {
  // The backup, recycle-bin and audit keys are absent here, so they appear in the policy only once
  // an administrator stores them.
  return Json{{"offline_days", 30},       {"chat_enabled", true},
              {"chat_dms_enabled", true}, {"chat_retention_days", 0},
              {"forum_enabled", true},    {"forum_who_can_post", "everyone"},
              {"forum_edit_minutes", 0}};
}

// Whole-number policy keys an administrator may set, with their ranges; a fraction is rounded.
struct PolicyRange {
  const char* key;
  // lo and hi are both inclusive bounds.
  int64_t lo;
  int64_t hi;
};
constexpr PolicyRange kPolicyRanges[] = {{"offline_days", 1, 90},
                                         {"forum_edit_minutes", 0, 1440},
                                         {"chat_retention_days", 0, 36500},
                                         {"backup_hour", 0, 23},
                                         {"backup_minute", 0, 59},
                                         {"backup_tz_offset_min", -840, 840},
                                         {"backup_interval_hours", 0, 8760},
                                         {"backup_retention_days", 0, 36500},
                                         {"backup_keep_min", 0, 10000},
                                         {"recycle_bin_days", 0, 36500},
                                         {"audit_retention_days", 0, 36500}};

// The policy's other keys: flags, and texts from a fixed set.
void check_policy_text(Conn& c, const std::string& key, const Json& v);

// A missing row, or a stored value that isn't a JSON object, reads as an empty object, so callers
// merge over nothing rather than fail.
Json setting(Conn& c, std::string_view key) {
  Stmt st = c.prepare("SELECT value FROM team_settings WHERE key = ?1");
  st.bind(1, key);
  if (!st.step()) return Json::object();
  Json j = st.json(0);
  return j.is_object() ? j : Json::object();
}

Json policy_of(Conn& c, const Actor& a) {
  Json p = company_policy(c);
  p["can_edit"] = a.is_admin();
  return p;
}

void check_policy_text(Conn&, const std::string& key, const Json& v) {
  if (!v.is_string()) throw HttpError{400, std::string(msg::kBodyFieldType)};
  const std::string t = v.get<std::string>();
  // ok starts false, so a key with no branch below is always refused.
  bool ok = false;
  if (key == "forum_who_can_post") ok = t == "everyone" || t == "admins";
  if (key == "backup_mode") ok = t == "daily" || t == "interval";
  if (key == "backup_days") {
    // Distinct day digits 1 (Monday) to 7, in order, at least one.
    ok = !t.empty() && t.size() <= 7;
    for (size_t i = 0; ok && i < t.size(); ++i) {
      // Each digit must exceed the one before it, which rules out repeats and disorder: "135"
      // passes, while "153" and "11" fail.
      ok = t[i] >= '1' && t[i] <= '7' && (i == 0 || t[i] > t[i - 1]);
    }
  }
  if (!ok) throw HttpError{400, msg::fill(msg::kPolicyRange, key)};
}

}  // namespace

Json company_policy(Conn& c) {
  Json p = default_policy();
  const Json stored = setting(c, "policy");
  // A shallow merge: each stored top-level key replaces the default of the same name, and stored
  // keys the defaults lack are kept too.
  for (const auto& [k, v] : stored.items()) p[k] = v;
  return p;
}

void add_me_routes(Router& r, Team& team) {
  r.add("GET", "/api/me/prefs", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json prefs = team.store->read([&](Conn& c) {
      Json out = Json::object();
      Stmt st =
          c.prepare("SELECT key, value FROM team_prefs WHERE user_id = ?1 AND value IS NOT NULL");
      st.bind(1, s.user_id);
      while (st.step()) out[st.text(0)] = st.text(1);
      return out;
    });
    send_json(res, 200, Json{{"prefs", prefs}});
  });
  // One key a request; a null value removes it.
  r.add("POST", "/api/me/prefs", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string key = call.text("key");
    const Json& b = call.body();
    const auto it = b.find("value");
    // A missing value is treated as a removal, the same as null.
    const bool remove = it == b.end() || it->is_null();
    if (key.empty() || key.size() > kMaxPrefKey || (!remove && !it->is_string())) {
      throw HttpError{400, std::string(msg::kBodyFieldType)};
    }
    const std::string value = remove ? std::string() : it->get<std::string>();
    if (value.size() > kMaxPrefValue) throw HttpError{413, std::string(msg::kBodyTooLarge)};
    team.store->write([&](Conn& c) {
      if (remove) {
        c.execute("DELETE FROM team_prefs WHERE user_id = ?1 AND key = ?2", s.user_id, key);
      } else {
        // An upsert on (user_id, key): posting the same key again replaces its value and time.
        c.execute(
            "INSERT INTO team_prefs (user_id, key, value, updated_at) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (user_id, key) DO UPDATE SET value = excluded.value, "
            "updated_at = excluded.updated_at",
            s.user_id, key, value, team.clock.now_ms());
      }
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/branding", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      Json b{{"logo_dark", ""}, {"logo_light", ""}, {"icon", ""}, {"name", ""}};
      const Json stored = setting(c, "branding");
      // Only the four known keys are taken from storage, and only when they hold strings; anything
      // else keeps its empty default.
      for (const auto& [k, v] : stored.items()) {
        if (b.contains(k) && v.is_string()) b[k] = v;
      }
      b["can_edit"] = a.is_admin();
      return b;
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/policy", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // policy_of already has the (Conn&, const Actor&) shape that board_read calls with.
    send_json(res, 200, board_read(team, s, policy_of));
  });
  // An administrator's changes: only the policy's own keys, each of its kind.
  r.add("PATCH", "/api/admin/policy", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      if (!a.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
      Json stored = setting(c, "policy");
      // Keys in none of the lists are skipped silently. A bad value throws before the INSERT
      // below, so this request then writes none of its keys.
      for (const auto& [k, v] : b.items()) {
        const PolicyRange* range = nullptr;
        for (const auto& pr : kPolicyRanges) {
          if (k == pr.key) range = &pr;
        }
        if (range) {
          if (!v.is_number()) throw HttpError{400, std::string(msg::kBodyFieldType)};
          // Rounding comes before the range check: for offline_days, 90.4 rounds to 90 and is
          // accepted, while 90.6 rounds to 91 and is refused.
          const double n = std::round(v.get<double>());
          if (!(n >= static_cast<double>(range->lo) && n <= static_cast<double>(range->hi))) {
            throw HttpError{400, msg::fill(msg::kPolicyRange, k)};
          }
          stored[k] = static_cast<int64_t>(n);
        } else if (k == "chat_enabled" || k == "chat_dms_enabled" || k == "forum_enabled" ||
                   k == "backup_enabled") {
          if (!v.is_boolean()) throw HttpError{400, std::string(msg::kBodyFieldType)};
          stored[k] = v;
        } else if (k == "forum_who_can_post" || k == "backup_mode" || k == "backup_days") {
          check_policy_text(c, k, v);
          stored[k] = v;
        }
      }
      // The whole stored object is written back, so keys set by earlier requests survive.
      c.execute(
          "INSERT INTO team_settings (key, value) VALUES ('policy', ?1) ON CONFLICT (key) DO "
          "UPDATE SET value = excluded.value",
          dump(stored));
      return policy_of(c, a);
    });
    // The chat streams end now rather than at their holders' next refused request.
    if (const auto it = out.find("chat_enabled"); it != out.end() && *it == false) {
      team.hub.close_channels(kChatStreamPrefix);
    }
    send_json(res, 200, out);
  });

  // ---- privacy: administrators only, over every board.
  r.add("POST", "/api/privacy/purge", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_write(team, s, "item")([&](BoardTx& tx) {
      // The admin check runs inside the board transaction, against the actor it loaded.
      if (!tx.actor.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
      tx.bulk();
      return tx.run("purge_deleted", Json::object());
    });
    send_json(res, 200, out);
  });
  r.add("POST", "/api/privacy/erase/{p}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& person = call.params[0];
    const Json out = board_write(team, s, "cell")([&](BoardTx& tx) {
      if (!tx.actor.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
      tx.bulk();
      // The path's id goes to the erase_person command as its id argument.
      return tx.run("erase_person", Json{{"id", person}});
    });
    send_json(res, 200, out);
  });
}

}  // namespace velora::team
