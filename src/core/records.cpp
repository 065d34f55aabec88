/*
 * Maps database rows to JSON records through per-kind field tables, each listing a key and how its
 * column is read. read_record builds a Json object, and write_record streams the same shape into a
 * JsonWriter. Both walk the table with a column counter that starts at zero, so a row's columns
 * must come in table order. read_file_refs parses FileRef arguments given either as four-element
 * arrays or as objects, and reports each problem through Args.
 */
#include "core/records.h"

#include <set>

#include "core/json_check.h"
#include "dispatch/args.h"

namespace velora {

namespace {

using enum FieldKind;
// The order of each table must match its VELORA_*_COLUMNS list, because the readers move one
// column per field; reordering only one side pairs keys with the wrong values.
constexpr Field kBoard[] = {{"id", Text},        {"name", Text},      {"icon", Text},
                            {"color", Text},     {"kind", Text},      {"description", Text},
                            {"created_at", I64}, {"updated_at", I64}, {"archived", I64}};
constexpr Field kGroup[] = {{"id", Text},    {"board_id", Text}, {"title", Text},
                            {"color", Text}, {"pos", F64},       {"collapsed", I64}};
constexpr Field kColumn[] = {{"id", Text},   {"board_id", Text}, {"title", Text},
                             {"type", Text}, {"settings", Doc},  {"pos", F64},
                             {"width", I64}, {"hidden", I64}};
constexpr Field kItem[] = {{"id", Text},           {"board_id", Text},  {"group_id", OptText},
                           {"parent_id", OptText}, {"name", Text},      {"pos", F64},
                           {"created_at", I64},    {"updated_at", I64}, {"deleted_at", OptI64}};
constexpr Field kCell[] = {{"item_id", Text}, {"column_id", Text}, {"value", Doc}};
constexpr Field kDep[] = {
    {"id", Text}, {"pred_id", Text}, {"succ_id", Text}, {"type", Text}, {"lag", I64}};
constexpr Field kPerson[] = {{"id", Text},           {"name", Text},  {"email", Text},
                             {"avatar", Text},       {"color", Text}, {"tz", Text},
                             {"capacity_hours", F64}};
constexpr Field kAutomation[] = {{"id", Text},     {"board_id", Text},   {"name", Text},
                                 {"trigger", Doc}, {"conditions", Doc},  {"actions", Doc},
                                 {"enabled", I64}, {"last_run", OptI64}, {"run_count", I64}};

// Borrows the column's bytes without copying, so the view stays valid only until the statement
// steps or resets; the byte count keeps embedded NULs.
std::string_view column_text(const Stmt& st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
  return {p, static_cast<size_t>(sqlite3_column_bytes(st.raw(), col))};
}

}  // namespace

// Each shape is a span over its constant table, so its size is that kind's field count.
const RecordShape kBoardShape = kBoard, kGroupShape = kGroup, kColumnShape = kColumn,
                  kItemShape = kItem, kCellShape = kCell, kDepShape = kDep, kPersonShape = kPerson,
                  kAutomationShape = kAutomation;

Json read_record(const Stmt& st, RecordShape shape) {
  Json j = Json::object();
  int col = 0;
  for (const Field& f : shape) {
    // Indexing creates the key as null first, so an optional field whose column is NULL still
    // appears in the object, as null.
    Json& v = j[f.key];
    switch (f.kind) {
      case Text:
        v = st.text(col);
        break;
      case OptText:
        if (!st.is_null(col)) v = st.text(col);
        break;
      case I64:
        v = st.i64(col);
        break;
      case OptI64:
        if (!st.is_null(col)) v = st.i64(col);
        break;
      case F64:
        v = st.f64(col);
        break;
      case Doc:
        v = st.json(col);
        break;
    }
    ++col;
  }
  return j;
}

void write_record(JsonWriter& w, const Stmt& st, RecordShape shape) {
  // A mark taken before the object lets the catch rewind a partly written row; the error is
  // rethrown and w holds only earlier rows.
  const JsonWriter::Mark m = w.mark();
  try {
    w.begin_object();
    int col = 0;
    for (const Field& f : shape) {
      w.key(f.key);
      const bool null = st.is_null(col);
      switch (f.kind) {
        case OptText:
          if (null) {
            w.null();
            break;
          }
          [[fallthrough]];
        case Text:
          // A NULL or non-text column still goes through st.text so that it raises the usual
          // Error; a non-null OptText field falls through to this check too.
          if (sqlite3_column_type(st.raw(), col) != SQLITE_TEXT) st.text(col);  // throws
          w.string(column_text(st, col));
          break;
        case OptI64:
          if (null) {
            w.null();
            break;
          }
          [[fallthrough]];
        case I64:
          w.i64(st.i64(col));
          break;
        case F64:
          w.f64(st.f64(col));
          break;
        case Doc: {
          // Stored documents are written as they stand once they are known to parse.
          const bool text = sqlite3_column_type(st.raw(), col) == SQLITE_TEXT;
          const std::string_view doc = text ? column_text(st, col) : std::string_view();
          // A document that is not text or does not parse is written as null instead of failing
          // the whole row.
          if (text && is_json(doc)) {
            w.raw(doc);
          } else {
            w.null();
          }
          break;
        }
      }
      ++col;
    }
    w.end_object();
  } catch (const Error&) {
    w.rewind(m);
    throw;
  }
}

void write_records(JsonWriter& w, Stmt& st, RecordShape shape) {
  w.begin_array();
  // Each row goes through write_record, whose rewind keeps a failed row from leaving half an
  // object inside the array.
  for_each_row(st, [&](Stmt& row) { write_record(w, row, shape); });
  w.end_array();
}

Json file_ref_json(const FileRef& f) {
  Json j = Json::object();
  j["name"] = f.name;
  j["rel"] = f.rel;
  j["size"] = f.size;
  j["added_at"] = f.added_at;
  return j;
}

std::vector<FileRef> read_file_refs(const Args& a, std::string_view key) {
  const Json* v = a.find(key);
  std::vector<FileRef> out;
  // An absent or null argument gives an empty list.
  if (!v || v->is_null()) return out;
  if (!v->is_array()) a.wrong_type(key, *v, "a sequence");
  auto text_field = [&](const Json& f) -> std::string {
    if (!f.is_string()) a.wrong_type(key, f, "a string");
    return f.get<std::string>();
  };
  auto size_field = [&](const Json& f) -> uint64_t {
    if (f.is_number_unsigned()) return f.get<uint64_t>();
    // A negative integer is reported as an invalid value, not a wrong type: -5 gives "invalid
    // value: …, expected u64". Floats and non-numbers get the wrong-type report.
    if (f.is_number_integer() && f.get<int64_t>() < 0) {
      a.invalid(key, "invalid value: " + describe_json(f) + ", expected u64");
    }
    if (!f.is_number_integer()) a.wrong_type(key, f, "u64");
    return f.get<uint64_t>();
  };
  auto time_field = [&](const Json& f) -> int64_t {
    auto n = json_i64(f);
    if (!n) a.invalid(key, i64_reason(f));
    return *n;
  };
  for (const Json& e : *v) {
    FileRef r;
    if (e.is_array()) {
      // The array form is positional: name, rel, size, added_at. A three-element list is reported
      // as "invalid length 3".
      if (e.size() != 4) {
        a.invalid(key, "invalid length " + std::to_string(e.size()) +
                           ", expected struct FileRef with 4 elements");
      }
      r.name = text_field(e[0]);
      r.rel = text_field(e[1]);
      r.size = size_field(e[2]);
      r.added_at = time_field(e[3]);
    } else if (e.is_object()) {
      // The reader takes fields in the order they come; a duplicate cannot survive parsing
      // into an object here, so only missing fields can be reported.
      for (const char* k : {"name", "rel", "size", "added_at"}) {
        // Every field's presence is checked before any is read, so the first missing one in this
        // order is the one reported.
        if (!e.contains(k)) a.invalid(key, std::string("missing field `") + k + "`");
      }
      r.name = text_field(e["name"]);
      r.rel = text_field(e["rel"]);
      r.size = size_field(e["size"]);
      r.added_at = time_field(e["added_at"]);
    } else {
      a.wrong_type(key, e, "struct FileRef");
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace velora
