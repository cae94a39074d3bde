/*
 * Passes each change event on to the parties it concerns. BindHubEvents ties the handlers to the
 * event slots; they call symbol lists, registered operators and caches directly, and reach
 * windows, alerts and orders through UpdateProviderHooks. NodeExplorer decides which explorer, if
 * one exists, hears about a source. The address of UpdateProviderHooks also serves as the owner
 * key of the bindings, so binding and unbinding must use the same one.
 */
#include "shell/updateprovider.h"

#include <memory>

#include "analysis/_stockdata.h"
#include "market_data/_charting.h"
#include "market_data/_setdataoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/setdataevents.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"

namespace quorin {

TUpdateProviderHooks UpdateProviderHooks;

namespace {

const TUpdateProviderHooks& Hooks() { return UpdateProviderHooks; }

template <class F>
void ForEachListInUse(F&& f) {
  for (tslist* list : SymbolLists)
    if (list && list->Bound) f(*list);
}

// The explorer of a node's root, or -1. Only the user tree has explorers: the first path step
// of a built-in list numbers an index, not a root.
int NodeExplorer(const TSourceAddress& address) {
  if (address.Scope != ssUser) return -1;
  const int root = address.Path[0];
  if (root >= static_cast<int>(RootKinds.size())) return -1;
  return Hooks().ExplorerExists(root) ? root : -1;
}

// Checks the range before asking the hook, because SourceAdded can pass a window number that is no
// root.
bool ExplorerExists(int root) {
  return root >= 0 && root < static_cast<int>(RootKinds.size()) && Hooks().ExplorerExists(root);
}

bool SaveDialogVisible() { return Hooks().SaveDialogVisible(); }

// A missing stream operator counts as not running. Only the StateBusy bit matters; other state
// bits are ignored.
bool StreamerRunsFor(const TSourceAddress& address) {
  TSourceOperator* streamer = RegisteredOperator(TOperatorKind::Stream);
  return streamer && (streamer->GetState(address) & StateBusy) != 0;
}

}  // namespace

void Tupdprovider::SourceContentsChanged(const TSourceAddress& address, std::uint8_t flags,
                                         const TFixedWordList& list) {
  const TSourceAddress source = address;
  auto stocks = std::make_unique<TFixedWordList>(list);
  if (Closing) return;
  // The change takes one of two routes: with cfApply the table hook applies it, otherwise the
  // bound lists that show exactly this source do. The explorer and alert steps below follow either
  // route.
  if (flags & cfApply) {
    Hooks().TableApplyChange(source, flags, *stocks);
  } else {
    ForEachListInUse([&](tslist& l) {
      if (SameSource(l.Source, source)) l.ApplyChange(flags, *stocks);
    });
  }
  // Root 0 is a real root, so the test is >= 0 and only -1 means that there is no explorer.
  if (const int root = NodeExplorer(source); root >= 0)
    Hooks().ExplorerContentsChanged(root, source, flags, *stocks);
  if (flags & cfAlerts) Hooks().AlertsSourceChanged();
}

void Tupdprovider::SourceDeleted(const TSourceAddress& address) {
  // The shift at the end changes list addresses, and the reference may belong to one of them; the
  // copy keeps naming the deleted node throughout.
  const TSourceAddress source = address;
  if (const int root = NodeExplorer(source); root >= 0) {
    Hooks().ExplorerRemoveNode(root, source);
    // The save dialog follows root 0 alone, and is told only while that root has an explorer.
    if (root == 0 && SaveDialogVisible()) Hooks().SaveDialogRemoveNode(source);
    if (TSourceOperator* op = SourceNodeOf(source).Operator) op->SourceDeleted(source);
  }
  // The deletion renumbered the files whether or not an explorer shows the root, so the lists
  // follow them in any case: one on the node becomes a temporary list named after the parent,
  // one on a later sibling moves down with its files.
  ShiftSymbolListsAfterDeletion(source);
}

void Tupdprovider::SourceRenamed(const TSourceAddress& address) {
  const TSourceAddress source = address;
  // Unlike a deletion, which shifts the lists in every case, a rename is dropped entirely during
  // start-up, while closing, or when its root has no explorer.
  if (!ProgramReady || Closing) return;
  const int root = NodeExplorer(source);
  if (root < 0) return;
  Hooks().ExplorerRenameNode(root, source);
  if (TSourceOperator* op = SourceNodeOf(source).Operator) op->SourceRenamed(source);
  ForEachListInUse([&](tslist& l) {
    if (SameSource(l.Source, source)) l.UpdateName();
  });
}

void Tupdprovider::SourceAdded(const TSourceAddress& address, const std::string&, int, std::uint8_t window) {
  const TSourceAddress source = address;
  if (!ProgramReady || Closing || NodeExplorer(source) < 0) return;
  // 255 means the source's own root. For a source under root 3, window 255 tells explorer 3, while
  // window 0 tells explorer 0.
  const int target = window == 255 ? source.Path[0] : window;
  if (ExplorerExists(target)) Hooks().ExplorerAddNode(target, source);
  if (window == 0 && SaveDialogVisible()) Hooks().SaveDialogAddNode(source);
}

void Tupdprovider::StockDataChanged(const TStockDataRef& ref) {
  const TStockDataRef key = ref;
  // The caches go first: the charts, tables and alerts told next must read the new bars, not
  // the record or the series computed from the old ones.
  ForgetCachedOHLCData(key.Stock, key.Timeframe);
  DropCachedSeries(key);
  ForEachListInUse([&](tslist& l) { l.NotifyData(key); });
  Hooks().AlertsDataArrived(key);
  // Last, so the request still counts as pending while the lists and alerts react to its data.
  RemovePendingRequest(key);
}

void Tupdprovider::QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer) {
  // Lists, alerts and orders all get this one copy, so they see the same values even if the buffer
  // is refilled in between.
  const TIntradayBuffer quote = buffer;
  ForEachListInUse([&](tslist& l) { l.NotifyQuote(stock, quote); });
  Hooks().AlertsQuoteArrived(stock, quote);
  Hooks().OrdersQuoteArrived(stock, quote);
}

