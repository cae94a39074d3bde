/*
 * Takes the running program down in a fixed order, driven by RunShutdown. What runs and what is
 * shown is recorded before the closing flags are set; then the windows close, the operators are
 * halted, waited for and freed, and the stored data is saved and deleted. The steps go through a
 * trap that reports an error and lets the sequence go on. LoadedData, filled at start-up, decides
 * which tables may be written back. Recording must come before halting, since a halted operator is
 * no longer busy, and the operators must go before the lists and the database.
 */
#include "shell/shutdown.h"

#include <exception>

#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/_systemoperator.h"
#include "analysis/_transactionoperator.h"
#include "analysis/tradeevents.h"
#include "market_data/SourceProvider.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/_tslist.h"
#include "market_data/customlists.h"
#include "market_data/dataevents.h"
#include "market_data/indicesthread.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/stockdataref.h"
#include "platform/executor.h"
#include "shell/startup.h"
#include "shell/updateprovider.h"

namespace quorin {

TShutdownHooks ShutdownHooks;

namespace {

void Pump() {
  ShutdownHooks.PumpMessages();
}

void Status(const std::string& text) {
  // The text is set before the pump, so the messages handled there already see the new status.
  StatusText.Set(text);
  Pump();
}

// One step in its own trap: whatever it throws ends only this step.
template <class F>
void Step(const char* name, F&& f) {
  // Both handlers are needed: the second takes thrown values not derived from std::exception,
  // which would otherwise end the whole shutdown.
  try {
    f();
  } catch (const std::exception& e) {
    ShutdownHooks.StepFailed(name, e.what());
  } catch (...) {
    ShutdownHooks.StepFailed(name, "unknown error");
  }
}

template <class F>
void Hook(const char* name, const F& hook) {
  // The hook is called inside the lambda, so an error from the call itself is reported under this
  // name too.
  Step(name, [&] { hook(); });
}

// A null operator counts as idle, which lets the halting and the waiting code pass operators that
// were never created.
bool Busy(TSourceOperator* op, const TSourceAddress& own) { return op && (op->GetState(own) & StateBusy) != 0; }

void HaltWhenRunning(TSourceOperator* op, const TSourceAddress& own, const TSourceAddress& cleared) {
  if (Busy(op, own)) op->Halt(cleared);
}

template <class Op>
void Free(std::unique_ptr<Op>& op, TOperatorKind kind) {
  // The registration goes first, so the operator table never points at a destroyed object.
  RegisterOperator(kind, nullptr);
  op.reset();
}

void SaveBufferLists() {
  // The suffixes "q" and "y" must match those in InitializeStreaming, which reads both lists back
  // at the next start.
  StreamerSources.SaveToFile(Paths.BufferStem + "q");
  std::lock_guard lock(FetcherSourcesLock);
  FetcherSources.SaveToFile(Paths.BufferStem + "y");
}

void BroadcastClosingRequest() {
  Status("Broadcasting closing request");
  Hook("SaveEnvironment", ShutdownHooks.SaveEnvironment);
  Hook("ShrinkMainWindow", ShutdownHooks.ShrinkMainWindow);
  Step("SaveBufferLists", SaveBufferLists);
  Step("CloseSettings", CloseSettings);  // closes the preferences window, saves, frees the file
  Hook("CloseToolWindows", ShutdownHooks.CloseToolWindows);
  Hook("FreeExplorers", ShutdownHooks.FreeExplorers);
  Hook("CloseChartWindows", ShutdownHooks.CloseChartWindows);
  Hook("CloseTableWindows", ShutdownHooks.CloseTableWindows);
  Hook("HideOtherWindows", ShutdownHooks.HideOtherWindows);
}

void StopOperationEngines() {
  Status("Stopping Operation Engines");
  HaltOperators();
}

// The slots the operators hold, so that no raise reaches a freed operator.
void UnbindOperatorEvents() {
  // Each slot is found by the same operator pointer that BindOperatorEvents bound it with, so this
  // has to run while the operators still exist.
  OnStreamListChanged.UnbindFrom(Operators.Stream.get());
  OnEditDefaultReaction.UnbindFrom(Operators.Reaction.get());
  OnGotoEntry.UnbindFrom(Operators.Reaction.get());
  OnOrderEntered.UnbindFrom(Operators.Transaction.get());
  // The alerts and orders are gone with their operators: what still arrives reaches none.
  UpdateProviderHooks.AlertsDataArrived = [](const TStockDataRef&) {};
  UpdateProviderHooks.AlertsQuoteArrived = [](std::uint16_t, const TIntradayBuffer&) {};
  UpdateProviderHooks.AlertsSourceChanged = [] {};
  UpdateProviderHooks.OrdersQuoteArrived = [](std::uint16_t, const TIntradayBuffer&) {};
}

void FreeResources() {
  Status("Freeing Resources");
  // Written before the clear below, and in its own trap, so a failed write still lets the lists be
  // emptied.
  Step("SaveIgnoreList", [] { SaveLines(Paths.IgnoreList, IgnoreList); });
  IgnoreList.clear();
  IndexLists.clear();
  SectorNames.clear();
  IndustryNames.clear();
  StreamerSources.Clear();
  // Held to the end of the function; it guards the fetcher's list, not the lists cleared above.
  std::lock_guard lock(FetcherSourcesLock);
  FetcherSources.Clear();
}

void SaveBackgroundDatabase() {
  Status("Saving Background Database...");
  // A database that never loaded is not written over the stored one.
  Step("SaveDatabase", [] {
    if (StockDatabase && LoadedData.Database) SaveStockDatabase(*StockDatabase, Paths.Fund);
  });
  Step("SaveReceivedDays", [] {
    // The flag is also true when a damaged file was renamed at start-up, so a new table may then
    // take the old name.
    if (LoadedData.ReceivedDays) SaveReceivedDays(ReceivedDays, Paths.ReceivedDays);
  });
  // Outside the step on purpose of order: the save has finished or failed by now, and the database
  // is deleted either way.
  delete StockDatabase;
  StockDatabase = nullptr;
  Step("SavePortfolio", [] {
    if (Portfolio && LoadedData.Portfolio) Portfolio->SaveToFile(Paths.PortfolioPrefix);
  });
  delete Portfolio;
  Portfolio = nullptr;
}

}  // namespace

void HaltOperators() {
  // The shared current source is emptied as well, and the copy taken from it is the address each
  // Halt receives.
  ClearSource(SharedSources.CurrentSource);
  const TSourceAddress cleared = SharedSources.CurrentSource;
  Step("HaltOperators", [&] {
    HaltWhenRunning(Operators.Stream.get(), TStreamOperator::StreamerRoot(), cleared);
    HaltWhenRunning(Operators.Fetch.get(), TFetchOperator::FetcherRoot(), cleared);
    HaltWhenRunning(Operators.Scan.get(), TScanOperator::ScansRoot(), cleared);
    // Root() is called on the operator before HaltWhenRunning can test for null, so the check has
    // to stand here. The roots above are static and need none.
    if (Operators.SetData) HaltWhenRunning(Operators.SetData.get(), Operators.SetData->Root(), cleared);
    if (Operators.System) HaltWhenRunning(Operators.System.get(), Operators.System->Root(), cleared);
  });
  Step("StopIndexThread", [] {
    if (IndicesThread) IndicesThread->Terminate();
  });
}

void SaveOperations() {
  TSourceList running;
  for (int root = 0; root < static_cast<int>(RootKinds.size()); ++root) {
    TSourceAddress address = ClearedSource();
    address.Path[0] = static_cast<std::uint8_t>(root);
    // Only the first path element is set, so this looks up the root's own node. With root 3 the
    // address is a cleared one whose Path[0] is 3.
    TSourceOperator* op = SourceNodeOf(address).Operator;
    if (op == nullptr) continue;
    TSourceAddress active = ClearedSource();
    op->GetActiveSource(active);
    // The state is asked for the active source, not the root, and that source is what
    // RestartOperations later passes to Start.
    if (op->GetState(active) & StateBusy) running.Add(active, 0, "");
  }
  running.SaveToFile(Paths.Operations);
}

void ReleaseOperators() {
  auto waitIdle = [](TSourceOperator* op, const TSourceAddress& own) {
    // The condition captures the operator, so it must stay alive until the wait returns. All waits
    // therefore finish before the first Free.
    if (op) MainThreadExecutor::Instance().WaitUntil([&] { return !Busy(op, own); });
  };
  waitIdle(Operators.Stream.get(), TStreamOperator::StreamerRoot());
  waitIdle(Operators.Fetch.get(), TFetchOperator::FetcherRoot());
  if (Operators.SetData) waitIdle(Operators.SetData.get(), Operators.SetData->Root());
  waitIdle(Operators.Scan.get(), TScanOperator::ScansRoot());
  if (Operators.System) waitIdle(Operators.System.get(), Operators.System->Root());

  // The event handlers and provider hooks hold raw operator pointers; a raise after the frees
  // below would use a dead object.
  UnbindOperatorEvents();
  Free(Operators.Fetch, TOperatorKind::Fetch);
  Free(Operators.Stream, TOperatorKind::Stream);
  Free(Operators.SetData, TOperatorKind::SetData);
  Free(Operators.CustomList, TOperatorKind::CustomList);
  Free(Operators.Scan, TOperatorKind::Scan);
  Free(Operators.WasteBasket, TOperatorKind::WasteBasket);
  Free(Operators.Reaction, TOperatorKind::Reaction);
  Free(Operators.Transaction, TOperatorKind::Transaction);
  Free(Operators.System, TOperatorKind::System);
  FillSourceKinds();  // the table no longer names the freed operators
}

TCloseResult RunShutdown() {
  // Starting stays true until InitializeProgram has loaded the data and bound the events, and also
  // after it fails, so nothing half loaded is saved.
  if (Starting) return TCloseResult::Ignored;
  // Handling messages during the later steps may bring a second close; it gets a text and returns
  // without running any step twice.
  if (Closing) {
    StatusText.Set("Already shutting down...");
    return TCloseResult::AlreadyClosing;
  }
  Hook("ClearCaptionText", ShutdownHooks.ClearCaptionText);
  Hook("SaveOperations", ShutdownHooks.SaveOperations);
  Step("OpenSource", [] {
    TSourceAddress source;
    // A local address is filled first, so OpenSource keeps its value when there is no main table.
    // This has to happen before the table windows close.
    if (ShutdownHooks.MainTableSource(source)) OpenSource = source;
  });
  // From here ActiveSecondTimerTimer returns at once, so a late restore cannot reopen windows or
  // restart operations.
  Closing = true;
  DownloadsClosing = true;

  BroadcastClosingRequest();
  StopOperationEngines();
  Status("Releasing Operation Engines");
  Step("ReleaseOperators", ReleaseOperators);
  Step("FreeIndexThread", [] { IndicesThread.reset(); });
  Step("FreeResources", FreeResources);
  SaveBackgroundDatabase();
  Status("Disposed of Background Database");
  UnbindHubEvents();
  FreeSymbolLists();
  Status("Closed Open Data");
  return TCloseResult::Closed;
}

}  // namespace quorin
