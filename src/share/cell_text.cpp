/*
 * Renders one stored cell value for a share viewer page. render_share_cell parses the stored JSON
 * text and picks a renderer by column type. Each renderer answers either a plain display string or
 * an object whose "t" member holds the display text beside the members the page draws. Renderers
 * read through member, nonempty_string and as_i64, which answer nothing for missing or wrongly
 * typed parts, so a malformed cell becomes an empty string rather than an error. Status and
 * priority cells resolve label ids against the column's labels or a built-in list, and people
 * cells resolve ids through the PersonMap.
 */
#include "share/cell_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/json.h"
#include "formula/unicode_case.h"
#include "portability/unicode.h"

namespace velora::share {

namespace {

// A built-in label, used when a status or priority column carries no labels of its own.
struct DefaultLabel {
  int id;
  const char* text;
  const char* color;
};
constexpr DefaultLabel kStatusLabels[] = {{0, "Not started", "#8A94A6"},
                                          {1, "In progress", "#2F6FB5"},
                                          {2, "Blocked", "#B23A48"},
                                          {3, "Complete", "#368151"}};
constexpr DefaultLabel kPriorityLabels[] = {{0, "Low", "#7C8798"},
                                            {1, "Medium", "#2F6FB5"},
                                            {2, "High", "#A96131"},
                                            {3, "Critical", "#A32E3C"}};

// Builds the built-in list for `type`: "priority" gets the priority labels and every other type
// gets the status labels.
SJson default_labels(std::string_view type) {
  SJson out = SJson::array();
  for (const auto& l : type == "priority" ? kPriorityLabels : kStatusLabels) {
    out.push_back({{"id", l.id}, {"text", l.text}, {"color", l.color}});
  }
  return out;
}

// Answers the member `key` of an object, or null when `v` is not an object or lacks the key, so
// renderers can probe any parsed value without first checking its kind.
const SJson* member(const SJson& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

bool is_true(const SJson* v) { return v != nullptr && v->is_boolean() && v->get<bool>(); }

// Treats an empty string like a missing one, so blank members never become display text.
std::optional<std::string> nonempty_string(const SJson* v) {
  if (v == nullptr || !v->is_string() || v->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return v->get<std::string>();
}

// Accepts only integer JSON numbers that fit int64: an unsigned value above the int64 maximum
// answers nothing, and so does any float, such as a date of 1.5.
std::optional<int64_t> as_i64(const SJson* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return std::nullopt;
}

// JSON equality that tells 2 from 2.0 (the library compares numbers by value).
bool same_json(const SJson& a, const SJson& b) {
  // Two numbers must both be floats or both be integers before their values are compared, so an id
  // of 2 does not match a label id of 2.0.
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() != b.is_number_float()) return false;
    return a == b;
  }
  // Arrays and objects are compared through their dumped text, where 2 and 2.0 print differently,
  // so the same rule holds inside them.
  if (a.is_structured() || b.is_structured()) return a.dump() == b.dump();
  return a == b;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ", ";
    out += parts[i];
  }
  return out;
}

// A date cell keeps only an integral "date" member; anything else shows as blank.
SJson date_cell(const SJson& v) {
  if (auto d = as_i64(member(v, "date"))) return SJson{{"date", *d}};
  return "";
}

// Either bound alone is enough to render; "critical" is copied only when it is literally true.
SJson timeline_cell(const SJson& v) {
  const auto from = as_i64(member(v, "from"));
  const auto to = as_i64(member(v, "to"));
  if (!from && !to) return "";
  SJson out = SJson::object();
  if (from) out["from"] = *from;
  if (to) out["to"] = *to;
  if (is_true(member(v, "critical"))) out["critical"] = true;
  return out;
}

// Keeps the non-empty string tags in their order, and "t" joins them: ["a","","b"] gives tags
// ["a","b"] and t "a, b".
SJson tags_cell(const SJson& v) {
  const SJson* tags = member(v, "tags");
  if (tags == nullptr || !tags->is_array()) return "";
  std::vector<std::string> kept;
  for (const auto& e : *tags) {
    if (auto s = nonempty_string(&e)) kept.push_back(*s);
  }
  if (kept.empty()) return "";
  return SJson{{"tags", kept}, {"t", join(kept)}};
}

// Url and label each come from the first key holding a non-empty string; a bare string cell serves
// as both link and text.
SJson link_cell(const SJson& v) {
  const auto url = first_string_of_keys(v, {"url", "href", "link"});
  const auto label = first_string_of_keys(v, {"text", "label", "title"});
  if (!url && !label) {
    if (!v.is_string()) return "";
    const auto s = v.get<std::string>();
    return SJson{{"link", s}, {"text", s}, {"t", s}};
  }
  // The label wins as display text; with only a label present, the link is empty.
  const std::string text = label ? *label : *url;
  return SJson{{"link", url.value_or("")}, {"text", text}, {"t", text}};
}

// Email and phone cells look first under their own key, and any other contact type under
// "address"; a plain string cell is used as it is.
SJson contact_cell(std::string_view type, const SJson& v) {
  const char* own = type == "email" ? "email" : type == "phone" ? "phone" : "address";
  std::optional<std::string> text = nonempty_string(&v);
  if (!text && v.is_object()) {
    for (const char* k : {own, "text", "value"}) {
      if ((text = nonempty_string(member(v, k)))) break;
    }
  }
  if (!text) return "";
  return SJson{{"kind", std::string(type)}, {"text", *text}, {"t", *text}};
}

// Without an avatar, the person's initials stand in, so "ada lovelace" shows "AL".
SJson person(const std::string& name, const std::string& avatar, const std::string& color) {
  return SJson{{"a", avatar.empty() ? person_initials(name) : avatar}, {"c", color}, {"n", name}};
}

SJson people_cell(const SJson& v, const PersonMap& people) {
  // The ids come from a bare array or from the object's "ids" member; ids absent from `people`, or
  // whose entry has an empty name, are skipped.
  const SJson* ids = v.is_array() ? &v : member(v, "ids");
  SJson list = SJson::array();
  std::vector<std::string> names;
  if (ids != nullptr && ids->is_array()) {
    for (const auto& id : *ids) {
      if (!id.is_string()) continue;
      auto it = people.find(id.get<std::string>());
      if (it == people.end() || it->second.name.empty()) continue;
      list.push_back(person(it->second.name, it->second.avatar, it->second.color));
      names.push_back(it->second.name);
    }
  }
  // Cells written before people had ids carry the names themselves.
  if (list.empty() && v.is_array()) {
    for (const auto& e : v) {
      const auto name = nonempty_string(member(e, "name"));
      if (!name) continue;
      const SJson* color = member(e, "color");
      list.push_back(
          person(*name, nonempty_string(member(e, "avatar")).value_or(""),
                 color != nullptr && color->is_string() ? color->get<std::string>() : ""));
      names.push_back(*name);
    }
  }
  if (list.empty()) return "";
  return SJson{{"people", list}, {"t", join(names)}};
}

// A string cell is shown verbatim with no color; otherwise the id is the number itself or the
// object's "id" member.
SJson label_cell(std::string_view type, const SJson& v, const SJson* labels) {
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    return SJson{{"text", s}, {"t", s}};
  }
  SJson id;
  if (v.is_number()) {
    id = v;
  } else if (const SJson* m = member(v, "id")) {
    id = *m;
  } else {
    return "";
  }
  const SJson* own = member(v, "text");
  std::string text = own != nullptr && own->is_string() ? own->get<std::string>() : "";
  std::string color;
  // The column's labels are used only when they form a non-empty array; otherwise the defaults for
  // `type` stand in, and `list` refers to whichever of the two applies.
  const SJson defaults =
      labels != nullptr && labels->is_array() && !labels->empty() ? SJson() : default_labels(type);
  const SJson& list = defaults.is_null() ? *labels : defaults;
  // The first label with the same id supplies the color, and supplies its text only when the cell
  // has no text of its own; with no match and no own text, the cell is blank.
  for (const auto& l : list) {
    const SJson* lid = member(l, "id");
    if (lid == nullptr || !same_json(*lid, id)) continue;
    const SJson* lt = member(l, "text");
    if (text.empty() && lt != nullptr && lt->is_string()) text = lt->get<std::string>();
    const SJson* lc = member(l, "color");
    if (lc != nullptr && lc->is_string()) color = lc->get<std::string>();
    break;
  }
  if (text.empty()) return "";
  return SJson{{"color", color}, {"id", id}, {"t", text}, {"text", text}};
}

