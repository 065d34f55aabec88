/*
 * Wraps libzip for reading and writing archives, and turns its error codes into short clauses
 * about the archive. ZipReader owns an archive opened on the descriptor of an already-opened
 * regular file. It reads entries in fixed-size chunks under a byte cap, checked against both the
 * declared size and the bytes actually produced; read simply collects what stream yields.
 * ZipWriter queues entries and stamps each with a fixed DOS date; only close writes them out. An
 * archive that is never closed successfully is dropped through ZipCloser, which discards it
 * instead of writing it.
 */
#include "portability/zip_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <vector>

#include "portability/path_rules.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// DOS time 0 is midnight, and a DOS date packs (year - 1980) << 9 | month << 5 | day, so 0x21 = 1
// << 5 | 1 is January 1 of 1980.
constexpr zip_uint16_t kDosTime = 0x0000;
constexpr zip_uint16_t kDosDate = 0x0021;  // 1980-01-01
// The read buffer size for stream; each zip_fread asks for up to this many bytes.
constexpr size_t kChunk = 256 * 1024;

// The program's own words for what went wrong, as a clause about the archive or entry ("it
// is ..."); where the system failed, its text follows.
std::string fault_text(const zip_error_t* e, bool writing) {
  // The system's text is appended only when libzip classes the error as a system error with a
  // nonzero code.
  const int sys = zip_error_code_system(e);
  const bool system = zip_error_system_type(e) == ZIP_ET_SYS && sys != 0;
  switch (zip_error_code_zip(e)) {
    case ZIP_ER_NOZIP:
      return "it is not a ZIP archive";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return "it is damaged or incomplete";
    case ZIP_ER_COMPNOTSUPP:
      return "it is compressed in a way this program cannot read";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "it is protected by a password";
    case ZIP_ER_MEMORY:
      return "there was not enough memory";
    case ZIP_ER_WRITE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_CLOSE:
    case ZIP_ER_REMOVE:
      return system ? "it could not be written: " + os_error_text(sys) : "it could not be written";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_OPEN:
    case ZIP_ER_TELL:
      return system ? "it could not be read: " + os_error_text(sys) : "it could not be read";
    default:
      // Any code not listed falls back to a generic clause chosen by whether the archive was being
      // written.
      return writing ? "it could not be written" : "it could not be read as a ZIP archive";
  }
}

// Wraps a bare libzip error code, as zip_fdopen and zip_open report it, in a zip_error_t so the
// same mapping applies; zip_error_fini releases it afterwards.
std::string fault_text(int code, bool writing) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = fault_text(&e, writing);
  zip_error_fini(&e);
  return text;
}

std::string archive_error(zip_t* z, bool writing) { return fault_text(zip_get_error(z), writing); }

// Closes the entry handle held in stream's unique_ptr on every return path.
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

// zip_discard frees the archive without writing pending changes.
void ZipCloser::operator()(struct zip* z) const { zip_discard(z); }

std::variant<ZipReader, std::string> ZipReader::open(const fs::path& path) {
  auto opened = open_regular_file(path);
  if (auto* e = std::get_if<std::error_code>(&opened)) return os_error_text(*e);
  // The descriptor is released from Fd because libzip takes it over on success; on failure it is
  // closed here instead.
  const int fd = std::get<Fd>(opened).release();
  int err = 0;
  zip_t* z = zip_fdopen(fd, 0, &err);
  if (!z) {
    ::close(fd);
    return fault_text(err, false);
  }
  return ZipReader(ZipPtr(z));
}

int64_t ZipReader::count() const { return zip_get_num_entries(z_.get(), 0); }

