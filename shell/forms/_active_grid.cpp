/*
 * Shows symbol lists as sortable table windows, one per slot, kept current by callbacks from the
 * list. OpenTableWindow creates a window and BindList attaches it; state, content, data and quote
 * reports then end in SetCell and PaintCell. Columns and colours come from Setup, and a change of
 * columns goes through Refresh, which rebuilds the grid. State gates the callbacks: they act only
 * at 0, while 3 marks a refresh and 2 a close. The windows share one ColumnBox, and SharedSources
 * for clipboard, drags and menus. A window must be unbound before it goes, since the callbacks
 * hold its pointer.
 */
#include "shell/forms/_active_grid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QDateTime>
#include <cstring>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

#include "market_data/_consts.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/logon.h"
#include "market_data/_fundamental.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "analysis/_conditionals.h"
#include "market_data/SourceProvider.h"
#include "market_data/sourcekinds.h"
#include "shell/explorerlogic.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/columnsbox.h"
#include "shell/forms/sourcemenu.h"
#include "shell/updateprovider.h"
#include "shell/forms/qtplatform.h"
#include "ui__active_grid.h"

namespace quorin {

// Indexed by slot, null where a slot is free. OpenTableWindow fills an entry; closeEvent and the
// destructor empty it. The loops that close windows or update their stream buttons start at slot
// 1.
std::array<Tactive_grid*, TableSlotCount> TableWindows{};
// The first window opened while this is null takes the place; closing or destroying that window
// sets it back to null.
Tactive_grid* MainTableWindow = nullptr;
std::function<void()> TableWindowsChanged;
// One box serves all the tables, so ToggleColumnBox points its OnTick at the window that opens it.
// It may be null, and its users test for that.
Tcolumnsbox* ColumnBox = nullptr;

namespace {

// The display code is kept in the cell beside its text, so that ApplyScheme can repaint and the
// delegate can draw its frame without working out the value again.
constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;

// Red sits in the lowest byte, then green, then blue: 0x0000FF becomes pure red and 0xFF0000 pure
// blue.
QColor ToColor(TColor c) {
  // System colours (top byte 0x80) take the desktop's; the tooltip background is the only one used.
  if ((c & 0xFF000000u) == 0x80000000u) return QColor(255, 255, 225);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Codes 5 and 6 draw a raised frame in the highlight colour on both edges of the cell.
class TFrameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The normal cell is painted first, as its background would otherwise cover the frame lines.
    QStyledItemDelegate::paint(painter, option, index);
    int code = index.data(kCodeRole).toInt();
    if (code != 5 && code != 6) return;
    painter->save();
    painter->setPen(QPen(ToColor(code == 5 ? HighlightGreen : HighlightRed), 2));
    // A pen 2 wide reaches to both sides of its line, so the rectangle is drawn in by 1 to keep
    // the strokes inside the cell.
    QRect r = option.rect.adjusted(1, 1, -1, -1);
    painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

}  // namespace

// Builds and wires the window without a list; OpenTableWindow gives it a slot and a list
// afterwards. The handlers therefore test List() for null before they use it.
Tactive_grid::Tactive_grid(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tactive_grid>()) {
  ui->setupUi(this);
  formcaption = new TCustomCaption(this);
  ui->mainlayout->insertWidget(0, formcaption);
  formcaption->SetButtonSave(true);
  formcaption->SetButtonRemove(true);
  formcaption->SetButtonDelHint("Show Table Style Settings");
  formcaption->SetButtonSaveHint("Save as...");
  // The bar's remove button serves here to open and close the tool panel. The width is fitted
  // again because an open panel needs room up to its print button.
  formcaption->OnRemoveClick = [this](TCustomCaption*) {
    ui->toolpanel->setVisible(!ui->toolpanel->isVisible());
    FitWindowWidth();
  };
  formcaption->OnSaveClick = [this](TCustomCaption*) {
    if (ListNumber >= 0) OnSaveListAs.Raise(ListNumber);
  };
  // The text comes by reference: after a successful rename it is replaced by the list's rebuilt
  // name, otherwise it stays as typed.
  formcaption->OnRenamed = [this](TCustomCaption*, std::string& text) {
    tslist* l = List();
    if (l == nullptr || !CanRenameExplorerNode(l->Source)) return;
    // The caption shows the list's name, which the source's new caption then makes anew.
    if (RenameExplorerNode(l->Source, text)) {
      l->UpdateName();
      text = l->Name;
    }
  };
  // Editing starts from the source's own caption, not from the list name the bar shows, because
  // the rename is applied to the source.
  formcaption->OnBeforeReanaming = [this](TCustomCaption*, std::string& text) {
    if (tslist* l = List()) text = SourceCaption(l->Source);
  };
  ui->toolpanel->hide();
  // The entries stand in scheme order, so the box's index is the value stored in Setup.Scheme.
  for (const auto& name : ColorSchemeNames) ui->stylebox->addItem(ToQ(name));
  for (int g = 0; g < ColumnGroupCount; ++g) {
    QLabel* l = findChild<QLabel*>(QStringLiteral("legend%1").arg(g));
    // A group without a legend label in the form is passed over.
    if (l == nullptr) continue;
    l->setText(ToQ(ColumnGroups[static_cast<std::size_t>(g)].Caption));
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("background: %1; padding: 0 3px;")
                         .arg(ToColor(ColumnGroups[static_cast<std::size_t>(g)].Color).name()));
  }
  ui->grid->setItemDelegate(new TFrameDelegate(ui->grid));
  ui->grid->verticalHeader()->hide();
  ui->grid->horizontalHeader()->setSectionsMovable(true);
  ui->grid->horizontalHeader()->setSectionsClickable(true);
  // Both are watched because key presses arrive at the grid, while mouse and drop events arrive at
  // its viewport.
  ui->grid->installEventFilter(this);
  ui->grid->viewport()->installEventFilter(this);
  ui->grid->viewport()->setAcceptDrops(true);
  ui->grid->setContextMenuPolicy(Qt::CustomContextMenu);
  ui->grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  ui->configbox->installEventFilter(this);
  // Only an editable combo box has a line edit, and that is where the typing arrives.
  if (ui->configbox->lineEdit() != nullptr) ui->configbox->lineEdit()->installEventFilter(this);
  gridPop_ = new QMenu(this);
  gridPop_->setObjectName(QStringLiteral("gridpop"));
  connect(ui->grid, &QWidget::customContextMenuRequested, this, &Tactive_grid::gridContextMenu);
  connect(ui->grid->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // A click on the header means the list as a whole, so no row is passed.
    PreparePopup(-1);
    if (!gridPop_->isEmpty()) gridPop_->popup(ui->grid->horizontalHeader()->mapToGlobal(p));
  });
  connect(ui->grid->horizontalHeader(), &QHeaderView::sectionMoved, this, &Tactive_grid::gridColumnMoved);
  connect(ui->grid->horizontalHeader(), &QHeaderView::sectionResized, this, &Tactive_grid::gridColumnResized);
  connect(ui->savesetup, &QToolButton::clicked, this, &Tactive_grid::savesetupClick);
  connect(ui->deletesetup, &QToolButton::clicked, this, &Tactive_grid::deletesetupClick);
  connect(ui->defaultsetup, &QToolButton::clicked, this, &Tactive_grid::defaultsetupClick);
  connect(ui->printbutton, &QToolButton::clicked, this, &Tactive_grid::printbuttonClick);
  connect(ui->columnsbutton, &QToolButton::clicked, this, [this] { ToggleColumnBox(QCursor::pos()); });
  connect(ui->grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tactive_grid::gridHeaderClick);
  connect(ui->grid, &QTableWidget::cellDoubleClicked, this, &Tactive_grid::gridDblClick);
  // activated fires only for the user's own choice. The setCurrentIndex calls in SelectSetup thus
  // do not come back here and save or select again.
  connect(ui->stylebox, qOverload<int>(&QComboBox::activated), this, &Tactive_grid::styleboxChange);
  connect(ui->configbox, qOverload<int>(&QComboBox::activated), this, &Tactive_grid::configboxChange);
  connect(ui->filterbutton, &QToolButton::clicked, this, &Tactive_grid::filterbuttonClick);
  connect(ui->rownumbers, &QToolButton::clicked, this, &Tactive_grid::rownumbersClick);
  ClearColumnSetup(Setup);
  SetupStreamControls();
}

