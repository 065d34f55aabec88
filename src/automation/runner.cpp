/*
 * Evaluates a board's rules for one event. run_automations loads the RuleSet, and run_rules
 * refuses a run nested too deeply on this thread, otherwise letting Run walk the rules in order.
 * For each rule, Run checks the trigger and then the conditions, claims date and stuck occasions
 * in automation_fires so each fires once, runs the actions through the executor, and logs the
 * firing. Cell reads are cached per run and dropped after each firing, since actions may change
 * them. Database failures in loading, lookups and bookkeeping are swallowed, so problems reach
 * callers only as texts in the result.
 */
#include "automation/runner.h"

#include <exception>

#include "automation/actions.h"
#include "automation/values.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/local_time.h"
#include "core/messages.h"

namespace velora::automation {

namespace {

// Runs in progress on this thread; a fourth one is refused.
thread_local unsigned t_depth = 0;
// Runs at depths 0, 1 and 2 proceed; a call made while three runs are in progress gets
// chain_stopped. The count is thread-local, so runs on separate threads do not limit each other.
constexpr unsigned kMaxDepth = 3;

// Raises the depth for the lifetime of one run and lowers it again when the run ends, also when it
// ends by an exception; the decrement never takes the count below zero.
struct DepthGuard {
  DepthGuard() { ++t_depth; }
  ~DepthGuard() {
    if (t_depth > 0) --t_depth;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// date + offset_days * kDayMs is computed in 128 bits and then range-checked, so extreme stored
// values give no match instead of wrapping.
__extension__ typedef __int128 Wide;  // day arithmetic on stored values cannot overflow
constexpr Wide kI64Min = INT64_MIN;
constexpr Wide kI64Max = INT64_MAX;

// Whether the trigger matches, and the occasion's key for date and stuck rules.
struct Match {
  bool ok = false;
  // Only date_arrived and status_stuck set a key; other matches have none and skip the claim.
  std::optional<std::string> key;
  int64_t updated_at = 0;  // stuck rules: the stamp the key was made from
};

// One event's run over a rule set; cell reads are kept until an action may have changed them.
class Run {
 public:
  Run(Conn& c, RuleSet& rules, const AutomationEvent& ev, const ActionExecutor& exec)
      : c_(c), rules_(rules), ev_(ev), exec_(exec) {}

  RunResult go() {
    // Rules run in load order on one connection, so a later rule's trigger and conditions see what
    // earlier rules' actions wrote.
    for (const RuleSet::Rule& rule : rules_.rules()) {
      const Match m = match_trigger(rule);
      if (!m.ok || !conditions_hold(rule)) continue;
      if (m.key && !claim(rule, *m.key)) continue;
      run_actions(rule);
      // Actions may have changed cells, so the next rule reads them afresh.
      cells_.clear();
      result_.fired.push_back(rule.name);
      if (rule.on == "status_stuck") remember_own_change(rule, m);
      record(rule, m.key);
    }
    return std::move(result_);
  }

 private:
  // Each column is read at most once until the cache is cleared.
  const Json& cell(const std::string& column_id) {
    auto it = cells_.find(column_id);
    if (it == cells_.end()) {
      it = cells_.emplace(column_id, read_cell_value(c_, ev_.item_id, column_id)).first;
    }
    return it->second;
  }

  std::optional<int64_t> stored_updated_at() {
    return try_scalar<int64_t>(c_, "SELECT updated_at FROM items WHERE id=?1", ev_.item_id);
  }

  Match match_trigger(const RuleSet::Rule& rule) {
    Match m;
    // The rule's on text must equal the event name exactly; triggers other than the three below
    // match on that alone.
    if (!rule.on || *rule.on != ev_.event) return m;
    const std::string& on = *rule.on;
    if (on == "column_changed") {
      if (!ev_.column_id) return m;
      const auto& col = rules_.column(c_, rule.column);
      if (!col || col->id != *ev_.column_id) return m;
      // Without a to value any change matches; with one, the event must carry a new value loosely
      // equal to it.
      m.ok = !rule.to || (ev_.new_value && loose_json_eq(*ev_.new_value, *rule.to));
    } else if (on == "date_arrived") {
      if (ev_.item_id.empty()) return m;
      const auto& col = rules_.column(c_, rule.column);
      if (!col) return m;
      const auto date = parse_cell_date(cell(col->id));
      if (!date) return m;
      // The rule fires during the whole day that begins at target (now in [target, target +
      // kDayMs)); a negative offset_days moves that day earlier. The key holds target, so a
      // changed date or offset is a new occasion.
      const Wide target = Wide{*date} + Wide{rule.offset_days} * kDayMs;
      if (target < kI64Min || target > kI64Max) return m;
      const Wide now = now_ms();
      m.ok = target <= now && now < target + kDayMs;
      if (m.ok) m.key = "date:" + std::to_string(static_cast<int64_t>(target));
    } else if (on == "status_stuck") {
      if (ev_.item_id.empty()) return m;
      const int64_t now = now_ms();
      // An item without a stored stamp counts as changed now, so it is stuck only when days is 0
      // or less.
      m.updated_at = stored_updated_at().value_or(now);
      // With days 3 the item matches once its stamp is at least three days old; the key holds the
      // stamp and days, so each stamp fires once and any later change starts a new occasion.
      m.ok = Wide{now} - m.updated_at >= Wide{rule.days} * kDayMs;
      if (m.ok) m.key = "stuck:" + std::to_string(m.updated_at) + ":" + std::to_string(rule.days);
    } else {
      m.ok = true;
    }
    return m;
  }

  bool conditions_hold(const RuleSet::Rule& rule) {
    const Json& list = rule.conditions;
    // A rule with no condition list (or an empty one) passes even without an item; any condition
    // needs an item.
    if (!list.is_array() || list.empty()) return true;
    if (ev_.item_id.empty()) return false;
    const int64_t today = local_day_of(now_ms());
    static const Json kNull = nullptr;
    for (const Json& el : list) {
      std::string column;
      const Json* expected = &kNull;
      std::string op = "eq";
      if (el.is_object()) {
        // A missing column text becomes "", a missing value null, and a missing op "eq".
        if (auto it = el.find("column"); it != el.end() && it->is_string()) column = *it;
        if (auto it = el.find("value"); it != el.end()) expected = &*it;
        if (auto it = el.find("op"); it != el.end() && it->is_string()) op = *it;
      }
      const auto& col = rules_.column(c_, column);
      // A condition whose column does not resolve fails the whole rule.
      if (!col) return false;
      const ConditionInput in{
          op, cell(col->id), *expected, ev_.old_value, value_kind_of(col->type), today};
      if (!condition_passes(in)) return false;
    }
    return true;
  }

  // The occasion is taken before the actions run, so a second connection trying the same
  // occasion at the same moment finds it taken and leaves it alone.
  bool claim(const RuleSet::Rule& rule, const std::string& key) {
    if (try_scalar<int64_t>(c_,
                            "SELECT 1 FROM automation_fires WHERE rule_id=?1 AND item_id=?2 "
                            "AND fire_key=?3",
                            rule.id, ev_.item_id, key)) {
      return false;
    }
    try {
      // The rule counts as claimed only when the insert adds a row; a concurrent claim that got
      // there first leaves it ignored and unfired.
      return c_.execute(
                 "INSERT OR IGNORE INTO automation_fires(rule_id,item_id,fire_key,fired_at) "
                 "VALUES(?1,?2,?3,?4)",
                 rule.id, ev_.item_id, key, now_ms()) > 0;
    } catch (const Error&) {
      return false;  // not recorded, so not fired: another try comes with the next sweep
    }
  }

  void run_actions(const RuleSet::Rule& rule) {
    // The actions text is parsed at each firing; a text that is not an array runs nothing, yet the
    // rule still counts as fired and is logged.
    const Json actions = parse_or_null(rule.actions);
    if (!actions.is_array()) return;
    for (const Json& action : actions) {
      std::optional<std::string> err;
      try {
        // Actions run in array order, and a failing one does not stop those after it.
        err = exec_(c_, ev_, action, result_);
      } catch (const std::exception& e) {
        err = e.what();
      }
      if (err) result_.errors.push_back(rule.name + ": " + *err);
    }
  }

  // A stuck rule whose own actions touched the item would otherwise find it "changed" and
  // stuck again at the next sweep; the stamp its actions left counts as the same occasion.
  void remember_own_change(const RuleSet::Rule& rule, const Match& m) {
    const auto after = stored_updated_at();
    // Nothing is recorded when the actions left the stamp as it was or the item cannot be read.
    if (!after || *after == m.updated_at) return;
    try {
      c_.execute(
          "INSERT OR IGNORE INTO automation_fires(rule_id,item_id,fire_key,fired_at) "
          "VALUES(?1,?2,?3,?4)",
          rule.id, ev_.item_id, "stuck:" + std::to_string(*after) + ":" + std::to_string(rule.days),
          now_ms());
    } catch (const Error&) {
    }
  }

  void record(const RuleSet::Rule& rule, const std::optional<std::string>& key) {
    const int64_t now = now_ms();
    // The log row and the run counter are written separately, and each one's failure is ignored on
    // its own; the detail is the occasion key, or "event" when there is none.
    try {
      c_.execute(
          "INSERT INTO automation_log(ts,board_id,rule_id,rule_name,item_id,event,outcome,detail) "
          "VALUES(?1,?2,?3,?4,?5,?6,'fired',?7)",
          now, ev_.board_id, rule.id, rule.name, ev_.item_id, ev_.event,
          key ? *key : std::string("event"));
    } catch (const Error&) {
    }
    try {
      c_.execute("UPDATE automations SET last_run=?1, run_count=run_count+1 WHERE id=?2", now,
                 rule.id);
    } catch (const Error&) {
    }
  }

  Conn& c_;
  RuleSet& rules_;
  const AutomationEvent& ev_;
  const ActionExecutor& exec_;
  RunResult result_;
  std::unordered_map<std::string, Json> cells_;
};

// A whole number member that fits a signed 64-bit value; anything else counts as missing.
int64_t int_member(const Json& obj, const char* key, int64_t fallback) {
  // Non-object triggers, missing members and values json_int rejects all give the fallback.
  if (!obj.is_object()) return fallback;
  const auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  return json_int(*it).value_or(fallback);
}

// Column indexes follow the SELECT in RuleSet::load: id, name, trigger, conditions, actions. A
// trigger that is not an object leaves on empty, so the rule never matches.
RuleSet::Rule read_rule(const Stmt& st) {
  RuleSet::Rule r;
  r.id = st.text(0);
  r.name = st.text(1);
  const Json trigger = parse_or_null(st.text(2));
  if (trigger.is_object()) {
    if (auto it = trigger.find("on"); it != trigger.end() && it->is_string()) r.on = *it;
    if (auto it = trigger.find("column"); it != trigger.end() && it->is_string()) r.column = *it;
    // A null to is left unset, so it matches any value, like a missing one.
    if (auto it = trigger.find("to"); it != trigger.end() && !it->is_null()) r.to = *it;
  }
  r.offset_days = int_member(trigger, "offset_days", 0);
  r.days = int_member(trigger, "days", 3);
  r.conditions = parse_or_null(st.text(3));
  r.actions = st.text(4);
  return r;
}

RunResult chain_stopped() {
  // The refused run fires nothing and reports only this error.
  RunResult r;
  r.errors.emplace_back(msg::kChainStopped);
  return r;
}

const ActionExecutor& standard_executor() {
  // Built once and kept, so the returned reference stays valid for every call.
  static const ActionExecutor exec = execute_automation_action;
  return exec;
}

}  // namespace

void RunResult::append(const RunResult& o) {
  // Each list keeps its order, with the other result's entries after this one's.
  fired.insert(fired.end(), o.fired.begin(), o.fired.end());
  notifications.insert(notifications.end(), o.notifications.begin(), o.notifications.end());
  errors.insert(errors.end(), o.errors.begin(), o.errors.end());
}

Json serialize_automation_result(const RunResult& r) {
  Json out = Json::object();
  out["fired"] = r.fired;
  out["notifications"] = r.notifications;
  out["errors"] = r.errors;
  return out;
}

std::optional<ColumnRef> resolve_column(Conn& c, std::string_view board_id, std::string_view text) {
  try {
    Stmt st = c.prepare(
        "SELECT id, type FROM columns_ WHERE board_id=?1 AND (id=?2 OR lower(title)=lower(?2)) "
        "LIMIT 1");
    st.bind_all(board_id, text);
    // A failure to prepare or step gives nullopt, the same as no such column.
    if (st.step()) return ColumnRef{st.text(0), st.text(1)};
  } catch (const Error&) {
  }
  return std::nullopt;
}

Json read_cell_value(Conn& c, std::string_view item_id, std::string_view column_id) {
  try {
    Stmt st = c.prepare("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2");
    st.bind_all(item_id, column_id);
    if (st.step()) return parse_or_null(st.text(0));
  } catch (const Error&) {
  }
  return nullptr;
}

RuleSet RuleSet::load(Conn& c, std::string_view board_id) {
  RuleSet set;
  set.board_id_ = std::string(board_id);
  try {
    Stmt st = c.prepare(
        "SELECT id, name, trigger, conditions, actions FROM automations\n"
        "WHERE board_id=?1 AND enabled=1");
    st.bind(1, board_id);
    for_each_row(st, [&](Stmt& row) { set.rules_.push_back(read_rule(row)); });
  } catch (const Error&) {
  }
  return set;
}

const std::optional<ColumnRef>& RuleSet::column(Conn& c, const std::string& text) {
  auto it = columns_.find(text);
  // Misses are cached too, so a text that does not resolve is not queried again; the returned
  // reference stays valid because unordered_map elements do not move when the map grows.
  if (it == columns_.end()) it = columns_.emplace(text, resolve_column(c, board_id_, text)).first;
  return it->second;
}

RunResult run_rules(Conn& c, RuleSet& rules, const AutomationEvent& ev,
                    const ActionExecutor& exec) {
  // Checked before the guard raises the count, so a refused call leaves the depth unchanged.
  if (t_depth >= kMaxDepth) return chain_stopped();
  DepthGuard guard;
  return Run(c, rules, ev, exec).go();
}

RunResult run_automations(Conn& c, const AutomationEvent& ev, const ActionExecutor& exec) {
  // The early check spares loading rules that run_rules would refuse anyway.
  if (t_depth >= kMaxDepth) return chain_stopped();  // nothing is read
  RuleSet rules = RuleSet::load(c, ev.board_id);
  return run_rules(c, rules, ev, exec);
}

RunResult run_automations(Conn& c, const AutomationEvent& ev) {
  return run_automations(c, ev, standard_executor());
}

}  // namespace velora::automation