// A missing rating counts as 0 and a missing max as 5, so this renderer always answers an object.
SJson rating_cell(const SJson& v) {
  const double rating = v.is_number()
                            ? v.get<double>()
                            : first_number_of_keys(v, {"value", "rating", "stars"}).value_or(0.0);
  const SJson* m = member(v, "max");
  const double max = m != nullptr && m->is_number() ? m->get<double>() : 5.0;
  return SJson{{"max", max}, {"rating", rating}, {"t", format_share_number(rating)}};
}

// Numbers are formatted, strings pass through unchanged, and objects use their first numeric
// "value", "n" or "result".
SJson number_cell(const SJson& v) {
  if (v.is_number()) return format_share_number(v.get<double>());
  if (v.is_string()) return v;
  if (auto n = first_number_of_keys(v, {"value", "n", "result"})) return format_share_number(*n);
  return "";
}

// The first non-empty string among the value itself and its "selected", "text" and "value" members
// wins; only when none is found is an array "selected" joined.
SJson dropdown_cell(const SJson& v) {
  std::optional<std::string> text = nonempty_string(&v);
  if (!text && v.is_object()) {
    for (const char* k : {"selected", "text", "value"}) {
      if ((text = nonempty_string(member(v, k)))) break;
    }
  }
  if (!text) {
    const SJson* sel = member(v, "selected");
    if (sel != nullptr && sel->is_array()) {
      std::vector<std::string> parts;
      for (const auto& e : *sel) {
        if (e.is_string()) parts.push_back(e.get<std::string>());
      }
      if (auto joined = join(parts); !joined.empty()) text = joined;
    }
  }
  if (!text) return "";
  return SJson{{"text", *text}, {"t", *text}};
}