Tactive_grid::~Tactive_grid() {
  // The list must drop its callbacks before the object is gone. The globals are cleared afterwards
  // for windows destroyed without passing through closeEvent.
  UnbindList();
  for (auto& w : TableWindows)
    if (w == this) w = nullptr;
  if (MainTableWindow == this) MainTableWindow = nullptr;
  if (LastShownWindow == this) LastShownWindow = nullptr;
}

// Looks the list up at each call instead of keeping a pointer. Null means unbound, a number out of
// range, or an empty place in SymbolLists.
tslist* Tactive_grid::List() const {
  return ListNumber >= 0 && ListNumber < SymbolListCount ? SymbolLists[static_cast<std::size_t>(ListNumber)] : nullptr;
}

// Attaches four callbacks that capture this window. Before binding another list, call UnbindList,
// or the old list goes on reporting here.
void Tactive_grid::BindList(int list) {
  ListNumber = list;
  tslist* l = List();
  if (l == nullptr) return;
  TTableListener listener;
  listener.State = [this](std::uint8_t code, int value) { ListStateChanged(code, value); };
  listener.Content = [this](std::uint8_t flags, const TFixedWordList& s) { ListContentChanged(flags, s); };
  listener.Quote = [this](std::uint16_t stock, const TIntradayBuffer& b) { QuoteArrived(stock, b); };
  listener.Data = [this](const TStockDataRef& ref) { StockDataChanged(ref); };
  // The list is told the window's slot; a slot below 1 is passed as 1.
  l->AttachTable(std::move(listener), static_cast<std::uint8_t>(Slot > 0 ? Slot : 1));
}

void Tactive_grid::UnbindList() {
  // The list is fetched before ListNumber becomes -1, since List() returns null from then on.
  // Anything called during the removal already finds the window unbound.
  tslist* l = List();
  ListNumber = -1;
  if (l != nullptr) l->RemoveListener(lkTable, 0);
}

// Works without a list too: the name is then empty, the count 0 and renaming off.
void Tactive_grid::SetupCaption() {
  tslist* l = List();
  std::string name = l != nullptr ? l->Name : std::string();
  setWindowTitle(ToQ(name));
  formcaption->SetCaption(name);
  formcaption->SetCaptionAdd(StockCountText(l != nullptr ? l->Stocks().Count : 0));
  formcaption->SetRenameCaption(l != nullptr && CanRenameExplorerNode(l->Source));
  StreamButtonUpdate();
}

// ---- column setups ----

void Tactive_grid::LoadSetupList(int index) {
  // Lines of the setup file and entries of the box share one index, which is also the number
  // SelectSetup and the box's tag use.
  TStringList lines = LoadColumnSetupLines(Paths.ColumnsConfig);
  ui->configbox->clear();
  for (const auto& line : lines) ui->configbox->addItem(ToQ(FieldText(line, 0, true)));
  SelectSetup(index);
}

void Tactive_grid::SelectSetup(int index) {
  TStringList lines = LoadColumnSetupLines(Paths.ColumnsConfig);
  std::string name, error;
  Setup = SelectColumnSetup(lines, index, &name, &error);
  if (!error.empty()) {
    ShowStatus(error);
    StatusText.Set(error);
  }
  // With five setups an index of 9 becomes 4, so a stored default beyond the end still selects
  // something; with no setups it becomes -1.
  index = lines.empty() ? -1 : std::clamp(index, 0, static_cast<int>(lines.size()) - 1);
  ui->configbox->setCurrentIndex(index);
  // The tag says which stored line the box's text stands for. Typing sets it to -1; saving,
  // deleting and making a default read it.
  ui->configbox->setProperty("tag", index);
  ui->rownumbers->setChecked(Setup.RowNumbers != 0);
  ui->stylebox->setCurrentIndex(Setup.Scheme);
  Refresh();
}

// Lays out the row number in column 0, the hidden stock number in column 1, and the setup's kinds
// from FirstDataColumn on. The kind at position p of the setup thus stands in column
// FirstDataColumn + p, which KindOfColumn reverses.
void Tactive_grid::BuildColumns() {
  std::vector<int> kinds = SetupKinds(Setup);
  ui->grid->setColumnCount(static_cast<int>(kinds.size()) + FirstDataColumn);
  QStringList headers{QStringLiteral("#"), QString()};
  for (int k : kinds) headers << ToQ(ColumnTitles[static_cast<std::size_t>(k)]);
  ui->grid->setHorizontalHeaderLabels(headers);
  for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
    QTableWidgetItem* h = ui->grid->horizontalHeaderItem(c + FirstDataColumn);
    int group = ColumnGroupOf(kinds[static_cast<std::size_t>(c)]);
    if (h != nullptr && group >= 0) {
      h->setBackground(ToColor(ColumnGroups[static_cast<std::size_t>(group)].Color));
      h->setForeground(Qt::black);
    }
  }
  ui->grid->setColumnHidden(1, true);
  ui->grid->setColumnHidden(0, Setup.RowNumbers == 0);
  int symbolPosition = ColumnPosition(Setup, 0);
  // Stays -1 when the setup does not include kind 0.
  SymbolColumn = symbolPosition >= 0 ? FirstDataColumn + symbolPosition : -1;
}

// Gives -1 for the two leading columns and for anything beyond the last kind.
int Tactive_grid::KindOfColumn(int column) const {
  std::vector<int> kinds = SetupKinds(Setup);
  int p = column - FirstDataColumn;
  return p >= 0 && p < static_cast<int>(kinds.size()) ? kinds[static_cast<std::size_t>(p)] : -1;
}

// ---- cells ----

