// The running program as main builds it: the real assembly on a copy of the shipped program
// root, offscreen, driven through the main window's actions and keys. Timers run on a test
// scheduler; history requests go to a loopback server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/forms/_pieform.h"
#include "analysis/forms/analysiswiring.h"
#include "analysis/forms/scanformunit.h"
#include "charting/chartcommands.h"
#include "charting/_active_chart_logic.h"
#include "charting/chartdrawings.h"
#include "charting/forms/_active_chart.h"
#include "charting/forms/chartwiring.h"
#include "charting/forms/drawtoolform.h"
#include "charting/forms/indicatorform.h"
#include "market_data/_charting.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/forms/conformform.h"
#include "market_data/forms/datawiring.h"
#include "market_data/forms/settingsform.h"
#include "market_data/indicesthread.h"
#include "market_data/ohlcdata.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcelists.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "platform/seams.h"
#include "shell/CustomCaption.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/_about.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_master.h"
#include "shell/forms/_submitform.h"
#include "shell/forms/explorerwiring.h"
#include "shell/forms/indicesform.h"
#include "shell/forms/_stateform.h"
#include "shell/forms/assembly.h"
#include "shell/forms/qtplatform.h"
#include "shell/forms/setdataform.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Runs the real program on a fresh copy of the shipped root and checks what a user or a later run
// would find. SetUp lays out the files and points the globals at them. A test then calls Start,
// usually Restore, and drives actions, keys or events. Since that work often goes through queues,
// the tests pump before they look at windows, globals or saved files. The program lives in
// process-wide globals, so one that was started must end before the environment is reset; TearDown
// sees to it when the test did not.
class ProgramTest : public test::ProgramFixture {
 protected:
  // The files come first: the assembly reads settings.ini and the shipped folders, and the
  // settings need the loopback server's port. Nothing is started here, so a test can still set
  // switches or another history handler before Start.
  void SetUp() override {
    PrepareRoot();
    InstallEnvironment();
    // Help requests are recorded by file name instead of being opened. The lambda holds this
    // fixture, so TearDown replaces it before the fixture goes away.
    SetHelpOpener([this](const THelpTarget& t) { helpShown_.push_back(t.File); });
  }

  // The program ends while the test scheduler and the answering dialogs are still installed,
  // because its close may use them. Stop clears started_, so a test that stopped the program
  // itself is not stopped twice. Assemble sets started_ before its checks, so a start that failed
  // is ended here too.
  void TearDown() override {
    if (started_) Stop();
    SetHelpOpener({});
    ResetEnvironment();
  }

  // Leaves out the half-second restore, so that a test can look at the program before it or end it
  // without it.
  void Start(TCommandLine line = {}) { Assemble(line); }
  // The main window's close: the whole shutdown, then the program's end.
  void Stop(bool close = true) { Disassemble(/*pumpFirst=*/true, close); }

  Tmaster& Master() { return *ProgramWindows.Master; }
  // The lookup is by the action's name in the main window; at() throws for a name that is not
  // there, so a misspelled name fails the test instead of giving a null action.
  QAction* Action(const char* name) { return Master().Actions.at(name); }
  // Sends Ctrl plus the key to the main window. The window is made active first because Qt matches
  // window shortcuts against the active window; without that the key could go unnoticed offscreen.
  void Key(int key) {
    QApplication::setActiveWindow(&Master());
    QTest::keyClick(&Master(), static_cast<Qt::Key>(key), Qt::ControlModifier);
    Pump();
  }

  std::vector<std::string> helpShown_;
};

// Puts one name on each line, so that a failure lists all the names at once. An empty list gives
// an empty string.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + "\n";
  return out;
}

// The check comes after the restore, so a seam filled as late as that step still counts. A failure
// prints the names of those left unset.
TEST_F(ProgramTest, EveryRequiredSeamIsSetByTheAssembly) {
  Start();
  Restore();
  const std::vector<std::string> unset = UnsetRequiredSeams();
  EXPECT_TRUE(unset.empty()) << "required seams nothing fills:\n" << Joined(unset);
}

