/*
 * Brings the backend up at start: it finds XDG-style folders, runs the legacy import, opens the
 * database and brings its schema forward, fills in default views on existing boards, and builds
 * the App with its checkpointer and, when asked, its worker threads. setup_app drives that order.
 * prepare_database holds every database step on one connection and throws Error, which setup_app
 * turns into a FatalError for the host. App's destructor undoes the work in reverse: workers
 * first, then the checkpointer, then the connection.
 */
#include "main/setup.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"
#include "core/search_index.h"
#include "main/legacy_import.h"
#include "main/sweeper_thread.h"

namespace velora::schema {
extern const std::string_view schema_v1, settings, notes, programmes, indexes, baselines_raid,
    shares, shares_columns;
}

namespace velora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppId = "com.velora.nexa";

// A variable counts only when it holds an absolute path; otherwise HOME plus the fallback is used.
// With XDG_DATA_HOME unset and HOME=/home/u, default_data_dir gives /home/u/.local/share followed
// by kAppId. A relative value in either variable counts as unset.
std::optional<fs::path> xdg_dir(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && v[0] == '/') return fs::path(v) / kAppId;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return fs::path(home) / fallback / kAppId;
  }
  return std::nullopt;
}

enum class OnError { Ignore, Fatal };
struct Migration {
  bool batch;  // a script run as one batch, else one statement
  std::string_view sql;
  OnError on_error;
};

// The whole list runs, top to bottom, at every start, and nothing records which entries already
// ran. Each entry must therefore do nothing the second time (IF NOT EXISTS) or fail in a way its
// Ignore setting swallows, as ADD COLUMN does once the column exists. Each table script comes
// before the ALTERs on its table.
std::vector<Migration> migrations() {
  using enum OnError;
  return {
      {false, "ALTER TABLE audit ADD COLUMN undone INTEGER NOT NULL DEFAULT 0", Ignore},
      // The entry whose rules wrote this one; undoing that entry undoes this one with it.
      {false, "ALTER TABLE audit ADD COLUMN cause INTEGER", Ignore},
      {false, "ALTER TABLE people ADD COLUMN board_id TEXT", Ignore},
      {true, schema::settings, Fatal},
      {false, "ALTER TABLE boards ADD COLUMN password_hash TEXT", Ignore},
      {true, schema::notes, Fatal},
      {false, "ALTER TABLE notes ADD COLUMN repeat TEXT NOT NULL DEFAULT ''", Ignore},
      {true, schema::programmes, Fatal},
      {false, "ALTER TABLE programmes ADD COLUMN description TEXT NOT NULL DEFAULT ''", Ignore},
      {false, "ALTER TABLE programmes ADD COLUMN archived INTEGER NOT NULL DEFAULT 0", Ignore},
      {false, "ALTER TABLE boards ADD COLUMN password_hash TEXT", Ignore},
      {true, schema::indexes, Ignore},
      {true, schema::baselines_raid, Ignore},
      {false, "ALTER TABLE people ADD COLUMN rate REAL NOT NULL DEFAULT 0", Ignore},
      {false, "ALTER TABLE boards ADD COLUMN budget REAL NOT NULL DEFAULT 0", Ignore},
      {false, "ALTER TABLE boards ADD COLUMN currency TEXT NOT NULL DEFAULT 'GBP'", Ignore},
      {false, "ALTER TABLE baseline_items ADD COLUMN status TEXT", Ignore},
      {false, "ALTER TABLE baseline_items ADD COLUMN fields TEXT", Ignore},
      {false, "CREATE INDEX IF NOT EXISTS idx_views_board ON views_(board_id)", Ignore},
      // The schedule reads every link of a board: this index answers that without the table.
      {false, "CREATE INDEX IF NOT EXISTS idx_deps_links ON deps(pred_id, succ_id, type, lag)",
       Ignore},
      // The cascade after an edit reads the links into each follower.
      {false, "CREATE INDEX IF NOT EXISTS idx_deps_into ON deps(succ_id, pred_id, type, lag)",
       Ignore},
  };
}

