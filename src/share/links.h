#pragma once
// Stopping every link of a board, for the board deletion and archiving commands.
#include <memory>
#include <string_view>

#include "core/db.h"
#include "core/services.h"
#include "share/client.h"

namespace velora::share {

// Reads the board's tokens under a short lock, asks the service to revoke each without the
// lock, then forgets only the links the service confirmed gone: the rest stay listed so that
// stopping them can be tried again. Never fails.
void revoke_board_shares(DbState& db, ShareService& service, std::string_view board_id);

std::shared_ptr<ShareRevoker> make_share_revoker(std::shared_ptr<ShareService> service);

}  // namespace velora::share
