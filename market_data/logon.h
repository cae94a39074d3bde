// The two service accounts (the broker streamer's and the chart-data feed's), each kept in a
// record file of its own, Configuration/<AccountName>.lon, and the logic of the small logon
// dialog that edits one of them.
//
// Passwords and session tokens never reach the files: the files keep the account name, the
// user name and the two flags, while the secrets go to the secret store (platform/secrets.h),
// and only when the account asks to be remembered. A file written by an older program with
// a readable password is still read, and the next save moves the password to the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quorin {

#pragma pack(push, 1)
// A length byte followed by up to 255 characters.
struct TLogonText {
  std::uint8_t Length;
  char Chars[255];
  std::string Get() const { return std::string(Chars, Length); }
  // Keeps at most 255 characters and zeroes the unused ones.
  void Set(std::string_view text);
  bool Empty() const { return Length == 0; }
};

// Configuration/<AccountName>.lon: 1,026 bytes, one bzip2 stream (block size 9).
struct TLogonRecord {
  std::uint8_t Enabled;   // 1 = the service is used
  std::uint8_t Remember;  // non-zero = keep the password or the token between runs
  TLogonText AccountName;  // names the file
  TLogonText UserName;
  TLogonText Password;      // always empty in the file
  TLogonText SessionToken;  // the streamer's session token; always empty in the file
};
#pragma pack(pop)

static_assert(sizeof(TLogonText) == 256);
static_assert(sizeof(TLogonRecord) == 1026);
static_assert(offsetof(TLogonRecord, Enabled) == 0 && offsetof(TLogonRecord, Remember) == 1 &&
              offsetof(TLogonRecord, AccountName) == 2 && offsetof(TLogonRecord, UserName) == 258 &&
              offsetof(TLogonRecord, Password) == 514 && offsetof(TLogonRecord, SessionToken) == 770);

// The broker streamer's account ("Datek") and the feed's ("Quote").
extern TLogonRecord StreamerLogon;
extern TLogonRecord FeedLogon;
constexpr const char* StreamerAccountName = "Datek";
constexpr const char* FeedAccountName = "Quote";
// Guards both records: the stream thread stores its token and clears the secrets while the
// main thread's dialogs and the settings save read and write them. Recursive, so that a
// change made under the lock may save the record.
extern std::recursive_mutex LogonLock;

// Field names under which the secret store keeps an account's secrets.
constexpr const char* PasswordSecret = "Password";
constexpr const char* SessionTokenSecret = "SessionToken";

// A zeroed record with the account name.
TLogonRecord NewLogonRecord(std::string_view accountName);
// Configuration/<name>.lon; "" for a name that could leave the folder or is no file name
// (empty, "." or "..", a path separator, a control character), and "" while the
// configuration folder is not set.
std::string LogonFileName(std::string_view accountName);

// Reads the record's file; the caller sets AccountName first. A missing file leaves the
// record as it is (true). A sound file replaces every field except the account name, which
// stays the one the file was found under; empty Password and SessionToken fields are then
// taken from the secret store when Remember is set. A short or damaged file, or an unusable
// account name, is reported (false, error set); the fields past the bytes that could be read
// keep their previous values.
bool LoadLogonRecord(TLogonRecord& record, std::string* error = nullptr);
// Writes the file with empty Password and SessionToken fields and leaves the secrets to the
// store: both are forgotten when Remember is 0; with Remember set, the token is kept and the
// password forgotten when there is a token, otherwise the password is kept. The record in
// memory keeps its password and token. Throws EStreamError when the file cannot be written, or
// (after writing it) when the secret store refused to keep a secret.
void SaveLogonRecord(const TLogonRecord& record);

// Settings load and save: StreamerLogon and FeedLogon get their account names and are read;
// both are written. False (error set to the first failure) when one of them failed; the other
// one is still handled.
bool LoadLogonRecords(std::string* error = nullptr);
bool SaveLogonRecords(std::string* error = nullptr);

// ---- the logon dialog ----
// What the logon window (TLogonForm) does, without the window: the window forwards its
// controls' changes here and shows Caption() and LogonEnabled(). Every change is saved at
// once. Construct under no lock; each handler takes LogonLock itself.
class TLogonDialog {
 public:
  // The dialog's "Save Password" box starts unticked whatever the record holds, and the
  // record follows what the dialog shows: Remember := 0 until the user ticks the box, so a
  // password typed now is kept only when the user asked for it here. (Nothing is saved until
  // the first change.)
  explicit TLogonDialog(TLogonRecord& record);

  // Whether a password can be kept across runs at all (the secret store lasts). Without it
  // the dialog offers no "Save Password" and says so with NoSaveText.
  bool CanSavePassword() const;
  static constexpr const char* NoSaveText = "No keyring is available: the password cannot be saved.";

  // The account name followed by " Authentification".
  std::string Caption() const;
  // Handlers of the "Username" edit Id, the "Password" edit Pass and the "Save Password" box.
  void IdChange(std::string_view text);
  void PassChange(std::string_view text);
  void SavePassClick(bool checked);
  // Whether the Logon button is enabled: both edits hold text.
  bool LogonEnabled() const { return !id_.empty() && !pass_.empty(); }
  // The last save error ("" when the last save succeeded).
  const std::string& SaveError() const { return saveError_; }

 private:
  void EditChanged();
  void Save();

  TLogonRecord& record_;
  std::string id_;
  std::string pass_;
  std::string saveError_;
};

// Shows the logon window modally on the record (main thread); true for Logon, false for
// Cancel. The shell installs the window; without one every request is cancelled.
using TLogonDialogRunner = std::function<bool(TLogonRecord& record)>;
void SetLogonDialogRunner(TLogonDialogRunner runner);
// False at once, without a second window, while a logon dialog is already showing.
bool ShowLogonDialog(TLogonRecord& record);
bool LogonDialogShowing();

// Before a database update: when the feed's account is enabled but lacks its user name or
// password, the logon dialog on it; false when that dialog is already showing or is
// cancelled. True when nothing is needed.
bool FeedLogonReady();
// The feed's account when it is enabled (user name and password); false otherwise, so that
// the feed uses its fallback account.
bool FeedLogonAccount(std::string& user, std::string& password);

}  // namespace quorin
