/*
 * Types into the logon dialog as a user would and checks where the name and the password end up:
 * in the record, in the secret store or in the file Datek.lon. The form updates the record while
 * the user types, so most tests look at the results with the form still open and Logon never
 * clicked. The fixture points the configuration folder at a temporary one and puts a memory store
 * in place of the keyring; single tests lay another store over it.
 */
#include "market_data/forms/logonform.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <filesystem>

#include "market_data/paths.h"
#include "platform/secrets.h"
#include "tests/platform/secrets_service.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Keys as the user types them, so that the edits report user edits.
void Key(QWidget* target, int key, const QString& text = QString()) {
  // sendEvent delivers the event before it returns, so the effect of a key can be checked right
  // after the call without running an event loop.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}
void Type(QWidget* target, const QString& text) {
  // Qt numbers its letter keys by their upper-case character, while the edit inserts the text: 'j'
  // is sent as key 'J' with the text "j".
  for (QChar ch : text) Key(target, ch.toUpper().unicode(), QString(ch));
}

struct Controls {
  // Finds the controls by object name, so renaming one in the form breaks these tests.
  explicit Controls(QWidget& form)
      : Id(form.findChild<QLineEdit*>("Id")),
        Pass(form.findChild<QLineEdit*>("Pass")),
        SavePass(form.findChild<QCheckBox*>("SavePass")),
        Logon(form.findChild<QPushButton*>("Logon")),
        Cancel(form.findChild<QPushButton*>("Cancel")) {
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a missing control
    // is reported with EXPECT_TRUE.
    EXPECT_TRUE(Id && Pass && SavePass && Logon && Cancel);
  }
  QLineEdit *Id, *Pass;
  QCheckBox* SavePass;
  QPushButton *Logon, *Cancel;
};

class LogonFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paths is shared by the whole program, so the old value is kept for TearDown.
    savedPaths_ = Paths;
    Paths.Configuration = dir.File("Configuration/");
    std::filesystem::create_directories(Paths.Configuration);
    record = NewLogonRecord(StreamerAccountName);
  }
  void TearDown() override {
    // The runner installed by InstallLogonForm would otherwise stay in force for later tests.
    SetLogonDialogRunner(nullptr);
    Paths = savedPaths_;
  }
  std::string FileBytes() const { return ReadFileBytes(Paths.Configuration + "Datek.lon"); }

  TempDir dir;
  TMemorySecretStore secrets{true};  // as a keyring that lasts
  // Must stay declared after the store it refers to: members are destroyed in reverse order, so
  // the scope ends while the store still exists.
  TScopedSecretStore scopedSecrets{secrets};
  TLogonRecord record{};

 private:
  TPaths savedPaths_;
};

TEST_F(LogonFormTest, LogonNeedsIdAndPassword) {
  struct Step {
    const char* id;
    const char* pass;
    bool enabled;
  };
  const Step steps[] = {{"", "", false}, {"joe", "", false}, {"", "pw", false}, {"joe", "pw", true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.id) + "/" + s.pass);
    // The record is shared by the steps, so it still holds what the step before typed. A new form
    // must open with Logon disabled all the same.
    TLogonForm form(record);
    Controls c(form);
    EXPECT_EQ(form.windowTitle().toStdString(), "Datek Authentification");
    EXPECT_EQ(c.Pass->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(c.Logon->isEnabled());
    Type(c.Id, QString::fromLatin1(s.id));
    Type(c.Pass, QString::fromLatin1(s.pass));
    EXPECT_EQ(c.Logon->isEnabled(), s.enabled);
    // Taking the password away again disables Logon.
    for (int i = 0; *s.pass && i < 2; ++i) Key(c.Pass, Qt::Key_Backspace);
    // Two backspaces empty "pw", the one password in the table; the steps without a password have
    // nothing to take away.
    if (*s.pass) {
      EXPECT_FALSE(c.Logon->isEnabled());
    }
  }
}

TEST_F(LogonFormTest, RememberedPasswordGoesToTheStoreNotTheFile) {
  TLogonForm form(record);
  Controls c(form);
  // Ticked before typing, so that the edits below are made with remembering on.
  c.SavePass->click();
  Type(c.Id, QStringLiteral("joe"));
  Type(c.Pass, QStringLiteral("s3cretpw"));
  EXPECT_EQ(record.UserName.Get(), "joe");
  EXPECT_EQ(record.Password.Get(), "s3cretpw");  // the running program logs in with it
  EXPECT_EQ(record.Remember, 1);
  EXPECT_EQ(secrets.Lookup(StreamerAccountName, PasswordSecret).value_or(""), "s3cretpw");
  std::string bytes = FileBytes();
  ASSERT_FALSE(bytes.empty());
  TLogonRecord reread = NewLogonRecord(StreamerAccountName);
  // Rereading with an empty store in place means that a password in the reread record could come
  // only from the file.
  TMemorySecretStore empty;
  {
    TScopedSecretStore none(empty);
    ASSERT_TRUE(LoadLogonRecord(reread));
  }
  EXPECT_EQ(reread.UserName.Get(), "joe");
  EXPECT_TRUE(reread.Password.Empty());
}

