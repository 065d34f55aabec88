#include "host/serve/stand_in_services.h"

#include "main/host_services.h"
#include "share/client.h"
#include "share/links.h"
#include "update/update_check.h"
#include "update/update_service.h"

namespace velora {

Services stand_in_services(const StandInOptions& o) {
  Services s = host_services();
  if (o.share_api_url) {
    share::ShareServiceConfig c = share::default_share_config();
    c.api_url = *o.share_api_url;
    c.ca_file = o.ca_file;
    c.resolve = o.resolve;
    s.share_service = share::make_share_client(c);
    // Built from the share client just made, so it takes the place of the host's revoker too.
    s.revoker = share::make_share_revoker(s.share_service);
  }
  if (o.update_manifest) {
    UpdateConfig c = default_update_config();
    c.manifest_url = *o.update_manifest;
    c.ca_file = o.ca_file;
    c.resolve = o.resolve;
    s.update_check = make_update_check(c);
  }
  return s;
}

}  // namespace velora
