/*
 * Checks the settings window against the three places it must agree with: the global settings,
 * settings.ini and the timeframe file. FormCreate loads the files and fills the controls; after
 * that a change to a control goes straight to its global and its key, while keys without a control
 * wait for SaveSettings. What concerns the rest of the program leaves the window through function
 * hooks, which the tests replace with counters. As all of this is global state, the fixture points
 * Paths at a temporary folder and puts the globals back after each test.
 */
#include "market_data/forms/settingsform.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <string>

#include "market_data/dataevents.h"
#include "market_data/logon.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/inifile.h"
#include "platform/secrets.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class SettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both logon records are saved along with the paths, since clicking the streaming box changes
    // StreamerLogon.
    savedPaths_ = Paths;
    savedStreamer_ = StreamerLogon;
    savedFeed_ = FeedLogon;
    Paths.Root = dir.Path();
    Paths.Data = dir.File("Data/");
    Paths.Configuration = dir.File("Configuration/");
    Paths.Settings = dir.File("Configuration/settings.ini");
    Paths.TimeframesConfig = dir.File("Configuration/timeframes.cfg");
    Paths.WindowsEnv = dir.File("Environment/windows");
    Paths.DefaultAlertSound = dir.File("Data/notify.wav");
    std::filesystem::create_directories(dir.File("Configuration"));
    std::filesystem::create_directories(dir.File("Environment"));
    // This hook is separate from the ProgramReady variable, which some tests set around a single
    // click.
    SettingsHooks.ProgramReady = [] { return true; };
  }
  void TearDown() override {
    // The ini objects belong to this test's folder, so they are dropped before Paths points
    // elsewhere. The folder object itself lives until the fixture is destroyed, which is after
    // TearDown.
    SettingsIni.reset();
    WindowsIni.reset();
    SettingsHooks = TSettingsHooks{};
    ResetSettingsGlobals();
    DefaultTimeframes.fill(0);
    StreamerLogon = savedStreamer_;
    FeedLogon = savedFeed_;
    Paths = savedPaths_;
  }
  // The file as another reader sees it.
  TIniFile Reread() const { return TIniFile(Paths.Settings); }

  TempDir dir;
  TMemorySecretStore secrets;
  TScopedSecretStore scopedSecrets{secrets};
  TWordList indexStocks;

 private:
  TPaths savedPaths_;
  TLogonRecord savedStreamer_{}, savedFeed_{};
};

