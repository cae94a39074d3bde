/*
 * Keeps the logon data of two accounts, splitting each record between a compressed file and the
 * secret store. Loading reads the file first and then fills in the password and session token from
 * the store; saving does the reverse and blanks both in the copy that goes to the file.
 * TLogonDialog edits a record in place and saves after each change, while the window itself comes
 * from a runner that must be registered first. LogonLock guards the records, and it is released
 * while the dialog is shown.
 */
#include "market_data/logon.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "components/bzstreams.h"
#include "market_data/paths.h"
#include "platform/secrets.h"

namespace quorin {

TLogonRecord StreamerLogon = NewLogonRecord(StreamerAccountName);
TLogonRecord FeedLogon = NewLogonRecord(FeedAccountName);
// Recursive because the dialog's methods hold it while they call Save, and SaveLogonRecord locks
// it again on the same thread. A plain mutex would deadlock there.
std::recursive_mutex LogonLock;

// Text longer than Chars is cut without notice. The array is zeroed first so that a shorter text
// leaves no tail of the old one; for the same reason text must not point into Chars itself.
void TLogonText::Set(std::string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), sizeof Chars);
  std::memset(Chars, 0, sizeof Chars);
  std::memcpy(Chars, text.data(), n);
  Length = static_cast<std::uint8_t>(n);
}

TLogonRecord NewLogonRecord(std::string_view accountName) {
  TLogonRecord r;
  // The record goes to its file as raw bytes, so the whole of it is zeroed, not just the named
  // fields.
  std::memset(&r, 0, sizeof r);
  r.AccountName.Set(accountName);
  return r;
}

// An empty result means there is no usable file, and callers must test for it. The name becomes
// part of a path, so separators, colons, control characters and the two dot names are refused:
// "a/b" gives "". Bytes from 0x80 up are accepted, since the comparison is made unsigned.
std::string LogonFileName(std::string_view accountName) {
  // Before the folders are set up there is no place for the files (never the working folder).
  if (Paths.Configuration.empty()) return "";
  if (accountName.empty() || accountName == "." || accountName == "..") return "";
  for (char c : accountName)
    if (static_cast<unsigned char>(c) < ' ' || c == '/' || c == '\\' || c == ':') return "";
  // Joined without a separator, so Paths.Configuration has to end with one.
  return Paths.Configuration + std::string(accountName) + ".lon";
}

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Takes a secret from the store when the file gave none.
void FillFromStore(const std::string& account, const char* field, TLogonText& text) {
  if (!text.Empty()) return;
  std::optional<std::string> secret = SecretStore().Lookup(account, field);
  if (!secret) return;
  text.Set(*secret);
  WipeSecret(*secret);
}

// False when the store refused to keep the secret (a locked keyring nobody unlocks).
bool KeepOrForget(const std::string& account, const char* field, const TLogonText& text, bool keep) {
  if (keep && !text.Empty()) {
    std::string secret = text.Get();
    const bool kept = SecretStore().Store(account, field, secret);
    WipeSecret(secret);
    return kept;
  }
  SecretStore().Remove(account, field);
  return true;
}

}  // namespace

bool LoadLogonRecord(TLogonRecord& record, std::string* error) {
  std::lock_guard lock(LogonLock);
  // Copied before the read, because the file's bytes overwrite the name along with the rest.
  const TLogonText account = record.AccountName;
  const std::string name = account.Get();
  const std::string path = LogonFileName(name);
  if (path.empty()) {
    SetError(error, "unusable account name \"" + name + "\"");
    return false;
  }
  // Reading into a copy of the record means a missing file changes nothing in the caller's record.
  TLogonRecord read = record;
  RecordReadResult result = ReadCompressedRecord(path, &read, sizeof read);
  if (!result.opened) return true;  // missing: the record keeps what it holds
  // The file is named after the account; a different name inside it must not redirect the
  // secrets or the next save to another account's file.
  read.AccountName = account;
  if (read.Remember) {
    FillFromStore(name, PasswordSecret, read.Password);
    FillFromStore(name, SessionTokenSecret, read.SessionToken);
  }
  // Taken over before the size check, so after a damaged or short file the caller gets false
  // together with whatever was read.
  record = read;
  std::memset(&read, 0, sizeof read);
  if (!result.Whole(sizeof(TLogonRecord))) {
    // The reader's own error comes first, then a size that is too small; what remains is a file
    // that goes on past the record.
    std::string why = !result.error.empty() ? result.error
                      : result.bytes < sizeof(TLogonRecord)
                          ? "expected " + std::to_string(sizeof(TLogonRecord)) + " bytes, found " +
                                std::to_string(result.bytes)
                          : "data after the record";
    SetError(error, path + ": " + why);
    return false;
  }
  return true;
}

void SaveLogonRecord(const TLogonRecord& record) {
  std::lock_guard lock(LogonLock);
  const std::string name = record.AccountName.Get();
  const std::string path = LogonFileName(name);
  if (path.empty()) throw EStreamError("unusable account name \"" + name + "\"");
  const bool remember = record.Remember != 0;
  const bool hasToken = !record.SessionToken.Empty();
  // The token replaces the password; without remembering, neither outlives the session.
  const bool passwordKept = KeepOrForget(name, PasswordSecret, record.Password, remember && !hasToken);
  const bool tokenKept = KeepOrForget(name, SessionTokenSecret, record.SessionToken, remember);
  // Only this copy loses its secrets; the caller's record keeps them for the running session.
  TLogonRecord image = record;
  image.Password.Set("");
  image.SessionToken.Set("");
  WriteCompressedRecord(path, &image, sizeof image);
  // The file is written either way; a secret the store refused is reported, never put in it.
  if (!passwordKept || !tokenKept)
    throw EStreamError("the secret store did not keep the " + std::string(passwordKept ? "session token" : "password") +
                       " of " + name);
}

