#pragma once
#include <filesystem>
#include <string>

namespace velora {

// Copies the earlier product's sibling folder into `target` once, renaming what carries its
// names, and leaves a marker. Never fails.
void import_legacy_data(const std::filesystem::path& target);

// Applies the renaming rules to one entry name (invalid UTF-8 replaced by U+FFFD first).
std::string legacy_rename(const std::string& name);

}  // namespace velora
