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

// ---- Boards, files root and project folders
inline constexpr std::string_view kBoardNotFound =
    "That project could not be found. It may already have been purged.";
inline constexpr std::string_view kChooseFullPath = "Choose a full folder path.";
// {} is the system's description of the file-system error.
inline constexpr std::string_view kFolderUnusable = "That folder cannot be used: {}";
inline constexpr std::string_view kFolderNotWritable = "That folder is not writable: {}";
inline constexpr std::string_view kCouldNotRecordRoot = "Could not record the location: {}";
inline constexpr std::string_view kUnknownPath = "unknown path";
inline constexpr std::string_view kFolderTaken = "A project folder with that name is already there";
inline constexpr std::string_view kFolderMoveFailed = "could not move the project folder: {}";
inline constexpr std::string_view kInvalidBoardId = "invalid board id";

// ---- Activity log and undo
inline constexpr std::string_view kAlreadyUndone = "That entry has already been undone.";
inline constexpr std::string_view kCannotUndoKind =
    "That kind of entry cannot be undone automatically.";
inline constexpr std::string_view kCannotUndoGroupChange =
    "That group change cannot be undone automatically.";
inline constexpr std::string_view kCannotUndoColumnChange =
    "That column change cannot be undone automatically.";
inline constexpr std::string_view kNoPreviousValue =
    "There is no previous value recorded for that entry.";
inline constexpr std::string_view kCannotUndoItemMove =
    "That item move cannot be undone automatically.";
inline constexpr std::string_view kItemGone = "That item no longer exists.";
inline constexpr std::string_view kGroupGone = "That group no longer exists.";
inline constexpr std::string_view kColumnGone = "That column no longer exists.";
inline constexpr std::string_view kUndidGroupCreate = "Group creation undone";
inline constexpr std::string_view kUndidGroupDelete = "Group restored with its items";
inline constexpr std::string_view kUndidGroupUpdate = "Group reverted";
inline constexpr std::string_view kUndidColumnCreate = "Column creation undone";
inline constexpr std::string_view kUndidColumnDelete = "Column restored with its data";
inline constexpr std::string_view kUndidColumnUpdate = "Column reverted";
inline constexpr std::string_view kUndidItemCreate =
    "Item creation undone — moved to the recycle bin";
inline constexpr std::string_view kUndidItemDelete = "Item restored";
inline constexpr std::string_view kUndidName = "Name reverted";
inline constexpr std::string_view kUndidValue = "Value reverted";

// ---- Items
// An item's group and parent must belong to the item's own board; otherwise the row would
// show on neither board.
inline constexpr std::string_view kGroupOfAnotherBoard = "That group belongs to another project.";
inline constexpr std::string_view kParentOfAnotherBoard =
    "That parent item belongs to another project.";

// ---- Offline key store
// {error} is the credential store's own description of the failure.
inline constexpr std::string_view kKeyStoreUnavailable = "key store unavailable: {error}";
inline constexpr std::string_view kKeyStoreReadFailed = "key store read failed: {error}";
inline constexpr std::string_view kKeyStoreWriteFailed = "key store write failed: {error}";
inline constexpr std::string_view kKeyStoreDeleteFailed = "key store delete failed: {error}";
inline constexpr std::string_view kKeyStoreNotKept = "key store did not keep the key";

// ---- Hosts
// {op} is the native operation the page asked for.
inline constexpr std::string_view kNativeRefused =
    "The page may not call the native operation {op}.";
inline constexpr std::string_view kOpenUrlRefused =
    "Only http, https, mailto and tel addresses can be opened.";
inline constexpr std::string_view kRevealNeedsFullPath =
    "Only a full path can be shown in the file manager.";

// ---- Notes, programmes, people, RAID log and contacts
// Saving a record that was deleted meanwhile must not look like success.
inline constexpr std::string_view kNoteGone = "That note no longer exists.";
inline constexpr std::string_view kProgrammeGone = "That programme no longer exists.";
inline constexpr std::string_view kRaidEntryGone = "That RAID entry no longer exists.";
inline constexpr std::string_view kContactGone = "That contact no longer exists.";
inline constexpr std::string_view kProgrammeNeedsName = "Programme needs a name";
inline constexpr std::string_view kNoPersonSpecified = "No person was specified.";
// A duration whose milliseconds do not fit the clock's range.
inline constexpr std::string_view kDurationTooLong = "That much time cannot be logged.";

}  // namespace velora::msg
