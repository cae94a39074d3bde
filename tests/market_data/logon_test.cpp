/*
 * Drives logon records through saving, loading and the logon dialog, and compares the record in
 * memory, the bzip2-compressed .lon file and the secret store. A save sends the user name and
 * flags to the file and a remembered password or token to the store, and a load merges them again.
 * The fixture redirects the global paths to a temporary folder and installs an in-memory store.
 * Some tests touch the file directly, so matching errors in saving and loading cannot hide each
 * other. A test that installs a dialog callback removes it before it ends.
 */
#include "market_data/logon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "components/bzstreams.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/secrets.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Paths, StreamerLogon and FeedLogon are globals that the tests overwrite, so their values are
// copied in SetUp and put back in TearDown.
class LogonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    savedStreamer_ = StreamerLogon;
    savedFeed_ = FeedLogon;
    // The trailing slash matters: file names are appended to this string directly, as in
    // Configuration/ + Datek.lon.
    Paths.Configuration = dir.File("Configuration/");
    std::filesystem::create_directories(Paths.Configuration);
  }
  void TearDown() override {
    StreamerLogon = savedStreamer_;
    FeedLogon = savedFeed_;
    Paths = savedPaths_;
  }
  // The record exactly as the file holds it.
  TLogonRecord FileImage(const std::string& account) {
    TLogonRecord r = NewLogonRecord("");
    // Reads the file without LoadLogonRecord, which would fill in secrets from the store and hide
    // what the file itself holds.
    RecordReadResult res = ReadCompressedRecord(Paths.Configuration + account + ".lon", &r, sizeof r);
    EXPECT_TRUE(res.Whole(sizeof r));
    return r;
  }
  static TLogonRecord Account(const char* name, const char* user, const char* password, const char* token,
                              std::uint8_t remember) {
    TLogonRecord r = NewLogonRecord(name);
    // Accounts made here start enabled; a test that needs a disabled one clears the flag
    // afterwards.
    r.Enabled = 1;
    r.Remember = remember;
    r.UserName.Set(user);
    r.Password.Set(password);
    r.SessionToken.Set(token);
    return r;
  }

  TempDir dir;
  // Declared before the scope that refers to it: members are destroyed in reverse order, so the
  // scope ends while the store still exists.
  TMemorySecretStore store{true};  // as a keyring that lasts
  TScopedSecretStore scope{store};

 private:
  TPaths savedPaths_;
  TLogonRecord savedStreamer_{}, savedFeed_{};
};

TEST_F(LogonTest, FileNameFollowsTheAccountAndRefusesNamesThatLeaveTheFolder) {
  EXPECT_EQ(LogonFileName("Datek"), Paths.Configuration + "Datek.lon");
  // A refused name gives an empty file name. The list covers the empty name, the dot names, both
  // kinds of slash, a drive colon and a control character.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "c:x", "a\nb"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(LogonFileName(bad), "");
  }
}

TEST_F(LogonTest, TextFieldKeepsAtMost255CharactersAndZeroesTheRest) {
  TLogonText t;
  // The non-zero fill proves that the zeroes checked below are written by Set and were not there
  // from the start.
  std::memset(&t, 0x55, sizeof t);
  t.Set(std::string(300, 'x'));
  EXPECT_EQ(t.Length, 255);
  EXPECT_EQ(t.Get(), std::string(255, 'x'));
  t.Set("ab");
  EXPECT_EQ(t.Get(), "ab");
  // The first Set left an x in each of these places, so a shorter text has to wipe the longer one
  // before it.
  for (int i = 2; i < 255; ++i) ASSERT_EQ(t.Chars[i], 0) << i;
}