void Tactive_grid::PaintCell(QTableWidgetItem* item, int kind, int code) {
  TCellPaint p = CellPaint(kind, Setup.Scheme, code, FromQ(item->text()));
  item->setBackground(ToColor(p.Background));
  item->setForeground(ToColor(p.Text));
  item->setTextAlignment((p.RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// The one way text gets into the data cells: it creates the item if the cell has none, stores the
// code for later repaints, and paints last.
void Tactive_grid::SetCell(int row, int column, const std::string& text, int code) {
  QTableWidgetItem* item = ui->grid->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem();
    ui->grid->setItem(row, column, item);
  }
  item->setText(ToQ(text));
  item->setData(kCodeRole, code);
  int kind = KindOfColumn(column);
  item->setData(kKindRole, kind);
  PaintCell(item, kind, code);
}

std::string Tactive_grid::CellText(int row, int column) const {
  const QTableWidgetItem* item = ui->grid->item(row, column);
  return item != nullptr ? FromQ(item->text()) : std::string();
}

int Tactive_grid::CellCode(int row, int column) const {
  const QTableWidgetItem* item = ui->grid->item(row, column);
  return item != nullptr ? item->data(kCodeRole).toInt() : 0;
}

// The stock number is kept as text in the hidden column 1, so it travels with its row when rows
// are sorted. A cell that holds no number, as in the blank row of an empty table, gives -1.
int Tactive_grid::RowStock(int row) const {
  int v = -1;
  return TryStrToInt(CellText(row, 1), v) ? v : -1;
}

// Row 0 of the design is the header; the grid's rows here are the data rows 1..n.
int Tactive_grid::DataRowCount() const { return ui->grid->rowCount(); }

// With liveToo false the live cells keep the text of the last quote and only lose their highlight,
// so a change of stored data does not blank the prices. A live cell without an item stays empty
// until a quote fills it.
void Tactive_grid::FillRow(int row, std::uint16_t stock, bool liveToo) {
  std::vector<int> kinds = SetupKinds(Setup);
  for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
    int kind = kinds[static_cast<std::size_t>(c)];
    if (IsLiveKind(kind) && !liveToo) {
      if (QTableWidgetItem* item = ui->grid->item(row, c + FirstDataColumn)) {
        item->setData(kCodeRole, 0);
        PaintCell(item, kind, 0);
      }
      continue;
    }
    TCellText t = StockCellText(kind, stock);
    SetCell(row, c + FirstDataColumn, t.Text, t.Code);
  }
  // RowStock finds the row by this cell.
  SetCell(row, 1, IntToStr(stock), 0);
}

void Tactive_grid::ClearToRows(int rows) {
  ui->grid->clearContents();
  // One row stays even for an empty list. A single row without a stock number is the mark of an
  // empty table, which UpdateStockRow and ListContentChanged test for.
  ui->grid->setRowCount(std::max(1, rows));
}

// Rebuilds columns and rows from Setup and the list. State is 3 meanwhile, so that list callbacks
// and column resizes caused by the rebuild are ignored.
void Tactive_grid::Refresh() {
  std::uint8_t previous = State;
  State = 3;
  BuildColumns();
  tslist* l = List();
  int n = l != nullptr ? l->Stocks().Count : 0;
  ClearToRows(n);
  for (int i = 0; i < n; ++i) FillRow(i, l->Stocks().GetItem(i), true);
  FitColumns();
  NumberRows();
  ui->filterbutton->setChecked(l != nullptr && l->Filtered);
  StreamAllRows();
  // Restores the state found on entry, except for 3, which becomes 0 so that the window cannot
  // stay deaf to its list.
  State = previous == 3 ? 0 : previous;
}

void Tactive_grid::FitColumns() {
  std::vector<int> kinds = SetupKinds(Setup);
  for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
    int col = c + FirstDataColumn;
    ui->grid->resizeColumnToContents(col);
    int minimum = ColumnMinWidths[static_cast<std::size_t>(kinds[static_cast<std::size_t>(c)])];
    // The content decides the width, but not below the kind's minimum: content 32 wide in a column
    // with minimum 50 gives 50.
    if (ui->grid->columnWidth(col) < minimum) ui->grid->setColumnWidth(col, minimum);
  }
  if (Setup.RowNumbers) ui->grid->resizeColumnToContents(0);
}

// Fills the live cells from the quotes already held, so that a rebuilt table need not wait for the
// next one to arrive. Stocks without a valid quote are left as they are.
void Tactive_grid::StreamAllRows() {
  if (QuotesBuffer == nullptr) return;
  tslist* l = List();
  if (l == nullptr) return;
  std::uint8_t previous = State;
  // QuoteArrived turns quotes away unless State is 0, and Refresh calls this while it is 3; the
  // old value is put back at the end.
  State = 0;
  auto buffer = std::make_unique<TIntradayBuffer>();
  for (int i = 0; i < l->Stocks().Count; ++i) {
    std::uint16_t stock = l->Stocks().GetItem(i);
    QuotesBuffer->GetBuffer(stock, *buffer);
    if (buffer->Quote.Valid) QuoteArrived(stock, *buffer);
  }
  State = previous;
}

void Tactive_grid::NumberRows() {
  int rows = ui->grid->rowCount();
  for (int r = 0; r < rows; ++r) {
    QTableWidgetItem* item = ui->grid->item(r, 0);
    if (item == nullptr) {
      item = new QTableWidgetItem();
      ui->grid->setItem(r, 0, item);
    }
    item->setText(QString::number(r + 1));
  }
  tslist* l = List();
  // The count comes from the list and not from the grid, because an empty list still has one blank
  // row, numbered 1, and must show 0.
  formcaption->SetCaptionAdd(StockCountText(l != nullptr ? l->Stocks().Count : 0));
}

// Refreshes the stock's row, or makes one if it has none. In an empty table the blank row is used;
// with 5 rows present a sixth is added and filled as row 5. It does not ask whether the list holds
// the stock, so callers must.
void Tactive_grid::UpdateStockRow(std::uint16_t stock) {
  int row = -1;
  for (int r = ui->grid->rowCount() - 1; r >= 0; --r)
    if (RowStock(r) == stock) {
      row = r;
      break;
    }
  if (row < 0) {
    bool blankOnly = ui->grid->rowCount() == 1 && RowStock(0) < 0;
    if (!blankOnly) ui->grid->setRowCount(ui->grid->rowCount() + 1);
    row = ui->grid->rowCount() - 1;
  }
  FillRow(row, stock, false);
}

// Sorts the grid's rows only; the list keeps its order until a resync reads it back from the grid.
// Tables of GridRowLimit rows or more, and the leading columns, are left alone.
void Tactive_grid::SortByColumn(int column, bool ascending) {
  int rows = ui->grid->rowCount();
  if (rows >= GridRowLimit || column < FirstDataColumn || column >= ui->grid->columnCount()) return;
  std::vector<std::string> cells;
  for (int r = 0; r < rows; ++r) cells.push_back(CellText(r, column));
  // order[r] is the old row that moves to r. Cells B, A, C ascending give 1, 0, 2.
  std::vector<int> order = SortedOrder(cells, ascending);
  // Take every row out, then put them back in the new order.
  std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<std::size_t>(rows));
  // takeItem hands the items over to this function. Without it, setItem would delete the item
  // already in a cell that is still to be moved. Column 0 moves as well, so the old row numbers
  // travel along until NumberRows writes them afresh.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < ui->grid->columnCount(); ++c) taken[static_cast<std::size_t>(r)].push_back(ui->grid->takeItem(r, c));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < ui->grid->columnCount(); ++c)
      ui->grid->setItem(r, c, taken[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])][static_cast<std::size_t>(c)]);
  // Remembered so that ListStateChanged can repeat the sort and a second click on the header can
  // choose the direction.
  sortColumn_ = column;
  sortAscending_ = ascending;
  ui->grid->scrollToTop();
}

// ---- list callbacks ----

void Tactive_grid::ListStateChanged(std::uint8_t flags, int) {
  if (State != 0) return;
  tslist* l = List();
  if (l == nullptr) return;
  if (flags & 8) {
    if (sortColumn_ >= 0) SortByColumn(sortColumn_, sortAscending_);
    // Without bit 16 the order is not handed over in this call, so the list is asked for a resync.
    if ((flags & 16) == 0) l->SetState(lsResync, 0);
  }
  if (flags & 16) {
    auto order = std::make_unique<TFixedWordList>();
    order->Init();
    for (int r = 0; r < ui->grid->rowCount(); ++r) {
      int s = RowStock(r);
      if (s >= 0) order->Add(static_cast<std::uint16_t>(s));
    }
    // The position is an index and means another stock once the order changes. The stock itself is
    // noted before the load and looked up after it: if it moved from 4 to 0, the position becomes
    // 0.
    std::uint16_t current = l->CurrentStock();
    l->LoadStocks(*order);
    int at = l->Stocks().IndexOf(current);
    if (at >= 0) l->SetState(lsPosition, at);
    NumberRows();
  }
  if (flags & 4) {
    Refresh();
    // A rebuild may change the count, so the caption is renewed with it.
    flags |= 2;
  }
  if (flags & 3) SetupCaption();
}

