/*
 * Moves files between the user's disk and the project folders under the files root. Sources are
 * checked against the picked-path rules before anything is read. Stored paths are resolved from a
 * rel and checked to lie inside the store before they are opened or removed, and blocked file
 * types are refused before the opener sees them. New files are created with exclusive, no-follow
 * opens, so an existing file or link at the target is never written through. Every failure is
 * thrown as an Error carrying message text.
 */
#include "portability/attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/messages.h"
#include "core/records.h"
#include "portability/base64.h"
#include "portability/files_root.h"
#include "portability/path_rules.h"
#include "portability/project_folders.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// fs::path gives an empty file name for a path ending in a slash, such as "/tmp/dir/", and that
// case yields "file".
std::string last_component(std::string_view path) {
  const fs::path p(path);
  std::string base = p.filename().string();
  if (base.empty()) base = "file";
  return base;
}

fs::path resolved_or_throw(const AppPaths& paths, std::string_view rel) {
  auto r = resolve_attachment_path(paths, rel);
  if (auto* e = std::get_if<std::string>(&r)) throw Error(*e);
  return std::get<fs::path>(std::move(r));
}

void refuse_blocked(std::string_view name) {
  if (auto ext = blocked_extension(name)) throw Error(fill(msg::kBlockedType, *ext));
}

void open_with(FileOpener& opener, const fs::path& path) {
  if (auto e = opener.open(path)) throw Error(*e);
}

// Board ids as the program makes them: 36 characters of hexadecimal digits and hyphens.
bool looks_like_board_id(std::string_view s) {
  // Only length and character set are checked, not where the hyphens fall, so any 36 hexadecimal
  // digits and hyphens pass.
  if (s.size() != 36) return false;
  for (char ch : s) {
    const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') ||
                    (ch >= 'A' && ch <= 'F') || ch == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::error_code copy_into_new_file(const fs::path& from, const fs::path& to) {
  auto opened = open_regular_file(from);
  if (auto* e = std::get_if<std::error_code>(&opened)) return *e;
  const Fd in = std::get<Fd>(std::move(opened));
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // An existing target fails here and returns before the unlink below, so a file that was already
  // there is never removed.
  if (!out) return last_error();
  std::vector<char> buf(256 * 1024);
  std::error_code ec;
  for (;;) {
    const ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      break;
    }
    if (n == 0) break;
    if ((ec = write_all(out.get(), std::string_view(buf.data(), static_cast<size_t>(n))))) break;
  }
  // A close failure counts because write errors can surface only at close; it is reported only
  // when no earlier error was. Any failure removes the partial target.
  if (::close(out.release()) != 0 && !ec) ec = last_error();
  if (ec) ::unlink(to.c_str());
  return ec;
}

Json attach_files(const AppPaths& paths, const PickedPaths& picked, std::string_view board_id,
                  std::string_view board_name, const std::vector<std::string>& srcs) {
  if (!is_plain_id(board_id)) throw Error(std::string(msg::kInvalidBoardId));
  // Every source is checked before anything is copied.
  for (const std::string& src : srcs) {
    if (auto why = user_path_refusal(paths, picked, src)) throw Error(*why);
    std::error_code ec;
    // Looked at without opening: a named pipe would hold the thread in open().
    const fs::file_status st = fs::status(src, ec);
    // A source that does not exist passes this check and fails later in the copy.
    if (fs::exists(st) && !fs::is_regular_file(st)) {
      throw Error(std::string(msg::kOnlyFilesAttach));
    }
  }
  const fs::path dir = project_files_dir(paths, board_id, board_name);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(os_error_text(ec));
  // A folder link planted in the store must not carry the copies out of it.
  if (!resolves_within(ensure_files_root(paths), dir)) {
    throw Error(std::string(msg::kAttachmentOutsideStore));
  }
  Json out = Json::array();
  for (const std::string& src : srcs) {
    const std::string clean = sanitize_file_name(last_component(src));
    // The id prefix keeps sources with the same name apart. Two picks of report.pdf become two
    // different <id>_report.pdf files, while each FileRef keeps report.pdf as its name and
    // board_id/stored as its rel.
    const std::string stored = new_id() + "_" + clean;
    const fs::path target = dir / stored;
    if (auto cec = copy_into_new_file(src, target)) {
      throw Error(fill(fill(msg::kCouldNotCopy, clean), os_error_text(cec)));
    }
    // A size that cannot be read is recorded as 0 rather than failing the attach.
    const uintmax_t size = fs::file_size(target, ec);
    FileRef ref{clean, std::string(board_id) + "/" + stored, ec ? 0 : static_cast<uint64_t>(size),
                now_ms()};
    out.push_back(file_ref_json(ref));
  }
  return out;
}

// The checks run in this order: the rel must resolve, the file must exist, it must sit inside a
// project, and its type must not be blocked. Only then is the opener called.
void open_attachment(const AppPaths& paths, FileOpener& opener, std::string_view rel) {
  const fs::path path = resolved_or_throw(paths, rel);
  std::error_code ec;
  if (!fs::exists(path, ec)) throw Error(std::string(msg::kFileNoLongerOnDisk));
  // Under the root but in no project: not a stored file, whatever folder the root was put in.
  if (!inside_store(paths, path)) throw Error(std::string(msg::kAttachmentOutsideStore));
  refuse_blocked(path.filename().string());
  open_with(opener, path);
}

// The path is split into its parts below the canonical root, and three layouts count:
// <folder>/files/... with folder a value of the projects registry;
// kArchivedProjects/<folder>/files/... likewise; and any folder named like a board id. For
// example, root/Alpha/files/x.pdf with a registry value "Alpha" gives the parts Alpha, files,
// x.pdf and is accepted. Registry keys are never compared.
bool is_project_file(const AppPaths& paths, const fs::path& resolved) {
  std::error_code ec;
  const fs::path root = fs::canonical(ensure_files_root(paths), ec);
  if (ec || !path_within(root, resolved)) return false;
  std::vector<std::string> parts;
  for (const fs::path& part : resolved.lexically_relative(root)) parts.push_back(part.string());
  const SortedJson reg = load_projects_registry(paths);
  const auto registered = [&](const std::string& folder) {
    for (const auto& [k, v] : reg.items()) {
      if (v.is_string() && v.get<std::string>() == folder) return true;
    }
    return false;
  };
  if (parts.size() >= 3 && parts[1] == "files" && registered(parts[0])) return true;
  if (parts.size() >= 4 && parts[0] == kArchivedProjects && parts[2] == "files" &&
      registered(parts[1])) {
    return true;
  }
  // Folders of the older layout, and those an import writes, are named by the board id.
  return parts.size() >= 2 && looks_like_board_id(parts[0]);
}

void remove_attachment(const AppPaths& paths, std::string_view rel) {
  const fs::path path = resolved_or_throw(paths, rel);
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link is not a regular file here and is refused
  // rather than followed. A missing entry returns quietly.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (!fs::exists(st)) return;
  const fs::path real = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(st) || !is_project_file(paths, real)) {
    throw Error(std::string(msg::kNotAStoredFile));
  }
  // ENOENT is tolerated, so a file removed between the checks and the unlink is still no failure.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Error(os_error_text(errno));
}

