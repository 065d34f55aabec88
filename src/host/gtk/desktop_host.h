#pragma once
// The desktop window: one GTK window with a WebKitGTK web view that loads the embedded front
// end from the velora:// scheme and reaches the backend through a script-message handler.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/services.h"
#include "main/setup.h"

namespace velora {

// Backend events, from any thread, handed to the page on the main loop.
class MainLoopEvents final : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override;
  void attach(WebKitWebView* view) { view_ = view; }  // main thread only

 private:
  static gboolean deliver(gpointer data);
  WebKitWebView* view_ = nullptr;
};

class DesktopHost {
 public:
  // `report` (tests only): where to write what the page reported once it has been through
  // the bridge; empty for a normal run.
  DesktopHost(App& app, MainLoopEvents& events, std::string report);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  void show();

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  Json run_native(const std::string& op, const Json& args, WebKitScriptMessageReply* reply,
                  JSCContext* js);

  // Test report: polls the page until its probe is done, then snapshots and closes.
  static gboolean poll_report(gpointer self);

  App& app_;
  MainLoopEvents& events_;
  std::string report_;
  std::vector<std::string> commands_seen_;
  bool event_sent_ = false;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
};

}  // namespace velora
