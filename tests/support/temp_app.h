#pragma once
// A backend set up on a fresh temporary folder, for tests.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/ids.h"
#include "dispatch/command.h"
#include "main/setup.h"

namespace velora::testing {

class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("velora-test-" + new_id())) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Set-up run on `dir/data`, without the worker threads.
inline std::unique_ptr<App> make_app(const std::filesystem::path& dir,
                                     Services services = default_services()) {
  SetupOptions opts;
  opts.paths.data_dir = dir / "data";
  opts.start_workers = false;
  auto r = setup_app(opts, std::move(services), nullptr);
  if (auto* f = std::get_if<FatalError>(&r)) throw Error(f->text);
  return std::move(std::get<std::unique_ptr<App>>(r));
}

// Runs a command through the dispatcher.
inline CommandResult call(App& app, std::string_view name, const Json& args = Json::object()) {
  return invoke(command_table(), app.ctx, name, args);
}

// The file's whole content; "" when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace velora::testing
