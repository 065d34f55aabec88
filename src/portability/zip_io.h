#pragma once
// Reading and writing ZIP archives through libzip. Every entry this program writes is
// deflated at level 6 and dated 1980-01-01 00:00:00; entries are read with size caps, so a
// crafted archive cannot make the reader hold more than the caller allows.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct zip;

namespace velora::files {

struct ZipCloser {
  void operator()(struct zip* z) const;
};
using ZipPtr = std::unique_ptr<struct zip, ZipCloser>;

class ZipReader {
 public:
  // The system's error text when the file cannot be opened, else what is wrong with it as a
  // clause in the program's words ("it is not a ZIP archive"). Every failure text of these
  // classes is such a clause.
  static std::variant<ZipReader, std::string> open(const std::filesystem::path& path);

  int64_t count() const;
  // The entry's name as UTF-8, or nullopt when the directory cannot give it.
  std::optional<std::string> name(int64_t index) const;
  std::optional<int64_t> find(std::string_view name) const;
  // The size the directory declares, when it declares one.
  std::optional<uint64_t> declared_size(int64_t index) const;
  // The entry's stored (compressed) size, when the directory declares one.
  std::optional<uint64_t> compressed_size(int64_t index) const;
  // A symbolic link or a folder by the entry's own attributes.
  bool is_link(int64_t index) const;
  struct zip* raw() const {
    return z_.get();
  }

  struct Failure {
    enum Kind { Open, Read, TooLarge } kind;
    std::string text;  // what went wrong, for Open and Read
  };
  // The whole entry, refused as TooLarge once it passes `cap` bytes.
  std::variant<std::string, Failure> read(int64_t index, uint64_t cap) const;
  // Streams the entry into `sink` in pieces; stops as TooLarge once past `cap` bytes, or
  // with the sink's own failure (sink answers false).
  std::variant<uint64_t, Failure> stream(int64_t index, uint64_t cap,
                                         const std::function<bool(std::string_view)>& sink) const;

 private:
  explicit ZipReader(ZipPtr z) : z_(std::move(z)) {}
  ZipPtr z_;
};

class ZipWriter {
 public:
  // Nothing is written before close: libzip builds the archive in a temporary file beside
  // the destination and renames it over the destination only when it is complete.
  static std::variant<ZipWriter, std::string> create(const std::filesystem::path& path);

  // Each answers what went wrong on failure. The buffer must live until close.
  std::optional<std::string> add_bytes(const std::string& name, std::string_view bytes);
  std::optional<std::string> add_file(const std::string& name, const std::filesystem::path& src);
  // Copies an entry of another archive as it stands, still compressed; `from` must stay
  // open until close.
  std::optional<std::string> add_compressed(const std::string& name, const ZipReader& from,
                                            int64_t index);
  // Called with the share of the work done (0..1) while the archive is written.
  void on_progress(std::function<void(double)> f);
  // Writes the archive; what went wrong on failure, when nothing is left behind.
  std::optional<std::string> close();
  void discard();

 private:
  explicit ZipWriter(ZipPtr z) : z_(std::move(z)) {}
  std::optional<std::string> finish_entry(int64_t index);
  ZipPtr z_;
  std::unique_ptr<std::function<void(double)>> progress_;
};

}  // namespace velora::files
