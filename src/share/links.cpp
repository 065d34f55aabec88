/*
 * Revokes a board's share links through the share service and removes the matching rows from the
 * shares table. ServiceRevoker puts that function behind the ShareRevoker interface.
 */
#include "share/links.h"

#include <string>
#include <vector>

namespace velora::share {

namespace {

// Holds a shared reference, which keeps the service alive as long as the revoker exists.
class ServiceRevoker final : public ShareRevoker {
 public:
  explicit ServiceRevoker(std::shared_ptr<ShareService> service) : service_(std::move(service)) {}
  void revoke_board_shares(DbState& db, std::string_view board_id) override {
    share::revoke_board_shares(db, *service_, board_id);
  }

 private:
  std::shared_ptr<ShareService> service_;
};

}  // namespace

void revoke_board_shares(DbState& db, ShareService& service, std::string_view board_id) {
  std::vector<std::string> tokens;
  // A database error while reading ends the call quietly, with nothing revoked.
  try {
    auto c = db.lock();
    Stmt st = c->prepare("SELECT token FROM shares WHERE board_id = ?1");
    st.bind(1, board_id);
    for_each_row(st, [&](Stmt& s) { tokens.push_back(s.text(0)); });
  } catch (const Error&) {
    return;
  }
  std::vector<std::string> gone;
  for (const auto& token : tokens) {
    // Only tokens whose request_share_revoke call returns false are deleted. The others stay in
    // the table.
    if (!service.request_share_revoke(token)) gone.push_back(token);
  }
  if (gone.empty()) return;
  try {
    auto c = db.lock();
    for (const auto& token : gone) {
      // Matching board_id as well keeps one board's token from deleting another board's row. A
      // failure part way through leaves the remaining rows in place.
      c->execute("DELETE FROM shares WHERE token = ?1 AND board_id = ?2", token, board_id);
    }
  } catch (const Error&) {
  }
}

std::shared_ptr<ShareRevoker> make_share_revoker(std::shared_ptr<ShareService> service) {
  return std::make_shared<ServiceRevoker>(std::move(service));
}

}  // namespace velora::share