void Tupdprovider::QuoteSupportChanged(const void*) {
  const TSourceAddress root = TStreamOperator::StreamerRoot();
  // StreamerRunsFor is true only with a registered operator, so the pointer needs no second test.
  // The menus are rebuilt whether or not something was halted.
  if (StreamerRunsFor(root)) RegisteredOperator(TOperatorKind::Stream)->Halt(root);
  Hooks().TableRebuildStreamingMenus();
}

void Tupdprovider::StreamerStateChanged(const void*) {
  // The function itself is passed, so the table side can ask about each window's own source.
  Hooks().TableSetStreamButtons(StreamerRunsFor);
}

void Tupdprovider::RenameRequest(const TSourceAddress& address) {
  const TSourceAddress source = address;
  // Read once, so a change of the active window during the first call cannot start a second rename
  // in a table. With Other active, neither call is made.
  const TActiveWindowKind active = Hooks().ActiveWindow();
  if (active == TActiveWindowKind::Explorer) Hooks().ExplorerStartRename(source);
  if (active == TActiveWindowKind::Table) Hooks().TableStartRename(source);
}

void Tupdprovider::ActiveFilterChanged(const TSourceAddress& address) {
  const TSourceAddress source = address;
  if (const int root = NodeExplorer(source); root >= 0)
    Hooks().ExplorerSetActiveFilter(root, source);
}

// Each event bound here needs its counterpart in UnbindHubEvents, or its slot would go on calling
// the hub after the unbinding.
void BindHubEvents() {
  const void* hub = &UpdateProviderHooks;
  OnSourceRenamed.Bind(hub, &Tupdprovider::SourceRenamed);
  OnSourceDeleted.Bind(hub, &Tupdprovider::SourceDeleted);
  OnActiveFilterChanged.Bind(hub, &Tupdprovider::ActiveFilterChanged);
  OnRenameRequest.Bind(hub, &Tupdprovider::RenameRequest);
  OnSourceAdded.Bind(hub, &Tupdprovider::SourceAdded);
  OnSourceContentsChanged.Bind(hub, &Tupdprovider::SourceContentsChanged);
  OnQuoteArrived.Bind(hub, &Tupdprovider::QuoteArrived);
  OnQuoteSupportChanged.Bind(hub, &Tupdprovider::QuoteSupportChanged);
  OnStreamerStateChanged.Bind(hub, &Tupdprovider::StreamerStateChanged);
  OnStockDataChanged.Bind(hub, &Tupdprovider::StockDataChanged);
}

void UnbindHubEvents() {
  const void* hub = &UpdateProviderHooks;
  OnSourceRenamed.UnbindFrom(hub);
  OnSourceDeleted.UnbindFrom(hub);
  OnActiveFilterChanged.UnbindFrom(hub);
  OnRenameRequest.UnbindFrom(hub);
  OnSourceAdded.UnbindFrom(hub);
  OnSourceContentsChanged.UnbindFrom(hub);
  OnQuoteArrived.UnbindFrom(hub);
  OnQuoteSupportChanged.UnbindFrom(hub);
  OnStreamerStateChanged.UnbindFrom(hub);
  OnStockDataChanged.UnbindFrom(hub);
}

}  // namespace quorin
