#include "platform/secrets.h"

#include <atomic>

namespace quorin {

void WipeSecret(std::string& secret) {
  // volatile keeps the compiler from dropping stores to memory that is about to be freed.
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

TMemorySecretStore::~TMemorySecretStore() {
  for (auto& entry : secrets_) WipeSecret(entry.second);
}

bool TMemorySecretStore::Store(const std::string& account, const std::string& field, const std::string& secret) {
  std::lock_guard lock(mutex_);
  std::string& slot = secrets_[{account, field}];
  WipeSecret(slot);
  slot = secret;
  return true;
}

std::optional<std::string> TMemorySecretStore::Lookup(const std::string& account, const std::string& field) {
  std::lock_guard lock(mutex_);
  auto it = secrets_.find({account, field});
  if (it == secrets_.end()) return std::nullopt;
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

namespace {
TMemorySecretStore g_sessionStore;
std::atomic<TSecretStore*> g_store{nullptr};
}  // namespace

TSecretStore& SecretStore() {
  TSecretStore* s = g_store.load();
  return s ? *s : g_sessionStore;
}

void SetSecretStore(TSecretStore* store) { g_store.store(store); }

TScopedSecretStore::TScopedSecretStore(TSecretStore& store) : previous_(g_store.load()) { SetSecretStore(&store); }

TScopedSecretStore::~TScopedSecretStore() { SetSecretStore(previous_); }

}  // namespace quorin
