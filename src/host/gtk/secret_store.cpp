/*
 * Reads, stores and removes one credential in the Secret Service through libsecret, each item
 * found by its "service" and "user" string attributes. open() connects to the service and hands
 * that connection to an entry, which releases it when destroyed. Every operation is a blocking
 * call matched through the one shared schema, and a GError becomes a failed result carrying its
 * message.
 */
#include "host/gtk/secret_store.h"

#include <libsecret/secret.h>

namespace velora {

namespace {

const SecretSchema* schema() {
  // Built once on first use and shared by every entry for the program's life; its two attribute
  // names must match the ones passed in read, write and remove.
  static SecretSchema* s = secret_schema_new("com.velora.nexa.Credential", SECRET_SCHEMA_NONE,
                                             "service", SECRET_SCHEMA_ATTRIBUTE_STRING, "user",
                                             SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return s;
}

// Takes ownership of the error and frees it, so each GError reaches here at most once; a null
// error reads as "unknown error".
std::string take_message(GError* e) {
  std::string text = e && e->message ? e->message : "unknown error";
  if (e) g_error_free(e);
  return text;
}

class SecretEntry final : public CredentialEntry {
 public:
  SecretEntry(SecretService* service, std::string svc, std::string user)
      : service_(service), svc_(std::move(svc)), user_(std::move(user)) {}
  ~SecretEntry() override { g_object_unref(service_); }

  CredentialResult read() override {
    GError* err = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err, "service", svc_.c_str(),
                                                "user", user_.c_str(), nullptr);
    // The error is checked first: a null secret with no error only means no item matched.
    if (err) return CredentialResult::failed(take_message(err));
    if (!secret) return CredentialResult::missing();
    std::string text = secret;
    secret_password_free(secret);
    return CredentialResult::ok(std::move(text));
  }

  CredentialResult write(std::string_view secret) override {
    GError* err = nullptr;
    // The label is the item's display name, for example "mail alice".
    const std::string label = svc_ + " " + user_;
    const std::string text(secret);
    if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                    text.c_str(), nullptr, &err, "service", svc_.c_str(), "user",
                                    user_.c_str(), nullptr)) {
      return CredentialResult::failed(take_message(err));
    }
    return CredentialResult::ok();
  }

  CredentialResult remove() override {
    GError* err = nullptr;
    const gboolean removed = secret_password_clear_sync(
        schema(), nullptr, &err, "service", svc_.c_str(), "user", user_.c_str(), nullptr);
    if (err) return CredentialResult::failed(take_message(err));
    // FALSE without an error means nothing matched, reported as missing rather than failed.
    return removed ? CredentialResult::ok() : CredentialResult::missing();
  }

 private:
  SecretService* service_;
  std::string svc_;
  std::string user_;
};

}  // namespace

CredentialStore::Opened SecretServiceStore::open(std::string_view service, std::string_view user) {
  GError* err = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
  // On failure the entry is null and the message says why.
  if (!s) return {nullptr, take_message(err)};
  return {std::make_unique<SecretEntry>(s, std::string(service), std::string(user)), {}};
}

}  // namespace velora
