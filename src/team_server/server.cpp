#include "team_server/server.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "team_server/backup_runs.h"
#include "team_server/chat.h"
#include "team_server/messages.h"
#include "team_server/origins.h"
#include "team_server/routes.h"
#include "team_server/rule_sweeps.h"

namespace velora::team {

namespace {

constexpr int64_t kMaxHangMs = 600'000;
constexpr std::string_view kHeadTooSlow = "The request head took too long.";
constexpr std::string_view kBodyTooSlow =
    "The request body came too slowly. Check the connection and try again.";

std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

bool is_control(const std::string& target) { return target.starts_with("/__test/"); }

}  // namespace

namespace {

// Boards on the server have no project folders on this machine.
class NoProjectFolders final : public ProjectFolders {
 public:
  std::optional<std::string> move_project_folder(const AppPaths&, std::string_view,
                                                 std::string_view, bool) override {
    return std::nullopt;
  }
};

}  // namespace

TeamServer::TeamServer(Options opts) : team_(std::move(opts)) {
  team_.store = Store::open(team_.opts.data_dir);
  team_.ctx.db = &team_.store->state();
  team_.ctx.paths.data_dir = team_.opts.data_dir;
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
  if (team_.opts.test_hooks) {
    add_control_routes(router_, team_);
    add_control_board_routes(router_, team_);
  }
  http::Limits limits;
  limits.max_body = kMaxBody;
  limits.trusted_proxies = team_.opts.trusted_proxies;
  if (team_.opts.body_grace_ms > 0) {
    limits.body_grace = std::chrono::milliseconds(team_.opts.body_grace_ms);
  }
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
        if (status == 503) res.headers.emplace_back("Retry-After", "1");
        add_cors_headers(req, res);
      });
}

TeamServer::~TeamServer() { stop(); }

int TeamServer::bind() {
  port_ = http_->bind_loopback(team_.opts.port, team_.opts.listen.c_str());
  if (port_ > 0) hosts_.emplace(team_.opts.listen, port_);
  return port_;
}

void TeamServer::run() {
  sweeper_ = std::make_unique<Repeater>(kSweepPause, [this] { sweep_rules(team_); });
  backups_ = std::make_unique<Repeater>(kBackupLookPause, [this] { backup_tick(team_); });
  http_->run();
}

void TeamServer::stop() {
  if (sweeper_) sweeper_->stop();
  if (backups_) backups_->stop();
  team_.faults.clear();  // releases hanging requests
  team_.hub.close_all();
  http_->stop();
}

bool TeamServer::admit(const http::Request& req, http::Response& res) {
  if (team_.faults.refuse() && !is_control(req.target)) {
    res.drop = true;
    return false;
  }
  if (!hosts_ || !hosts_->allowed(req.header("host"))) {
    send_error(res, 403, msg::kForeignHost);
    return false;
  }
  if (const std::string_view why = write_refusal(req); !why.empty()) {
    send_error(res, 403, why);
    add_cors_headers(req, res);
    return false;
  }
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

void TeamServer::handle(http::Request& req, http::Response& res) {
  const auto started = std::chrono::steady_clock::now();
  LogEntry entry{team_.clock.now_ms(), req.method, path_of(req.target), 0, 0};
  std::optional<FaultRule> fault;
  if (!is_control(req.target)) fault = team_.faults.take(req.method, entry.path);
  if (fault && fault->delay_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
  }
  if (fault && fault->hang) team_.faults.hang(kMaxHangMs);
  if (fault && fault->drop == "before") {
    res.drop = true;
  } else if (fault && fault->status) {
    send_error(res, fault->status, msg::kInjected);
  } else if (req.method == "OPTIONS") {
    answer_preflight(req, res);
  } else {
    const std::string slot = IdempotentAnswers::slot_of(req);
    std::optional<http::Response> kept;
    if (!slot.empty()) kept = team_.answers.claim(slot, team_.clock.now_ms());
    try {
      if (kept) {
        res = std::move(*kept);
      } else {
        router_.dispatch(req, res);
      }
    } catch (const Error& e) {
      res = http::Response();
      const bool busy = std::string_view(e.what()).find("locked") != std::string_view::npos;
      send_error(res, busy ? 503 : 500, busy ? msg::kBusy : msg::kInternal);
    } catch (const std::exception&) {
      res = http::Response();
      send_error(res, 500, msg::kInternal);
    }
    if (!slot.empty() && !kept) team_.answers.finish(slot, res, team_.clock.now_ms());
    if (fault && fault->drop == "after") res.drop = true;
    if (!res.drop) announce_shared_lists(team_, req.method, entry.path, res.status);
  }
  if (req.method != "OPTIONS") add_cors_headers(req, res);
  entry.status = res.drop ? 0 : res.status;
  entry.duration_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
  team_.log.add(std::move(entry));
}

}  // namespace velora::team