TEST_F(ProgramTest, TheMainWindowComesUpWithItsTitleCaptionAndMainTable) {
  Start();
  Restore();
  EXPECT_TRUE(Master().isVisible());
  EXPECT_EQ(Master().windowTitle(), QStringLiteral("Quorin : Omvel"));
  EXPECT_EQ(Master().formcaption->Caption(), "Quorin : Omvel");
  EXPECT_NE(Master().y(), 3000) << "the main window left its parking place";
  EXPECT_GE(Master().minimumWidth(), 1);
  ASSERT_NE(MainTableWindow, nullptr);
  EXPECT_EQ(MainTableWindow->parentWidget(), &Master()) << "the main table is docked";
  ASSERT_NE(MainTableWindow->List(), nullptr);
  // The main table is expected to start on child 2 of the active filter; the alert test below uses
  // the same source.
  EXPECT_TRUE(SameSource(MainTableWindow->List()->Source, ChildSource(ActiveFilter, 2)));
  // The shipped index table (DJI, SPX, NDX) gives both index quotes.
  Master().ShowIndicesText();
  // rfind with position 0 can match at the very start alone, so this is a "begins with" check; the
  // second quote may stand anywhere in the text.
  EXPECT_EQ(Master().IndicesText.rfind("DJIA:", 0), 0u) << Master().IndicesText;
  EXPECT_NE(Master().IndicesText.find("NASD:"), std::string::npos) << Master().IndicesText;
  // FormActivate: the symbol box takes the focus.
  QApplication::setActiveWindow(&Master());
  // The focus is set in answer to the activation, so that event has to be delivered before
  // hasFocus can be asked.
  Pump();
  EXPECT_TRUE(Master().smb->hasFocus());
  // The drawing actions choose the charts' drawing tool; the same one again switches it off.
  Action("dka3")->trigger();
  // The tool's number is the one in the action's name, here 3, and -1 means that no tool is
  // chosen. The action's check mark has to follow both changes.
  EXPECT_EQ(PendingDrawingKind, 3);
  EXPECT_TRUE(Action("dka3")->isChecked());
  Action("dka3")->trigger();
  EXPECT_EQ(PendingDrawingKind, -1);
  EXPECT_FALSE(Action("dka3")->isChecked());
  // The about box's update button shows its whole text.
  ASSERT_NE(ProgramWindows.About, nullptr);
  auto* updb = ProgramWindows.About->findChild<QPushButton*>(QStringLiteral("updb"));
  ASSERT_NE(updb, nullptr);
  // The width is measured with the button's own font, so the check holds whatever font the test
  // machine has: the text's advance plus 8 pixels must fit.
  EXPECT_GE(updb->width(), updb->fontMetrics().horizontalAdvance(updb->text()) + 8);
}

// Items with their window; a key where the menu gives one, else the action itself.
struct TMenuCase {
  const char* Action;
  int Key;  // with Ctrl; 0: no shortcut
  // A function rather than a pointer, so that the window's global is read when the case runs,
  // after the assembly has filled it.
  std::function<QWidget*()> Window;
};

// The casts give windows of different classes one common type.
std::vector<TMenuCase> MenuCases() {
  return {
      {"Action7", 0, [] { return static_cast<QWidget*>(Preferences); }},
      {"Action1", Qt::Key_F, [] { return static_cast<QWidget*>(ProgramWindows.FilterWindow); }},
      {"Action4", Qt::Key_I, [] { return static_cast<QWidget*>(IndicatorDialog); }},
      {"Action10", Qt::Key_D, [] { return static_cast<QWidget*>(DrawingPalette); }},
      {"Action5", 0, [] { return static_cast<QWidget*>(ProgramWindows.About); }},
      {"Action16", 0, [] { return static_cast<QWidget*>(StatusForm()); }},
  };
}

