// The background sweep, its pruning, its thread and its race with the run commands.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "automation/sweeper.h"
#include "automation_fixture.h"
#include "main/sweeper_thread.h"

namespace velora::testing {
namespace {

using namespace std::chrono_literals;

// Tests automation::Sweeper sweeping boards on its own connection and pruning the log and fire
// tables. It also tests the thread from start_automation_sweeper, which reports firing sweeps to
// an EventSink, and shows that sweeps racing the run commands never fire an occasion twice.
// dated_board and due_item build boards with a Due date rule and items whose Due cell holds a
// given day. CountingRunner wraps the real runner and records each sweep's count, so thread tests
// can wait for a number of sweeps and compare the events against those counts.
class SweeperTest : public AutomationTest {
 protected:
  // own is a second connection to the app's database file, used only by the sweeper under test.
  SweeperTest() : own(open_configured(app->ctx.paths.db_path().string())) {}

  // A board with a Due column and a rule that writes an update when the day arrives.
  std::string dated_board(const std::string& name = "B", int64_t offset_days = 0) {
    const std::string id = board(name);
    column(id, "Due", "date");
    // The rule writes an update, so each firing leaves a row in updates_ that the tests can count.
    rule(id, "Due", {{"on", "date_arrived"}, {"column", "Due"}, {"offset_days", offset_days}},
         Json::array({{{"type", "add_update"}, {"text", "due"}}}));
    return id;
  }
  std::string due_item(const std::string& board_id, int64_t day) {
    const std::string it = item(board_id);
    // The board's only column is Due, so the first column id found is Due's.
    const std::string col = text_of("SELECT id FROM columns_ WHERE board_id=?1", board_id).value();
    // The date is stored in the object form with an ISO day.
    cell(it, col, "{\"date\":\"" + iso(day) + "\"}");
    return it;
  }

