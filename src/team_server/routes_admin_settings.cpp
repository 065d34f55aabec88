// Team administration of company settings: the audit log, the computers that signed in, and
// the branding images and name.
#include "portability/base64.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/stream_checks.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Provides require_team_admin and audit, which the other administrator route files call, and the
// routes for the audit log, devices and branding. Device routes address a computer by its rowid as
// text, turn that into its fingerprint with fingerprint_of, and then change rows by fingerprint.
// Every change records an audit row in the same write. Branding changes one field per request and
// stores all fields together as one JSON object in team_settings under "branding". The limit here
// is on decoded image bytes, not on the base64 text.
constexpr size_t kMaxBrandImage = 1'000'000;

// The fingerprint is what a computer proves itself with at the wipe check, so the list shows
// only its tail and addresses a computer by its row number.
std::string fingerprint_of(Conn& c, const std::string& id) {
  // Compares rowid as text, so the id must match its decimal form exactly; "012" does not find row
  // 12 and gives 404.
  Stmt st = c.prepare("SELECT fingerprint FROM team_devices WHERE CAST(rowid AS TEXT) = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNoDevice)};
  return st.text(0);
}

// Only raster images and SVG as base64 data URLs, at most 1,000,000 bytes decoded.
void check_brand_image(const std::string& value) {
  // An empty value is allowed; it stands for the built-in image.
  if (value.empty()) return;
  static const char* const kPrefixes[] = {"data:image/png;base64,", "data:image/jpeg;base64,",
                                          "data:image/webp;base64,", "data:image/svg+xml;base64,",
                                          "data:image/gif;base64,"};
  for (const char* p : kPrefixes) {
    const std::string_view prefix(p);
    // rfind at position 0 is a starts-with test, and the first prefix that matches decides. Bad
    // base64 gives 400, more than 1,000,000 decoded bytes gives 413, and no matching prefix gives
    // 400.
    if (value.rfind(prefix, 0) != 0) continue;
    const auto bytes = base64_decode(std::string_view(value).substr(prefix.size()));
    if (!bytes) throw HttpError{400, std::string(msg::kBrandingImage)};
    if (bytes->size() > kMaxBrandImage) throw HttpError{413, std::string(msg::kBrandingTooLarge)};
    return;
  }
  throw HttpError{400, std::string(msg::kBrandingImage)};
}

}  // namespace