TEST_F(LogonFormTest, UnrememberedPasswordIsKeptNowhere) {
  TLogonForm form(record);
  Type(Controls(form).Id, QStringLiteral("joe"));
  Type(Controls(form).Pass, QStringLiteral("pw"));
  EXPECT_FALSE(secrets.Lookup(StreamerAccountName, PasswordSecret).has_value());
  EXPECT_EQ(record.Password.Get(), "pw");
}

// A record remembered by an earlier run shows "Save Password" unticked: a password typed now
// is kept only when the box is ticked here.
TEST_F(LogonFormTest, ARememberedRecordKeepsOnlyWhatTheDialogShows) {
  for (bool tick : {false, true}) {
    SCOPED_TRACE(tick);
    secrets.Store(StreamerAccountName, PasswordSecret, "from-last-run");
    record.Remember = 1;
    TLogonForm form(record);
    Controls c(form);
    EXPECT_FALSE(c.SavePass->isChecked());
    if (tick) c.SavePass->click();
    Type(c.Id, QStringLiteral("joe"));
    Type(c.Pass, QStringLiteral("typed"));
    EXPECT_EQ(record.Remember, tick ? 1 : 0);
    EXPECT_EQ(secrets.Lookup(StreamerAccountName, PasswordSecret).value_or("<none>"), tick ? "typed" : "<none>");
    EXPECT_EQ(FileBytes().find("typed"), std::string::npos);
  }
}

// Where no keyring lasts, the dialog offers no "Save Password" and says why.
TEST_F(LogonFormTest, WithoutALastingKeyringNoPasswordIsOffered) {
  TMemorySecretStore session;  // what the program has without a Secret Service
  TScopedSecretStore scoped(session);
  TLogonForm form(record);
  // isVisible is false for every child of a window that is not shown, so the form has to be shown
  // before the checks on the box and the notice mean anything.
  form.show();
  Controls c(form);
  auto* notice = form.findChild<QLabel*>("NoSave");
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(c.SavePass->isVisible());
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text().toStdString(), TLogonDialog::NoSaveText);
  Type(c.Id, QStringLiteral("joe"));
  Type(c.Pass, QStringLiteral("pw"));
  EXPECT_EQ(record.Remember, 0);
  EXPECT_FALSE(session.Lookup(StreamerAccountName, PasswordSecret).has_value());
}

// Through a real Secret Service: a password saved with "Save Password" is read back from the
// keyring after the keyring and the program were restarted, and no file under the root
// holds it.
TEST_F(LogonFormTest, ASavedPasswordLastsAcrossARestartInTheKeyring) {
  test::TPrivateSecretService service;
  ASSERT_TRUE(service.Started()) << "no private Secret Service could be started";
  TDesktopSecretStore keyring;
  TScopedSecretStore scoped(keyring);
  {
    // The form and its record end with this block, so nothing of them can supply the password
    // after the restart.
    TLogonForm form(record);
    Controls c(form);
    // The form is never shown here; isVisibleTo asks whether the box would appear if it were.
    ASSERT_TRUE(c.SavePass->isVisibleTo(&form));
    c.SavePass->click();
    Type(c.Id, QStringLiteral("joe"));
    Type(c.Pass, QStringLiteral("kept-in-keyring"));
  }
  ASSERT_TRUE(service.RestartKeyring());
  // A new store object is used after the restart, so the password cannot come from anything the
  // first object held.
  TDesktopSecretStore restarted;
  TScopedSecretStore again(restarted);
  TLogonRecord reread = NewLogonRecord(StreamerAccountName);
  ASSERT_TRUE(LoadLogonRecord(reread));
  EXPECT_EQ(reread.UserName.Get(), "joe");
  EXPECT_EQ(reread.Password.Get(), "kept-in-keyring");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(ReadFileBytes(entry.path().string()).find("kept-in-keyring"), std::string::npos) << entry.path();
    }
  }
  restarted.Remove(StreamerAccountName, PasswordSecret);
}

TEST_F(LogonFormTest, InstalledRunnerAnswersWithItsButtons) {
  InstallLogonForm();
  struct Case {
    bool typeBoth;
    bool expected;
  };
  for (const Case& k : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(k.typeBoth);
    // Queued before the dialog opens and run by the dialog's own event loop, because
    // ShowLogonDialog does not return until the dialog has ended.
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<TLogonForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      if (k.typeBoth) {
        Type(Controls(*form).Id, QStringLiteral("joe"));
        Type(Controls(*form).Pass, QStringLiteral("pw"));
        Key(Controls(*form).Pass, Qt::Key_Return);  // Enter clicks Logon
      } else {
        // With only the name typed, Enter must leave the dialog open; the false result then comes
        // from Cancel.
        Type(Controls(*form).Id, QStringLiteral("joe"));
        Key(Controls(*form).Id, Qt::Key_Return);  // Logon disabled: nothing
        Controls(*form).Cancel->click();
      }
    });
    EXPECT_EQ(ShowLogonDialog(record), k.expected);
  }
}

}  // namespace
}  // namespace quorin
