/*
 * Implements the in-memory credential store. open hands out an Entry bound to one (service, user)
 * key and to the store itself, and each Entry reads, writes and removes that key in the store's
 * map under the store's mutex. peek and put reach the same map with the same lock, so what a test
 * puts is what an entry reads, and the reverse. An Entry holds a reference to its store, so it
 * must not outlive the store.
 */
#include "core/credential_store.h"

namespace velora {

class MemoryCredentialStore::Entry final : public CredentialEntry {
 public:
  Entry(MemoryCredentialStore& store, Key key) : store_(store), key_(std::move(key)) {}

  CredentialResult read() override {
    std::lock_guard lk(store_.mu_);
    auto it = store_.secrets_.find(key_);
    if (it == store_.secrets_.end()) return CredentialResult::missing();
    return CredentialResult::ok(it->second);
  }
  CredentialResult write(std::string_view secret) override {
    std::lock_guard lk(store_.mu_);
    store_.secrets_[key_] = std::string(secret);
    return CredentialResult::ok();
  }
  CredentialResult remove() override {
    std::lock_guard lk(store_.mu_);
    // erase answers how many keys it removed, 0 or 1 for a map, so removing a key that was never
    // written reads as Missing.
    return store_.secrets_.erase(key_) ? CredentialResult::ok() : CredentialResult::missing();
  }

 private:
  MemoryCredentialStore& store_;
  Key key_;
};

// The error part is always empty here, because a store held in memory is always reachable.
CredentialStore::Opened MemoryCredentialStore::open(std::string_view service,
                                                    std::string_view user) {
  return {std::make_unique<Entry>(*this, Key{std::string(service), std::string(user)}), {}};
}

std::optional<std::string> MemoryCredentialStore::peek(std::string_view service,
                                                       std::string_view user) const {
  std::lock_guard lk(mu_);
  auto it = secrets_.find(Key{std::string(service), std::string(user)});
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

void MemoryCredentialStore::put(std::string_view service, std::string_view user,
                                std::string_view secret) {
  std::lock_guard lk(mu_);
  secrets_[Key{std::string(service), std::string(user)}] = std::string(secret);
}

}  // namespace velora
