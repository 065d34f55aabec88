#include "team_server/store.h"

#include <sys/stat.h>

#include "core/error.h"
#include "main/setup.h"
#include "team_server/storage_trouble.h"

namespace velora::team::schema {
extern const std::string_view team;
}  // namespace velora::team::schema

namespace velora::team {

namespace fs = std::filesystem;

namespace {

// The change log is written by triggers, so that whatever a command handler changes (its
// rules' actions and cascades included) is logged in the same transaction. They are TEMP
// triggers of the server's one connection: every write goes through it, and the database
// file holds nothing that needs this program to open it. The writer of a request sets
// temp.team_actor (who, and when) inside its transaction.
constexpr std::string_view kChangeTriggers = R"sql(
CREATE TEMP TABLE IF NOT EXISTS team_actor (user_id TEXT, at INTEGER NOT NULL DEFAULT 0);
)sql";

// One logged change: raises the board's seq and appends the row. B is the board id, I the
// entity id, K the kind.
std::string log_change(std::string_view b, std::string_view kind, std::string_view i) {
  std::string s;
  s += "UPDATE team_boards SET seq = seq + 1 WHERE board_id = ";
  s += b;
  s += "; INSERT INTO team_board_changes (board_id, seq, kind, data, user_id, at) SELECT "
       "board_id, seq, '";
  s += kind;
  s += "', ";
  s += i;
  s += ", (SELECT user_id FROM temp.team_actor LIMIT 1), "
       "COALESCE((SELECT at FROM temp.team_actor LIMIT 1), 0) FROM team_boards WHERE "
       "board_id = ";
  s += b;
  s += ";";
  return s;
}

struct Watched {
  const char* table;
  const char* kind;
  const char* board;      // the board of NEW (OLD for deletes: "ROW" is replaced)
  const char* id;         // the entity id
  const char* update_of;  // the columns whose change is logged
  bool deletes;
};

// The table names and expressions are this list's own constants.
constexpr Watched kWatched[] = {
    {"boards", "board", "ROW.id", "ROW.id",
     "name, icon, color, kind, description, archived, deleted_at", false},
    {"groups_", "group", "ROW.board_id", "ROW.id", "title, color, pos, collapsed", true},
    {"columns_", "column", "ROW.board_id", "ROW.id", "title, type, settings, pos, width, hidden",
     true},
    {"items", "item", "ROW.board_id", "ROW.id", "name, group_id, parent_id, pos, deleted_at", true},
    {"cells", "cell", "(SELECT board_id FROM main.items WHERE id = ROW.item_id)",
     "ROW.item_id || char(9) || ROW.column_id", "value", true},
    {"deps", "dep", "(SELECT board_id FROM main.items WHERE id = ROW.pred_id)", "ROW.id",
     "pred_id, succ_id, type, lag", true},
    {"views_", "view", "ROW.board_id", "ROW.id", "name, kind, config, pos", true},
    {"automations", "automation", "ROW.board_id", "ROW.id",
     "name, \"trigger\", conditions, actions, enabled", true},
    {"contacts", "contact", "ROW.board_id", "ROW.id",
     "name, role, company, email, phone, notes, pos", true},
    {"raid", "raid", "ROW.board_id", "ROW.id",
     "kind, title, description, owner, impact, likelihood, status, mitigation, due, pos", true},
    {"baselines", "baseline", "ROW.board_id", "ROW.id", "name, note", true},
    {"updates_", "update", "(SELECT board_id FROM main.items WHERE id = ROW.item_id)", "ROW.id",
     "body", true},
};

std::string replace_row(std::string s, std::string_view row) {
  for (size_t at = s.find("ROW."); at != std::string::npos; at = s.find("ROW.", at)) {
    s.replace(at, 3, row);
  }
  return s;
}

void create_change_triggers(Conn& c) {
  c.exec(kChangeTriggers);
  for (const Watched& w : kWatched) {
    const std::string name = std::string("team_log_") + w.table;
    const std::string insert = log_change(w.board, w.kind, w.id);
    std::string sql;
    sql += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_i AFTER INSERT ON main." + w.table +
           " BEGIN " + replace_row(insert, "NEW") + " END;";
    sql += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_u AFTER UPDATE OF " + w.update_of +
           " ON main." + w.table + " BEGIN " + replace_row(insert, "NEW") + " END;";
    if (w.deletes) {
      sql += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_d AFTER DELETE ON main." + w.table +
             " BEGIN " + replace_row(insert, "OLD") + " END;";
    }
    c.exec(sql);
  }
}

}  // namespace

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
    // Challenges live minutes: a table made before account set-up is remade with its stages.
    {
      Stmt st = conn->prepare(
          "SELECT 1 FROM sqlite_master WHERE name = 'team_challenges' AND sql NOT LIKE "
          "'%''account''%'");
      const bool stale = st.step();
      st = Stmt();
      if (stale) conn->exec("DROP TABLE team_challenges");
    }
    conn->exec(schema::team);
    create_change_triggers(*conn);
  } catch (const Error& e) {
    ::umask(old_mask);
    // Said as what is wrong with the folder, when that is what failed.
    const auto trouble = storage_trouble(e.what());
    const auto seen = folder_trouble(data_dir);
    if (seen) throw Error(*seen + " (" + e.what() + ")");
    if (trouble) throw Error(std::string(trouble->reason) + " (" + e.what() + ")");
    throw;
  } catch (...) {
    ::umask(old_mask);
    throw;
  }
  ::umask(old_mask);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path p = db_path.string() + suffix;
    if (fs::exists(p)) ::chmod(p.c_str(), 0600);
  }
  return std::make_unique<Store>(std::move(conn), db_path);
}

