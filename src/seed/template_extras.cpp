/*
 * Moves a board's rules, item links and people cells into and out of template form. Rule texts
 * have their quoted id strings swapped for position tokens on saving and for new ids on applying.
 * Links travel as pairs of item positions. People cells are checked against the people table
 * through a map the caller keeps across cells.
 */
#include "seed/template_extras.h"

#include "core/error.h"
#include "core/ids.h"

namespace velora::templates {

namespace {

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every offset, so the text comes back unchanged.
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not matched again: replacing "a" with "ab" in "aa" gives "abab".
    at += to.size();
  }
  return text;
}

// Ids stand in rules as JSON strings; only a whole string is swapped.
std::string swap_ids(std::string text, const IdTokens& pairs) {
  // Pairs run one after another over the running text. With ("c1", "@column:0"), {"column":"c1"}
  // becomes {"column":"@column:0"}, while "c12" is left alone because the quotes must match too.
  for (const auto& [from, to] : pairs) {
    text = replaced(std::move(text), "\"" + from + "\"", "\"" + to + "\"");
  }
  return text;
}

std::string text_of(const Json& obj, const char* key, std::string_view fallback) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

std::optional<int64_t> integer_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

}  // namespace

std::string column_token(size_t position) { return "@column:" + std::to_string(position); }
std::string group_token(size_t position) { return "@group:" + std::to_string(position); }

SortedJson rules_of_board(Conn& c, std::string_view board_id, const IdTokens& tokens) {
  SortedJson out = SortedJson::array();
  Stmt st = c.prepare(
      "SELECT name,trigger,conditions,actions,enabled FROM automations WHERE board_id=?1 ORDER "
      "BY rowid");
  st.bind(1, board_id);
  while (st.step()) {
    out.push_back({{"name", st.text(0)},
                   {"trigger", swap_ids(st.text(1), tokens)},
                   {"conditions", swap_ids(st.text(2), tokens)},
                   {"actions", swap_ids(st.text(3), tokens)},
                   {"enabled", st.i64(4)}});
  }
  return out;
}

void apply_rules(Conn& c, std::string_view board_id, const Json& rules, const IdTokens& tokens,
                 bool replace) {
  // The board's old rules are deleted before any new one is read, even when `rules` holds no
  // object.
  if (replace) c.execute("DELETE FROM automations WHERE board_id=?1", board_id);
  for (const Json& r : rules) {
    // A non-object entry adds nothing. Missing fields default to "Rule", "{}", "[]" and enabled 1,
    // and a field that is not a string also takes its default.
    if (!r.is_object()) continue;
    c.execute(
        "INSERT INTO automations(id,board_id,name,trigger,conditions,actions,enabled) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7)",
        new_id(), board_id, text_of(r, "name", "Rule"),
        swap_ids(text_of(r, "trigger", "{}"), tokens),
        swap_ids(text_of(r, "conditions", "[]"), tokens),
        swap_ids(text_of(r, "actions", "[]"), tokens), integer_of(r, "enabled").value_or(1));
  }
}

SortedJson links_between(Conn& c, std::string_view board_id,
                         const std::unordered_map<std::string, int64_t>& item_at) {
  SortedJson out = SortedJson::array();
  // Only links whose predecessor is on this board are read; both ends must also be in item_at, so
  // links to items the map lacks are dropped.
  Stmt st = c.prepare(
      "SELECT pred_id,succ_id,type,lag FROM deps WHERE pred_id IN (SELECT id FROM items WHERE "
      "board_id=?1) ORDER BY rowid");
  st.bind(1, board_id);
  while (st.step()) {
    const auto pred = item_at.find(st.text(0));
    const auto succ = item_at.find(st.text(1));
    if (pred == item_at.end() || succ == item_at.end()) continue;
    out.push_back(
        {{"pred", pred->second}, {"succ", succ->second}, {"type", st.text(2)}, {"lag", st.i64(3)}});
  }
  return out;
}

void apply_links(Conn& c, const Json& links, const std::vector<std::string>& item_ids) {
  const auto at = [&](const Json& l, const char* key) -> const std::string* {
    const auto p = integer_of(l, key);
    if (!p || *p < 0 || static_cast<size_t>(*p) >= item_ids.size()) return nullptr;
    return &item_ids[static_cast<size_t>(*p)];
  };
  for (const Json& l : links) {
    if (!l.is_object()) continue;
    const std::string* pred = at(l, "pred");
    const std::string* succ = at(l, "succ");
    // A link from an item to itself is dropped, and INSERT OR IGNORE silently skips a row that
    // breaks a table constraint.
    if (!pred || !succ || *pred == *succ) continue;
    c.execute("INSERT OR IGNORE INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,?4,?5)",
              new_id(), *pred, *succ, text_of(l, "type", "FS"), integer_of(l, "lag").value_or(0));
  }
}

std::string people_for_board(Conn& c, std::string_view board_id, std::string_view value,
                             std::unordered_map<std::string, std::optional<std::string>>& copied) {
  Json v = parse_or_null(value);
  // A value that is not an object with an "ids" array comes back as given.
  if (!v.is_object() || !v.contains("ids") || !v["ids"].is_array()) return std::string(value);
  Json kept = Json::array();
  for (const Json& e : v["ids"]) {
    if (!e.is_string()) continue;
    const std::string id = e.get<std::string>();
    // A new entry starts as none and stays none when the person is not found, so an unknown id is
    // dropped from later cells without another query.
    auto [it, fresh] = copied.try_emplace(id);
    if (fresh) {
      Stmt st = c.prepare(
          "SELECT board_id IS NULL OR board_id=?2, name, email, avatar, color, tz, "
          "capacity_hours, rate FROM people WHERE id=?1");
      st.bind_all(id, board_id);
      if (st.step()) {
        // Someone with no board or on this board keeps the same id; anyone else is copied with a
        // new id and board_id set to this board.
        if (st.i64(0)) {
          it->second = id;
        } else {
          it->second = new_id();
          c.execute(
              "INSERT INTO people(id,name,email,avatar,color,tz,capacity_hours,rate,board_id) "
              "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
              *it->second, st.text(1), st.opt_text(2), st.opt_text(3), st.opt_text(4),
              st.opt_text(5), st.f64(6), st.f64(7), board_id);
        }
      }
    }
    if (it->second) kept.push_back(*it->second);
  }
  v["ids"] = std::move(kept);
  return canonical(v);
}

}  // namespace velora::templates
