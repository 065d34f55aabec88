/*
 * Tests the offline_key_get and offline_key_delete commands against an in-memory credential store
 * that the fixture puts into the app context and also inspects directly. A get returns the stored
 * text when it is a well-formed key. When create is true, absent or null, a get with no usable key
 * creates and stores a new one; with create false it answers null. A stored text of the wrong
 * shape counts as no key, but create false leaves it in place. Delete removes the entry and
 * answers null, even when nothing is there; FaultyStore wraps a memory store so the last test can
 * fail open, read, write or delete on demand and check each error text.
 */
#include <gtest/gtest.h>

#include "core/credential_store.h"
#include "support/temp_app.h"

namespace velora {
namespace {

using testing::call;

// The tests seed and peek at the entry under this service and user, so the commands must use the
// same pair or every stored() check would see nothing.
constexpr std::string_view kService = "Velora";
constexpr std::string_view kUser = "offline-copy-key";

// Standard base64 of `n` bytes of 0x5A, for stored texts of the wrong length.
std::string b64_of(size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes(n, '\x5A'), out;
  // Each pass turns up to three bytes into four characters, and a missing second or third byte
  // becomes '='. So 32 bytes give ten full groups plus one group of two bytes: 44 characters
  // ending in a single '='.
  for (size_t i = 0; i < n; i += 3) {
    // The cast through uint8_t keeps a byte with its high bit set from sign-extending into the
    // upper bits of b.
    uint32_t b = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < n) b |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < n) b |= uint32_t(uint8_t(bytes[i + 2]));
    out += kAlphabet[(b >> 18) & 63];
    out += kAlphabet[(b >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(b >> 6) & 63] : '=';
    out += i + 2 < n ? kAlphabet[b & 63] : '=';
  }
  return out;
}

// A 32-byte key in padded base64 is 44 characters with exactly one '='. Requiring position 42 not
// to be '=' rules out the two-'=' ending of 31 bytes, which has the same length.
bool looks_like_key(const Json& v) {
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  return s.size() == 44 && s.back() == '=' && s[42] != '=';
}

class OfflineKeyTest : public ::testing::Test {
 protected:
  // The store is built with the fixture, before SetUp, and shared with the app. What a command
  // writes is therefore what stored() sees, and what a test puts is what the command reads.
  void SetUp() override {
    app = testing::make_app(dir.path());
    app->ctx.credentials = store;
  }
  // Reads the memory store directly, bypassing the commands, so a test sees what was actually
  // kept.
  std::optional<std::string> stored() const { return store->peek(kService, kUser); }

  testing::TempDir dir;
  std::unique_ptr<App> app;
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
};

// Each later get, whatever its create value, must return the same text: an existing well-formed
// key is answered, not replaced.
TEST_F(OfflineKeyTest, FirstCallCreatesAKeyThatLaterCallsAnswer) {
  auto first = call(*app, "offline_key_get", {{"create", true}});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(looks_like_key(first.value())) << first.value().dump();
  EXPECT_EQ(stored(), first.value().get<std::string>());

  for (const Json& args : {Json::object(), Json{{"create", nullptr}}, Json{{"create", false}}}) {
    auto again = call(*app, "offline_key_get", args);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), first.value()) << args.dump();
  }
}

TEST_F(OfflineKeyTest, AbsentOrNullCreateCountsAsTrue) {
  for (const Json& args : {Json::object(), Json{{"create", nullptr}}}) {
    // Deleting first on every pass leaves each get with no entry, so a key in the answer can only
    // have been created by that call.
    ASSERT_TRUE(call(*app, "offline_key_delete").ok());
    auto r = call(*app, "offline_key_get", args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(looks_like_key(r.value())) << args.dump();
  }
}

TEST_F(OfflineKeyTest, CreateFalseWithoutEntryAnswersNullAndCreatesNothing) {
  auto r = call(*app, "offline_key_get", {{"create", false}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().is_null());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(OfflineKeyTest, MalformedStoredTexts) {
  const std::string valid = b64_of(32);
  std::string loose_bits = valid;  // canonical padding needs the unused bits to be zero
  // 'B' has index 1 in the alphabet, so this sets one of the two bits that lie past the last of
  // the 32 bytes and must stay zero.
  loose_bits[42] = 'B';
  ASSERT_EQ(valid.size(), 44u);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"31 bytes", b64_of(31)},
      {"33 bytes", b64_of(33)},
      {"not base64", std::string(43, '*') + "="},
      {"unpadded", valid.substr(0, 43)},
      {"non-canonical bits", loose_bits},
      {"url alphabet", std::string(43, '_') + "="},
      {"empty", ""},
  };
  // 31 bytes end in '==' and 33 bytes end with no padding, yet both are 44 characters long. Only
  // the padding check, not the length, can tell them from a key.
  ASSERT_EQ(cases[0].second.size(), 44u);
  ASSERT_EQ(cases[1].second.size(), 44u);
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(label);
    // Each bad text must survive a get with create false untouched and then be overwritten by a
    // get with create true. A malformed entry is neither removed by a read nor kept over a new
    // key.
    store->put(kService, kUser, text);
    auto kept = call(*app, "offline_key_get", {{"create", false}});
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_TRUE(kept.value().is_null());
    EXPECT_EQ(stored(), text);

    auto replaced = call(*app, "offline_key_get", {{"create", true}});
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_TRUE(looks_like_key(replaced.value()));
    EXPECT_EQ(stored(), replaced.value().get<std::string>());
  }

  // A well-formed stored text is answered unchanged, whoever wrote it.
  store->put(kService, kUser, valid);
  EXPECT_EQ(call(*app, "offline_key_get", {{"create", false}}).value(), valid);
  EXPECT_EQ(call(*app, "offline_key_get").value(), valid);
}

