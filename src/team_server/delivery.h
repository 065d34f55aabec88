#pragma once
// Where the e-mail settings come from: the server's environment (VELORA_SMTP_HOST, _PORT,
// _SECURITY, _USER, _PASSWORD, _FROM), else what an administrator saved. The saved password
// is sealed with a key kept in the data folder, so neither the database nor a backup of it
// holds it in clear.
#include <filesystem>
#include <optional>
#include <string>

#include "core/db.h"
#include "team_server/mail.h"

namespace velora::team {

// The environment's mail server, when VELORA_SMTP_HOST is set.
std::optional<SmtpSettings> environment_smtp();

struct SavedSmtp {
  SmtpSettings smtp;  // password empty: see `sealed_password`
  std::string sealed_password;
};

// What an administrator saved, or nullopt.
std::optional<SavedSmtp> saved_smtp(Conn& c);
void save_smtp(Conn& c, const SavedSmtp& s);
void clear_smtp(Conn& c);

// The mail server in effect: the environment's, else the saved one with its password opened.
// A saved password that no longer opens (the key file was replaced) leaves it unset.
std::optional<SmtpSettings> effective_smtp(Conn& c, const std::filesystem::path& data_dir);

}  // namespace velora::team