// Returns the loaded actor so callers can use its id in audit rows and its role in owner checks.
Actor require_team_admin(Conn& c, const Session& s) {
  Actor a = load_actor(c, s);
  if (!a.is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
  return a;
}

// Inserts one row in the caller's connection, so it commits or fails together with the change it
// records. Company settings pass an empty target.
void audit(Conn& c, int64_t now, const Actor& by, std::string_view action, std::string_view target,
           std::string_view detail) {
  c.execute(
      "INSERT INTO team_audit (ts, actor_id, action, target, detail) VALUES (?1, ?2, ?3, ?4, ?5)",
      now, by.id, action, target, detail);
}

void add_admin_settings_routes(Router& r, Team& team) {
  // Newest first by id, at most 5000 rows. The actor shows as empty when their user row no longer
  // exists, for example after a reject.
  r.add("GET", "/api/admin/audit", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      Json events = Json::array();
      Stmt st = c.prepare(
          "SELECT a.ts, a.action, a.target, a.detail, coalesce(u.name, '')"
          " FROM team_audit a LEFT JOIN team_users u ON u.id = a.actor_id"
          " ORDER BY a.id DESC LIMIT 5000");
      while (st.step()) {
        events.push_back(Json{{"ts", st.i64(0)},
                              {"action", st.text(1)},
                              {"target", st.text(2)},
                              {"detail", st.text(3)},
                              {"actor", st.text(4)}});
      }
      return Json{{"events", events}};
    });
    send_json(res, 200, out);
  });

  // A pending wipe wins over a revocation. The list shows only the last six characters of the
  // fingerprint, newest first.
  r.add("GET", "/api/devices", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      Json list = Json::array();
      Stmt st = c.prepare(
          "SELECT CAST(d.rowid AS TEXT), d.name, substr(d.fingerprint, -6),"
          " coalesce(u.name, u.email, ''), d.os, d.app_version, d.last_seen_at,"
          " CASE WHEN d.wipe_requested = 1 AND d.wiped_at IS NULL THEN 'wipe_pending'"
          " WHEN d.wiped_at IS NOT NULL OR r.fingerprint IS NOT NULL THEN 'removed'"
          " ELSE 'active' END"
          " FROM team_devices d LEFT JOIN team_users u ON u.id = d.user_id"
          " LEFT JOIN team_device_revocations r ON r.fingerprint = d.fingerprint"
          " ORDER BY d.last_seen_at DESC");
      while (st.step()) {
        list.push_back(Json{{"id", st.text(0)},
                            {"device_name", st.text(1)},
                            {"fingerprint_hint", "…" + st.text(2)},
                            {"last_user", st.text(3)},
                            {"os", st.text(4)},
                            {"app_version", st.text(5)},
                            {"last_seen", st.i64(6)},
                            {"status", st.text(7)}});
      }
      return Json{{"devices", list}};
    });
    send_json(res, 200, out);
  });
  r.add("PATCH", "/api/devices/{d}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    std::string name = call.text("device_name");
    // Length is counted in UTF-8 characters, not bytes; an empty name is accepted.
    if (utf8_length(name) > 200) throw HttpError{400, std::string(msg::kFieldTooLong)};
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const std::string fp = fingerprint_of(c, call.params[0]);
      c.execute("UPDATE team_devices SET name = ?2 WHERE fingerprint = ?1", fp, name);
      audit(c, team.clock.now_ms(), a, "device.rename", call.params[0], name);
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("POST", "/api/devices/{d}/revoke", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const std::string fp = fingerprint_of(c, call.params[0]);
      const int64_t now = team.clock.now_ms();
      // Ends the sessions bound to this fingerprint and upserts the revocation, so revoking again
      // only moves revoked_at.
      c.execute("DELETE FROM team_sessions WHERE device_fingerprint = ?1", fp);
      c.execute(
          "INSERT INTO team_device_revocations (fingerprint, revoked_at) VALUES (?1, ?2)"
          " ON CONFLICT (fingerprint) DO UPDATE SET revoked_at = excluded.revoked_at",
          fp, now);
      audit(c, now, a, "device.revoke", call.params[0]);
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });
  // Signed out now; the computer clears itself at its next wipe check.
  r.add("POST", "/api/devices/{d}/wipe", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      const std::string fp = fingerprint_of(c, call.params[0]);
      c.execute("DELETE FROM team_sessions WHERE device_fingerprint = ?1", fp);
      // Clearing wiped_at makes a computer wiped before show as wipe_pending again.
      c.execute(
          "UPDATE team_devices SET wipe_requested = 1, wiped_at = NULL WHERE fingerprint = ?1", fp);
      audit(c, team.clock.now_ms(), a, "device.wipe", call.params[0]);
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  // One field a request; an empty image restores the built-in one.
  r.add("PUT", "/api/admin/branding", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    std::string field;
    // If several keys are sent, the last one in this list wins; logo_dark together with name
    // updates name.
    for (const char* k : {"logo_dark", "logo_light", "icon", "name"}) {
      if (b.contains(k)) field = k;
    }
    if (field.empty() || !b[field].is_string()) {
      throw HttpError{400, std::string(msg::kBrandingField)};
    }
    const std::string value = b[field].get<std::string>();
    if (field == "name") {
      if (utf8_length(value) > 200) throw HttpError{400, std::string(msg::kFieldTooLong)};
    } else {
      check_brand_image(value);
    }
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      Stmt st = c.prepare("SELECT value FROM team_settings WHERE key = 'branding'");
      // Merges into what is stored; a missing or non-object value starts from an empty object.
      Json stored = st.step() ? st.json(0) : Json::object();
      if (!stored.is_object()) stored = Json::object();
      stored[field] = value;
      c.execute(
          "INSERT INTO team_settings (key, value) VALUES ('branding', ?1) ON CONFLICT (key) DO "
          "UPDATE SET value = excluded.value",
          dump(stored));
      // The audit detail holds the name, or only "default" or "custom" for an image, never the
      // image data.
      audit(c, team.clock.now_ms(), a, "branding." + field, "",
            field == "name" ? value : (value.empty() ? "default" : "custom"));
      // The reply always has all four fields, with "" for any field not stored as a string.
      Json reply{{"logo_dark", ""}, {"logo_light", ""}, {"icon", ""}, {"name", ""}};
      for (const auto& [k, v] : stored.items()) {
        if (reply.contains(k) && v.is_string()) reply[k] = v;
      }
      reply["can_edit"] = true;
      return reply;
    });
    send_json(res, 200, out);
  });
}

}  // namespace velora::team
