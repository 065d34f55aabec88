#include "commands/board_structure.h"

#include <cmath>
#include <string>

#include "core/clock.h"
#include "core/helpers.h"

namespace velora {

ForeignKeysOff::ForeignKeysOff(Conn& c) : c_(c) { c_.exec("PRAGMA foreign_keys=OFF"); }

ForeignKeysOff::~ForeignKeysOff() {
  try {
    if (c_.in_transaction()) c_.exec("ROLLBACK");
  } catch (const Error&) {
  }
  try {
    c_.exec("PRAGMA foreign_keys=ON");
  } catch (const Error&) {
  }
}

namespace {

Json finite_or_null(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

}  // namespace

void recycle_group(Conn& c, std::string_view group_id) {
  std::optional<Json> snap;
  try {
    Stmt st = c.prepare("SELECT board_id,title,color,pos,collapsed FROM groups_ WHERE id=?1");
    st.bind(1, group_id);
    if (st.step()) {
      Json j = Json::object();
      j["board_id"] = st.text(0);
      j["collapsed"] = st.i64(4);
      j["color"] = st.text(2);
      j["id"] = std::string(group_id);
      j["kind"] = "group";
      j["pos"] = finite_or_null(st.f64(3));
      j["title"] = st.text(1);
      snap = std::move(j);
    }
  } catch (const Error&) {
  }

  const int64_t t = now_ms();
  // Recycled items of the group take the new time too, so one undo brings all of them back.
  c.execute("UPDATE items SET deleted_at=?1 WHERE group_id=?2", t, group_id);
  c.execute("DELETE FROM groups_ WHERE id=?1", group_id);
  if (snap) {
    (*snap)["items_deleted_at"] = t;
    const std::string board = (*snap)["board_id"].get<std::string>();
    const std::string title = (*snap)["title"].get<std::string>();
    write_audit(c, board, "group", group_id, "delete", std::nullopt, canonical(*snap), title);
  }
}

void remove_column(Conn& c, std::string_view column_id) {
  std::optional<Json> snap;
  try {
    Stmt st =
        c.prepare("SELECT board_id,title,type,settings,pos,width,hidden FROM columns_ WHERE id=?1");
    st.bind(1, column_id);
    if (st.step()) {
      Json j = Json::object();
      j["board_id"] = st.text(0);
      j["hidden"] = st.i64(6);
      j["id"] = std::string(column_id);
      j["kind"] = "column";
      j["pos"] = finite_or_null(st.f64(4));
      j["settings"] = st.text(3);
      j["title"] = st.text(1);
      j["type"] = st.text(2);
      j["width"] = st.i64(5);
      snap = std::move(j);
    }
  } catch (const Error&) {
  }

  Stmt cells = c.prepare("SELECT item_id,value FROM cells WHERE column_id=?1");
  cells.bind(1, column_id);
  Json list = read_list(cells, [](const Stmt& s) {
    Json cell = Json::object();
    cell["item_id"] = s.text(0);
    cell["value"] = s.text(1);
    return cell;
  });
  cells = Stmt();

  c.execute("DELETE FROM columns_ WHERE id=?1", column_id);
  if (snap) {
    (*snap)["cells"] = std::move(list);
    const std::string board = (*snap)["board_id"].get<std::string>();
    const std::string title = (*snap)["title"].get<std::string>();
    write_audit(c, board, "column", column_id, "delete", std::nullopt, canonical(*snap), title);
  }
}

Json parse_snapshot(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // The library prefixes its own error code; the user gets the sentence after it.
    std::string what = e.what();
    if (auto close = what.find("] ");
        what.rfind("[json.exception", 0) == 0 && close != std::string::npos) {
      what.erase(0, close + 2);
    }
    throw Error(what);
  }
}

}  // namespace velora
