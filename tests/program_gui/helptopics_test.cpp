// Help through the running program: the real assembly on a copy of the shipped program root
// (its Bin/html included), offscreen. F1 or the Help button of each window opens that window's
// topic, the introduction opens at the first start, and a topic that cannot be opened shows a
// message instead.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/forms/_conditionform.h"
#include "analysis/forms/analysiswiring.h"
#include "analysis/forms/scanformunit.h"
#include "charting/_active_chart_logic.h"
#include "charting/forms/_active_chart.h"
#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/ohlcdata.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_master.h"
#include "shell/forms/assembly.h"
#include "market_data/connection.h"
#include "market_data/forms/conformform.h"
#include "shell/forms/qtplatform.h"
#include "shell/forms/sourceexplorer.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

class HelpThroughTheProgram : public test::ProgramFixture {
 protected:
  void SetUp() override {
    CopyShippedFolders({"Data", "Indices", "Groups", "Bin"});
    MakeFolders({"Configuration"});
    AnswerHistoryNotFound();
    InstallEnvironment();
    // The shutdown of an earlier test in this process ended the program's loop, and after that
    // every modal loop returns at once, so the connection check's question would never be up.
    RunApplicationLoopOnce();
  }
  void TearDown() override {
    if (started_) Disassemble();
    SetHelpOpener({});
    ResetEnvironment();
  }

  // firstStart: the settings do not yet say that the introduction was shown.
  void Start(bool firstStart = false) {
    std::vector<std::string> ini = test::ServiceLines(history_.HostPort());
    ini.insert(ini.begin(), "[General]");
    if (!firstStart) ini.insert(ini.begin() + 1, "Tutorial=0");
    SaveLines(root_.File("Configuration/settings.ini"), ini);
    const TStartupResult r = AssembleProgram({});
    started_ = true;
    ASSERT_TRUE(r.Ok) << r.Error;
    // The viewer is swapped after the assembly: it records the file it was given.
    SetHelpOpener([this](const THelpTarget& t) { shown_.push_back(t.File); });
    scheduler_.Advance(500);
    Pump();
  }
  static void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    MainThreadExecutor::Instance().Drain();
  }
  static void F1(QWidget* w) {
    ASSERT_NE(w, nullptr);
    w->show();
    QTest::keyClick(w, Qt::Key_F1);
    Pump();
  }
  static void Click(QWidget* window, const char* button) {
    ASSERT_NE(window, nullptr);
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
    Pump();
  }
  // The connection check's Help button works while its question is up: the question is asked,
  // Help pressed and the question aborted.
  static void HelpOfTheConnectionCheck() {
    TConformForm* form = ProgramWindows.Connection;
    ASSERT_NE(form, nullptr);
    form->OnShown = [](TConformForm& f) {
      if (auto* help = f.findChild<QPushButton*>(QStringLiteral("HelpB"))) help->click();
      f.reject();
    };
    conform().AskQuestion("Question", "Go on?", "&Yes", "&No");
    form->OnShown = nullptr;
    Pump();
  }
  // Opens the first stock in a chart through the symbol box, from a stored daily file.
  QWidget* OpenChart() {
    TOHLCData d;
    d.Key = {0, 9, -1};
    AllocOHLCData(d, true);
    for (int i = 0; i < 40; ++i) {
      const float c = 20.0f + static_cast<float>(i % 7);
      TPriceBar bar{c, c + 1, c - 1, c, 1000 + i, {}, 45000.0 + i, 1};
      AppendBar(d, bar);
    }
    SaveOHLCData(d);
    ProgramWindows.Master->smb->setText(QString::fromStdString(StockSymbol(*StockDatabase, 0)));
    QTest::keyClick(ProgramWindows.Master->smb, Qt::Key_Return);
    Pump();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<Tactive_chart*>(w) != nullptr) return w;
    return nullptr;
  }

  std::vector<std::string> shown_;
};

TEST_F(HelpThroughTheProgram, EveryWindowOpensItsTopic) {
  Start();
  struct Case {
    const char* what;
    const char* file;  // below Bin/html
    std::function<void()> ask;
  };
  const std::vector<Case> cases = {
      {"main window, Help", "0main.htm", [] { ProgramWindows.Master->Actions.at("Action14")->trigger(); }},
      {"main window, F1", "0main.htm", [] { F1(ProgramWindows.Master); }},
      {"source explorer, F1", "0mana0.htm", [] { F1(ExplorerWindow(0)); }},
      {"table window, F1", "3table.htm",
       [] {
         ASSERT_NE(MainTableWindow, nullptr);
         F1(MainTableWindow->findChild<QWidget*>(QStringLiteral("grid")));
       }},
      {"connection check, Help", "1db.htm", [] { HelpOfTheConnectionCheck(); }},
      {"condition writer, F1", "4events0.htm", [] { F1(ConditionWriter); }},
      {"condition writer, Help", "6conditions0.htm", [] { Click(ConditionWriter, "HelpB"); }},
      {"scan form, F1", "4events1.htm", [] { F1(ScanEditor); }},
      {"chart window, F1", "2chart.htm", [this] { F1(OpenChart()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    c.ask();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(fs::equivalent(shown_[0], root_.File(std::string("Bin/html/") + c.file))) << shown_[0];
    EXPECT_TRUE(dialogs_.Messages.empty()) << dialogs_.Messages.front();
  }
}

TEST_F(HelpThroughTheProgram, TheFirstStartOpensTheIntroduction) {
  std::vector<std::string> atStart;
  SetHelpOpener([&](const THelpTarget& t) { atStart.push_back(t.File); });
  SaveLines(root_.File("Configuration/settings.ini"), test::ServiceLines(history_.HostPort()));
  const TStartupResult r = AssembleProgram({});
  started_ = true;
  ASSERT_TRUE(r.Ok) << r.Error;
  ASSERT_EQ(atStart.size(), 1u);
  EXPECT_TRUE(fs::equivalent(atStart[0], root_.File("Bin/html/0descr.htm"))) << atStart[0];
}

TEST_F(HelpThroughTheProgram, AMissingTopicShowsAMessage) {
  Start();
  fs::remove(root_.File("Bin/html/0main.htm"));
  ProgramWindows.Master->Actions.at("Action14")->trigger();
  Pump();
  EXPECT_TRUE(shown_.empty());
  ASSERT_EQ(dialogs_.Messages.size(), 1u);
  EXPECT_NE(dialogs_.Messages[0].find("html/0main.htm"), std::string::npos) << dialogs_.Messages[0];
}

}  // namespace
}  // namespace quorin
