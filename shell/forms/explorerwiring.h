// The shell's source windows: the source explorers, the save-as dialog, the quick actions,
// the status window, the indices panel and the column box, with the hooks they fill. The
// program's assembly creates them once the operators exist (start-up part 2, "Initializing
// Dynamic Source Management") and installs the wiring right after; the accessors below are
// what the main window's actions call.
#pragma once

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
// Fills the hub's explorer, save-dialog and table hooks (replacing the assembly's first ones),
// binds OnUpdateExplorerMenu to the explorer under the mouse, fills the quick actions' hooks,
// the popup hooks of the status window, the indices panel and the chart windows
// (ChartForms.ChartSourceMenu), the stored windows' place seams
// and the table's formula filter. (OnSaveListAs, OnSourceVisited, OnOperatorStateChanged and
// OnToggleExplorer are the main window's, bound by the assembly.)
void InstallExplorerWiring();
// Unbinds what InstallExplorerWiring bound and frees the windows (shutdown, in root order).
void FreeExplorerWindows();

// The windows (nullptr before CreateExplorerWindows or for a root without an explorer).
TQuickActions* QuickActions();
TSource* ExplorerWindow(int root);
Tsavedialog* SaveAsDialog();
Tstatusform* StatusForm();
TIndicesForm* IndicesForm();
Tcolumnsbox* ColumnsBox();

// What the main window's actions may call: show or hide the explorer of a root; show the status
// window; show or hide the indices panel; show the column box for the active table window;
// refresh the index tiles (after new index quotes).
void ToggleExplorerWindow(int root);
void ShowStatusWindow();
void ShowIndicesPanel(bool show);
void ShowColumnBox();
void RefreshIndicesPanel();

}  // namespace quorin