// A batch entry goes through exec, which takes a script of several statements; the others are
// prepared and run as one statement. An Ignore failure moves on to the next entry, and a Fatal one
// ends start-up through prepare_database.
void run_migrations(Conn& c) {
  for (const Migration& m : migrations()) {
    try {
      if (m.batch) {
        c.exec(m.sql);
      } else {
        c.prepare(m.sql).run();
      }
    } catch (const Error&) {
      if (m.on_error == OnError::Fatal) throw;
    }
  }
}

void insert_view(Conn& c, const std::string& board_id, std::string_view name, std::string_view kind,
                 double pos) {
  c.execute("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES (?1,?2,?3,?4,'{}',?5)",
            new_id(), board_id, name, kind, pos);
}

std::vector<std::string> board_ids(Conn& c, std::string_view sql, std::string_view kind = {}) {
  std::vector<std::string> ids;
  Stmt st = c.prepare(sql);
  if (!kind.empty()) st.bind(1, kind);
  for_each_row(st, [&](Stmt& row) { ids.push_back(row.text(0)); });
  return ids;
}

// Adds the four newer kinds to every live board that lacks them, after its last view.
void first_default_view_pass(Conn& c) {
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"contacts", "Contacts"},
      {"raid", "RAID"},
      {"baselines", "Baselines"},
      {"shareable", "Shareable Project"}};
  // Each kind is queried on its own, so a failing query skips only that kind and the other three
  // are still added.
  for (const auto& [kind, name] : kKinds) {
    std::vector<std::string> ids;
    try {
      ids = board_ids(c,
                      "SELECT b.id FROM boards b WHERE b.deleted_at IS NULL AND NOT EXISTS "
                      "(SELECT 1 FROM views_ v WHERE v.board_id = b.id AND v.kind = ?1)",
                      kind);
    } catch (const Error&) {
      continue;
    }
    for (const auto& id : ids) {
      // The new view goes one past the board's highest position: views at 0 through 4 give 5.0.
      // When the query gives no value, 99.0 is used.
      const double pos =
          try_scalar<double>(
              c, "SELECT COALESCE(MAX(pos), 0.0) + 1.0 FROM views_ WHERE board_id = ?1", id)
              .value_or(99.0);
      try {
        insert_view(c, id, name, kind, pos);
      } catch (const Error&) {
      }
    }
  }
}

// Gives a board that still has at most two views the whole default set it lacks.
void second_default_view_pass(Conn& c) {
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"table", "Main Table"},    {"kanban", "Kanban"},
      {"timeline", "Timeline"},   {"calendar", "Calendar"},
      {"workload", "Workload"},   {"contacts", "Contacts"},
      {"raid", "RAID"},           {"baselines", "Baselines"},
      {"dashboard", "Dashboard"}, {"shareable", "Shareable Project"}};
  std::vector<std::string> ids;
  try {
    ids = board_ids(c,
                    "SELECT b.id FROM boards b WHERE b.deleted_at IS NULL AND (SELECT COUNT(*) "
                    "FROM views_ v WHERE v.board_id = b.id) <= 2");
  } catch (const Error&) {
    return;
  }
  for (const auto& id : ids) {
    int pos = 0;
    for (const auto& [kind, name] : kTable) {
      // The position is the index in kTable. On a board with no views, table lands at 0, kanban at
      // 1 and shareable at 9.
      const double p = pos++;
      try {
        Stmt st = c.prepare("SELECT COUNT(*) FROM views_ WHERE board_id = ?1 AND kind = ?2");
        st.bind_all(id, kind);
        // A kind the board already has, or a count that gives no row, is skipped. An insert
        // failure below is swallowed, so the remaining kinds still get their turn.
        if (!st.step() || st.i64(0) != 0) continue;
      } catch (const Error&) {
        continue;
      }
      try {
        insert_view(c, id, name, kind, p);
      } catch (const Error&) {
      }
    }
  }
}

void ensure_shares(Conn& c) {
  c.exec(schema::shares);
  bool has_key = false;
  Stmt st = c.prepare("PRAGMA table_info(shares)");
  while (st.step()) {
    if (st.text(1) == "enc_key_hex") has_key = true;
  }
  if (!has_key) c.exec(schema::shares_columns);
}

}  // namespace

