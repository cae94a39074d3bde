/*
 * Keeps the shell's source windows and the quick-action object in one static structure and joins
 * them to the rest of the program through hooks and events. CreateExplorerWindows has to run
 * first, because InstallExplorerWiring returns at once when there is no quick-action object. After
 * that, changes reported through the hub hooks are routed by root number to an explorer, while
 * commands from the quick actions go out as raised events. Hooks look their window up when called,
 * not when installed, so a missing window is skipped. FreeExplorerWindows cuts the hub, chart and
 * place hooks before deleting the windows.
 */
#include "shell/forms/explorerwiring.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <array>
#include <memory>

#include "analysis/_conditionals.h"
#include "charting/_active_chart_logic.h"
#include "charting/forms/_active_chart.h"
#include "charting/forms/chartwiring.h"
#include "charting/forms/timeframedialog.h"
#include "charting/timeframechoices.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/setdataevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/stockdataref.h"
#include "shell/CustomCaption.h"
#include "shell/_active_grid_logic.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_stateform.h"
#include "shell/forms/columnsbox.h"
#include "shell/forms/indicesform.h"
#include "shell/forms/savedialog.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/forms/sourcemenu.h"
#include "shell/quickactions.h"
#include "shell/updateprovider.h"

namespace quorin {

namespace {

constexpr int kRoots = 9;

struct TExplorerWindows {
  std::unique_ptr<TQuickActions> Actions;
  std::array<TSource*, kRoots> Explorers{};
  Tsavedialog* Save = nullptr;
  Tstatusform* Status = nullptr;
  TIndicesForm* Indices = nullptr;
  Tcolumnsbox* Columns = nullptr;
};
// Function-local static: the structure is built on the first call, and all functions here share
// that one instance.
TExplorerWindows& W() {
  static TExplorerWindows w;
  return w;
}
// The owner the event slots are bound with, so that only these bindings are undone.
const int kOwnerTag = 0;
const void* const kOwner = &kOwnerTag;

// The range test lets callers pass a root unchecked: -1 and 9 give nullptr just like a root
// without an explorer, so one null test covers both cases.
TSource* Explorer(int root) { return root >= 0 && root < kRoots ? W().Explorers[static_cast<std::size_t>(root)] : nullptr; }

void ShowFront(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
}

// Turns most quick-action hooks into raised events, so that the quick actions need not know who
// handles them. ChooseTimeframes and CurrentStockRef differ in that they return an answer to the
// caller.
void InstallQuickActionHooks(TQuickActions& qa) {
  TQuickActionHooks& h = qa.Hooks;
  h.SourceVisited = [](const TSourceAddress& a, const std::string& c) { OnSourceVisited.Raise(a, c); };
  h.ActivateFilter = [](const TSourceAddress& a) { OnActivateFilter.Raise(a); };
  h.SaveSettings = [] { OnSaveSettings.Raise(); };
  h.ToggleExplorer = [](int root) { OnToggleExplorer.Raise(root); };
  h.RenameRequest = [](const TSourceAddress& a) { OnRenameRequest.Raise(a); };
  h.TradeStock = [](std::uint16_t stock) { OnTradeStock.Raise(stock); };
  h.GotoEntry = [](const TSourceAddress& a, std::uint8_t mode, std::uint8_t options, const TStockDataRef& ref) {
    OnGotoEntry.Raise(a, mode, options, ref);
  };
  h.ShowStatistics = [](const TSourceAddress& a) { OnShowStatistics.Raise(a); };
  h.UpdateFilterMenu = [](const void* sender) { OnUpdateFilterMenu.Raise(sender); };
  h.ChooseTimeframes = [](std::array<bool, 10>& chosen) {
    // A missing or cancelled dialog returns false before anything is copied, so the caller's
    // choice stays as it was.
    if (TimeframeDialog == nullptr || TimeframeDialog->exec() != QDialog::Accepted) return false;
    // Bounded by the shorter of the two containers; entries of chosen beyond TimeframeChoices keep
    // their values.
    for (std::size_t i = 0; i < chosen.size() && i < TimeframeChoices.size(); ++i) chosen[i] = TimeframeChoices[i];
    return true;
  };
  h.CurrentStockRef = [] { return CurrentStockData; };
  // The explorer under the mouse takes UpdateExplorerMenu when it builds its bar.
}

// Each explorer hook finds its window through Explorer(root) at call time. A change for a root
// without an explorer is therefore dropped silently, and no hook holds a window pointer that could
// outlive its window.
void InstallHubHooks() {
  TUpdateProviderHooks& h = UpdateProviderHooks;
  h.ExplorerExists = [](int root) { return Explorer(root) != nullptr; };
  h.ExplorerContentsChanged = [](int root, const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& s) {
    if (TSource* e = Explorer(root)) e->ContentsChanged(a, flags, s);
  };
  h.ExplorerRemoveNode = [](int root, const TSourceAddress& a) {
    if (TSource* e = Explorer(root)) e->RemoveNode(a);
  };
  h.ExplorerRenameNode = [](int root, const TSourceAddress& a) {
    if (TSource* e = Explorer(root)) e->RenameNode(a, true);
  };
  h.ExplorerAddNode = [](int root, const TSourceAddress& a) {
    if (TSource* e = Explorer(root)) e->AddNode(a, false);
  };
  h.ExplorerSetActiveFilter = [](int root, const TSourceAddress& a) {
    if (TSource* e = Explorer(root)) e->MarkActiveFilter(a);
  };
  h.ExplorerStartRename = [](const TSourceAddress& a) {
    // No root is passed here: the rename starts in the explorer that is the active window, and
    // nothing happens when another kind of window is active.
    if (auto* e = qobject_cast<TSource*>(QApplication::activeWindow())) e->StartRename(a);
  };
  h.SaveDialogVisible = [] { return W().Save != nullptr && W().Save->isVisible(); };
  h.SaveDialogRemoveNode = [](const TSourceAddress& a) {
    if (W().Save) W().Save->RemoveNode(a);
  };
  h.SaveDialogAddNode = [](const TSourceAddress& a) {
    if (W().Save) W().Save->AddNode(a, false);
  };
  h.TableApplyChange = TableApplyChange;
  h.TableStartRename = TableStartRename;
  h.ActiveWindow = [] {
    if (qobject_cast<TSource*>(QApplication::activeWindow()) != nullptr) return TActiveWindowKind::Explorer;
    if (ActiveTableWindow() != nullptr) return TActiveWindowKind::Table;
    return TActiveWindowKind::Other;
  };
}

// The window a restored entry brought up: a table window or a chart window's form.
bool SetPlace(void* window, const std::string& place) {
  // Slot 0 is not searched; the loop runs from 1 to TableSlotCount - 1.
  for (int s = 1; s < TableSlotCount; ++s)
    if (TableWindows[static_cast<std::size_t>(s)] == window) {
      TableWindows[static_cast<std::size_t>(s)]->formcaption->SetWindowText(place);
      return true;
    }
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* chart = qobject_cast<Tactive_chart*>(top);
    // For a chart, the window pointer is the address of its logic object and not of the form, so
    // the form is found by comparing the address of Logic().
    if (chart == nullptr || static_cast<void*>(&chart->Logic()) != window) continue;
    TWindowPlace p;
    // Returning true means that the window was found, not that it was moved: a place text that
    // can't be parsed leaves the chart where it is, and the result is still true.
    if (!ParseWindowPlace(place, p)) return true;
    chart->setGeometry(p.Bounds.left, p.Bounds.top, p.Bounds.width, p.Bounds.height);
    chart->setVisible(p.Visible);
    return true;
  }
  return false;
}

// Reports what is needed to store the chart in a slot. An empty slot or a chart that is already
// closing gives false and leaves the outputs untouched. The slot is used as an index without a
// check, so the caller must pass a valid one.
bool ChartPlace(int slot, int& list, int& stock, std::string& place) {
  TChartWindow* w = ChartWindows[static_cast<std::size_t>(slot)];
  if (w == nullptr || w->Closing()) return false;
  list = w->listindex;
  stock = w->stock;
  // The slot holds the chart's logic; geometry and visibility belong to the form, which is
  // searched for among the top-level widgets. Without a matching form, place keeps the caller's
  // text while the result is still true.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* chart = qobject_cast<Tactive_chart*>(top);
    if (chart == nullptr || &chart->Logic() != w) continue;
    const QRect g = chart->geometry();
    place = WindowPlaceText(TWindowPlace{{g.x(), g.y(), g.width(), g.height()}, false, chart->isVisible()});
  }
  return true;
}

}  // namespace