// A number is on when non-zero, and a string only when it is "1", "Yes", "yes" or "true"; every
// other shape counts as off, so a checkbox always renders Yes or No.
SJson checkbox_cell(const SJson& v) {
  bool on = false;
  if (v.is_boolean()) {
    on = v.get<bool>();
  } else if (v.is_number()) {
    on = v.get<double>() != 0.0;
  } else if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    on = s == "1" || s == "Yes" || s == "yes" || s == "true";
  } else if (v.is_object()) {
    on = is_true(member(v, "checked"));
  }
  return SJson{{"check", on}, {"t", on ? "Yes" : "No"}};
}

SJson progress_cell(const SJson& v) {
  const double pct = v.is_number()
                         ? v.get<double>()
                         : first_number_of_keys(v, {"percent", "value", "pct"}).value_or(0.0);
  return SJson{{"progress", pct}, {"t", format_share_number(pct) + "%"}};
}

// A zero, negative or missing duration shows as blank.
SJson time_cell(const SJson& v) {
  const std::optional<double> secs =
      v.is_number() ? std::optional<double>(v.get<double>())
                    : first_number_of_keys(v, {"seconds", "total", "elapsed", "secs", "ms"});
  if (!secs || !(*secs > 0)) return "";
  // Seconds become hours rounded to two decimals: 5400 seconds gives round(150)/100 = 1.5, shown
  // as "1.5h".
  const double hours = std::round(*secs / 36.0) / 100.0;
  return SJson{{"hours", hours}, {"t", format_share_number(hours) + "h"}};
}

// Fallback for types not named in render_share_cell: booleans read Yes or No, arrays join only
// their string entries, and objects use the first non-empty string of the listed keys.
SJson generic_cell(const SJson& v) {
  if (v.is_boolean()) return v.get<bool>() ? "Yes" : "No";
  if (v.is_number()) return format_share_number(v.get<double>());
  if (v.is_string()) return v;
  if (v.is_array()) {
    std::vector<std::string> parts;
    for (const auto& e : v) {
      if (e.is_string()) parts.push_back(e.get<std::string>());
    }
    return join(parts);
  }
  return first_string_of_keys(
             v, {"text", "value", "name", "title", "label", "display", "url", "address"})
      .value_or("");
}

}  // namespace

