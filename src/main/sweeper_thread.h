#pragma once
// The automation sweeper thread: its own connection to the database file, a sweep as it
// starts and then a pause after each sweep ends, and `automations-fired` after every sweep
// that fired rules.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/services.h"

namespace velora {

inline constexpr std::chrono::milliseconds kSweepPause = std::chrono::seconds(60);

// A connection that cannot be opened or prepared is tried again after the pause. The thread
// ends when its stop is requested.
std::jthread start_automation_sweeper(std::string db_path, std::shared_ptr<AutomationRunner> runner,
                                      EventSink& events,
                                      std::chrono::milliseconds pause = kSweepPause);

}  // namespace velora