  std::unique_ptr<Conn> own;  // the sweeper's own connection
  automation::Sweeper sweeper;
};

// The plain, archived and recycled boards each fire once, giving 3, so archived and recycled
// boards are still swept. The plain board's item for tomorrow and the decoy board's rule do not
// fire.
TEST_F(SweeperTest, SweepsEveryBoardWithTimeRulesOncePerOccasion) {
  const std::string plain = dated_board();
  const std::string archived = dated_board();
  const std::string recycled = dated_board();
  sql("UPDATE boards SET archived=1 WHERE id=?1", archived);
  sql("UPDATE boards SET deleted_at=1 WHERE id=?1", recycled);
  for (const auto& id : {plain, archived, recycled}) due_item(id, utc_today());
  due_item(plain, utc_today() + 1);
  // Only a column title mentions the event: a candidate, but nothing fires.
  const std::string decoy = board();
  column(decoy, "date_arrived", "date");
  rule(decoy, "Decoy", {{"on", "item_created"}, {"column", "date_arrived"}});
  due_item(decoy, utc_today());

  EXPECT_EQ(sweeper.sweep(*own), 3);
  // The second sweep finds every occasion already taken.
  EXPECT_EQ(sweeper.sweep(*own), 0);
  EXPECT_EQ(rows("updates_"), 3);
  EXPECT_FALSE(own->in_transaction());
}

// With offset -40 and a date 40 days ahead, the occasion is today. The sweep skips it because the
// date lies beyond a month, but time_run on the board still fires it.
TEST_F(SweeperTest, OnlyDatesWithinAMonthAreOffered) {
  // Shifted back 40 days, the occasion is today but the date itself lies beyond the window.
  const std::string b = dated_board("B", -40);
  due_item(b, utc_today() + 40);
  EXPECT_EQ(sweeper.sweep(*own), 0);
  EXPECT_EQ(time_run(b)["fired"], Json::array({"Due"}));
}

// The items are 8, 15 and 1 days old. Week fires for the first two and Fortnight for the second,
// giving 3, and the one-day item is offered to neither.
TEST_F(SweeperTest, StuckItemsAreOfferedByTheShortestRule) {
  const std::string b = board();
  rule(b, "Week", {{"on", "status_stuck"}, {"days", 7}});
  rule(b, "Fortnight", {{"on", "status_stuck"}, {"days", 14}});
  const int64_t now = now_ms();
  stamp(item(b), now - 8 * kDayMs);
  stamp(item(b), now - 15 * kDayMs);
  stamp(item(b), now - 1 * kDayMs);
  EXPECT_EQ(sweeper.sweep(*own), 3);
  // Minutes later the same stretches are not news.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(sweeper.sweep(*own), 0);
  EXPECT_EQ(count("SELECT run_count FROM automations WHERE name='Week'"), 2);
}

TEST_F(SweeperTest, FirstSweepPrunesAndThenOnlyOnceADay) {
  const int64_t now = now_ms();
  {
    auto db = app->db->lock();
    Tx tx(*db);
    // Timestamps run from now down to now-24999, so keeping the newest 20000 leaves now-19999 as
    // the oldest.
    for (int k = 0; k < 25'000; ++k) {
      db->execute(
          "INSERT INTO automation_log(ts,board_id,rule_id,rule_name,item_id,event,outcome,detail) "
          "VALUES (?1,'b','r','R','i','e','fired','event')",
          now - k);
    }
    // A row older than the log age limit, which the prune must remove in any case.
    db->execute("INSERT INTO automation_log(ts,outcome) VALUES (?1,'fired')",
                now - automation::kLogAgeLimitMs - 1);
    db->execute(
        "INSERT INTO automation_fires(rule_id,item_id,fire_key,fired_at) VALUES "
        "('old','i','k',?1),('new','i','k',?2)",
        now - automation::kFiresAgeLimitMs - 1, now - automation::kFiresAgeLimitMs + 60'000);
    tx.commit();
  }
  sweeper.sweep(*own);
  EXPECT_EQ(rows("automation_log"), 20'000);
  EXPECT_EQ(count("SELECT MIN(ts) FROM automation_log"), now - 19'999);
  EXPECT_EQ(text_of("SELECT group_concat(rule_id) FROM automation_fires"), "new");

  // A second sweep by the same Sweeper does not prune again, so this row stays.
  sql("INSERT INTO automation_log(ts,outcome) VALUES (1,'fired')");
  sweeper.sweep(*own);
  EXPECT_EQ(rows("automation_log"), 20'001);
  // A fresh Sweeper prunes on its first sweep.
  automation::Sweeper restarted;  // a new start prunes at once
  restarted.sweep(*own);
  EXPECT_EQ(rows("automation_log"), 20'000);
}

// Counts sweeps and what each fired, around the real runner.
class CountingRunner final : public AutomationRunner {
 public:
  explicit CountingRunner(std::shared_ptr<AutomationRunner> inner) : inner_(std::move(inner)) {}
  Json run(Conn& c, const AutomationEvent& ev) override { return inner_->run(c, ev); }
  int64_t sweep(Conn& c) override {
    const int64_t n = inner_->sweep(c);
    // The sweeper thread appends here while the test thread reads sweeps, hence the lock.
    std::lock_guard lk(mu);
    per_sweep.push_back(n);
    return n;
  }
  size_t sweeps() {
    std::lock_guard lk(mu);
    return per_sweep.size();
  }

  std::mutex mu;
  std::vector<int64_t> per_sweep;

 private:
  std::shared_ptr<AutomationRunner> inner_;
};

class RecordingSink final : public EventSink {
 public:
  // emit is called from the sweeper thread, so events are guarded by the same kind of lock.
  void emit(std::string_view name, const Json& payload) override {
    std::lock_guard lk(mu);
    events.emplace_back(std::string(name), payload);
  }
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> events;
};

void wait_for_sweeps(CountingRunner& r, size_t n) {
  // Polls every 5 ms for up to 30 s. The ASSERT then fails the test if the sweeps never came.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (r.sweeps() < n && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(r.sweeps(), n);
}

TEST_F(SweeperTest, ThreadEmitsOneEventForEachSweepThatFired) {
  const std::string b = dated_board();
  due_item(b, utc_today());
  due_item(b, utc_today());
  auto runner = std::make_shared<CountingRunner>(automation::make_automation_runner());
  RecordingSink sink;
  {
    // Leaving this block destroys the jthread, which asks the thread to stop and joins it.
    // per_sweep and events are therefore read below after the thread has ended.
    std::jthread t =
        start_automation_sweeper(app->ctx.paths.db_path().string(), runner, sink, 20ms);
    wait_for_sweeps(*runner, 3);
    const size_t before = runner->sweeps();
    due_item(b, utc_today());
    // The third item is a new occasion, so a later sweep fires once for it.
    wait_for_sweeps(*runner, before + 3);
  }
  std::vector<std::pair<std::string, Json>> want;
  // Only sweeps that fired something are expected to emit, each as automations-fired with its
  // count. Here that is 2 for the first two items, then 1.
  for (int64_t n : runner->per_sweep) {
    if (n > 0) want.emplace_back("automations-fired", n);
  }
  EXPECT_EQ(sink.events, want);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].second, 2);
  EXPECT_EQ(sink.events[1].second, 1);
}

TEST_F(SweeperTest, SweeperAndRunCommandsNeverFireAnOccasionTwice) {
  const std::string b = dated_board();
  auto runner = std::make_shared<CountingRunner>(automation::make_automation_runner());
  NullEventSink sink;
  std::vector<std::string> items;
  {
    // A short pause between sweeps: with none, the sweeper takes the write lock again at once
    // and can starve the commands' connection past its busy timeout on a slow build.
    std::jthread t = start_automation_sweeper(app->ctx.paths.db_path().string(), runner, sink, 5ms);
    // Each of 200 rounds adds three items dated today and alternates between the two run commands
    // while the sweeper runs.
    for (int round = 0; round < 200; ++round) {
      for (int k = 0; k < 3; ++k) items.push_back(due_item(b, utc_today()));
      if (round % 2) {
        ok("run_date_automations", {{"boardId", b}});
      } else {
        time_run(b);
      }
    }
    // Waiting for two more sweeps lets the sweeper have its turn at the last items before the
    // thread stops.
    wait_for_sweeps(*runner, runner->sweeps() + 2);
  }
  // Every item got exactly one update, and the log rows and the run count both equal the number of
  // items.
  for (const std::string& it : items) EXPECT_EQ(updates_on(it), 1) << it;
  EXPECT_EQ(rows("automation_log"), static_cast<int64_t>(items.size()));
  EXPECT_EQ(count("SELECT run_count FROM automations"), static_cast<int64_t>(items.size()));
}

// The program's own start: the sweeper sweeps at once with the real runner and says so.
TEST(SweeperStart, AStartedAppFiresArrivedDatesAtOnce) {
  // This test uses no fixture: it builds its own app in a temporary directory and writes the rows
  // directly.
  TempDir dir;
  {
    auto app = make_app(dir.path());
    auto db = app->db->lock();
    db->exec(
        "INSERT INTO boards(id,name,created_at,updated_at) VALUES ('b','B',1,1);"
        "INSERT INTO columns_(id,board_id,title,type,pos) VALUES ('due','b','Due','date',1);"
        "INSERT INTO items(id,board_id,name,pos,created_at,updated_at) VALUES ('i','b','I',1,1,1);"
        "INSERT INTO automations(id,board_id,name,trigger) VALUES ('r','b','R',"
        "'{\"column\":\"Due\",\"on\":\"date_arrived\"}')");
    // The Due cell holds the current instant, so the rule's occasion is today.
    db->execute("INSERT INTO cells(item_id,column_id,value) VALUES ('i','due',?1)",
                std::to_string(now_ms()));
  }
  RecordingSink sink;
  SetupOptions opts;
  opts.paths.data_dir = dir.path() / "data";
  // The default services' update check reaches no server, so only the sweeper speaks.
  auto r = setup_app(opts, default_services(), &sink);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<App>>(r));
  // Polls for up to about ten seconds until the sink has received something.
  for (int k = 0; k < 1000; ++k) {
    {
      std::lock_guard lk(sink.mu);
      if (!sink.events.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::get<std::unique_ptr<App>>(r).reset();
  // Exactly one event, counting the single firing.
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0], std::make_pair(std::string("automations-fired"), Json(1)));
}

}  // namespace
}  // namespace velora::testing
