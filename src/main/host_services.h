#pragma once
#include "core/services.h"

namespace velora {

// The services a running program uses: the defaults, with the ones that reach the maker's
// servers switched on. Tests keep default_services(), which reach no server.
Services host_services();

}  // namespace velora
