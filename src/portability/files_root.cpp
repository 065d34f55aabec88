/*
 * Finds the files root from files-root.txt in the data folder, falling back to the default files
 * folder, and validates and records a root the user picks. named_root reads the record, and
 * current_files_root holds it to unfit_root and creates it. ensure_files_root, files_root_info and
 * data_dir_info each resolve the root through current_files_root on every call. set_files_root
 * checks the pick, probes the folder with a throwaway file and only then writes the record.
 */
#include "portability/files_root.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "core/messages.h"
#include "portability/unicode.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// Creates the folder with its missing parents; the folder itself, when made here, is
// readable by the user alone.
void create_private_dir(const fs::path& p, std::error_code& ec) {
  // create_directories returns true only when it made the last folder, so an existing folder keeps
  // its mode; parents made along the way keep the default mode.
  if (fs::create_directories(p, ec) && !ec) ::chmod(p.c_str(), 0700);
}

// The trimmed text of files-root.txt, when it names anything.
std::optional<std::string> named_root(const AppPaths& paths) {
  // A missing or unreadable record is treated the same as no record.
  std::ifstream in(files_root_file(paths), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string bytes = buf.str();
  // A record that is not valid UTF-8 counts as naming nothing.
  if (!decode_utf8(bytes)) return std::nullopt;
  std::string text = trim_white_space(bytes);
  if (text.empty()) return std::nullopt;
  return text;
}

fs::path home_folder() {
  // HOME is used only when it is an absolute path; otherwise the password entry is used, and an
  // empty path is returned when neither is available.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}

// Absolute, free of links as far as the path exists, and without a trailing separator.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  // weakly_canonical resolves links in the existing prefix; if it fails, the path is only
  // normalized lexically.
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) r = p.lexically_normal();
  // "/a/b/" becomes "/a/b"; "/" has no relative part and stays as it is.
  if (r.has_relative_path() && r.filename().empty()) r = r.parent_path();
  return r;
}

