#pragma once
// The server's backup of the team's data: one JSON document of every table, read in one
// transaction on a connection of its own, so the server keeps answering while it is written
// and the copy is one consistent moment. Secrets stay out of it: sessions, sign-in challenges,
// codes, password hashes, second-factor secrets, computer fingerprints and the mail settings.
//
// {"format": "velora-team-backup", "version": 1, "created_at": ms,
//  "counts": {"boards": n, "items": n},
//  "tables": {name: {"columns": [...], "rows": [[...], ...]}}}
// A BLOB cell is {"base64": text}.
#include <cstdint>
#include <filesystem>
#include <string>

namespace velora::team {

struct BackupFile {
  int64_t bytes = 0;
  std::string sha256;  // lower-case hex of the file's bytes
  int64_t boards = 0;  // projects not deleted
  int64_t items = 0;   // their items not deleted
};

// Writes the backup of the database at `db_path` to `dest` (readable by the user alone; it
// appears only once complete). Throws velora::Error with the reason.
BackupFile write_team_backup(const std::filesystem::path& db_path,
                             const std::filesystem::path& dest, int64_t now_ms);

}  // namespace velora::team
