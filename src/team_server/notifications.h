#pragma once
// Notifications are written by whichever route causes them (a connection request, a job
// application, a task, a mention), inside that route's own transaction.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/db.h"
#include "core/json.h"

namespace velora::team {

// Records one notification for `user_id`; returns its id.
std::string record_notification(Conn& c, std::string_view user_id, std::string_view kind,
                                const Json& data, std::int64_t now_ms);

}  // namespace velora::team
