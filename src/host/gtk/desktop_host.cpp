/*
 * Runs the desktop window: a GTK window around one WebKit view whose page is served from the
 * embedded asset table under the velora scheme and talks to the host through script messages. The
 * constructor builds the view and window, load starts the page, and attach connects the backend;
 * calls that arrive before attach wait in waiting_ and run in order once it comes. The window is
 * shown by whichever comes first: the page drawing into its root, a failed load or a time-out. The
 * release given to hold_setup runs once after that. Events from any thread reach the page through
 * the main loop, and under test poll_report writes a report and a snapshot and then closes the
 * window.
 */
#include "host/gtk/desktop_host.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

#include "assets/assets.h"
#include "assets/page_scripts.h"
#include "core/messages.h"
#include "dispatch/command.h"
#include "host/native_policy.h"
#include "host/reply.h"

namespace velora {

namespace {

constexpr const char* kOrigin = "velora://localhost";
constexpr const char* kStartPage = "velora://localhost/";
constexpr const char* kProductName = "Velora Nexa";

std::string text_of(const Json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_of(const Json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

bool same_origin(std::string_view uri) {
  const std::string origin = std::string(kOrigin) + "/";
  return uri == kOrigin || uri.starts_with(origin);
}

// Each filter object gives a name and a list of extensions: "png" becomes the pattern *.png and
// "*" stays *. Entries of the wrong type are skipped.
void add_filters(GtkFileChooser* chooser, const Json& args) {
  const auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return;
  for (const Json& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_of(f, "name").c_str());
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array()) {
      for (const Json& e : *ext) {
        if (!e.is_string()) continue;
        const std::string x = e.get<std::string>();
        gtk_file_filter_add_pattern(filter, x == "*" ? "*" : ("*." + x).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// A directory becomes the starting folder. For a file, its folder is used only when the path is
// absolute; a save suggests the file's base name, and an open selects the file only when it
// exists.
void set_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  if (path.empty()) return;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  gchar* dir = g_path_get_dirname(path.c_str());
  gchar* base = g_path_get_basename(path.c_str());
  if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
  if (saving) {
    gtk_file_chooser_set_current_name(chooser, base);
  } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  g_free(dir);
  g_free(base);
}

// Opens the URI with the desktop's default handler without blocking; a failure is only written to
// standard error.
void launch_uri(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* res, gpointer) {
        GError* err = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(res, &err)) {
          std::fprintf(stderr, "velora-nexa: cannot open: %s\n", err->message);
          g_error_free(err);
        }
      },
      nullptr);
}

// Asks the file manager to show the file; opens its folder when no file manager answers.
void reveal(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  gchar* uri = g_file_get_uri(file);
  gchar* parent_uri = parent ? g_file_get_uri(parent) : g_strdup(uri);
  // This is heap-allocated because the D-Bus answer arrives after this function returns. The
  // callback takes ownership, or the string is deleted here when there is no session bus. A path
  // without a parent falls back to the file's own URI.
  auto* folder = new std::string(parent_uri);
  g_free(parent_uri);
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_error_free(err);
    launch_uri(*folder);
    delete folder;
  } else {
    const gchar* uris[] = {uri, nullptr};
    // Asks the file manager to show the item, waiting at most 5000 ms; any error opens the folder
    // instead.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
          GError* err = nullptr;
          GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
          if (r) {
            g_variant_unref(r);
          } else {
            g_error_free(err);
            launch_uri(*folder);
          }
        },
        folder);
    g_object_unref(bus);
  }
  g_free(uri);
  if (parent) g_object_unref(parent);
  g_object_unref(file);
}

// Shows the window once the page has drawn content into its root; the host's handler takes it.
constexpr const char* kContentReadyScript = R"((() => {
  const root = () => document.getElementById('root');
  const watch = new MutationObserver(() => {
    if (!root() || !root().firstElementChild) return;
    watch.disconnect();
    window.webkit.messageHandlers.veloraContentReady.postMessage(null);
  });
  watch.observe(document, { childList: true, subtree: true });
})();)";

