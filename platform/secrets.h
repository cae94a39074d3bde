// The secret store: where account passwords and session tokens live instead of the account
// files. Secrets are addressed by an account name and a field name ("Datek", "Password").
//
// The store in use is the desktop's Secret Service (through libsecret) when one answers on
// the session bus, so a remembered password or token lasts across runs of the program.
// Where none is reachable the session store keeps secrets in memory for the life of the
// process only, and says so (Lasting() false): the logon dialog then offers no
// "Save Password". Tests install their own store (SetSecretStore).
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
  // Whether what it keeps lasts across runs of the program.
  virtual bool Lasting() const { return false; }
};

// Secrets in memory for the session; safe from several threads. Forgotten secrets are
// overwritten before their memory is released.
class TMemorySecretStore : public TSecretStore {
 public:
  // lasting: the store stands in for one that lasts across runs (tests of what the dialogs
  // offer then); the session store is not.
  explicit TMemorySecretStore(bool lasting = false) : lasting_(lasting) {}
  ~TMemorySecretStore() override;
  bool Lasting() const override { return lasting_; }
  bool Store(const std::string& account, const std::string& field, const std::string& secret) override;
  std::optional<std::string> Lookup(const std::string& account, const std::string& field) override;
  void Remove(const std::string& account, const std::string& field) override;
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
  bool lasting_ = false;
};

// The desktop's Secret Service: items of the schema "org.quorin.Account" with the attributes
// account and field, in the default collection. Safe from several threads (libsecret's
// synchronous calls). A call that fails (the service went away, the collection is locked and
// nobody can unlock it) keeps or finds nothing: Store answers false.
class TDesktopSecretStore : public TSecretStore {
 public:
  bool Store(const std::string& account, const std::string& field, const std::string& secret) override;
  std::optional<std::string> Lookup(const std::string& account, const std::string& field) override;
  void Remove(const std::string& account, const std::string& field) override;
  bool Lasting() const override { return true; }
  // The last failure ("" when the last call succeeded).
  std::string LastError() const;

 private:
  mutable std::mutex mutex_;
  std::string lastError_;
};

// Whether a Secret Service answers on the session bus now (no bus, or no service on it:
// false). Starts nothing and asks nothing of the user.
bool SecretServiceReachable();
// Forgets libsecret's connection to the service, so that the next call finds the service
// anew (after it was restarted).
void DisconnectSecretService();
// The store the program uses: the desktop store when the service is reachable, else the
// session store. Decided once, at the first call.
TSecretStore& ProgramSecretStore();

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
