// The shell's source windows: the source explorers, the save-as dialog, the quick actions,
// the status window, the indices panel and the column box, with the hooks they fill. The
// program's assembly creates them once the operators exist (start-up part 2, "Initializing
// Dynamic Source Management") and installs the wiring right after; the accessors below are
// what the main window's actions call.
#pragma once

#include <deque>
#include <string>

namespace quorin {

class TQuickActions;
class TSource;
class Tsavedialog;
class Tstatusform;
class TIndicesForm;
class Tcolumnsbox;

// Creates the one quick-action object, one explorer per root whose kind has one (roots 0, 1,
// 2, 3, 6 and 8), the save-as dialog, the status window, the indices panel and the column box.
// Calling it again creates nothing new.
void CreateExplorerWindows();
// Fills the hub's explorer, save-dialog and table hooks, binds OnSaveListAs, OnSourceVisited,
// OnOperatorStateChanged, OnToggleExplorer and OnUpdateExplorerMenu, the quick actions' hooks,
// the popup hooks of the status window and the indices panel, and the table's formula filter.
void InstallExplorerWiring();
// Unbinds what InstallExplorerWiring bound and frees the windows (shutdown, in root order).
void FreeExplorerWindows();

// The windows (nullptr before CreateExplorerWindows or for a root without an explorer).
TQuickActions* QuickActions();
TSource* ExplorerWindow(int root);
Tsavedialog* SaveDialog();
Tstatusform* StatusWindow();
TIndicesForm* IndicesPanel();
Tcolumnsbox* ColumnsBox();

// The main window's actions: show or hide the explorer of a root; show the status window; show
// or hide the indices panel; show the column box for the active table window.
void ToggleExplorer(int root);
void ShowStatusWindow();
void ShowIndicesPanel(bool show);
void ShowColumnBox();
// The main window's refresh of the index tiles (after new index quotes).
void RefreshIndicesPanel();
// The status director's activity lines (its ShowActivities hook).
void ShowStatusActivities(const std::deque<std::string>& lines);

// Environment: SaveExplorerEnvironment saves each explorer's state, in root order, and the open
// chart windows to Environment/sources; RestoreExplorerEnvironment reopens those windows and
// loads each explorer's state. False when a stored entry did not read.
void SaveExplorerEnvironment();
bool RestoreExplorerEnvironment();

}  // namespace quorin