// Milliseconds since the Unix epoch, the unit of the report's time fields.
int64_t epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// A reply to the page that may be given after the handler has returned (dialogs).
class PendingReply {
 public:
  // Takes its own references to the reply and the JS context so the page can be answered after the
  // message handler returns. Copying is deleted because each object drops those references exactly
  // once.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const Json& out) { send_text(dump(out)); }
  void send_text(const std::string& text) {
    JSCValue* v = jsc_value_new_from_json(js_, text.c_str());
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

namespace {

// An answer of a command that ran apart, handed to the main loop, where the page is answered.
struct LaterReply {
  // This is shared because the completion callback that builds it is copied. When the last owner
  // goes, the WebKit references are dropped, and send_later_reply makes that happen on the main
  // loop.
  std::shared_ptr<PendingReply> reply;
  std::string text;
};

// Runs once on the main loop, answers the page and frees the hand-off.
gboolean send_later_reply(gpointer data) {
  std::unique_ptr<LaterReply> later(static_cast<LaterReply*>(data));
  later->reply->send_text(later->text);
  return G_SOURCE_REMOVE;
}

}  // namespace

// A page call that came before attach, kept with its reply until the backend is there.
struct DesktopHost::WaitingCall {
  std::string cmd;
  Json args;
  std::unique_ptr<PendingReply> reply;
};

// ---- Events

struct PendingEvent {
  MainLoopEvents* sink;
  std::string script;
};

// This may be called from any thread: the call is built into a script here and evaluated on the
// main loop by deliver. The name goes through JSON encoding so quotes in it cannot break the
// script, and the script does nothing if the page has not defined the global.
void MainLoopEvents::emit(std::string_view name, const Json& payload) {
  auto* e = new PendingEvent{this, "window.__VELORA_HOST_EMIT__ && window.__VELORA_HOST_EMIT__(" +
                                       dump(Json(std::string(name))) + "," + dump(payload) + ");"};
  g_idle_add(&MainLoopEvents::deliver, e);
}

gboolean MainLoopEvents::deliver(gpointer data) {
  std::unique_ptr<PendingEvent> e(static_cast<PendingEvent*>(data));
  // The view is cleared when the window is destroyed, so events queued before that are dropped.
  if (e->sink->view_) {
    webkit_web_view_evaluate_javascript(e->sink->view_, e->script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

// ---- Window

void prefer_plain_drawing_without_gpu() {
  // Without a render node under /dev/dri, WebKit is told not to use its DMA-BUF renderer, and a
  // missing directory counts as having none. FALSE keeps any value already set in the environment.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return;
  }
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

DesktopHost::DesktopHost(MainLoopEvents& events, std::string report, int64_t started_ms,
                         const std::filesystem::path& local)
    : events_(events), report_(std::move(report)), started_ms_(started_ms) {
  // The web view's storage holds the user's offline copy: readable by the user alone.
  std::error_code ec;
  for (const char* sub : {"webview", "webview-cache"}) {
    std::filesystem::create_directories(local / sub, ec);
    std::filesystem::permissions(local / sub, std::filesystem::perms::owner_all, ec);
  }
  std::filesystem::permissions(local, std::filesystem::perms::owner_all, ec);
  // Website data and cache are kept in the two directories just made.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (local / "webview").c_str(), "base-cache-directory",
      (local / "webview-cache").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Every velora: URL is answered by on_scheme_request. The scheme is registered as secure and
  // CORS-enabled.
  webkit_web_context_register_uri_scheme(context_, "velora", &DesktopHost::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velora");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velora");

  content_ = webkit_user_content_manager_new();
  // Both scripts run at document start in the top frame; the second reports through the
  // veloraContentReady handler.
  const std::string page_script = desktop_page_script();
  WebKitUserScript* script =
      webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  script = webkit_user_script_new(kContentReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content_, "veloraContentReady");
  g_signal_connect(content_, "script-message-received::veloraContentReady",
                   G_CALLBACK(&DesktopHost::on_content_ready), this);
  // The velora handler can answer each message, which on_message does through PendingReply.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "velora",
                                                                         nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::velora",
                   G_CALLBACK(&DesktopHost::on_message), this);

  WebKitSettings* settings = webkit_settings_new();
#ifndef NDEBUG
  // Developer tools are available only in debug builds.
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_, "settings", settings,
                                       nullptr));
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&DesktopHost::on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&DesktopHost::on_load_failed), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_role(GTK_WINDOW(window_), "main");
  gtk_window_set_title(GTK_WINDOW(window_), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 860);
  GdkGeometry min{};
  min.min_width = 1024;
  min.min_height = 640;
  // The window cannot be made smaller than 1024 by 640.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &min, GDK_HINT_MIN_SIZE);
  if (auto icon = find_asset("/velora-icon.png")) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->body.data()),
                                icon->body.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_icon(GTK_WINDOW(window_), gdk_pixbuf_loader_get_pixbuf(loader));
    }
    g_object_unref(loader);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&DesktopHost::on_destroy), this);
  // From here on, emitted events reach this view.
  events_.attach(view_);
}

