#include "share/snapshot.h"

#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/messages.h"
#include "share/crypto.h"

namespace velora::share {

namespace {

struct Column {
  std::string id;
  std::string type;
  std::optional<SJson> labels;
};

struct Row {
  std::string id;
  std::string name;
  std::optional<std::string> group_id;
  std::optional<std::string> parent_id;
};

SJson parse_stored(const std::optional<std::string>& text) {
  if (!text) return SJson(SJson::value_t::discarded);
  return SJson::parse(*text, nullptr, false);
}

}  // namespace

Result<Snapshot> build_share_snapshot(Conn& c, std::string_view board_id,
                                      const std::optional<SJson>& completion,
                                      const std::optional<std::string>& date_format) {
  Snapshot out;
  try {
    Stmt st = c.prepare("SELECT name FROM boards WHERE id = ?1 AND deleted_at IS NULL");
    st.bind(1, board_id);
    if (!st.step()) throw Error(std::string(msg::kShareBoardGone));
    out.project_name = st.text(0);
  } catch (const Error&) {
    return Failure{std::string(msg::kShareBoardGone)};
  }

  try {
    SJson doc = SJson::object();
    SJson columns = SJson::array();
    std::vector<Column> cols;
    {
      Stmt st = c.prepare(
          "SELECT id, title, type, width, settings FROM columns_ WHERE board_id = ?1 AND hidden = 0 "
          "AND type <> 'files' ORDER BY pos");
      st.bind(1, board_id);
      for_each_row(st, [&](Stmt& s) {
        SJson col = SJson::object();
        Column info{s.text(0), s.text(2), std::nullopt};
        col["id"] = info.id;
        col["name"] = s.text(1);
        col["type"] = info.type;
        col["width"] = sqlite3_column_type(s.raw(), 3) == SQLITE_INTEGER ? s.i64(3) : int64_t{160};
        const SJson settings = parse_stored(s.is_null(4) ? std::string() : s.text(4));
        if (settings.is_object()) {
          if (auto it = settings.find("labels"); it != settings.end()) {
            col["labels"] = *it;
            info.labels = *it;
          }
          if (auto it = settings.find("options"); it != settings.end()) col["options"] = *it;
        }
        columns.push_back(std::move(col));
        cols.push_back(std::move(info));
      });
    }
    std::unordered_map<std::string, size_t> col_index;
    for (size_t i = 0; i < cols.size(); ++i) col_index.emplace(cols[i].id, i);

    SJson groups = SJson::array();
    std::unordered_map<std::string, std::string> group_titles;
    {
      Stmt st = c.prepare("SELECT id, title, color FROM groups_ WHERE board_id = ?1 ORDER BY pos");
      st.bind(1, board_id);
      for_each_row(st, [&](Stmt& s) {
        SJson g = SJson::object();
        const std::string id = s.text(0);
        const std::string title = s.text(1);
        const auto color = s.opt_text(2);
        g["color"] = color ? SJson(*color) : SJson(nullptr);
        g["id"] = id;
        g["title"] = title;
        groups.push_back(std::move(g));
        group_titles.emplace(id, title);
      });
    }

    std::vector<Row> items;
    {
      Stmt st = c.prepare(
          "SELECT id, name, group_id, parent_id FROM items WHERE board_id = ?1 AND deleted_at IS "
          "NULL ORDER BY pos");
      st.bind(1, board_id);
      for_each_row(st, [&](Stmt& s) {
        items.push_back({s.text(0), s.text(1), s.opt_text(2), s.opt_text(3)});
      });
    }
    // Each top-level item, then its direct sub-items in board order, under the parent's group.
    std::unordered_map<std::string, std::vector<size_t>> children;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].parent_id) children[*items[i].parent_id].push_back(i);
    }
    struct Emit {
      size_t item;
      int depth;
      const std::optional<std::string>* group_id;
    };
    std::vector<Emit> order;
    order.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].parent_id) continue;
      order.push_back({i, 0, &items[i].group_id});
      if (auto it = children.find(items[i].id); it != children.end()) {
        for (size_t k : it->second) order.push_back({k, 1, &items[i].group_id});
      }
    }

    PersonMap people;
    {
      Stmt st = c.prepare("SELECT id, name, COALESCE(avatar,''), COALESCE(color,'') FROM people");
      for_each_row(st, [&](Stmt& s) {
        people.insert_or_assign(s.text(0), PersonInfo{s.text(1), s.text(2), s.text(3)});
      });
    }

    SJson empty_cells = SJson::object();
    for (const auto& col : cols) empty_cells[col.id] = "";
    SJson rows = SJson::array();
    Stmt cells = c.prepare("SELECT column_id, value FROM cells WHERE item_id = ?1");
    for (const Emit& e : order) {
      const Row& item = items[e.item];
      SJson row = SJson::object();
      SJson row_cells = empty_cells;
      cells.bind(1, item.id);
      for_each_row(cells, [&](Stmt& s) {
        const std::string col_id = s.text(0);
        auto it = col_index.find(col_id);
        if (it == col_index.end()) return;
        const std::string value = s.text(1);
        const Column& col = cols[it->second];
        row_cells[col_id] =
            render_share_cell(col.type, value, people, col.labels ? &*col.labels : nullptr);
      });
      sqlite3_reset(cells.raw());
      row["cells"] = std::move(row_cells);
      row["depth"] = e.depth;
      const auto& gid = *e.group_id;
      if (gid) {
        auto g = group_titles.find(*gid);
        row["group"] = g != group_titles.end() ? SJson(g->second) : SJson(nullptr);
        row["group_id"] = *gid;
      } else {
        row["group"] = nullptr;
      }
      row["id"] = item.id;
      row["name"] = item.name;
      if (e.depth == 1) row["parent"] = *item.parent_id;
      rows.push_back(std::move(row));
    }

    std::optional<SJson> widgets;
    {
      Stmt st = c.prepare(
          "SELECT config FROM views_ WHERE board_id = ?1 AND kind = 'shareable' ORDER BY pos");
      st.bind(1, board_id);
      bool found = false;
      for_each_row(st, [&](Stmt& s) {
        if (found || s.is_null(0)) return;
        const SJson config = parse_stored(s.text(0));
        if (!config.is_object()) return;
        auto it = config.find("widgets");
        if (it == config.end() || !it->is_array()) return;
        if (!it->empty()) {
          widgets = *it;
          found = true;
        } else if (!widgets) {
          widgets = *it;
        }
      });
    }

    doc["v"] = 2;
    doc["project_name"] = out.project_name;
    doc["generated_at"] = now_ms();
    doc["columns"] = std::move(columns);
    doc["groups"] = std::move(groups);
    doc["rows"] = std::move(rows);
    if (widgets) doc["widgets"] = std::move(*widgets);
    if (completion && !completion->is_null()) doc["completion"] = *completion;
    doc["date_format"] =
        date_format && *date_format == "YYYY-MM-DD" ? "YYYY-MM-DD" : "DD-MM-YYYY";
    out.text = doc.dump(-1, ' ', false, SJson::error_handler_t::replace);
  } catch (const Error& e) {
    return Failure{e.what()};
  }
  return out;
}

std::string snapshot_hashing_form(std::string_view text) {
  SJson v = SJson::parse(text, nullptr, false);
  if (v.is_discarded()) return std::string(text);
  if (v.is_object()) v.erase("generated_at");
  return v.dump(-1, ' ', false, SJson::error_handler_t::replace);
}

std::string snapshot_hash(std::string_view text) {
  return sha256_hex(snapshot_hashing_form(text));
}

}  // namespace velora::share
