// The table window: the stocks of one symbol list as rows, one column per kind of its column
// setup. The texts, colours and sort order come from shell/_active_grid_logic.h; this form
// puts them into its grid and follows its list's callbacks.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "market_data/_tslist.h"
#include "platform/scheduler.h"
#include "shell/_active_grid_logic.h"

namespace Ui {
class Tactive_grid;
}
class QTableWidgetItem;
class QAction;
class QMenu;
class QPagedPaintDevice;
class QPrintPreviewDialog;

namespace quorin {

class TCustomCaption;

class Tactive_grid : public QWidget {
  Q_OBJECT

 public:
  explicit Tactive_grid(QWidget* parent = nullptr);
  ~Tactive_grid() override;

  // 0 idle, 1 being created, 2 closing, 3 filling: a callback that finds it non-zero does nothing.
  std::uint8_t State = 1;
  bool Building = false;
  int ListNumber = -1;
  int Slot = -1;
  TColumnSetup Setup{};
  int FirstDataColumn = 2;
  int SymbolColumn = 2;

  TCustomCaption* formcaption;
  std::unique_ptr<Ui::Tactive_grid> ui;

  tslist* List() const;
  // Registers the four callbacks in the list and remembers it.
  void BindList(int list);
  // Takes the window off its list (the list is released when nobody else listens).
  void UnbindList();
  void SetupCaption();

  void LoadSetupList(int index);
  void SelectSetup(int index);
  // The tool panel's setup commands; every file change goes through shell/columnsetups.
  void SaveSetup();
  void DeleteSetup();
  void MakeDefaultSetup();
  // The column box's tick: the box's group applied to this window's setup (not saved).
  void ApplyColumnSelection();
  // Shows the column box for this window at the given screen point, or hides it.
  void ToggleColumnBox(const QPoint& globalPos);
  void BuildColumns();
  void Refresh();
  void StreamAllRows();
  void NumberRows();
  void UpdateStockRow(std::uint16_t stock);
  void SortByColumn(int column, bool ascending);

  void ListStateChanged(std::uint8_t flags, int value);
  void ListContentChanged(std::uint8_t flags, const TFixedWordList& stocks);
  void StockDataChanged(const TStockDataRef& ref);
  void QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer);

  // The status bar's text; cleared after 3 s.
  void ShowStatus(const std::string& text);
  // The status bar's text as it stays (the main window's status texts).
  void SetSimpleText(const std::string& text);
  std::string StatusBarText() const;

  // Renaming the caption in place (OnRenameRequest); the rename goes to RenameSource.
  void StartRename();
  // Window width from the column widths (a top-level window only).
  void FitWindowWidth();
  // The print preview of the grid (kept open, not modal); its pages are drawn by RenderPages.
  QPrintPreviewDialog* PrintPreview();
  int RenderPages(QPagedPaintDevice* device);
  // A docked table keeps its caption bar, without moving, close, stay-on-top and roll.
  void ApplyDockedCaption();
  QMenu* GridPopup() const { return gridPop_; }
  // The stocks of the selected rows, in row order.
  TFixedWordList SelectedStocks() const;
  // Ctrl+C, Ctrl+X, Ctrl+V and keypad 2/8 as the grid receives them.
  bool GridKey(int key, Qt::KeyboardModifiers modifiers);
  // Fills the popup for a grid row (-1: the header row) as a right click there does.
  void PreparePopup(int row);
  // What a drag of the selected rows carries: DragSource = the list's source, DragList = the
  // selected stocks (origin -2); the returned bytes are the drag's source address.
  QByteArray PrepareDrag();
  // Adds the dragged stocks (SharedSources.DragList) as a drop does.
  void DropDragged();

  // Cell text, colour code and stock of a row.
  std::string CellText(int row, int column) const;
  int CellCode(int row, int column) const;
  int RowStock(int row) const;
  int DataRowCount() const;

