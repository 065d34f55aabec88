#pragma once
// Secrets the server must read back (the saved SMTP password, authenticator secrets) are kept
// sealed under a key in the data folder, so neither the database nor a backup of it holds them
// in clear.
#include <filesystem>
#include <optional>
#include <string>

namespace velora::team {

// AES-256-GCM under the folder's key, created on first use (0600); base64 of nonce, text, tag.
std::string seal_secret(const std::filesystem::path& data_dir, const std::string& plain);
// nullopt when the text was not sealed under this folder's key.
std::optional<std::string> open_secret(const std::filesystem::path& data_dir,
                                       const std::string& sealed);

}  // namespace velora::team
