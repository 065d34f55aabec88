#pragma once
// The credential store of the desktop program: the Secret Service through libsecret.
#include "core/credential_store.h"

namespace velora {

class SecretServiceStore final : public CredentialStore {
 public:
  Opened open(std::string_view service, std::string_view user) override;
};

}  // namespace velora
