/*
 * Brings the program up in two parts and later restores the last session. RunStartup resets the
 * state flags, runs InitializeProgram to load the data and bind the events, then loads the
 * settings and calls FinishStartup, which creates the operators and shows the first table. Windows
 * are reached through StartupHooks, at fixed points between these steps. The globals filled here,
 * with Operators and LoadedData, are what the shutdown later saves and frees. The order matters:
 * index stocks need the database, settings need the index stocks, and event bindings need the
 * operators they point to.
 */
#include "shell/startup.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/_stockdata.h"
#include "analysis/_systemoperator.h"
#include "analysis/_transactionoperator.h"
#include "analysis/tradeevents.h"
#include "market_data/SourceProvider.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/_tslist.h"
#include "market_data/customlists.h"
#include "market_data/dataevents.h"
#include "market_data/dbfilters.h"
#include "market_data/indicatorparams.h"
#include "market_data/indicesthread.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "market_data/setdataevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/sourceevents.h"
#include "market_data/stockdataref.h"
#include "shell/shellservices.h"
#include "shell/updateprovider.h"

namespace quorin {

TCommandLine CommandLine;
std::unique_ptr<TInstanceGuard> InstanceMutex;
TProgramOperators Operators;
TStringList IgnoreList;
TLoadedData LoadedData;
TStartupHooks StartupHooks;

// Defined here because the header only forward-declares the operator classes, and destroying a
// unique_ptr needs the complete type.
TProgramOperators::TProgramOperators() = default;
TProgramOperators::~TProgramOperators() = default;

namespace {

constexpr int RecognizedVersion = 46;
constexpr char ProgramCaption[] = "Quorin : Omvel";

void Pump() {
  StartupHooks.PumpMessages();
}

// Closing is set before the pump, so code run by the messages already sees a program that is
// ending. The text is copied to the status before it is moved into the result.
TStartupResult Fail(std::string error) {
  Closing = true;
  StatusText.Set(error);
  Pump();
  return {false, std::move(error)};
}

// The operation hooks of the analysis operators that stand for events declared in the shell.
void ConnectOperatorEvents() {
  // These hooks raise the global events at call time, so listeners bound later, such as those of
  // the windows, are reached as well.
  Operators.Scan->Events.SourceVisited = [](const TSourceAddress& a, const std::string& c) { OnSourceVisited.Raise(a, c); };
  Operators.Scan->Events.UpdateExplorerMenu = [](const void* sender) { OnUpdateExplorerMenu.Raise(sender); };
  Operators.Reaction->Events.SourceVisited = [](const TSourceAddress& a, const std::string& c) {
    OnSourceVisited.Raise(a, c);
  };
  Operators.Reaction->Events.DownloadRequest = [](const TStockDataRef& ref, std::uint8_t flags,
                                                  const TSourceAddress& source) {
    OnDownloadRequest.Raise(ref, flags, source);
  };

  // The hooks below capture these raw pointers by value. They stay valid until the shutdown
  // replaces the hooks with empty ones, before it frees the operators.
  TReactionOperator* alerts = Operators.Reaction.get();
  TTransactionOperator* orders = Operators.Transaction.get();
  UpdateProviderHooks.AlertsDataArrived = [alerts](const TStockDataRef& ref) { alerts->DataArrived(ref); };
  UpdateProviderHooks.AlertsQuoteArrived = [alerts](std::uint16_t stock, const TIntradayBuffer& buffer) {
    alerts->QuoteArrived(stock, buffer);
  };
  UpdateProviderHooks.AlertsSourceChanged = [alerts] { alerts->SourceChanged(); };
  UpdateProviderHooks.OrdersQuoteArrived = [orders](std::uint16_t stock, const TIntradayBuffer& buffer) {
    orders->QuoteArrived(stock, buffer);
  };
}

// The operator events bound in part 2 (the main window's and the order entry window's come
// through ConnectOperatorWindows).
void BindOperatorEvents() {
  Operators.Fetch->BindEvents();    // OnFetchSnapshot, OnFetchListChanged
  Operators.SetData->BindEvents();  // OnDownloadRequest, OnActivateFilter, OnFilterChanged
  TStreamOperator* streamer = Operators.Stream.get();
  // The operator's pointer is also the owner key of the binding, and the shutdown unbinds with
  // that same pointer.
  OnStreamListChanged.Bind(streamer, [streamer](const void* sender) { streamer->StreamListChanged(sender); });
  TReactionOperator* alerts = Operators.Reaction.get();
  OnEditDefaultReaction.Bind(alerts, [alerts] { alerts->EditDefaultReaction(); });
  // The event passes the options before the stock reference, while GotoLoggedExecution takes them
  // after it, so the last two arguments change places here.
  OnGotoEntry.Bind(alerts, [alerts](const TSourceAddress& a, std::uint8_t mode, std::uint8_t options,
                                    const TStockDataRef& ref) { alerts->GotoLoggedExecution(a, mode, ref, options); });
  TTransactionOperator* orders = Operators.Transaction.get();
  OnOrderEntered.Bind(orders, [orders](std::uint16_t stock, std::int32_t shares, double limit, double stop) {
    orders->OrderEntered(stock, shares, limit, stop);
  });
  ConnectOperatorEvents();
}

void LoadIndexStocks() {
  IndexStocks.Clear();
  for (std::size_t i = 0; i < IndexSymbols.size(); ++i) {
    // IndexChanges may be shorter than the symbol list; symbols past its end have no change value
    // to reset.
    if (i < IndexChanges.size()) IndexChanges[i] = 0.0;
    const int stock = StockIndexOf(*StockDatabase, IndexSymbols[i]);
    IndexStocks.Add(static_cast<std::uint16_t>(stock));  // -1 is stored as 65535: no stock
  }
}

// A damaged table is kept aside, so that the shutdown's save does not take its place unseen.
void LoadReceivedDayTable() {
  std::string error;
  LoadedData.ReceivedDays = LoadReceivedDays(ReceivedDays, Paths.ReceivedDays, &error);
  if (!LoadedData.ReceivedDays) {
    // A successful rename turns the flag back to true, because the shutdown can then write a new
    // file without losing the damaged one. If the rename fails the flag stays false and the file
    // is not overwritten.
    LoadedData.ReceivedDays = RenameFileAt(Paths.ReceivedDays, Paths.ReceivedDays + ".damaged");
    StatusText.Set(error);
    Pump();
  }
}

// A portfolio file that does not read is left as it is: the shutdown then does not save.
void LoadPortfolio() {
  // Deleting a null pointer does nothing, so this serves a first start and a repeated one alike.
  delete Portfolio;
  Portfolio = new TStockPortfolio();
  try {
    Portfolio->LoadFromFile(Paths.PortfolioPrefix);
    LoadedData.Portfolio = true;
  } catch (const std::exception& e) {
    // The portfolio object stays allocated after a failed read, so this flag, not the pointer, is
    // what holds back the save.
    LoadedData.Portfolio = false;
    StatusText.Set(std::string("Portfolio not loaded: ") + e.what());
    Pump();
  }
}

void LoadSourceList(TSourceList& list, const std::string& path) {
  // Cleared before the file test, so a missing file gives an empty list and not the previous
  // contents.
  list.Clear();
  if (!FileExists(path)) return;
  try {
    list.LoadFromFile(path);
  } catch (const std::exception&) {
    // The entries before a damaged line stay; the rest is dropped with the list's next save.
  }
}

void ReplaceLauncher() {
  const std::string waiting = Paths.Launcher + ".tmp";
  if (!FileExists(waiting)) return;
  // The old launcher is removed first to free the name for the rename. Without a waiting ".tmp"
  // file the function has already returned and the launcher is untouched.
  DeleteFileAt(Paths.Launcher);
  RenameFileAt(waiting, Paths.Launcher);
}

void StartIndexThread() {
  if (!StartupHooks.RunIndexThread) return;
  if (!IndicesThread) IndicesThread = std::make_unique<TIndicesThread>();
  // The handler is set before Resume, so the thread's first cycle already has one to call.
  IndicesThread->SetRefreshHandler([](const void* sender) { StartupHooks.IndexCaptionUpdate(sender); });
  IndicesThread->Resume();
}

void InstallServiceHooks() {
  ShellServiceHooks.ShowStatus = [](const std::string& text) { ShowStartupStatus(text); };
  // Services in other layers show text and pump through these hooks, which is why they are
  // installed before the first step of part 1.
  ShellServiceHooks.PumpMessages = Pump;
  // Reads the flag on each call; storing its value here would freeze it at false.
  SettingsHooks.ProgramReady = [] { return ProgramReady.load(); };
  SettingsHooks.ShowStatus = [](const std::string& text) { ShowStartupStatus(text); };
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = UpperCase(args[i]);
    if (arg == "INDIRECT") line.Indirect = true;
    if (arg == "UPD") line.Upd = true;
    if (arg == "UPDATE") {
      line.Update = true;
      line.UpdateFilter = 0;
      int n = 0;
      // A missing or non-numeric parameter leaves 0: "update 7" gives filter 7, "update" alone and
      // "update abc" give 0. The number is not skipped, so the loop looks at it next, where "7"
      // matches no switch. With "update upd" the filter is 0 and Upd is set as well.
      if (i + 1 < args.size() && TryStrToInt(args[i + 1], n)) line.UpdateFilter = n;
    }
  }
  return line;
}

TInstanceCheck CheckSingleInstance(const TCommandLine& line, TInstanceGuard& guard,
                                   std::function<void()> onBringToFront) {
  // Only the answer Running leads further; a guard that was acquired or could not be had lets the
  // program run.
  if (guard.Acquire(std::move(onBringToFront)) != TInstanceGuard::TAcquire::Running) return TInstanceCheck::Run;
  if (line.Indirect) return TInstanceCheck::Run;
  // Reached only by a second start without "indirect", so an indirect one never disturbs the
  // running window.
  guard.SignalRunning();
  return TInstanceCheck::EndSecondStart;
}

void ShowStartupStatus(const std::string& text) {
  StatusText.Set(text);
  Pump();
}

TStartupResult InitializeProgram() {
  // The Preferences read this flag: nothing they change may be applied half way through.
  StartupPart1Running = true;
  // A local object clears the flag in its destructor, so each return below, including those
  // through Fail, ends part 1 properly.
  struct TPart1Done {
    ~TPart1Done() { StartupPart1Running = false; }
  } part1Done;
  InstallServiceHooks();
  ShowStartupStatus("Initializing File Structure");
  SetupPaths(true);
  ShowStartupStatus("Preparing indices lists");
  std::string error;
  // Index and sector lists that do not load only show a status text and start-up goes on, unlike
  // the failures below, which end it.
  if (!PrepareIndexLists(&error)) ShowStartupStatus(error);
  if (!LoadSectorLists(&error)) ShowStartupStatus(error);

  ShowStartupStatus("Initializing Database");
  try {
    LoadIndexLists();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (!StockDatabase) StockDatabase = NewStockDatabase();
  // Tested apart from the load, so a missing file gets its own message with the path.
  if (!FileExists(Paths.Fund)) return Fail("The stock database " + Paths.Fund + " is missing");
  try {
    LoadStockDatabase(*StockDatabase, Paths.Fund);
  } catch (const std::exception& e) {
    return Fail(std::string("The stock database could not be loaded: ") + e.what());
  }
  // Set only after the load returned without throwing. SaveBackgroundDatabase relies on it to
  // leave the stored file alone otherwise.
  LoadedData.Database = true;
  // Looks the index symbols up in the database, so it cannot move above the load.
  LoadIndexStocks();
  LoadReceivedDayTable();
  LoadPortfolio();

  InitializeEvents();
  InitializeStreaming();
  // From here on a close is carried out and no longer ignored, since the stored tables are loaded
  // and the events bound.
  Starting = false;

  DeleteFileAt(Paths.Log);
  if (const std::string bad = LoadIndicatorSettings(Paths.IndicatorsConfig, Paths.IndicatorsDefault); !bad.empty())
    ShowStartupStatus(bad);
  IgnoreList = FileExists(Paths.IgnoreList) ? LoadLines(Paths.IgnoreList) : TStringList{};
  SharedSources.DragList.Init();
  SharedSources.SourceClipboard.Init();

  ShowStartupStatus("Initializing Indicator, Conditional and Column Terminologies");
  CreateSymbolLists();
  InitIndicatorNames();
  InitColumnTitles();
  InitConditionPhrases();
  // Both caches are emptied before DataInitialised is set, so no one who waits for that flag finds
  // older entries.
  ClearOHLCCache();
  ClearSeriesCache();
  DataInitialised = true;
  return {};
}

void InitializeEvents() {
  ShowStartupStatus("Initializing Events");
  BindHubEvents();
  StartupHooks.BindWindowEvents();
}

void InitializeStreaming() {
  ShowStartupStatus("Initializing Streaming Quotes");
  if (!QuotesBuffer) QuotesBuffer = new TQuotesBuffer();
  // These lists hold what the last session streamed and fetched. ActiveSecondTimerTimer empties
  // them again if their operators are not running by then.
  LoadSourceList(StreamerSources, Paths.BufferStem + "q");
  // Taken after the streamer's list is read, since it guards only the fetcher's.
  std::lock_guard lock(FetcherSourcesLock);
  LoadSourceList(FetcherSources, Paths.BufferStem + "y");
}

void InitializeSources() {
  ShowStartupStatus("Initializing Dynamic Source Structure");
  Operators.CustomList = std::make_unique<TCustomListOperator>();
  Operators.Scan = std::make_unique<TScanOperator>();
  Operators.SetData = std::make_unique<TSetDataOperator>();
  Operators.WasteBasket = std::make_unique<TWasteBasketOperator>();
  Operators.Reaction = std::make_unique<TReactionOperator>();
  // Built on the global StreamerSources list, which InitializeStreaming has filled in part 1.
  Operators.Stream = std::make_unique<TStreamOperator>(StreamerSources);
  Operators.Fetch = std::make_unique<TFetchOperator>();
  Operators.Transaction = std::make_unique<TTransactionOperator>();
  Operators.System = std::make_unique<TSystemOperator>();
  // Registered only once all nine exist, so a lookup through the table cannot meet a partly
  // created set.
  RegisterOperator(TOperatorKind::CustomList, Operators.CustomList.get());
  RegisterOperator(TOperatorKind::Scan, Operators.Scan.get());
  RegisterOperator(TOperatorKind::SetData, Operators.SetData.get());
  RegisterOperator(TOperatorKind::WasteBasket, Operators.WasteBasket.get());
  RegisterOperator(TOperatorKind::Reaction, Operators.Reaction.get());
  RegisterOperator(TOperatorKind::Stream, Operators.Stream.get());
  RegisterOperator(TOperatorKind::Fetch, Operators.Fetch.get());
  RegisterOperator(TOperatorKind::Transaction, Operators.Transaction.get());
  RegisterOperator(TOperatorKind::System, Operators.System.get());

  // Uses the operators without null checks, so it has to follow their creation. The window hooks
  // come after it.
  BindOperatorEvents();
  StartupHooks.ConnectOperatorWindows();

  // Emptied first, so a second call does not add the same actions again.
  StartStopActions.Clear();
  for (std::uint16_t action : {4, 8, 22, 24, 36}) StartStopActions.Add(action);
  // Root 9 holds the copy behind the source clipboard, which does not outlive a run.
  try {
    // An error from the delete is dropped, and the shared clipboard address is cleared below in
    // either case.
    TSourceAddress clipboard = ClipboardRoot();
    DeleteSource(clipboard, true);
  } catch (const std::exception&) {
  }
  ClearSource(SharedSources.ClipboardSource);
  // Runs after the registrations, so the table names the new operators; ReleaseOperators calls it
  // again once they are gone.
  FillSourceKinds();

  ShowStartupStatus("Initializing Dynamic Source Management");
  StartupHooks.CreateExplorers();
}

void FinishStartup() {
  InitializeSources();

  // A stamp that differs from the remembered one means stored lists still refer to the older
  // database. They are remapped before the index thread starts and before any stored source is
  // shown.
  if (UpdateOldDBAge != StockDatabase->Stamp) {
    ShowStartupStatus("Shifting coordinates to new database");
    RemapStoredLists(UpdateOldDBAge);
  }
  ReplaceLauncher();
  StartIndexThread();
  StartupHooks.SetMainTitle();
  if (ShowTutorial) StartupHooks.ShowHelp("html/0descr.htm");
  ShowStartupStatus("Program Ready");

  // Keeps the splash visible for at least 700 ms of pauses, 70 times 10, with a pump before each
  // so the windows still respond.
  for (int i = 0; i < 70; ++i) {
    Pump();
    StartupHooks.Pause(10);
  }
  // Set before the main window is shown, and read by the settings code through the hook
  // InstallServiceHooks placed.
  ProgramReady = true;
  Pump();
  StartupHooks.ShowMainWindow();

  OnActiveFilterChanged.Raise(ActiveFilter);
  if (UpdateRecognized != RecognizedVersion) {
    // The value in memory changes even if the write below fails; the failure is dropped and the
    // start goes on.
    UpdateRecognized = RecognizedVersion;
    if (SettingsIni) {
      try {
        SettingsIni->WriteInteger("Update", "Recognized", RecognizedVersion);
      } catch (const std::exception&) {
      }
    }
  }
  if (!UpdateMessages.empty())
    StartupHooks.ShowMessage(UpdateMessages, std::string(ProgramCaption) + " " + DateToText(MarketDate()));
  StartupHooks.StartRestoreTimer();

  // Depth 0 means no source was stored, so the table opens on child 2 of the active filter.
  if (OpenSource.Depth == 0) OpenSource = ChildSource(ActiveFilter, 2);
  OnShowSource.Raise(OpenSource, smTable, 1, TStockDataRef{});  // no stock, no timeframe
  // A stored list too long for a table opens none (its status text says so): the main table
  // then shows the active filter's filtered database, so that a start never lacks one.
  const TSourceAddress filtered = ChildSource(ActiveFilter, 2);
  // The second test keeps the same source from being raised twice when the filtered database was
  // already the one tried.
  if (!StartupHooks.MainTableOpened() && !SameSource(OpenSource, filtered)) {
    OpenSource = filtered;
    OnShowSource.Raise(OpenSource, smTable, 1, TStockDataRef{});
  }
  StartupHooks.DockMainTable();
  StartupFinished = true;
}

TStartupResult RunStartup(const TCommandLine& line) {
  // Kept in the global because the "update" switch is acted on much later, by the restore timer.
  CommandLine = line;
  ProgramReady = false;
  StartupFinished = false;
  DataInitialised = false;
  Closing = false;
  DownloadsClosing = false;
  // Set before the first window exists, so a close arriving during part 1 is ignored by
  // RunShutdown.
  Starting = true;
  LoadedData = {};
  StartupHooks.CreateWindows(TWindowGroup::MainWindow);
  StartupHooks.CreateWindows(TWindowGroup::Splash);
  TStartupResult result = InitializeProgram();
  // On failure the remaining window groups and the operators are never created.
  if (!result.Ok) return result;
  StartupHooks.CreateWindows(TWindowGroup::AfterData);

  ShowStartupStatus("Loading General Program Settings");
  try {
    // Takes the index stocks, so it can only run after InitializeProgram has filled them.
    LoadSettings(IndexStocks);
  } catch (const std::exception& e) {
    // The globals are all set; only a write-back failed.
    ShowStartupStatus(e.what());
  }
  StartupHooks.CreateWindows(TWindowGroup::AfterSettings);
  FinishStartup();
  return result;
}

void ActiveSecondTimerTimer() {
  // The timer may fire after a close has begun; restoring then would start work on operators about
  // to be freed.
  if (Closing) return;
  if (AutoReopenWindows) StartupHooks.RestoreEnvironment();
  ShowStartupStatus("Loaded Environment");
  if (AutoRestartOperations) StartupHooks.RestartOperations();

  // Tested after the operations were restarted: a streamer that is running again keeps its list,
  // an idle one has it emptied.
  if (Operators.Stream && !(Operators.Stream->GetState(TStreamOperator::StreamerRoot()) & StateBusy))
    StreamerSources.Clear();
  if (Operators.Fetch && !(Operators.Fetch->GetState(TFetchOperator::FetcherRoot()) & StateBusy)) {
    std::lock_guard lock(FetcherSourcesLock);
    FetcherSources.Clear();
  }

  if (CommandLine.Update && Operators.SetData) {
    try {
      // Filters sit below child 0 of the set-data root, so "update 3" starts child 3 of that node.
      const TSourceAddress filters = ChildSource(Operators.SetData->Root(), 0);
      Operators.SetData->Start(ChildSource(filters, CommandLine.UpdateFilter));
      // Armed only if Start did not throw, so a bad filter number leaves the program open without
      // a close timer.
      StartupHooks.ArmCloseTimer();
    } catch (const ESourceError& e) {
      // A filter number no node can have: nothing to update, and the program stays open.
      ShowStartupStatus(e.what());
    }
  }
}

void RestartOperations() {
  if (!FileExists(Paths.Operations)) return;
  TSourceList stored;
  LoadSourceList(stored, Paths.Operations);
  for (int i = 0; i < stored.Count; ++i) {
    const TSourceAddress address = stored.GetAddress(i);
    TSourceAddress root = ClearedSource();
    root.Path[0] = address.Path[0];
    // The stored root is checked against the table size before the lookup, as a damaged file may
    // hold a number with no root.
    TSourceOperator* op = address.Path[0] < RootKinds.size() ? SourceNodeOf(root).Operator : nullptr;
    if (op == nullptr) continue;
    try {
      // Starts the whole stored address, not just the root, so the operator resumes on the source
      // SaveOperations recorded.
      op->Start(address);
    } catch (const ESourceError& e) {
      // A node deleted since the last run: the other operations still start.
      ShowStartupStatus(e.what());
    }
  }
}

}  // namespace quorin
