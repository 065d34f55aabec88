/*
 * Builds the JSON document a share link shows from one board's database rows, plus a copy without
 * its build time for hashing. build_share_snapshot reads, in order: the board name, the visible
 * non-file columns, groups, live items, every person, and each emitted item's cells. Cells are
 * rendered through render_share_cell with a memo per column. Rows stream straight into a
 * JsonWriter, while columns, groups and widgets are built as SJson values and dumped, with object
 * members in byte order of their keys. A missing or deleted board gives kShareBoardGone, and any
 * other database Error gives its own text.
 */
#include "share/snapshot.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/json_writer.h"
#include "core/messages.h"
#include "share/crypto.h"

namespace velora::share {

namespace {

// One visible column. Its type and stored labels are what render_share_cell needs for each cell.
struct Column {
  std::string id;
  std::string type;
  std::optional<SJson> labels;
};

// An item as read from the table. parent_id is set only for sub-items.
struct Row {
  std::string id;
  std::string name;
  std::optional<std::string> group_id;
  std::optional<std::string> parent_id;
};

// Writes a rendered cell straight into the text, keys in the order the map keeps them.
void write_value(JsonWriter& w, const SJson& v) {
  // Null, booleans and unsigned numbers fall to dump in the default branch.
  switch (v.type()) {
    case SJson::value_t::string:
      w.string(v.get_ref<const std::string&>());
      break;
    case SJson::value_t::object:
      w.begin_object();
      for (const auto& [k, m] : v.items()) {
        w.key(k);
        write_value(w, m);
      }
      w.end_object();
      break;
    case SJson::value_t::array:
      w.begin_array();
      for (const auto& m : v) write_value(w, m);
      w.end_array();
      break;
    case SJson::value_t::number_integer:
      w.i64(v.get<int64_t>());
      break;
    case SJson::value_t::number_float:
      w.f64(v.get<double>());
      break;
    default:
      w.raw(v.dump());
      break;
  }
}

SJson parse_stored(const std::optional<std::string>& text) {
  // Absent text, or text nested deeper than kMaxJsonDepth, gives a discarded value without
  // parsing. Parsing with exceptions off also gives one for bad text. Callers ignore any result
  // that is not the object they need.
  if (!text || text_deeper_than(*text, kMaxJsonDepth)) return SJson(SJson::value_t::discarded);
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
    // The throw lands in the catch just below, so both paths give the caller the same message.
    if (!st.step()) throw Error(std::string(msg::kShareBoardGone));
    out.project_name = st.text(0);
  } catch (const Error&) {
    return Failure{std::string(msg::kShareBoardGone)};
  }

