#include "team_server/mail.h"

namespace velora::team {

bool Mailer::available(const std::string& route) const { return !route.empty(); }

bool Mailer::send(const std::string& route, Mail mail) {
  if (!available(route)) return false;
  if (to_outbox_) {
    std::lock_guard lk(mu_);
    outbox_.push_back(std::move(mail));
    return true;
  }
  // A real delivery route (SMTP) arrives with the administration settings.
  return false;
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

}  // namespace velora::team
