#pragma once
// Per-board project folders under the files root, named once for people to read and kept in
// the registry `.projects.json`, with the archive area `Archived Projects` beside them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/services.h"

namespace velora::files {

inline constexpr std::string_view kArchivedProjects = "Archived Projects";

// A board id fit to name a folder: ASCII letters, digits, "-" and "_" only.
bool is_plain_id(std::string_view board_id);
// A registry value that names one folder directly inside the root.
bool is_plain_folder_name(std::string_view name);
// Text of the form of the program's own ids: lower-case hexadecimal in groups of 8-4-4-4-12.
bool has_id_form(std::string_view id);

uint32_t fnv1a32(std::string_view bytes);
// 100 + hash mod 900 when no folder names are recorded (`any` false); otherwise the first of
// 900 candidates from there whose number is not in `used`.
uint32_t folder_number(uint32_t hash, const std::set<std::string>& used, bool any);
// Letters, digits, spaces, "-" and "_", single-spaced, trimmed, at most 48 characters;
// "Project" when nothing is left.
std::string clean_folder_name(std::string_view board_name);

std::filesystem::path projects_registry_path(const AppPaths& paths);
// Board id -> folder name; empty on any failure.
SortedJson load_projects_registry(const AppPaths& paths);
// Failures are ignored.
void save_projects_registry(const AppPaths& paths, const SortedJson& registry);

// The recorded name, or a new one ("<clean name> NNN") that is then recorded.
std::string project_folder_name(const AppPaths& paths, std::string_view board_id,
                                std::string_view board_name);
std::filesystem::path archived_projects_dir(const AppPaths& paths);
// The project folder (active area first, then the archive area, else a new active one), with
// its `files` subfolder created and an older folder named by the board id absorbed.
std::filesystem::path resolve_project_folder(const AppPaths& paths, std::string_view board_id,
                                             std::string_view board_name);
std::filesystem::path project_files_dir(const AppPaths& paths, std::string_view board_id,
                                        std::string_view board_name);

// An error text when the folder is there and its destination is already taken.
std::optional<std::string> check_project_folder_move(const AppPaths& paths,
                                                     std::string_view board_id,
                                                     std::string_view board_name, bool to_archive);
std::optional<std::string> move_project_folder(const AppPaths& paths, std::string_view board_id,
                                               std::string_view board_name, bool to_archive);

// {archived, folder, name, project, root}
Json project_folder_info(const AppPaths& paths, std::string_view board_id,
                         std::string_view board_name);
// The folder name the registry records for the board, when it is usable; records nothing.
std::optional<std::string> recorded_folder_name(const AppPaths& paths, std::string_view board_id);
// Deletes the board's recorded folders (active and archived), its older folder named by the
// board id, and the registry entry; only for a board id of the program's id form, and only
// real folders, never links. The board's row may be gone already. Throws Error with the
// user's sentence, removing nothing, when the id has no id form, or when a folder to remove
// is the files root, the archive area, or the data folder or contains it.
void purge_board_files(const AppPaths& paths, std::string_view board_id);

}  // namespace velora::files

namespace velora {

std::shared_ptr<ProjectFolders> make_project_folders();

}  // namespace velora
