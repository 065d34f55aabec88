#pragma once
// The comparison of one baseline with the live board it was taken from.
#include "dispatch/command.h"

namespace velora {

CommandResult baseline_variance(AppContext& ctx, const Args& a);

}  // namespace velora
