#include "commands/baseline_variance.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/baseline_reads.h"
#include "core/clock.h"
#include "core/messages.h"

namespace velora {

namespace {

// Wide enough for the difference of any two stored times.
__extension__ using Wide = __int128;

struct Baseline {
  std::string board_id;
  std::string column_id;
  std::string name;
  int64_t created_at = 0;
};

struct BaselineRow {
  std::string item_id;
  std::string name;
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  std::optional<std::string> status;
  std::optional<std::string> fields;
};

struct LiveItem {
  std::string name;
  DateSpan span;
  const StoredCells* cells = nullptr;
  bool seen = false;
};

struct Summary {
  int64_t added = 0, early = 0, field_changes = 0, late = 0, on_track = 0, removed = 0, stale = 0,
          status_changed = 0, worst_drift = 0;
};

Json opt_json(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// Whole days from `from` to `to`, truncated toward zero; nullopt unless both exist.
std::optional<int64_t> drift_days(const std::optional<int64_t>& from,
                                  const std::optional<int64_t>& to) {
  if (!from || !to) return std::nullopt;
  return static_cast<int64_t>((static_cast<Wide>(*to) - *from) / kDayMs);
}

Baseline read_baseline(Conn& c, const std::string& id) {
  try {
    Stmt st = c.prepare("SELECT board_id,column_id,name,created_at FROM baselines WHERE id=?1");
    st.bind(1, id);
    if (st.step()) return {st.text(0), st.text(1), st.text(2), st.i64(3)};
  } catch (const Error&) {
  }
  throw Error(std::string(msg::kBaselineGone));
}

std::vector<BaselineRow> read_baseline_rows(Conn& c, const std::string& id) {
  Stmt st = c.prepare(
      "SELECT item_id,name,start_ms,end_ms,status,fields FROM baseline_items WHERE "
      "baseline_id=?1");
  st.bind(1, id);
  std::vector<BaselineRow> out;
  while (st.step()) {
    try {
      out.push_back(
          {st.text(0), st.text(1), st.opt_i64(2), st.opt_i64(3), st.opt_text(4), st.opt_text(5)});
    } catch (const Error&) {
    }
  }
  return out;
}

std::unordered_map<std::string, std::string> read_column_titles(Conn& c,
                                                                const std::string& board_id) {
  Stmt st = c.prepare("SELECT id,title FROM columns_ WHERE board_id=?1");
  st.bind(1, board_id);
  std::unordered_map<std::string, std::string> out;
  while (st.step()) {
    try {
      out.emplace(st.text(0), st.text(1));
    } catch (const Error&) {
    }
  }
  return out;
}

// The baseline's recorded cells: members that are JSON texts keep their text, others count as
// empty; text that is not an object counts as no cells.
std::vector<std::pair<std::string, std::string>> recorded_cells(const std::string& fields) {
  std::vector<std::pair<std::string, std::string>> out;
  const Json parsed = Json::parse(fields, nullptr, false);
  if (!parsed.is_object()) return out;
  out.reserve(parsed.size());
  for (const auto& [key, value] : parsed.items()) {
    out.emplace_back(key, value.is_string() ? value.get<std::string>() : std::string());
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

class Comparer {
 public:
  Comparer(const Baseline& b, const std::optional<std::string>& status_column,
           const std::unordered_map<std::string, std::string>& titles, const PeopleNames& names)
      : baseline_(b), status_column_(status_column), titles_(titles), names_(names) {}

  Json removed(const BaselineRow& r) {
    ++sum.removed;
    return {{"baseline_end", opt_json(r.end)},
            {"baseline_start", opt_json(r.start)},
            {"current_end", nullptr},
            {"current_start", nullptr},
            {"end_drift", nullptr},
            {"item_id", r.item_id},
            {"name", r.name},
            {"start_drift", nullptr},
            {"state", "removed"}};
  }

  Json added(const std::string& id, const LiveItem& live) {
    ++sum.added;
    return {{"baseline_end", nullptr},
            {"baseline_start", nullptr},
            {"current_end", opt_json(live.span.end)},
            {"current_start", opt_json(live.span.start)},
            {"end_drift", nullptr},
            {"item_id", id},
            {"name", live.name},
            {"start_drift", nullptr},
            {"state", "added"}};
  }

  Json compared(const BaselineRow& r, const LiveItem& live) {
    const auto start_drift = drift_days(r.start, live.span.start);
    const auto end_drift = drift_days(r.end, live.span.end);
    const int64_t deciding = end_drift ? *end_drift : start_drift.value_or(0);
    const char* state = "on_track";
    if (deciding >= 1) {
      state = "late";
      ++sum.late;
    } else if (deciding < 0) {
      state = "early";
      ++sum.early;
    } else {
      ++sum.on_track;
    }
    if (std::llabs(deciding) > std::llabs(sum.worst_drift)) sum.worst_drift = deciding;

    std::string status_to;
    if (status_column_) {
      if (const std::string* v = live_value(live, *status_column_)) {
        status_to = cell_text_from_json(*v, names_);
      }
    }
    const std::string status_from = r.status ? cell_text_from_json(*r.status, names_) : "";

    const bool stale = !r.fields;
    bool status_changed = false;
    Json changes = Json::array();
    if (stale) {
      ++sum.stale;
    } else {
      status_changed = status_from != status_to;
      if (status_changed) ++sum.status_changed;
      changes = field_changes(*r.fields, live);
      if (!changes.empty()) ++sum.field_changes;
    }

    return {{"baseline_end", opt_json(r.end)},
            {"baseline_start", opt_json(r.start)},
            {"changes", std::move(changes)},
            {"current_end", opt_json(live.span.end)},
            {"current_start", opt_json(live.span.start)},
            {"end_drift", opt_json(end_drift)},
            {"item_id", r.item_id},
            {"name", live.name},
            {"renamed", r.name != live.name ? Json(r.name) : Json(nullptr)},
            {"stale", stale},
            {"start_drift", opt_json(start_drift)},
            {"state", state},
            {"status_changed", status_changed},
            {"status_from", status_from},
            {"status_to", status_to}};
  }

  Summary sum;

 private:
  static const std::string* live_value(const LiveItem& live, const std::string& column_id) {
    if (!live.cells) return nullptr;
    for (const auto& [column, value] : *live.cells) {
      if (column == column_id) return &value;
    }
    return nullptr;
  }

  // Every column of either side in byte order, the status and date columns left out.
  Json field_changes(const std::string& fields, const LiveItem& live) {
    static const StoredCells kNone;
    const auto recorded = recorded_cells(fields);
    const StoredCells& now = live.cells ? *live.cells : kNone;
    static const std::string kEmpty;
    Json out = Json::array();
    size_t i = 0, j = 0;
    while (i < recorded.size() || j < now.size()) {
      const bool take_i =
          i < recorded.size() && (j >= now.size() || recorded[i].first <= now[j].first);
      const bool take_j =
          j < now.size() && (i >= recorded.size() || now[j].first <= recorded[i].first);
      const std::string& column = take_i ? recorded[i].first : now[j].first;
      const std::string& was = take_i ? recorded[i].second : kEmpty;
      const std::string& is = take_j ? now[j].second : kEmpty;
      if (take_i) ++i;
      if (take_j) ++j;
      if (column == baseline_.column_id || (status_column_ && column == *status_column_)) continue;
      if (was == is) continue;
      std::string from = cell_text_from_json(was, names_);
      std::string to = cell_text_from_json(is, names_);
      if (from.empty() && to.empty()) continue;
      auto title = titles_.find(column);
      out.push_back({{"column", title == titles_.end() ? std::string("Field") : title->second},
                     {"from", std::move(from)},
                     {"to", std::move(to)}});
    }
    return out;
  }

  const Baseline& baseline_;
  const std::optional<std::string>& status_column_;
  const std::unordered_map<std::string, std::string>& titles_;
  const PeopleNames& names_;
};

}  // namespace

CommandResult baseline_variance(AppContext& ctx, const Args& a) {
  const std::string baseline_id = a.text("baselineId");
  auto db = ctx.lock_db();
  Conn& c = *db;

  const Baseline b = read_baseline(c, baseline_id);
  const std::vector<LivePlanRow> plan = read_live_plan(c, b.board_id, b.column_id);
  const auto titles = read_column_titles(c, b.board_id);
  const std::optional<std::string> status_column = first_column_of_type(c, b.board_id, "status");
  const PeopleNames names = read_people_names(c);
  const auto cells = read_live_cells(c, b.board_id);
  const std::vector<BaselineRow> rows = read_baseline_rows(c, baseline_id);

  std::vector<LiveItem> live;
  live.reserve(plan.size());
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(plan.size());
  for (const LivePlanRow& p : plan) {
    LiveItem item{p.name, {}, nullptr, false};
    if (p.date_value) item.span = parse_date_range(*p.date_value);
    if (auto found = cells.find(p.id); found != cells.end()) item.cells = &found->second;
    index[p.id] = live.size();
    live.push_back(std::move(item));
  }

  Comparer cmp(b, status_column, titles, names);
  Json out_rows = Json::array();
  for (const BaselineRow& r : rows) {
    auto found = index.find(r.item_id);
    if (found == index.end()) {
      out_rows.push_back(cmp.removed(r));
      continue;
    }
    LiveItem& item = live[found->second];
    item.seen = true;
    out_rows.push_back(cmp.compared(r, item));
  }
  for (size_t k = 0; k < plan.size(); ++k) {
    if (!live[k].seen) out_rows.push_back(cmp.added(plan[k].id, live[k]));
  }

  const Summary& s = cmp.sum;
  auto title = titles.find(b.column_id);
  return Json{{"baseline_id", baseline_id},
              {"baseline_name", b.name},
              {"board_id", b.board_id},
              {"created_at", b.created_at},
              {"date_column", title == titles.end() ? std::string("Dates") : title->second},
              {"rows", std::move(out_rows)},
              {"summary",
               {{"added", s.added},
                {"early", s.early},
                {"field_changes", s.field_changes},
                {"late", s.late},
                {"on_track", s.on_track},
                {"removed", s.removed},
                {"stale", s.stale},
                {"status_changed", s.status_changed},
                {"worst_drift_days", s.worst_drift}}}};
}

}  // namespace velora
