/*
 * Turns untrusted names and paths into ones that stay inside the program's folders, and writes
 * files without following links. Sanitizers clean file names and archive entry paths. Lexical and
 * resolved containment checks (path_within, resolves_within, inside_store) decide whether a path
 * lies under the files root, and user_path_refusal combines the data-folder guard, the picked-path
 * set and the store check. Fd owns a descriptor, create_file_beneath and open_regular_file open
 * files step by step, and AtomicFile writes to a hidden temporary file that only commit renames
 * into place.
 */
#include "portability/path_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/ids.h"
#include "core/messages.h"
#include "portability/files_root.h"
#include "portability/project_folders.h"
#include "portability/unicode.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// Limits for each archive entry path: the bytes in one component and the number of components.
constexpr size_t kMaxComponentBytes = 200;
constexpr size_t kMaxComponents = 24;

// The stem is the text before the first dot, uppercased in ASCII, so "con.txt" and "Com1.log"
// match while "COM0" and "CONSOLE" do not.
bool is_device_name(std::string_view component) {
  std::string stem(component.substr(0, component.find('.')));
  for (char& ch : stem) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 5> kPlain = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (auto d : kPlain) {
    if (stem == d) return true;
  }
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT"))) {
    return stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

// Decodes one UTF-8 scalar at `i`; nullopt (and one byte consumed) for an invalid sequence.
std::optional<char32_t> next_scalar(std::string_view s, size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
  // is 4. A continuation byte or 0xF8 and above gives 0.
  size_t len = lead < 0x80         ? 1
               : (lead >> 5) == 6  ? 2
               : (lead >> 4) == 14 ? 3
               : (lead >> 3) == 30 ? 4
                                   : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return std::nullopt;
  }
  // decode_utf8 checks the whole sequence, which must decode to exactly one scalar.
  auto decoded = decode_utf8(s.substr(i, len));
  if (!decoded || decoded->size() != 1) {
    // Consuming one byte re-examines the following bytes, so each bad byte becomes its own '_'.
    ++i;
    return std::nullopt;
  }
  i += len;
  return (*decoded)[0];
}

}  // namespace

// Each kept scalar stays and every other one becomes '_', so "a/b:c.txt" becomes "a_b_c.txt"; the
// output has as many scalars as the input.
std::string sanitize_file_name(std::string_view name) {
  std::u32string out;
  for (size_t i = 0; i < name.size();) {
    const auto c = next_scalar(name, i);
    const bool keep = c && (is_alphanumeric(*c) || *c == U' ' || *c == U'(' || *c == U')' ||
                            *c == U'-' || *c == U'.' || *c == U'[' || *c == U']' || *c == U'_');
    out.push_back(keep ? *c : U'_');
  }
  return encode_utf8(out);
}

std::optional<fs::path> sanitize_entry_path(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string slashed = to_forward_slashes(text);
  // Rejects an absolute path after backslashes are turned into slashes, and any colon, which
  // covers drive letters and stream names.
  if (slashed.front() == '/' || slashed.find(':') != std::string::npos) return std::nullopt;
  fs::path out;
  size_t count = 0;
  size_t start = 0;
  // Using <= reads the component after the last slash. "a//./b/" yields "a", "", ".", "b" and "",
  // and becomes "a/b".
  while (start <= slashed.size()) {
    const size_t end = std::min(slashed.find('/', start), slashed.size());
    const std::string_view comp = std::string_view(slashed).substr(start, end - start);
    start = end + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == ".." || comp.size() > kMaxComponentBytes || is_device_name(comp)) {
      return std::nullopt;
    }
    out /= std::string(comp);
    // Counted after the append, so the 25th real component is refused.
    if (++count > kMaxComponents) return std::nullopt;
  }
  // Input that holds only separators and dots, such as "./", names nothing and is refused.
  if (count == 0) return std::nullopt;
  return out;
}

// Works without touching the disk, and a ".." with no name to undo is dropped: "/a/../../b"
// becomes "/b", and "../x" becomes "x".
fs::path normalize_path_lexically(const fs::path& p) {
  fs::path out;
  size_t names = 0;
  for (const fs::path& part : p) {
    const std::string s = part.string();
    // "/" is kept only as the leading root.
    if (s == "/" && out.empty()) {
      out = "/";
    } else if (s == "." || s.empty()) {
      continue;
    } else if (s == "..") {
      if (names > 0) {
        out = out.parent_path();
        --names;
      }
    } else {
      out /= part;
      ++names;
    }
  }
  return out;
}

// Both sides are normalized lexically and then compared component by component, so "/a/b/../c"
// lies within "/a".
bool path_within(const fs::path& base, const fs::path& p) {
  const fs::path b = normalize_path_lexically(base);
  const fs::path q = normalize_path_lexically(p);
  auto bi = b.begin();
  auto qi = q.begin();
  for (; bi != b.end(); ++bi, ++qi) {
    if (qi == q.end() || *bi != *qi) return false;
  }
  return true;
}

std::string to_forward_slashes(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch == '\\') ch = '/';
  }
  return out;
}

