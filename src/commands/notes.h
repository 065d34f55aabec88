#pragma once
// Personal notes with pins, order, reminders and repeat rules.
#include <cstdint>

#include "core/db.h"
#include "dispatch/command.h"

namespace velora {

// The reminders due at `now` (notes_due with its clock given): rolls repeating reminders on,
// marks the others fired, and answers the notes that fell due in the last 90 seconds.
CommandResult notes_due_at(Conn& c, int64_t now);

}  // namespace velora
