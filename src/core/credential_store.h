#pragma once
// The operating system's credential store, reduced to what the program needs: one entry
// addressed by service and user name, read, written and deleted. Reads and deletes tell a
// missing entry apart from other failures.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velora {

struct CredentialResult {
  enum class Status { Ok, Missing, Failed };
  Status status = Status::Ok;
  std::string value;  // the secret after a read, else the store's error text on failure

  static CredentialResult ok(std::string v = {}) { return {Status::Ok, std::move(v)}; }
  static CredentialResult missing() { return {Status::Missing, {}}; }
  static CredentialResult failed(std::string error) { return {Status::Failed, std::move(error)}; }
};

class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  virtual CredentialResult read() = 0;
  // Creates or replaces the secret; Ok or Failed.
  virtual CredentialResult write(std::string_view secret) = 0;
  // Ok, Missing (nothing was there) or Failed.
  virtual CredentialResult remove() = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  struct Opened {
    std::unique_ptr<CredentialEntry> entry;  // null when the store cannot be reached
    std::string error;
  };
  virtual Opened open(std::string_view service, std::string_view user) = 0;
};

// Keeps entries in memory for the life of the object. Used by tests and by the loopback
// host, which must not leave a key on disk next to the data it protects.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Opened open(std::string_view service, std::string_view user) override;

  // Direct access for tests.
  std::optional<std::string> peek(std::string_view service, std::string_view user) const;
  void put(std::string_view service, std::string_view user, std::string_view secret);

 private:
  class Entry;
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mu_;
  std::map<Key, std::string> secrets_;
};

}  // namespace velora
