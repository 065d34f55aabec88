/*
 * Wires every route group into one Router over the shared Team state, then gives an http::Server
 * two callbacks. admit refuses a request before its body is read: an injected refusal, a foreign
 * host, a write refusal or an oversized length. handle applies any test fault rule, answers
 * preflights or routes through answer, then adds CORS headers and logs the timing. answer replays
 * a kept answer for a keyed write, or runs the route inside joined writes so its changes and its
 * kept answer commit together. run starts the sweep and backup Repeaters before blocking in the
 * HTTP loop, and bind must come first, since hosts_ is only set by a successful bind.
 */
#include "team_server/server.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/error.h"
#include "team_server/backup_runs.h"
#include "team_server/chat.h"
#include "team_server/history_prune.h"
#include "team_server/messages.h"
#include "team_server/origins.h"
#include "team_server/routes.h"
#include "team_server/rule_sweeps.h"
#include "team_server/sessions.h"
#include "team_server/storage_faults.h"
#include "team_server/storage_trouble.h"

namespace velora::team {

namespace {

// The limit handed to faults.hang: 600,000 ms is ten minutes. stop clears the faults to let hung
// requests go sooner.
constexpr int64_t kMaxHangMs = 600'000;
constexpr std::string_view kHeadTooSlow = "The request head took too long.";
constexpr std::string_view kBodyTooSlow =
    "The request body came too slowly. Check the connection and try again.";

// Cuts the query off, so "/boards?x=1" becomes "/boards"; with no '?', find gives npos and the
// whole target is kept.
std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

// Requests under "/__test/" skip injected faults and refusals, so control routes stay reachable
// while faults are armed.
bool is_control(const std::string& target) { return target.starts_with("/__test/"); }

}  // namespace

namespace {

// Boards on the server have no project folders on this machine.
class NoProjectFolders final : public ProjectFolders {
 public:
  // Answers nullopt for every call, whatever the arguments.
  std::optional<std::string> move_project_folder(const AppPaths&, std::string_view,
                                                 std::string_view, bool) override {
    return std::nullopt;
  }
};

// A test server's storage can be made to fail; VELORA_TEST_STORAGE_FAULT sets the fault for
// the start itself.
void arm_storage_faults(const Options& opts) {
  // Without test_hooks this returns before install_storage_faults, so no fault is set.
  if (!opts.test_hooks) return;
  install_storage_faults();
  const char* named = std::getenv("VELORA_TEST_STORAGE_FAULT");
  // An unset variable is looked up as an empty name, and any name without a match falls back to
  // kNone.
  set_storage_fault(storage_fault_named(named ? named : "").value_or(StorageFault::kNone));
}

}  // namespace

// The comma expression arms the faults from opts before opts is moved into team_, so a start-time
// fault is already set when Store::open runs below.
TeamServer::TeamServer(Options opts) : team_((arm_storage_faults(opts), std::move(opts))) {
  team_.store = Store::open(team_.opts.data_dir);
  // ctx.db borrows the state of the store just opened, so this must follow Store::open.
  team_.ctx.db = &team_.store->state();
  team_.ctx.paths.data_dir = team_.opts.data_dir;
  // Both folders are the one data_dir.
  team_.ctx.paths.local_dir = team_.opts.data_dir;
  team_.ctx.services.folders = std::make_shared<NoProjectFolders>();
  team_.ctx.events = &team_.null_events;
  add_setup_routes(router_, team_);
  add_auth_routes(router_, team_);
  add_mfa_routes(router_, team_);
  add_reset_routes(router_, team_);
  add_account_routes(router_, team_);
  add_device_routes(router_, team_);
  add_stream_routes(router_, team_);
  add_board_routes(router_, team_);
  add_board_part_routes(router_, team_);
  add_board_sync_routes(router_, team_);
  add_board_extra_routes(router_, team_);
  add_planning_routes(router_, team_);
  add_record_routes(router_, team_);
  add_me_routes(router_, team_);
  add_file_routes(router_, team_);
  add_note_routes(router_, team_);
  add_template_routes(router_, team_);
  add_forum_routes(router_, team_);
  add_forum_moderation_routes(router_, team_);
  add_job_routes(router_, team_);
  add_job_application_routes(router_, team_);
  add_people_routes(router_, team_);
  add_workspace_routes(router_, team_);
  add_admin_people_routes(router_, team_);
  add_admin_settings_routes(router_, team_);
  add_admin_report_routes(router_, team_);
  add_admin_content_routes(router_, team_);
  add_admin_delivery_routes(router_, team_);
  add_admin_backup_routes(router_, team_);
  add_board_member_routes(router_, team_);
  add_chat_routes(router_, team_);
  add_chat_message_routes(router_, team_);
  add_chat_link_routes(router_, team_);
  add_announcement_routes(router_, team_);
  add_task_routes(router_, team_);
  add_comment_routes(router_, team_);
  add_notification_routes(router_, team_);
  add_board_doc_routes(router_, team_);
  add_cover_routes(router_, team_);
  // Control routes exist only on a test server.
  if (team_.opts.test_hooks) {
    add_control_routes(router_, team_);
    add_control_board_routes(router_, team_);
    add_control_store_routes(router_, team_);
  }
  // The grace and behind limits are only overridden by positive options; zero or less keeps the
  // http::Limits defaults.
  http::Limits limits;
  limits.max_body = kMaxBody;
  limits.trusted_proxies = team_.opts.trusted_proxies;
  if (team_.opts.body_grace_ms > 0) {
    limits.body_grace = std::chrono::milliseconds(team_.opts.body_grace_ms);
  }
  if (team_.opts.body_behind_ms > 0) {
    limits.body_behind = std::chrono::milliseconds(team_.opts.body_behind_ms);
  }
  // The third callback writes the refusals the HTTP layer makes itself: 503 when busy, and 408
  // when the head or body is too slow.
  http_ = std::make_unique<http::Server>(
      [this](const http::Request& req, http::Response& res) { return admit(req, res); },
      [this](http::Request& req, http::Response& res) { handle(req, res); }, limits,
      // The app reads every refusal, so it says "busy" rather than "unreachable".
      [](const http::Request& req, int status, http::Response& res) {
        // A 408 without a method is a head that never came.
        send_error(res, status,
                   status == 503        ? msg::kBusy
                   : req.method.empty() ? kHeadTooSlow
                                        : kBodyTooSlow);
        // Asks the client to retry after one second.
        if (status == 503) res.headers.emplace_back("Retry-After", "1");
        add_cors_headers(req, res);
      });
}

// stop dereferences http_, which the constructor always sets.
TeamServer::~TeamServer() { stop(); }

int TeamServer::bind() {
  // On success, the host check is built from the listen address and the port actually bound. On
  // failure hosts_ stays empty, and admit then refuses every request with 403.
  port_ = http_->bind_loopback(team_.opts.port, team_.opts.listen.c_str());
  if (port_ > 0) hosts_.emplace(team_.opts.listen, port_);
  return port_;
}

void TeamServer::run() {
  // The Repeaters are made here rather than in the constructor, so sweeps, backups and pruning
  // only run while serving; http_->run blocks until stop.
  sweeper_ = std::make_unique<Repeater>(kSweepPause, [this] { sweep_rules(team_); });
  backups_ = std::make_unique<Repeater>(kBackupLookPause, [this] {
    backup_tick(team_);
    prune_history(team_);
  });
  http_->run();
}

// The Repeaters stop first, and the hub is closed before http_->stop.
void TeamServer::stop() {
  if (sweeper_) sweeper_->stop();
  if (backups_) backups_->stop();
  team_.faults.clear();  // releases hanging requests
  team_.hub.close_all();
  http_->stop();
}

bool TeamServer::admit(const http::Request& req, http::Response& res) {
  // An armed refusal drops the connection with no answer at all.
  if (team_.faults.refuse() && !is_control(req.target)) {
    res.drop = true;
    return false;
  }
  // This 403 carries no CORS headers, unlike the refusals below.
  if (!hosts_ || !hosts_->allowed(req.header("host"))) {
    send_error(res, 403, msg::kForeignHost);
    return false;
  }
  if (const std::string_view why = write_refusal(req); !why.empty()) {
    send_error(res, 403, why);
    add_cors_headers(req, res);
    return false;
  }
  // A missing or unparsable header leaves n at 0 and passes. Example: a length of 17,825,792 (17
  // MiB) is over 16,777,216 and answers 413.
  const std::string_view length = req.header("content-length");
  size_t n = 0;
  std::from_chars(length.data(), length.data() + length.size(), n);
  if (n > kMaxBody) {
    send_error(res, 413, msg::kBodyTooLarge);
    add_cors_headers(req, res);
    return false;
  }
  return true;
}

namespace {

// The person a keyed write is sent as: a kept answer goes back only to a live session of the
// person who sent it. Empty for no key, no token or a session that has ended.
std::string keyed_sender(Team& team, const http::Request& req) {
  // Both an idempotency key and an authorization header are needed; otherwise there is no sender.
  if (req.header("idempotency-key").empty() || req.header("authorization").empty()) return "";
  try {
    return require_session(team, req).user_id;
  } catch (const HttpError&) {
    return "";
  } catch (const Error&) {
    // Any failure to resolve the session gives an empty sender rather than failing the request
    // here.
    return "";  // the route meets the same failure and answers it
  }
}

// A failure while answering: the storage's own trouble is said as such.
void answer_failure(const http::Request& req, http::Response& res, std::string_view what) {
  // Throws away whatever the route had written into the response.
  res = http::Response();
  // A message containing "locked" answers 503 busy, before any storage classification.
  const bool busy = what.find("locked") != std::string_view::npos;
  const auto storage = storage_trouble(what);
  if (busy) {
    send_error(res, 503, msg::kBusy);
  } else if (storage && (req.method != "GET" || storage->status == 507)) {
    send_error(res, storage->status, storage->sentence);
  } else {
    send_error(res, 500, msg::kInternal);
  }
}

}  // namespace

void TeamServer::answer(const http::Request& req, http::Response& res) {
  // An empty slot skips all of the kept-answer handling below.
  const std::string slot = IdempotentAnswers::slot_of(req, keyed_sender(team_, req));
  if (!slot.empty()) {
    std::optional<http::Response> kept;
    try {
      // A kept response comes back when one exists for the slot; with nullopt, this request goes
      // on to answer it.
      kept = team_.answers.claim(slot, *team_.store, team_.opts.data_dir);
    } catch (const Error& e) {
      return answer_failure(req, res, e.what());  // the claim is already given up
    }
    if (kept) {
      res = std::move(*kept);
      // The slot is finished after a replay too.
      team_.answers.finish(slot);
      return;
    }
  }
  // A keyed write's writes and its kept answer commit together, or not at all.
  std::optional<JoinedWrites> joined;
  // Only keyed requests get joined writes.
  if (!slot.empty()) joined.emplace(*team_.store);
  try {
    router_.dispatch(req, res);
  } catch (const Error& e) {
    answer_failure(req, res, e.what());
  } catch (const std::exception&) {
    // Exceptions that are not Error pass no text.
    answer_failure(req, res, "");
  }
  // The answer is kept only for statuses below 500 that are not streams. Otherwise the joined
  // writes roll back, so a failed keyed write leaves nothing behind. If the commit fails, res is
  // replaced by the failure answer.
  if (joined && joined->open()) {
    if (res.status < 500 && !res.stream) {
      try {
        joined->commit([&](Conn& c) {
          IdempotentAnswers::keep(c, slot, res, team_.clock.now_ms(), team_.opts.data_dir);
        });
      } catch (const Error& e) {
        answer_failure(req, res, e.what());
      }
    } else {
      joined->rollback();
    }
  } else if (joined) {
    joined->commit(nullptr);  // runs what waited, if the request left its joined writes
  }
  // The joined writes end before the slot is finished, so a waiting duplicate never sees the slot
  // free while the writes are still open.
  joined.reset();
  if (!slot.empty()) team_.answers.finish(slot);
}

void TeamServer::handle(http::Request& req, http::Response& res) {
  const auto started = std::chrono::steady_clock::now();
  LogEntry entry{team_.clock.now_ms(), req.method, path_of(req.target), 0, 0};
  std::optional<FaultRule> fault;
  // The fault rule is taken by method and path without the query.
  if (!is_control(req.target)) fault = team_.faults.take(req.method, entry.path);
  // Fault effects apply in order: delay, then hang, then drop-before or an injected status in
  // place of the route.
  if (fault && fault->delay_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
  }
  if (fault && fault->hang) team_.faults.hang(kMaxHangMs);
  if (fault && fault->drop == "before") {
    res.drop = true;
  } else if (fault && fault->status) {
    // An injected status neither routes nor writes.
    send_error(res, fault->status, msg::kInjected);
  } else if (req.method == "OPTIONS") {
    // Preflights are never routed, and they are skipped by the add_cors_headers call below.
    answer_preflight(req, res);
  } else {
    answer(req, res);
    if (fault && fault->drop == "after") res.drop = true;
    // Shared-list announcements follow only answers that were actually sent.
    if (!res.drop) announce_shared_lists(team_, req.method, entry.path, res.status);
  }
  if (req.method != "OPTIONS") add_cors_headers(req, res);
  // A dropped request is logged with status 0.
  entry.status = res.drop ? 0 : res.status;
  entry.duration_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
  team_.log.add(std::move(entry));
}

}  // namespace velora::team