// What the file and the store keep for each combination of Remember and a token.
TEST_F(LogonTest, SaveKeepsSecretsOutOfTheFileAndInTheStoreOnlyWhenRemembered) {
  struct Case {
    const char* name;
    std::uint8_t remember;
    const char* token;
    const char* storedPassword;  // nullptr: none kept
    const char* storedToken;
  };
  const Case cases[] = {
      {"not remembered, no token", 0, "", nullptr, nullptr},
      {"not remembered, token", 0, "tok", nullptr, nullptr},
      {"remembered, no token", 1, "", "secret", nullptr},
      {"remembered with a token: the token replaces the password", 1, "tok", nullptr, "tok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Old secrets are planted before each save, so a nullptr row shows that the save removes an
    // entry, not merely that it adds none.
    store.Store("Datek", PasswordSecret, "stale");
    store.Store("Datek", SessionTokenSecret, "stale");
    TLogonRecord r = Account("Datek", "joe", "secret", c.token, c.remember);
    SaveLogonRecord(r);
    // The record in memory still logs in.
    EXPECT_EQ(r.Password.Get(), "secret");
    EXPECT_EQ(r.SessionToken.Get(), c.token);
    TLogonRecord file = FileImage("Datek");
    EXPECT_EQ(file.UserName.Get(), "joe");
    EXPECT_EQ(file.Remember, c.remember);
    EXPECT_EQ(file.Enabled, 1);
    EXPECT_EQ(file.Password.Length, 0);
    EXPECT_EQ(file.SessionToken.Length, 0);
    const std::string bytes = ReadFileBytes(Paths.Configuration + "Datek.lon");
    EXPECT_EQ(DecompressRecord(bytes, &file, sizeof file).bytes, sizeof file);
    // Searches the whole record, including the bytes behind each text's length. A save that only
    // set Length to 0 would leave the password readable here.
    std::string image(reinterpret_cast<const char*>(&file), sizeof file);
    EXPECT_EQ(image.find("secret"), std::string::npos);
    // An absent entry becomes the text "(none)", so one comparison covers both outcomes and an
    // empty stored secret would still count as a difference.
    EXPECT_EQ(store.Lookup("Datek", PasswordSecret).value_or("(none)"), c.storedPassword ? c.storedPassword : "(none)");
    EXPECT_EQ(store.Lookup("Datek", SessionTokenSecret).value_or("(none)"), c.storedToken ? c.storedToken : "(none)");
  }
}

TEST_F(LogonTest, LoadTakesRememberedSecretsFromTheStore) {
  SaveLogonRecord(Account("Datek", "joe", "secret", "tok", 1));
  TLogonRecord r = NewLogonRecord("Datek");
  ASSERT_TRUE(LoadLogonRecord(r));
  EXPECT_EQ(r.UserName.Get(), "joe");
  EXPECT_EQ(r.Password.Get(), "");  // replaced by the token
  EXPECT_EQ(r.SessionToken.Get(), "tok");

  // Saving the same account again without a token brings the password back into the store, and the
  // next load returns it.
  SaveLogonRecord(Account("Datek", "joe", "secret", "", 1));
  r = NewLogonRecord("Datek");
  ASSERT_TRUE(LoadLogonRecord(r));
  EXPECT_EQ(r.Password.Get(), "secret");
}

// With Remember at 0 the save puts the secrets in neither place, so only the user name survives
// the round trip.
TEST_F(LogonTest, NotRememberedSecretsAreGoneAfterALoad) {
  SaveLogonRecord(Account("Datek", "joe", "secret", "tok", 0));
  TLogonRecord r = NewLogonRecord("Datek");
  ASSERT_TRUE(LoadLogonRecord(r));
  EXPECT_EQ(r.UserName.Get(), "joe");
  EXPECT_EQ(r.Password.Get(), "");
  EXPECT_EQ(r.SessionToken.Get(), "");
}

TEST_F(LogonTest, AFileWithAReadablePasswordIsUsedAndTheNextSaveBlanksIt) {
  TLogonRecord old = Account("Datek", "joe", "clear-text", "", 1);
  // Written without SaveLogonRecord, which would have blanked the password. The store holds
  // nothing for the account, so the load must take the password from the file.
  WriteCompressedRecord(Paths.Configuration + "Datek.lon", &old, sizeof old);
  TLogonRecord r = NewLogonRecord("Datek");
  ASSERT_TRUE(LoadLogonRecord(r));
  EXPECT_EQ(r.Password.Get(), "clear-text");
  SaveLogonRecord(r);
  EXPECT_EQ(FileImage("Datek").Password.Length, 0);
  EXPECT_EQ(store.Lookup("Datek", PasswordSecret).value_or(""), "clear-text");
}

// An absent file counts as success, since an account that was never saved has none; values already
// in memory must not be cleared.
TEST_F(LogonTest, AMissingFileLeavesTheRecordAsItWas) {
  TLogonRecord r = Account("Quote", "ann", "pw", "", 0);
  ASSERT_TRUE(LoadLogonRecord(r));
  EXPECT_EQ(r.UserName.Get(), "ann");
  EXPECT_EQ(r.Password.Get(), "pw");
}

TEST_F(LogonTest, AShortFileIsReportedAndKeepsTheFieldsPastItsEnd) {
  TLogonRecord full = Account("Quote", "ann", "", "", 0);
  // The first 300 bytes: the flags, the account name and part of the user name.
  WriteFileBytes(Paths.Configuration + "Quote.lon", CompressRecord(&full, 300));
  // The whole record is 1026 bytes: 2 flags and four texts of 256. The file's 300 bytes cover the
  // flags, the account name up to byte 258 and 42 bytes of the user name, so password and token
  // must keep these earlier values.
  TLogonRecord r = Account("Quote", "previous", "pw", "tk", 0);
  std::string error;
  EXPECT_FALSE(LoadLogonRecord(r, &error));
  EXPECT_NE(error.find("expected 1026 bytes, found 300"), std::string::npos) << error;
  EXPECT_EQ(r.Enabled, 1);
  EXPECT_EQ(r.Password.Get(), "pw");
  EXPECT_EQ(r.SessionToken.Get(), "tk");
}

TEST_F(LogonTest, DamagedOrForeignFilesAreHandledSafely) {
  WriteFileBytes(Paths.Configuration + "Quote.lon", "not bzip2 at all");
  TLogonRecord r = Account("Quote", "ann", "pw", "", 0);
  EXPECT_FALSE(LoadLogonRecord(r));
  EXPECT_EQ(r.UserName.Get(), "ann");

  // A file that names another account inside cannot redirect the next save.
  TLogonRecord foreign = Account("../../elsewhere", "eve", "", "", 0);
  WriteCompressedRecord(Paths.Configuration + "Datek.lon", &foreign, sizeof foreign);
  // The user name is taken from the file, but the account name stays the one the load was asked
  // for, because the next save derives its path from it.
  TLogonRecord d = NewLogonRecord("Datek");
  ASSERT_TRUE(LoadLogonRecord(d));
  EXPECT_EQ(d.AccountName.Get(), "Datek");
  EXPECT_EQ(d.UserName.Get(), "eve");

  TLogonRecord bad = NewLogonRecord("../x");
  // The same refused name is reported in two ways: loading returns false, saving throws.
  EXPECT_FALSE(LoadLogonRecord(bad));
  EXPECT_THROW(SaveLogonRecord(bad), EStreamError);
}

TEST_F(LogonTest, RecordsOfTheSettingsGetTheirNamesAndFiles) {
  // The names are blanked to show that LoadLogonRecords assigns them itself. It succeeds although
  // neither account has a file yet.
  StreamerLogon = NewLogonRecord("");
  FeedLogon = NewLogonRecord("");
  ASSERT_TRUE(LoadLogonRecords());
  EXPECT_EQ(StreamerLogon.AccountName.Get(), "Datek");
  EXPECT_EQ(FeedLogon.AccountName.Get(), "Quote");
  StreamerLogon.UserName.Set("s");
  FeedLogon.UserName.Set("f");
  ASSERT_TRUE(SaveLogonRecords());
  EXPECT_EQ(FileImage("Datek").UserName.Get(), "s");
  EXPECT_EQ(FileImage("Quote").UserName.Get(), "f");

  std::filesystem::remove_all(Paths.Configuration);  // nowhere to write
  std::string error;
  // Saving both records reports failure by its result and the error text, where SaveLogonRecord
  // throws for a single one.
  EXPECT_FALSE(SaveLogonRecords(&error));
  EXPECT_FALSE(error.empty());
}

TEST_F(LogonTest, NoFileIsReadOrWrittenBeforeTheConfigurationFolderIsKnown) {
  // An empty folder must not be joined with the name: the result would be the relative path
  // Datek.lon, in whatever directory the program runs.
  Paths.Configuration = "";
  EXPECT_EQ(LogonFileName("Datek"), "");
  TLogonRecord r = Account("Datek", "joe", "pw", "", 0);
  EXPECT_FALSE(LoadLogonRecord(r));
  EXPECT_EQ(r.UserName.Get(), "joe");
  EXPECT_THROW(SaveLogonRecord(r), EStreamError);
}

TEST_F(LogonTest, TheSettingsLoadAndSaveCarryTheAccounts) {
  Paths.Settings = dir.File("Configuration/settings.ini");
  TLogonRecord stored = Account("Datek", "streamer-user", "", "", 1);
  WriteCompressedRecord(Paths.Configuration + "Datek.lon", &stored, sizeof stored);
  // The file written above has no password but has Remember set, so "kept" can reach StreamerLogon
  // only through the store.
  store.Store("Datek", PasswordSecret, "kept");
  StreamerLogon = NewLogonRecord("");
  LoadSettings(TWordList{});
  EXPECT_EQ(StreamerLogon.AccountName.Get(), "Datek");
  EXPECT_EQ(StreamerLogon.UserName.Get(), "streamer-user");
  EXPECT_EQ(StreamerLogon.Password.Get(), "kept");
  EXPECT_EQ(FeedLogon.AccountName.Get(), "Quote");
  FeedLogon.UserName.Set("feed-user");
  SaveSettings(true);
  EXPECT_EQ(FileImage("Quote").UserName.Get(), "feed-user");
  // LoadSettings fills globals that TearDown does not restore, so they are reset here to keep them
  // out of later tests.
  SettingsIni.reset();
  ResetSettingsGlobals();
}

// ---- the dialog ----

TEST_F(LogonTest, DialogCaptionAndLogonButton) {
  TLogonRecord r = Account("Datek", "x", "y", "", 0);
  TLogonDialog dialog(r);
  EXPECT_EQ(dialog.Caption(), "Datek Authentification");
  struct Step {
    const char* id;
    const char* pass;
    bool enabled;
  };
  // The first step finds the button disabled although the record holds x and y: the dialog judges
  // its own edits, and needs both filled.
  const Step steps[] = {{"", "", false}, {"joe", "", false}, {"joe", "pw", true}, {"", "pw", false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.id) + "/" + s.pass);
    dialog.IdChange(s.id);
    dialog.PassChange(s.pass);
    EXPECT_EQ(dialog.LogonEnabled(), s.enabled);
  }
}