// Each case needs a hidden window to begin with. The first press must show it and check the
// action, the second must hide it and clear the check, so the cases do not disturb each other.
TEST_F(ProgramTest, EveryToolWindowOfTheMenuOpensAndClosesThroughItsActionOrKey) {
  Start();
  Restore();
  for (const TMenuCase& c : MenuCases()) {
    SCOPED_TRACE(c.Action);
    QWidget* w = c.Window();
    ASSERT_NE(w, nullptr) << "the program did not create the window";
    ASSERT_FALSE(w->isVisible());
    if (c.Key != 0) Key(c.Key);
    else Action(c.Action)->trigger();
    // Key has pumped already; this one serves the cases that trigger the action directly.
    Pump();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(Action(c.Action)->isChecked()) << "the check follows the window";
    if (c.Key != 0) Key(c.Key);
    else Action(c.Action)->trigger();
    Pump();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(Action(c.Action)->isChecked());
  }
  // The indices button shows and hides the indices panel.
  auto* indiShow = Master().findChild<QToolButton*>(QStringLiteral("IndiShow"));
  ASSERT_NE(indiShow, nullptr);
  ASSERT_NE(IndicesForm(), nullptr);
  indiShow->click();
  Pump();
  EXPECT_TRUE(IndicesForm()->isVisible());
  indiShow->click();
  Pump();
  EXPECT_FALSE(IndicesForm()->isVisible());
  // Idea Submit only shows its window; Help shows the main window's topic.
  Action("Action15")->trigger();
  ASSERT_NE(ProgramWindows.IdeaSubmit, nullptr);
  EXPECT_TRUE(ProgramWindows.IdeaSubmit->isVisible());
  ProgramWindows.IdeaSubmit->hide();
  fs::create_directories(root_.Path() + "Bin/html");
  // The folders copied by SetUp hold no help pages, so a stub page is written for the main
  // window's topic.
  SaveLines(root_.File("Bin/html/0main.htm"), {"<html></html>"});
  Action("Action14")->trigger();
  // Exactly one entry also shows that none of the windows opened before asked for help.
  ASSERT_EQ(helpShown_.size(), 1u);
  EXPECT_NE(helpShown_[0].find("0main.htm"), std::string::npos);
}

// Each explorer item of the menu toggles its root's explorer, through its key where it has one.
TEST_F(ProgramTest, ExplorerItemsOfTheMenuToggleTheirExplorers) {
  Start();
  Restore();
  struct TCase {
    const char* Action;
    int Root;
    int Key;  // with Ctrl; 0: the action itself
  };
  // The root number does not follow from the action's number: Action9 belongs to root 0 and
  // Action3 to root 3, so each pair is written out.
  const std::vector<TCase> cases = {{"Action9", 0, Qt::Key_L}, {"Action3", 3, Qt::Key_E}, {"Action12", 6, 0},
                                    {"Action11", 2, 0},        {"Action2", 1, Qt::Key_S}, {"Action18", 8, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Action);
    TSource* e = ExplorerWindow(c.Root);
    ASSERT_NE(e, nullptr) << "the program created the explorer";
    // An explorer may already be open after the restore, so the state is read rather than assumed.
    // The first press must turn it round and the second must bring it back.
    const bool before = e->isVisible();
    if (c.Key != 0) Key(c.Key);
    else Action(c.Action)->trigger();
    Pump();
    EXPECT_NE(e->isVisible(), before);
    EXPECT_EQ(Action(c.Action)->isChecked(), e->isVisible());
    if (c.Key != 0) Key(c.Key);
    else Action(c.Action)->trigger();
    Pump();
    EXPECT_EQ(e->isVisible(), before);
  }
  EXPECT_FALSE(Closing);
}

// The explorer may be null here: the test is about the program staying open, and the toggling is
// checked just when the window exists.
TEST_F(ProgramTest, CtrlETogglesTheAlertsExplorerAndTheProgramStaysOpen) {
  Start();
  Restore();
  TSource* alerts = ExplorerWindow(3);
  const bool before = alerts != nullptr && alerts->isVisible();
  Key(Qt::Key_E);
  EXPECT_FALSE(Closing) << "Ctrl+E belongs to the alerts, not to Exit";
  EXPECT_FALSE(ShutdownDone());
  EXPECT_TRUE(Master().isVisible());
  if (alerts != nullptr) {
    EXPECT_NE(alerts->isVisible(), before);
  }
  Key(Qt::Key_E);
  EXPECT_FALSE(Closing);
  if (alerts != nullptr) {
    EXPECT_EQ(alerts->isVisible(), before);
  }
}

// The main table usually has the focus: its keys must not take the menu's shortcuts.
TEST_F(ProgramTest, MenuKeysReachTheMenuWhileTheMainTableHasTheFocus) {
  Start();
  Restore();
  TSource* alerts = ExplorerWindow(3);
  ASSERT_NE(alerts, nullptr);
  ASSERT_NE(MainTableWindow, nullptr);
  QApplication::setActiveWindow(&Master());
  auto* grid = MainTableWindow->findChild<QTableWidget*>();
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  Pump();
  const bool before = alerts->isVisible();
  // The key goes to the widget that really holds the focus, so its own key handling gets the
  // chance to take the shortcut. The grid stands in when the application reports no focus widget.
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : grid, Qt::Key_E,
                  Qt::ControlModifier);
  Pump();
  EXPECT_NE(alerts->isVisible(), before) << "Ctrl+E from the main table";
  EXPECT_FALSE(Closing);
}