// Applies added and removed stocks row by row instead of rebuilding. Building turns away content
// reports that arrive while one is still being worked on.
void Tactive_grid::ListContentChanged(std::uint8_t flags, const TFixedWordList& stocks) {
  if (State != 0 || Building) return;
  tslist* l = List();
  if (l == nullptr) return;
  // Must be read before the rows change; it decides at the end whether the columns are fitted for
  // their first content.
  bool wasEmpty = ui->grid->rowCount() <= 1 && RowStock(0) < 0;
  Building = true;
  // Emptied to the one blank row: the stocks added with the same change fill it and follow.
  if (flags & cfReplace) ClearToRows(1);
  if ((flags & cfAdded) && stocks.Count > 0) {
    for (int i = 0; i < stocks.Count && i < MaxStocks; ++i) UpdateStockRow(stocks.Items[i]);
    if (flags & 8) NumberRows();
    else {
      // Building is lowered around the call, so that a content report made by the list from within
      // it is not turned away above.
      Building = false;
      l->SetState(lsSorted, 0);
      Building = true;
    }
  }
  if (flags & cfRemoved) {
    // The list reports each removed stock by its former position, in the order it deleted
    // them, so the rows go in that same order.
    for (int i = 0; i < stocks.Count && i < MaxStocks; ++i) {
      // Each position applies to the grid as the earlier removals left it: 3 and then 1 take out
      // the fourth row and then the second.
      const int row = stocks.Items[i];
      if (row >= ui->grid->rowCount()) continue;
      if (ui->grid->rowCount() == 1) {
        // The last row is emptied, not removed, to leave the blank row that marks an empty table.
        // takeItem gives up ownership, hence the delete.
        for (int c = 0; c < ui->grid->columnCount(); ++c) delete ui->grid->takeItem(0, c);
      } else {
        ui->grid->removeRow(row);
      }
    }
    NumberRows();
  }
  if (wasEmpty) FitColumns();
  Building = false;
}

void Tactive_grid::StockDataChanged(const TStockDataRef& ref) {
  if (State != 0) return;
  tslist* l = List();
  // Without this test a stock from outside the list would be given a row of its own.
  if (l == nullptr || !l->Contains(ref.Stock)) return;
  UpdateStockRow(ref.Stock);
}

// Updates the live cells of one stock. Called off the main thread, it posts itself there and
// returns, since widgets may only be touched on the main thread; the second run takes the path
// below.
void Tactive_grid::QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer) {
  if (!MainThreadExecutor::Instance().IsMainThread()) {
    // The caller's buffer may be gone or changed by the time the posted call runs, so the call
    // carries its own copy.
    auto copy = std::make_shared<TIntradayBuffer>(buffer);
    MainThreadExecutor::Instance().Post([this, stock, copy] { QuoteArrived(stock, *copy); });
    return;
  }
  if (State != 0 || !buffer.Quote.Valid) return;
  tslist* l = List();
  if (l == nullptr || !l->Contains(stock)) return;
  // The list's index is taken as the row, which holds only while grid and list have the same
  // order. That is why sorting is followed by a resync.
  int row = l->Stocks().IndexOf(stock);
  if (row < 0 || row >= ui->grid->rowCount()) return;
  TLiveCellOptions options = LiveCellOptionsFromSettings();
  std::vector<int> kinds = SetupKinds(Setup);
  for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
    int kind = kinds[static_cast<std::size_t>(c)];
    if (!IsLiveKind(kind)) continue;
    TCellText t = LiveCellText(kind, stock, buffer, options);
    // A quote with nothing to say for this column leaves the earlier value standing.
    if (t.Text.empty()) continue;
    SetCell(row, c + FirstDataColumn, t.Text, t.Code);
    // Columns without a minimum width follow their content at each quote; the others keep their
    // width.
    if (ColumnMinWidths[static_cast<std::size_t>(kind)] == 0) ui->grid->resizeColumnToContents(c + FirstDataColumn);
  }
}

// ---- status ----

void Tactive_grid::SetSimpleText(const std::string& text) { ui->statusbar->setText(ToQ(text)); }

std::string Tactive_grid::StatusBarText() const { return FromQ(ui->statusbar->text()); }

void Tactive_grid::ShowStatus(const std::string& text) {
  SetSimpleText(text);
  // Stopping first gives a new message its full time; otherwise the wait begun for the previous
  // one could wipe it early.
  statusClear_.Stop();
  statusClear_.Start(3000, [this] {
    SetSimpleText("");
    // Stops the timer from within, so the text is cleared once and not over and over.
    statusClear_.Stop();
  });
}

// ---- handlers ----

void Tactive_grid::gridHeaderClick(int column) {
  if (column < FirstDataColumn || ui->grid->rowCount() >= GridRowLimit) return;
  SortByColumn(column, NextSortAscending(column, sortColumn_, sortAscending_));
  // The list now has to take over the order just shown, so that its positions match the rows
  // again.
  if (tslist* l = List(); l != nullptr && State == 0) l->SetState(lsResync, 0);
}

void Tactive_grid::gridDblClick(int row, int) {
  tslist* l = List();
  int stock = RowStock(row);
  // A double click on the blank row finds no stock and does nothing.
  if (l == nullptr || stock < 0) return;
  TStockDataRef ref;
  ref.Stock = static_cast<std::uint16_t>(stock);
  OnShowSource.Raise(l->Source, smChart, 1, ref);
}

// A scheme is saved into the current setup as soon as it is chosen. The row-number switch, by
// contrast, changes only the window's Setup until that is saved.
void Tactive_grid::styleboxChange(int index) {
  Setup.Scheme = static_cast<std::uint16_t>(std::clamp(index, 0, 3));
  ApplyScheme();
  SaveSetup();
}

// Repaints from the stored codes; no value is computed again and no text changes.
void Tactive_grid::ApplyScheme() {
  for (int r = 0; r < ui->grid->rowCount(); ++r)
    for (int c = FirstDataColumn; c < ui->grid->columnCount(); ++c)
      if (QTableWidgetItem* item = ui->grid->item(r, c)) PaintCell(item, KindOfColumn(c), item->data(kCodeRole).toInt());
}

void Tactive_grid::configboxChange(int index) { SelectSetup(index); }

void Tactive_grid::rownumbersClick() {
  Setup.RowNumbers = ui->rownumbers->isChecked() ? 1 : 0;
  ui->grid->setColumnHidden(0, Setup.RowNumbers == 0);
  if (Setup.RowNumbers) ui->grid->resizeColumnToContents(0);
}

