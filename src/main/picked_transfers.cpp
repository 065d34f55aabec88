/*
 * Moves files between a browser and a private folder made once by mkdtemp under the base path. An
 * upload runs begin_upload, any number of append_upload calls, then finish_upload. Each upload
 * lives in its own up-<id> folder and is tracked in uploads_ until it finishes or fails. A save
 * runs reserve_download, which makes a down-<id> folder and records the path as picked, then
 * take_download, which opens the written file and removes the folder. Both maps and the order
 * counter are changed only under mu_. The destructor removes the whole folder.
 */
#include "main/picked_transfers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/messages.h"
#include "portability/files_root.h"

namespace velora {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameBytes = 200;

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

std::string transfer_file_name(std::string_view name, std::string_view fallback) {
  const size_t slash = name.find_last_of("/\\");
  // Only the last part after a slash or backslash is kept: "a/b\\c.txt" becomes "c.txt".
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string clean = files::sanitize_file_name(name);
  if (clean.size() > kMaxNameBytes) {
    // Keep the end, where the extension is, and start on a whole character.
    size_t cut = clean.size() - kMaxNameBytes;
    while (cut < clean.size() && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) ++cut;
    clean.erase(0, cut);
  }
  // An empty name, "." or ".." would not name a file inside the folder.
  if (clean.empty() || clean == "." || clean == "..") return std::string(fallback);
  return clean;
}

PickedTransfers::PickedTransfers(const fs::path& base, PickedPaths& picked, uint64_t max_upload)
    : picked_(picked), max_upload_(max_upload) {
  // mkdtemp rewrites the XXXXXX in place and makes the folder with mode 0700, so it needs a
  // writable NUL-terminated buffer.
  std::string pattern = (base / "velora-transfers-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    throw Error(files::fill(msg::kNoTransferFolder, files::os_error_text(errno)));
  }
  root_ = fs::path(buf.data());
}

PickedTransfers::~PickedTransfers() {
  std::lock_guard lk(mu_);
  uploads_.clear();
  remove_quietly(root_);
}

void PickedTransfers::drop_upload(std::map<std::string, Upload, std::less<>>::iterator it) {
  // The folder is read before erase, because the entry and its path are gone afterwards.
  const fs::path folder = it->second.path.parent_path();
  uploads_.erase(it);
  remove_quietly(folder);
}

std::string PickedTransfers::begin_upload(std::string_view name, uint64_t size) {
  // The size limit is checked before taking the lock; it reads only the constant max_upload_.
  if (size > max_upload_) throw Error(std::string(msg::kUploadTooLarge));
  std::lock_guard lk(mu_);
  if (uploads_.size() >= kMaxOpenUploads) throw Error(std::string(msg::kTooManyUploads));
  const std::string id = random_hex(16);
  const fs::path rel = fs::path("up-" + id) / transfer_file_name(name, "file");
  auto made = files::create_file_beneath(root_, rel);
  if (auto* ec = std::get_if<std::error_code>(&made)) {
    // Removes the up-<id> folder that the failed create may have left behind.
    remove_quietly(root_ / rel.parent_path());
    throw Error(files::fill(msg::kUploadNotKept, files::os_error_text(*ec)));
  }
  uploads_.emplace(id, Upload{std::get<files::Fd>(std::move(made)), root_ / rel, size, 0});
  return id;
}

void PickedTransfers::append_upload(std::string_view id, std::string_view bytes) {
  std::lock_guard lk(mu_);
  const auto it = uploads_.find(id);
  if (it == uploads_.end()) throw Error(std::string(msg::kUploadGone));
  Upload& u = it->second;
  // received never exceeds expected, so the subtraction cannot wrap. With expected 100 and
  // received 90, a 20-byte chunk drops the upload.
  if (bytes.size() > u.expected - u.received) {
    drop_upload(it);
    throw Error(std::string(msg::kUploadSizeMismatch));
  }
  if (const std::error_code ec = files::write_all(u.fd.get(), bytes)) {
    drop_upload(it);
    throw Error(files::fill(msg::kUploadNotKept, files::os_error_text(ec)));
  }
  u.received += bytes.size();
}

std::string PickedTransfers::finish_upload(std::string_view id) {
  std::lock_guard lk(mu_);
  const auto it = uploads_.find(id);
  if (it == uploads_.end()) throw Error(std::string(msg::kUploadGone));
  // An upload with fewer bytes than announced is dropped, not kept short.
  if (it->second.received != it->second.expected) {
    drop_upload(it);
    throw Error(std::string(msg::kUploadSizeMismatch));
  }
  const std::string path = it->second.path.string();
  // Only the tracking entry goes; the file stays in its folder under root_ until the destructor
  // runs.
  uploads_.erase(it);
  picked_.add(path);
  return path;
}

PickedTransfers::Reserved PickedTransfers::reserve_download(std::string_view suggested) {
  std::lock_guard lk(mu_);
  if (downloads_.size() >= kMaxWaitingDownloads) {
    // Linear scan for the smallest order. It makes room before adding, so at most
    // kMaxWaitingDownloads saves wait.
    auto oldest = downloads_.begin();
    for (auto it = downloads_.begin(); it != downloads_.end(); ++it) {
      if (it->second.order < oldest->second.order) oldest = it;
    }
    remove_quietly(oldest->second.path.parent_path());
    downloads_.erase(oldest);
  }
  const std::string id = random_hex(16);
  const fs::path folder = root_ / ("down-" + id);
  if (::mkdir(folder.c_str(), 0700) != 0) {
    throw Error(files::fill(msg::kNoTransferFolder, files::os_error_text(errno)));
  }
  const std::string name = transfer_file_name(suggested, "download");
  const fs::path path = folder / name;
  downloads_.emplace(id, Waiting{path, name, next_order_++});
  // Recorded as picked before anything is written, so the command may write to this path.
  picked_.add(path.string());
  return {id, path.string()};
}

std::optional<Download> PickedTransfers::take_download(std::string_view id) {
  // The entry is taken out under the lock and the file work runs unlocked; a second take of the
  // same id finds nothing.
  Waiting w;
  {
    std::lock_guard lk(mu_);
    const auto it = downloads_.find(id);
    if (it == downloads_.end()) return std::nullopt;
    w = std::move(it->second);
    downloads_.erase(it);
  }
  // Not through a link: whatever is there was written by a command into this folder.
  struct stat st {};
  std::optional<Download> out;
  // lstat does not follow links, so only a regular file at the reserved path is handed on.
  if (::lstat(w.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    auto opened = files::open_regular_file(w.path);
    if (auto* fd = std::get_if<files::Fd>(&opened)) {
      struct stat at {};
      if (::fstat(fd->get(), &at) == 0) {
        // The size comes from fstat of the opened descriptor, not from the earlier lstat.
        out = Download{std::move(*fd), static_cast<uint64_t>(at.st_size), w.name};
      }
    }
  }
  // The folder is removed whether or not a download was found; an opened descriptor keeps the file
  // readable.
  remove_quietly(w.path.parent_path());
  return out;
}

}  // namespace velora
