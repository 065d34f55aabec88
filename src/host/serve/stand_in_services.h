#pragma once
// Test-only: the services that reach the maker's servers, pointed at stand-ins on this computer.
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"

namespace velora {

struct StandInOptions {
  std::optional<std::string> share_api_url;    // the stand-in share service
  std::optional<std::string> update_manifest;  // the stand-in update manifest
  std::string ca_file;                         // the stand-ins' certificate in PEM
  std::vector<std::string> resolve;            // "host:port:address" pins

  bool any() const {
    return share_api_url || update_manifest || !ca_file.empty() || !resolve.empty();
  }
};

// The host's services, with those the options name pointed at the stand-ins.
Services stand_in_services(const StandInOptions& o);

}  // namespace velora
