// The account secrets through the real assembly on a copy of the shipped program root, against
// a real Secret Service (a private D-Bus session with gnome-keyring): a password saved with
// "Save Password" in the logon window comes back after the program shut down and started
// again, read from the Secret Service, and its text is in no file under the program root.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/bzstreams.h"
#include "market_data/_setdataoperator.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/forms/datawiring.h"
#include "market_data/forms/logonform.h"
#include "market_data/forms/settingsform.h"
#include "market_data/logon.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "platform/secrets.h"
#include "shell/forms/_master.h"
#include "shell/forms/assembly.h"
#include "shell/forms/qtplatform.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tests/platform/secrets_service.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuite = "SecretsProgramTest";

// The program decides once per process which store it uses, at its first start: the service
// must be on the bus before any program of this test binary starts. It is started only when
// a test of this file is going to run.
class SecretServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
      if (const ::testing::TestSuite* suite = unit.GetTestSuite(i);
          std::string(suite->name()) == kSuite && suite->test_to_run_count() > 0)
        service_ = std::make_unique<test::TPrivateSecretService>();
  }
  void TearDown() override { service_.reset(); }
  static test::TPrivateSecretService* Service() { return service_.get(); }

 private:
  static inline std::unique_ptr<test::TPrivateSecretService> service_;
};

[[maybe_unused]] ::testing::Environment* const kSecretService =
    ::testing::AddGlobalTestEnvironment(new SecretServiceEnvironment);

// The text, or the text a bzip2 file holds, contains the needle.
bool FileHolds(const fs::path& file, const std::string& needle) {
  const std::string bytes = test::ReadFileBytes(file.string());
  if (bytes.find(needle) != std::string::npos) return true;
  if (bytes.rfind("BZh", 0) != 0) return false;
  std::string plain(std::size_t{4} << 20, '\0');
  const RecordReadResult r = DecompressRecord(bytes, plain.data(), plain.size());
  return plain.substr(0, r.bytes).find(needle) != std::string::npos;
}

class SecretsProgramTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    test::TPrivateSecretService* service = SecretServiceEnvironment::Service();
    ASSERT_TRUE(service != nullptr && service->Started()) << "dbus-daemon and gnome-keyring-daemon are needed";
    RunApplicationLoopOnce();
    CopyShippedFolders();
    MakeFolders();
    InstallEnvironment();
  }
  void TearDown() override {
    if (started_) Stop();
    ForgetSession();
    ResetEnvironment();
  }
  void Start() { StartProgram(); }
  // The main window's close: the whole shutdown, then the program's end.
  void Stop() { Disassemble(/*pumpFirst=*/true); }
  // What a new process would not have: the accounts in memory and the session store's secrets.
  static void ForgetSession() {
    std::lock_guard lock(LogonLock);
    StreamerLogon = NewLogonRecord(StreamerAccountName);
    FeedLogon = NewLogonRecord(FeedAccountName);
    for (const char* account : {StreamerAccountName, FeedAccountName})
      for (const char* field : {PasswordSecret, SessionTokenSecret}) SecretStore().Remove(account, field);
  }

};

TEST_F(SecretsProgramTest, ASavedPasswordComesBackFromTheSecretServiceAfterARestartAndIsInNoFile) {
  const std::string user = "alice";
  const std::string password = "Corr3ct-Horse-Battery";
  SaveLines(root_.File("Configuration/settings.ini"), {"[General]", "Tutorial=0", "[Download]", "Threads=7"});
  {
    // The feed account is used, with nothing typed yet.
    TLogonRecord feed = NewLogonRecord(FeedAccountName);
    feed.Enabled = 1;
    WriteCompressedRecord(root_.File("Configuration/Quote.lon"), &feed, sizeof feed);
  }
  Start();
  ASSERT_NE(Preferences, nullptr);
  EXPECT_EQ(Preferences->Threads->value(), 7) << "the Preferences show the loaded setting";
  ASSERT_NE(dynamic_cast<TDesktopSecretStore*>(&SecretStore()), nullptr) << "the program keeps secrets in the keyring";

  // Before an update the logon window asks for the account; the user types, ticks
  // "Save Password" and presses Logon.
  bool filled = false;
  QTimer::singleShot(0, qApp, [&] {
    TLogonForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TLogonForm*>(w); f != nullptr && f->isVisible()) form = f;
    if (form == nullptr) {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    auto* savePass = form->findChild<QCheckBox*>(QStringLiteral("SavePass"));
    auto* logon = form->findChild<QPushButton*>(QStringLiteral("Logon"));
    if (savePass == nullptr || logon == nullptr || !savePass->isVisibleTo(form)) {
      form->reject();
      return;
    }
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("Id")), QString::fromStdString(user));
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("Pass")), QString::fromStdString(password));
    savePass->click();
    filled = true;
    logon->click();
  });
  ASSERT_TRUE(SetDataHooks.FeedLogonReady()) << "the logon window was accepted";
  ASSERT_TRUE(filled) << "the logon window showed with \"Save Password\"";
  EXPECT_EQ(TDesktopSecretStore().Lookup(FeedAccountName, PasswordSecret), password);
  Stop();

  // A new session of the desktop and a new process of the program.
  ForgetSession();
  ASSERT_TRUE(SecretServiceEnvironment::Service()->RestartKeyring());
  SettingsIni.reset();
  ResetSettingsGlobals();
  Start();
  {
    std::lock_guard lock(LogonLock);
    EXPECT_EQ(FeedLogon.Remember, 1);
    EXPECT_EQ(FeedLogon.UserName.Get(), user);
    EXPECT_EQ(FeedLogon.Password.Get(), password) << "the password came back from the Secret Service";
  }
  std::string feedUser, feedPassword;
  ASSERT_TRUE(FeedLogonAccount(feedUser, feedPassword));
  EXPECT_EQ(feedPassword, password) << "the feed uses the remembered account";
  Stop();

  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_.Path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_FALSE(FileHolds(entry.path(), password)) << entry.path() << " holds the password";
  }
  // The scan sees into the compressed account file: the user name is kept there.
  EXPECT_TRUE(FileHolds(root_.File("Configuration/Quote.lon"), user)) << "the account's file is among them";
  EXPECT_GT(files, 1);
}

}  // namespace
}  // namespace quorin
