// velora-nexa: the desktop program. The window's page starts loading while the backend sets up
// on a thread of its own; the window shows once the page has drawn. A set-up failure is shown
// in a message box (or on standard error without a display) and ends the program with code 1.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "core/messages.h"
#include "host/gtk/desktop_host.h"
#include "host/gtk/secret_store.h"
#include "main/host_services.h"
#include "main/legacy_import.h"
#include "main/setup.h"

namespace {

using SetupResult = std::variant<std::unique_ptr<velora::App>, velora::FatalError>;

int fatal(bool display, const std::string& title, const std::string& text) {
  if (!display) {
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    return 1;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return 1;
}

// Set-up's outcome, handed from its thread to the main loop.
struct Startup {
  velora::DesktopHost* host = nullptr;
  SetupResult result;
  std::unique_ptr<velora::App> app;
  int exit_code = 0;
};

gboolean backend_ready(gpointer data) {
  auto* s = static_cast<Startup*>(data);
  if (auto* f = std::get_if<velora::FatalError>(&s->result)) {
    s->host->close();
    s->exit_code = fatal(true, f->title, f->text);
    return G_SOURCE_REMOVE;
  }
  s->app = std::move(std::get<std::unique_ptr<velora::App>>(s->result));
  s->app->ctx.credentials = std::make_shared<velora::SecretServiceStore>();
  s->host->attach(*s->app);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t started_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  velora::prefer_plain_drawing_without_gpu();
  g_set_prgname("velora-nexa");
  g_set_application_name("Velora Nexa");
  const bool display = gtk_init_check(&argc, &argv);

  const auto data_dir = velora::default_data_dir();
  if (!data_dir) return fatal(display, "Velora Nexa", std::string(velora::msg::kNoAppDataDir));
  const auto local_dir = velora::default_local_dir();

  velora::MainLoopEvents events;  // outlives the backend, whose workers emit into it
  velora::SetupOptions opts;
  opts.paths.data_dir = *data_dir;
  opts.paths.local_dir = local_dir.value_or(std::filesystem::path());

  if (!display) {
    opts.import_local = local_dir.has_value();
    auto setup = velora::setup_app(opts, velora::default_services(), &events);
    if (auto* f = std::get_if<velora::FatalError>(&setup)) return fatal(false, f->title, f->text);
    std::fprintf(stderr, "velora-nexa: cannot open the display\n");
    return 1;  // the backend stops its workers and closes the database on the way out
  }

  // The web view keeps its storage in the local folder, so that folder's one-time import runs
  // before the view starts; set-up then finds it done.
  if (local_dir) velora::import_legacy_data(*local_dir);
  opts.import_local = false;

  // Tests only: the file the window writes its bridge report and snapshot to, and a hold on
  // set-up until the window is shown and the page's first command waits for the backend.
  const char* report = std::getenv("VELORA_NEXA_TEST_REPORT");
  const bool hold = report && std::getenv("VELORA_NEXA_TEST_HOLD_SETUP");
  Startup startup;
  std::promise<void> released;  // outlives the window, which may release it as it goes
  std::future<void> held;
  {
    velora::DesktopHost host(events, report ? report : "", started_ms,
                             local_dir ? *local_dir : *data_dir / "webview");
    startup.host = &host;
    if (hold) {
      held = released.get_future();
      host.hold_setup([&released] { released.set_value(); });
    }
    host.load();
    std::thread setup([&] {
      if (held.valid()) held.wait();
      startup.result = velora::setup_app(opts, velora::host_services(), &events);
      g_idle_add(&backend_ready, &startup);
    });
    gtk_main();
    setup.join();
    // A set-up that ended after the window closed still hands over its backend, to close it.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  return startup.exit_code;
}