TEST_F(LogonTest, DialogCopiesTheEditsClearsTheTokenAndSavesEachChange) {
  TLogonRecord r = Account("Datek", "old", "oldpw", "tok", 0);
  TLogonDialog dialog(r);
  // One change copies both edits into the record. The password edit is still empty, so the old
  // password goes as well as the token.
  dialog.IdChange("joe");
  EXPECT_EQ(r.SessionToken.Get(), "");
  EXPECT_EQ(r.UserName.Get(), "joe");
  EXPECT_EQ(r.Password.Get(), "");  // the edits start empty whatever the record holds
  EXPECT_EQ(FileImage("Datek").UserName.Get(), "joe");
  dialog.PassChange(std::string(300, 'p'));
  EXPECT_EQ(r.Password.Get(), std::string(255, 'p'));
  // Each change is saved, but Remember is still 0, so the password reaches the store only after
  // the click below.
  EXPECT_FALSE(store.Lookup("Datek", PasswordSecret).has_value());
  dialog.SavePassClick(true);
  EXPECT_EQ(r.Remember, 1);
  EXPECT_EQ(FileImage("Datek").Remember, 1);
  EXPECT_EQ(FileImage("Datek").Password.Length, 0);
  EXPECT_EQ(store.Lookup("Datek", PasswordSecret).value_or(""), std::string(255, 'p'));
  EXPECT_TRUE(dialog.SaveError().empty());
}

