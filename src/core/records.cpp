#include "core/records.h"

#include <set>

#include "dispatch/args.h"

namespace velora {

Json read_board(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["name"] = st.text(1);
  j["icon"] = st.text(2);
  j["color"] = st.text(3);
  j["kind"] = st.text(4);
  j["description"] = st.text(5);
  j["created_at"] = st.i64(6);
  j["updated_at"] = st.i64(7);
  j["archived"] = st.i64(8);
  return j;
}

Json read_group(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["board_id"] = st.text(1);
  j["title"] = st.text(2);
  j["color"] = st.text(3);
  j["pos"] = st.f64(4);
  j["collapsed"] = st.i64(5);
  return j;
}

Json read_column(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["board_id"] = st.text(1);
  j["title"] = st.text(2);
  j["type"] = st.text(3);
  j["settings"] = st.json(4);
  j["pos"] = st.f64(5);
  j["width"] = st.i64(6);
  j["hidden"] = st.i64(7);
  return j;
}

namespace {
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

Json read_item(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["board_id"] = st.text(1);
  j["group_id"] = opt(st.opt_text(2));
  j["parent_id"] = opt(st.opt_text(3));
  j["name"] = st.text(4);
  j["pos"] = st.f64(5);
  j["created_at"] = st.i64(6);
  j["updated_at"] = st.i64(7);
  j["deleted_at"] = opt(st.opt_i64(8));
  return j;
}

Json read_cell(const Stmt& st) {
  Json j = Json::object();
  j["item_id"] = st.text(0);
  j["column_id"] = st.text(1);
  j["value"] = st.json(2);
  return j;
}

Json read_dep(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["pred_id"] = st.text(1);
  j["succ_id"] = st.text(2);
  j["type"] = st.text(3);
  j["lag"] = st.i64(4);
  return j;
}

Json read_person(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["name"] = st.text(1);
  j["email"] = st.text(2);
  j["avatar"] = st.text(3);
  j["color"] = st.text(4);
  j["tz"] = st.text(5);
  j["capacity_hours"] = st.f64(6);
  return j;
}

Json read_automation(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["board_id"] = st.text(1);
  j["name"] = st.text(2);
  j["trigger"] = st.json(3);
  j["conditions"] = st.json(4);
  j["actions"] = st.json(5);
  j["enabled"] = st.i64(6);
  j["last_run"] = opt(st.opt_i64(7));
  j["run_count"] = st.i64(8);
  return j;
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
  if (!v || v->is_null()) return out;
  if (!v->is_array()) a.wrong_type(key, *v, "a sequence");
  auto text_field = [&](const Json& f) -> std::string {
    if (!f.is_string()) a.wrong_type(key, f, "a string");
    return f.get<std::string>();
  };
  auto size_field = [&](const Json& f) -> uint64_t {
    if (f.is_number_unsigned()) return f.get<uint64_t>();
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