// These accessors return nullptr again once FreeExplorerWindows has run, so callers should fetch
// the pointer when they need it and not keep it.
TQuickActions* QuickActions() { return W().Actions.get(); }
TSource* ExplorerWindow(int root) { return Explorer(root); }
Tsavedialog* SaveAsDialog() { return W().Save; }
Tstatusform* StatusForm() { return W().Status; }
TIndicesForm* IndicesForm() { return W().Indices; }
Tcolumnsbox* ColumnsBox() { return W().Columns; }

void CreateExplorerWindows() {
  TExplorerWindows& w = W();
  // The quick actions come first because the save dialog and the explorers are constructed with a
  // reference to them; for the same reason they are freed last.
  if (!w.Actions) {
    w.Actions = std::make_unique<TQuickActions>();
    SetSharedQuickActions(w.Actions.get());
  }
  TQuickActions& qa = *w.Actions;
  if (w.Save == nullptr) w.Save = new Tsavedialog(qa);
  if (w.Status == nullptr) w.Status = new Tstatusform();
  if (w.Columns == nullptr) {
    w.Columns = new Tcolumnsbox();
    // The global ColumnBox refers to this same window without a separate copy; FreeExplorerWindows
    // clears it before the box is deleted.
    ColumnBox = w.Columns;
  }
  if (w.Indices == nullptr) w.Indices = new TIndicesForm(Paths.IndicesConfig);
  StatusText.Set("Initializing Dynamic Source Management");
  for (int root = 0; root < kRoots; ++root) {
    // The second test makes a repeated call create just the explorers that are still missing.
    if (!RootHasExplorer(root) || w.Explorers[static_cast<std::size_t>(root)] != nullptr) continue;
    auto* e = new TSource(qa);
    // Gives each explorer a distinct object name by root, for example "source3" for root 3.
    e->setObjectName(QStringLiteral("source%1").arg(root));
    e->Init(root);
    w.Explorers[static_cast<std::size_t>(root)] = e;
  }
}

