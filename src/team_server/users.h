#pragma once
// The company and its users as rows, and the user record the client stores (`ServerUser`).
#include <optional>
#include <string>

#include "core/db.h"
#include "core/json.h"

namespace velora::team {

struct Company {
  bool exists = false;
  std::string name;
  std::string signup_mode = "closed";
  Json allowed_domains = Json::array();
  bool mfa_required = false;
  std::string mail_route;  // empty: no delivery route
};

Company load_company(Conn& c);

struct UserRow {
  std::string id;
  std::string email;
  std::string name;
  std::string role;
  std::string status;
  std::string password_hash;
  bool must_change_password = false;
  std::string mfa_method;  // "" when off
  std::string mfa_secret;  // the base32 secret, sealed (see sealing.h)
  int64_t mfa_last_step = 0;
};

std::optional<UserRow> find_user_by_email(Conn& c, const std::string& email);
std::optional<UserRow> find_user(Conn& c, const std::string& id);
int64_t count_users(Conn& c);

// The `ServerUser` record of GET /api/auth/me.
Json user_json(Conn& c, const std::string& id);

struct NewUser {
  std::string email;
  std::string name;
  std::string role = "editor";
  std::string status = "active";
  std::string password_hash;
  bool must_change_password = false;
  std::string job_title;
};
// Answers the new id.
std::string insert_user(Conn& c, const NewUser& u, int64_t now);

// Lower-case, trimmed; "" when it is not one address of the form local@domain.
std::string normalise_email(std::string_view typed);
// Throws HttpError 400 with the password rule unless the password has at least 12 characters.
void check_password_rule(const std::string& password, std::string_view refusal);
// Characters, not bytes.
size_t utf8_length(std::string_view s);

}  // namespace velora::team
