/*
 * Compares a saved baseline of a board's items with the live board and writes the report as JSON
 * text. The command reads the baseline's header, loads every live item with its cells into one
 * arena and indexes them by id, then streams the recorded rows: a row whose item is live is
 * compared, one whose item is not is reported removed, and live items no row matched are reported
 * added afterwards. `Comparer` writes each row object with its keys in byte order and keeps a
 * `Summary` that is written after the rows. Drift is whole days between recorded and current
 * dates; status and cell texts are compared through their display form.
 */
#include "commands/baseline_variance.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/baseline_reads.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/json_writer.h"
#include "core/messages.h"

namespace velora {

namespace {

// Wide enough for the difference of any two stored times.
__extension__ using Wide = __int128;

// The header of a baseline; `column_id` names the date column whose spans were recorded.
struct Baseline {
  std::string board_id;
  std::string column_id;
  std::string name;
  int64_t created_at = 0;
};

// One readable row of the baseline; its texts point into the statement's current row.
struct BaselineRow {
  std::string_view item_id;
  std::string_view name;
  // Absent when the recorded date is NULL.
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  std::optional<std::string_view> status;
  // Absent marks a stale row: it has no recorded cells to compare.
  std::optional<std::string_view> fields;
};

// A live item with its span parsed from the baseline's date column; `seen` is set when a recorded
// row matches it, and items left unseen are reported as added.
struct LiveItem {
  std::string_view id;
  std::string_view name;
  DateSpan span;
  StoredCells cells;
  bool seen = false;
};

// Counts of rows by state; `worst_drift` keeps the signed deciding drift of the largest magnitude.
struct Summary {
  int64_t added = 0, early = 0, field_changes = 0, late = 0, on_track = 0, removed = 0, stale = 0,
          status_changed = 0, worst_drift = 0;
};

// Whole days from `from` to `to`, truncated toward zero; nullopt unless both exist.
std::optional<int64_t> drift_days(const std::optional<int64_t>& from,
                                  const std::optional<int64_t>& to) {
  if (!from || !to) return std::nullopt;
  // The difference is taken in 128 bits so that two extreme times cannot overflow; a difference of
  // one and a half days gives 1, and minus one and a half gives -1.
  return static_cast<int64_t>((static_cast<Wide>(*to) - *from) / kDayMs);
}

// A failing query and a missing row both end in the same "baseline gone" error.
Baseline read_baseline(Conn& c, const std::string& id) {
  try {
    Stmt st = c.prepare("SELECT board_id,column_id,name,created_at FROM baselines WHERE id=?1");
    st.bind(1, id);
    if (st.step()) return {st.text(0), st.text(1), st.text(2), st.i64(3)};
  } catch (const Error&) {
  }
  throw Error(std::string(msg::kBaselineGone));
}

// The row the statement stands on, or nullopt when a value cannot be read.
std::optional<BaselineRow> baseline_row(const Stmt& st) {
  try {
    BaselineRow r;
    const auto item_id = st.opt_text_view(0);
    const auto name = st.opt_text_view(1);
    if (!item_id || !name) return std::nullopt;
    r.item_id = *item_id;
    r.name = *name;
    r.start = st.opt_i64(2);
    r.end = st.opt_i64(3);
    r.status = st.opt_text_view(4);
    r.fields = st.opt_text_view(5);
    return r;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Unreadable rows are skipped, and of duplicate ids the first title is kept.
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

void write_opt(JsonWriter& w, const std::optional<int64_t>& v) {
  if (v) {
    w.i64(*v);
  } else {
    w.null();
  }
}

// Writes the report's rows, keys in byte order, and keeps the summary.
class Comparer {
 public:
  // Holds references only, so the baseline, status column, titles and names must outlive the
  // comparer; the command's locals do.
  Comparer(JsonWriter& w, const Baseline& b, const std::optional<std::string>& status_column,
           const std::unordered_map<std::string, std::string>& titles, const PeopleNames& names)
      : w_(w), baseline_(b), status_column_(status_column), titles_(titles), names_(names) {}

  void removed(const BaselineRow& r) {
    ++sum.removed;
    w_.begin_object();
    // The baseline's dates fill the baseline keys and both current keys are null; the order of
    // arguments follows the keys' byte order, end before start.
    four_dates(r.end, r.start, std::nullopt, std::nullopt);
    w_.key("end_drift");
    w_.null();
    w_.key("item_id");
    w_.string(r.item_id);
    w_.key("name");
    w_.string(r.name);
    w_.key("start_drift");
    w_.null();
    w_.key("state");
    w_.string("removed");
    w_.end_object();
  }

  void added(const LiveItem& live) {
    ++sum.added;
    w_.begin_object();
    four_dates(std::nullopt, std::nullopt, live.span.end, live.span.start);
    w_.key("end_drift");
    w_.null();
    w_.key("item_id");
    w_.string(live.id);
    w_.key("name");
    w_.string(live.name);
    w_.key("start_drift");
    w_.null();
    w_.key("state");
    w_.string("added");
    w_.end_object();
  }

  void compared(const BaselineRow& r, const LiveItem& live) {
    const auto start_drift = drift_days(r.start, live.span.start);
    const auto end_drift = drift_days(r.end, live.span.end);
    // End drift decides when both ends exist, otherwise start drift, otherwise 0; with no end
    // drift and a start drift of -2 the row is early. Truncation means a slip of 23 hours counts
    // as on track.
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
    // The strict comparison keeps the first of equal magnitudes: -3 then 3 leaves -3.
    if (std::llabs(deciding) > std::llabs(sum.worst_drift)) sum.worst_drift = deciding;

    // Empty when the board has no status column or the item has no non-blank cell in it.
    std::string_view status_to;
    if (status_column_) {
      if (const std::string_view* v = stored_value(&live.cells, *status_column_)) {
        status_to = shown(*v);
      }
    }
    const std::string_view status_from = r.status ? shown(*r.status) : "";
    // Stale rows never count as status changed and always write an empty list of changes.
    const bool stale = !r.fields;
    const bool status_changed = !stale && status_from != status_to;
    if (stale) ++sum.stale;
    if (status_changed) ++sum.status_changed;

    w_.begin_object();
    w_.key("baseline_end");
    write_opt(w_, r.end);
    w_.key("baseline_start");
    write_opt(w_, r.start);
    w_.key("changes");
    w_.begin_array();
    if (!stale) write_changes(*r.fields, live);
    w_.end_array();
    w_.key("current_end");
    write_opt(w_, live.span.end);
    w_.key("current_start");
    write_opt(w_, live.span.start);
    w_.key("end_drift");
    write_opt(w_, end_drift);
    w_.key("item_id");
    w_.string(r.item_id);
    w_.key("name");
    w_.string(live.name);
    w_.key("renamed");
    // Holds the recorded name only when the item has been renamed since.
    if (r.name != live.name) {
      w_.string(r.name);
    } else {
      w_.null();
    }
    w_.key("stale");
    w_.raw(stale ? "true" : "false");
    w_.key("start_drift");
    write_opt(w_, start_drift);
    w_.key("state");
    w_.string(state);
    w_.key("status_changed");
    w_.raw(status_changed ? "true" : "false");
    w_.key("status_from");
    w_.string(status_from);
    w_.key("status_to");
    w_.string(status_to);
    w_.end_object();
  }

  Summary sum;

 private:
  // Display text of a status value; a board has few labels, so each is worked out once.
  std::string_view shown(std::string_view stored) {
    // The transparent hash and `std::equal_to<>` let a view be looked up without building a
    // string; the returned view stays valid because unordered_map never moves its elements on
    // rehash.
    auto found = shown_.find(stored);
    if (found == shown_.end()) {
      std::string key(stored);
      std::string text = cell_text_from_json(key, names_);
      found = shown_.emplace(std::move(key), std::move(text)).first;
    }
    return found->second;
  }

  void four_dates(const std::optional<int64_t>& baseline_end,
                  const std::optional<int64_t>& baseline_start,
                  const std::optional<int64_t>& current_end,
                  const std::optional<int64_t>& current_start) {
    w_.key("baseline_end");
    write_opt(w_, baseline_end);
    w_.key("baseline_start");
    write_opt(w_, baseline_start);
    w_.key("current_end");
    write_opt(w_, current_end);
    w_.key("current_start");
    write_opt(w_, current_start);
  }

  // Every column of either side in byte order, the status and date columns left out.
  void write_changes(std::string_view fields, const LiveItem& live) {
    // Unchanged cells write back to the very text recorded: nothing to compare.
    if (fields_text_matches(fields, &live.cells)) return;

    // A merge of two lists sorted by column id: a column on both sides advances both indices, and
    // a missing side reads as empty. Recorded [a,c] against live [b,c] visits a (live empty), b
    // (recorded empty), then c from both.
    const RecordedCells recorded = read_recorded_cells(fields);
    const StoredCells& now = live.cells;
    bool any = false;
    size_t i = 0, j = 0;
    while (i < recorded.size() || j < now.size()) {
      const bool take_i =
          i < recorded.size() && (j >= now.size() || recorded[i].first <= now[j].first);
      const bool take_j =
          j < now.size() && (i >= recorded.size() || now[j].first <= recorded[i].first);
      const std::string_view column = take_i ? recorded[i].first : now[j].first;
      const std::string_view was = take_i ? std::string_view(recorded[i].second) : "";
      const std::string_view is = take_j ? now[j].second : "";
      if (take_i) ++i;
      if (take_j) ++j;
      // The date and status columns are reported through drift and status, not as field changes.
      if (column == baseline_.column_id || (status_column_ && column == *status_column_)) continue;
      if (was == is) continue;
      const std::string from = cell_text_from_json(was, names_);
      const std::string to = cell_text_from_json(is, names_);
      // Values that differ as stored but both display as empty are not reported.
      if (from.empty() && to.empty()) continue;
      auto title = titles_.find(std::string(column));
      w_.begin_object();
      w_.key("column");
      w_.string(title == titles_.end() ? std::string_view("Field") : title->second);
      w_.key("from");
      w_.string(from);
      w_.key("to");
      w_.string(to);
      w_.end_object();
      any = true;
    }
    // Counts rows with at least one change, not the changes themselves.
    if (any) ++sum.field_changes;
  }

  JsonWriter& w_;
  const Baseline& baseline_;
  const std::optional<std::string>& status_column_;
  const std::unordered_map<std::string, std::string>& titles_;
  const PeopleNames& names_;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> shown_;
};

}  // namespace

CommandResult baseline_variance(AppContext& ctx, const Args& a) {
  const std::string baseline_id = a.text("baselineId");
  auto db = ctx.lock_db();
  Conn& c = *db;

  const Baseline b = read_baseline(c, baseline_id);
  // The live items with their cells, copied into one arena.
  TextArena text;
  std::vector<LiveItem> live;
  std::unordered_map<std::string_view, size_t> index;
  // The count only sizes the reservations; a failed count reserves nothing.
  const auto count = try_scalar<int64_t>(
      c, "SELECT COUNT(*) FROM items WHERE board_id=?1 AND deleted_at IS NULL", b.board_id);
  live.reserve(static_cast<size_t>(count.value_or(0)));
  index.reserve(static_cast<size_t>(count.value_or(0)));
  for_each_live_item(c, b.board_id, &text, [&](const LiveItemView& v) {
    // The cells are moved out of the view, and the id, name and cell texts point into `text`,
    // which must outlive `live` and the index whose keys also point there.
    LiveItem item{v.id, v.name, {}, std::move(v.cells), false};
    if (const std::string_view* date = stored_value(&item.cells, b.column_id)) {
      item.span = parse_date_range(*date);
    }
    index.emplace(item.id, live.size());
    live.push_back(std::move(item));
  });
  const auto titles = read_column_titles(c, b.board_id);
  const std::optional<std::string> status_column = first_column_of_type(c, b.board_id, "status");
  const PeopleNames names = read_people_names(c);
  // Compared as they are read: the recorded cells of a whole board are large.
  Stmt rows = c.prepare(
      "SELECT item_id,name,start_ms,end_ms,status,fields FROM baseline_items WHERE "
      "baseline_id=?1");
  rows.bind(1, baseline_id);

  JsonWriter w;
  w.begin_object();
  w.key("baseline_id");
  w.string(baseline_id);
  w.key("baseline_name");
  w.string(b.name);
  w.key("board_id");
  w.string(b.board_id);
  w.key("created_at");
  w.i64(b.created_at);
  w.key("date_column");
  auto title = titles.find(b.column_id);
  // The fallback title is used when the date column is no longer on the board.
  w.string(title == titles.end() ? std::string_view("Dates") : title->second);
  w.key("rows");
  w.begin_array();
  Comparer cmp(w, b, status_column, titles, names);
  while (rows.step()) {
    const std::optional<BaselineRow> row = baseline_row(rows);
    // Unreadable rows are skipped without appearing in the report or the summary.
    if (!row) continue;
    const BaselineRow& r = *row;
    auto found = index.find(r.item_id);
    // Items deleted since the baseline are absent from `live` too, so they are reported as
    // removed.
    if (found == index.end()) {
      cmp.removed(r);
      continue;
    }
    LiveItem& item = live[found->second];
    item.seen = true;
    cmp.compared(r, item);
  }
  // Added rows come after every recorded row, in the order the live items were read.
  for (const LiveItem& item : live) {
    if (!item.seen) cmp.added(item);
  }
  w.end_array();

  const Summary& s = cmp.sum;
  w.key("summary");
  w.begin_object();
  // The keys are listed in byte order like every other object, and `worst_drift` is written as
  // `worst_drift_days`.
  for (const auto& [key, value] : {std::pair<const char*, int64_t>{"added", s.added},
                                   {"early", s.early},
                                   {"field_changes", s.field_changes},
                                   {"late", s.late},
                                   {"on_track", s.on_track},
                                   {"removed", s.removed},
                                   {"stale", s.stale},
                                   {"status_changed", s.status_changed},
                                   {"worst_drift_days", s.worst_drift}}) {
    w.key(key);
    w.i64(value);
  }
  w.end_object();
  w.end_object();
  // The text is already JSON, so it is returned as is rather than parsed again.
  return CommandResult::json_text(std::move(w.text()));
}

}  // namespace velora
