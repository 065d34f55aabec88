#pragma once
// The desktop window: one GTK window with a WebKitGTK web view that loads the embedded front
// end from the velora:// scheme and reaches the backend through a script-message handler.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/services.h"
#include "dispatch/apart_commands.h"
#include "main/setup.h"

namespace velora {

class PendingReply;

// With no GPU render node, WebKit's GL path runs on a software rasterizer: its start-up probe
// of the display costs the window's first paint more than a tenth of a second and draws nothing
// faster, so WebKit is told to draw into plain shared memory. A setting the user made is kept.
// Call before any thread starts: it may set an environment variable.
void prefer_plain_drawing_without_gpu();

// Backend events, from any thread, handed to the page on the main loop.
class MainLoopEvents final : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override;
  void attach(WebKitWebView* view) { view_ = view; }  // main thread only

 private:
  static gboolean deliver(gpointer data);
  WebKitWebView* view_ = nullptr;
};

// The window and its page start before the backend is ready: the page loads while the backend
// sets up, its commands wait until attach(), and the window is shown once the page has drawn
// its first content, so it never shows blank.
class DesktopHost {
 public:
  // `report` (tests only): where to write what the page reported once it has been through
  // the bridge; empty for a normal run. `started_ms`: when the program started.
  // `local`: the folder the web view keeps its storage in.
  DesktopHost(MainLoopEvents& events, std::string report, int64_t started_ms,
              const std::filesystem::path& local);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Starts loading the page; the window stays hidden until the page has content.
  void load();
  // The backend is ready: the commands that waited for it run now, in order.
  void attach(App& app);
  // The backend could not start: the window goes away without having been shown.
  void close();
  // Tests only: `release` runs once the window is shown and a command of the page waits for
  // the backend, or once the window has gone, so that set-up can be held back until then.
  void hold_setup(std::function<void()> release);

 private:
  struct WaitingCall;

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_content_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  static gboolean show_anyway(gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  // `why`: what showed it, for the test report.
  void show_window(const char* why);
  void release_if_ready();
  void run_command(const std::string& cmd, const Json& args, std::unique_ptr<PendingReply> reply);
  Json run_native(const std::string& op, const Json& args, WebKitScriptMessageReply* reply,
                  JSCContext* js);

  // Test report: polls the page until its probe is done, then snapshots and closes.
  static gboolean poll_report(gpointer self);

  App* app_ = nullptr;
  // Commands that wait on an outside service; their answers come back on the main loop.
  std::unique_ptr<ApartCommands> apart_;
  MainLoopEvents& events_;
  std::string report_;
  int64_t started_ms_;
  int64_t shown_ms_ = 0;
  int64_t backend_ms_ = 0;
  std::string shown_by_;
  guint fallback_ = 0;
  std::vector<WaitingCall> waiting_;
  size_t waited_ = 0;  // commands that waited for the backend, for the test report
  std::function<void()> release_;
  std::vector<std::string> commands_seen_;
  bool event_sent_ = false;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
};

}  // namespace velora