// A failed save inside the dialog is kept as text in SaveError instead of escaping as an
// exception, and the typed name still reaches the record.
TEST_F(LogonTest, DialogGoesOnWhenTheFileCannotBeWritten) {
  std::filesystem::remove_all(Paths.Configuration);
  TLogonRecord r = NewLogonRecord("Datek");
  TLogonDialog dialog(r);
  dialog.IdChange("joe");
  EXPECT_EQ(r.UserName.Get(), "joe");
  EXPECT_FALSE(dialog.SaveError().empty());
}

TEST_F(LogonTest, WithoutAnInstalledWindowTheLogonIsCancelled) {
  TLogonRecord r = NewLogonRecord("Datek");
  EXPECT_FALSE(ShowLogonDialog(r));
  SetLogonDialogRunner([](TLogonRecord& rec) {
    rec.UserName.Set("typed");
    return true;
  });
  EXPECT_TRUE(ShowLogonDialog(r));
  EXPECT_EQ(r.UserName.Get(), "typed");
  // The runner outlives the test unless it is removed, and later tests would then get its answer.
  SetLogonDialogRunner(nullptr);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// Before an update the feed's account needs its user name and password when it is enabled;
// the feed uses the account only while it is enabled.
TEST_F(LogonTest, FeedLogonBeforeAnUpdateAndTheFeedsAccount) {
  // dialogAnswer is what the fake window returns; dialogs and ready are the expected number of
  // windows and the expected result.
  struct Case {
    const char* what;
    std::uint8_t enabled;
    const char *user, *password;
    bool dialogAnswer;
    int dialogs;
    bool ready;
  };
  const TLogonRecord saved = FeedLogon;
  for (const Case& c : {Case{"disabled: nothing asked", 0, "", "", false, 0, true},
                        Case{"complete: nothing asked", 1, "joe", "pw", false, 0, true},
                        Case{"no password: the dialog, logged on", 1, "joe", "", true, 1, true},
                        Case{"no user: the dialog, cancelled", 1, "", "pw", false, 1, false}}) {
    SCOPED_TRACE(c.what);
    FeedLogon = Account(FeedAccountName, c.user, c.password, "", 0);
    FeedLogon.Enabled = c.enabled;
    int dialogs = 0;
    // The callback captures the loop's locals by reference, so it is replaced on each pass and
    // removed after the loop.
    SetLogonDialogRunner([&](TLogonRecord& r) {
      ++dialogs;
      EXPECT_EQ(&r, &FeedLogon);
      EXPECT_TRUE(LogonDialogShowing());
      EXPECT_FALSE(ShowLogonDialog(r));  // no second window while one shows
      return c.dialogAnswer;
    });
    // Readiness follows the dialog's answer, not a second look at the fields: the third row is
    // ready although its password is still empty.
    EXPECT_EQ(FeedLogonReady(), c.ready);
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_FALSE(LogonDialogShowing());
    std::string user = "-", password = "-";
    // Depends on Enabled alone. The cancelled fourth row is not ready, yet its account is still
    // handed out.
    EXPECT_EQ(FeedLogonAccount(user, password), c.enabled == 1);
    if (c.enabled) {
      EXPECT_EQ(user + "/" + password, std::string(c.user) + "/" + c.password);
    }
  }
  SetLogonDialogRunner(nullptr);
  FeedLogon = saved;
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// A keyring that refuses (locked, nobody to unlock it): the save still writes the file without
// the password and reports the refusal instead of pretending the password was kept.
class RefusingStore : public TMemorySecretStore {
 public:
  RefusingStore() : TMemorySecretStore(true) {}
  // Only storing is refused; lookups still work as in the base class.
  bool Store(const std::string&, const std::string&, const std::string&) override { return false; }
};

TEST_F(LogonTest, ARefusedSecretIsReportedAndStaysOutOfTheFile) {
  RefusingStore refusing;
  // Takes the place of the fixture's store for this test, and is destroyed before the refusing
  // store it refers to.
  TScopedSecretStore scoped(refusing);
  TLogonRecord r = Account("Quote", "joe", "pw-refused", "", 1);
  // The exception comes after the file is written, which is why the next two lines find the user
  // name there and no password.
  EXPECT_THROW(SaveLogonRecord(r), EStreamError);
  EXPECT_EQ(FileImage("Quote").UserName.Get(), "joe");
  EXPECT_EQ(FileImage("Quote").Password.Length, 0);
  EXPECT_EQ(r.Password.Get(), "pw-refused");  // the running program still has it
  // Remember is already set, so each of the three actions tries the store again, and the last
  // refusal must still be readable afterwards.
  TLogonDialog dialog(r);
  dialog.SavePassClick(true);
  dialog.IdChange("joe");
  dialog.PassChange("pw2");
  EXPECT_NE(dialog.SaveError().find("did not keep the password"), std::string::npos) << dialog.SaveError();
}

}  // namespace
}  // namespace quorin
