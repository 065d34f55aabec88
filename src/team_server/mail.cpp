/*
 * Sends mail by the first route available at the time of each send. Settings from the SMTP source
 * come first, then the outbox when it is on and the route is non-empty, and failing both the
 * answer is kNoMailRoute. Shared fields are copied under mu_ and the source is called after
 * releasing it.
 */
#include "team_server/mail.h"

#include "team_server/messages.h"
#include "team_server/smtp.h"

namespace velora::team {

void Mailer::set_smtp_source(SmtpSource source) {
  std::lock_guard lk(mu_);
  smtp_source_ = std::move(source);
}

std::optional<SmtpSettings> Mailer::smtp() const {
  SmtpSource source;
  std::string ca_file;
  {
    std::lock_guard lk(mu_);
    source = smtp_source_;
    ca_file = ca_file_;
  }
  // With no source set, no SMTP is used.
  auto s = source ? source() : std::nullopt;
  // The trusted file replaces whatever the source gave, including with an empty path.
  if (s) s->ca_file = std::move(ca_file);
  return s;
}

bool Mailer::available(const std::string& route) const {
  return smtp().has_value() || (to_outbox_ && !route.empty());
}

bool Mailer::send(const std::string& route, Mail mail) {
  // The result is true exactly when try_send gives no reason.
  return !try_send(route, std::move(mail)).has_value();
}

std::optional<std::string> Mailer::try_send(const std::string& route, Mail mail) {
  if (const auto s = smtp()) return smtp_send(*s, mail);
  if (to_outbox_ && !route.empty()) {
    std::lock_guard lk(mu_);
    // The outbox is only appended to here, and only clear_outbox empties it.
    outbox_.push_back(std::move(mail));
    return std::nullopt;
  }
  return std::string(msg::kNoMailRoute);
}

Json Mailer::outbox() const {
  std::lock_guard lk(mu_);
  Json out = Json::array();
  for (const auto& m : outbox_) {
    out.push_back(Json{{"at", m.at}, {"to", m.to}, {"subject", m.subject}, {"text", m.text}});
  }
  return out;
}

void Mailer::clear_outbox() {
  std::lock_guard lk(mu_);
  outbox_.clear();
}

void Mailer::trust_ca_file(std::string path) {
  std::lock_guard lk(mu_);
  ca_file_ = std::move(path);
}

}  // namespace velora::team
