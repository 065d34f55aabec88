/*
 * Saves generated HTML documents among a board's files and writes exported text to paths the user
 * chose. Both go through AtomicFile, so the destination changes only when a synced temporary file
 * is renamed over it. save_document checks the board id, creates the board's folder, keeps it
 * under the files root and cleans the name. write_text_file applies text_file_refusal (absolute
 * path, data-file extension, no protected system fragment) and then user_path_refusal, and only
 * after both pass does it create any folder.
 */
#include "portability/documents.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/clock.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/records.h"
#include "portability/files_root.h"
#include "portability/path_rules.h"
#include "portability/project_folders.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// Compared against the lowercased, trimmed extension; a destination with any other extension is
// refused.
constexpr std::array<std::string_view, 9> kTextExtensions = {"html", "htm", "csv",    "json", "md",
                                                             "txt",  "xml", "velora", "ics"};
// Fragments match anywhere in the lowercased, forward-slashed destination, so
// "/home/a/etc/notes.txt" is refused because it contains "/etc/".
constexpr std::array<std::string_view, 18> kProtected = {"/windows/",
                                                         "/system32/",
                                                         "/syswow64/",
                                                         "/program files",
                                                         "/start menu/programs/startup",
                                                         "/microsoft/windows/start menu",
                                                         "/library/launchagents",
                                                         "/library/launchdaemons",
                                                         "/system/library",
                                                         "/.config/autostart",
                                                         "/etc/",
                                                         "/usr/",
                                                         "/bin/",
                                                         "/sbin/",
                                                         "/boot/",
                                                         "/dev/",
                                                         "/proc/",
                                                         "/sys/"};

// Only ASCII letters are changed; other bytes, including UTF-8 ones, are copied as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

std::string trim_ascii(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

Json save_document(const AppPaths& paths, std::string_view board_id, std::string_view board_name,
                   std::string_view name, std::string_view html) {
  // Checked before the id becomes part of any path.
  if (!is_plain_id(board_id)) throw Error(std::string(msg::kInvalidBoardId));
  const fs::path dir = project_files_dir(paths, board_id, board_name);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(os_error_text(ec));
  // Checked after creation, because the root is resolved through links and the folder path is
  // resolved as far as it exists. A board folder that is a link leading out of the root is caught
  // here.
  if (!resolves_within(ensure_files_root(paths), dir)) {
    throw Error(std::string(msg::kAttachmentOutsideStore));
  }
  const std::string clean = sanitize_file_name(name);
  // "." and ".." survive the cleaning but name folders, not documents.
  if (clean.empty() || clean == "." || clean == "..") {
    throw Error(std::string(msg::kInvalidDocumentName));
  }
  const fs::path target = dir / clean;
  const auto fail = [&](const std::error_code& e) {
    return Error(fill(fill(msg::kCouldNotSave, clean), os_error_text(e)));
  };
  // A link placed in the folder is replaced, never followed.
  AtomicFile out(target);
  // Documents are readable by the user alone.
  if (auto oec = out.open(0600)) throw fail(oec);
  if (auto wec = write_all(out.fd(), html)) throw fail(wec);
  if (auto cec = out.commit()) throw fail(cec);
  // The file is already committed, so a size that cannot be read is reported as 0 instead of
  // failing the save.
  const uintmax_t size = fs::file_size(target, ec);
  // The reference path is the board id plus the clean name, not the board's folder name;
  // resolve_attachment_path maps that id back to the folder through the projects registry.
  FileRef ref{clean, std::string(board_id) + "/" + clean, ec ? 0 : static_cast<uint64_t>(size),
              now_ms()};
  return file_ref_json(ref);
}

std::optional<std::string> text_file_refusal(std::string_view dest) {
  // Rejecting blank input here also guarantees that dest.front() below has a character to read.
  if (trim_ascii(dest).empty() || dest.find('\0') != std::string_view::npos) {
    return std::string(msg::kBadFileName);
  }
  if (dest.front() != '/') return std::string(msg::kAbsolutePathRequired);
  // The search always finds a slash, because the path was just shown to start with one.
  const std::string_view last = dest.substr(dest.rfind('/') + 1);
  const auto dot = last.rfind('.');
  std::string ext;
  // A dot at position 0 is not an extension, so "/home/a/.bashrc" has an empty extension and is
  // refused, while "/home/a/Report.CSV" yields "csv".
  if (dot != std::string_view::npos && dot > 0) ext = ascii_lower(last.substr(dot + 1));
  const std::string trimmed = trim_ascii(ext);
  bool accepted = false;
  for (auto e : kTextExtensions) accepted = accepted || trimmed == e;
  // The lowercased extension is appended to the message, followed by a closing quote.
  if (!accepted) return std::string(msg::kDataFilesOnly) + ext + "\"";
  // Backslashes become slashes first, so "\etc\" fragments are caught too.
  const std::string lowered = ascii_lower(to_forward_slashes(dest));
  for (auto frag : kProtected) {
    if (lowered.find(frag) != std::string::npos) return std::string(msg::kProtectedLocation);
  }
  return std::nullopt;
}

void write_text_file(const AppPaths& paths, const PickedPaths& picked, std::string_view dest,
                     std::string_view contents) {
  // The cheap textual checks run before the picked-path and store checks, and both run before
  // anything touches the disk.
  if (auto refusal = text_file_refusal(dest)) throw Error(*refusal);
  if (auto why = user_path_refusal(paths, picked, dest)) throw Error(*why);
  const fs::path target{std::string(dest)};
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw Error(fill(msg::kCouldNotCreateFolder, os_error_text(ec)));
  }
  AtomicFile out(target);
  const auto fail = [](const std::error_code& e) {
    return Error(fill(msg::kCouldNotWriteFile, os_error_text(e)));
  };
  // Exported files are created 0644, unlike documents in the store, which are created 0600.
  if (auto oec = out.open(0644)) throw fail(oec);
  if (auto wec = write_all(out.fd(), contents)) throw fail(wec);
  if (auto cec = out.commit()) throw fail(cec);
}

}  // namespace velora::files