Json read_attachment_source(const AppPaths& paths, const PickedPaths& picked,
                            std::string_view path) {
  if (auto why = user_path_refusal(paths, picked, path)) throw Error(*why);
  const std::string p(path);
  // O_NONBLOCK keeps open from waiting on a named pipe. The fstat below checks the file that was
  // actually opened, so the type test, the size test and the read all concern one file.
  Fd in(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) throw Error(fill(msg::kCouldNotReadFile, os_error_text(errno)));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) throw Error(fill(msg::kCouldNotReadFile, os_error_text(errno)));
  if (!S_ISREG(st.st_mode)) throw Error(std::string(msg::kOnlyFilesAttach));
  if (static_cast<uint64_t>(st.st_size) > kMaxAttachmentSource) {
    throw Error(std::string(msg::kAttachTooBig));
  }
  std::string bytes;
  std::vector<char> buf(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(fill(msg::kCouldNotReadFile, os_error_text(errno)));
    }
    if (n == 0) break;
    bytes.append(buf.data(), static_cast<size_t>(n));
    // A file that grew after the check is held to the same limit.
    if (bytes.size() > kMaxAttachmentSource) throw Error(std::string(msg::kAttachTooBig));
  }
  Json out = Json::object();
  out["name"] = sanitize_file_name(last_component(path));
  out["data"] = base64_encode(bytes);
  return out;
}

void open_server_file(const AppPaths& paths, FileOpener& opener, std::string_view name,
                      std::string_view data) {
  const std::string clean = sanitize_file_name(name);
  refuse_blocked(clean);
  // Whitespace at either end is trimmed before decoding, so data with a trailing newline still
  // decodes.
  size_t b = 0, e = data.size();
  while (b < e && std::isspace(static_cast<unsigned char>(data[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(data[e - 1]))) --e;
  const auto bytes = base64_decode(data.substr(b, e - b));
  if (!bytes) throw Error(std::string(msg::kDownloadDamaged));
  if (paths.local_dir.empty()) throw Error(std::string(msg::kUnknownPath));
  const fs::path dir = paths.local_dir / "server-files";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(os_error_text(ec));
  // "." and ".." survive the cleaning; the prefix keeps them from naming a folder.
  const std::string file_name = new_id().substr(0, 8) + "_" + clean;
  // The file is created in dir with mode 0600. A write failure removes it before throwing.
  auto created = create_file_beneath(dir, fs::path(file_name), 0600);
  if (auto* cerr = std::get_if<std::error_code>(&created)) throw Error(os_error_text(*cerr));
  Fd fd = std::get<Fd>(std::move(created));
  if (auto wec = write_all(fd.get(), *bytes)) {
    ::unlink((dir / file_name).c_str());
    throw Error(os_error_text(wec));
  }
  if (::close(fd.release()) != 0) throw Error(os_error_text(errno));
  open_with(opener, dir / file_name);
}

}  // namespace velora::files
