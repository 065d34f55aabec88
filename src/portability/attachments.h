#pragma once
// Attached files: copying them into a board's project folder, finding them again by their
// `rel`, opening and removing them, and the two services of the team-server client.
// Each operation throws Error with the user's sentence.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/picked_paths.h"
#include "core/services.h"

namespace velora::files {

inline constexpr uint64_t kMaxAttachmentSource = 26'214'400;  // 25 MiB

// One FileRef per source, in order; every source must be a file the user picked.
Json attach_files(const AppPaths& paths, const PickedPaths& picked, std::string_view board_id,
                  std::string_view board_name, const std::vector<std::string>& srcs);
void open_attachment(const AppPaths& paths, FileOpener& opener, std::string_view rel);
// Removes a regular file inside a project's files; a file already gone is no failure.
void remove_attachment(const AppPaths& paths, std::string_view rel);
// {name, data}: the clean name and the bytes in base64.
Json read_attachment_source(const AppPaths& paths, const PickedPaths& picked,
                            std::string_view path);
void open_server_file(const AppPaths& paths, FileOpener& opener, std::string_view name,
                      std::string_view data);

// Whether the path, relative to the resolved files root, is a project's stored file.
bool is_project_file(const AppPaths& paths, const std::filesystem::path& resolved);

// Copies `from` into a new file `to` (never replacing one); the failure, if any.
std::error_code copy_into_new_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

}  // namespace velora::files