// A chart's alert goes through the alert operator and opens the scan condition editor on it.
TEST_F(ProgramTest, AChartAlertReachesTheAlertsAndOpensTheScanConditionEditor) {
  Start();
  Restore();
  ASSERT_NE(ScanEditor, nullptr);
  // The editor must be hidden beforehand, otherwise its being visible later would not show that
  // the alert opened it.
  ASSERT_FALSE(ScanEditor->isVisible());
  TChartAlertRequest request;
  request.Source = ChildSource(ActiveFilter, 2);
  request.Name = "MMM : Daily timeframe";
  request.Stock = 0;
  request.OperandKind = 1;
  request.Value = 20;
  ASSERT_TRUE(InstallChartAlert(request));
  Pump();
  EXPECT_TRUE(ScanEditor->isVisible()) << "the editor shows the alert's condition";
}

// "Check for Updates", answered "Restart and Update": the program shuts down with its saves,
// and only then is the launcher started (with "updch").
TEST_F(ProgramTest, TheUpdateLauncherStartsOnlyAfterTheShutdownSaves) {
  Start();
  Restore();
  const std::string marker = root_.File("launched");
  test::WriteFileBytes(Paths.Launcher, "#!/bin/sh\necho \"$1\" > '" + marker + "'\n");
  // The script is started as a program, so it needs the execute permission that a newly written
  // file may lack.
  fs::permissions(Paths.Launcher, fs::perms::owner_all);
  Action("Action5")->trigger();
  auto* updb = ProgramWindows.About->findChild<QPushButton*>(QStringLiteral("updb"));
  ASSERT_NE(updb, nullptr);
  // The question is modal: its first button ("Restart and Update") is pressed once it shows.
  ASSERT_NE(ProgramWindows.Connection, nullptr);
  // The answer has to be in place before the click, because click() does not return until the
  // modal question has been closed.
  ProgramWindows.Connection->OnShown = [](TConformForm& form) {
    if (auto* b = form.findChild<QPushButton*>(QStringLiteral("FlatButton1"))) b->click();
  };
  updb->click();
  Pump();
  ASSERT_TRUE(ShutdownDone()) << "the update closes the program through its shutdown";
  EXPECT_TRUE(fs::exists(Paths.Fund));
  EXPECT_FALSE(fs::exists(marker)) << "the launcher waits for the end";
  // The shutdown has already run, so Stop skips the close and goes on to the program's end, which
  // is where the launcher starts.
  Stop();
  // The launcher is a process of its own and may finish later, so the marker is polled. Comparing
  // the whole text, echo's newline included, keeps a half-written file from passing.
  WaitFor([&] { return test::ReadFileBytes(marker) == "updch\n"; }, "the launcher's start with updch");
}

TEST_F(ProgramTest, ExitClosesTheProgramThroughTheShutdown) {
  Start();
  Restore();
  // Exit runs the shutdown but leaves started_ set; TearDown still ends the program, without
  // closing the window again.
  Action("Action6")->trigger();
  EXPECT_TRUE(ShutdownDone());
  EXPECT_TRUE(Closing);
  EXPECT_EQ(StockDatabase, nullptr) << "the database was saved and freed";
  EXPECT_TRUE(fs::exists(Paths.ToolsEnv));
}

// A window whose handler fails the way a command on a damaged list does.
class TFailingHandler : public QObject {
 public:
  // Throws for QEvent::User alone; other events take the normal path, so the object otherwise
  // behaves like a plain QObject.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("List index out of bounds");
    return QObject::event(e);
  }
};

