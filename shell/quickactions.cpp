/*
 * Runs the commands of the source menus and decides which of them a menu offers.
 * BuildSourcePopupMenu stores its address as the shared current source, and Execute later runs the
 * chosen action on that source, so the current source must be set before an action runs. The
 * handlers reach the rest of the program through a node's operator, events and hooks, and skip an
 * operator or hook that is not set. Cut, copy and paste share one clipboard, which holds either a
 * stock list (Origin 1) or a node copied under the clipboard root (Origin 0).
 */
#include "shell/quickactions.h"

#include <algorithm>
#include <memory>

#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"

namespace quorin {

namespace {

// Non-user addresses take their menu from this kind's template while stocks are selected.
constexpr std::uint8_t kStockKind = 20;
// Upper limit on the charts one command opens; with 60 stocks selected, the first 51 are shown.
constexpr int kMaxChartsOpened = 51;

// A row's position is its action number, so the rows must keep the order of the qa constants; a
// row inserted in the middle would shift all later actions. A stop action must also stand directly
// after its start action, because ShownAction gets from one to the other by adding 1.
const TQuickActionInfo kActions[QuickActionCount] = {
    {"ActVisGrid", "&View Table", "Visible", 0, true},
    {"ActVisChart", "Op&en Charts", "Visible", 0, true},
    {"ActListDel", "&Remove", "List", 0, true},
    {"ActScanDesign", "Ed&it Criterium", "Scan", 0, true},
    {"ActScanStart", "&Scan through", "Scan", 0, true},
    {"ActScanStop", "&Halt Scan", "Scan", 0, true},
    {"ActDbView", "Edit", "Database Filter", 0, true},
    {"ActDbDef", "Activate this Filter", "Database Filter", 0, true},
    {"ActDbUpdate", "&Update stock Data", "Database Filter", 0, true},
    {"ActDbHalt", "Ha&lt Database Update", "Database Filter", 0, true},
    {"ActScanView", "View S&can Results", "Scan", 0, true},
    {"ActScanWatch", "W&atch the Scanning Process", "Scan", 0, true},
    {"ActDbWatch", "Wa&tch the Database Update", "Database Filter", 0, true},
    {"ActDbShowtheList", "View &Filter Configurations", "Database Filter", 0, true},
    {"ActTrashRecover", "Rec&over from Trash", "Trash", 0, true},
    {"ActListCut", "Cut", "Clipboard", 'X', true},
    {"ActListCopy", "Cop&y", "Clipboard", 'C', true},
    {"ActListPaste", "&Paste", "Clipboard", 'V', true},
    {"ActStockAlert", "I&nstall Alert", "Stock", 0, false},
    {"ActStockReload", "&Delete Stock Data and Reload it", "Stock", 0, false},
    {"ActDbFiltGrid", "Vie&w Filtered Database", "Database Filter", 0, true},
    {"ReaDesign", "&Design Reaction", "Reactions", 0, true},
    {"ActDbDrop", "Download Data for this Ta&ble", "Database Filter", 0, true},
    {"ActDbHaltCustom", "Halt the Update", "Database Filter", 0, true},
    {"StrDatek", "Receive streaming Quotes from Date&k", "Streamer", 0, true},
    {"Action1", "Stop &Quotes Update", "Streamer", 0, true},
    {"ActStockPrcAlert", "I&nstall Price Alert", "Stock", 0, true},
    {"ActPriceCondition", "Set Condition", "Reactions", 0, true},
    {"ActListRen", "Rena&me", "List", 0, true},
    {"ActDbDesign", "Edit", "Database Filter", 0, true},
    {"ActStockTrade", "Trade", "Stock", 0, true},
    {"ActTrnsCancel", "Cancel", "Transaction", 0, true},
    {"Action2", "&Goto Chart", "Alert", 0, true},
    {"Action3", "Goto Table", "Alert", 0, true},
    {"Action4", "Show Statistics", "Visible", 0, true},
    {"Action5", "Clear", "Database Filter", 0, true},
    {"Action6", "Start Simulation", "SystemTest", 0, true},
    {"Action7", "Stop Simulation", "SystemTest", 0, true},
    {"Action8", "Edit Definition", "SystemTest", 0, true},
    {"Action9", "Open Log", "SystemTest", 0, true},
    {"Action10", "See Summary", "SystemTest", 0, true},
};
// Returned for numbers outside the table, so QuickActionInfo can always give back a valid
// reference.
const TQuickActionInfo kNoAction{"", "", "", 0, false};

// The result can be null for a node without an operator, so callers test it before use.
TSourceOperator* OperatorOf(const TSourceAddress& address) { return SourceNodeOf(address).Operator; }

// The operator of a root's kind: the set-data operator of root 2, the alert operator of root 3.
TSourceOperator* RootOperator(int root) { return SourceKinds[RootKinds[static_cast<std::size_t>(root)]].Operator; }

// Returns a reference, so assigning to it changes the shared state. Handlers that make several
// calls take a copy first, because a hook or operator may move the current source meanwhile.
TSourceAddress& Current() { return SharedSources.CurrentSource; }

bool IsUserRoot(const TSourceAddress& a) { return a.Scope == ssUser && a.Depth == 0; }

bool KindHasAction(const TSourceNode& kind, int action) { return kind.Actions.IndexOf(static_cast<std::uint16_t>(action)) >= 0; }

// The action is swapped for its stop counterpart first, so caption, image, shortcut and the stored
// action number all belong to what the user sees.
TSourceMenuItem MenuItemFor(int action, const TSourceNode& kind, const TSourceAddress& address, int glyphs) {
  const int shown = ShownAction(action, kind, address);
  const TQuickActionInfo& info = QuickActionInfo(shown);
  TSourceMenuItem item;
  item.Action = shown;
  item.Caption = info.Caption;
  const TFixedWordList& sel = SharedSources.Selection;
  if (shown == qaVisChart && SelectionHoldsStocks() && sel.Count == 1 && kind.Kind == kStockKind && StockDatabase)
    item.Caption = "Open " + StockSymbol(*StockDatabase, sel.Items[0]);
  // Action pictures follow the source-kind glyphs in one numbering: with 50 glyphs, action 3 would
  // get image 53.
  item.Image = QuickActionImage(shown) + glyphs;
  item.Shortcut = info.Shortcut;
  item.Visible = info.Visible;
  return item;
}

}  // namespace

const TQuickActionInfo& QuickActionInfo(int action) {
  if (action < 0 || action >= QuickActionCount) return kNoAction;
  return kActions[action];
}

int QuickActionImage(int action) { return action; }

int StartStopPairOf(int action) {
  // Without this test the cast would turn -1 into 65535 and search for that number.
  if (action < 0) return -1;
  return StartStopActions.IndexOf(static_cast<std::uint16_t>(action));
}

// A stop action is recognised by the start action one below it: if 4 is listed as a start, 5 is
// its stop. Action 0 has nothing below it and so is no stop.
bool IsStopActionOfPair(int action) { return action > 0 && StartStopPairOf(action - 1) >= 0; }

bool SourceRunning(const TSourceNode& kind, const TSourceAddress& address) {
  return kind.Operator && (kind.Operator->GetState(address) & StateBusy) != 0;
}

// While the source is busy, a listed start action 4 is shown as 5; other actions, and sources that
// are idle or have no operator, keep their number.
int ShownAction(int action, const TSourceNode& kind, const TSourceAddress& address) {
  return StartStopPairOf(action) >= 0 && SourceRunning(kind, address) ? action + 1 : action;
}

bool SelectionHoldsStocks() { return SharedSources.Selection.Origin == 1; }

bool ClipboardFilled() {
  // A stock list counts as filled by its origin alone, even when it holds no stocks.
  if (SharedSources.SourceClipboard.Origin == 1) return true;
  // Nothing ever copies a user root, so a cleared address means an empty clipboard.
  return !IsUserRoot(SharedSources.ClipboardSource);
}

// ---- running actions ----

void TQuickActions::Execute(int action) {
  // The number for a new child is let through separately, since the table has no row for it.
  if (action != qaListNew && (action < 0 || action >= QuickActionCount)) return;
  // Asks for a menu refresh 100 ms from now, so the refresh does not run inside this call.
  QuickActionsExecute();
  switch (action) {
    case qaListNew: ActListNewExecute(); break;
    case qaVisGrid: ActVisGridExecute(); break;
    case qaVisChart: ActVisChartExecute(); break;
    case qaListDel: ActListDelExecute(); break;
    // These share one handler because the operator chooses what to show from the source address;
    // the action number is not passed on.
    case qaScanDesign: case qaDbView: case qaDbDesign: case qaEditDefinition: case qaOpenLog: case qaSeeSummary:
      ActView();
      break;
    case qaReaDesign: ActView(); break;
    case qaScanStart: case qaDbUpdate: case qaStockAlert: case qaStrDatek: case qaStartSimulation:
      ActStart();
      break;
    case qaScanStop: case qaDbHalt: case qaDbHaltCustom: case qaStopQuotes: case qaTrnsCancel: case qaStopSimulation:
      ActHalt();
      break;
    case qaDbDef: ActDbDefExecute(); break;
    case qaScanWatch: case qaDbWatch: ActWatch(); break;
    case qaDbShowtheList: ActDbShowtheListExecute(); break;
    case qaListCut: ActListCutExecute(); break;
    case qaListCopy: ActListCopyExecute(); break;
    case qaListPaste: ActListPasteExecute(); break;
    case qaDbFiltGrid: ActDbFiltGridExecute(); break;
    case qaDbDrop: ActDbDropExecute(); break;
    case qaStockPrcAlert: ActStockPrcAlertExecute(); break;
    case qaPriceCondition: ActPriceConditionExecute(); break;
    case qaListRen: ActListRenExecute(); break;
    case qaStockTrade: ActStockTradeExecute(); break;
    case qaGotoChart: Action2Execute(); break;
    case qaGotoTable: Action3Execute(); break;
    case qaShowStatistics: Action4Execute(); break;
    case qaClear: Action5Execute(); break;
    default: break;  // shown by the kinds that list them; they do nothing
  }
}

void TQuickActions::QuickActionsExecute() {
  statusTimer_.Start(100, [this] { QuickMenuStatusUpdateTimerTimer(); });
}

void TQuickActions::QuickMenuStatusUpdateTimerTimer() {
  // Stopped at its first tick, so one request leads to one refresh and not a repeating one.
  statusTimer_.Stop();
  if (Hooks.UpdateExplorerMenu) Hooks.UpdateExplorerMenu(this);
  if (Hooks.UpdateFilterMenu) Hooks.UpdateFilterMenu(this);
}

void TQuickActions::ActStart() {
  const TSourceAddress cs = Current();
  // The visit is reported before the operator starts, with the caption as it stands at that
  // moment.
  if (Hooks.SourceVisited) Hooks.SourceVisited(cs, SourceCaption(cs));
  if (TSourceOperator* op = OperatorOf(cs)) op->Start(cs);
}

void TQuickActions::ActWatch() {
  const TSourceAddress cs = Current();
  if (Hooks.SourceVisited) Hooks.SourceVisited(cs, SourceCaption(cs));
  // Watching, viewing and showing the filtered table all go through ShowSource and differ for the
  // operator just in the last argument: 4, 1 or 2.
  if (TSourceOperator* op = OperatorOf(cs)) op->ShowSource(cs, 4);
}

void TQuickActions::ActHalt() {
  const TSourceAddress cs = Current();
  if (TSourceOperator* op = OperatorOf(cs)) op->Halt(cs);
  // Asks for the refresh again after the halt, so that the menus are brought up to date once the
  // operator has been told.
  QuickActionsExecute();
}

void TQuickActions::ActView() {
  const TSourceAddress cs = Current();
  if (TSourceOperator* op = OperatorOf(cs)) op->ShowSource(cs, 1);
}

void TQuickActions::ActDbFiltGridExecute() {
  const TSourceAddress cs = Current();
  if (TSourceOperator* op = OperatorOf(cs)) op->ShowSource(cs, 2);
}

void TQuickActions::ActVisGridExecute() {
  // Without the hook a cleared reference is passed, so the table is still requested but with no
  // particular stock.
  const TStockDataRef ref = Hooks.CurrentStockRef ? Hooks.CurrentStockRef() : ClearedStockDataRef();
  OnShowSource.Raise(Current(), smTable, 1, ref);
}

void TQuickActions::ActVisChartExecute() {
  if (!SelectionHoldsStocks()) return;
  // Copied first: a chart that opens may change the selection.
  auto stocks = std::make_unique<TFixedWordList>(SharedSources.Selection);
  const TSourceAddress cs = Current();
  const int count = std::min<int>(stocks->Count, kMaxChartsOpened);
  for (int i = 0; i < count; ++i) {
    TStockDataRef ref;
    ref.Stock = stocks->Items[i];
    ref.Timeframe = 65535;  // time frame -1: the chart's own choice
    OnShowSource.Raise(cs, smChart, 1, ref);
  }
}

void TQuickActions::ActListDelExecute() {
  // Selected stocks take precedence over the source: they are removed from the list through the
  // event, and the source itself stays. Only without a stock selection is the whole node removed.
  if (SelectionHoldsStocks()) {
    // Listeners get a copy, so a change to the selection while they work does not alter the list
    // they were given.
    auto stocks = std::make_unique<TFixedWordList>(SharedSources.Selection);
    OnSourceContentsChanged.Raise(Current(), static_cast<std::uint8_t>(cfRemoved | cfApply), *stocks);
    return;
  }
  RemoveSource(Current());
}

void TQuickActions::ActListRenExecute() {
  if (Hooks.RenameRequest) Hooks.RenameRequest(Current());
}

void TQuickActions::ActDbDefExecute() {
  // Set before the hooks run, so that both find the new filter in place.
  DefaultFilter = Current();
  if (Hooks.ActivateFilter) Hooks.ActivateFilter(DefaultFilter);
  if (Hooks.SaveSettings) Hooks.SaveSettings();
}

void TQuickActions::ActDbShowtheListExecute() {
  if (Hooks.ToggleExplorer) Hooks.ToggleExplorer(2);
}

void TQuickActions::ActDbDropExecute() {
  std::array<bool, 10> chosen{};
  // A cancelled dialog downloads nothing (nor leaves a temporary list behind).
  if (!Hooks.ChooseTimeframes || !Hooks.ChooseTimeframes(chosen)) return;
  const TSourceAddress temp = NewTempSource();
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  // The list holds the positions of the chosen time frames: ticking the first and the fourth
  // stores 0 and 3.
  for (int i = 0; i < 10; ++i)
    if (chosen[static_cast<std::size_t>(i)]) list->Add(static_cast<std::uint16_t>(i));
  try {
    // The temporary list needs its caption line so that the next one takes the next index.
    if (SourceIndex(temp) >= SourceChildCount(SharedSources.TempRoot))
      SetSourceCaption(temp, "Timeframes", false);
  } catch (const ESourceError&) {
    return;
  }
  // The file must be written before the drop, because the operator is handed only the temporary
  // source's address, not the list.
  list->SaveToFile(SourceFileName(temp, false));
  // The operator always comes from root 2, whatever kind the current source has; the current
  // source is just the target of the drop.
  if (TSourceOperator* op = RootOperator(2)) op->Drop(Current(), temp);
}

void TQuickActions::ActStockPrcAlertExecute() {
  // Uses the alert operator of root 3 and not the current source's own, which is why this is not
  // handled by ActStart.
  if (TSourceOperator* op = RootOperator(3)) op->Start(Current());
}

void TQuickActions::ActPriceConditionExecute() {
  if (TSourceOperator* op = RootOperator(3)) op->ShowSource(Current(), 1);
}

void TQuickActions::ActStockTradeExecute() {
  const TFixedWordList& sel = SharedSources.Selection;
  // Only the first selected stock is traded, and an empty selection does nothing.
  if (sel.Count > 0 && Hooks.TradeStock) Hooks.TradeStock(sel.Items[0]);
}

void TQuickActions::Action2Execute() {
  const TStockDataRef ref = Hooks.CurrentStockRef ? Hooks.CurrentStockRef() : ClearedStockDataRef();
  // Differs from Action3Execute only in the second argument, 1 for the chart and 2 for the table.
  if (Hooks.GotoEntry) Hooks.GotoEntry(Current(), 1, 1, ref);
}

void TQuickActions::Action3Execute() {
  const TStockDataRef ref = Hooks.CurrentStockRef ? Hooks.CurrentStockRef() : ClearedStockDataRef();
  if (Hooks.GotoEntry) Hooks.GotoEntry(Current(), 2, 1, ref);
}

void TQuickActions::Action4Execute() {
  if (Hooks.ShowStatistics) Hooks.ShowStatistics(Current());
}

void TQuickActions::Action5Execute() {
  TSourceAddress doomed = Current();
  // Only nodes of the user tree have files; a root keeps its place.
  if (doomed.Scope != ssUser || doomed.Depth == 0) return;
  DeleteSource(doomed, false);
}

void TQuickActions::ActListNewExecute() {
  // Works on NewParent and NewCaption, not on the current source. Both were stored by the last
  // popup that offered a new child, so that popup must have been built before.
  const TSourceNode parent = SourceNodeOf(NewParent);
  if (parent.ChildKinds.Count < 1) return;
  const TSourceNode child = ChildKindNode(parent, 0);
  if (child.LineItem) {
    // A line item is created by an operator, the child's own if it has one and otherwise the
    // parent's, and no node is added to the tree here.
    TSourceOperator* op = child.Operator ? child.Operator : parent.Operator;
    if (op) op->NewChild(NewParent);
    return;
  }
  if (NewParent.Scope != ssUser) return;
  TSourceAddress added;
  try {
    added = AddChildSource(NewParent, NewCaption, true);
  } catch (const ESourceError&) {
    return;  // a full or too deep parent takes no child
  }
  // Raised only after the tree has accepted the child, so listeners receive an address that
  // exists.
  OnSourceAdded.Raise(added, NewCaption, 0, 255);
}

// ---- the clipboard ----

namespace {

// The origin-0 clipboard: the copied node lives under root 9. False when the tree refused the
// copy; the clipboard is then left empty rather than holding a stale or partial copy.
bool CopyNodeToClipboard(const TSourceAddress& source) {
  TSourceSharedState& st = SharedSources;
  st.SourceClipboard.Init();
  st.SourceClipboard.Origin = 0;
  st.ClipboardCaption = SourceCaption(source);
  TSourceAddress root = ClipboardRoot();
  // The earlier copy is deleted before the new one is made, so that the two do not end up side by
  // side under the root.
  DeleteSource(root, true);
  try {
    // A line item is copied by way of its parent, straight onto the clipboard root; any other node
    // goes below a holder node made for it.
    if (SourceNodeOf(source).LineItem) {
      // Thrown so that this case takes the same clean-up path as a copy the tree refuses.
      if (source.Depth == 0) throw ESourceError("a line item needs its parent");
      CopySourceTree(ClipboardRoot(), ParentSource(source), false);
    } else {
      const TSourceAddress holder = AddChildSource(ClipboardRoot(), "Clipboard", true);
      CopySourceTree(holder, source, true);
    }
  } catch (const ESourceError&) {
    TSourceAddress partial = ClipboardRoot();
    DeleteSource(partial, false);
    // With origin 0 and a cleared address, ClipboardFilled reports false and Paste is not offered.
    ClearSource(st.ClipboardSource);
    return false;
  }
  // Set last, so the clipboard counts as filled only when the copy is complete. It names the node
  // that was copied, not the copy.
  st.ClipboardSource = source;
  return true;
}

}  // namespace

void TQuickActions::ActListCopyExecute() {
  TSourceSharedState& st = SharedSources;
  const TSourceAddress cs = Current();
  // Copying takes one of three ways: selected stocks are taken as they are, a built-in source or
  // one of kind 0 is turned into its stocks, and any other node is copied as a tree.
  if (SelectionHoldsStocks()) {
    st.SourceClipboard = st.Selection;
    st.ClipboardSource = cs;
    st.ClipboardCaption = SourceCaption(cs);
    return;
  }
  if (!CanCopySource(cs)) return;
  if (cs.Scope == ssBuiltIn || SourceNodeOf(cs).Kind == 0) {
    st.ClipboardSource = cs;
    ResolveSourceStocks(cs, st.SourceClipboard);
    // Set once the list is filled; it marks the clipboard as stocks, so pasting adds them to a
    // list instead of dropping a node.
    st.SourceClipboard.Origin = 1;
    st.ClipboardCaption = SourceCaption(cs);
    return;
  }
  CopyNodeToClipboard(cs);
}

void TQuickActions::ActListCutExecute() {
  TSourceSharedState& st = SharedSources;
  const TSourceAddress cs = Current();
  if (SelectionHoldsStocks()) {
    st.SourceClipboard = st.Selection;
    st.ClipboardSource = cs;
    st.ClipboardCaption = SourceCaption(cs);
    auto stocks = std::make_unique<TFixedWordList>(st.Selection);
    // The clipboard is filled before this event, so the stocks are already held there when they
    // leave the list.
    OnSourceContentsChanged.Raise(cs, static_cast<std::uint8_t>(cfRemoved | cfApply), *stocks);
    return;
  }
  // A managed node may be copied but not cut, since cutting would remove it.
  if (!CanCopySource(cs) || SourceNodeOf(cs).Managed) return;
  if (cs.Scope == ssBuiltIn || SourceNodeOf(cs).Kind == 0) {
    ActListCopyExecute();
  } else if (!CopyNodeToClipboard(cs)) {
    return;  // nothing is removed that the clipboard does not hold
  }
  // Reached only once the clipboard has been filled; the address copied at the start is used, so a
  // changed current source does not redirect the removal.
  RemoveSource(cs);
}

void TQuickActions::ActListPasteExecute() {
  TSourceSharedState& st = SharedSources;
  const TSourceAddress cs = Current();
  // Stocks are merged only into a user source of kind 0; with any other target the clipboard's
  // source is dropped as a node instead.
  if (cs.Scope == ssUser && SourceNodeOf(cs).Kind == 0 && st.SourceClipboard.Origin == 1) {
    auto stocks = std::make_unique<TFixedWordList>(st.SourceClipboard);
    OnSourceContentsChanged.Raise(cs, static_cast<std::uint8_t>(cfAdded | cfApply), *stocks);
    return;
  }
  if (!ClipboardFilled()) return;
  // The true carries the paste out; BuildSourcePopupMenu makes the same call with false to find
  // out whether to offer it, so menu and command follow one rule.
  DropSourceOnto(st.ClipboardSource, cs, true, TTransferMode::Paste);
}

// ---- menus ----

std::vector<TSourceMenuItem> TQuickActions::BuildSourcePopupMenu(const TSourceAddress& address, bool fromItem) {
  // The items come in a fixed order: the kind's own actions, a new child, cut and copy, paste,
  // then remove and rename. The order matters because the first item becomes the default.
  TSourceNode kind;
  if (address.Scope == ssUser)
    kind = SourceNodeOf(address);
  else
    CopySourceNodeTemplate(kind, SelectionHoldsStocks() ? kStockKind : 0);

  std::vector<TSourceMenuItem> items;
  for (int i = 0; i < kind.Actions.Count; ++i) {
    const int action = kind.Actions.GetItem(i);
    // Remove is held back here and added near the end, where stricter conditions apply.
    if (action != qaListDel) items.push_back(MenuItemFor(action, kind, address, SourceKindGlyphs));
  }

  // A new child is offered only when the kind allows exactly one child kind, so there is nothing
  // to choose between.
  if (!kind.Managed && kind.ChildKinds.Count == 1 && kind.ChildKinds.Mark != -1) {
    const TSourceNode child = ChildKindNode(kind, 0);
    bool childIsUser = false;
    // The depth is tested first because an address at the deepest level has no room for a child
    // index.
    if (address.Depth < MaxSourceDepth) childIsUser = IsUserSource(ChildSource(address, 0));
    if (childIsUser || child.LineItem) {
      // Kept for ActListNewExecute, which gets no arguments. A menu that offers no new child
      // leaves the earlier values standing.
      NewCaption = "New " + child.Caption;
      NewParent = address;
      TSourceMenuItem item;
      item.Action = qaListNew;
      item.Caption = NewCaption;
      // This is a source-kind picture, so it is used without the glyph offset that MenuItemFor
      // adds to action pictures.
      item.Image = child.Image;
      items.push_back(item);
    }
  }

  const bool managedOrFixed = kind.Managed;
  const bool userOrLine = IsUserSource(address) || kind.LineItem;
  // Cut, copy, remove and rename need a menu opened from an item; paste below does not.
  if (fromItem && CanCopySource(address)) {
    if (!managedOrFixed && address.Scope != ssBuiltIn && userOrLine)
      items.push_back(MenuItemFor(qaListCut, kind, address, SourceKindGlyphs));
    items.push_back(MenuItemFor(qaListCopy, kind, address, SourceKindGlyphs));
  }
  if (ClipboardFilled() && DropSourceOnto(SharedSources.ClipboardSource, address, false, TTransferMode::Paste))
    items.push_back(MenuItemFor(qaListPaste, kind, address, SourceKindGlyphs));
  if (fromItem && !managedOrFixed && address.Scope == ssUser && userOrLine) {
    if (KindHasAction(kind, qaListDel)) items.push_back(MenuItemFor(qaListDel, kind, address, SourceKindGlyphs));
    // Line items can be removed but get no rename entry.
    if (!kind.LineItem) items.push_back(MenuItemFor(qaListRen, kind, address, SourceKindGlyphs));
  }
  if (!items.empty()) items.front().Default = true;
  // Makes the address the target of the next Execute. With several menus built in turn, the last
  // one wins.
  Current() = address;
  return items;
}

std::vector<TChildSourceMenuItem> FillChildSourcesMenu(const TSourceAddress& address) {
  std::vector<TChildSourceMenuItem> items;
  if (address.Depth >= MaxSourceDepth) return items;
  const int count = std::min(SourceChildCount(address), MaxSourceChildren);
  if (count == 0) return items;
  // The picture is looked up once, from the first child, and used for all of them. The empty case
  // has returned by now, so child 0 exists.
  const int image = SourceNodeOf(ChildSource(address, 0)).Image;
  for (int i = 0; i < count; ++i) {
    const TSourceAddress child = ChildSource(address, i);
    items.push_back({SourceToText(child), SourceCaption(child), image});
  }
  return items;
}

// Matches parts of the name regardless of case, so both "TSource" and "Active_Chart3" count as
// program windows.
bool IsProgramWindowName(std::string_view name) {
  const std::string lower = LowerCase(std::string(name));
  for (const char* part : {"active_chart", "active_lst", "source", "active_grid", "setdata", "master"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace quorin
