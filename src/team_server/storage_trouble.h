#pragma once
// Failures of the server's storage (a full disk, a folder that cannot be written) told apart
// from other failures, so that they are answered with a sentence that says so: 507 for a full
// disk, 503 for storage that cannot be written.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velora::team {

struct StorageTrouble {
  int status;                 // 507 full, 503 cannot be written
  std::string_view sentence;  // the answer's error
  std::string_view reason;    // what is wrong, for a log line or a start message
};

// The trouble an error text (SQLite's, or the system's) names; nullopt for any other failure.
std::optional<StorageTrouble> storage_trouble(std::string_view error_text);

// Why the data folder cannot hold the database, looked at on the disk itself: full, read-only
// or not writable; nullopt when nothing is seen wrong.
std::optional<std::string> folder_trouble(const std::filesystem::path& data_dir);

}  // namespace velora::team
