/*
 * A table of administrative routes that the role tests walk in order, calling each one under
 * sessions of different kinds and comparing only the status code. Every body is built to get past
 * the role check, and ids such as 999, w-none or b-none match nothing, so an allowed caller gets a
 * refusal of the request rather than of the caller. Because the final entry removes the editor,
 * callers must keep the order and test refused accounts on each route before allowed ones.
 */
#pragma once
// Every administrative route, with a body that passes the role check, for the tests of who may
// call them. `editor` is the fixture editor's id; the last route ends that editor's sessions.
#include <string>
#include <vector>

#include "core/json.h"

namespace velora::testing {

// One route to call: the method as a string literal, the path with any id already filled in, and a
// null Json where the route is called without a body.
struct AdminRoute {
  const char* method;
  std::string path;
  Json body;
};

// Built afresh on each call so the editor's id is part of the paths and bodies; the banned-address
// path writes '@' as %40 so the address stays a single path segment.
inline std::vector<AdminRoute> administrative_routes(const std::string& editor) {
  return {
      {"GET", "/api/users", nullptr},
      {"POST", "/api/users", Json{{"name", "X"}, {"email", "x@example.test"}, {"password", "p"}}},
      {"PATCH", "/api/users/" + editor, Json{{"role", "editor"}}},
      {"POST", "/api/users/" + editor + "/approve", Json::object()},
      {"POST", "/api/users/" + editor + "/reject", Json::object()},
      {"POST", "/api/users/" + editor + "/reset-password", Json{{"new_password", "x"}}},
      {"GET", "/api/admin/banned-emails", nullptr},
      {"DELETE", "/api/admin/banned-emails/nobody%40example.test", nullptr},
      {"GET", "/api/company", nullptr},
      {"PATCH", "/api/company", Json::object()},
      {"GET", "/api/admin/audit", nullptr},
      {"PATCH", "/api/admin/policy", Json::object()},
      {"GET", "/api/devices", nullptr},
      {"PATCH", "/api/devices/999", Json{{"device_name", "x"}}},
      {"POST", "/api/devices/999/revoke", Json::object()},
      {"POST", "/api/devices/999/wipe", Json::object()},
      {"PUT", "/api/admin/branding", Json{{"name", "Acme"}}},
      {"GET", "/api/admin/users/report", nullptr},
      {"GET", "/api/admin/users/" + editor + "/export", nullptr},
      {"GET", "/api/admin/content", nullptr},
      {"POST", "/api/admin/workspaces/w-none/owner", Json{{"user_id", editor}}},
      {"DELETE", "/api/admin/workspaces/w-none", nullptr},
      {"POST", "/api/admin/boards/b-none/transfer", Json{{"user_id", editor}}},
      {"DELETE", "/api/admin/boards/b-none", nullptr},
      {"POST", "/api/checkouts/k-none/force-release", Json{{"reason", "lost"}}},
      {"POST", "/api/nexa/forum-admins", Json{{"user_id", "u-none"}, {"allowed", true}}},
      {"POST", "/api/privacy/purge", Json::object()},
      {"POST", "/api/privacy/erase/p-none", nullptr},
      {"GET", "/api/admin/delivery", nullptr},
      {"PUT", "/api/admin/delivery", Json{{"clear_email", true}}},
      {"POST", "/api/admin/delivery/test", Json::object()},
      {"GET", "/api/admin/backups", nullptr},
      {"GET", "/api/admin/backups/none/download", nullptr},
      // Last: it ends the editor's sessions.
      {"POST", "/api/admin/users/" + editor + "/remove", Json{{"ban_email", false}}},
  };
}

}  // namespace velora::testing