std::optional<std::string> ZipReader::name(int64_t index) const {
  // ZIP_FL_ENC_GUESS lets libzip detect the stored name's encoding and give UTF-8; an out-of-range
  // index yields nullopt.
  const char* n = zip_get_name(z_.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
  if (!n) return std::nullopt;
  return std::string(n);
}

std::optional<int64_t> ZipReader::find(std::string_view name) const {
  const std::string n(name);
  // Exact-name lookup; a negative result means no entry has that name.
  const zip_int64_t i = zip_name_locate(z_.get(), n.c_str(), ZIP_FL_ENC_GUESS);
  if (i < 0) return std::nullopt;
  return i;
}

std::optional<uint64_t> ZipReader::declared_size(int64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // A stat failure or an undeclared size gives nullopt, and stream then relies only on its running
  // byte count.
  if (zip_stat_index(z_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::nullopt;
  if (!(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  return st.size;
}

std::optional<uint64_t> ZipReader::compressed_size(int64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::nullopt;
  if (!(st.valid & ZIP_STAT_COMP_SIZE)) return std::nullopt;
  return st.comp_size;
}

bool ZipReader::is_link(int64_t index) const {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z_.get(), static_cast<zip_uint64_t>(index), 0, &opsys,
                                       &attr) != 0) {
    return false;
  }
  if (opsys != ZIP_OPSYS_UNIX) return false;
  // Unix mode bits sit in the upper 16 bits of the external attributes, for example 0120777 << 16
  // gives S_IFLNK; entries from other systems never count as links.
  return ((attr >> 16) & S_IFMT) == S_IFLNK;
}

std::variant<uint64_t, ZipReader::Failure> ZipReader::stream(
    int64_t index, uint64_t cap, const std::function<bool(std::string_view)>& sink) const {
  // Refuses early when the directory already declares more than cap; the declared size may be
  // absent or smaller than the real data, so the loop counts the actual bytes too.
  if (auto declared = declared_size(index); declared && *declared > cap) {
    return Failure{Failure::TooLarge, {}};
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> f(
      zip_fopen_index(z_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!f) return Failure{Failure::Open, archive_error(z_.get(), false)};
  std::vector<char> buf(kChunk);
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
    // A negative count is a read error and zero is the end of the entry.
    if (n < 0) return Failure{Failure::Read, fault_text(zip_file_get_error(f.get()), false)};
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // The check comes before sink, so sink never receives the chunk that would take the total past
    // cap.
    if (total > cap) return Failure{Failure::TooLarge, {}};
    if (!sink(std::string_view(buf.data(), static_cast<size_t>(n)))) {
      // A sink answering false ends the stream as Read with empty text, leaving the message to the
      // caller.
      return Failure{Failure::Read, {}};
    }
  }
  return total;
}

std::variant<std::string, ZipReader::Failure> ZipReader::read(int64_t index, uint64_t cap) const {
  std::string out;
  auto r = stream(index, cap, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
  if (auto* f = std::get_if<Failure>(&r)) return *f;
  return out;
}

std::variant<ZipWriter, std::string> ZipWriter::create(const fs::path& path) {
  int err = 0;
  // ZIP_TRUNCATE starts from an empty archive even if one already exists at path.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return fault_text(err, true);
  return ZipWriter(ZipPtr(z));
}

std::optional<std::string> ZipWriter::finish_entry(int64_t index) {
  const auto i = static_cast<zip_uint64_t>(index);
  // Compression method and time are per-entry settings, so they are set on the index after
  // zip_file_add; every entry gets deflate level 6 and the same fixed date.
  if (zip_set_file_compression(z_.get(), i, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(z_.get(), i, kDosTime, kDosDate, 0) != 0) {
    return archive_error(z_.get(), true);
  }
  return std::nullopt;
}

std::optional<std::string> ZipWriter::add_bytes(const std::string& name, std::string_view bytes) {
  // Flag 0 tells libzip not to free the buffer, so the bytes must outlive close.
  zip_source_t* src = zip_source_buffer(z_.get(), bytes.data(), bytes.size(), 0);
  if (!src) return archive_error(z_.get(), true);
  const zip_int64_t i = zip_file_add(z_.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    // On failure zip_file_add leaves the source with the caller, so it is freed here; on success
    // the archive owns it.
    zip_source_free(src);
    return archive_error(z_.get(), true);
  }
  return finish_entry(i);
}

std::optional<std::string> ZipWriter::add_file(const std::string& name, const fs::path& path) {
  // Start 0 and length -1 take the whole file, read when the archive is written.
  zip_source_t* src = zip_source_file(z_.get(), path.c_str(), 0, -1);
  if (!src) return archive_error(z_.get(), true);
  const zip_int64_t i = zip_file_add(z_.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    zip_source_free(src);
    return archive_error(z_.get(), true);
  }
  return finish_entry(i);
}

std::optional<std::string> ZipWriter::add_compressed(const std::string& name, const ZipReader& from,
                                                     int64_t index) {
  // ZIP_FL_COMPRESSED copies the stored data unchanged, so no compression level is set, only the
  // date.
  zip_source_t* src = zip_source_zip(z_.get(), from.raw(), static_cast<zip_uint64_t>(index),
                                     ZIP_FL_COMPRESSED, 0, -1);
  if (!src) return archive_error(z_.get(), true);
  const zip_int64_t i = zip_file_add(z_.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    zip_source_free(src);
    return archive_error(z_.get(), true);
  }
  if (zip_file_set_dostime(z_.get(), static_cast<zip_uint64_t>(i), kDosTime, kDosDate, 0) != 0) {
    return archive_error(z_.get(), true);
  }
  return std::nullopt;
}

void ZipWriter::on_progress(std::function<void(double)> f) {
  // The callback lives on the heap so its address stays fixed when the ZipWriter is moved; libzip
  // gets that address as state and calls it in steps of about 1%.
  progress_ = std::make_unique<std::function<void(double)>>(std::move(f));
  zip_register_progress_callback_with_state(
      z_.get(), 0.01,
      [](zip_t*, double done, void* ud) { (*static_cast<std::function<void(double)>*>(ud))(done); },
      nullptr, progress_.get());
}

std::optional<std::string> ZipWriter::close() {
  zip_t* z = z_.get();
  if (zip_close(z) != 0) {
    return archive_error(
        z, true);  // z_ still owns the archive and discards it, temporary file included
  }
  (void)z_.release();
  return std::nullopt;
}

// Drops every queued entry without writing anything.
void ZipWriter::discard() { z_.reset(); }

}  // namespace velora::files