// `inner` is `outer` or lies beneath it.
bool beneath(const fs::path& outer, const fs::path& inner) {
  // Compares whole components, so "/home/al" is not beneath "/home/a", while "/home/a" is beneath
  // itself.
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> unfit_root(const AppPaths& paths, const fs::path& folder) {
  const fs::path root = resolved(folder);
  // The system's own folders, and everything in them.
  static constexpr std::array<std::string_view, 14> kSystem = {
      "/bin",    "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
      "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr",   "/var"};
  // Folders that hold other people's or other programs' files: never a root themselves.
  static constexpr std::array<std::string_view, 8> kShared = {"/",    "/home", "/media", "/mnt",
                                                              "/opt", "/root", "/srv",   "/tmp"};
  // The system folders and anything inside them are refused, for example "/usr/local/files".
  for (auto s : kSystem) {
    if (beneath(fs::path(s), root)) return std::string(msg::kRootHoldsTooMuch);
  }
  // Shared folders are refused only as themselves: "/home" is refused, but "/home/anna/files"
  // passes this loop.
  for (auto s : kShared) {
    if (root == fs::path(s)) return std::string(msg::kRootHoldsTooMuch);
  }
  // The test is reversed here: the data folder must not lie inside the root. With data in
  // "/home/a/.local/share/velora", the root "/home/a/.local" is refused.
  if (!paths.data_dir.empty() && beneath(root, resolved(paths.data_dir))) {
    return std::string(msg::kRootHoldsTooMuch);
  }
  // The home folder and every folder above it are refused, but a folder inside home is allowed.
  if (const fs::path home = home_folder(); !home.empty() && beneath(root, resolved(home))) {
    return std::string(msg::kRootHoldsTooMuch);
  }
  return std::nullopt;
}

std::string fill(std::string_view text, std::string_view value) {
  std::string out(text);
  // Only the first "{}" is replaced; text without one comes back unchanged.
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::error_code write_file(const fs::path& path, std::string_view bytes) {
  // Readable by the user alone, like everything else in the data folder.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code ec;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A write interrupted by a signal is retried; a short write continues from where it stopped.
      if (errno == EINTR) continue;
      ec = {errno, std::generic_category()};
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A close failure is reported only when no write error came first.
  if (::close(fd) != 0 && !ec) ec = {errno, std::generic_category()};
  return ec;
}

fs::path files_root_file(const AppPaths& paths) { return paths.data_dir / "files-root.txt"; }

fs::path default_files_root(const AppPaths& paths) { return paths.data_dir / "files"; }

std::optional<fs::path> current_files_root(const AppPaths& paths) {
  auto text = named_root(paths);
  if (!text) return std::nullopt;
  fs::path p(*text);
  // A record written by hand, or by an earlier version, is held to the same rule as a pick.
  if (p.is_relative() || unfit_root(paths, p)) return std::nullopt;
  std::error_code ec;
  create_private_dir(p, ec);
  // A record naming an existing file, not a folder, counts as unavailable.
  if (ec || !fs::is_directory(p, ec)) return std::nullopt;
  return p;
}

fs::path ensure_files_root(const AppPaths& paths) {
  fs::path root = current_files_root(paths).value_or(default_files_root(paths));
  std::error_code ec;
  create_private_dir(root, ec);
  return root;
}

Json files_root_info(const AppPaths& paths) {
  const fs::path def = default_files_root(paths);
  const auto current = current_files_root(paths);
  const bool named = named_root(paths).has_value();
  const fs::path folder = current.value_or(def);
  std::error_code ec;
  create_private_dir(folder, ec);
  SortedJson j;
  j["custom"] = current.has_value();
  j["default"] = def.string();
  j["folder"] = folder.string();
  // True when a record exists but cannot be used, so the user learns that their chosen root is
  // gone and the default is in effect.
  j["unavailable"] = named && !current;
  return sorted(j);
}

Json set_files_root(const AppPaths& paths, const PickedPaths& picked, std::string_view path) {
  const std::string trimmed = trim_white_space(path);
  // A blank path removes the record, which returns to the default root; a missing record is not an
  // error.
  if (trimmed.empty()) {
    std::error_code ec;
    fs::remove(files_root_file(paths), ec);
    return files_root_info(paths);
  }
  if (trimmed.front() != '/') throw Error(std::string(msg::kChooseFullPath));
  // Must match a picked path exactly, after trimming.
  if (!picked.contains(trimmed)) throw Error(std::string(msg::kRootNotPicked));
  const fs::path folder(trimmed);
  if (auto why = unfit_root(paths, folder)) throw Error(*why);
  std::error_code ec;
  create_private_dir(folder, ec);
  // An existing non-folder gives no error code, so one is made up to reach the message below.
  if (!ec && !fs::is_directory(folder, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) throw Error(fill(msg::kFolderUnusable, ec.message()));
  // Writing a real file is the only reliable proof that the folder accepts writes.
  const fs::path probe = folder / ".velora-write-test";
  if (auto wec = write_file(probe, "ok")) {
    // Only a half-written probe of our own is removed, never a folder of that name.
    std::error_code ignored;
    // symlink_status looks at the probe itself, so a link or folder with the probe's name is left
    // in place.
    if (fs::is_regular_file(fs::symlink_status(probe, ignored))) fs::remove(probe, ignored);
    throw Error(fill(msg::kFolderNotWritable, wec.message()));
  }
  fs::remove(probe, ec);
  // The trimmed text as given is recorded, not its resolved form; later reads hold it to
  // unfit_root again.
  if (auto wec = write_file(files_root_file(paths), trimmed)) {
    throw Error(fill(msg::kCouldNotRecordRoot, wec.message()));
  }
  return files_root_info(paths);
}

Json data_dir_info(const AppPaths& paths) {
  // Throws before any folder is created.
  if (paths.data_dir.empty()) throw Error(std::string(msg::kUnknownPath));
  const fs::path files = current_files_root(paths).value_or(default_files_root(paths));
  std::error_code ec;
  create_private_dir(files, ec);
  SortedJson j;
  j["database"] = paths.db_path().string();
  j["files"] = files.string();
  j["folder"] = paths.data_dir.string();
  return sorted(j);
}

}  // namespace velora::files