// The root must exist, because canonical fails otherwise; p may have a missing tail. Any
// resolution failure answers false.
bool resolves_within(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  const fs::path r = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path q = fs::weakly_canonical(p, ec);
  if (ec) return false;
  return path_within(r, q);
}

std::optional<std::string> blocked_extension(std::string_view name) {
  size_t end = name.size();
  while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' ')) --end;
  const std::string_view trimmed = name.substr(0, end);
  const auto dot = trimmed.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(trimmed.substr(dot + 1));
  for (char& ch : ext) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 25> kBlocked = {
      "exe", "bat", "cmd", "com", "ps1",     "psm1",     "vbs", "vbe", "js",
      "jse", "wsf", "wsh", "msi", "msp",     "scr",      "lnk", "dll", "cpl",
      "hta", "reg", "jar", "sh",  "desktop", "appimage", "run"};
  for (auto b : kBlocked) {
    if (ext == b) return ext;
  }
  return std::nullopt;
}

std::variant<fs::path, std::string> resolve_attachment_path(const AppPaths& paths,
                                                            std::string_view rel) {
  // Any ".." is refused, even inside a name such as "a..b.txt", along with leading separators,
  // colons and NUL.
  if (rel.empty() || rel.find("..") != std::string_view::npos || rel.front() == '/' ||
      rel.front() == '\\' || rel.find(':') != std::string_view::npos ||
      rel.find('\0') != std::string_view::npos) {
    return std::string(msg::kInvalidAttachmentPath);
  }
  const fs::path root = ensure_files_root(paths);
  const std::string slashed = to_forward_slashes(rel);
  const fs::path candidate = root / slashed;
  fs::path chosen = candidate;
  std::error_code ec;
  // The registry fallback is tried only when the direct path does not exist, not even as a
  // dangling link. The first component is read as a board id and mapped to its folder, live first
  // and archived second.
  if (!fs::exists(fs::symlink_status(candidate, ec))) {
    const auto slash = slashed.find('/');
    if (slash != std::string::npos) {
      const std::string board = slashed.substr(0, slash);
      const std::string rest = slashed.substr(slash + 1);
      const SortedJson reg = load_projects_registry(paths);
      const auto it = reg.find(board);
      // A folder name from the registry is used only when it is a plain folder name.
      if (it != reg.end() && it->is_string() && is_plain_folder_name(it->get<std::string>())) {
        const std::string folder = it->get<std::string>();
        const fs::path c1 = root / folder / "files" / rest;
        const fs::path c2 = root / kArchivedProjects / folder / "files" / rest;
        if (fs::exists(fs::symlink_status(c1, ec))) {
          chosen = c1;
        } else if (fs::exists(fs::symlink_status(c2, ec))) {
          chosen = c2;
        }
      }
    }
  }
  // Checked once every link is resolved, whether or not the file is there.
  if (!resolves_within(root, chosen)) return std::string(msg::kAttachmentOutsideStore);
  return chosen;
}

bool inside_store(const AppPaths& paths, const fs::path& p) {
  return inside_store(ensure_files_root(paths), load_projects_registry(paths), p);
}

// The root is resolved strictly and p as far as it exists; p must lie within the root before its
// components are classified.
bool inside_store(const fs::path& files_root, const SortedJson& reg, const fs::path& p) {
  std::error_code ec;
  const fs::path root = fs::canonical(files_root, ec);
  if (ec) return false;
  const fs::path q = fs::weakly_canonical(p, ec);
  if (ec || !path_within(root, q)) return false;
  std::vector<std::string> parts;
  // The components of p relative to the root, without empty or "." parts.
  for (const fs::path& part : q.lexically_relative(root)) {
    if (!part.empty() && part != ".") parts.push_back(part.string());
  }
  // Something inside a folder, never the folder itself.
  if (parts.size() >= 2 && has_id_form(parts[0])) return true;
  // A folder counts only when it is a plain name, is not the archive folder itself, and appears as
  // a value in the registry.
  const auto recorded = [&](const std::string& folder) {
    if (folder == kArchivedProjects || !is_plain_folder_name(folder)) return false;
    for (const auto& [k, v] : reg.items()) {
      if (v.is_string() && v.get<std::string>() == folder) return true;
    }
    return false;
  };
  if (parts.size() >= 2 && recorded(parts[0])) return true;
  // An archived project needs the archive folder, the project folder and at least one name inside
  // it.
  return parts.size() >= 3 && parts[0] == kArchivedProjects && recorded(parts[1]);
}

// True for the data folder itself or any direct child, compared after resolving links and with
// lexical forms as a fallback; "data/files/x" is not matched.
bool is_data_folder_entry(const AppPaths& paths, const fs::path& p) {
  if (paths.data_dir.empty()) return false;
  std::error_code ec;
  fs::path data = fs::weakly_canonical(paths.data_dir, ec);
  if (ec) data = normalize_path_lexically(fs::absolute(paths.data_dir, ec));
  fs::path q = fs::weakly_canonical(p, ec);
  if (ec) q = normalize_path_lexically(p);
  const auto strip = [](fs::path x) {
    return x.has_relative_path() && x.filename().empty() ? x.parent_path() : x;
  };
  data = strip(data);
  q = strip(q);
  if (q == data || q.parent_path() == data) return true;
  // The last component may itself be a link to one of them.
  const fs::path named = strip(normalize_path_lexically(p));
  return named == strip(normalize_path_lexically(paths.data_dir)) ||
         named.parent_path() == strip(normalize_path_lexically(paths.data_dir));
}