DesktopHost::~DesktopHost() {
  apart_.reset();  // waits for the commands still out; their answers are no longer sent
  if (fallback_) g_source_remove(fallback_);
  events_.attach(nullptr);
  if (window_) gtk_widget_destroy(window_);
  // The view belongs to the window, so only the content manager and context are released here.
  g_object_unref(content_);
  g_object_unref(context_);
}

void DesktopHost::load() {
  webkit_web_view_load_uri(view_, kStartPage);
  // A page that never draws (a broken build) still gets its window. Under test the report
  // says what showed it, and a crowded machine can take far longer than 5 s to draw.
  fallback_ = g_timeout_add(report_.empty() ? 5000 : 60000, &DesktopHost::show_anyway, this);
}

void DesktopHost::show_window(const char* why) {
  // Only the first caller shows the window; a later call, or one after the window was destroyed,
  // does nothing.
  if (!shown_by_.empty() || !window_) return;
  shown_by_ = why;
  shown_ms_ = epoch_ms();
  if (fallback_) g_source_remove(fallback_);
  fallback_ = 0;
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  // Under test, the report is polled every 200 ms once the window is up.
  if (!report_.empty()) g_timeout_add(200, &DesktopHost::poll_report, this);
  release_if_ready();
}

void DesktopHost::hold_setup(std::function<void()> release) { release_ = std::move(release); }

void DesktopHost::release_if_ready() {
  // The held release runs either when the window is gone or when the window is shown and at least
  // one page call waits for the backend. std::exchange clears it before the call, so it cannot run
  // twice.
  if (!release_ || (window_ && (shown_by_.empty() || waiting_.empty()))) return;
  std::exchange(release_, nullptr)();
}

void DesktopHost::attach(App& app) {
  app_ = &app;
  apart_ = std::make_unique<ApartCommands>(command_table(), app.ctx);
  backend_ms_ = epoch_ms();
  std::vector<WaitingCall> waiting;
  waiting.swap(waiting_);
  // The list is swapped out first, so waiting_ is empty while the calls run. The count is kept for
  // the report.
  waited_ = waiting.size();
  for (WaitingCall& w : waiting) run_command(w.cmd, w.args, std::move(w.reply));
}

void DesktopHost::close() {
  if (window_) gtk_widget_destroy(window_);
}

void DesktopHost::on_content_ready(WebKitUserContentManager*, WebKitJavascriptResult*,
                                   gpointer self) {
  static_cast<DesktopHost*>(self)->show_window("content");
}

void DesktopHost::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
  static_cast<DesktopHost*>(self)->show_window("load failed");
}

