#pragma once
// Sending one message through a mail server with libcurl's SMTP client.
#include <optional>
#include <string>

#include "team_server/mail.h"

namespace velora::team {

// The message as it goes over the wire: headers and a plain-text body, CR LF line ends.
std::string smtp_message(const SmtpSettings& s, const Mail& mail);

// nullopt once the server accepted the message; otherwise the client's one-line reason,
// which never holds the password.
std::optional<std::string> smtp_send(const SmtpSettings& s, const Mail& mail);

}  // namespace velora::team
