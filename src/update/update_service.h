#pragma once
#include <memory>

#include "core/services.h"
#include "update/update_check.h"

namespace velora {

// The program's version text, as every update record carries it.
const char* app_version_text();

// The update check against the manifest that `config` names.
std::shared_ptr<UpdateCheck> make_update_check(UpdateConfig config);

}  // namespace velora