std::optional<fs::path> default_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> default_local_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

FatalError fatal_error(const std::string& error, const fs::path& db_path) {
  std::string text(msg::kFatalText);
  auto put = [&text](std::string_view key, const std::string& value) {
    const auto at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
  };
  put("{error}", error);
  put("{path}", db_path.string());
  return {std::string(msg::kFatalTitle), text};
}

// Connection settings come before any schema statement, and the base schema before the migrations
// that alter it. Only a failing search-index upgrade is swallowed; any other Error leaves before
// the connection is returned.
std::unique_ptr<Conn> prepare_database(const fs::path& db_path) {
  auto c = Conn::open(db_path.string());
  c->exec(kConnectionSettings);
  c->exec(schema::schema_v1);
  run_migrations(*c);
  first_default_view_pass(*c);
  second_default_view_pass(*c);
  ensure_shares(*c);
  try {
    upgrade_search_index(*c);
  } catch (const Error&) {
    // tried again at the next start
  }
  return c;
}

// ---- Workers

void Workers::start(const AppPaths& paths, const Services& services, EventSink& events) {
  // The sweeper is given the file path, not this connection, and opens its own.
  sweeper_ = start_automation_sweeper(paths.db_path().string(), services.runner, events);
  auto update_check = services.update_check;
  // paths and the update checker are captured by value, events by reference. The sink must
  // therefore outlive the thread, and App's destructor makes sure of this by joining the threads
  // before its members go.
  update_check_ = std::jthread([paths, update_check, &events](std::stop_token stop) {
    update_check->startup_check(paths, events, stop);
  });
}

// Each thread is asked to stop and then joined, the sweeper first. A thread never started, or
// already joined, is not joinable and is passed over, so the second call from ~Workers after ~App
// does nothing.
void Workers::stop() {
  for (std::jthread* t : {&sweeper_, &update_check_}) {
    if (t->joinable()) {
      t->request_stop();
      t->join();
    }
  }
}

App::~App() {
  // The workers use the event sink and the database file, so they end before anything they touch
  // is torn down.
  workers.stop();
  // Stopped first, so that the command connection closes last and checkpoints as it closes.
  checkpointer.stop();
  ctx.db = nullptr;
  db.reset();
}

std::variant<std::unique_ptr<App>, FatalError> setup_app(const SetupOptions& opts,
                                                         Services services, EventSink* events) {
  // A whole board's bundle is tens of megabytes of text: served from the heap and kept there
  // when freed, the next one reuses those pages instead of faulting in fresh ones each time.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  // Freed memory at the top of the heap goes back to the system only past 1 GiB (1 << 30).
  // Allocations under 512 MiB (512 << 20) come from the heap rather than from mmap.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  const AppPaths& paths = opts.paths;
  // Both imports run before the folder is made and the database opened. The local folder is
  // imported only when asked and when one exists.
  import_legacy_data(paths.data_dir);
  if (opts.import_local && !paths.local_dir.empty()) import_legacy_data(paths.local_dir);
  std::error_code ec;
  // The folder is made private only when this call created it; an existing folder keeps its
  // permissions.
  if (!fs::exists(paths.data_dir, ec) && fs::create_directories(paths.data_dir, ec)) {
    ::chmod(paths.data_dir.c_str(), 0700);
  }

  std::unique_ptr<Conn> conn;
  try {
    conn = prepare_database(paths.db_path());
  } catch (const Error& e) {
    conn.reset();
    return fatal_error(e.what(), paths.db_path());
  }

  auto app = std::make_unique<App>();
  app->checkpointer.attach(*conn);
  app->checkpointer.start(paths.db_path().string());
  app->db = std::make_unique<DbState>(std::move(conn));
  app->ctx.paths = paths;
  app->ctx.db = app->db.get();
  app->ctx.services = std::move(services);
  // Without a host sink the App's own NullEventSink is used, so ctx.events is never null.
  app->ctx.events = events ? events : &app->null_events;
  // The workers get ctx.services, because services itself has been moved from by then.
  if (opts.start_workers) app->workers.start(paths, app->ctx.services, *app->ctx.events);
  return app;
}

}  // namespace velora
