#pragma once
// Mail leaves the server only through the delivery route an administrator sets: a mail server
// given by the server's environment or saved in the settings. With the test hooks on and no
// mail server set, the control API's route puts every message in an outbox it reads instead.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velora::team {

struct Mail {
  int64_t at = 0;
  std::string to;
  std::string subject;
  std::string text;
};

// A mail server and how to reach it.
struct SmtpSettings {
  std::string host;
  int port = 587;
  std::string security = "starttls";  // starttls, tls or none
  std::string user;
  std::string password;
  std::string from;
  // Certificates to trust instead of the system's (empty: the system's). Only the test hooks
  // set it, for a mail server of the tests' own.
  std::string ca_file;
};

class Mailer {
 public:
  // The mail server in effect, when one is set.
  using SmtpSource = std::function<std::optional<SmtpSettings>()>;

  explicit Mailer(bool to_outbox) : to_outbox_(to_outbox) {}
  void set_smtp_source(SmtpSource source);
  // Whether a message can leave at all, given the control API's route (empty: none).
  bool available(const std::string& route) const;
  // Hands the message on; false when it could not be.
  bool send(const std::string& route, Mail mail);
  // As send, answering why the message could not leave.
  std::optional<std::string> try_send(const std::string& route, Mail mail);
  Json outbox() const;
  void clear_outbox();
  // Test hooks only: the certificates a mail server of the tests' own is trusted by.
  void trust_ca_file(std::string path);

 private:
  std::optional<SmtpSettings> smtp() const;

  const bool to_outbox_;
  SmtpSource smtp_source_;
  std::string ca_file_;
  mutable std::mutex mu_;
  std::vector<Mail> outbox_;
};

}  // namespace velora::team
