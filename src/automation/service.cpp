// The runner and the sweeper as the services hand them to commands and the worker thread.
#include "automation/runner.h"
#include "automation/sweeper.h"

namespace velora::automation {

namespace {

class RuleRunner final : public AutomationRunner {
 public:
  Json run(Conn& c, const AutomationEvent& ev) override {
    return serialize_automation_result(run_automations(c, ev));
  }
  int64_t sweep(Conn& c) override { return sweeper_.sweep(c); }

 private:
  Sweeper sweeper_;
};

}  // namespace

std::shared_ptr<AutomationRunner> make_automation_runner() {
  return std::make_shared<RuleRunner>();
}

}  // namespace velora::automation
