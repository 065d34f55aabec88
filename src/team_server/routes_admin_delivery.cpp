// Team administration of mail delivery: the e-mail settings (the password is never answered,
// only whether one is kept) and a test message sent through the route in effect.
#include <cctype>

#include "team_server/delivery.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sealing.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Both limits are in bytes (std::string::size()): kMaxField applies to the username and
// kMaxPassword to the password.
constexpr size_t kMaxField = 320;
constexpr size_t kMaxPassword = 1000;

// A host name or address only: anything else could change the URL the client builds.
bool host_ok(const std::string& h) {
  // Allows at most 253 characters. A bracketed form may hold only hex digits, ':' and '.', as in
  // "[::1]". Any other host may hold only letters, digits, '.' and '-', so "mail.host:25" is
  // refused at the ':'.
  if (h.empty() || h.size() > 253) return false;
  if (h.front() == '[') {
    // The size test refuses "[]", which has nothing between the brackets.
    if (h.back() != ']' || h.size() < 3) return false;
    for (size_t i = 1; i + 1 < h.size(); ++i) {
      const char ch = h[i];
      if (!std::isxdigit(static_cast<unsigned char>(ch)) && ch != ':' && ch != '.') return false;
    }
    return true;
  }
  for (char ch : h) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-') return false;
  }
  return true;
}

// `configured` is always true here; delivery_json sets it to false for the empty case.
Json email_json(const SmtpSettings& s, const std::string& source, bool has_password) {
  return Json{{"configured", true},     {"source", source},
              {"host", s.host},         {"port", s.port},
              {"security", s.security}, {"user", s.user},
              {"from", s.from},         {"has_password", has_password}};
}

// The settings as the tab reads them. The test outbox counts as a route, without a source.
Json delivery_json(Conn& c) {
  // Settings from the environment take precedence over saved settings, and the password is
  // reported only as present or not. The SMS block is a fixed, unconfigured answer.
  Json email;
  if (const auto env = environment_smtp()) {
    email = email_json(*env, "environment", !env->password.empty());
  } else if (const auto saved = saved_smtp(c)) {
    email = email_json(saved->smtp, "settings", !saved->sealed_password.empty());
  } else {
    email = email_json(SmtpSettings{}, "", false);
    email["configured"] = false;
  }
  return Json{{"email", email},
              {"sms", Json{{"configured", false},
                           {"source", ""},
                           {"active_provider", ""},
                           {"provider", "twilio"},
                           {"sid", ""},
                           {"from", ""},
                           {"url", ""},
                           {"has_token", false}}},
              {"legacy_command", ""}};
}

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The new settings from the body; the password is kept when the field is empty.
SavedSmtp settings_from(Call& call, const std::optional<SavedSmtp>& before,
                        const std::filesystem::path& data_dir) {
  // Checks run in this order: host, port, security, sender, lengths, then plain credentials. The
  // first failure throws 400, and nothing is saved until the caller does so.
  const Json& b = call.body();
  SavedSmtp s;
  s.smtp.host = trimmed(call.text("smtp_host"));
  if (!host_ok(s.smtp.host)) throw HttpError{400, std::string(msg::kSmtpHost)};
  const auto port = b.find("smtp_port");
  // A missing or null port keeps the default that SmtpSettings starts with. A non-number becomes
  // -1 and is refused, and 587.5 is refused because casting it to int gives 587.
  if (port != b.end() && !port->is_null()) {
    const double n = port->is_number() ? port->get<double>() : -1;
    if (!(n >= 1 && n <= 65535) || n != static_cast<double>(static_cast<int>(n))) {
      throw HttpError{400, std::string(msg::kSmtpPort)};
    }
    s.smtp.port = static_cast<int>(n);
  }
  const std::string security = call.text("smtp_security");
  // An empty security keeps the value that SmtpSettings starts with; the result must still be one
  // of the three allowed values.
  if (!security.empty()) s.smtp.security = security;
  if (s.smtp.security != "starttls" && s.smtp.security != "tls" && s.smtp.security != "none") {
    throw HttpError{400, std::string(msg::kSmtpSecurity)};
  }
  s.smtp.from = normalise_email(call.text("smtp_from"));
  if (s.smtp.from.empty()) throw HttpError{400, std::string(msg::kSmtpFrom)};
  s.smtp.user = trimmed(call.text("smtp_user"));
  const std::string password = call.text("smtp_pass");
  if (s.smtp.user.size() > kMaxField || password.size() > kMaxPassword) {
    throw HttpError{400, std::string(msg::kFieldTooLong)};
  }
  // With security "none", any username or password is refused.
  if (s.smtp.security == "none" && (!s.smtp.user.empty() || !password.empty())) {
    throw HttpError{400, std::string(msg::kSmtpPlainCredentials)};
  }
  // Without a username there is nothing to sign in with, so no password is kept either.
  if (!s.smtp.user.empty()) {
    // A new password is sealed under data_dir. An empty one keeps the previously sealed password,
    // and a username sent with no earlier settings leaves no password.
    if (!password.empty()) {
      s.sealed_password = seal_secret(data_dir, password);
    } else if (before) {
      s.sealed_password = before->sealed_password;
    }
  }
  return s;
}

}  // namespace

