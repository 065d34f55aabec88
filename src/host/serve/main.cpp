// velora-serve: the backend and the embedded front end over HTTP on 127.0.0.1, for browser
// tests and development.
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>

#include "assets/assets.h"
#include "assets/page_scripts.h"
#include "core/credential_store.h"
#include "core/ids.h"
#include "core/messages.h"
#include "dispatch/apart_commands.h"
#include "dispatch/command.h"
#include "host/native_policy.h"
#include "host/reply.h"
#include "host/serve/http_server.h"
#include "host/serve/stand_in_services.h"
#include "host/serve/transfer_routes.h"
#include "main/host_services.h"
#include "main/picked_transfers.h"
#include "main/setup.h"
#include "portability/files_root.h"
#include "portability/opener.h"

namespace {

using velora::Json;

// Runs every command on one thread, one at a time, as the desktop host does.
class CommandThread {
 public:
  CommandThread() : t_([this] { loop(); }) {}
  ~CommandThread() {
    {
      std::lock_guard lk(mu_);
      done_ = true;
    }
    cv_.notify_all();
    t_.join();
  }
  template <class F>
  auto run(F&& f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::forward<F>(f));
    auto fut = task.get_future();
    {
      std::lock_guard lk(mu_);
      q_.emplace_back([&task] { task(); });
    }
    cv_.notify_one();
    return fut.get();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [this] { return done_ || !q_.empty(); });
        if (q_.empty()) return;
        job = std::move(q_.front());
        q_.pop_front();
      }
      job();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool done_ = false;
  std::thread t_;
};