std::optional<std::string> user_path_refusal(const AppPaths& paths, const PickedPaths& picked,
                                             std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return std::string(msg::kNotPickedPath);
  }
  const fs::path p(path);
  if (!p.is_absolute()) return std::string(msg::kNotPickedPath);
  // Whatever was picked: the program's own files are never read, written or replaced here.
  if (is_data_folder_entry(paths, p)) return std::string(msg::kDataFolderFile);
  // The data-folder refusal comes first, so even a picked path inside it is refused.
  if (picked.contains(path) || inside_store(paths, p)) return std::nullopt;
  return std::string(msg::kNotPickedPath);
}

bool user_path_allowed(const AppPaths& paths, const PickedPaths& picked, std::string_view path) {
  return !user_path_refusal(paths, picked, path).has_value();
}

// Combines the system description with the number, as in "No such file or directory (os error 2)".
std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  // Other categories, such as not_a_file, use their own message.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return os_error_text(ec.value());
  }
  return ec.message();
}

// Self-move is a no-op; otherwise the current descriptor is closed before the other one is taken
// over.
Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

// Walks rel from a descriptor of root, making each missing folder 0700 and opening it with
// O_NOFOLLOW, so a link anywhere in the chain fails instead of being followed. The leaf is created
// with O_EXCL, so an existing file or link there fails too.
std::variant<Fd, std::error_code> create_file_beneath(const fs::path& root, const fs::path& rel,
                                                      int mode) {
  const auto err = [] { return std::error_code(errno, std::generic_category()); };
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return err();
  std::vector<std::string> parts;
  for (const fs::path& part : rel) parts.push_back(part.string());
  if (parts.empty()) return std::make_error_code(std::errc::invalid_argument);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& name = parts[i];
    // An absolute rel fails here, because its first component "/" contains a slash.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    // An existing folder is reused and keeps its mode.
    if (::mkdirat(dir.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return err();
    Fd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return err();
    dir = std::move(next);
  }
  const std::string& leaf = parts.back();
  if (leaf.empty() || leaf == "." || leaf == "..") {
    return std::make_error_code(std::errc::invalid_argument);
  }
  Fd file(::openat(dir.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode)));
  if (!file) return err();
  return file;
}

namespace {

class FileKindCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file kind"; }
  std::string message(int) const override { return "that is not an ordinary file"; }
};

}  // namespace

// One static category instance, so codes can be compared by category.
std::error_code not_a_file() {
  static const FileKindCategory category;
  return {1, category};
}

// The first stat refuses non-files early. The fstat on the open descriptor is the check that
// counts, because it looks at the file actually opened.
std::variant<Fd, std::error_code> open_regular_file(const fs::path& path) {
  const auto err = [] { return std::error_code(errno, std::generic_category()); };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return err();
  if (!S_ISREG(st.st_mode)) return not_a_file();
  // Swapped for a pipe between the two looks, the open still does not wait.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return err();
  if (::fstat(fd.get(), &st) != 0) return err();
  if (!S_ISREG(st.st_mode)) return not_a_file();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  // O_NONBLOCK is cleared, so later reads block normally.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return err();
  return fd;
}

// Retries interrupted and short writes and stops at the first real error.
std::error_code write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// An uncommitted temporary file is removed, including one left behind when commit fails.
AtomicFile::~AtomicFile() {
  if (!done_ && !temp_.empty()) ::unlink(temp_.c_str());
}

std::error_code AtomicFile::open(int mode) {
  // The temporary file sits beside the destination, so the rename stays on one filesystem.
  const fs::path dir = dest_.has_parent_path() ? dest_.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The name is ".<destination>.<hex>.part". O_EXCL with O_NOFOLLOW means an existing file or
    // link is never reused, and up to 8 names are tried.
    fs::path t = dir / ("." + dest_.filename().string() + "." + random_hex(6) + ".part");
    Fd f(::open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode)));
    if (f) {
      temp_ = std::move(t);
      fd_ = std::move(f);
      return {};
    }
    // Only a name collision is retried; any other error stops at once.
    if (errno != EEXIST) return {errno, std::generic_category()};
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code AtomicFile::commit() {
  // The data is synced before the rename, so the renamed file holds it. The rename then replaces
  // the destination in one step, and a link at the destination is replaced instead of followed.
  if (::fsync(fd_.get()) != 0) return {errno, std::generic_category()};
  // The descriptor is released before closing so Fd does not close it a second time.
  if (::close(fd_.release()) != 0) return {errno, std::generic_category()};
  if (::rename(temp_.c_str(), dest_.c_str()) != 0) return {errno, std::generic_category()};
  done_ = true;
  return {};
}

}  // namespace velora::files
