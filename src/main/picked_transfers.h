#pragma once
// Files that pass between a browser and a host with no desktop of its own. A file the person
// picks in the browser's file picker is uploaded into a private folder and counts as picked
// from then on; a save becomes a download: the command writes into that folder, and the file
// is handed to the browser once. The page never names a path: it only gets back paths made
// here, with clean names, inside the private folder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/picked_paths.h"
#include "portability/path_rules.h"

namespace velora {

// The largest file a browser may hand over: room for a backup of several projects.
inline constexpr uint64_t kMaxPickedUpload = 1ull << 30;
inline constexpr size_t kMaxOpenUploads = 8;
// Saves the page reserved and never fetched; past this the oldest is dropped.
inline constexpr size_t kMaxWaitingDownloads = 16;

// A saved file on its way to the browser: open, and already gone from the folder.
struct Download {
  files::Fd file;
  uint64_t size = 0;
  std::string name;
};

class PickedTransfers {
 public:
  // Makes a folder of its own under `base`, readable by the user alone; throws Error when it
  // cannot. Every finished upload and every reserved save is recorded in `picked`.
  PickedTransfers(const std::filesystem::path& base, PickedPaths& picked,
                  uint64_t max_upload = kMaxPickedUpload);
  ~PickedTransfers();  // removes the folder with all in it
  PickedTransfers(const PickedTransfers&) = delete;
  PickedTransfers& operator=(const PickedTransfers&) = delete;

  // Uploads throw Error with the user's sentence. A failed step ends the upload and removes
  // what arrived of it.
  // Opens an upload of `size` bytes for a file called `name`; answers its id.
  std::string begin_upload(std::string_view name, uint64_t size);
  // The next bytes, in order.
  void append_upload(std::string_view id, std::string_view bytes);
  // The stored file's path, picked from now on, once every announced byte has arrived.
  std::string finish_upload(std::string_view id);

  struct Reserved {
    std::string id;
    std::string path;
  };
  // A fresh path for a save, named for the suggestion's last part, picked from now on.
  Reserved reserve_download(std::string_view suggested);
  // What was saved at a reserved path, once: nullopt when the id is unknown or no regular file
  // was written there.
  std::optional<Download> take_download(std::string_view id);

  const std::filesystem::path& folder() const { return root_; }

 private:
  struct Upload {
    files::Fd fd;
    std::filesystem::path path;
    uint64_t expected = 0;
    uint64_t received = 0;
  };
  struct Waiting {
    std::filesystem::path path;
    std::string name;
    uint64_t order = 0;
  };
  void drop_upload(std::map<std::string, Upload, std::less<>>::iterator it);

  std::filesystem::path root_;
  PickedPaths& picked_;
  const uint64_t max_upload_;
  std::mutex mu_;
  std::map<std::string, Upload, std::less<>> uploads_;
  std::map<std::string, Waiting, std::less<>> downloads_;
  uint64_t next_order_ = 0;
};

// The name a picked or saved file is kept under: the last part of `name` with every character
// the store would not take replaced, at most 200 bytes (the end, with the extension, is kept);
// `fallback` when nothing usable is left.
std::string transfer_file_name(std::string_view name, std::string_view fallback);

}  // namespace velora