void add_admin_delivery_routes(Router& r, Team& team) {
  // The mailer reads the effective settings through a new read transaction each time it needs
  // them. The lambda holds `team` by reference, so `team` must outlive the mailer's use of it.
  team.mailer.set_smtp_source([&team] {
    return team.store->read([&](Conn& c) { return effective_smtp(c, team.opts.data_dir); });
  });

  r.add("GET", "/api/admin/delivery", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    send_json(res, 200, team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      Json out = delivery_json(c);
      // With no SMTP settings, the answer still counts as configured when the mailer has the
      // company's mail route available; `source` then stays "".
      if (!out["email"]["configured"].get<bool>() &&
          team.mailer.available(load_company(c).mail_route)) {
        out["email"]["configured"] = true;
      }
      return out;
    }));
  });

  r.add("PUT", "/api/admin/delivery", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const bool clear = call.flag("clear_email");
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      // Settings from the environment cannot be changed or cleared here: the answer is 409 before
      // anything is written.
      if (environment_smtp()) throw HttpError{409, std::string(msg::kDeliveryFromEnvironment)};
      const int64_t now = team.clock.now_ms();
      if (clear) {
        clear_smtp(c);
        audit(c, now, a, "delivery.email.clear", "");
      } else {
        // The saved settings are passed in so that an empty password field keeps the sealed one.
        const SavedSmtp next = settings_from(call, saved_smtp(c), team.opts.data_dir);
        save_smtp(c, next);
        audit(c, now, a, "delivery.email", next.smtp.host);
      }
      // The answer is rebuilt from the store inside the same transaction, so it shows what was
      // just saved.
      return delivery_json(c);
    });
    send_json(res, 200, out);
  });

  // Sent to the administrator's own address only, so the route cannot be used to relay.
  r.add("POST", "/api/admin/delivery/test", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string method = call.text("method");
    if (!method.empty() && method != "email") {
      throw HttpError{400, std::string(msg::kDeliveryTestMethod)};
    }
    const std::string destination = normalise_email(call.text("destination"));
    const auto [to, route] = team.store->read([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      return std::pair(a.email, load_company(c).mail_route);
    });
    // A destination that was sent must equal the administrator's own address once normalised, or
    // it is refused; when none is sent, the mail goes to the administrator.
    if (!call.text("destination").empty() && destination != to) {
      throw HttpError{400, std::string(msg::kDestinationRefused)};
    }
    // A failed send still answers 200, with ok false and the mailer's error text, rather than
    // raising an HttpError.
    const auto error = team.mailer.try_send(
        route, Mail{team.clock.now_ms(), to, std::string(msg::kTestMailSubject),
                    std::string(msg::kTestMailText)});
    send_json(
        res, 200,
        Json{{"ok", !error}, {"sent_to", to}, {"error", error ? Json(*error) : Json(nullptr)}});
  });
}

}  // namespace velora::team