// The button has already changed state when this runs, so isChecked() is the state wanted.
// Cancelling, or a formula that is refused, releases the button and leaves the list as it was.
void Tactive_grid::filterbuttonClick() {
  tslist* l = List();
  if (l == nullptr) return;
  // Noted by stock, because filtering changes the indexes. If the stock is filtered out, the
  // position goes to 0.
  std::uint16_t before = l->CurrentStock();
  if (ui->filterbutton->isChecked()) {
    std::string formula = l->Formula;
    // The main table's source may carry no caption of its own; its list's name says what it is.
    std::string caption = SourceCaption(l->Source);
    if (caption.empty()) caption = l->Name;
    if (!Dialogs().InputBox("Filter " + caption, "Expression:", l->Formula, formula)) {
      ui->filterbutton->setChecked(false);
      return;
    }
    // CheckFormula gets the formula in this string, and the same string is shown as the message
    // when it returns 0.
    std::string message = formula;
    if (!formula.empty() && CheckFormula(l->Stocks().Count > 0 ? l->Stocks().GetItem(0) : 0, message, false) == 0) {
      // A formula the parser refuses would silently empty the table: say why instead.
      Dialogs().MessageBox(message, "Filter " + caption, mbOK);
      ui->filterbutton->setChecked(false);
      return;
    }
    l->Filtered = true;
    l->Refill(formula);
  } else {
    // Raised here while the list is still filtered, and once more at the end when the refill is
    // done.
    OnTableFilterChanged.Raise(this);
    l->Filtered = false;
    l->Refill("");
  }
  int at = l->Stocks().IndexOf(before);
  l->SetState(lsPosition, at < 0 ? 0 : at);
  l->NotifyState(ntTable | ntCharts, ncNameOrContent, -1);
  OnTableFilterChanged.Raise(this);
}

