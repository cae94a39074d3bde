// The quick actions: the commands that work on the current source (SharedSources.CurrentSource)
// and the current stock selection whatever window the user picked them in, the popup menus
// built from them, and the source clipboard. Most actions call a dynamic method of the
// operator serving the source's kind; the rest raise a change event. What needs a window or
// an event slot the hub has not declared is reached through TQuickActionHooks, so this unit
// links no Qt and every action runs in a test as it runs in the program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/scheduler.h"
#include "platform/seams.h"

namespace quorin {

// Index of each action on the template bar; every other part names a quick action by it.
enum TQuickAction : int {
  qaVisGrid = 0, qaVisChart = 1, qaListDel = 2, qaScanDesign = 3, qaScanStart = 4, qaScanStop = 5,
  qaDbView = 6, qaDbDef = 7, qaDbUpdate = 8, qaDbHalt = 9, qaScanView = 10, qaScanWatch = 11,
  qaDbWatch = 12, qaDbShowtheList = 13, qaTrashRecover = 14, qaListCut = 15, qaListCopy = 16,
  qaListPaste = 17, qaStockAlert = 18, qaStockReload = 19, qaDbFiltGrid = 20, qaReaDesign = 21,
  qaDbDrop = 22, qaDbHaltCustom = 23, qaStrDatek = 24, qaStopQuotes = 25, qaStockPrcAlert = 26,
  qaPriceCondition = 27, qaListRen = 28, qaDbDesign = 29, qaStockTrade = 30, qaTrnsCancel = 31,
  qaGotoChart = 32, qaGotoTable = 33, qaShowStatistics = 34, qaClear = 35, qaStartSimulation = 36,
  qaStopSimulation = 37, qaEditDefinition = 38, qaOpenLog = 39, qaSeeSummary = 40,
};
constexpr int QuickActionCount = 41;
// The "New" item of a menu: no place on the template bar.
constexpr int qaListNew = -1;

struct TQuickActionInfo {
  const char* Name;      // the action's name (ActVisGrid ...)
  const char* Caption;   // caption on the bar and in menus, with its "&" accelerator
  const char* Category;
  char Shortcut;         // Ctrl + this letter; 0 = none
  bool Visible;
};
// Any index outside 0..40 gives an empty entry (no name, no caption).
const TQuickActionInfo& QuickActionInfo(int action);
// The action's glyph among the menu glyphs (the template bar holds them in action order).
int QuickActionImage(int action);

// Start/stop pairs: pair k starts with StartStopActions[k] and stops with the next index.
// -1 when action is no start action of a pair.
int StartStopPairOf(int action);
bool IsStopActionOfPair(int action);
// Bit 2 of the kind's operator's state for address (false without an operator).
bool SourceRunning(const TSourceNode& kind, const TSourceAddress& address);
// The start action of a pair is shown as its stop action while the source runs.
int ShownAction(int action, const TSourceNode& kind, const TSourceAddress& address);

// Selection.Origin 1: the selection stands for stocks rather than for CurrentSource.
bool SelectionHoldsStocks();
// The clipboard holds something a paste can use (a cleared clipboard names no source).
bool ClipboardFilled();

// What the actions need from windows and from events of the hub. Unset hooks do nothing
// (and a time-frame choice without a dialog counts as cancelled).
struct TQuickActionHooks {
  TSeam<void(const TSourceAddress&, const std::string&)> SourceVisited{"TQuickActions.Hooks.SourceVisited"};
  TSeam<void(const TSourceAddress&)> ActivateFilter{"TQuickActions.Hooks.ActivateFilter"};
  TSeam<void()> SaveSettings{"TQuickActions.Hooks.SaveSettings"};
  TSeam<void(int root)> ToggleExplorer{"TQuickActions.Hooks.ToggleExplorer"};
  TSeam<void(const TSourceAddress&)> RenameRequest{"TQuickActions.Hooks.RenameRequest"};
  TSeam<void(std::uint16_t stock)> TradeStock{"TQuickActions.Hooks.TradeStock"};
  TSeam<void(const TSourceAddress&, std::uint8_t mode, std::uint8_t options, const TStockDataRef&)> GotoEntry{"TQuickActions.Hooks.GotoEntry"};
  TSeam<void(const TSourceAddress&)> ShowStatistics{"TQuickActions.Hooks.ShowStatistics"};
  TSeam<void(const void* sender)> UpdateExplorerMenu{"TQuickActions.Hooks.UpdateExplorerMenu"};
  TSeam<void(const void* sender)> UpdateFilterMenu{"TQuickActions.Hooks.UpdateFilterMenu"};
  // The time-frame dialog, shown modally: true when confirmed, with the chosen time frames.
  TSeam<bool(std::array<bool, 10>& chosen)> ChooseTimeframes{"TQuickActions.Hooks.ChooseTimeframes"};
  // The stock the active window shows (a cleared reference when none).
  TSeam<TStockDataRef()> CurrentStockRef{"TQuickActions.Hooks.CurrentStockRef"};
};

// One item of a source popup menu. Action is a quick action index or qaListNew.
struct TSourceMenuItem {
  int Action = 0;
  std::string Caption;
  int Image = 0;       // index into the menu image list (kind glyphs, then menu glyphs)
  char Shortcut = 0;   // Ctrl + letter
  bool Visible = true;
  bool Default = false;
};

// One item per child of a source (the chart window's child-source menus).
struct TChildSourceMenuItem {
  std::string Name;     // the child's "LOC" text
  std::string Caption;
  int Image = 0;
};

class TQuickActions {
 public:
  TQuickActions() = default;
  TQuickActions(const TQuickActions&) = delete;
  TQuickActions& operator=(const TQuickActions&) = delete;

