// The secret store: where account passwords and session tokens live instead of the account
// files. Secrets are addressed by an account name and a field name ("Datek", "Password").
//
// The store in use is the session store: it keeps secrets in memory for the life of the
// process, so a remembered password or token survives between dialogs and restarts of a
// stream but not a restart of the program. A desktop keyring can be installed in its place
// (SetSecretStore) by the shell when one is available.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quorin {

class TSecretStore {
 public:
  virtual ~TSecretStore() = default;
  // Replaces the secret. False when the store could not keep it.
  virtual bool Store(const std::string& account, const std::string& field, const std::string& secret) = 0;
  // The secret, or nothing when none is kept.
  virtual std::optional<std::string> Lookup(const std::string& account, const std::string& field) = 0;
  // Forgets the secret (nothing when none is kept).
  virtual void Remove(const std::string& account, const std::string& field) = 0;
};

// Secrets in memory for the session; safe from several threads. Forgotten secrets are
// overwritten before their memory is released.
class TMemorySecretStore : public TSecretStore {
 public:
  ~TMemorySecretStore() override;
  bool Store(const std::string& account, const std::string& field, const std::string& secret) override;
  std::optional<std::string> Lookup(const std::string& account, const std::string& field) override;
  void Remove(const std::string& account, const std::string& field) override;
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

// Overwrites the characters of a text that held a secret, then empties it.
void WipeSecret(std::string& secret);

// The process-wide store (never null): the session store unless another was installed.
TSecretStore& SecretStore();
// Installs a store (not owned; it must outlive its use); nullptr brings back the session store.
void SetSecretStore(TSecretStore* store);

// Installs a store for a scope and puts the previous one back afterwards (tests).
class TScopedSecretStore {
 public:
  explicit TScopedSecretStore(TSecretStore& store);
  ~TScopedSecretStore();
  TScopedSecretStore(const TScopedSecretStore&) = delete;
  TScopedSecretStore& operator=(const TScopedSecretStore&) = delete;

 private:
  TSecretStore* previous_;
};

}  // namespace quorin