// Fans backend events out to every open event stream.
class EventHub final : public velora::EventSink {
 public:
  struct Sub {
    std::deque<std::string> pending;
  };
  void emit(std::string_view name, const Json& payload) override {
    std::string frame = "event: " + std::string(name) + "\ndata: " + velora::dump(payload) + "\n\n";
    {
      std::lock_guard lk(mu_);
      for (auto& s : subs_) s.pending.push_back(frame);
    }
    cv_.notify_all();
  }
  std::list<Sub>::iterator subscribe() {
    std::lock_guard lk(mu_);
    subs_.emplace_front();
    return subs_.begin();
  }
  void unsubscribe(std::list<Sub>::iterator it) {
    std::lock_guard lk(mu_);
    subs_.erase(it);
  }
  // Waits for the next frame; "" after a quiet spell so the caller can send a keep-alive.
  std::optional<std::string> next(std::list<Sub>::iterator it) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(15), [&] { return closed_ || !it->pending.empty(); });
    if (closed_) return std::nullopt;
    if (it->pending.empty()) return std::string();
    std::string f = std::move(it->pending.front());
    it->pending.pop_front();
    return f;
  }
  void close() {
    {
      std::lock_guard lk(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::list<Sub> subs_;
  bool closed_ = false;
};

// The native operations of the page. There is no desktop here: the dialogs answer from a
// script that a test sets, else through the browser's own picker and downloads; addresses to
// open are only written to standard error.
class NativeOps {
 public:
  NativeOps(bool keep_log, velora::PickedTransfers& transfers)
      : keep_log_(keep_log), transfers_(transfers) {}

  void add_answers(const Json& answers) {
    std::lock_guard lk(mu_);
    for (const Json& a : answers) script_.push_back(a);
  }
  Json log() {
    std::lock_guard lk(mu_);
    return log_;
  }
  // {"ok":true,"value":...} or {"ok":false,"error":"..."}
  Json run(const std::string& op, const Json& args) {
    std::lock_guard lk(mu_);
    if (keep_log_) log_.push_back(Json{{"op", op}, {"args", args}});
    if (!velora::native_op_granted(op)) return velora::failed(velora::native_refused_text(op));
    if (op == "open" || op == "save") {
      if (script_.empty()) return velora::serve::browser_dialog_answer(transfers_, op, args);
      Json answer = std::move(script_.front());
      script_.pop_front();
      return velora::answered(std::move(answer));
    }
    if (op == "open_url") {
      const Json* url = args.is_object() && args.contains("url") ? &args["url"] : nullptr;
      if (!url || !url->is_string() || !velora::openable_url(url->get<std::string>())) {
        return velora::failed(std::string(velora::msg::kOpenUrlRefused));
      }
      std::fprintf(stderr, "velora-serve: open %s\n", url->get<std::string>().c_str());
    }
    return velora::answered(nullptr);
  }

 private:
  std::mutex mu_;
  const bool keep_log_;
  velora::PickedTransfers& transfers_;
  std::deque<Json> script_;
  Json log_ = Json::array();
};

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void answer(velora::http::Response& res, const Json& out, int status = 200) {
  res.status = status;
  res.set_text(velora::dump(out), "application/json");
}

void forbid(velora::http::Response& res) {
  res.status = 403;
  res.set_text("Forbidden", "text/plain; charset=utf-8");
}

Json json_body(const velora::http::Request& req) {
  if (req.body.empty()) return Json::object();
  velora::ParsedInput parsed = velora::parse_input(req.body);
  return parsed.ok() ? std::move(parsed.value) : Json(nullptr);
}

int usage() {
  std::fprintf(stderr,
               "usage: velora-serve [--data-dir DIR] [--files-root DIR] [--port N]"
               " [--test-hooks [--team-server URL] [--start-local] [--share-service URL]"
               " [--update-manifest URL] [--ca-file FILE] [--resolve HOST:PORT:ADDR]...]\n");
  return 2;
}

// A team server address the page may be handed: http or https, nothing that is not printable.
bool team_server_url_ok(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::string> files_root;
  int port = 0;
  bool test_hooks = false;
  velora::StandInOptions stand_ins;
  std::optional<std::string> team_server;
  bool start_local = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data-dir" && i + 1 < argc) {
      data_dir = std::filesystem::absolute(argv[++i]);
    } else if (a == "--files-root" && i + 1 < argc) {
      files_root = std::filesystem::absolute(argv[++i]).string();
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long p = std::strtol(argv[++i], &end, 10);
      if (!end || *end || p < 0 || p > 65535) return usage();
      port = static_cast<int>(p);
    } else if (a == "--test-hooks") {
      // Lets tests answer the dialogs, raise backend events and read the native calls.
      test_hooks = true;
    } else if (a == "--team-server" && i + 1 < argc) {
      team_server = argv[++i];
      if (!team_server_url_ok(*team_server)) return usage();
    } else if (a == "--start-local") {
      // The page opens as after "Sign out and work locally", for the suites of local mode.
      start_local = true;
    } else if (a == "--share-service" && i + 1 < argc) {
      stand_ins.share_api_url = argv[++i];
    } else if (a == "--update-manifest" && i + 1 < argc) {
      stand_ins.update_manifest = argv[++i];
    } else if (a == "--ca-file" && i + 1 < argc) {
      stand_ins.ca_file = argv[++i];
    } else if (a == "--resolve" && i + 1 < argc) {
      stand_ins.resolve.emplace_back(argv[++i]);
    } else {
      return usage();
    }
  }
  // Stand-ins and the page's switches are for tests only.
  if ((stand_ins.any() || team_server || start_local) && !test_hooks) return usage();
  if (!data_dir) data_dir = velora::default_data_dir();
  if (!data_dir) {
    std::fprintf(stderr, "%s\n", std::string(velora::msg::kNoAppDataDir).c_str());
    return 1;
  }

  // Signals are taken by one thread so that the server stops cleanly.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  EventHub hub;
  velora::SetupOptions opts;
  opts.paths.data_dir = *data_dir;
  // The desktop keeps its web view's storage and the files it downloads in a local folder of
  // its own; this host keeps them beneath its data folder.
  opts.paths.local_dir = *data_dir / "local";
  opts.import_local = false;
  velora::Services services =
      stand_ins.any() ? velora::stand_in_services(stand_ins) : velora::host_services();
  services.opener = velora::make_logging_opener();  // no desktop to open files on
  auto setup = velora::setup_app(opts, services, &hub);
  if (auto* fatal = std::get_if<velora::FatalError>(&setup)) {
    std::fprintf(stderr, "%s\n%s\n", fatal->title.c_str(), fatal->text.c_str());
    return 1;
  }
  auto app = std::move(std::get<std::unique_ptr<velora::App>>(setup));
  if (files_root) {
    // There is no folder dialog here: the person who starts the host picks the folder.
    velora::PickedPaths chosen;
    chosen.add(*files_root);
    try {
      velora::files::set_files_root(app->ctx.paths, chosen, *files_root);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velora-serve: %s\n", e.what());
      return 1;
    }
  }
  // The key lives for this run only: a file here would put it next to the data it protects.
  app->ctx.credentials = std::make_shared<velora::MemoryCredentialStore>();
  // Files picked in the browser and saves on their way to it; gone when the host stops.
  std::unique_ptr<velora::PickedTransfers> transfers;
  try {
    transfers = std::make_unique<velora::PickedTransfers>(std::filesystem::temp_directory_path(),
                                                          *app->ctx.picked);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velora-serve: %s\n", e.what());
    return 1;
  }
  NativeOps native(test_hooks, *transfers);
  const velora::CommandTable& table = velora::command_table();
  CommandThread commands;
  velora::ApartCommands apart(table, app->ctx);
  const std::string token = velora::random_hex(24);

  Json host_fields = Json::object();
  if (team_server) host_fields["teamServer"] = *team_server;
  if (start_local) host_fields["startLocal"] = true;
  const std::string page_script = velora::serve_page_script(velora::dump(host_fields));
  const std::string policy(velora::content_security_policy());
  int bound = 0;
  auto host_ok = [&bound](const velora::http::Request& req) {
    const std::string_view host = req.header("host");
    const std::string p = std::to_string(bound);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
  };
  auto token_ok = [&](const velora::http::Request& req) {
    return same_token(req.header("x-velora-token"), token);
  };
  auto is_post_route = [&](std::string_view path) {
    return path.starts_with("/ipc/") || path.starts_with("/__velora/native/") ||
           velora::serve::is_upload_route(path) ||
           (test_hooks && (path == "/__velora/dialog-script" || path == "/__velora/test/emit"));
  };

  // Host and token are judged on the head, before any of the body is read.
  auto admit = [&](const velora::http::Request& req, velora::http::Response& res) {
    if (!host_ok(req)) {
      forbid(res);
      return false;
    }
    if (req.method == "POST") {
      if (!is_post_route(req.path)) {
        res.status = 404;
        res.set_text("Not found", "text/plain; charset=utf-8");
        return false;
      }
      if (!token_ok(req)) {
        forbid(res);
        return false;
      }
      return true;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.headers.emplace_back("Allow", "GET, HEAD, POST");
      res.set_text("Method not allowed", "text/plain; charset=utf-8");
      return false;
    }
    if (req.path == "/events" && !same_token(req.param("token"), token)) {
      forbid(res);
      return false;
    }
    if (req.path == "/__velora/test/native-log" && test_hooks && !token_ok(req)) {
      forbid(res);
      return false;
    }
    return true;
  };

  auto handle = [&](velora::http::Request& req, velora::http::Response& res) {
    const std::string& path = req.path;
    if (req.method == "POST" && path.starts_with("/ipc/")) {
      // Every name after /ipc/ goes to the dispatcher, which refuses unknown ones itself.
      const std::string name = path.substr(5);
      // No dialog a person answers here: only the one who starts the host moves the files root.
      if (!test_hooks && name == "set_files_root") {
        return answer(res, velora::failed(std::string(velora::msg::kRootFixedHere)));
      }
      Json args = Json::object();
      if (!req.body.empty()) {
        velora::ParsedInput parsed = velora::parse_input(req.body);
        if (!parsed.ok()) return answer(res, velora::failed(parsed.error), 400);
        args = std::move(parsed.value);
      }
      std::shared_ptr<velora::CommandResult> result;
      if (table.runs_apart(name)) {
        // Waits on an outside service: the command thread answers others meanwhile.
        // The promise lives as long as either side needs it.
        auto answered = std::make_shared<std::promise<velora::CommandResult>>();
        auto later = answered->get_future();
        apart.start(name, std::move(args),
                    [answered](velora::CommandResult r) { answered->set_value(std::move(r)); });
        result = std::make_shared<velora::CommandResult>(later.get());
      } else {
        result = std::make_shared<velora::CommandResult>(
            commands.run([&] { return velora::invoke(table, app->ctx, name, args); }));
      }
      if (!result->ok()) return answer(res, velora::failed(result->error()));
      // The envelope is written around the command's own text, which is not copied.
      res.content_type = "application/json";
      res.parts = {velora::kReplyOkHead, result->value_text(), velora::kReplyOkTail};
      res.owner = std::move(result);
      return;
    }
    if (req.method == "POST" && path.starts_with("/__velora/native/")) {
      const std::string op = path.substr(17);
      const Json out = native.run(op, json_body(req));
      // A dialog's answer is a path the user picked.
      if ((op == "open" || op == "save") && out.value("ok", false)) {
        app->ctx.picked->add_answer(out["value"]);
      }
      return answer(res, out);
    }
    if (req.method == "POST" && velora::serve::is_upload_route(path)) {
      return answer(res, velora::serve::answer_upload(*transfers, path, req.body));
    }
    if (req.method == "GET" && velora::serve::is_download_route(path)) {
      return velora::serve::answer_download(*transfers, path, res);
    }
    if (test_hooks && req.method == "POST" && path == "/__velora/dialog-script") {
      // A queue of answers for the open and save dialogs; an empty queue answers null. Tests
      // only: an answer here counts as a path the user picked.
      const Json answers = json_body(req);
      if (!answers.is_array()) {
        return answer(res, velora::failed("The dialog script is not a list."), 400);
      }
      native.add_answers(answers);
      return answer(res, velora::answered(nullptr));
    }
    if (test_hooks && req.method == "POST" && path == "/__velora/test/emit") {
      const Json body = json_body(req);
      if (!body.is_object() || !body.contains("event") || !body["event"].is_string()) {
        return answer(res, velora::failed("No event name."), 400);
      }
      // From a thread of its own, as the workers do.
      std::thread([&hub, body] {
        hub.emit(body["event"].get<std::string>(), body.value("payload", Json(nullptr)));
      }).join();
      return answer(res, velora::answered(nullptr));
    }
    if (test_hooks && path == "/__velora/test/native-log") {
      return answer(res, velora::answered(native.log()));
    }
    if (path == "/events") {
      res.content_type = "text/event-stream";
      res.stream = [&hub](velora::http::StreamWriter& out) {
        auto sub = hub.subscribe();
        while (auto frame = hub.next(sub)) {
          if (!out.write(frame->empty() ? std::string_view(": keep-alive\n\n") : *frame)) break;
        }
        hub.unsubscribe(sub);
      };
      return;
    }
    res.headers.emplace_back("Content-Security-Policy", policy);
    if (path == "/__velora/host.js") {
      res.content_type = "text/javascript; charset=utf-8";
      res.parts = {page_script};
      return;
    }
    auto asset = velora::find_asset(path);
    if (!asset) {
      res.status = 404;
      res.set_text("Not found", "text/plain; charset=utf-8");
      return;
    }
    if (path == "/" || path == "/index.html") {
      // The adapter runs before the page's own modules, as the desktop host's user script does.
      const auto head_end = asset->body.find("</head>");
      if (head_end != std::string::npos) {
        asset->body.insert(head_end, "  <script src=\"/__velora/host.js\"></script>\n  ");
      }
    }
    res.set_text(std::move(asset->body), asset->content_type);
  };

  velora::http::Server server(admit, handle);
  bound = server.bind_loopback(port);
  if (bound <= 0) {
    std::fprintf(stderr, "velora-serve: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("velora-serve listening on http://127.0.0.1:%d/#token=%s\n", bound, token.c_str());
  std::fflush(stdout);

  std::thread signals([&] {
    int sig = 0;
    sigwait(&sigs, &sig);
    hub.close();
    server.stop();
  });
  server.run();
  hub.close();
  if (signals.joinable()) {
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
  }
  return 0;
}
