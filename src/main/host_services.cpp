#include "main/host_services.h"

#include "portability/opener.h"
#include "update/update_service.h"

namespace velora {

Services host_services() {
  Services s = default_services();
  s.update_check = make_update_check(default_update_config());
  s.opener = make_system_opener();
  return s;
}

}  // namespace velora
