/*
 * Keeps secrets under an account and field pair, either in a map in memory or in the desktop's
 * Secret Service through libsecret. Callers reach a store through SecretStore(), which reads one
 * atomic pointer and falls back to the in-memory session store. ProgramSecretStore() only chooses
 * between the desktop and the session store; the choice takes effect for SecretStore() once it is
 * passed to SetSecretStore. The desktop store records the outcome of each call in lastError_,
 * under a mutex.
 */
#include "platform/secrets.h"

#include <atomic>

#include <libsecret/secret.h>

namespace quorin {

void WipeSecret(std::string& secret) {
  // volatile keeps the compiler from dropping stores to memory that is about to be freed.
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  // Must come after the loop: clear sets the size to 0, and the loop would then overwrite nothing.
  secret.clear();
}

TMemorySecretStore::~TMemorySecretStore() {
  // The map would free its strings without overwriting them, so they are wiped first.
  for (auto& entry : secrets_) WipeSecret(entry.second);
}

bool TMemorySecretStore::Store(const std::string& account, const std::string& field, const std::string& secret) {
  std::lock_guard lock(mutex_);
  // Creates an empty slot for a new pair. An old value is wiped before the assignment, which may
  // move the string to a new buffer and free the old one as it was.
  std::string& slot = secrets_[{account, field}];
  WipeSecret(slot);
  slot = secret;
  return true;
}

std::optional<std::string> TMemorySecretStore::Lookup(const std::string& account, const std::string& field) {
  std::lock_guard lock(mutex_);
  auto it = secrets_.find({account, field});
  if (it == secrets_.end()) return std::nullopt;
  // The caller gets a copy made under the lock; a later Remove or Store wipes the slot but not
  // that copy.
  return it->second;
}

void TMemorySecretStore::Remove(const std::string& account, const std::string& field) {
  std::lock_guard lock(mutex_);
  auto it = secrets_.find({account, field});
  if (it == secrets_.end()) return;
  WipeSecret(it->second);
  secrets_.erase(it);
}

std::size_t TMemorySecretStore::Count() const {
  std::lock_guard lock(mutex_);
  return secrets_.size();
}

// ---- the desktop's Secret Service ----

namespace {

const SecretSchema* AccountSchema() {
  // The attribute names here must match the ones passed to the store, lookup and clear calls
  // below, and the null name ends the list. Renaming one would keep items stored earlier from
  // being found.
  static const SecretSchema schema = {"org.quorin.Account",
                                      SECRET_SCHEMA_NONE,
                                      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"field", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes the GError's message and frees it; "" when there was none.
std::string TakeError(GError* error) {
  if (!error) return "";
  // The message is copied before the error that owns it is freed. An error without a message still
  // gets a text, because an empty string means success to the callers.
  std::string message = error->message ? error->message : "secret service error";
  g_error_free(error);
  return message;
}

}  // namespace

bool TDesktopSecretStore::Store(const std::string& account, const std::string& field, const std::string& secret) {
  GError* error = nullptr;
  const std::string label = "Quorin " + account + " " + field;
  gboolean ok = secret_password_store_sync(AccountSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                           nullptr, &error, "account", account.c_str(), "field", field.c_str(),
                                           nullptr);
  // Locked only after the service has answered, so LastError in another thread does not wait for a
  // slow call or an unlock prompt.
  std::lock_guard lock(mutex_);
  lastError_ = TakeError(error);
  return ok && lastError_.empty();
}

std::optional<std::string> TDesktopSecretStore::Lookup(const std::string& account, const std::string& field) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(AccountSchema(), nullptr, &error, "account", account.c_str(), "field",
                                             field.c_str(), nullptr);
  {
    std::lock_guard lock(mutex_);
    lastError_ = TakeError(error);
  }
  // Null stands for both a missing item and a failed call; lastError_ is empty in the first case
  // and holds the message in the second.
  if (!found) return std::nullopt;
  std::string secret(found);
  secret_password_free(found);  // overwrites the memory before freeing it
  return secret;
}

void TDesktopSecretStore::Remove(const std::string& account, const std::string& field) {
  GError* error = nullptr;
  // The result is not used, so a failed removal shows only through LastError.
  secret_password_clear_sync(AccountSchema(), nullptr, &error, "account", account.c_str(), "field", field.c_str(),
                             nullptr);
  std::lock_guard lock(mutex_);
  lastError_ = TakeError(error);
}

std::string TDesktopSecretStore::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

bool SecretServiceReachable() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    TakeError(error);
    return false;
  }
  // Only a service that owns its name now, or that the bus can start, counts.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  bool owned = false;
  if (reply) {
    // g_variant_get writes a gboolean, which is an int, so it needs its own variable rather than
    // the address of a bool.
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    owned = has;
    g_variant_unref(reply);
  } else {
    TakeError(error);
  }
  if (!owned) {
    reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
                                        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (reply) {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      const gchar* name = nullptr;
      // "&s" lends a pointer into the reply instead of copying the name, so the names are not
      // freed and the reply must stay referenced until the loop ends.
      while (g_variant_iter_next(names, "&s", &name))
        if (g_strcmp0(name, "org.freedesktop.secrets") == 0) owned = true;
      g_variant_iter_free(names);
      g_variant_unref(reply);
    } else {
      TakeError(error);
    }
  }
  // The session bus connection is shared within the process; this gives back only the reference
  // taken above.
  g_object_unref(bus);
  return owned;
}

void DisconnectSecretService() { secret_service_disconnect(); }

namespace {
TMemorySecretStore g_sessionStore;
std::atomic<TSecretStore*> g_store{nullptr};
}  // namespace

TSecretStore& SecretStore() {
  TSecretStore* s = g_store.load();
  return s ? *s : g_sessionStore;
}

TSecretStore& ProgramSecretStore() {
  static TDesktopSecretStore desktop;
  // The check blocks the first caller while it asks the bus, and its answer stays for the life of
  // the process: a service that appears later is not picked up.
  static const bool reachable = SecretServiceReachable();
  return reachable ? static_cast<TSecretStore&>(desktop) : g_sessionStore;
}

void SetSecretStore(TSecretStore* store) { g_store.store(store); }

// The previous store is read before the new one is installed. Nested scopes must end in reverse
// order, or an outer store would be put back too late or too early.
TScopedSecretStore::TScopedSecretStore(TSecretStore& store) : previous_(g_store.load()) { SetSecretStore(&store); }

TScopedSecretStore::~TScopedSecretStore() { SetSecretStore(previous_); }

}  // namespace quorin
