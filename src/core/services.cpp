#include "core/services.h"

namespace velora {

Json empty_run_result() {
  Json r = Json::object();
  r["fired"] = Json::array();
  r["notifications"] = Json::array();
  r["errors"] = Json::array();
  return r;
}

namespace {

class NoRunner final : public AutomationRunner {
 public:
  Json run(Conn&, const AutomationEvent&) override { return empty_run_result(); }
  int64_t sweep(Conn&) override { return 0; }
};

class NoSeeder final : public Seeder {
 public:
  void seed_default_project(Conn&, std::string_view) override {}
  void seed_default_views(Conn&, std::string_view) override {}
};

class NoRevoker final : public ShareRevoker {
 public:
  void revoke_board_shares(Conn&, std::string_view) override {}
};

class NoFolders final : public ProjectFolders {
 public:
  std::optional<std::string> move_project_folder(const AppPaths&, std::string_view,
                                                 std::string_view, bool) override {
    return std::nullopt;
  }
};

class NoUpdateCheck final : public UpdateCheck {
 public:
  void startup_check(const AppPaths&, EventSink&) override {}
};

}  // namespace

Services default_services() {
  Services s;
  s.runner = std::make_shared<NoRunner>();
  s.seeder = std::make_shared<NoSeeder>();
  s.revoker = std::make_shared<NoRevoker>();
  s.folders = std::make_shared<NoFolders>();
  s.update_check = std::make_shared<NoUpdateCheck>();
  return s;
}

}  // namespace velora
