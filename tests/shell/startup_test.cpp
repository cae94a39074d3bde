/*
 * Runs the start and shutdown sequences against a temporary copy of the shipped data and checks
 * the order of the steps, the globals they leave and the files on disk. Window work is replaced
 * through the hook globals, which the fixture fills before a test and clears afterwards because
 * they outlive it. Status texts flow from StatusText through the PumpMessages hooks into
 * statuses_, created window groups into windows_, sources sent to the main table into shown_, and
 * names of failed shutdown steps into failed_. Tests then compare these records with the expected
 * course. Command line parsing and the instance lock are tested without the fixture.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/_systemoperator.h"
#include "analysis/_transactionoperator.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/customlists.h"
#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/sourcelists.h"
#include "platform/executor.h"
#include "platform/scheduler.h"
#include "shell/shellservices.h"
#include "shell/shutdown.h"
#include "shell/updateprovider.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// A program root laid out from the shipped files, started and shut down through the hooks.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the program root moves to the copy, so that TearDown can put back the paths the
    // process had before.
    savedPaths_ = Paths;
    // The Configuration folder is not copied, so a test that needs a file there first creates the
    // folder. The temporary path has to end in a separator, because the folder name is appended to
    // it directly.
    for (const char* folder : {"Data", "Indices", "Groups"})
      fs::copy(std::string(QUORIN_ROOT_DIR) + "/" + folder, root_.Path() + folder, fs::copy_options::recursive);
    SetProgramRoot(root_.Path());
    // The window pieces of the sequence do nothing here; tests that look at one set it.
    for (auto* seam : {&StartupHooks.BindWindowEvents, &StartupHooks.ConnectOperatorWindows,
                       &StartupHooks.CreateExplorers, &StartupHooks.SetMainTitle, &StartupHooks.ShowMainWindow,
                       &StartupHooks.DockMainTable, &StartupHooks.StartRestoreTimer,
                       &StartupHooks.RestoreEnvironment, &StartupHooks.ArmCloseTimer})
      *seam = [] {};
    StartupHooks.ShowHelp = [](const std::string&) {};
    StartupHooks.ShowMessage = [](const std::string&, const std::string&) {};
    // Answering true lets start-up settle for the first source it shows. A test that answers false
    // sees a second source being shown.
    StartupHooks.MainTableOpened = [] { return true; };
    StartupHooks.IndexCaptionUpdate = [](const void*) {};
    // The real function is used here, as with SaveOperations below, so a full start and shutdown
    // also pass through the stored operations list.
    StartupHooks.RestartOperations = RestartOperations;
    for (auto* seam : {&ShutdownHooks.ClearCaptionText, &ShutdownHooks.SaveEnvironment,
                       &ShutdownHooks.ShrinkMainWindow, &ShutdownHooks.CloseToolWindows, &ShutdownHooks.FreeExplorers,
                       &ShutdownHooks.CloseChartWindows, &ShutdownHooks.CloseTableWindows,
                       &ShutdownHooks.HideOtherWindows})
      *seam = [] {};
    ShutdownHooks.SaveOperations = SaveOperations;
    // False reports that no main table source exists, and the address passed in stays untouched.
    ShutdownHooks.MainTableSource = [](TSourceAddress&) { return false; };
    // No explorer and no save dialog here: the hub reaches neither.
    UpdateProviderHooks.ExplorerExists = [](int) { return false; };
    UpdateProviderHooks.SaveDialogVisible = [] { return false; };
    UpdateProviderHooks.ActiveWindow = [] { return TActiveWindowKind::Other; };
    UpdateProviderHooks.TableApplyChange = [](const TSourceAddress&, std::uint8_t, const TFixedWordList&) {};
    StartupHooks.CreateWindows = [this](TWindowGroup g) { windows_.push_back(g); };
    // A status text is recorded only if the sequence pumps messages while the text is waiting, so
    // the pumps are the points at which the tests can observe progress.
    StartupHooks.PumpMessages = [this] { TakeStatus(); };
    StartupHooks.Pause = [](int) {};
    // Without the index thread a test can edit StockDatabase after start-up and expect its value
    // to be the one that is saved.
    StartupHooks.RunIndexThread = false;
    // The handler captures the fixture, so TearDown has to unbind it before the fixture goes away.
    OnShowSource.Bind(this, [this](const TSourceAddress& a, std::uint8_t mode, std::uint8_t options,
                                   const TStockDataRef&) {
      shown_.push_back(a);
      showMode_ = mode;
      showOptions_ = options;
    });
    ShutdownHooks.PumpMessages = [this] { TakeStatus(); };
    // Just the step name is kept, which lets tests compare the failures as a plain ordered list
    // without depending on the error wording.
    ShutdownHooks.StepFailed = [this](const std::string& step, const std::string&) { failed_.push_back(step); };
  }
  void TearDown() override {
    // A test that shut down itself, or whose start failed, has already set Closing. Otherwise
    // shutdown runs now, while the hooks it calls are still filled.
    if (!Closing) RunShutdown();
    // Operator kinds are numbered 1 to 9. Registering null drops the pointers, and the kinds are
    // filled again afterwards so that they match the empty registry.
    for (int k = 1; k <= 9; ++k) RegisterOperator(static_cast<TOperatorKind>(k), nullptr);
    FillSourceKinds();
    FreeSymbolLists();
    UnbindHubEvents();
    OnShowSource.Unbind();
    // After a completed shutdown this pointer is already null, and deleting null does nothing. It
    // is set to null so that the next test cannot see a freed database.
    delete StockDatabase;
    StockDatabase = nullptr;
    delete Portfolio;
    Portfolio = nullptr;
    SettingsIni.reset();
    // Assigning empty hooks also destroys the lambdas that captured this fixture.
    StartupHooks = {};
    ShutdownHooks = {};
    UpdateProviderHooks = {};
    ShellServiceHooks = {};
    SettingsHooks = {};
    ResetSettingsGlobals();
    Starting = DataInitialised = ProgramReady = StartupFinished = false;
    Closing = DownloadsClosing = false;
    StatusText.Set("");
    SetProgramRoot("");
    // Restored after SetProgramRoot, so that the saved values are the ones that remain.
    Paths = savedPaths_;
  }

  void TakeStatus() {
    // Take empties the holder, so a pump with no new text since the last one yields an empty
    // string and adds no entry.
    std::string text = StatusText.Take();
    if (!text.empty()) statuses_.push_back(text);
  }
  // The texts appear in this order (others may come between them).
  void ExpectInOrder(const std::vector<std::string>& expected) {
    // The search moves forward only. With recorded texts A, B, C the expectation A, C passes,
    // while C, A fails because nothing from C onwards equals A. A failed ASSERT leaves this helper
    // but not the calling test, which goes on to its next check.
    auto at = statuses_.begin();
    for (const std::string& text : expected) {
      at = std::find(at, statuses_.end(), text);
      ASSERT_NE(at, statuses_.end()) << "missing or out of order: " << text;
    }
  }
  // Takes a path relative to the program root, without a leading separator.
  std::string File(const std::string& relative) { return root_.Path() + relative; }

  test::TempDir root_;
  TManualScheduler scheduler_;
  // Declared after scheduler_ because it refers to it: members are destroyed in reverse order, so
  // the scope ends while the scheduler still exists.
  TScopedScheduler scopedScheduler_{scheduler_};
  TPaths savedPaths_;
  std::vector<TWindowGroup> windows_;
  std::vector<std::string> statuses_;
  std::vector<std::string> failed_;
  std::vector<TSourceAddress> shown_;
  std::uint8_t showMode_ = 0, showOptions_ = 0;
};

// Each case lists the parameters and the complete parse result, so a switch that sets a flag it
// should not set fails too.
TEST(CommandLineTest, SwitchesAreWholeParametersInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    bool indirect, update, upd;
    int filter;
  };
  // The filter is the number that follows the update switch: "UPDATE", "3" gives 3, while "x" or
  // no further parameter gives 0. The shorter "upd" sets its own flag and leaves Update false, and
  // longer words such as "updates" match nothing.
  const std::vector<Case> cases = {
      {{}, false, false, false, 0},
      {{"Indirect"}, true, false, false, 0},
      {{"UPDATE", "3"}, false, true, false, 3},
      {{"update", "x"}, false, true, false, 0},
      {{"update"}, false, true, false, 0},
      {{"upd"}, false, false, true, 0},
      {{"indirectly", "updates"}, false, false, false, 0},
  };
  for (const Case& c : cases) {
    // The first parameter labels the case. The empty case needs its own label, since it has no
    // element 0 to read.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.Indirect, c.indirect);
    EXPECT_EQ(line.Update, c.update);
    EXPECT_EQ(line.Upd, c.upd);
    EXPECT_EQ(line.UpdateFilter, c.filter);
  }
}

TEST(SingleInstanceTest, ASecondStartBringsTheFirstToTheFrontUnlessIndirect) {
  test::TempDir dir;
  // The guards in this test compete because they are given the same name and the same folder.
  TInstanceGuard first("QuorinTest", dir.Path());
  int raised = 0;
  ASSERT_EQ(CheckSingleInstance({}, first, [&] { ++raised; }), TInstanceCheck::Run);

  TInstanceGuard second("QuorinTest", dir.Path());
  EXPECT_EQ(CheckSingleInstance({}, second, [] {}), TInstanceCheck::EndSecondStart);
  // The first start's callback is expected on the main thread, so the queue is drained before the
  // counter is read.
  MainThreadExecutor::Instance().Drain();
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(second.Held());

  TCommandLine indirect;
  // An indirect start may run beside the first one: it gets Run without holding the lock, and the
  // first start's callback is not called again, so the counter stays at 1.
  indirect.Indirect = true;
  TInstanceGuard third("QuorinTest", dir.Path());
  EXPECT_EQ(CheckSingleInstance(indirect, third, [] {}), TInstanceCheck::Run);
  MainThreadExecutor::Instance().Drain();
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(third.Held());
}

TEST(SingleInstanceTest, TheLockEndsWithItsHolder) {
  test::TempDir dir;
  {
    // The inner block ends this guard's life before the next one asks for the lock, which is what
    // has to free it.
    TInstanceGuard first("QuorinTest", dir.Path());
    ASSERT_EQ(first.Acquire({}), TInstanceGuard::TAcquire::Acquired);
  }
  TInstanceGuard next("QuorinTest", dir.Path());
  EXPECT_EQ(next.Acquire({}), TInstanceGuard::TAcquire::Acquired);
  EXPECT_TRUE(next.Held());
}

// Checks a plain start from the shipped files: status order, window groups, state flags, loaded
// data, operators and the source first shown.
TEST_F(StartupTest, StartRunsEveryStepInOrderAndLeavesTheDataLoaded) {
  const TStartupResult result = RunStartup({});
  ASSERT_TRUE(result.Ok) << result.Error;
  ExpectInOrder({"Initializing File Structure", "Preparing indices lists", "Initializing Database",
                 "Initializing Events", "Initializing Streaming Quotes",
                 "Initializing Indicator, Conditional and Column Terminologies", "Loading General Program Settings",
                 "Initializing Dynamic Source Structure", "Initializing Dynamic Source Management", "Program Ready"});
  // Compared as a whole, so a group created twice, too early or not at all fails.
  EXPECT_EQ(windows_, (std::vector<TWindowGroup>{TWindowGroup::MainWindow, TWindowGroup::Splash,
                                                 TWindowGroup::AfterData, TWindowGroup::AfterSettings}));
  EXPECT_FALSE(Starting);
  EXPECT_TRUE(DataInitialised);
  EXPECT_TRUE(ProgramReady);
  EXPECT_TRUE(StartupFinished);
  ASSERT_NE(StockDatabase, nullptr);
  // This is the index of the last stock, so 0 already means that one stock was loaded.
  EXPECT_GE(LastStockIndex(*StockDatabase), 0);
  // Equal counts mean that the index symbols were matched to stocks in the database without one
  // being left out.
  EXPECT_EQ(IndexStocks.Count, static_cast<int>(IndexSymbols.size()));
  ASSERT_NE(Portfolio, nullptr);
  EXPECT_NE(SettingsIni, nullptr);
  EXPECT_EQ(UpdateRecognized, 46);
  EXPECT_NE(SymbolLists[0], nullptr);

  // The Operators global keeps ownership; these are borrowed pointers paired with the kind under
  // which each one has to be registered.
  const std::vector<std::pair<TOperatorKind, TSourceOperator*>> operators = {
      {TOperatorKind::CustomList, Operators.CustomList.get()},
      {TOperatorKind::Scan, Operators.Scan.get()},
      {TOperatorKind::SetData, Operators.SetData.get()},
      {TOperatorKind::WasteBasket, Operators.WasteBasket.get()},
      {TOperatorKind::Reaction, Operators.Reaction.get()},
      {TOperatorKind::Stream, Operators.Stream.get()},
      {TOperatorKind::Fetch, Operators.Fetch.get()},
      {TOperatorKind::Transaction, Operators.Transaction.get()},
      {TOperatorKind::System, Operators.System.get()},
  };
  for (const auto& [kind, op] : operators) {
    SCOPED_TRACE(static_cast<int>(kind));
    ASSERT_NE(op, nullptr);
    EXPECT_NE(RegisteredOperator(kind), nullptr);
  }
  // The hub holds the change events; the main table opened on the active filter's list.
  EXPECT_EQ(OnStockDataChanged.Object(), &UpdateProviderHooks);
  // The address of the hooks global serves as the identity of the hub's bindings, which is how the
  // test recognises them.
  EXPECT_EQ(OnSourceDeleted.Object(), &UpdateProviderHooks);
  ASSERT_EQ(shown_.size(), 1u);
  // Depth 0 is a root, so a greater depth means that an actual list below a root was shown.
  EXPECT_GT(shown_[0].Depth, 0);
  EXPECT_EQ(showMode_, smTable);
  EXPECT_EQ(showOptions_, 1);
}

// A missing database is fatal to start-up. The test also makes sure that no empty database,
// history or portfolio file appears in its place.
TEST_F(StartupTest, AMissingDatabaseEndsStartUpWithItsErrorAndWritesNothing) {
  fs::remove(File("Data/fund"));
  const TStartupResult result = RunStartup({});
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Error.find("Data/fund"), std::string::npos) << result.Error;
  EXPECT_TRUE(Closing);
  EXPECT_EQ(statuses_.back(), result.Error);
  // The events step follows the database step, so its absence shows that the sequence stopped at
  // the failure.
  EXPECT_EQ(std::find(statuses_.begin(), statuses_.end(), "Initializing Events"), statuses_.end());
  EXPECT_EQ(windows_, (std::vector<TWindowGroup>{TWindowGroup::MainWindow, TWindowGroup::Splash}));
  EXPECT_FALSE(fs::exists(File("Data/fund")));
  EXPECT_FALSE(fs::exists(File("Configuration/hisrece.dat")));
  EXPECT_FALSE(fs::exists(File("Configuration/portfolio_ref")));
}

TEST_F(StartupTest, ShutdownSavesTheDatabasePortfolioAndListsOnceAndOnlyAfterStartUp) {
  // Set by hand to imitate a close request that arrives in the middle of start-up. It has to be
  // ignored in a way that still lets the full start below succeed.
  Starting = true;
  EXPECT_EQ(RunShutdown(), TCloseResult::Ignored);
  ASSERT_TRUE(RunStartup({}).Ok);

  // 123.25 has an exact binary form, so it can be compared for equality after being written and
  // read back.
  StockDatabase->LastBar[0].Close = 123.25f;  // no worker runs that could write it meanwhile
  // The position is edited as a local copy, so it has to be handed back with SetPosition to reach
  // the portfolio.
  TPortfolioPosition position = Portfolio->GetPosition(0);
  position.Shares = 40;
  Portfolio->SetPosition(0, position);
  IgnoreList = {"ABC", "XYZ"};
  // Drops the start-up texts so that the order check below sees shutdown texts alone.
  statuses_.clear();

  EXPECT_EQ(RunShutdown(), TCloseResult::Closed);
  ExpectInOrder({"Broadcasting closing request", "Stopping Operation Engines", "Releasing Operation Engines",
                 "Freeing Resources", "Saving Background Database...", "Disposed of Background Database",
                 "Closed Open Data"});
  EXPECT_TRUE(failed_.empty());
  EXPECT_EQ(StockDatabase, nullptr);
  EXPECT_EQ(Operators.SetData, nullptr);
  EXPECT_EQ(RegisteredOperator(TOperatorKind::SetData), nullptr);

  // A repeated request is answered without running the steps again. Its text is read with Get
  // because no pump has taken it.
  EXPECT_EQ(RunShutdown(), TCloseResult::AlreadyClosing);
  EXPECT_EQ(StatusText.Get(), "Already shutting down...");

  // The global database was freed by the shutdown, so the stored file is read into a fresh one.
  std::unique_ptr<TStockDatabase> saved(NewStockDatabase());
  LoadStockDatabase(*saved, File("Data/fund"));
  EXPECT_EQ(GetLastBar(*saved, 0).Close, 123.25f);
  TStockPortfolio portfolio;
  portfolio.LoadFromFile(Paths.PortfolioPrefix);
  EXPECT_EQ(portfolio.GetPosition(0).Shares, 40);
  EXPECT_EQ(LoadLines(File("Data/ign.list")), (TStringList{"ABC", "XYZ"}));
  EXPECT_TRUE(fs::exists(File("Configuration/hisrece.dat")));
}

TEST_F(StartupTest, AFailingStepEndsOnlyItselfAndLeavesTheStoredFilesIntact) {
  ASSERT_TRUE(RunStartup({}).Ok);
  // The raw bytes are kept for comparison, so even a partial rewrite of the stored database would
  // show.
  const std::string fundBefore = test::ReadFileBytes(File("Data/fund"));
  TPortfolioPosition position = Portfolio->GetPosition(1);
  position.Shares = 7;
  Portfolio->SetPosition(1, position);
  // Two steps throw, one before and one after other work, and the table windows after the second
  // still have to be closed.
  ShutdownHooks.SaveEnvironment = [] { throw std::runtime_error("environment"); };
  ShutdownHooks.CloseChartWindows = [] { throw std::runtime_error("chart"); };
  bool tablesClosed = false;
  ShutdownHooks.CloseTableWindows = [&] { tablesClosed = true; };
  // The database cannot be written where it is told to go.
  Paths.Fund = File("Missing/fund");

  EXPECT_EQ(RunShutdown(), TCloseResult::Closed);
  // The list holds the two throwing hooks and the database save, in the order in which they ran.
  // SaveDatabase fails because its target folder does not exist.
  EXPECT_EQ(failed_, (std::vector<std::string>{"SaveEnvironment", "CloseChartWindows", "SaveDatabase"}));
  EXPECT_TRUE(tablesClosed);
  EXPECT_EQ(test::ReadFileBytes(File("Data/fund")), fundBefore);
  TStockPortfolio portfolio;
  portfolio.LoadFromFile(Paths.PortfolioPrefix);
  // The portfolio is saved even though the database could not be.
  EXPECT_EQ(portfolio.GetPosition(1).Shares, 7);
}

TEST_F(StartupTest, AnUnreadablePortfolioIsNeitherLoadedNorWrittenOver) {
  fs::create_directories(File("Configuration"));
  test::WriteFileBytes(File("Configuration/portfolio_ref"), "not a number\r\n");
  test::WriteFileBytes(File("Configuration/portfolio_sum"), "10;1;0\r\n");
  // Unlike a missing database, an unreadable portfolio does not stop the start.
  ASSERT_TRUE(RunStartup({}).Ok);
  // The flag records that nothing was loaded. Shutdown must then leave the stored file as it is
  // instead of replacing it with an empty portfolio.
  EXPECT_FALSE(LoadedData.Portfolio);
  EXPECT_EQ(RunShutdown(), TCloseResult::Closed);
  EXPECT_EQ(test::ReadFileBytes(File("Configuration/portfolio_ref")), "not a number\r\n");
}


// An operator that reports what the test tells it and records its starts.
class TRecordingOperator : public TSourceOperator {
 public:
  bool Running = false;
  TSourceAddress Active = ClearedSource();
  std::vector<TSourceAddress> Started;
  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  // Busy is reported for the active source alone, and only while Running is set; another address
  // gets 0 even during a run.
  std::uint8_t GetState(TSourceAddress a) override { return Running && SameSource(a, Active) ? StateBusy : 0; }
  std::string GetStatusText() override { return ""; }
  void GetActiveSource(TSourceAddress& a) override { a = Active; }
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress a) override { Started.push_back(a); }
  void Halt(TSourceAddress) override {}
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}
};

// Builds an address from a root index followed by child indices. {1, 0, 2} gives depth 2 with the
// path 1, 0, 2. The list must not be empty, because its depth would wrap round to 255.
TSourceAddress UserNode(std::initializer_list<int> path) {
  TSourceAddress a = ClearedSource();
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  int i = 0;
  for (int p : path) a.Path[i++] = static_cast<std::uint8_t>(p);
  return a;
}

TEST_F(StartupTest, RunningOperationsAreStoredAtShutdownAndStartedAgainAtTheNextStart) {
  ASSERT_TRUE(RunStartup({}).Ok);
  TRecordingOperator scans, systems;
  scans.Active = UserNode({1, 0, 2});
  systems.Active = UserNode({8, 1});
  RegisterOperator(TOperatorKind::Scan, &scans);
  RegisterOperator(TOperatorKind::System, &systems);
  // The kinds are filled again after the registration so that lookups through them find the
  // recorders.
  FillSourceKinds();

  SaveOperations();  // nothing runs: no file
  EXPECT_FALSE(fs::exists(Paths.Operations));

  scans.Running = true;
  SaveOperations();
  TSourceList stored;
  stored.LoadFromFile(Paths.Operations);
  ASSERT_EQ(stored.Count, 1);
  EXPECT_TRUE(SameSource(stored.GetAddress(0), scans.Active));
  EXPECT_EQ(stored.GetValue(0), 0);
  EXPECT_EQ(stored.GetName(0), "");

  // An entry of a root beyond the nine has no operator and is skipped.
  stored.Add(UserNode({9, 0}), 0, "");
  // The valid entry stands after the one that is skipped, so its start below proves that the loop
  // continues past an entry without an operator.
  stored.Add(systems.Active, 0, "");
  stored.SaveToFile(Paths.Operations);
  RestartOperations();
  ASSERT_EQ(scans.Started.size(), 1u);
  EXPECT_TRUE(SameSource(scans.Started[0], scans.Active));
  ASSERT_EQ(systems.Started.size(), 1u);
  EXPECT_TRUE(SameSource(systems.Started[0], systems.Active));

  // The recorders are local to this test. The real operators are put back before it ends, because
  // the shutdown in TearDown would otherwise reach destroyed objects.
  RegisterOperator(TOperatorKind::Scan, Operators.Scan.get());
  RegisterOperator(TOperatorKind::System, Operators.System.get());
  FillSourceKinds();
}

// A stored list that opens no table (10,000 stocks or more) leaves the main table on the
// active filter's filtered database rather than without a main table.
TEST_F(StartupTest, WithoutAMainTableFromTheStoredListTheFilteredDatabaseIsShown) {
  fs::create_directories(File("Configuration"));
  SaveLines(File("Configuration/settings.ini"), {"[General]", "OpenSource=LOC0020003"});
  bool opened = false;
  // The answer stays false throughout, so start-up has to fall back after trying the stored
  // source.
  StartupHooks.MainTableOpened = [&] { return opened; };
  ASSERT_TRUE(RunStartup({}).Ok);
  // The stored source is tried first and the fallback follows, which makes two requests.
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(SourceToText(shown_[0]), "LOC0020003");
  EXPECT_TRUE(SameSource(shown_[1], ChildSource(ActiveFilter, 2)));
  // The remembered open source has to follow the fallback, not keep naming the list that opened no
  // table.
  EXPECT_TRUE(SameSource(OpenSource, ChildSource(ActiveFilter, 2)));
}

}  // namespace
}  // namespace quorin