// Handles the setup box, the viewport's mouse and drops, and the grid's keys. Returning true ends
// the event here; false lets the widget treat it as usual.
bool Tactive_grid::eventFilter(QObject* watched, QEvent* event) {
  const bool box = watched == ui->configbox || (ui->configbox->lineEdit() != nullptr && watched == ui->configbox->lineEdit());
  if (box && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // Enter names the setup: an existing name is saved over, a new one appended.
      TStringList names = ColumnSetupNames(Paths.ColumnsConfig);
      ui->configbox->setProperty("tag", SetupIndexOfName(names, FromQ(ui->configbox->currentText())));
      SaveSetup();
      return true;
    }
    // Once edited, the text no longer stands for a stored line. Returning false still lets the key
    // reach the box.
    ui->configbox->setProperty("tag", -1);
    return false;
  }
  if (watched == ui->grid->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (ColumnBox != nullptr && ColumnBox->isVisible()) ColumnBox->hide();
        // Only a left press on an existing cell may become a drag. The event goes on to the grid,
        // which does its usual selecting.
        pressed_ = m->button() == Qt::LeftButton && ui->grid->itemAt(m->position().toPoint()) != nullptr;
        pressPos_ = m->position().toPoint();
        break;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (pressed_ && (m->buttons() & Qt::LeftButton) &&
            (m->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
          // Cleared before the drag starts, because exec() returns only after the drop and the
          // release may not reach this filter.
          pressed_ = false;
          StartDrag();
          return true;
        }
        break;
      }
      case QEvent::MouseButtonRelease:
        pressed_ = false;
        break;
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, so one cast serves the two cases.
        auto* d = static_cast<QDropEvent*>(event);
        // A drag of this window's own rows is no drop.
        if (d->mimeData()->hasFormat(SourceDragMime) && d->source() != this) d->acceptProposedAction();
        else d->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(event);
        if (!d->mimeData()->hasFormat(SourceDragMime) || d->source() == this) {
          d->ignore();
          return true;
        }
        d->acceptProposedAction();
        DropDragged();
        return true;
      }
      default:
        break;
    }
  }
  if (watched == ui->grid && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    tslist* l = List();
    if (l == nullptr) return false;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      int row = ui->grid->currentRow();
      // A blank row's -1 is raised to 0 before the cast, which would otherwise turn it into 65535.
      int at = l->Stocks().IndexOf(static_cast<std::uint16_t>(std::max(0, RowStock(row))));
      if (at >= 0) l->SetState(lsPosition, at);
      l->SetState(lsShowChart, 0);
      return true;
    }
    if (k->key() == Qt::Key_Delete) {
      // Delete also passes cfSave, which the cut in GridKey does not.
      auto removed = std::make_unique<TFixedWordList>(SelectedStocks());
      if (removed->Count > 0) l->ApplyChange(cfRemoved | cfSave, *removed);
      return true;
    }
    if (GridKey(k->key(), k->modifiers())) return true;
  }
  if (watched == ui->grid && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    ShowHelpTopic("html/3table.htm");
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The selected stocks in row order, whatever order they were clicked in: rows 5 and 2 come out as
// 2, 5. With no whole row selected the current row counts; rows without a stock are skipped.
TFixedWordList Tactive_grid::SelectedStocks() const {
  TFixedWordList out;
  out.Init();
  std::vector<int> rows;
  for (const QModelIndex& index : ui->grid->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty() && ui->grid->currentRow() >= 0) rows.push_back(ui->grid->currentRow());
  std::sort(rows.begin(), rows.end());
  for (int r : rows) {
    int s = RowStock(r);
    if (s >= 0) out.Add(static_cast<std::uint16_t>(s));
  }
  return out;
}

// Returns true for keys it has used up. The keypad's 2 and 8 step the list's position down and up;
// Ctrl with C, X or V works on the clipboard shared by all tables.
bool Tactive_grid::GridKey(int key, Qt::KeyboardModifiers modifiers) {
  tslist* l = List();
  if (l == nullptr) return false;
  TSourceSharedState& st = SharedSources;
  if ((modifiers & Qt::KeypadModifier) && (key == Qt::Key_2 || key == Qt::Key_8)) {
    l->SetState(lsPosition, l->StepPosition(key == Qt::Key_2 ? 1 : -1));
    return true;
  }
  if (!(modifiers & Qt::ControlModifier)) return false;
  st.CurrentSource = l->Source;
  if (key == Qt::Key_C || key == Qt::Key_X) {
    st.SourceClipboard = SelectedStocks();
    // Marks the clipboard as holding stocks; pasting tests it to tell them from a copied source.
    st.SourceClipboard.Origin = 1;
    st.ClipboardSource = l->Source;
    st.ClipboardCaption = SourceCaption(l->Source);
    if (key == Qt::Key_X && st.SourceClipboard.Count > 0) {
      // The removal works on a copy, so the clipboard keeps the stocks for pasting.
      auto cut = std::make_unique<TFixedWordList>(st.SourceClipboard);
      l->ApplyChange(cfRemoved, *cut);
    }
    return true;
  }
  if (key == Qt::Key_V) {
    if (st.SourceClipboard.Origin == 1) {
      auto pasted = std::make_unique<TFixedWordList>(st.SourceClipboard);
      l->ApplyChange(cfAdded, *pasted);
    } else if (st.ClipboardSource.Scope == ssBuiltIn || SourceNodeOf(st.ClipboardSource).Kind == 0) {
      if (st.ClipboardSource.Scope == ssUser && st.ClipboardSource.Depth == 0) return true;  // nothing copied
      // A copied source is pasted as if it had been dragged here: the shared drag fields are
      // filled and the drop routine does the rest. Origin -1 goes with a list that names no
      // stocks.
      st.DragSource = st.ClipboardSource;
      st.DragList.Init();
      st.DragList.Origin = -1;
      l->AddDraggedStocks();
    }
    return true;
  }
  return false;  // other Ctrl keys keep the grid's own meaning
}

// Puts the source and the selected stocks into the shared drag fields and returns the source's
// bytes for the drag. An empty result means there is no list and no drag.
QByteArray Tactive_grid::PrepareDrag() {
  tslist* l = List();
  if (l == nullptr) return {};
  TSourceSharedState& st = SharedSources;
  st.DragSource = l->Source;
  st.DragList = SelectedStocks();
  st.DragList.Origin = -2;
  return QByteArray(reinterpret_cast<const char*>(&st.DragSource), sizeof st.DragSource);
}

void Tactive_grid::StartDrag() {
  const QByteArray source = PrepareDrag();
  if (source.isEmpty()) return;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setData(SourceDragMime, source);
  drag->setMimeData(mime);
  // Runs until the button is released somewhere; the shared fields filled by PrepareDrag must hold
  // until then.
  drag->exec(Qt::CopyAction);
}

void Tactive_grid::DropDragged() {
  // The stocks come from the shared drag fields; the bytes carried by the drag are not read here.
  if (tslist* l = List()) l->AddDraggedStocks();
}

// Fills the menu for one row's stocks, or for the whole list when row is -1. Without a list the
// menu stays empty, and the callers do not open an empty menu.
void Tactive_grid::PreparePopup(int row) {
  tslist* l = List();
  gridPop_->clear();
  if (l == nullptr) return;
  TSourceSharedState& st = SharedSources;
  st.Selection.Init();
  if (row >= 0) {
    const QModelIndexList chosen = ui->grid->selectionModel()->selectedRows();
    bool inside = false;
    for (const QModelIndex& i : chosen) inside = inside || i.row() == row;
    // With rows 2 to 4 selected, a right click on 3 keeps all three for the menu, while one on 7
    // selects 7 alone.
    if (!inside) ui->grid->selectRow(row);
    st.Selection = SelectedStocks();
    st.Selection.Origin = 1;
  } else {
    st.Selection.Origin = -1;
  }
  st.CurrentSource = l->Source;
  FillSourcePopupMenu(gridPop_, l->Source, row >= 0);
  // Written again after the fill, so that the menu opens with this table's source as the current
  // one whatever the fill did to it.
  st.CurrentSource = l->Source;
}

void Tactive_grid::gridContextMenu(const QPoint& pos) {
  const int row = ui->grid->rowAt(pos.y());
  if (row < 0 || RowStock(row) < 0) PreparePopup(-1);
  else PreparePopup(row);
  if (!gridPop_->isEmpty()) gridPop_->popup(ui->grid->viewport()->mapToGlobal(pos));
}

// ---- the tool panel's setups ----

void Tactive_grid::SaveSetup() {
  const std::string typed = FromQ(ui->configbox->currentText());
  if (typed.empty()) return;
  const int tag = ui->configbox->property("tag").isValid() ? ui->configbox->property("tag").toInt() : -1;
  const int written = SaveColumnSetup(Paths.ColumnsConfig, tag, typed, Setup);
  // LoadSetupList ends in SelectSetup, which overwrites Setup, so the saved one is put aside
  // first.
  TColumnSetup kept = Setup;
  LoadSetupList(written);
  // The list is loaded again; the window keeps the setup it has just saved (the same, unless
  // an identical line already stood elsewhere).
  if (SetupKinds(kept) != SetupKinds(Setup) || kept.RowNumbers != Setup.RowNumbers || kept.Scheme != Setup.Scheme) {
    Setup = kept;
    Refresh();
  }
}

void Tactive_grid::DeleteSetup() {
  const int tag = ui->configbox->property("tag").isValid() ? ui->configbox->property("tag").toInt() : -1;
  if (LoadColumnSetupLines(Paths.ColumnsConfig).size() <= 1) {
    ShowStatus(LastSetupDeleteText);
    return;
  }
  // A name being typed (tag -1) names no stored line: nothing is deleted.
  if (!DeleteColumnSetup(Paths.ColumnsConfig, tag)) return;
  // The setup after the deleted one moves up to this index. If the last was deleted, SelectSetup
  // clamps: of five, removing index 4 selects 3.
  LoadSetupList(tag);
}

void Tactive_grid::MakeDefaultSetup() {
  const int tag = ui->configbox->property("tag").isValid() ? ui->configbox->property("tag").toInt() : -1;
  if (tag < 0) return;
  // New windows load this index. It holds for the running program even if saving the settings
  // fails and only a message appears.
  GridDefaultSetup = tag;
  try {
    SaveSettings(false);
  } catch (const std::exception& e) {
    ShowStatus(e.what());
  }
}

void Tactive_grid::savesetupClick() { SaveSetup(); }
void Tactive_grid::deletesetupClick() { DeleteSetup(); }
void Tactive_grid::defaultsetupClick() { MakeDefaultSetup(); }

void Tactive_grid::ApplyColumnSelection() {
  if (ColumnBox == nullptr) return;
  ApplyColumnChoices(Setup, ColumnBox->Choices());
  Refresh();
  // The box gets the changed setup back, so that its next tick starts from the columns now shown.
  ColumnBox->Setup = Setup;
}

// Opens the column box just below the given point, or hides it if it is already open.
void Tactive_grid::ToggleColumnBox(const QPoint& globalPos) {
  if (ColumnBox == nullptr) return;
  if (ColumnBox->isVisible()) {
    ColumnBox->hide();
    return;
  }
  ColumnBox->OnTick = [this](Tcolumnsbox*) { ApplyColumnSelection(); };
  const QRect screen = this->screen() != nullptr ? this->screen()->geometry() : QRect(0, 0, 1920, 1080);
  ColumnBox->move(ColumnsBoxLeft(globalPos.x(), ColumnBox->width(), screen.width()), globalPos.y() + 10);
  ColumnBox->ShowGroup(Setup, 0);
}

// ---- columns, width, print ----

void Tactive_grid::gridColumnMoved(int, int oldVisual, int newVisual) {
  QHeaderView* h = ui->grid->horizontalHeader();
  // The grid's columns stay in setup order: the move goes into the setup, and the columns
  // are rebuilt from it.
  const int from = oldVisual - FirstDataColumn, to = newVisual - FirstDataColumn;
  // Moving the section back would itself report a move and come in here again.
  h->blockSignals(true);
  h->moveSection(newVisual, oldVisual);
  h->blockSignals(false);
  // A move that touches the leading columns is only undone; nothing in the setup changes.
  if (from < 0 || to < 0 || !MoveColumnKind(Setup, from, to)) return;
  dragRecency_.Start(100, [this] { dragRecency_.Stop(); });
  Refresh();
}

void Tactive_grid::gridColumnResized(int, int, int) {
  // Without fitting_ the resize could lead back here, and without the State test a rebuild would
  // fit the window once per column.
  if (!fitting_ && State == 0) FitWindowWidth();
}

// Fits a free-standing window to its visible columns, each counted 5 wider, between 600 and the
// screen width less 100. On a screen 1920 wide, a sum of 425 gives 600 and a sum of 2500 gives
// 1820. A docked table is left to its container.
void Tactive_grid::FitWindowWidth() {
  if (!isWindow()) return;
  int sum = 0;
  for (int c = 0; c < ui->grid->columnCount(); ++c)
    if (!ui->grid->isColumnHidden(c)) sum += ui->grid->columnWidth(c) + 5;
  const int screenWidth = screen() != nullptr ? screen()->geometry().width() : 1920;
  int w = std::max(600, std::min(sum, screenWidth - 100));
  if (ui->toolpanel->isVisible())
    w = std::max(w, ui->printbutton->mapTo(this, QPoint(ui->printbutton->width(), 0)).x() + 5);
  fitting_ = true;
  resize(w, height());
  fitting_ = false;
}

// Draws the table page by page and returns the number of pages, or 0 if the device cannot be
// painted on. Each page repeats the header row and carries a footer.
int Tactive_grid::RenderPages(QPagedPaintDevice* device) {
  QPainter p;
  if (!p.begin(device)) return 0;
  const QRect page = p.viewport();
  const int rowHeight = std::max(12, p.fontMetrics().height() + 4);
  const int footer = rowHeight * 2;
  std::vector<int> columns;
  for (int c = 1; c < ui->grid->columnCount(); ++c)
    if (!ui->grid->isColumnHidden(c) && c != 1) columns.push_back(c);
  // The hidden stock number is not printed; the row numbers come first if they are switched on.
  if (Setup.RowNumbers) columns.insert(columns.begin(), 0);
  const double scale = [&] {
    int sum = 0;
    for (int c : columns) sum += ui->grid->columnWidth(c) + 5;
    // Only shrinks: columns summing to 1500 on a page 1000 wide are scaled by two thirds, narrower
    // tables stay as they are.
    return sum > page.width() && sum > 0 ? double(page.width()) / sum : 1.0;
  }();
  // Leaves room for the footer and the header row: height 1000 with rows of 20 gives (1000 - 40) /
  // 20 - 1 = 47. At least 1, or the page loop would not advance.
  const int perPage = std::max(1, (page.height() - footer) / rowHeight - 1);
  const int rows = ui->grid->rowCount();
  const QDateTime now = QDateTime::currentDateTime();
  int pages = 0;
  // At 47 rows a page, 100 rows start pages at 0, 47 and 94. The lower bound of 1 yields one page
  // even without rows.
  for (int first = 0; first < std::max(rows, 1); first += perPage) {
    // The device already stands on its first page, so a new one is asked for only from the second
    // on.
    if (pages > 0) device->newPage();
    ++pages;
    int y = page.top();
    auto drawRow = [&](auto cellText) {
      int x = page.left();
      for (int c : columns) {
        const int w = static_cast<int>((ui->grid->columnWidth(c) + 5) * scale);
        p.drawText(QRect(x, y, w, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, cellText(c));
        x += w;
      }
      y += rowHeight;
    };
    drawRow([&](int c) {
      const QTableWidgetItem* h = ui->grid->horizontalHeaderItem(c);
      return h != nullptr ? h->text() : QString();
    });
    p.drawLine(page.left(), y, page.right(), y);
    for (int r = first; r < std::min(rows, first + perPage); ++r) drawRow([&](int c) { return ToQ(CellText(r, c)); });
    // Footer: date | time | page.
    const QRect f(page.left(), page.bottom() - rowHeight, page.width(), rowHeight);
    p.drawText(f, Qt::AlignLeft, now.toString(QStringLiteral("d-MMM-yyyy")));
    p.drawText(f, Qt::AlignHCenter, now.toString(QStringLiteral("h:mm")));
    p.drawText(f, Qt::AlignRight, QString::number(pages));
  }
  p.end();
  return pages;
}

QPrintPreviewDialog* Tactive_grid::PrintPreview() {
  auto* printer = new QPrinter(QPrinter::ScreenResolution);
  printer->setPageOrientation(QPageLayout::Portrait);
  auto* dialog = new QPrintPreviewDialog(printer, this);
  dialog->setObjectName(QStringLiteral("printpreview"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog does not own a printer handed to it, and still uses it while open, so the printer
  // is freed when the dialog is.
  connect(dialog, &QObject::destroyed, [printer] { delete printer; });
  connect(dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { RenderPages(pr); });
  // Closing the preview leaves no window active unless the table takes it back; the menu keys
  // would then reach nothing.
  connect(dialog, &QDialog::finished, this, [this] {
    QWidget* top = window();
    top->raise();
    top->activateWindow();
    ui->grid->setFocus();
  });
  dialog->show();
  return dialog;
}

void Tactive_grid::printbuttonClick() { PrintPreview(); }

// ---- caption, activation, docking ----

void Tactive_grid::StartRename() {
  if (formcaption->RenameCaption()) formcaption->StartRename();
}

// Inside the main window the table cannot be moved, closed, rolled up or maximized from its own
// bar.
void Tactive_grid::ApplyDockedCaption() {
  formcaption->SetMoveAble(false);
  formcaption->SetButtonClose(false);
  formcaption->SetButtonStayOnTop(false);
  formcaption->SetButtonRoll(false);
  formcaption->SetButtonMaximize(false);
  formcaption->show();
}

void Tactive_grid::CaptionActive(bool active) {
  formcaption->SetBackgroundImage(CaptionBackground(active ? TCaptionPicture::Green : TCaptionPicture::Gray));
}

void Tactive_grid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Docked into the main window the table keeps its bar (its tool panel is reached there).
  if (!isWindow()) ApplyDockedCaption();
}

void Tactive_grid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    CaptionActive(true);
    if (!Closing) ui->grid->setFocus();
  } else {
    CaptionActive(false);
    // Leaving the window accepts a rename still open, so the edit field does not stay behind.
    formcaption->EndRename();
  }
}

// Leaves the shared tables and the list before the window goes. The slot is freed ahead of
// TableWindowsChanged, so that its listeners no longer see this window. State 2 makes a second
// close pass without repeating any of this.
void Tactive_grid::closeEvent(QCloseEvent* event) {
  if (State == 2) {
    event->accept();
    return;
  }
  State = 2;
  if (Slot >= 1 && Slot < TableSlotCount && TableWindows[static_cast<std::size_t>(Slot)] == this)
    TableWindows[static_cast<std::size_t>(Slot)] = nullptr;
  UnbindList();
  if (MainTableWindow == this) MainTableWindow = nullptr;
  if (TableWindowsChanged) TableWindowsChanged();
  event->accept();
  deleteLater();
}

// ---- opening ----

int OpenTableWindow(int list) {
  std::array<const void*, TableSlotCount> taken{};
  for (int i = 0; i < TableSlotCount; ++i) taken[static_cast<std::size_t>(i)] = TableWindows[static_cast<std::size_t>(i)];
  int slot = HighestFreeTableSlot(taken);
  if (slot < 0 || list < 0 || list >= SymbolListCount || SymbolLists[static_cast<std::size_t>(list)] == nullptr) return -1;
  auto* w = new Tactive_grid();
  // closeEvent arranges the deletion itself.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  // State and Building hold back the list's callbacks until the window is ready. The slot is set
  // before BindList, which passes it on to the list.
  w->State = 1;
  w->Building = true;
  w->Slot = slot;
  TableWindows[static_cast<std::size_t>(slot)] = w;
  w->BindList(list);
  w->SetupCaption();
  if (MainTableWindow == nullptr) MainTableWindow = w;
  // Must come before the load, as Refresh puts back the state it found and would leave the window
  // at 1.
  w->State = 0;
  w->LoadSetupList(GridDefaultSetup);
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  int rows = l->Stocks().Count + 1;
  // The window is sized for its rows; the grid itself keeps no minimum, so that a smaller place
  // (the main window's dock) scrolls the rows instead of running them on beneath the bottom bar.
  const int gridHeight = std::min(600, rows * w->ui->grid->verticalHeader()->defaultSectionSize() + 50);
  // The height of everything but the grid, plus the height wanted for the grid.
  w->resize(w->width(), w->minimumSizeHint().height() - w->ui->grid->minimumSizeHint().height() + gridHeight);
  w->Building = false;
  w->show();
  if (TableWindowsChanged) TableWindowsChanged();
  return slot;
}

// Brings up the list's existing window or opens one. Null means a missing list, no free slot, or
// too many stocks for a table; the last also sets a status text and drops the table listener.
Tactive_grid* ShowListTable(int list) {
  if (list < 0 || list >= SymbolListCount || SymbolLists[static_cast<std::size_t>(list)] == nullptr) return nullptr;
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  if (l->Stocks().Count > GridRowLimit - 1) {
    StatusText.Set(GridLimitText());
    l->RemoveListener(lkTable, 0);
    return nullptr;
  }
  // Read as a signed byte, so a stored 255 becomes -1 and counts as no window.
  int slot = static_cast<std::int8_t>(l->TableSlot);
  if (slot > 0 && slot < TableSlotCount && TableWindows[static_cast<std::size_t>(slot)] != nullptr) {
    Tactive_grid* w = TableWindows[static_cast<std::size_t>(slot)];
    w->show();
    w->raise();
    w->activateWindow();
    return w;
  }
  slot = OpenTableWindow(list);
  return slot < 0 ? nullptr : TableWindows[static_cast<std::size_t>(slot)];
}

void InstallTableHooks() {
  ShowSourceHooks.MainTableList = [] { return MainTableWindow != nullptr ? MainTableWindow->ListNumber : -1; };
  ShowSourceHooks.RebindMainTable = [](int list) {
    Tactive_grid* w = MainTableWindow;
    if (w == nullptr) return;
    // The old list must let go first, or both would report to the same window. The new list is
    // told of the reload last, once its callbacks are attached.
    w->UnbindList();
    w->BindList(list);
    w->SetupCaption();
    if (tslist* l = w->List()) l->SetState(lsReloaded, 0);
  };
  ShowSourceHooks.ShowListTable = [](int list) -> void* { return ShowListTable(list); };
  InstallTableStreamHooks();
}

void TableApplyChange(const TSourceAddress& address, std::uint8_t flags, const TFixedWordList& stocks) {
  ApplySourceChange(address, flags, stocks);
}

// Walks up from the focused widget first, because a docked table is never the active window
// itself; the main window around it is.
Tactive_grid* ActiveTableWindow() {
  QWidget* focus = QApplication::focusWidget();
  for (QWidget* w = focus; w != nullptr; w = w->parentWidget())
    if (auto* t = qobject_cast<Tactive_grid*>(w)) return t;
  if (auto* t = qobject_cast<Tactive_grid*>(QApplication::activeWindow())) return t;
  return nullptr;
}

void TableStartRename(const TSourceAddress& address) {
  Tactive_grid* w = ActiveTableWindow();
  tslist* l = w != nullptr ? w->List() : nullptr;
  if (l != nullptr && SameSource(l->Source, address)) w->StartRename();
}

void CloseTableWindows() {
  for (int i = 1; i < TableSlotCount; ++i) {
    Tactive_grid* w = TableWindows[static_cast<std::size_t>(i)];
    if (w == nullptr) continue;
    w->close();
    // closeEvent has emptied the slot and queued a deletion. Deleting here frees the window at
    // once, and Qt drops the queued request with it.
    delete w;
  }
}

// ---- the stream button and its menu ----

namespace {

bool BrokerStreamingOffered() {
  std::lock_guard lock(LogonLock);
  return StreamerLogon.Enabled != 0;
}

bool IsStreamed(const TSourceAddress& source) { return StreamerSources.IndexOf(source) >= 0; }

bool IsFetched(const TSourceAddress& source) {
  std::lock_guard lock(FetcherSourcesLock);
  return FetcherSources.IndexOf(source) >= 0;
}

}  // namespace

// MenuButtonPopup splits the button: its face switches streaming, its arrow opens the menu. The
// menu's ticks are renewed each time it is about to show.
void Tactive_grid::SetupStreamControls() {
  auto* menu = new QMenu(ui->streambutton);
  streamDatek_ = menu->addAction(QStringLiteral("Datek"));
  streamDatek_->setVisible(false);
  streamYahoo_ = menu->addAction(QStringLiteral("Yahoo"));
  streamYahoo_->setCheckable(true);
  ui->streambutton->setMenu(menu);
  ui->streambutton->setPopupMode(QToolButton::MenuButtonPopup);
  connect(menu, &QMenu::aboutToShow, this, &Tactive_grid::RebuildStreamingMenu);
  connect(ui->streambutton, &QToolButton::clicked, this, &Tactive_grid::streambuttonClick);
  connect(streamYahoo_, &QAction::triggered, this, &Tactive_grid::yahooClick);
}

// Shows the button only if some kind of streaming is on offer, and presses it if the list's source
// is streamed or fetched.
void Tactive_grid::StreamButtonUpdate() {
  ui->streambutton->setVisible(BrokerStreamingOffered() || FetchEnabled);
  tslist* l = List();
  SetStreamButton(l != nullptr && (IsStreamed(l->Source) || IsFetched(l->Source)));
  RebuildStreamingMenu();
}

void Tactive_grid::RebuildStreamingMenu() {
  tslist* l = List();
  streamDatek_->setVisible(false);
  streamYahoo_->setVisible(FetchEnabled);
  streamYahoo_->setChecked(l != nullptr && IsFetched(l->Source));
}

void Tactive_grid::SetStreamButton(bool down) { ui->streambutton->setChecked(down); }

bool Tactive_grid::StreamButtonDown() const { return ui->streambutton->isChecked(); }

// Tells whether the button is offered, even while the window itself is not on screen.
bool Tactive_grid::StreamButtonShown() const { return !ui->streambutton->isHidden(); }

QAction* Tactive_grid::StreamMenuItem(int index) const { return index == 0 ? streamDatek_ : streamYahoo_; }

// Broker streaming comes first and follows the button's new state with 1 or -1. Without it, the
// fetcher is switched to the opposite of what it does now; with neither on offer the button
// springs back.
void Tactive_grid::streambuttonClick() {
  tslist* l = List();
  if (l == nullptr) {
    SetStreamButton(false);
    return;
  }
  if (BrokerStreamingOffered()) {
    l->SetState(lsStreaming, StreamButtonDown() ? 1 : -1);
    return;
  }
  if (FetchEnabled) SetFetching(!IsFetched(l->Source));
  else SetStreamButton(false);
}

void Tactive_grid::yahooClick() { SetFetching(streamYahoo_->isChecked()); }

// Passes 2 or -2 to the list, apart from the broker's 1 and -1. While broker streaming is offered
// the button shows that state, so only the menu's tick changes here.
void Tactive_grid::SetFetching(bool on) {
  tslist* l = List();
  if (l == nullptr) return;
  streamYahoo_->setChecked(on);
  l->SetState(lsStreaming, on ? 2 : -2);
  if (!BrokerStreamingOffered()) SetStreamButton(on);
}

void InstallTableStreamHooks() {
  UpdateProviderHooks.TableRebuildStreamingMenus = [] {
    for (int i = 1; i < TableSlotCount; ++i)
      if (Tactive_grid* w = TableWindows[static_cast<std::size_t>(i)]) w->StreamButtonUpdate();
  };
  // The streamer's state changes on its thread; the buttons are the main thread's.
  UpdateProviderHooks.TableSetStreamButtons = [](const std::function<bool(const TSourceAddress&)>& isStreamed) {
    // Captured by value, because the posted call may run after the caller's function object is
    // gone.
    auto apply = [isStreamed] {
      const bool broker = BrokerStreamingOffered();
      for (int i = 1; i < TableSlotCount; ++i) {
        Tactive_grid* w = TableWindows[static_cast<std::size_t>(i)];
        tslist* l = w != nullptr ? w->List() : nullptr;
        if (l == nullptr) continue;
        // Without broker streaming the button follows the fetcher's tick.
        w->SetStreamButton(broker ? isStreamed(l->Source) : IsFetched(l->Source));
      }
    };
    if (MainThreadExecutor::Instance().IsMainThread()) apply();
    else MainThreadExecutor::Instance().Post(apply);
  };
}

}  // namespace quorin