  try {
    SJson columns = SJson::array();
    std::vector<Column> cols;
    {
      Stmt st = c.prepare(
          "SELECT id, title, type, width, settings FROM columns_ WHERE board_id = ?1 AND hidden = "
          "0 "
          "AND type <> 'files' ORDER BY pos");
      st.bind(1, board_id);
      for_each_row(st, [&](Stmt& s) {
        SJson col = SJson::object();
        Column info{s.text(0), s.text(2), std::nullopt};
        col["id"] = info.id;
        col["name"] = s.text(1);
        col["type"] = info.type;
        // A width not stored as an integer (null, text or real) becomes 160.
        col["width"] = sqlite3_column_type(s.raw(), 3) == SQLITE_INTEGER ? s.i64(3) : int64_t{160};
        // A null settings value is parsed as empty text, which fails and yields a discarded value.
        // Such a column gets no labels or options.
        const SJson settings = parse_stored(s.is_null(4) ? std::string() : s.text(4));
        if (settings.is_object()) {
          if (auto it = settings.find("labels"); it != settings.end()) {
            col["labels"] = *it;
            info.labels = *it;
          }
          if (auto it = settings.find("options"); it != settings.end()) col["options"] = *it;
        }
        columns.push_back(std::move(col));
        // cols and columns grow together, so an index into cols names the same column in the
        // output array.
        cols.push_back(std::move(info));
      });
    }
    std::unordered_map<std::string, size_t> col_index;
    // If two columns shared an id, emplace would keep the first.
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
        // A repeated group id keeps its first title.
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
      // Sub-items are collected under their parent id, keeping board order within each parent.
      if (items[i].parent_id) children[*items[i].parent_id].push_back(i);
    }
    struct Emit {
      size_t item;
      int depth;
      const std::optional<std::string>* group_id;
    };
    std::vector<Emit> order;
    order.reserve(items.size());
    // An item whose parent is itself a sub-item, or is not among the live items, is never emitted.
    // For items A, B (child of A), C and D (child of B), the order is A, B, C.
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].parent_id) continue;
      // These pointers point into items, which is not changed after this point, so they stay valid
      // through the row loop.
      order.push_back({i, 0, &items[i].group_id});
      if (auto it = children.find(items[i].id); it != children.end()) {
        // A sub-item takes its parent's group, whatever group_id it holds itself.
        for (size_t k : it->second) order.push_back({k, 1, &items[i].group_id});
      }
    }

    PersonMap people;
    {
      // Every person is loaded, not only those on this board. A missing avatar or color becomes
      // empty text.
      Stmt st = c.prepare("SELECT id, name, COALESCE(avatar,''), COALESCE(color,'') FROM people");
      for_each_row(st, [&](Stmt& s) {
        people.insert_or_assign(s.text(0), PersonInfo{s.text(1), s.text(2), s.text(3)});
      });
    }

    // Rows are written as text: a large board never exists as one tree. Cell members go in
    // the byte order of the column ids.
    std::vector<size_t> by_id(cols.size());
    for (size_t i = 0; i < by_id.size(); ++i) by_id[i] = i;
    // std::string compares char by char as unsigned bytes, which gives the byte order of the ids.
    std::sort(by_id.begin(), by_id.end(),
              [&](size_t x, size_t y) { return cols[x].id < cols[y].id; });
    JsonWriter rows;
    rows.begin_array();
    // Rendering is pure per column, and most columns repeat a few values (labels, people,
    // dates, ticks): each column keeps what it rendered, up to a bound, for this build only.
    constexpr size_t kRememberPerColumn = 4096;
    std::vector<std::unordered_map<std::string, std::string>> seen(cols.size());
    std::vector<std::string> rendered(cols.size());
    Stmt cells = c.prepare("SELECT column_id, value FROM cells WHERE item_id = ?1");
    for (const Emit& e : order) {
      const Row& item = items[e.item];
      // A column with no stored cell is written as the empty JSON string.
      for (auto& r : rendered) r = "\"\"";
      cells.bind(1, item.id);
      for_each_row(cells, [&](Stmt& s) {
        auto it = col_index.find(s.text(0));
        // Cells of hidden, file or unknown columns are skipped.
        if (it == col_index.end()) return;
        std::string value = s.text(1);
        auto& memo = seen[it->second];
        // The memo is keyed by the stored text, so a repeated value costs one lookup. A second
        // cell for the same column overwrites the first.
        if (auto hit = memo.find(value); hit != memo.end()) {
          rendered[it->second] = hit->second;
          return;
        }
        const Column& col = cols[it->second];
        JsonWriter one;
        write_value(
            one, render_share_cell(col.type, value, people, col.labels ? &*col.labels : nullptr));
        rendered[it->second] = one.text();
        // After 4096 entries, a column still renders new values but stops remembering them.
        if (memo.size() < kRememberPerColumn) memo.emplace(std::move(value), one.text());
      });
      // Resets the statement so that the next bind and run start over for the next item.
      sqlite3_reset(cells.raw());
      rows.begin_object();
      rows.key("cells");
      rows.begin_object();
      for (size_t i : by_id) {
        rows.key(cols[i].id);
        rows.raw(rendered[i]);
      }
      rows.end_object();
      rows.key("depth");
      rows.i64(e.depth);
      // group holds the title, or null when the item has no group or its group id has no row.
      // group_id is written only when set.
      const auto& gid = *e.group_id;
      rows.key("group");
      const auto g = gid ? group_titles.find(*gid) : group_titles.end();
      if (g != group_titles.end()) {
        rows.string(g->second);
      } else {
        rows.null();
      }
      if (gid) {
        rows.key("group_id");
        rows.string(*gid);
      }
      rows.key("id");
      rows.string(item.id);
      rows.key("name");
      rows.string(item.name);
      // parent is written only on sub-items, whose parent_id is always set by construction.
      if (e.depth == 1) {
        rows.key("parent");
        rows.string(*item.parent_id);
      }
      rows.end_object();
    }
    rows.end_array();

    std::optional<SJson> widgets;
    {
      Stmt st = c.prepare(
          "SELECT config FROM views_ WHERE board_id = ?1 AND kind = 'shareable' ORDER BY pos");
      st.bind(1, board_id);
      bool found = false;
      // The first non-empty widgets array in view order wins. If none is non-empty, the first
      // empty one is kept. A view is skipped when its config is null, unparsable or not an object,
      // or has no widgets array.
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

    auto text_of = [](const SJson& v) {
      // Compact output that leaves non-ASCII unescaped. Invalid UTF-8 is replaced rather than
      // thrown.
      return v.dump(-1, ' ', false, SJson::error_handler_t::replace);
    };
    // Members in byte order of their keys; the build time is cut out for the hashing form.
    JsonWriter w;
    w.begin_object();
    w.key("columns");
    w.raw(text_of(columns));
    // completion is left out when it is absent or JSON null.
    if (completion && !completion->is_null()) {
      w.key("completion");
      w.raw(text_of(*completion));
    }
    w.key("date_format");
    // Only the exact text YYYY-MM-DD is kept. Anything else, or no format, becomes DD-MM-YYYY.
    w.string(date_format && *date_format == "YYYY-MM-DD" ? "YYYY-MM-DD" : "DD-MM-YYYY");
    // The cut runs from the end of date_format's value to the end of generated_at's value.
    // Removing it drops the member along with whatever the writer emitted before its key.
    const size_t cut_from = w.text().size();
    w.key("generated_at");
    w.i64(now_ms());
    const size_t cut_to = w.text().size();
    w.key("groups");
    w.raw(text_of(groups));
    w.key("project_name");
    w.string(out.project_name);
    w.key("rows");
    w.raw(rows.text());
    w.key("v");
    // The format version, written into every snapshot.
    w.i64(2);
    if (widgets) {
      w.key("widgets");
      w.raw(text_of(*widgets));
    }
    w.end_object();
    out.text = std::move(w.text());
    out.hashing_form = out.text.substr(0, cut_from) + out.text.substr(cut_to);
  } catch (const Error& e) {
    return Failure{e.what()};
  }
  return out;
}

std::string snapshot_hashing_form(std::string_view text) {
  SJson v = SJson::parse(text, nullptr, false);
  // Text that does not parse is hashed exactly as given.
  if (v.is_discarded()) return std::string(text);
  // Only a top-level generated_at is removed, and the rest is written back compactly.
  if (v.is_object()) v.erase("generated_at");
  return v.dump(-1, ' ', false, SJson::error_handler_t::replace);
}

std::string snapshot_hash(std::string_view text) { return sha256_hex(snapshot_hashing_form(text)); }

}  // namespace velora::share