// Scans `keys` in order and answers the first one holding a non-empty string; a non-object `v`
// answers nothing.
std::optional<std::string> first_string_of_keys(const SJson& v,
                                                std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    if (auto s = nonempty_string(member(v, k))) return s;
  }
  return std::nullopt;
}

// Scans `keys` in order for the first member that is a JSON number, integer or float alike.
std::optional<double> first_number_of_keys(const SJson& v,
                                           std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const SJson* m = member(v, k);
    if (m != nullptr && m->is_number()) return m->get<double>();
  }
  return std::nullopt;
}

// A value within 1e-9 of a whole number prints as an integer, so 2.0 gives "2".
std::string format_share_number(double v) {
  const double whole = std::round(v);
  if (std::fabs(v - whole) <= 1e-9) {
    // A rounded value at or beyond the int64 range prints as that range's limit, which keeps the
    // cast below within range.
    if (whole >= 9223372036854775807.0) return std::to_string(std::numeric_limits<int64_t>::max());
    if (whole <= -9223372036854775808.0) return std::to_string(std::numeric_limits<int64_t>::min());
    return std::to_string(static_cast<int64_t>(whole));
  }
  // Other values print with two decimals, then trailing zeros and a bare point are dropped: 2.5
  // gives "2.50" and then "2.5", while 2.999999 gives "3.00" and then "3".
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// Splits the decoded text on white space. Two or more words give the first letters of the first
// and last words, and one word gives its first two letters, all upper-cased: "Ada Byron King"
// gives "AK", "ada" gives "AD", and a blank name gives an empty string.
std::string person_initials(std::string_view name) {
  const std::u32string chars = formula::decode_lenient(name);
  std::vector<std::u32string_view> words;
  size_t at = 0;
  const std::u32string_view all(chars);
  while (at < all.size()) {
    while (at < all.size() && is_white_space(all[at])) ++at;
    size_t end = at;
    while (end < all.size() && !is_white_space(all[end])) ++end;
    if (end > at) words.push_back(all.substr(at, end - at));
    at = end;
  }
  if (words.empty()) return {};
  char32_t first[2] = {words.front()[0], 0};
  size_t n = 1;
  if (words.size() > 1) {
    first[n++] = words.back()[0];
  } else if (words.front().size() > 1) {
    first[n++] = words.front()[1];
  }
  return encode_utf8(formula::to_upper(std::u32string_view(first, n)));
}

SJson render_share_cell(std::string_view type, std::string_view value_text, const PersonMap& people,
                        const SJson* labels) {
  // The depth is checked on the raw text before parsing, so deeply nested input is refused without
  // ever being built.
  if (text_deeper_than(value_text, kMaxJsonDepth)) return "";
  // Parsing without exceptions marks bad text as discarded; both that and a stored null show as
  // blank.
  SJson v = SJson::parse(value_text, nullptr, false);
  if (v.is_discarded() || v.is_null()) return "";
  if (type == "date") return date_cell(v);
  if (type == "timeline") return timeline_cell(v);
  if (type == "tags") return tags_cell(v);
  if (type == "link") return link_cell(v);
  if (type == "email" || type == "phone" || type == "location") return contact_cell(type, v);
  if (type == "people") return people_cell(v, people);
  if (type == "status" || type == "priority") return label_cell(type, v, labels);
  if (type == "rating") return rating_cell(v);
  if (type == "number" || type == "formula") return number_cell(v);
  if (type == "dropdown") return dropdown_cell(v);
  if (type == "checkbox") return checkbox_cell(v);
  if (type == "progress") return progress_cell(v);
  if (type == "time_tracking") return time_cell(v);
  // Any type not named above falls to the generic renderer.
  return generic_cell(v);
}

}  // namespace velora::share
