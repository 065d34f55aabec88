#pragma once
// Every sentence the backend shows the user, in one place. Each area keeps its own block.
#include <string_view>

namespace velora::msg {

// ---- Database layer
inline constexpr std::string_view kNoRows = "Query returned no rows";

// ---- Start-up
inline constexpr std::string_view kFatalTitle = "Velora - cannot start";
// {error} and {path} are filled in by the caller.
inline constexpr std::string_view kFatalText =
    "Velora could not open its project database.\n\n{error}\n\nIf another copy of the app is "
    "already running, close it and try again.\nDatabase file:\n{path}";
inline constexpr std::string_view kNoAppDataDir = "no app data dir";
inline constexpr std::string_view kLegacyMarkerText = "copied from com.kest.projects";

// ---- Items
// An item's group and parent must belong to the item's own board; otherwise the row would
// show on neither board.
inline constexpr std::string_view kGroupOfAnotherBoard = "That group belongs to another project.";
inline constexpr std::string_view kParentOfAnotherBoard =
    "That parent item belongs to another project.";

}  // namespace velora::msg