gboolean DesktopHost::show_anyway(gpointer self) {
  auto* h = static_cast<DesktopHost*>(self);
  // The timer ends by returning G_SOURCE_REMOVE, so its id is cleared before show_window would
  // remove it.
  h->fallback_ = 0;
  h->show_window("time-out");
  return G_SOURCE_REMOVE;
}

void DesktopHost::on_destroy(GtkWidget*, gpointer self) {
  auto* h = static_cast<DesktopHost*>(self);
  // Clearing the pointers makes later idle and timer callbacks see no window or view. A held
  // release still runs, and the main loop ends.
  h->events_.attach(nullptr);
  h->window_ = nullptr;
  h->view_ = nullptr;
  h->release_if_ready();
  gtk_main_quit();
}

// Every request of the page is answered from the embedded table, with the policy.
void DesktopHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<Asset> asset;
  // Only this origin is served, and an empty path means "/". Everything else gets a 404 with a
  // plain-text body.
  if (same_origin(uri)) asset = find_asset(path && *path ? path : "/");
  const bool found = asset.has_value();
  if (!found) asset = Asset{"Not found", "text/plain; charset=utf-8"};

  GBytes* bytes = g_bytes_new(asset->body.data(), asset->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->body.size()));
  webkit_uri_scheme_response_set_status(response, found ? 200 : 404, nullptr);
  // WebKit gets the MIME type without parameters, while the Content-Type header keeps the full
  // value with its charset.
  const std::string mime = asset->content_type.substr(0, asset->content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The content security policy goes with every response, the 404 included.
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(content_security_policy()).c_str());
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The page stays on its own origin; links leave only through the opener.
gboolean DesktopHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // New windows are always refused; other non-navigation decisions keep WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Own-origin pages, blank pages, data: URLs and this origin's blobs load in place. Every other
  // navigation is ignored, and TRUE says the decision was made here.
  if (same_origin(uri) || uri == "about:blank" || uri.starts_with("data:") ||
      uri.starts_with("blob:velora://localhost/")) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// One call from the page: {"type":"invoke","cmd":...,"args":...} runs a command here on the
// main thread, one at a time; {"type":"native","op":...,"args":...} asks for a native operation.
gboolean DesktopHost::on_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* h = static_cast<DesktopHost*>(self);
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(message));
  gchar* raw = jsc_value_to_string(message);
  // The arguments sit one level inside the message.
  const ParsedInput parsed = parse_input(raw ? raw : "", kMaxJsonDepth + 1);
  g_free(raw);
  // Only the depth error is passed on as it is. Any other parse failure falls through to the shape
  // check below.
  if (!parsed.ok() && parsed.error == msg::kArgsTooDeep) {
    pending->send(failed(parsed.error));
    return TRUE;
  }
  const Json& m = parsed.value;
  if (!m.is_object() || !m.contains("type") || !m["type"].is_string()) {
    pending->send(failed("The message is not a host call."));
    return TRUE;
  }
  const std::string type = m["type"].get<std::string>();
  // Missing or null args become an empty object, so handlers can always look keys up.
  const Json args = m.contains("args") && !m["args"].is_null() ? m["args"] : Json::object();
  if (type == "invoke") {
    h->run_command(text_of(m, "cmd"), args, std::move(pending));
  } else if (type == "native") {
    const Json out = h->run_native(text_of(m, "op"), args, reply, jsc_value_get_context(message));
    // A null answer means a dialog holds its own PendingReply and will answer later.
    if (!out.is_null()) pending->send(out);
  } else {
    pending->send(failed(native_refused_text(type)));
  }
  // TRUE tells WebKit the reply will be given, now or later.
  return TRUE;
}

