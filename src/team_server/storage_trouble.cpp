/*
 * Sorts failures into storage trouble in two ways: by substrings of an error text, and by looking
 * at the data folder itself with statvfs and access.
 */
#include "team_server/storage_trouble.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include "team_server/messages.h"

namespace velora::team {

std::optional<StorageTrouble> storage_trouble(std::string_view text) {
  const auto has = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
  // The full-disk test comes first, so a text that names both a full disk and an I/O error is
  // answered 507.
  if (has("database or disk is full") || has("No space left") || has("disk quota")) {
    return StorageTrouble{507, msg::kStorageFull, "its disk is full"};
  }
  if (has("readonly database") || has("Read-only file system") || has("disk I/O error") ||
      has("unable to open database file") || has("access permission denied") ||
      has("Permission denied")) {
    return StorageTrouble{503, msg::kStorageReadOnly, "it cannot be written"};
  }
  return std::nullopt;
}

std::optional<std::string> folder_trouble(const std::filesystem::path& data_dir) {
  struct statvfs fs {};
  // If statvfs fails, the code falls through to the access check. f_bavail counts the blocks free
  // to unprivileged users, so 0 means full even if a root reserve remains.
  if (::statvfs(data_dir.c_str(), &fs) == 0) {
    if (fs.f_flag & ST_RDONLY) return "it is on a read-only file system";
    if (fs.f_bavail == 0) return "its disk is full";
  }
  if (::access(data_dir.c_str(), W_OK) != 0) return "it cannot be written";
  return std::nullopt;
}

}  // namespace velora::team
