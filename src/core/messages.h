#pragma once
// Every sentence the backend shows the user, in one place. Each area keeps its own block.
#include <string_view>

namespace velora::msg {

// ---- Database layer
inline constexpr std::string_view kNoRows = "Query returned no rows";
// Another connection held the database past the busy timeout.
inline constexpr std::string_view kDatabaseBusy =
    "The project database is busy with other work. Try again in a moment.";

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
inline constexpr std::string_view kProjectNameTooLong =
    "That project name is too long: use at most 255 characters.";
inline constexpr std::string_view kChooseFullPath = "Choose a full folder path.";
// {} is the system's description of the file-system error.
inline constexpr std::string_view kFolderUnusable = "That folder cannot be used: {}";
inline constexpr std::string_view kFolderNotWritable = "That folder is not writable: {}";
inline constexpr std::string_view kCouldNotRecordRoot = "Could not record the location: {}";
inline constexpr std::string_view kRootNotPicked =
    "Choose the folder in the folder dialog to keep your files there.";
inline constexpr std::string_view kRootHoldsTooMuch =
    "That folder cannot hold your files: choose a folder of your own, not your home folder, a "
    "system folder or one that holds the program's data.";
inline constexpr std::string_view kRootFixedHere =
    "The files folder is chosen when velora-serve starts (--files-root).";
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
inline constexpr std::string_view kUndidMove = "Item moved back to its group";
// Added to the undo's sentence for what rules did in answer to the undone change.
inline constexpr std::string_view kUndidOneEffect =
    "The change a rule made in answer to it was undone too.";
inline constexpr std::string_view kUndidEffects =
    "The {} changes rules made in answer to it were undone too.";
inline constexpr std::string_view kEffectsKept =
    "Rules' changes that cannot be undone automatically stay as they are: {}.";
inline constexpr std::string_view kKeptBoardMove = "the move of {} to another project";
inline constexpr std::string_view kKeptChange = "a change to {}";
inline constexpr std::string_view kUndoSubjectUnnamed = "an item that no longer exists";

// ---- Items
// An item's group and parent must belong to the item's own board; otherwise the row would
// show on neither board.
inline constexpr std::string_view kGroupOfAnotherBoard = "That group belongs to another project.";
inline constexpr std::string_view kParentOfAnotherBoard =
    "That parent item belongs to another project.";

// ---- Automation rules
inline constexpr std::string_view kChainStopped =
    "automation chain stopped after 3 levels (possible loop)";
// {} is the action's type as the rule holds it.
inline constexpr std::string_view kUnknownAction = "unknown action '{}'";
inline constexpr std::string_view kOutboxRetired =
    "external messaging is no longer supported - edit the rule and pick another action";
// {} is the target board as the rule holds it.
inline constexpr std::string_view kMoveTargetMissing = "Move failed: project {} not found";
// {} is the number of cells left behind.
inline constexpr std::string_view kMoveDroppedValues =
    "Moved to another project; {} value(s) had no matching column and were dropped";
// A rule that puts "me" in a People column needs a person of that name on this computer.
inline constexpr std::string_view kNoPersonMe =
    "No person called \"me\" was found, so nobody was assigned. Add yourself under People or "
    "pick a person in the rule.";

// ---- Offline key store
// {error} is the credential store's own description of the failure.
inline constexpr std::string_view kKeyStoreUnavailable = "key store unavailable: {error}";
inline constexpr std::string_view kKeyStoreReadFailed = "key store read failed: {error}";
inline constexpr std::string_view kKeyStoreWriteFailed = "key store write failed: {error}";
inline constexpr std::string_view kKeyStoreDeleteFailed = "key store delete failed: {error}";
inline constexpr std::string_view kKeyStoreNotKept = "key store did not keep the key";

// ---- Dependencies and the schedule
inline constexpr std::string_view kNotTimelineColumn =
    "That column is not a timeline column of this board.";

// ---- Hosts
// {op} is the native operation the page asked for.
inline constexpr std::string_view kNativeRefused =
    "The page may not call the native operation {op}.";
inline constexpr std::string_view kOpenUrlRefused =
    "Only http, https, mailto and tel addresses can be opened.";
inline constexpr std::string_view kRevealNeedsFullPath =
    "Only a full path can be shown in the file manager.";

// ---- Formulas
// Formula errors are values shown beside the cell. {c} is a character, {n} its zero-based
// index in characters and {NAME} an upper-cased function name.
inline constexpr std::string_view kFormulaEnd = "unexpected end of formula";
inline constexpr std::string_view kFormulaExpectedClose = "expected )";
inline constexpr std::string_view kFormulaExpectedCloseOf = "expected ) closing {NAME}";
inline constexpr std::string_view kFormulaUnexpectedChar = "unexpected character '{c}'";
inline constexpr std::string_view kFormulaBadNumber = "invalid float literal";
inline constexpr std::string_view kFormulaUnknownFunction = "unknown function {NAME}";
inline constexpr std::string_view kFormulaIfArgs = "IF needs 2-3 args";
inline constexpr std::string_view kFormulaLeftover = "unexpected '{c}' at {n}";
// Nesting is bounded so that no formula can exhaust the stack.
inline constexpr std::string_view kFormulaTooDeep = "formula is nested too deeply";

// ---- Input limits
inline constexpr std::string_view kArgsNotJson = "The arguments are not JSON.";
inline constexpr std::string_view kArgsTooDeep =
    "The arguments are nested too deeply: at most 256 levels of lists and objects are allowed.";
inline constexpr std::string_view kListTooLong =
    "That list is too long: at most 100,000 entries can be sent at once.";
inline constexpr std::string_view kNameTooLong =
    "That name is too long: use at most 1,000 characters.";
inline constexpr std::string_view kTextTooLong =
    "That text is too long: use at most 1,000 characters.";
inline constexpr std::string_view kLimitNotPositive =
    "The limit must be a whole number above zero.";

// ---- Outside services
inline constexpr std::string_view kTooManyOutsideCalls =
    "Too many requests to outside services are still waiting. Try again in a moment.";
inline constexpr std::string_view kManifestTooLarge =
    "The update manifest is larger than 64 KiB, so it was not read.";

// ---- Removing a project's files
inline constexpr std::string_view kNoProjectFolder =
    "No project folder is recorded for that project, so nothing was removed.";
inline constexpr std::string_view kFolderProtected =
    "That folder holds the program's own data and cannot be removed.";

// ---- Baselines and variance
inline constexpr std::string_view kNoBaselineColumn =
    "This board has no timeline or date column to baseline.";
inline constexpr std::string_view kBaselineGone = "That baseline no longer exists.";

// ---- Notes, programmes, people, RAID log and contacts
// Saving a record that was deleted meanwhile must not look like success.
inline constexpr std::string_view kNoteGone = "That note no longer exists.";
inline constexpr std::string_view kProgrammeGone = "That programme no longer exists.";
inline constexpr std::string_view kRaidEntryGone = "That RAID entry no longer exists.";
inline constexpr std::string_view kContactGone = "That contact no longer exists.";
inline constexpr std::string_view kProgrammeNeedsName = "Programme needs a name";
inline constexpr std::string_view kNoPersonSpecified = "No person was specified.";
inline constexpr std::string_view kCapacityNegative = "Weekly capacity cannot be below zero.";
// A duration whose milliseconds do not fit the clock's range.
inline constexpr std::string_view kDurationTooLong = "That much time cannot be logged.";

// ---- Share links
inline constexpr std::string_view kShareBoardGone = "That project no longer exists.";
inline constexpr std::string_view kShareDeletedProject = "(deleted project)";
inline constexpr std::string_view kSharePasswordShort =
    "Please use a password of at least 8 characters.";
inline constexpr std::string_view kShareNotOnDevice = "That share is not on this device.";
inline constexpr std::string_view kShareKeyUnreadable = "Stored share key is unreadable.";
inline constexpr std::string_view kShareEarlierVersion =
    "This share was made in an earlier version. Enter its password once to update it -- after "
    "that it will update on its own.";
// The crypto sentences; a description of the fault follows each prefix.
inline constexpr std::string_view kRandomUnavailable = "random source unavailable: ";
inline constexpr std::string_view kBadUrlSecret = "bad url secret: ";
inline constexpr std::string_view kUrlSecretLength = "url secret must be 32 bytes";
inline constexpr std::string_view kBadSalt = "bad salt: ";
inline constexpr std::string_view kSaltLength = "salt must be 16 bytes";
inline constexpr std::string_view kBadNonce = "bad nonce: ";
inline constexpr std::string_view kNonceLength = "nonce must be 12 bytes";
inline constexpr std::string_view kGzipWrite = "gzip: ";
inline constexpr std::string_view kGzipFinish = "gzip finish: ";
inline constexpr std::string_view kEncryptionFailed = "encryption failed";
// The share service; {} is filled in by the caller.
inline constexpr std::string_view kShareAddressNotPlain =
    "The share address must be a plain https:// URL.";
inline constexpr std::string_view kShareUnapprovedHost = "Refusing to contact unapproved host: {}";
inline constexpr std::string_view kSharePayloadTooLarge =
    "This project is too large to share (over 5 MB once compressed). Hide unused columns or split "
    "the project.";
inline constexpr std::string_view kShareTooLarge =
    "This project is too large to share (over 5 MB once compressed).";
inline constexpr std::string_view kShareGoneOnServer = "That share no longer exists on the server.";
inline constexpr std::string_view kShareBadTtl = "The expiry must be between 1 and 365 days.";
inline constexpr std::string_view kShareRateLimited =
    "Too many updates in a short time. Try again shortly.";
inline constexpr std::string_view kShareRefusedCode = "The share server refused the request ({}).";
inline constexpr std::string_view kShareRefused = "The share server refused the request.";
inline constexpr std::string_view kSharePushUnreachable =
    "Could not reach the share server. Check your internet connection.";
inline constexpr std::string_view kShareUnreadableAnswer =
    "The server sent a response we could not read.";
inline constexpr std::string_view kSharePushHttpError =
    "The share server returned an error (HTTP {}).";
inline constexpr std::string_view kShareRevokeUnreachable =
    "Could not reach the share server, so the link is still live. Check your internet connection "
    "and try Stop sharing again.";
inline constexpr std::string_view kShareRevokeHttpError =
    "The share server returned an error (HTTP {}), so the link has NOT been destroyed. It is "
    "still live. Try Stop sharing again.";

// ---- Attachments, documents and project archives
// "{}" stands for the system's description of a file-system error, or a name where noted.
inline constexpr std::string_view kInvalidAttachmentPath = "invalid attachment path";
inline constexpr std::string_view kAttachmentOutsideStore = "attachment outside store";
inline constexpr std::string_view kFileNoLongerOnDisk = "that file is no longer on disk";
// The file's clean name, then the system's text.
inline constexpr std::string_view kCouldNotCopy = "could not copy {}: {}";
inline constexpr std::string_view kCouldNotReadFile = "could not read that file: {}";
inline constexpr std::string_view kOnlyFilesAttach = "only files can be attached";
inline constexpr std::string_view kAttachTooBig = "Files over 25 MB can't be attached.";
// {} is the lower-cased extension.
inline constexpr std::string_view kBlockedType =
    "For safety, .{} files can't be opened from a project. Ask the sender for a different "
    "format.";
inline constexpr std::string_view kDownloadDamaged = "the download was damaged";
// The page may name only files the user chose in a dialog, or stored files.
inline constexpr std::string_view kNotPickedPath =
    "For safety, Velora only uses files that you chose in a file dialog.";
inline constexpr std::string_view kDataFolderFile =
    "That file holds the program's own data and cannot be used here.";
inline constexpr std::string_view kNotAStoredFile = "Only a project's stored files can be removed.";
inline constexpr std::string_view kInvalidDocumentName = "invalid document name";
// The document's clean name, then the system's text.
inline constexpr std::string_view kCouldNotSave = "could not save {}: {}";
inline constexpr std::string_view kBadFileName = "That file name cannot be used.";
inline constexpr std::string_view kAbsolutePathRequired = "An absolute file path is required.";
// Followed by the refused extension and a closing quotation mark.
inline constexpr std::string_view kDataFilesOnly =
    "For safety this app only writes data files (html, htm, csv, json, md, txt, xml, velora, "
    "ics). Refused: \".";
inline constexpr std::string_view kProtectedLocation =
    "That location is protected by the operating system. Choose a folder such as Documents or "
    "Desktop.";
inline constexpr std::string_view kCouldNotCreateFolder = "Could not create folder: {}";
inline constexpr std::string_view kCouldNotWriteFile = "Could not write file: {}";
inline constexpr std::string_view kArchiveBoardNotFound = "board not found";
inline constexpr std::string_view kManifestMissing = "manifest.json missing";
inline constexpr std::string_view kDataMissing = "data.json missing";
// {} is the file's schema version in decimal.
inline constexpr std::string_view kNewerSchema =
    "This file was made by a newer version of Velora (schema v{} vs v1). Please update.";
// {} is the entry's name.
inline constexpr std::string_view kEntryTooLarge =
    "{} in this project file is too large to import.";
inline constexpr std::string_view kArchiveTooLarge =
    "This project file holds more than can be imported (at most 5,000 files and 512 MB).";
// {} is the system's text, or what is wrong with the file ("it is not a ZIP archive").
inline constexpr std::string_view kArchiveUnreadable =
    "That file could not be read as a Velora project file: {}.";
// {} is what is wrong with the stored file ("it is protected by a password").
inline constexpr std::string_view kStoredFileUnreadable =
    "A stored file in this project file could not be read: {}.";
// {} is the entry's name; the line and column of the fault follow in brackets.
inline constexpr std::string_view kEntryNotJson = "{} in this file is not valid JSON";
// {} is the entry's name.
inline constexpr std::string_view kEntryTooDeep =
    "{} in this file is nested too deeply: at most 256 levels of lists and objects are allowed.";
// {} is the entry's name; what is wrong with it follows after a colon.
inline constexpr std::string_view kEntryUnreadable = "{} in this file could not be read";
inline constexpr std::string_view kDataNotObject =
    "data.json in this file does not hold a project.";
// {} is the version as the file writes it.
inline constexpr std::string_view kBadSchema =
    "This file gives an invalid schema version ({}); it must be a whole number from 1.";
// {} is the nested project file's name.
inline constexpr std::string_view kNestedArchiveTooLarge =
    "{} in this backup is larger than a project file can be, so nothing was restored.";

// ---- Files picked and saved through a browser (velora-serve)
inline constexpr std::string_view kUploadTooLarge = "Files over 1 GB can't be opened here.";
inline constexpr std::string_view kTooManyUploads =
    "Too many files are being uploaded at once. Try again when they are done.";
inline constexpr std::string_view kUploadMalformed = "An upload needs a file name and a size.";
inline constexpr std::string_view kUploadGone = "That upload is no longer open.";
inline constexpr std::string_view kUploadSizeMismatch =
    "The file did not arrive whole. Try picking it again.";
// {} is the system's description of the file-system error.
inline constexpr std::string_view kUploadNotKept = "The picked file could not be kept: {}";
inline constexpr std::string_view kNoTransferFolder =
    "There is no folder for files picked in the browser: {}";

// ---- Update check
inline constexpr std::string_view kUpdateAddressUserInfo =
    "The update address must not hold a user name or password before the host.";

}  // namespace velora::msg