void InstallExplorerWiring() {
  TExplorerWindows& w = W();
  if (!w.Actions) return;
  TQuickActions& qa = *w.Actions;
  InstallQuickActionHooks(qa);
  InstallHubHooks();
  // The table window's formula filter is the formula engine's.
  InstallSymbolListFormulaFilter();
  ShowSourceHooks.SetWindowPlace = SetPlace;
  ShowSourceHooks.ChartWindowPlace = ChartPlace;
  OnUpdateExplorerMenu.Bind(kOwner, [](const void* sender) {
    // The hook is read at the moment of the event, because UpdateExplorerMenu can be replaced
    // while the program runs. An empty hook is skipped.
    if (TQuickActions* q = QuickActions(); q && q->Hooks.UpdateExplorerMenu) q->Hooks.UpdateExplorerMenu(sender);
  });
  auto menu = [](QMenu* m, const TSourceAddress& a) { FillSourcePopupMenu(m, a, true); };
  if (w.Status) {
    w.Status->BuildSourceMenu = menu;
    w.Status->ExecuteQuickAction = [](int action) {
      if (TQuickActions* q = QuickActions()) q->Execute(action);
    };
    w.Status->SourceIcon = [](int image) { return SourceKindIcon(image); };
  }
  if (w.Indices) w.Indices->BuildSourceMenu = menu;
  // The chart windows' source popup is the same quick actions' menu.
  ChartSourceMenu = [](QMenu* m, const TSourceAddress& a) { FillSourcePopupMenu(m, a, true); };
  // The trees were built before the operators answered for their children; build them anew.
  for (TSource* e : w.Explorers)
    if (e != nullptr) e->BuildTree();
}

