#pragma once
// The single-project archive (.velora): manifest.json, data.json and the board's stored files
// under files/. Written by the export, read back as a new board by the import.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "portability/zip_io.h"

namespace velora::files {

inline constexpr uint64_t kMaxManifestBytes = 1024 * 1024;
inline constexpr uint64_t kMaxDataBytes = 64 * 1024 * 1024;
inline constexpr uint64_t kMaxEntryBytes = 67'108'864;  // 64 MiB; one byte more is refused
inline constexpr uint64_t kMaxImportFiles = 5000;
inline constexpr uint64_t kMaxImportBytes = 536'870'911;

// Share of the work done, 0..1.
using Progress = std::function<void(double)>;

uint64_t fnv1a64(std::string_view bytes);

// Rows of `sql` (one parameter ?1 bound to `board_id`) as objects with members named by
// `names`, in byte order of the names; throws Error with SQLite's text.
Json query_rows_as_json(Conn& c, std::string_view sql, std::string_view board_id,
                        const std::vector<std::string>& names);

// The `rel`s a files cell's stored value lists.
void add_cell_rels(std::string_view value, std::vector<std::string>& rels);

// The compact data.json of one board, and the `rel`s of its stored files (those of its file
// records, then those its files cells name), each once.
struct ProjectData {
  std::string json;
  Json board;  // the board row
  std::vector<std::string> rels;
};
// Throws Error: SQLite's text, or "board not found".
ProjectData build_project_data(Conn& c, std::string_view board_id);

// The same, read in one read transaction (nested in the caller's when there is one).
ProjectData read_project_data(Conn& c, std::string_view board_id);

// A file to be put into an archive as the entry `name`.
struct StoredFile {
  std::string name;
  std::filesystem::path path;
  uintmax_t size;
};
// Adds the files as deflated entries, in order. Compressing is the slow part of writing an
// archive: large sets are deflated on several threads into part archives beside `dest`, whose
// entries are then copied in as they stand. Answers those parts, which must stay open until
// the archive is closed (their files are already gone; the open readers keep them).
std::vector<ZipReader> add_stored_files(ZipWriter& zip, const std::vector<StoredFile>& stored,
                                        const std::filesystem::path& dest,
                                        const Progress& progress);

// Writes the board's archive to `dest`; nothing is left at `dest` when it fails. Answers
// `dest` as text; throws Error with the sentence.
std::string export_project_archive(Conn& c, std::string_view board_id,
                                   const std::filesystem::path& dest,
                                   const std::filesystem::path& files_root,
                                   const Progress& progress = {});

// The stored files an import wrote, removed again unless kept.
class ImportedFiles {
 public:
  ImportedFiles() = default;
  ImportedFiles(const ImportedFiles&) = delete;
  ImportedFiles& operator=(const ImportedFiles&) = delete;
  ~ImportedFiles() { discard(); }
  void record_file(std::filesystem::path p) { files_.push_back(std::move(p)); }
  void record_folder(std::filesystem::path p) { folder_ = std::move(p); }
  void keep() {
    files_.clear();
    folder_.clear();
  }
  void discard();
  size_t count() const { return files_.size(); }

 private:
  std::vector<std::filesystem::path> files_;
  std::filesystem::path folder_;  // the new board's folder, made by this import
};

// Adds the archive's board as a new board on the caller's connection, inside the caller's
// transaction or savepoint; its stored files go under the new board's id and the references
// to them are rewritten. Answers the new board's id; throws Error with the sentence, having
// removed every file it wrote. `written` keeps the files of a success until the caller
// commits (or discards them when its commit fails).
std::string import_project_archive(Conn& c, const std::filesystem::path& archive,
                                   const std::filesystem::path& files_root, ImportedFiles& written,
                                   const Progress& progress = {});

// The stored-file path an imported archive's file gets: under the new board's id, in place
// of the old board's id when the path begins with it.
std::string imported_rel(std::string_view accepted, std::string_view old_board_id,
                         std::string_view new_board_id);

}  // namespace velora::files