// A second delete on an empty entry still succeeds with null. The new key must differ from the old
// one, so deleting and recreating does not bring back the same value.
TEST_F(OfflineKeyTest, DeleteTwiceThenCreateDrawsANewKey) {
  const Json old = call(*app, "offline_key_get").value();
  for (int i = 0; i < 2; ++i) {
    auto d = call(*app, "offline_key_delete");
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_TRUE(d.value().is_null());
    EXPECT_EQ(stored(), std::nullopt);
  }
  auto fresh = call(*app, "offline_key_get", {{"create", true}});
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_TRUE(looks_like_key(fresh.value()));
  EXPECT_NE(fresh.value(), old);
  EXPECT_EQ(stored(), fresh.value().get<std::string>());
}

// The argument type is checked before the command body runs, so the store is never written.
TEST_F(OfflineKeyTest, CreateOfAnotherTypeIsRefusedByTheDispatcher) {
  auto r = call(*app, "offline_key_get", {{"create", "yes"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid args `create` for command `offline_key_get`: invalid type: string \"yes\", "
            "expected a boolean");
  EXPECT_EQ(stored(), std::nullopt);
}

// A store that fails on demand, over a memory store.
class FaultyStore final : public CredentialStore {
 public:
  // Checked by Entry on every call, so a test arms them before calling the command.
  // fail_read_after_write only bites once the same Entry has written.
  bool fail_open = false, fail_read = false, fail_write = false, fail_delete = false;
  bool drop_writes = false, mangle_writes = false, fail_read_after_write = false;
  // Holds the real entries; tests seed and peek at it directly, past the faults.
  MemoryCredentialStore inner;

  // With fail_open the result carries no entry, only the error text. Otherwise the inner store's
  // entry is wrapped, so each step passes through the flags.
  Opened open(std::string_view service, std::string_view user) override {
    if (fail_open) return {nullptr, "no session bus"};
    return {std::make_unique<Entry>(*this, inner.open(service, user).entry), {}};
  }

 private:
  class Entry final : public CredentialEntry {
   public:
    Entry(FaultyStore& s, std::unique_ptr<CredentialEntry> e) : s_(s), e_(std::move(e)) {}
    CredentialResult read() override {
      if (s_.fail_read || (written_ && s_.fail_read_after_write)) {
        return CredentialResult::failed("collection is locked");
      }
      return e_->read();
    }
    CredentialResult write(std::string_view secret) override {
      if (s_.fail_write) return CredentialResult::failed("prompt dismissed");
      written_ = true;
      // drop_writes reports success while storing nothing, and mangle_writes stores a text one
      // space longer. Only a read-back after the write can show that the key was not kept.
      if (s_.drop_writes) return CredentialResult::ok();
      if (s_.mangle_writes) return e_->write(std::string(secret) + " ");
      return e_->write(secret);
    }
    CredentialResult remove() override {
      if (s_.fail_delete) return CredentialResult::failed("permission denied");
      return e_->remove();
    }

   private:
    FaultyStore& s_;
    std::unique_ptr<CredentialEntry> e_;
    // Kept per entry, so reads made before this entry has written are not affected by
    // fail_read_after_write.
    bool written_ = false;
  };
};

TEST(OfflineKeyErrors, EachStoreFailureHasItsText) {
  struct Case {
    const char* label;
    void (*arm)(FaultyStore&);
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"open, get", [](FaultyStore& s) { s.fail_open = true; }, "offline_key_get", Json::object(),
       "key store unavailable: no session bus"},
      {"open, delete", [](FaultyStore& s) { s.fail_open = true; }, "offline_key_delete",
       Json::object(), "key store unavailable: no session bus"},
      {"read, create", [](FaultyStore& s) { s.fail_read = true; }, "offline_key_get",
       Json{{"create", true}}, "key store read failed: collection is locked"},
      {"read, no create", [](FaultyStore& s) { s.fail_read = true; }, "offline_key_get",
       Json{{"create", false}}, "key store read failed: collection is locked"},
      {"write", [](FaultyStore& s) { s.fail_write = true; }, "offline_key_get", Json::object(),
       "key store write failed: prompt dismissed"},
      {"write not kept", [](FaultyStore& s) { s.drop_writes = true; }, "offline_key_get",
       Json::object(), "key store did not keep the key"},
      {"write altered", [](FaultyStore& s) { s.mangle_writes = true; }, "offline_key_get",
       Json::object(), "key store did not keep the key"},
      {"kept text unreadable", [](FaultyStore& s) { s.fail_read_after_write = true; },
       "offline_key_get", Json::object(), "key store did not keep the key"},
      {"delete", [](FaultyStore& s) { s.fail_delete = true; }, "offline_key_delete", Json::object(),
       "key store delete failed: permission denied"},
  };
  testing::TempDir dir;
  auto app = testing::make_app(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto store = std::make_shared<FaultyStore>();
    // 'previous' is not a well-formed key, so a get with create true, absent or null goes on to
    // write once its read succeeds. The read cases check that a failed read stops before any
    // write.
    store->inner.put(kService, kUser, "previous");
    c.arm(*store);
    // One app serves every case. A fresh store each time keeps one case's flags and writes from
    // reaching the next.
    app->ctx.credentials = store;
    auto r = call(*app, c.command, c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    if (std::string_view(c.label).starts_with("read")) {
      EXPECT_EQ(store->inner.peek(kService, kUser), "previous");  // nothing written
    }
  }
}

}  // namespace
}  // namespace velora