TEST_F(SettingsFormTest, ShowsTheLoadedValues) {
  // Must be written before FormCreate, which does the loading. Auto Connect and Always Confirm are
  // both set on purpose, to see which one wins.
  WriteFileBytes(Paths.Settings,
                 "[Chart]\r\nMaxShown=120\r\nHideHint=0\r\n[Download]\r\nThreads=7\r\nFetchtime=0\r\n"
                 "[Misc]\r\nEditor=VIM\r\n[Data]\r\nAuto Connect=1\r\nAlways Confirm=1\r\n");
  // One line for each timeframe, in the order of the list: the first, third and tenth lines hold
  // 1, so items 0, 2 and 9 must be ticked.
  WriteFileBytes(Paths.TimeframesConfig, "1\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n");
  Tsettingsform form;
  form.FormCreate(indexStocks);
  EXPECT_EQ(form.LastError(), "");
  EXPECT_EQ(form.maxshown->value(), 120);
  EXPECT_FALSE(form.hidhint->isChecked());
  EXPECT_TRUE(form.fname->isChecked());  // default
  EXPECT_EQ(form.Threads->value(), 7);
  EXPECT_EQ(form.refreshtime->value(), 1);  // a stored 0 is limited to the spin's minimum
  // The file holds VIM; the name is shown in lower case.
  EXPECT_EQ(form.editbox->text().toStdString(), "vim");
  EXPECT_TRUE(form.alwaysconfirm->isChecked());
  // Always Confirm wins over the stored Auto Connect=1: the box is cleared and cannot be ticked.
  EXPECT_FALSE(form.AutoConnect->isChecked());
  EXPECT_FALSE(form.AutoConnect->isEnabled());
  const Qt::CheckState expected[] = {Qt::Checked,   Qt::Unchecked, Qt::Checked,   Qt::Unchecked, Qt::Unchecked,
                                     Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Checked};
  ASSERT_EQ(form.TimeFrameBox->count(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(form.TimeFrameBox->item(i)->checkState(), expected[i]);
  }
  // Showing the values writes nothing of its own.
  EXPECT_EQ(Reread().ReadString("Chart", "MaxShown", ""), "120");
}

// Each control writes its key at once; the keys no control writes reach the file with the
// settings save; the caption bar's close button only hides the window.
TEST_F(SettingsFormTest, EditsAndTheSaveReachTheSettingsFile) {
  Tsettingsform form;
  form.FormCreate(indexStocks);
  form.show();
  // Qt signals a change only when the value really differs, so the values set here must not equal
  // the loaded ones, or nothing would be written.
  form.maxshown->setValue(42);
  form.hidhint->setChecked(false);
  form.editbox->setText(QStringLiteral("emacs"));
  form.refreshtime->setValue(33);
  StatisticExpression = "LastClose > 5";  // a key that only the save writes
  form.CloseButton->click();
  EXPECT_FALSE(form.isVisible());
  SaveSettings(false);
  EXPECT_EQ(form.LastError(), "");

  EXPECT_EQ(ChartMaxShown, 42);
  EXPECT_FALSE(ChartHideHint);
  EXPECT_EQ(ExternalEditor, "emacs");
  EXPECT_EQ(FetchInterval.load(), 33);
  TIniFile file = Reread();
  EXPECT_EQ(file.ReadString("Chart", "MaxShown", ""), "42");
  EXPECT_EQ(file.ReadString("Chart", "HideHint", ""), "0");
  EXPECT_EQ(file.ReadString("Misc", "Editor", ""), "emacs");
  EXPECT_EQ(file.ReadString("Download", "Fetchtime", ""), "33");
  EXPECT_EQ(file.ReadString("Statistic", "Expression", ""), "LastClose > 5");
}

TEST_F(SettingsFormTest, ConfirmingUnticksAndDisablesAutoConnect) {
  WriteFileBytes(Paths.Settings, "[Data]\r\nAuto Connect=1\r\n");
  Tsettingsform form;
  form.FormCreate(indexStocks);
  ASSERT_TRUE(form.AutoConnect->isChecked());
  form.alwaysconfirm->click();
  EXPECT_FALSE(form.AutoConnect->isChecked());
  EXPECT_FALSE(form.AutoConnect->isEnabled());
  EXPECT_FALSE(AssumeOnline);
  EXPECT_TRUE(AlwaysConfirm);
  TIniFile file = Reread();
  // The default passed to each read is the opposite of the expected value, so a key missing from
  // the file fails the check instead of passing by its default.
  EXPECT_FALSE(file.ReadBool("Data", "Auto Connect", true));
  EXPECT_TRUE(file.ReadBool("Data", "Always Confirm", false));
}

TEST_F(SettingsFormTest, CancelledFontDialogWritesTheUnchangedFont) {
  Tsettingsform form;
  form.FormCreate(indexStocks);
  TFont before = ChartFont;
  // Handing back the current font is how a cancelled dialog looks to the form. The key is written
  // even then, with the font as it was.
  form.RunFontDialog = [](const TFont& current) { return current; };
  form.StaticText4->click();
  EXPECT_EQ(ChartFont, before);
  EXPECT_EQ(Reread().ReadString("Chart", "Font", ""), FontToString(before));
}

TEST_F(SettingsFormTest, StreamingSupportDrivesItsGroupAndAccount) {
  Tsettingsform form;
  form.FormCreate(indexStocks);
  ASSERT_FALSE(form.DtkSupport->isChecked());
  EXPECT_FALSE(form.FlatGroupBox1->isEnabled());
  int raised = 0;
  form.QuoteSupportChanged = [&] { ++raised; };
  // Set around the first click alone: that click raises the hook and brings the count to 1, and
  // the second, made when the variable is false again, leaves it at 1.
  ProgramReady = true;
  form.DtkSupport->click();
  ProgramReady = false;
  EXPECT_TRUE(form.FlatGroupBox1->isEnabled());
  EXPECT_EQ(StreamerLogon.Enabled, 1);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(std::filesystem::exists(Paths.Configuration + "Datek.lon"));
  form.DtkSupport->click();
  EXPECT_FALSE(form.FlatGroupBox1->isEnabled());
  EXPECT_EQ(StreamerLogon.Enabled, 0);
  EXPECT_EQ(raised, 1);  // not ready: nobody is told
}

TEST_F(SettingsFormTest, TimeframeTickWritesTheConfigFile) {
  Tsettingsform form;
  form.FormCreate(indexStocks);
  form.TimeFrameBox->item(3)->setCheckState(Qt::Checked);
  EXPECT_EQ(DefaultTimeframes[3], 1);
  // Cleared so that the 1 found at index 3 after loading can have come only from the file.
  DefaultTimeframes.fill(0);
  ASSERT_TRUE(LoadDefaultTimeframes());
  EXPECT_EQ(DefaultTimeframes[3], 1);
  EXPECT_EQ(DefaultTimeframes[2], 0);
}

TEST_F(SettingsFormTest, ClosingOnlyHides) {
  Tsettingsform form;
  form.FormCreate(indexStocks);
  form.show();
  // close() returns false when the window refuses the close event. The form refuses it and hides
  // itself instead, so it can be shown again.
  EXPECT_FALSE(form.close());
  EXPECT_FALSE(form.isVisible());
}

// The caption bar "Settings" with its three buttons, its picture following the activation,
// the window sized to its content at 505 pixels, the hidden reset and administration
// controls, and the events the window raises through its hooks.
TEST_F(SettingsFormTest, CaptionBarSizeHiddenControlsAndHooks) {
  Tsettingsform form;
  form.FormCreate(indexStocks);
  EXPECT_EQ(form.CaptionLabel->text().toStdString(), "Settings");
  EXPECT_EQ(form.windowTitle().toStdString(), "Preferences");
  EXPECT_EQ(form.width(), 505);
  EXPECT_EQ(form.height(), form.sizeHint().height());
  form.show();
  // Called directly, so the result does not depend on whether the window system gives the window
  // the focus.
  form.FormDeactivate();
  EXPECT_FALSE(form.CaptionActive());
  form.FormActivate();
  EXPECT_TRUE(form.CaptionActive());
  // The open height is kept because unrolling must bring back exactly this height.
  const int open = form.height();
  form.RollButton->click();
  EXPECT_TRUE(form.RolledUp());
  EXPECT_LT(form.height(), open);
  form.RollButton->click();
  EXPECT_EQ(form.height(), open);
  form.OnTopButton->click();
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  form.CloseButton->click();
  EXPECT_FALSE(form.isVisible());

  // The form is hidden by now, so isVisible would be false for all its children; isHidden tells
  // whether the button itself was hidden.
  EXPECT_TRUE(form.reset_->isHidden());
  EXPECT_EQ(form.reset_->text().toStdString(), "Reset all Settings");
  ASSERT_NE(form.adminpanel, nullptr);
  EXPECT_EQ(form.reinitdb->text().toStdString(), "Re-Initialize Database");
  form.reinitdb->click();
  EXPECT_EQ(StatusText.Get(), "Updating all indices data from internet sources...");

  int quotes = 0, reactions = 0;
  form.QuoteSupportChanged = [&] { ++quotes; };
  form.EditDefaultReaction = [&] { ++reactions; };
  form.InStartupPart1 = [] { return false; };
  ProgramReady = true;
  form.YhoSupport->click();
  ProgramReady = false;
  // ProgramReady is false again here, yet this hook must still be raised.
  form.DoEditDefaultReaction->click();
  EXPECT_EQ(quotes, 1);
  EXPECT_EQ(reactions, 1);
}

// "Reset all Settings" deletes settings.ini and loads it twice: every global is back at its
// default and the old values are gone from the file.
TEST_F(SettingsFormTest, ResetBringsBackTheDefaults) {
  WriteFileBytes(Paths.Settings, "[Download]\r\nDays=100\r\nThreads=7\r\n");
  Tsettingsform form;
  form.FormCreate(indexStocks);
  // Makes sure the stored 100 was loaded, as otherwise the reset would have nothing to undo.
  ASSERT_EQ(DownloadDays, 100);
  // The button is hidden from the user, so its handler is called directly.
  form.reset_Click();
  EXPECT_EQ(DownloadDays, MaxDownloadDays);
  EXPECT_EQ(DownloadThreads, 3);
  EXPECT_EQ(form.Threads->value(), 3);
  // Holds both when the key is absent, which reads as "?", and when it was written again with the
  // default.
  EXPECT_NE(Reread().ReadString("Download", "Days", "?"), "100");  // the old file is gone
}

}  // namespace
}  // namespace quorin