TEST_F(ProgramTest, AnExceptionEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
  Start();
  Restore();
  TFailingHandler handler;
  // Posted rather than called directly, so that the exception leaves a handler run by the event
  // loop, as it would in use. Pump delivers it while the handler, a local object, still exists.
  QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
  Pump();
  ASSERT_FALSE(dialogs_.Messages.empty()) << "the error reached the user";
  EXPECT_EQ(dialogs_.Messages.back(), "List index out of bounds");
  EXPECT_FALSE(Closing);
  EXPECT_TRUE(Master().isVisible());
  // The program goes on: the next command still runs, and the shutdown still saves.
  Action("Action5")->trigger();
  EXPECT_TRUE(ProgramWindows.About->isVisible());
  Action("Action6")->trigger();
  EXPECT_TRUE(ShutdownDone());
  EXPECT_TRUE(fs::exists(Paths.Fund));
}

TEST_F(ProgramTest, UpdateSwitchUpdatesTheFilterAndClosesOnceIdleAndTheCloseTimerRan) {
  TCommandLine line;
  line.Update = true;
  line.UpdateFilter = 0;
  // The history service holds its first answers until the test lets them go, so that the
  // update is seen running when the close timer first looks.
  std::atomic<bool> release{false};
  // The handler and the test body share both values across threads, hence the atomics.
  std::atomic<int> asked{0};
  history_.SetHandler([&](const test::TRecordedRequest& r) {
    // Requests other than the history ones are answered at once and not counted, so they cannot
    // pass for the update's first request.
    if (r.Path.find("Historical") == std::string::npos) return test::TFakeAnswer{404, "", "text/plain"};
    ++asked;
    // The hold has a limit: 2000 waits of 5 ms are about 10 seconds for a request, so a test that
    // fails before setting release does not block the server for good.
    for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return test::TFakeAnswer{404, "", "text/plain"};
  });
  Start(line);
  Restore();
  EXPECT_TRUE(CloseTimerArmed());
  // WaitFor does not advance the test scheduler here, so the close timer cannot fire while the
  // test waits for the server.
  WaitFor([&] { return asked > 0; }, "the update's first request");
  ASSERT_NE(Operators.SetData, nullptr);
  EXPECT_TRUE(Operators.SetData->Updating()) << "the update runs";
  Tick(15000);  // the first check: still updating, the program stays
  EXPECT_FALSE(ShutdownDone());
  EXPECT_TRUE(CloseTimerArmed());
  release = true;
  // Reading Operators.SetData is valid because the shutdown, which clears it, needs the close
  // timer, and scheduler time stands still during this wait.
  WaitFor([] { return !Operators.SetData->Updating(); }, "the update's end");
  EXPECT_FALSE(ShutdownDone()) << "closing waits for the timer";
  Tick(15000);
  EXPECT_TRUE(ShutdownDone()) << "the next check closes the program";
  EXPECT_EQ(Operators.SetData, nullptr);
}

// Here Stop neither closes the window nor runs the shutdown, yet the index thread and the
// operators must still be gone. The missing ToolsEnv file is the counterpart of the Exit test,
// which finds it after a real shutdown.
TEST_F(ProgramTest, UpdSwitchEndsWithoutTheShutdownAndStopsEveryThread) {
  TCommandLine line;
  line.Upd = true;
  Start(line);
  ASSERT_NE(IndicesThread, nullptr) << "the index thread runs";
  Stop(false);  // main ends at once: no close, no shutdown
  EXPECT_EQ(IndicesThread, nullptr);
  EXPECT_EQ(Operators.SetData, nullptr);
  EXPECT_EQ(Operators.Fetch, nullptr);
  EXPECT_FALSE(ShutdownDone());
  EXPECT_FALSE(fs::exists(Paths.ToolsEnv)) << "no shutdown saves";
}

