/*
 * Starts from the default services and switches on the update check, the share client, and a share
 * revoker built on that same client.
 */
#include "main/host_services.h"

#include "share/client.h"
#include "share/links.h"
#include "update/update_service.h"

namespace velora {

Services host_services() {
  Services s = default_services();
  s.update_check = make_update_check(default_update_config());
  s.share_service = share::make_share_client(share::default_share_config());
  s.revoker = share::make_share_revoker(s.share_service);
  return s;
}

}  // namespace velora
