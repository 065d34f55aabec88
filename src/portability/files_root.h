#pragma once
// The application data folder's files store: where the files root is and how the user moves
// it. Nothing here caches the root; every caller resolves it anew.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/json.h"
#include "core/picked_paths.h"
#include "core/services.h"

namespace velora::files {

std::filesystem::path files_root_file(const AppPaths& paths);
// `files` in the data folder; creates nothing.
std::filesystem::path default_files_root(const AppPaths& paths);
// The custom root named by files-root.txt, created with its parents; nullopt when none is
// named or it cannot be created.
std::optional<std::filesystem::path> current_files_root(const AppPaths& paths);
// The root in effect, created with its parents (a failure is ignored).
std::filesystem::path ensure_files_root(const AppPaths& paths);

// {custom, default, folder, unavailable}
Json files_root_info(const AppPaths& paths);
// Records `path` (trimmed) as the custom root, or goes back to the default when it is blank;
// throws Error with the user's sentence. A new root must be a folder the user picked and one
// that `unfit_root` passes.
Json set_files_root(const AppPaths& paths, const PickedPaths& picked, std::string_view path);
// Why `folder` cannot be a files root: it is, or holds, the data folder or the home folder,
// or it is a system folder. Everything under a root is the program's to write and remove.
std::optional<std::string> unfit_root(const AppPaths& paths, const std::filesystem::path& folder);
// {database, files, folder}; throws Error when the data folder is not known.
Json data_dir_info(const AppPaths& paths);

// Writes `bytes` to `path`, replacing it; answers the failure, if any.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes);
// Replaces the first "{}" in `text`.
std::string fill(std::string_view text, std::string_view value);

}  // namespace velora::files
