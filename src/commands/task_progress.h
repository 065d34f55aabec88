#pragma once
// Long file work (exports, imports, backups, restores) reports its share done to the page,
// which shows it as a progress bar.
#include <string>
#include <string_view>

#include "dispatch/command.h"
#include "portability/project_archive.h"

namespace velora {

inline files::Progress progress_events(AppContext& ctx, std::string_view task) {
  return [&ctx, task = std::string(task)](double done) {
    Json payload = Json::object();
    payload["task"] = task;
    payload["done"] = done;
    if (ctx.events) ctx.events->emit("task-progress", payload);
  };
}

}  // namespace velora