void DesktopHost::run_command(const std::string& cmd, const Json& args,
                              std::unique_ptr<PendingReply> reply) {
  // Before attach, the call is queued with its reply, and a held release may now run.
  if (!app_) {
    waiting_.push_back(WaitingCall{cmd, args, std::move(reply)});
    release_if_ready();
    return;
  }
  // Under test, every command name is recorded for the report.
  if (!report_.empty()) commands_seen_.push_back(cmd);
  if (command_table().runs_apart(cmd)) {
    // The main loop goes on answering the page while this one waits on its server.
    std::shared_ptr<PendingReply> waiting(std::move(reply));
    apart_->start(cmd, args, [waiting](CommandResult r) mutable {
      // The reply is handed over whole, so it is let go on the main loop only.
      g_idle_add(&send_later_reply, new LaterReply{std::move(waiting), command_reply(r)});
    });
    return;
  }
  // Other commands run here on the main thread and are answered before returning.
  reply->send_text(command_reply(invoke(command_table(), app_->ctx, cmd, args)));
}

// Answers at once with the reply's JSON, or null when a dialog will answer later.
Json DesktopHost::run_native(const std::string& op, const Json& args,
                             WebKitScriptMessageReply* reply, JSCContext* js) {
  // Every operation must pass the native policy first.
  if (!native_op_granted(op)) return failed(native_refused_text(op));
  GtkWindow* parent = window_ ? GTK_WINDOW(window_) : nullptr;

  if (op == "message") {
    const std::string kind = text_of(args, "kind");
    const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                                : kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
    // The "%s" format keeps the page's text from being read as a format string.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                               GTK_BUTTONS_OK, "%s", text_of(args, "text").c_str());
    const std::string title = text_of(args, "title");
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? kProductName : title.c_str());
    // Any response, closing the dialog included, answers null and destroys the dialog.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                       std::unique_ptr<PendingReply> p(static_cast<PendingReply*>(data));
                       p->send(answered(nullptr));
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     new PendingReply(reply, js));
    gtk_widget_show(dialog);
    return nullptr;
  }

  if (op == "open" || op == "save") {
    const bool saving = op == "save";
    // Folder and multiple selection apply only to opening.
    const bool directory = !saving && flag_of(args, "directory");
    const bool multiple = !saving && flag_of(args, "multiple");
    const GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = text_of(args, "title");
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, args);
    set_default_path(chooser, text_of(args, "defaultPath"), saving);
    // The flag and the picked-paths pointer ride on the dialog object, since the callback's data
    // is the PendingReply.
    g_object_set_data(G_OBJECT(native), "velora-multiple", GINT_TO_POINTER(multiple ? 1 : 0));
    g_object_set_data(G_OBJECT(native), "velora-picked", app_ ? app_->ctx.picked.get() : nullptr);
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       std::unique_ptr<PendingReply> p(static_cast<PendingReply*>(data));
                       GtkFileChooser* c = GTK_FILE_CHOOSER(d);
                       Json value = nullptr;
                       // A cancelled dialog answers null. An accepted one answers a path, or a
                       // list of paths when multiple selection was asked for.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (g_object_get_data(G_OBJECT(d), "velora-multiple")) {
                           value = Json::array();
                           GSList* names = gtk_file_chooser_get_filenames(c);
                           for (GSList* n = names; n; n = n->next) {
                             value.push_back(static_cast<char*>(n->data));
                           }
                           g_slist_free_full(names, g_free);
                         } else if (gchar* name = gtk_file_chooser_get_filename(c)) {
                           value = name;
                           g_free(name);
                         }
                         // What the user picked may be read or written by the commands.
                         static_cast<PickedPaths*>(g_object_get_data(G_OBJECT(d), "velora-picked"))
                             ->add_answer(value);
                       }
                       p->send(answered(value));
                       // Drops the reference from gtk_file_chooser_native_new.
                       g_object_unref(d);
                     }),
                     new PendingReply(reply, js));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    return nullptr;
  }

  if (op == "open_url") {
    const std::string url = text_of(args, "url");
    // Only URLs that openable_url accepts are handed to the desktop.
    if (!openable_url(url)) return failed(std::string(msg::kOpenUrlRefused));
    launch_uri(url);
    return answered(nullptr);
  }

  // reveal
  const std::string path = text_of(args, "path");
  // reveal is the remaining granted operation and needs an absolute path.
  if (!g_path_is_absolute(path.c_str())) return failed(std::string(msg::kRevealNeedsFullPath));
  reveal(path);
  return answered(nullptr);
}