bool LoadLogonRecords(std::string* error) {
  bool ok = true;
  std::string first;
  for (auto [record, name] : {std::pair{&StreamerLogon, StreamerAccountName}, std::pair{&FeedLogon, FeedAccountName}}) {
    std::string why;
    {
      std::lock_guard lock(LogonLock);
      // The name has to be set before the load, which derives both the file name and the store
      // entries from it.
      record->AccountName.Set(name);
    }
    // A failure does not stop the loop, so the second account is still loaded. The text of the
    // first failure is the one returned.
    if (!LoadLogonRecord(*record, &why) && ok) {
      ok = false;
      first = why;
    }
  }
  if (!ok) SetError(error, first);
  return ok;
}

bool SaveLogonRecords(std::string* error) {
  bool ok = true;
  for (TLogonRecord* record : {&StreamerLogon, &FeedLogon}) {
    // Caught per record, so a failure with the first account does not keep the second from being
    // saved.
    try {
      SaveLogonRecord(*record);
    } catch (const EStreamError& e) {
      if (ok) SetError(error, e.what());
      ok = false;
    }
  }
  return ok;
}

// ---- the logon dialog ----

TLogonDialog::TLogonDialog(TLogonRecord& record) : record_(record) {
  std::lock_guard lock(LogonLock);
  // Cleared in memory only, without a save. Remembering therefore has to be chosen again each time
  // a dialog is created, and the next edit saves with it off unless SavePassClick comes first.
  record_.Remember = 0;
}

bool TLogonDialog::CanSavePassword() const { return SecretStore().Lasting(); }

std::string TLogonDialog::Caption() const {
  std::lock_guard lock(LogonLock);
  return record_.AccountName.Get() + " Authentification";
}

void TLogonDialog::IdChange(std::string_view text) {
  id_ = text;
  EditChanged();
}

void TLogonDialog::PassChange(std::string_view text) {
  // The old text is wiped before the assignment, which could otherwise leave parts of it in the
  // buffer.
  WipeSecret(pass_);
  pass_ = text;
  EditChanged();
}

void TLogonDialog::EditChanged() {
  std::lock_guard lock(LogonLock);
  // New credentials make the old session worthless.
  record_.SessionToken.Set("");
  // Both fields are written whichever one changed, so an edit of the name also puts the dialog's
  // current password text into the record, even when that is still empty.
  record_.UserName.Set(id_);
  record_.Password.Set(pass_);
  Save();
}

void TLogonDialog::SavePassClick(bool checked) {
  std::lock_guard lock(LogonLock);
  // A tick has no effect when the store is not lasting. Clearing it makes the save below remove
  // both secrets from the store.
  record_.Remember = checked && CanSavePassword() ? 1 : 0;
  Save();
}

void TLogonDialog::Save() {
  try {
    SaveLogonRecord(record_);
    saveError_.clear();
  } catch (const EStreamError& e) {
    // The dialog goes on with the record in memory; the next change tries again.
    saveError_ = e.what();
  }
}

namespace {
TLogonDialogRunner g_logonRunner;
}

void SetLogonDialogRunner(TLogonDialogRunner runner) { g_logonRunner = std::move(runner); }

namespace {
std::atomic<bool> g_logonShowing{false};
}

bool LogonDialogShowing() { return g_logonShowing.load(); }

bool ShowLogonDialog(TLogonRecord& record) {
  // Runs from a copy, so replacing the registered runner while the dialog is open does not destroy
  // the one in use.
  TLogonDialogRunner runner = g_logonRunner;
  // The runner is tested first, so a call without one never raises the flag. exchange lets a
  // single caller through; a second call during an open dialog gets false at once.
  if (!runner || g_logonShowing.exchange(true)) return false;
  struct Reset {
    // A destructor lowers the flag, so it also happens when the runner throws. Otherwise no dialog
    // could open again.
    ~Reset() { g_logonShowing = false; }
  } reset;
  return runner(record);
}

// True also when the feed is disabled, as no logon is needed then; FeedLogonAccount returns false
// in that case, so the two results are not interchangeable. The lock's scope ends before the
// dialog opens, since other threads would otherwise wait on it until the user is done.
bool FeedLogonReady() {
  {
    std::lock_guard lock(LogonLock);
    if (FeedLogon.Enabled == 0 || (!FeedLogon.UserName.Empty() && !FeedLogon.Password.Empty())) return true;
  }
  return ShowLogonDialog(FeedLogon);
}

bool FeedLogonAccount(std::string& user, std::string& password) {
  // One lock covers both copies, so the name and password belong together even while the dialog is
  // being edited.
  std::lock_guard lock(LogonLock);
  if (FeedLogon.Enabled == 0) return false;
  user = FeedLogon.UserName.Get();
  password = FeedLogon.Password.Get();
  return true;
}

}  // namespace quorin
