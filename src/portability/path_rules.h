#pragma once
// The rules that keep every path built from outside input (an attachment's `rel`, an archive
// entry's name, a document's name) inside its root, and the safe ways of writing there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/picked_paths.h"
#include "core/services.h"

namespace velora::files {

// Letters and digits of any script and " ()-.[]_" stay; every other character becomes "_".
// Bytes that are not UTF-8 become "_" one by one.
std::string sanitize_file_name(std::string_view name);

// The accepted relative path of an archive entry: no root, no drive, no "..", no device
// names, components of at most 200 bytes, at most 24 of them; nullopt when refused.
std::optional<std::filesystem::path> sanitize_entry_path(std::string_view text);
std::filesystem::path normalize_path_lexically(const std::filesystem::path& p);
// Lexical containment, component by component; a path equal to the base is within.
bool path_within(const std::filesystem::path& base, const std::filesystem::path& p);
std::string to_forward_slashes(std::string_view text);
// Containment after resolving every link of the part of `p` that exists.
bool resolves_within(const std::filesystem::path& root, const std::filesystem::path& p);

// The lower-cased extension of `name` when it is a type the program never opens: programs,
// scripts and launchers. Trailing dots and spaces are trimmed first ("a.exe. " is exe).
std::optional<std::string> blocked_extension(std::string_view name);

// The stored file a `rel` names, or one of the sentences "invalid attachment path" and
// "attachment outside store".
std::variant<std::filesystem::path, std::string> resolve_attachment_path(const AppPaths& paths,
                                                                         std::string_view rel);

// Whether `p`, once links are resolved, lies inside the store: inside a project folder the
// registry records (active or archived) or a folder of the older layout named by a board id.
// Other files that happen to sit under the files root are not the store's.
bool inside_store(const AppPaths& paths, const std::filesystem::path& p);
// The same, against a given root and its registry (board id -> folder name).
bool inside_store(const std::filesystem::path& root, const SortedJson& registry,
                  const std::filesystem::path& p);
// Whether `p` is the data folder or one of its own files (the database and its logs, the
// record of the files root, the preferences), whichever way it is named.
bool is_data_folder_entry(const AppPaths& paths, const std::filesystem::path& p);

// A path the page may read or write: picked by the user in a dialog during this run, or
// inside the store; never an entry of the data folder itself. The refusal's sentence, if any.
std::optional<std::string> user_path_refusal(const AppPaths& paths, const PickedPaths& picked,
                                             std::string_view path);
bool user_path_allowed(const AppPaths& paths, const PickedPaths& picked, std::string_view path);

// "{message} (os error {n})": how the file commands describe a file-system failure.
std::string os_error_text(const std::error_code& ec);
std::string os_error_text(int err);

// A file descriptor closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Creates `rel` (relative, already accepted) as a new file beneath `root`, making its folders
// on the way; no link is followed below the root and no existing file is replaced (EEXIST).
// Answers the open file, or the failure.
std::variant<Fd, std::error_code> create_file_beneath(const std::filesystem::path& root,
                                                      const std::filesystem::path& rel,
                                                      int mode = 0600);
// Opens `path` for reading only when it is a regular file. A named pipe or a device would hold
// the thread in open() or read(), so the kind is checked first, the open does not wait, and
// the open descriptor is checked again before reads are made blocking. The failure otherwise;
// `not_a_file()` for any other kind of entry.
std::variant<Fd, std::error_code> open_regular_file(const std::filesystem::path& path);
std::error_code not_a_file();

// Writes all of `bytes` to `fd`.
std::error_code write_all(int fd, std::string_view bytes);

// A file written beside its destination and renamed over it only once complete, so a failed
// write leaves no partial file.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path dest) : dest_(std::move(dest)) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary file unless committed
  std::error_code open(int mode = 0644);
  const std::filesystem::path& temp_path() const { return temp_; }
  int fd() const { return fd_.get(); }
  // Closes and renames the temporary file over the destination.
  std::error_code commit();

 private:
  std::filesystem::path dest_;
  std::filesystem::path temp_;
  Fd fd_;
  bool done_ = false;
};

}  // namespace velora::files
