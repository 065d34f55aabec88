/*
 * Turns a board into a template payload, and a payload into rows on a board. build_payload
 * replaces every column, group and item id by its position in the payload, with items ordered
 * parents first, so cells, rules and links can be rebuilt around fresh ids. parse_payload bounds
 * size and nesting before parsing. apply_payload inserts columns, groups and rules, then items
 * with their cells, and links last, mapping positions back to the new ids; summarise counts the
 * parts for a template list.
 */
#include "seed/template_payload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "core/clock.h"
#include "core/ids.h"
#include "core/search_index.h"
#include "seed/template_extras.h"

namespace velora::templates {

namespace {

using Positions = std::unordered_map<std::string, int64_t>;

// Non-finite positions are stored as null, which number_of rejects on apply, so that element falls
// back to its list position.
SortedJson finite_or_null(double v) { return std::isfinite(v) ? SortedJson(v) : SortedJson(); }

// The schedule's critical mark is a computed value, not part of what a template carries.
std::string without_critical(std::string text) {
  // Text that does not parse as an object, or has no "critical" key, is returned byte for byte.
  Json v = parse_or_null(text);
  if (!v.is_object() || !v.contains("critical")) return text;
  v.erase("critical");
  return canonical(v);
}

int64_t position_in(const Positions& m, const std::optional<std::string>& id) {
  // Gives -1 for no id or an id not in the map; apply ignores any negative position.
  if (!id) return -1;
  auto it = m.find(*id);
  return it == m.end() ? -1 : it->second;
}

std::optional<double> number_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<int64_t> integer_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  // Unsigned values are accepted when they fit in int64_t.
  if (it->is_number_unsigned() && it->get<uint64_t>() <= INT64_MAX) {
    return static_cast<int64_t>(it->get<uint64_t>());
  }
  return std::nullopt;
}

std::string text_of(const Json& obj, const char* key, std::string_view fallback) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// A cell key: decimal digits with at most a leading "+", no overflow.
std::optional<size_t> column_position(std::string_view key) {
  // "+12" gives 12, while "", "+", "1a" and "-1" give none, as does any value past SIZE_MAX.
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  size_t v = 0;
  for (char ch : key) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto d = static_cast<size_t>(ch - '0');
    // v * 10 + d stays within SIZE_MAX exactly when v ≤ (SIZE_MAX - d) / 10.
    if (v > (SIZE_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

const Json& list_of(const Json& payload, const char* key) {
  // A shared empty array stands in for a missing or non-array key, so callers can loop without
  // checks; the reference outlives the call.
  static const Json kEmpty = Json::array();
  auto it = payload.find(key);
  return it != payload.end() && it->is_array() ? *it : kEmpty;
}

}  // namespace

// Gives indices of `items` in an order where each item follows its parent. For [A under B, B, C
// under A], the first pass places B and the second places A then C, giving B, A, C. Items whose
// parent never gets placed, because it is absent or in a cycle, are appended at the end in input
// order.
std::vector<size_t> parents_first(const std::vector<ItemLink>& items) {
  std::vector<size_t> order;
  order.reserve(items.size());
  // The views point into items[i].id, so `items` must stay unchanged while this runs.
  std::unordered_set<std::string_view> placed;
  std::vector<size_t> pending(items.size());
  for (size_t i = 0; i < items.size(); ++i) pending[i] = i;
  // Passes until one places nothing: a child placed later in the same pass as its parent is
  // placed in that pass.
  for (bool progress = true; progress && !pending.empty();) {
    progress = false;
    std::vector<size_t> left;
    for (size_t i : pending) {
      const auto& parent = items[i].parent;
      if (!parent || placed.contains(*parent)) {
        order.push_back(i);
        placed.insert(items[i].id);
        progress = true;
      } else {
        left.push_back(i);
      }
    }
    pending.swap(left);
  }
  order.insert(order.end(), pending.begin(), pending.end());
  return order;
}

std::string build_payload(Conn& c, std::string_view board_id, bool with_items) {
  SortedJson columns = SortedJson::array();
  // Maps each column id to its index in the output list, which becomes the key of its cells and
  // the number in its rule token.
  Positions column_at;
  {
    Stmt st = c.prepare(
        "SELECT id,title,type,settings,pos,width,hidden FROM columns_ WHERE board_id=?1 "
        "ORDER BY pos");
    st.bind(1, board_id);
    while (st.step()) {
      column_at.emplace(st.text(0), static_cast<int64_t>(columns.size()));
      columns.push_back({{"title", st.text(1)},
                         {"type", st.text(2)},
                         {"settings", st.text(3)},
                         {"pos", finite_or_null(st.f64(4))},
                         {"width", st.i64(5)},
                         {"hidden", st.i64(6)}});
    }
  }
  SortedJson groups = SortedJson::array();
  Positions group_at;
  {
    Stmt st = c.prepare(
        "SELECT id,title,color,pos,collapsed FROM groups_ WHERE board_id=?1 ORDER BY pos");
    st.bind(1, board_id);
    while (st.step()) {
      group_at.emplace(st.text(0), static_cast<int64_t>(groups.size()));
      groups.push_back({{"title", st.text(1)},
                        {"color", st.text(2)},
                        {"pos", finite_or_null(st.f64(3))},
                        {"collapsed", st.i64(4)}});
    }
  }
  IdTokens tokens;
  // Every column and group id gets a token; for example, the third column by pos becomes
  // "@column:2".
  for (const auto& [id, at] : column_at) tokens.emplace_back(id, column_token(size_t(at)));
  for (const auto& [id, at] : group_at) tokens.emplace_back(id, group_token(size_t(at)));
  SortedJson deps = SortedJson::array();
  SortedJson items = SortedJson::array();
  // Without items, the payload still carries empty items and deps lists.
  if (with_items) {
    struct Row {
      std::optional<std::string> group;
      std::string name;
      double pos;
    };
    std::vector<ItemLink> links;
    std::vector<Row> rows;
    Stmt st = c.prepare(
        "SELECT id,group_id,parent_id,name,pos FROM items WHERE board_id=?1 AND deleted_at IS "
        "NULL ORDER BY pos");
    st.bind(1, board_id);
    while (st.step()) {
      links.push_back({st.text(0), st.opt_text(2)});
      rows.push_back({st.opt_text(1), st.text(3), st.f64(4)});
    }
    // Positions follow this order, so an item placed after its parent saves a lower parent
    // position, as apply requires; a deleted parent or one not on this board is absent from
    // item_at and saves as -1.
    const std::vector<size_t> order = parents_first(links);
    Positions item_at;
    for (size_t o = 0; o < order.size(); ++o) item_at.emplace(links[order[o]].id, o);

    for (size_t i : order) {
      SortedJson cells = SortedJson::object();
      // Cells are keyed by the decimal column position; a cell whose column is not on this board
      // is left out.
      Stmt cells_st = c.prepare("SELECT column_id,value FROM cells WHERE item_id=?1");
      cells_st.bind(1, links[i].id);
      while (cells_st.step()) {
        auto col = column_at.find(cells_st.text(0));
        if (col == column_at.end()) continue;
        cells[std::to_string(col->second)] = without_critical(cells_st.text(1));
      }
      items.push_back({{"name", rows[i].name},
                       {"pos", finite_or_null(rows[i].pos)},
                       {"group", position_in(group_at, rows[i].group)},
                       {"parent", position_in(item_at, links[i].parent)},
                       {"cells", std::move(cells)}});
    }
    // Links are read only once item_at holds every saved item.
    deps = links_between(c, board_id, item_at);
  }
  SortedJson payload = {{"version", 2},
                        {"scope", with_items ? "items" : "structure"},
                        {"source_board", std::string(board_id)},
                        {"columns", std::move(columns)},
                        {"groups", std::move(groups)},
                        {"items", std::move(items)},
                        {"automations", rules_of_board(c, board_id, tokens)},
                        {"deps", std::move(deps)}};
  return dump(payload);
}

ParsedPayload parse_payload(std::string_view text) {
  // The size check runs first and the depth scan second, so neither limit depends on parsing the
  // text.
  if (text.size() > kMaxPayloadBytes) return {nullptr, "That template is too large to apply."};
  if (text_deeper_than(text, kMaxJsonDepth)) {
    return {nullptr, "That template is nested too deeply to apply."};
  }
  try {
    return {Json::parse(text), {}};
  } catch (const Json::parse_error& e) {
    // The library's text reads "[json.exception...] parse error at line L, column C: what";
    // answered as "what at line L column C".
    std::string what = e.what();
    size_t line = 0, column = 0;
    const auto at = what.find(" at line ");
    if (at != std::string::npos)
      std::sscanf(what.c_str() + at, " at line %zu, column %zu", &line, &column);
    const auto colon = what.find(": ");
    const std::string description = colon == std::string::npos ? what : what.substr(colon + 2);
    return {nullptr,
            description + " at line " + std::to_string(line) + " column " + std::to_string(column)};
  }
}

void apply_payload(Conn& c, std::string_view board_id, const Json& payload, bool replace) {
  // `replace` reaches only the rules; columns, groups and items are always added beside what the
  // board already has.
  if (!payload.is_object()) return;
  std::vector<std::string> column_ids;
  std::vector<bool> people_column;
  const Json& columns = list_of(payload, "columns");
  for (size_t i = 0; i < columns.size(); ++i) {
    // A non-object element is treated as an empty object, so it still makes a column with every
    // default and keeps later positions in step.
    const Json& el = columns[i].is_object() ? columns[i] : Json::object();
    column_ids.push_back(new_id());
    // Records, per position, which columns hold people, so their cells can be rewritten below.
    people_column.push_back(text_of(el, "type", "text") == "people");
    // Settings must be JSON text, as build_payload writes them; an object there falls back to
    // "{}".
    c.execute(
        "INSERT INTO columns_(id,board_id,title,type,settings,pos,width,hidden) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8)",
        column_ids.back(), board_id, text_of(el, "title", "Column"), text_of(el, "type", "text"),
        text_of(el, "settings", "{}"), number_of(el, "pos").value_or(static_cast<double>(i + 1)),
        integer_of(el, "width").value_or(0), integer_of(el, "hidden").value_or(0));
  }
  std::vector<std::string> group_ids;
  const Json& groups = list_of(payload, "groups");
  for (size_t i = 0; i < groups.size(); ++i) {
    const Json& el = groups[i].is_object() ? groups[i] : Json::object();
    group_ids.push_back(new_id());
    c.execute(
        "INSERT INTO groups_(id,board_id,title,color,pos,collapsed) VALUES (?1,?2,?3,?4,?5,?6)",
        group_ids.back(), board_id, text_of(el, "title", "Group"), text_of(el, "color", "#579BFC"),
        number_of(el, "pos").value_or(static_cast<double>(i + 1)),
        integer_of(el, "collapsed").value_or(0));
  }
  // Rules saved with the template name its columns and groups by position.
  if (const auto rules = payload.find("automations"); rules != payload.end() && rules->is_array()) {
    // Tokens map each position back to a new id, e.g. "@column:2" to the third new column's id;
    // without an "automations" array, the board's rules stay even with replace.
    IdTokens tokens;
    for (size_t i = 0; i < column_ids.size(); ++i)
      tokens.emplace_back(column_token(i), column_ids[i]);
    for (size_t i = 0; i < group_ids.size(); ++i) tokens.emplace_back(group_token(i), group_ids[i]);
    apply_rules(c, board_id, *rules, tokens, replace);
  }
  const Json& items = list_of(payload, "items");
  // With no items there is nothing for links to join, so deps are not applied either.
  if (items.empty()) return;
  const int64_t now = now_ms();
  std::vector<std::string> item_ids;
  std::unordered_map<std::string, std::optional<std::string>> people;
  for (size_t o = 0; o < items.size(); ++o) {
    const Json& el = items[o].is_object() ? items[o] : Json::object();
    std::optional<std::string> group, parent;
    // A missing or out-of-range group leaves group_id NULL.
    if (auto g = integer_of(el, "group");
        g && *g >= 0 && static_cast<size_t>(*g) < group_ids.size()) {
      group = group_ids[static_cast<size_t>(*g)];
    }
    // Only a parent at an earlier position is kept, since only those new ids exist yet.
    if (auto p = integer_of(el, "parent"); p && *p >= 0 && static_cast<size_t>(*p) < o) {
      parent = item_ids[static_cast<size_t>(*p)];
    }
    item_ids.push_back(new_id());
    c.execute(
        "INSERT INTO items(id,board_id,group_id,parent_id,name,pos,created_at,updated_at) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?7)",
        item_ids.back(), board_id, group, parent, text_of(el, "name", "Item"),
        number_of(el, "pos").value_or(static_cast<double>(o + 1)), now);
    auto cells = el.find("cells");
    if (cells != el.end() && cells->is_object()) {
      // Keys in text order, so of "01" and "1" the later one is kept.
      std::vector<std::pair<std::string, const Json*>> entries;
      for (auto it = cells->begin(); it != cells->end(); ++it)
        entries.emplace_back(it.key(), &it.value());
      std::sort(entries.begin(), entries.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [key, value] : entries) {
        const auto col = column_position(key);
        if (!col || *col >= column_ids.size()) continue;
        // Cell values are expected as JSON text strings; any other value is stored as the text
        // "null".
        std::string text = value->is_string() ? value->get<std::string>() : std::string("null");
        // People cells are rewritten for this board, sharing one lookup map across the whole
        // apply.
        if (people_column[*col]) text = people_for_board(c, board_id, text, people);
        c.execute("INSERT OR REPLACE INTO cells(item_id,column_id,value) VALUES (?1,?2,?3)",
                  item_ids.back(), column_ids[*col], text);
      }
    }
    // The search row is refreshed after the item's cells are in.
    refresh_search_index(c, item_ids.back());
  }
  // Links go in last, since either end may be a later item.
  apply_links(c, list_of(payload, "deps"), item_ids);
}

Json summarise(std::string_view id, std::string_view name, std::string_view category,
               const std::optional<std::string>& icon, const Json& payload) {
  // Gives zero for a non-object payload or a missing or non-array list.
  auto count = [&](const char* key) -> int64_t {
    if (!payload.is_object()) return 0;
    auto it = payload.find(key);
    return it != payload.end() && it->is_array() ? static_cast<int64_t>(it->size()) : 0;
  };
  const int64_t items = count("items");
  // A string "scope" in the payload overrides this guess from the item count.
  std::string scope = items > 0 ? "items" : "structure";
  if (payload.is_object()) {
    auto it = payload.find("scope");
    if (it != payload.end() && it->is_string()) scope = it->get<std::string>();
  }
  Json out = Json::object();
  out["category"] = std::string(category);
  out["columns"] = count("columns");
  out["groups"] = count("groups");
  out["icon"] = icon.value_or(std::string(kDefaultIcon));
  out["id"] = std::string(id);
  out["items"] = items;
  out["name"] = std::string(name);
  out["scope"] = scope;
  // Saved on this computer by its user: one of "My templates".
  out["visibility"] = "personal";
  return out;
}

}  // namespace velora::templates
