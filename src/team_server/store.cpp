#include "team_server/store.h"

#include <sys/stat.h>

#include "core/error.h"
#include "main/setup.h"

namespace velora::team::schema {
extern const std::string_view team;
}  // namespace velora::team::schema

namespace velora::team {

namespace fs = std::filesystem;

std::unique_ptr<Store> Store::open(const fs::path& data_dir) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) throw Error("cannot create " + data_dir.string() + ": " + ec.message());
  ::chmod(data_dir.c_str(), 0700);
  const fs::path db_path = data_dir / "team.db";
  // New files (the database, its journal and shared memory) are the user's alone.
  const mode_t old_mask = ::umask(077);
  std::unique_ptr<Conn> conn;
  try {
    conn = prepare_database(db_path);
    conn->exec(schema::team);
  } catch (...) {
    ::umask(old_mask);
    throw;
  }
  ::umask(old_mask);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path p = db_path.string() + suffix;
    if (fs::exists(p)) ::chmod(p.c_str(), 0600);
  }
  return std::make_unique<Store>(std::move(conn));
}

void Store::clear_team_tables() {
  write([](Conn& c) {
    c.exec(
        "DELETE FROM team_board_changes; DELETE FROM team_members; DELETE FROM team_workspaces;"
        "DELETE FROM team_banned_emails; DELETE FROM team_reset_codes;"
        "DELETE FROM team_recovery_codes; DELETE FROM team_challenges; DELETE FROM team_devices;"
        "DELETE FROM team_sessions; DELETE FROM team_users; DELETE FROM team_company;");
  });
}

}  // namespace velora::team
