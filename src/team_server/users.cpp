/*
 * Reads and writes the company and user rows behind sign-in and the account record. That covers
 * the single company row, user lookups by id or e-mail, the JSON user record the client receives,
 * and new-user inserts. It also normalises typed e-mail addresses, counts UTF-8 characters and
 * applies the password length rule. kUserColumns and read_user must list the same columns in the
 * same order, since read_user reads them by position.
 */
#include "team_server/users.h"

#include <cctype>

#include "core/ids.h"
#include "team_server/messages.h"
#include "team_server/router.h"

namespace velora::team {

namespace {

// coalesce turns unset MFA fields into empty text, so a user without MFA reads as "" for method
// and secret.
constexpr std::string_view kUserColumns =
    "SELECT id, email, name, role, status, password_hash, must_change_password,"
    " coalesce(mfa_method, ''), coalesce(mfa_secret, ''), mfa_last_step FROM team_users ";

UserRow read_user(Stmt& st) {
  UserRow u;
  u.id = st.text(0);
  u.email = st.text(1);
  u.name = st.text(2);
  u.role = st.text(3);
  u.status = st.text(4);
  u.password_hash = st.text(5);
  u.must_change_password = st.i64(6) != 0;
  u.mfa_method = st.text(7);
  u.mfa_secret = st.text(8);
  u.mfa_last_step = st.i64(9);
  return u;
}

// A NULL column becomes JSON null, not an empty string.
Json opt_text(Stmt& st, int col) {
  auto v = st.opt_text(col);
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

Company load_company(Conn& c) {
  Company co;
  Stmt st = c.prepare(
      "SELECT name, signup_mode, allowed_domains, mfa_required, coalesce(mail_route, '')"
      " FROM team_company WHERE id = 1");
  // Without the company row (id 1), the defaults are returned with exists left false.
  if (!st.step()) return co;
  co.exists = true;
  co.name = st.text(0);
  co.signup_mode = st.text(1);
  co.allowed_domains = st.json(2);
  // A stored value that is not a JSON array is replaced by an empty list.
  if (!co.allowed_domains.is_array()) co.allowed_domains = Json::array();
  co.mfa_required = st.i64(3) != 0;
  co.mail_route = st.text(4);
  return co;
}

std::optional<UserRow> find_user_by_email(Conn& c, const std::string& email) {
  // The address is compared as given; normalise_email is what lowers its case and trims it.
  Stmt st = c.prepare(std::string(kUserColumns) + "WHERE email = ?1");
  st.bind(1, email);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

std::optional<UserRow> find_user(Conn& c, const std::string& id) {
  Stmt st = c.prepare(std::string(kUserColumns) + "WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

int64_t count_users(Conn& c) {
  Stmt st = c.prepare("SELECT count(*) FROM team_users");
  // count(*) always yields one row, so the result of step is not checked.
  st.step();
  return st.i64(0);
}

Json user_json(Conn& c, const std::string& id) {
  const Company co = load_company(c);
  Stmt st = c.prepare(
      "SELECT id, email, name, role, avatar, job_title, phone, dob, bio, profile_complete"
      " FROM team_users WHERE id = ?1");
  st.bind(1, id);
  // A session whose user row is gone ends with 401 instead of answering an empty record.
  if (!st.step()) throw HttpError{401, std::string(msg::kSessionEnded)};
  const std::string role = st.text(3);
  // company_id is always "1", the single company row load_company reads; owners count as admins in
  // is_admin.
  return Json{{"id", st.text(0)},
              {"email", st.text(1)},
              {"name", st.text(2)},
              {"role", role},
              {"company_id", "1"},
              {"company_name", co.name},
              {"is_admin", role == "admin" || role == "owner"},
              {"is_owner", role == "owner"},
              {"avatar", opt_text(st, 4)},
              {"job_title", opt_text(st, 5)},
              {"phone", opt_text(st, 6)},
              {"dob", opt_text(st, 7)},
              {"bio", opt_text(st, 8)},
              {"profile_complete", st.i64(9) != 0},
              {"signup_mode", co.signup_mode}};
}

std::string insert_user(Conn& c, const NewUser& u, int64_t now) {
  const std::string id = "u-" + random_hex(12);
  c.execute(
      "INSERT INTO team_users (id, email, name, role, status, password_hash,"
      " must_change_password, job_title, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      id, u.email, u.name, u.role, u.status, u.password_hash, u.must_change_password ? 1 : 0,
      u.job_title.empty() ? std::optional<std::string>() : std::optional(u.job_title), now);
  return id;
}

std::string normalise_email(std::string_view typed) {
  // Trimmed with isspace, a wider set than the blanks of text_fields.
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) {
    typed.remove_prefix(1);
  }
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) {
    typed.remove_suffix(1);
  }
  std::string out;
  for (char ch : typed) {
    const auto u = static_cast<unsigned char>(ch);
    if (u <= 0x20 || u == 0x7f || ch == ',' || ch == ';' || ch == '<' || ch == '>') return {};
    // Only ASCII letters are lowered; every other byte is kept as typed.
    out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  const size_t at = out.find('@');
  if (out.size() > 254 || at == std::string::npos || at == 0 || at + 1 >= out.size() ||
      out.find('@', at + 1) != std::string::npos || out.find('.', at) == std::string::npos ||
      out.back() == '.') {
    return {};
  }
  return out;
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (char ch : s) {
    // Counts every byte that is not a continuation byte (10xxxxxx), so "é" counts as one
    // character.
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  }
  return n;
}

void check_password_rule(const std::string& password, std::string_view refusal) {
  // The minimum is counted in characters; the cap below is counted in bytes.
  if (utf8_length(password) < 12) throw HttpError{400, std::string(refusal)};
  if (password.size() > 1024) throw HttpError{400, std::string(msg::kFieldTooLong)};
}

}  // namespace velora::team
