/*
 * Runs automation sweeps on one thread with its own connection. The connection is opened when
 * first needed and dropped after any Error, then reopened on the next turn. When a sweep fires
 * rules, it emits automations-fired with the count, then waits for the pause.
 */
#include "main/sweeper_thread.h"

#include <condition_variable>
#include <mutex>

namespace velora {

std::jthread start_automation_sweeper(std::string db_path, std::shared_ptr<AutomationRunner> runner,
                                      EventSink& events, std::chrono::milliseconds pause) {
  return std::jthread([db_path = std::move(db_path), runner = std::move(runner), &events,
                       pause](std::stop_token stop) {
    std::unique_ptr<Conn> conn;
    std::mutex mu;
    std::condition_variable_any cv;
    while (!stop.stop_requested()) {
      int64_t fired = 0;
      try {
        if (!conn) conn = open_configured(db_path);
        fired = runner->sweep(*conn);
      } catch (const Error&) {
        conn.reset();  // opened again after the pause
      }
      if (fired > 0) {
        try {
          events.emit("automations-fired", Json(fired));
        } catch (...) {
          // an event the front end cannot take changes nothing here
        }
      }
      std::unique_lock lk(mu);
      // The predicate never holds, so the wait lasts the full pause unless a stop is requested. A
      // stop request wakes it at once and ends the loop.
      cv.wait_for(lk, stop, pause, [] { return false; });
    }
  });
}

}  // namespace velora
