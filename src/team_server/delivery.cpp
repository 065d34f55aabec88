/*
 * Finds the SMTP settings for outgoing mail from two places: environment variables, which take
 * over whenever VELORA_SMTP_HOST is set, and the 'delivery' row of team_settings. The stored row
 * keeps its password sealed, and effective_smtp opens it with the data directory; save_smtp and
 * clear_smtp write and remove that row.
 */
#include "team_server/delivery.h"

#include <cstdlib>

#include "team_server/sealing.h"

namespace velora::team {

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::optional<SmtpSettings> environment_smtp() {
  SmtpSettings s;
  s.host = env("VELORA_SMTP_HOST");
  // Without a host no environment settings exist, and the other variables are ignored.
  if (s.host.empty()) return std::nullopt;
  const std::string port = env("VELORA_SMTP_PORT");
  if (!port.empty()) {
    char* end = nullptr;
    const long n = std::strtol(port.c_str(), &end, 10);
    // The port is kept only when the whole text is a number from 1 to 65535; "587x" or "0" leaves
    // the default port.
    if (end && *end == '\0' && n > 0 && n < 65536) s.port = static_cast<int>(n);
  }
  const std::string security = env("VELORA_SMTP_SECURITY");
  // Any other value leaves the default security.
  if (security == "tls" || security == "none" || security == "starttls") s.security = security;
  s.user = env("VELORA_SMTP_USER");
  s.password = env("VELORA_SMTP_PASSWORD");
  s.from = env("VELORA_SMTP_FROM");
  // The sender address defaults to the login user.
  if (s.from.empty()) s.from = s.user;
  return s;
}

std::optional<SavedSmtp> saved_smtp(Conn& c) {
  Stmt st = c.prepare("SELECT value FROM team_settings WHERE key = 'delivery'");
  if (!st.step()) return std::nullopt;
  const Json j = st.json(0);
  if (!j.is_object()) return std::nullopt;
  const auto text = [&](const char* k) {
    const auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  SavedSmtp out;
  out.smtp.host = text("smtp_host");
  // A saved row with an empty host counts as no saved settings.
  if (out.smtp.host.empty()) return std::nullopt;
  const auto port = j.find("smtp_port");
  // A missing or non-integer port leaves the default.
  if (port != j.end() && port->is_number_integer()) out.smtp.port = port->get<int>();
  out.smtp.security = text("smtp_security");
  out.smtp.user = text("smtp_user");
  out.smtp.from = text("smtp_from");
  out.sealed_password = text("smtp_pass_sealed");
  return out;
}

void save_smtp(Conn& c, const SavedSmtp& s) {
  const Json j{{"smtp_host", s.smtp.host},         {"smtp_port", s.smtp.port},
               {"smtp_security", s.smtp.security}, {"smtp_user", s.smtp.user},
               {"smtp_from", s.smtp.from},         {"smtp_pass_sealed", s.sealed_password}};
  // An upsert that replaces the whole stored object; the password goes in only in its sealed form.
  c.execute(
      "INSERT INTO team_settings (key, value) VALUES ('delivery', ?1) ON CONFLICT (key) DO "
      "UPDATE SET value = excluded.value",
      dump(j));
}

void clear_smtp(Conn& c) { c.execute("DELETE FROM team_settings WHERE key = 'delivery'"); }

std::optional<SmtpSettings> effective_smtp(Conn& c, const fs::path& data_dir) {
  // Environment settings win even when a saved row exists, and their password is used as given.
  if (auto s = environment_smtp()) return s;
  auto saved = saved_smtp(c);
  if (!saved) return std::nullopt;
  SmtpSettings s = std::move(saved->smtp);
  if (!saved->sealed_password.empty()) {
    // A password that no longer opens is left out: the server then answers why it refused.
    s.password = open_secret(data_dir, saved->sealed_password).value_or("");
  }
  return s;
}

}  // namespace velora::team