// Order matters here. The hooks are cleared first, so that nothing reaches a window through them
// during deletion; the windows go next, and the quick actions they refer to go last. Every pointer
// is reset after its delete, which makes a second call harmless and lets CreateExplorerWindows
// build the windows anew.
void FreeExplorerWindows() {
  TExplorerWindows& w = W();
  OnUpdateExplorerMenu.UnbindFrom(kOwner);
  UpdateProviderHooks.ExplorerExists = nullptr;
  UpdateProviderHooks.ExplorerContentsChanged = nullptr;
  UpdateProviderHooks.ExplorerRemoveNode = nullptr;
  UpdateProviderHooks.ExplorerRenameNode = nullptr;
  UpdateProviderHooks.ExplorerAddNode = nullptr;
  UpdateProviderHooks.ExplorerSetActiveFilter = nullptr;
  UpdateProviderHooks.ExplorerStartRename = nullptr;
  UpdateProviderHooks.SaveDialogVisible = nullptr;
  UpdateProviderHooks.SaveDialogRemoveNode = nullptr;
  UpdateProviderHooks.SaveDialogAddNode = nullptr;
  UpdateProviderHooks.TableApplyChange = nullptr;
  UpdateProviderHooks.TableStartRename = nullptr;
  UpdateProviderHooks.ActiveWindow = nullptr;
  ChartSourceMenu = nullptr;
  ShowSourceHooks.SetWindowPlace = nullptr;
  ShowSourceHooks.ChartWindowPlace = nullptr;
  // Taken by reference so that the array entry itself becomes null, which Explorer(root) then
  // returns.
  for (auto& e : w.Explorers) {
    delete e;
    e = nullptr;
  }
  // Cleared only while it still points to this box, so a different box set in the meantime is
  // kept.
  if (ColumnBox == w.Columns) ColumnBox = nullptr;
  delete w.Columns;
  w.Columns = nullptr;
  delete w.Indices;
  w.Indices = nullptr;
  delete w.Status;
  w.Status = nullptr;
  delete w.Save;
  w.Save = nullptr;
  // The shared pointer is withdrawn before the object is destroyed, so it never points to freed
  // quick actions.
  SetSharedQuickActions(nullptr);
  w.Actions.reset();
}

void ToggleExplorerWindow(int root) {
  TSource* e = Explorer(root);
  if (e == nullptr) return;
  // isVisible is also true for a window covered by others, so toggling such an explorer hides it
  // instead of bringing it to the front.
  if (e->isVisible()) e->hide();
  else ShowFront(e);
}

void ShowStatusWindow() {
  if (W().Status) ShowFront(W().Status);
}

void ShowIndicesPanel(bool show) {
  if (W().Indices) W().Indices->setVisible(show);
}

void ShowColumnBox() {
  Tactive_grid* t = ActiveTableWindow();
  // Without an active table window the main table's column box is toggled; if that is missing too,
  // nothing happens.
  if (t == nullptr) t = MainTableWindow;
  if (t != nullptr) t->ToggleColumnBox(QCursor::pos());
}

void RefreshIndicesPanel() {
  if (W().Indices) W().Indices->RefreshTiles();
}

}  // namespace quorin
