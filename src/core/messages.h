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

}  // namespace velora::msg
