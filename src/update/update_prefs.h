#pragma once
// update-prefs.json: whether to check for a newer version at every start.
#include <filesystem>
#include <optional>
#include <string>

namespace velora {

// True unless the file holds an object whose `auto_check` is the boolean false.
bool load_update_prefs(const std::filesystem::path& data_dir);

// Writes the file in its fixed form; the operating system's description on failure.
std::optional<std::string> save_update_prefs(const std::filesystem::path& data_dir, bool enabled);

}  // namespace velora
