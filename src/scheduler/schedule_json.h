#pragma once
#include <string>

#include "scheduler/schedule.h"

namespace velora {

// The result as compact JSON text with the keys of both records in their declared order.
std::string schedule_json(const ScheduleResult& r);

}  // namespace velora