// Changes to a source (flag 4), a rename and a deletion reach the main table showing it.
TEST_F(ProgramTest, ChangesRenamesAndDeletionsOfASourceReachTheMainTable) {
  Start();
  Restore();
  const TSourceAddress portfolio = AddChildSource(ClearedSource(), "Assembly Portfolio", true);
  const TSourceAddress list = AddChildSource(portfolio, "Assembly List", true);
  // Raising the event moves the main table to the new list. The list starts empty, so the counts
  // checked later come from the change alone.
  OnShowSource.Raise(list, smTable, 1, TStockDataRef{});
  Pump();
  ASSERT_NE(MainTableWindow, nullptr);
  ASSERT_TRUE(SameSource(MainTableWindow->List()->Source, list));
  ASSERT_EQ(MainTableWindow->List()->Stocks().Count, 0);

  // Two entries, 5 and 7, are announced as added; the table's list and its visible rows must then
  // both count 2.
  TFixedWordList added;
  added.Init();
  added.Add(5);
  added.Add(7);
  OnSourceContentsChanged.Raise(list, static_cast<std::uint8_t>(cfApply | cfAdded), added);
  Pump();
  EXPECT_EQ(MainTableWindow->List()->Stocks().Count, 2);
  EXPECT_EQ(MainTableWindow->DataRowCount(), 2);
  EXPECT_FALSE(SourceDataLines(list).empty()) << "a flag-4 change is saved to the source";

  // A rename reaches the lists through the hub only when the root has its explorer.
  RenameSource(list, "Renamed List");
  Pump();
  // Searches for the new name instead of comparing, since the list's name may hold more text
  // around it.
  const bool renamed = MainTableWindow->List()->Name.find("Renamed List") != std::string::npos;
  // Both outcomes are accepted as long as they agree: the name changes exactly when explorer 0
  // exists.
  EXPECT_EQ(renamed, ExplorerWindow(0) != nullptr) << MainTableWindow->List()->Name;

  // list is const, so the deletion gets a changeable copy of the address.
  TSourceAddress doomed = list;
  DeleteSource(doomed, true);
  Pump();
  ASSERT_NE(MainTableWindow, nullptr) << "the window stays open";
  EXPECT_EQ(MainTableWindow->List()->Source.Scope, ssTemp) << "its list became a temporary list";
}

// A daily quote file, so that a chart opens at once.
void WriteDailyQuotes(std::uint16_t stock) {
  TOHLCData d;
  d.Key = {stock, 9, -1};
  AllocOHLCData(d, true);
  for (int i = 0; i < 40; ++i) {
    // The base price runs from 20 to 26 and starts again: bar 6 has 26, bar 7 has 20. The next two
    // values of the bar lie one above and one below it, and the values starting at 1000 and 45000
    // grow by one with each bar.
    const float c = 20.0f + static_cast<float>(i % 7);
    TPriceBar bar{c, c + 1, c - 1, c, 1000 + i, {}, 45000.0 + i, 1};
    AppendBar(d, bar);
  }
  SaveOHLCData(d);
}

