// Placeholders of action texts.
#include <array>
#include <unordered_set>

#include "automation/actions.h"
#include "automation/values.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/local_time.h"

namespace velora::automation {

namespace {

// The names of the people in the item's People columns, in column order, each once.
std::string owner_names(Conn& c, const std::string& item_id) {
  // Ids come from People cells stored as objects with an "ids" array; cells of any other shape and
  // non-string ids are skipped, and a query failure leaves the list as gathered so far.
  std::vector<std::string> ids;
  try {
    Stmt st = c.prepare(
        "SELECT c.value FROM cells c JOIN columns_ k ON k.id = c.column_id "
        "WHERE c.item_id=?1 AND k.type='people' ORDER BY k.pos");
    st.bind(1, item_id);
    for_each_row(st, [&](Stmt& row) {
      const Json v = parse_or_null(row.text(0));
      if (!v.is_object()) return;
      const auto it = v.find("ids");
      if (it == v.end() || !it->is_array()) return;
      for (const Json& id : *it) {
        if (id.is_string()) ids.push_back(id);
      }
    });
  } catch (const Error&) {
  }
  std::string out;
  std::unordered_set<std::string> seen;
  for (const std::string& id : ids) {
    // A person named in several columns appears once, at the position of their first column; ids
    // with no people row are dropped.
    if (!seen.insert(id).second) continue;
    const auto name = try_scalar<std::string>(c, "SELECT name FROM people WHERE id=?1", id);
    if (!name) continue;
    if (!out.empty()) out += ", ";
    out += *name;
  }
  return out;
}

// Strings pass through as they are; objects give their "text" member, or empty text when it is
// absent or not a string; anything else becomes compact JSON.
std::string value_text(const Json& v) {
  if (v.is_string()) return v;
  if (v.is_object()) {
    const auto it = v.find("text");
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
  }
  return compact_text(v);
}

}  // namespace

// Tokens are matched at each '{'. When a token has no value (no item for {name}, {item} or
// {owner}, no new value for {value}), the brace is copied and scanning resumes just after it, so
// "Hi {name}!" without an item stays unchanged. Name, owner and project are looked up at most once
// per call.
std::string render_automation_template(Conn& c, const AutomationEvent& ev, std::string_view text) {
  const bool has_item = !ev.item_id.empty();
  std::optional<std::string> name, owner, project;
  auto fill_for = [&](std::string_view token) -> std::optional<std::string> {
    if (token == "{name}" || token == "{item}") {
      if (!has_item) return std::nullopt;
      if (!name) {
        name = try_scalar<std::string>(c, "SELECT name FROM items WHERE id=?1", ev.item_id)
                   .value_or("");
      }
      return name;
    }
    if (token == "{owner}") {
      if (!has_item) return std::nullopt;
      if (!owner) owner = owner_names(c, ev.item_id);
      return owner;
    }
    if (token == "{project}") {
      if (!project) {
        project = try_scalar<std::string>(c, "SELECT name FROM boards WHERE id=?1", ev.board_id)
                      .value_or("");
      }
      return project;
    }
    if (token == "{value}" && ev.new_value) return value_text(*ev.new_value);
    return std::nullopt;
  };

  static constexpr std::array<std::string_view, 5> kTokens = {"{name}", "{item}", "{value}",
                                                              "{project}", "{owner}"};
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    bool replaced = false;
    for (std::string_view token : kTokens) {
      if (text.substr(open, token.size()) != token) continue;
      if (auto v = fill_for(token)) {
        out += *v;
        at = open + token.size();
        replaced = true;
      }
      break;
    }
    if (!replaced) {
      out += '{';
      at = open + 1;
    }
  }
  // at can only reach text.size() or less here; std::min keeps substr from throwing regardless.
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

int64_t today_start_ms() {
  const int64_t day = local_day_of(now_ms());
  const std::vector<int64_t> at = instants_of_local({civil_from_days(day), 0, 0, 0, 0});
  // When local midnight does not map to exactly one instant (skipped or repeated by a clock
  // change), the day's UTC midnight is used instead.
  return at.size() == 1 ? at.front() : day * kDayMs;
}

}  // namespace velora::automation
