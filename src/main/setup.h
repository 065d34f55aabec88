#pragma once
// Start-up: the folders, the one-time import, the database with its schema and migrations,
// the default views, and the worker threads. Hosts call this once and own what it returns.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/services.h"
#include "core/wal_checkpointer.h"
#include "dispatch/command.h"

namespace velora {

// The roaming and local folders of the guide's XDG stand-ins; nullopt when there is no home.
std::optional<std::filesystem::path> default_data_dir();
std::optional<std::filesystem::path> default_local_dir();

// What the host shows before exiting with code 1.
struct FatalError {
  std::string title;
  std::string text;
};
FatalError fatal_error(const std::string& error, const std::filesystem::path& db_path);

// The two background threads; stopped and joined before the program exits.
class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { stop(); }
  void start(const AppPaths& paths, const Services& services, EventSink& events);
  void stop();

 private:
  std::jthread sweeper_;
  std::jthread update_check_;
};

// A running backend: the context handed to every command, its database state and threads.
class App {
 public:
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  AppContext ctx;
  std::unique_ptr<DbState> db;
  // Runs for every backend, with or without the workers: it keeps checkpoints off the commits.
  WalCheckpointer checkpointer;
  Workers workers;
  NullEventSink null_events;
};

// The database steps alone (open to share-link table) on one connection; throws Error.
std::unique_ptr<Conn> prepare_database(const std::filesystem::path& db_path);

struct SetupOptions {
  AppPaths paths;
  bool import_local = true;   // the local folder's import runs only where there is one
  bool start_workers = true;  // tests may leave the threads out
};

// Runs set-up in order; on a database failure answers the fatal error instead.
std::variant<std::unique_ptr<App>, FatalError> setup_app(const SetupOptions& opts,
                                                         Services services, EventSink* events);

}  // namespace velora