// ---- Test report

gboolean DesktopHost::poll_report(gpointer self) {
  auto* h = static_cast<DesktopHost*>(self);
  // Once the view is cleared by window destruction, polling stops.
  if (!h->view_) return G_SOURCE_REMOVE;
  // The probe reads what the page set on its root element, the host kind, the URL and the first
  // paint time. It also checks whether an inline script runs under the page's policy.
  static constexpr const char* kRead =
      "JSON.stringify({bridge: document.documentElement.dataset.bridge ?? null,"
      " result: document.documentElement.dataset.bridgeResult ?? null,"
      " lastEvent: document.documentElement.dataset.lastEvent ?? null,"
      " host: window.__VELORA_HOST__ ? window.__VELORA_HOST__.kind : null,"
      " inlineRan: (() => { const s = document.createElement('script');"
      " s.textContent = 'window.__inlineRan = true;'; document.head.appendChild(s);"
      " return window.__inlineRan === true; })(),"
      " url: location.href,"
      " firstPaint: (() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
      " return p ? performance.timeOrigin + p.startTime : null; })()})";
  webkit_web_view_evaluate_javascript(
      h->view_, kRead, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* h = static_cast<DesktopHost*>(data);
        JSCValue* v =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        if (!v) {
          g_timeout_add(200, &DesktopHost::poll_report, h);
          return;
        }
        gchar* text = jsc_value_to_string(v);
        Json page = Json::parse(text ? text : "", nullptr, false);
        g_free(text);
        g_object_unref(v);
        // Polls again every 200 ms until the page has set its bridge mark.
        if (!page.is_object() || page["bridge"].is_null()) {
          g_timeout_add(200, &DesktopHost::poll_report, h);
          return;
        }
        if (!h->event_sent_) {
          // An event raised on another thread, as the workers raise theirs.
          h->event_sent_ = true;
          // The emit runs on a separate thread that is joined at once, yet it still reaches the
          // page through the idle queue.
          std::thread([h] {
            h->events_.emit("update-available", Json{{"from", "a worker thread"}});
          }).join();
        }
        // The paint timing can be recorded a little after the probe is done.
        if (page["lastEvent"].is_null() || page["firstPaint"].is_null()) {
          g_timeout_add(200, &DesktopHost::poll_report, h);
          return;
        }
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(h->window_), &width, &height);
        Json report = Json::object();
        report["page"] = page;
        report["commands"] = h->commands_seen_;
        report["title"] = gtk_window_get_title(GTK_WINDOW(h->window_));
        report["width"] = width;
        report["height"] = height;
        report["startedMs"] = h->started_ms_;
        report["shownMs"] = h->shown_ms_;
        report["backendMs"] = h->backend_ms_;
        report["shownBy"] = h->shown_by_;
        report["waited"] = h->waited_;
        // The report goes to a .tmp file and is renamed only after the snapshot has been tried, so
        // the report path appears complete and after its PNG.
        std::ofstream(h->report_ + ".tmp") << dump(report) << "\n";
        webkit_web_view_get_snapshot(
            h->view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* source, GAsyncResult* res, gpointer data) {
              auto* h = static_cast<DesktopHost*>(data);
              cairo_surface_t* shot =
                  webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
              if (shot) {
                cairo_surface_write_to_png(shot, (h->report_ + ".png").c_str());
                cairo_surface_destroy(shot);
              }
              std::rename((h->report_ + ".tmp").c_str(), h->report_.c_str());
              gtk_widget_destroy(h->window_);  // ends the run as closing the window does
            },
            h);
      },
      h);
  return G_SOURCE_REMOVE;
}

}  // namespace velora
