#pragma once
// The records in which board data crosses the command boundary. Each reader takes a row
// whose columns are the matching *_COLUMNS list, in order, and writes the record's JSON
// object with its keys in the declared order.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "core/json_writer.h"

namespace velora {

#define VELORA_BOARD_COLUMNS \
  "id, name, icon, color, kind, description, created_at, updated_at, archived"
#define VELORA_GROUP_COLUMNS "id, board_id, title, color, pos, collapsed"
#define VELORA_COLUMN_COLUMNS "id, board_id, title, type, settings, pos, width, hidden"
#define VELORA_ITEM_COLUMNS \
  "id, board_id, group_id, parent_id, name, pos, created_at, updated_at, deleted_at"
#define VELORA_CELL_COLUMNS "item_id, column_id, value"
#define VELORA_DEP_COLUMNS "id, pred_id, succ_id, type, lag"
#define VELORA_PERSON_COLUMNS "id, name, email, avatar, color, tz, capacity_hours"
#define VELORA_AUTOMATION_COLUMNS \
  "id, board_id, name, trigger, conditions, actions, enabled, last_run, run_count"

// How a record's field is read from its column.
enum class FieldKind { Text, OptText, I64, OptI64, F64, Doc };
struct Field {
  const char* key;
  FieldKind kind;
};
using RecordShape = std::span<const Field>;

extern const RecordShape kBoardShape, kGroupShape, kColumnShape, kItemShape, kCellShape, kDepShape,
    kPersonShape, kAutomationShape;

// Reads one row as a record; a value of the wrong kind throws Error (the row is unreadable).
Json read_record(const Stmt& st, RecordShape shape);
// Writes one row as a record; on Error nothing of the row stays in `w`.
void write_record(JsonWriter& w, const Stmt& st, RecordShape shape);
// Writes every readable row as a list (unreadable rows left out, a step error ends it).
void write_records(JsonWriter& w, Stmt& st, RecordShape shape);

inline Json read_board(const Stmt& st) { return read_record(st, kBoardShape); }
inline Json read_group(const Stmt& st) { return read_record(st, kGroupShape); }
inline Json read_column(const Stmt& st) { return read_record(st, kColumnShape); }
inline Json read_item(const Stmt& st) { return read_record(st, kItemShape); }
inline Json read_cell(const Stmt& st) { return read_record(st, kCellShape); }
inline Json read_dep(const Stmt& st) { return read_record(st, kDepShape); }
inline Json read_person(const Stmt& st) { return read_record(st, kPersonShape); }
inline Json read_automation(const Stmt& st) { return read_record(st, kAutomationShape); }

// A stored file's reference: name, rel, size, added_at.
struct FileRef {
  std::string name;
  std::string rel;
  uint64_t size = 0;
  int64_t added_at = 0;
};
Json file_ref_json(const FileRef& f);

class Args;
// Reads a list of FileRef argument (null or absent: none) with the JSON reader's sentences.
std::vector<FileRef> read_file_refs(const Args& a, std::string_view key);

}  // namespace velora