// Runs the program twice on the same root: whatever the second run shows must have come through
// the files saved by the first Stop. Pointers from the first run are not usable after it, so
// sources and captions are kept as values.
TEST_F(ProgramTest, ARestartFindsTheChartsMainTableAndOperationsOfTheLastShutdown) {
  Start();
  Restore();
  const std::uint16_t stock = 0;
  // The quotes must be on disk before the symbol is entered, because the history server answers
  // 404 and would supply no bars.
  WriteDailyQuotes(stock);
  Master().smb->setText(QString::fromStdString(StockSymbol(*StockDatabase, stock)));
  QTest::keyClick(Master().smb, Qt::Key_Return);
  Pump();
  TChartWindow* chart = nullptr;
  // Slots count from 1. With several charts open the last one would win; this test opens one.
  for (int s = 1; s <= ChartWindowSlots; ++s)
    if (ChartWindows[static_cast<std::size_t>(s)] != nullptr) chart = ChartWindows[static_cast<std::size_t>(s)];
  ASSERT_NE(chart, nullptr) << "the symbol box opened a chart";
  EXPECT_EQ(chart->stock, stock);
  const TSourceAddress chartSource = chart->List()->Source;
  auto* openCharts = Master().findChild<QToolButton*>(QStringLiteral("OpenCharts"));
  ASSERT_NE(openCharts, nullptr);
  EXPECT_TRUE(openCharts->isEnabled()) << "Open Charts follows the open chart";

  // The main table onto the chart's industry list; the fetcher polls.
  OnShowSource.Raise(chartSource, smTable, 1, TStockDataRef{});
  Pump();
  ASSERT_TRUE(SameSource(MainTableWindow->List()->Source, chartSource));
  Operators.Fetch->Start(TFetchOperator::FetcherRoot());
  ASSERT_TRUE(Operators.Fetch->Running());
  // The alerts explorer open at a place of its own.
  TSource* alerts = ExplorerWindow(3);
  ASSERT_NE(alerts, nullptr);
  Action("Action3")->trigger();
  alerts->move(210, 160);
  Pump();
  ASSERT_TRUE(alerts->isVisible());
  auto* alertsCaption = alerts->findChild<TCustomCaption*>();
  ASSERT_NE(alertsCaption, nullptr);
  const std::string alertsPlace = alertsCaption->WindowText();

  Stop();
  ASSERT_TRUE(ShutdownDone());
  EXPECT_TRUE(fs::exists(Paths.WindowsEnv)) << "the explorers' states are kept";
  TSourceList sources;
  sources.LoadFromFile(Paths.SourcesEnv);
  ASSERT_EQ(sources.Count, 1);
  // The saved list keeps the chart's place text as the entry's name; the restored window's caption
  // is compared with it below.
  const std::string place = sources.GetName(0);

  Start();
  Restore();
  // Cleared first, so that the old pointer cannot pass for a chart of the second run.
  chart = nullptr;
  for (int s = 1; s <= ChartWindowSlots; ++s)
    if (ChartWindows[static_cast<std::size_t>(s)] != nullptr) chart = ChartWindows[static_cast<std::size_t>(s)];
  ASSERT_NE(chart, nullptr) << "the chart came back";
  EXPECT_EQ(chart->stock, stock);
  EXPECT_TRUE(SameSource(chart->List()->Source, chartSource));
  auto* form = dynamic_cast<Tactive_chart*>(static_cast<QWidget*>(nullptr));
  // The chart's form is found among the top-level windows by its logic object: the addresses must
  // be the same, so another chart's form would not match.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<Tactive_chart*>(w); f != nullptr && &f->Logic() == chart) form = f;
  ASSERT_NE(form, nullptr);
  if (auto* caption = form->findChild<TCustomCaption*>()) {
    EXPECT_EQ(caption->WindowText(), place);
  }
  ASSERT_NE(MainTableWindow, nullptr);
  EXPECT_TRUE(SameSource(MainTableWindow->List()->Source, chartSource)) << "the main table is on the same list";
  ASSERT_NE(Operators.Fetch, nullptr);
  EXPECT_TRUE(Operators.Fetch->Running()) << "the stored operation runs again";
  alerts = ExplorerWindow(3);
  ASSERT_NE(alerts, nullptr);
  EXPECT_TRUE(alerts->isVisible()) << "the explorer came back";
  EXPECT_EQ(alerts->findChild<TCustomCaption*>()->WindowText(), alertsPlace);
}


TEST_F(ProgramTest, AChartWindowKeepsItsPlaceAcrossARestart) {
  Start();
  Restore();
  const std::uint16_t stock = 0;
  WriteDailyQuotes(stock);
  Master().smb->setText(QString::fromStdString(StockSymbol(*StockDatabase, stock)));
  QTest::keyClick(Master().smb, Qt::Key_Return);
  Pump();
  // Returns the form of the first open slot that has one, or null. It is called once in each run
  // because the first run's form does not survive the stop.
  auto formOf = [] {
    for (int s = 1; s <= ChartWindowSlots; ++s)
      if (TChartWindow* w = ChartWindows[static_cast<std::size_t>(s)])
        if (Tactive_chart* f = Tactive_chart::FormOf(*w)) return f;
    return static_cast<Tactive_chart*>(nullptr);
  };
  Tactive_chart* form = formOf();
  ASSERT_NE(form, nullptr) << "the symbol box opened a chart";
  const QRect place(233, 171, 520, 410);
  form->setGeometry(place);
  Pump();
  // Makes sure the window really took this place; otherwise a later difference could come from the
  // window system rather than from saving or restoring.
  ASSERT_EQ(form->geometry(), place);

  Stop();
  ASSERT_TRUE(ShutdownDone());
  TSourceList sources;
  sources.LoadFromFile(Paths.SourcesEnv);
  ASSERT_EQ(sources.Count, 1);
  TWindowPlace stored;
  // Checks the stored text by itself before the second start, which separates a place saved
  // wrongly from one restored wrongly. It must parse back to 233, 171 with size 520 by 410.
  ASSERT_TRUE(ParseWindowPlace(sources.GetName(0), stored)) << "no place kept: " << sources.GetName(0);
  EXPECT_EQ(QRect(stored.Bounds.left, stored.Bounds.top, stored.Bounds.width, stored.Bounds.height), place);

  Start();
  Restore();
  form = formOf();
  ASSERT_NE(form, nullptr) << "the chart came back";
  EXPECT_EQ(form->geometry(), place);
}

}  // namespace
}  // namespace quorin