  TQuickActionHooks Hooks;
  // The window whose OnUpdateMenuEvent UpdateExplorerMenu calls (it unbinds itself when freed).
  const void* ExplorerMenuOwner = nullptr;
  // The number of source-kind glyphs in front of the menu glyphs in the menu image list.
  int SourceKindGlyphs = 34;
  // The pending "New" item: its caption and the node it creates under.
  std::string NewCaption;
  TSourceAddress NewParent;

  // Runs a quick action (or qaListNew) on CurrentSource, after QuickActionsExecute. An index
  // outside the table does nothing.
  void Execute(int action);
  // Starts the 100 ms one-shot refresh of the quick-action bars.
  void QuickActionsExecute();
  bool StatusUpdatePending() const { return statusTimer_.Running(); }

  // The shared handlers and those of the table.
  void ActStart();
  void ActHalt();
  void ActWatch();
  void ActView();
  void ActVisGridExecute();
  void ActVisChartExecute();
  void ActListDelExecute();
  void ActListCutExecute();
  void ActListCopyExecute();
  void ActListPasteExecute();
  void ActListNewExecute();
  void ActListRenExecute();
  void ActDbDefExecute();
  void ActDbShowtheListExecute();
  void ActDbFiltGridExecute();
  void ActDbDropExecute();
  void ActStockPrcAlertExecute();
  void ActPriceConditionExecute();
  void ActStockTradeExecute();
  void Action2Execute();
  void Action3Execute();
  void Action4Execute();
  void Action5Execute();

  // The items of a popup menu for address; sets NewCaption/NewParent when it offers "New" and
  // leaves CurrentSource on address. fromItem: the menu was opened on a node or list item.
  std::vector<TSourceMenuItem> BuildSourcePopupMenu(const TSourceAddress& address, bool fromItem);

 private:
  void QuickMenuStatusUpdateTimerTimer();
  TSchedulerTimer statusTimer_;
};

std::vector<TChildSourceMenuItem> FillChildSourcesMenu(const TSourceAddress& address);
// A window of this program, judged by its (outermost) control's name.
bool IsProgramWindowName(std::string_view name);

}  // namespace quorin