Store::Store(std::unique_ptr<Conn> conn, const fs::path& db_path) : db_(std::move(conn)) {
  checkpointer_.attach(*db_.lock(), WalCheckpointer::kPages);
  checkpointer_.start(db_path.string());
}

namespace {
thread_local JoinedWrites* joined_here = nullptr;
thread_local StoreTurn* turn_here = nullptr;
}  // namespace

StoreTurn::StoreTurn(Store& store) : store_(store), outer_(turn_here) {
  // Whoever holds the store already keeps what waits for its commit.
  if (JoinedWrites::here(store) || store.db_.held_here()) return;
  lease_.emplace(store.db_.lock());
  turn_here = this;
}

StoreTurn::~StoreTurn() {
  if (!lease_) return;
  turn_here = outer_;
  lease_.reset();
  auto after = std::move(after_);
  for (auto& f : after) {
    try {
      f();
    } catch (const std::exception&) {
      // What announces a committed write cannot undo it; the next write announces again.
    }
  }
}

StoreTurn* StoreTurn::here(const Store& store) {
  StoreTurn* t = turn_here;
  return t && &t->store_ == &store ? t : nullptr;
}

JoinedWrites::JoinedWrites(Store& store) : store_(store), outer_(joined_here) {
  joined_here = this;
}

JoinedWrites::~JoinedWrites() {
  joined_here = outer_;
  lease_.reset();  // the lease rolls back a transaction left open
}

JoinedWrites* JoinedWrites::here(const Store& store) {
  JoinedWrites* j = joined_here;
  return j && &j->store_ == &store && !j->left_ ? j : nullptr;
}

void JoinedWrites::begin() {
  if (lease_) {
    // A failed write can end the transaction (SQLite rolls back on a full disk, say): what the
    // request wrote before is gone, so nothing after it may commit on its own.
    if (!(*lease_)->in_transaction()) throw Error("the request's earlier writes were undone");
    return;
  }
  DbState::Lease lease = store_.db_.lock();
  lease->exec("BEGIN IMMEDIATE");
  lease_.emplace(std::move(lease));
}

void JoinedWrites::commit(const std::function<void(Conn&)>& keep) {
  if (!lease_) return finish();
  Conn& c = **lease_;
  try {
    if (!c.in_transaction()) throw Error("the request's writes were undone");
    if (keep) keep(c);
    c.exec("COMMIT");
  } catch (...) {
    rollback();
    throw;
  }
  lease_.reset();
  finish();
}

void JoinedWrites::rollback() {
  after_.clear();
  lease_.reset();
}

void JoinedWrites::finish() {
  auto after = std::move(after_);
  after_.clear();
  for (auto& f : after) f();
}

void JoinedWrites::leave(Store& store) {
  JoinedWrites* j = here(store);
  if (!j) return;
  j->commit(nullptr);
  j->left_ = true;
}

void Store::after_commit(std::function<void()> f) {
  JoinedWrites* j = JoinedWrites::here(*this);
  if (j && j->open()) {
    j->after_.push_back(std::move(f));
  } else if (StoreTurn* t = StoreTurn::here(*this)) {
    t->after_.push_back(std::move(f));
  } else {
    f();
  }
}

void Store::clear_team_tables() {
  write([](Conn& c) {
    c.exec(
        "DELETE FROM team_boards; DELETE FROM team_board_members; DELETE FROM team_checkouts;"
        "DELETE FROM team_board_docs; DELETE FROM team_scrum_docs;"
        "DELETE FROM team_prefs; DELETE FROM team_settings; DELETE FROM team_files;"
        "DELETE FROM team_note_owners; DELETE FROM team_notes_due; DELETE FROM team_templates;"
        "DELETE FROM team_hidden_builtins; DELETE FROM team_doc_templates; DELETE FROM team_roster;"
        "DELETE FROM team_forum_threads; DELETE FROM team_forum_votes;"
        "DELETE FROM team_forum_moderators; DELETE FROM team_jobs;"
        "DELETE FROM team_access_requests; DELETE FROM team_workspace_details;"
        "DELETE FROM team_audit; DELETE FROM team_device_revocations; DELETE FROM team_sign_ins;"
        "DELETE FROM team_covers; DELETE FROM team_cover_images;"
        "DELETE FROM team_backups; DELETE FROM team_kept_answers;"
        "DELETE FROM boards;"
        "DELETE FROM team_chat_channels; DELETE FROM team_chat_members;"
        "DELETE FROM team_chat_messages; DELETE FROM team_chat_reactions;"
        "DELETE FROM team_chat_mentions;"
        "DELETE FROM people; DELETE FROM templates; DELETE FROM search; DELETE FROM notes;"
        "DELETE FROM programmes; DELETE FROM raid; DELETE FROM raid_updates;"
        "DELETE FROM contacts; DELETE FROM baselines; DELETE FROM baseline_items;"
        "DELETE FROM team_board_changes; DELETE FROM team_members; DELETE FROM team_workspaces;"
        "DELETE FROM team_banned_emails; DELETE FROM team_reset_codes;"
        "DELETE FROM team_recovery_codes; DELETE FROM team_challenges; DELETE FROM team_devices;"
        "DELETE FROM team_sessions; DELETE FROM team_users; DELETE FROM team_company;");
  });
}

}  // namespace velora::team