  // ---- the stream button and its menu ("Datek", never shown, and "Yahoo") ----
  // Shows the button when broker streaming or CSV polling is offered; it is down when the
  // list's source is in the streamer's or the fetcher's source list.
  void StreamButtonUpdate();
  // The menu follows the settings and the fetcher list ("Yahoo" shown with FetchEnabled,
  // ticked while the source is fetched).
  void RebuildStreamingMenu();
  // Pressed or released from outside (the hub, when the streamer starts or stops).
  void SetStreamButton(bool down);
  bool StreamButtonDown() const;
  bool StreamButtonShown() const;
  QAction* StreamMenuItem(int index) const;  // 0 "Datek", 1 "Yahoo"

 public slots:
  void gridHeaderClick(int column);
  void gridDblClick(int row, int column);
  void styleboxChange(int index);
  void configboxChange(int index);
  void filterbuttonClick();
  void rownumbersClick();
  // A click on the stream button: the broker stream of the list when broker streaming is
  // offered, otherwise the fetcher (as "Yahoo").
  void streambuttonClick();
  // "Yahoo" chosen in the stream menu: the list's source joins or leaves the fetcher list.
  void yahooClick();
  void savesetupClick();
  void deletesetupClick();
  void defaultsetupClick();
  void printbuttonClick();
  void gridColumnMoved(int logical, int oldVisual, int newVisual);
  void gridColumnResized(int logical, int oldSize, int newSize);
  void gridContextMenu(const QPoint& pos);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetCell(int row, int column, const std::string& text, int code);
  void PaintCell(QTableWidgetItem* item, int kind, int code);
  void FillRow(int row, std::uint16_t stock, bool liveToo);
  void ClearToRows(int rows);
  int KindOfColumn(int column) const;
  void ApplyScheme();
  void FitColumns();

  void SetupStreamControls();
  void SetFetching(bool on);
  QAction* streamDatek_ = nullptr;
  QAction* streamYahoo_ = nullptr;
  void CaptionActive(bool active);
  void StartDrag();

  int sortColumn_ = -1;
  bool sortAscending_ = true;
  TSchedulerTimer statusClear_;
  TSchedulerTimer dragRecency_;
  QMenu* gridPop_ = nullptr;
  QPoint pressPos_;
  bool pressed_ = false;
  bool fitting_ = false;
};

// Slots 0..50; nullptr = free. Slot 0 is the hidden window of start-up.
extern std::array<Tactive_grid*, TableSlotCount> TableWindows;
// The main table (the first table window opened at start, docked into the main window).
extern Tactive_grid* MainTableWindow;
// Raised when a table window opens or closes (bound by the hub's OnWindowsChanged).
extern std::function<void()> TableWindowsChanged;

// Opens a table window on the list in the highest free slot; -1 when every slot is taken.
int OpenTableWindow(int list);
// A list of 10,000 stocks or more shows the limit text and opens nothing (nullptr).
Tactive_grid* ShowListTable(int list);
// Binds the table part of ShowSourceHooks (main table, table requests).
void InstallTableHooks();
// Binds the hub's table-window hooks for the stream buttons and menus (the streamer's state
// changes and the quote support's).
void InstallTableStreamHooks();
// Closes every opened table window, slots 1..50 (shutdown and tests).
void CloseTableWindows();
// The hub's flag-4 changes (scan results, drops, pastes, cuts, removes): applied through the
// list of the source (ApplySourceChange), which tells every window showing it.
void TableApplyChange(const TSourceAddress& address, std::uint8_t flags, const TFixedWordList& stocks);
// The active table window starts renaming its caption when it shows the source.
void TableStartRename(const TSourceAddress& address);
// The table window that holds the focus (the docked main table counts), or nullptr.
Tactive_grid* ActiveTableWindow();
// The column box the table windows share (set by the explorer wiring).
class Tcolumnsbox;
extern Tcolumnsbox* ColumnBox;

}  // namespace quorin
