// velora-nexa: the desktop program. Sets up the backend, then shows the window; a set-up
// failure is shown in a message box (or on standard error without a display) and ends the
// program with code 1.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "core/messages.h"
#include "host/gtk/desktop_host.h"
#include "host/gtk/secret_store.h"
#include "main/host_services.h"
#include "main/setup.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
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
  opts.import_local = local_dir.has_value();
  auto setup = velora::setup_app(opts, velora::host_services(), &events);
  if (auto* f = std::get_if<velora::FatalError>(&setup)) return fatal(display, f->title, f->text);
  auto app = std::move(std::get<std::unique_ptr<velora::App>>(setup));

  if (!display) {
    std::fprintf(stderr, "velora-nexa: cannot open the display\n");
    return 1;  // the backend stops its workers and closes the database on the way out
  }
  app->ctx.credentials = std::make_shared<velora::SecretServiceStore>();

  // Tests only: the file the window writes its bridge report and snapshot to.
  const char* report = std::getenv("VELORA_NEXA_TEST_REPORT");
  {
    velora::DesktopHost host(*app, events, report ? report : "");
    host.show();
    gtk_main();
  }
  return 0;
}
