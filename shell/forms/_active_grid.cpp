#include "shell/forms/_active_grid.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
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
#include "shell/forms/CustomCaption.h"
#include "shell/forms/qtplatform.h"
#include "shell/updateprovider.h"
#include "ui__active_grid.h"

namespace quorin {

std::array<Tactive_grid*, TableSlotCount> TableWindows{};
Tactive_grid* MainTableWindow = nullptr;
std::function<void()> TableWindowsChanged;

namespace {

constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;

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
    QStyledItemDelegate::paint(painter, option, index);
    int code = index.data(kCodeRole).toInt();
    if (code != 5 && code != 6) return;
    painter->save();
    painter->setPen(QPen(ToColor(code == 5 ? HighlightGreen : HighlightRed), 2));
    QRect r = option.rect.adjusted(1, 1, -1, -1);
    painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

}  // namespace

Tactive_grid::Tactive_grid(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tactive_grid>()) {
  ui->setupUi(this);
  formcaption = new TCustomCaption(this);
  ui->mainlayout->insertWidget(0, formcaption);
  formcaption->SetButtonSave(true);
  formcaption->SetButtonRemove(true);
  formcaption->SetButtonDelHint("Show Table Style Settings");
  formcaption->OnRemoveClick = [this](TCustomCaption*) { ui->toolpanel->setVisible(!ui->toolpanel->isVisible()); };
  ui->toolpanel->hide();
  for (const auto& name : ColorSchemeNames) ui->stylebox->addItem(ToQ(name));
  for (int g = 0; g < ColumnGroupCount; ++g) {
    QLabel* l = findChild<QLabel*>(QStringLiteral("legend%1").arg(g));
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
  ui->grid->horizontalHeader()->setSectionsMovable(false);
  ui->grid->horizontalHeader()->setSectionsClickable(true);
  ui->grid->installEventFilter(this);
  connect(ui->grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tactive_grid::gridHeaderClick);
  connect(ui->grid, &QTableWidget::cellDoubleClicked, this, &Tactive_grid::gridDblClick);
  connect(ui->stylebox, qOverload<int>(&QComboBox::activated), this, &Tactive_grid::styleboxChange);
  connect(ui->configbox, qOverload<int>(&QComboBox::activated), this, &Tactive_grid::configboxChange);
  connect(ui->filterbutton, &QToolButton::clicked, this, &Tactive_grid::filterbuttonClick);
  connect(ui->rownumbers, &QToolButton::clicked, this, &Tactive_grid::rownumbersClick);
  ClearColumnSetup(Setup);
  SetupStreamControls();
}

Tactive_grid::~Tactive_grid() {
  UnbindList();
  for (auto& w : TableWindows)
    if (w == this) w = nullptr;
  if (MainTableWindow == this) MainTableWindow = nullptr;
  if (LastShownWindow == this) LastShownWindow = nullptr;
}

tslist* Tactive_grid::List() const {
  return ListNumber >= 0 && ListNumber < SymbolListCount ? SymbolLists[static_cast<std::size_t>(ListNumber)] : nullptr;
}

void Tactive_grid::BindList(int list) {
  ListNumber = list;
  tslist* l = List();
  if (l == nullptr) return;
  TTableListener listener;
  listener.State = [this](std::uint8_t code, int value) { ListStateChanged(code, value); };
  listener.Content = [this](std::uint8_t flags, const TFixedWordList& s) { ListContentChanged(flags, s); };
  listener.Quote = [this](std::uint16_t stock, const TIntradayBuffer& b) { QuoteArrived(stock, b); };
  listener.Data = [this](const TStockDataRef& ref) { StockDataChanged(ref); };
  l->AttachTable(std::move(listener), static_cast<std::uint8_t>(Slot > 0 ? Slot : 1));
}

void Tactive_grid::UnbindList() {
  tslist* l = List();
  ListNumber = -1;
  if (l != nullptr) l->RemoveListener(lkTable, 0);
}

void Tactive_grid::SetupCaption() {
  tslist* l = List();
  std::string name = l != nullptr ? l->Name : std::string();
  setWindowTitle(ToQ(name));
  formcaption->SetCaption(name);
  formcaption->SetCaptionAdd(StockCountText(l != nullptr ? l->Stocks().Count : 0));
  formcaption->SetRenameCaption(l != nullptr && l->Source.Scope == ssUser && l->Source.Depth > 0);
  StreamButtonUpdate();
}

// ---- column setups ----

void Tactive_grid::LoadSetupList(int index) {
  TStringList lines = LoadColumnSetupLines(Paths.ColumnsConfig);
  ui->configbox->clear();
  for (const auto& line : lines) ui->configbox->addItem(ToQ(FieldText(line, 0, true)));
  SelectSetup(index);
}

void Tactive_grid::SelectSetup(int index) {
  TStringList lines = LoadLines(Paths.ColumnsConfig);
  std::string name;
  Setup = SelectColumnSetup(lines, index, &name);
  index = lines.empty() ? -1 : std::clamp(index, 0, static_cast<int>(lines.size()) - 1);
  ui->configbox->setCurrentIndex(index);
  ui->configbox->setProperty("tag", index);
  ui->rownumbers->setChecked(Setup.RowNumbers != 0);
  ui->stylebox->setCurrentIndex(Setup.Scheme);
  Refresh();
}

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
  SymbolColumn = symbolPosition >= 0 ? FirstDataColumn + symbolPosition : -1;
}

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

int Tactive_grid::RowStock(int row) const {
  int v = -1;
  return TryStrToInt(CellText(row, 1), v) ? v : -1;
}

// Row 0 of the design is the header; the grid's rows here are the data rows 1..n.
int Tactive_grid::DataRowCount() const { return ui->grid->rowCount(); }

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
  SetCell(row, 1, IntToStr(stock), 0);
}

void Tactive_grid::ClearToRows(int rows) {
  ui->grid->clearContents();
  ui->grid->setRowCount(std::max(1, rows));
}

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
  State = previous == 3 ? 0 : previous;
}

void Tactive_grid::FitColumns() {
  std::vector<int> kinds = SetupKinds(Setup);
  for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
    int col = c + FirstDataColumn;
    ui->grid->resizeColumnToContents(col);
    int minimum = ColumnMinWidths[static_cast<std::size_t>(kinds[static_cast<std::size_t>(c)])];
    if (ui->grid->columnWidth(col) < minimum) ui->grid->setColumnWidth(col, minimum);
  }
  if (Setup.RowNumbers) ui->grid->resizeColumnToContents(0);
}

void Tactive_grid::StreamAllRows() {
  if (QuotesBuffer == nullptr) return;
  tslist* l = List();
  if (l == nullptr) return;
  std::uint8_t previous = State;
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
  formcaption->SetCaptionAdd(StockCountText(l != nullptr ? l->Stocks().Count : 0));
}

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

void Tactive_grid::SortByColumn(int column, bool ascending) {
  int rows = ui->grid->rowCount();
  if (rows >= GridRowLimit || column < FirstDataColumn || column >= ui->grid->columnCount()) return;
  std::vector<std::string> cells;
  for (int r = 0; r < rows; ++r) cells.push_back(CellText(r, column));
  std::vector<int> order = SortedOrder(cells, ascending);
  // Take every row out, then put them back in the new order.
  std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < ui->grid->columnCount(); ++c) taken[static_cast<std::size_t>(r)].push_back(ui->grid->takeItem(r, c));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < ui->grid->columnCount(); ++c)
      ui->grid->setItem(r, c, taken[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])][static_cast<std::size_t>(c)]);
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
    if ((flags & 16) == 0) l->SetState(lsResync, 0);
  }
  if (flags & 16) {
    auto order = std::make_unique<TFixedWordList>();
    order->Init();
    for (int r = 0; r < ui->grid->rowCount(); ++r) {
      int s = RowStock(r);
      if (s >= 0) order->Add(static_cast<std::uint16_t>(s));
    }
    std::uint16_t current = l->CurrentStock();
    l->LoadStocks(*order);
    int at = l->Stocks().IndexOf(current);
    if (at >= 0) l->SetState(lsPosition, at);
    NumberRows();
  }
  if (flags & 4) {
    Refresh();
    flags |= 2;
  }
  if (flags & 3) SetupCaption();
}

void Tactive_grid::ListContentChanged(std::uint8_t flags, const TFixedWordList& stocks) {
  if (State != 0 || Building) return;
  tslist* l = List();
  if (l == nullptr) return;
  bool wasEmpty = ui->grid->rowCount() <= 1 && RowStock(0) < 0;
  Building = true;
  if (flags & cfReplace) ClearToRows(std::max(1, l->Stocks().Count + 1) - 1);
  if ((flags & cfAdded) && stocks.Count > 0) {
    for (int i = 0; i < stocks.Count && i < MaxStocks; ++i) UpdateStockRow(stocks.Items[i]);
    if (flags & 8) NumberRows();
    else {
      Building = false;
      l->SetState(lsSorted, 0);
      Building = true;
    }
  }
  if (flags & cfRemoved) {
    for (int i = 0; i < stocks.Count && i < MaxStocks; ++i) {
      int row = -1;
      for (int r = ui->grid->rowCount() - 1; r >= 0; --r)
        if (RowStock(r) == stocks.Items[i]) {
          row = r;
          break;
        }
      if (row < 0) continue;
      if (ui->grid->rowCount() == 1) {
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
  if (l == nullptr || !l->Contains(ref.Stock)) return;
  UpdateStockRow(ref.Stock);
}

void Tactive_grid::QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer) {
  if (!MainThreadExecutor::Instance().IsMainThread()) {
    auto copy = std::make_shared<TIntradayBuffer>(buffer);
    MainThreadExecutor::Instance().Post([this, stock, copy] { QuoteArrived(stock, *copy); });
    return;
  }
  if (State != 0 || !buffer.Quote.Valid) return;
  tslist* l = List();
  if (l == nullptr || !l->Contains(stock)) return;
  int row = l->Stocks().IndexOf(stock);
  if (row < 0 || row >= ui->grid->rowCount()) return;
  TLiveCellOptions options = LiveCellOptionsFromSettings();
  std::vector<int> kinds = SetupKinds(Setup);
  for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
    int kind = kinds[static_cast<std::size_t>(c)];
    if (!IsLiveKind(kind)) continue;
    TCellText t = LiveCellText(kind, stock, buffer, options);
    if (t.Text.empty()) continue;
    SetCell(row, c + FirstDataColumn, t.Text, t.Code);
    if (ColumnMinWidths[static_cast<std::size_t>(kind)] == 0) ui->grid->resizeColumnToContents(c + FirstDataColumn);
  }
}

// ---- status ----

void Tactive_grid::SetSimpleText(const std::string& text) { ui->statusbar->setText(ToQ(text)); }

std::string Tactive_grid::StatusBarText() const { return FromQ(ui->statusbar->text()); }

void Tactive_grid::ShowStatus(const std::string& text) {
  SetSimpleText(text);
  statusClear_.Stop();
  statusClear_.Start(3000, [this] {
    SetSimpleText("");
    statusClear_.Stop();
  });
}

// ---- handlers ----

void Tactive_grid::gridHeaderClick(int column) {
  if (column < FirstDataColumn || ui->grid->rowCount() >= GridRowLimit) return;
  SortByColumn(column, NextSortAscending(column, sortColumn_, sortAscending_));
  if (tslist* l = List(); l != nullptr && State == 0) l->SetState(lsResync, 0);
}

void Tactive_grid::gridDblClick(int row, int) {
  tslist* l = List();
  int stock = RowStock(row);
  if (l == nullptr || stock < 0) return;
  TStockDataRef ref;
  ref.Stock = static_cast<std::uint16_t>(stock);
  OnShowSource.Raise(l->Source, smChart, 1, ref);
}

void Tactive_grid::styleboxChange(int index) {
  Setup.Scheme = static_cast<std::uint16_t>(std::clamp(index, 0, 3));
  ApplyScheme();
}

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

void Tactive_grid::filterbuttonClick() {
  tslist* l = List();
  if (l == nullptr) return;
  std::uint16_t before = l->CurrentStock();
  if (ui->filterbutton->isChecked()) {
    std::string formula = l->Formula;
    if (!Dialogs().InputBox("Filter " + SourceCaption(l->Source), "Expression:", l->Formula, formula)) {
      ui->filterbutton->setChecked(false);
      return;
    }
    l->Filtered = true;
    l->Refill(formula);
  } else {
    l->Filtered = false;
    l->Refill("");
  }
  int at = l->Stocks().IndexOf(before);
  l->SetState(lsPosition, at < 0 ? 0 : at);
  l->NotifyState(ntTable | ntCharts, ncNameOrContent, -1);
}

bool Tactive_grid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->grid && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    tslist* l = List();
    if (l == nullptr) return false;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      int row = ui->grid->currentRow();
      int at = l->Stocks().IndexOf(static_cast<std::uint16_t>(std::max(0, RowStock(row))));
      if (at >= 0) l->SetState(lsPosition, at);
      l->SetState(lsShowChart, 0);
      return true;
    }
    if (k->key() == Qt::Key_Delete) {
      auto removed = std::make_unique<TFixedWordList>();
      removed->Init();
      for (const QModelIndex& index : ui->grid->selectionModel()->selectedRows()) {
        int s = RowStock(index.row());
        if (s >= 0) removed->Add(static_cast<std::uint16_t>(s));
      }
      if (removed->Count > 0) l->ApplyChange(cfRemoved | cfSave, *removed);
      return true;
    }
  }
  if (watched == ui->grid && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    ShowHelpTopic("html/3table.htm");
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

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
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->State = 1;
  w->Building = true;
  w->Slot = slot;
  TableWindows[static_cast<std::size_t>(slot)] = w;
  w->BindList(list);
  w->SetupCaption();
  if (MainTableWindow == nullptr) MainTableWindow = w;
  w->State = 0;
  w->LoadSetupList(GridDefaultSetup);
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  int rows = l->Stocks().Count + 1;
  w->ui->grid->setMinimumHeight(std::min(600, rows * w->ui->grid->verticalHeader()->defaultSectionSize() + 50));
  w->Building = false;
  w->show();
  if (TableWindowsChanged) TableWindowsChanged();
  return slot;
}

Tactive_grid* ShowListTable(int list) {
  if (list < 0 || list >= SymbolListCount || SymbolLists[static_cast<std::size_t>(list)] == nullptr) return nullptr;
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  if (l->Stocks().Count > GridRowLimit - 1) {
    StatusText.Set(GridLimitText());
    l->RemoveListener(lkTable, 0);
    return nullptr;
  }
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
    w->UnbindList();
    w->BindList(list);
    w->SetupCaption();
    if (tslist* l = w->List()) l->SetState(lsReloaded, 0);
  };
  ShowSourceHooks.ShowListTable = [](int list) -> void* { return ShowListTable(list); };
  InstallTableStreamHooks();
}

void CloseTableWindows() {
  for (int i = 1; i < TableSlotCount; ++i) {
    Tactive_grid* w = TableWindows[static_cast<std::size_t>(i)];
    if (w == nullptr) continue;
    w->close();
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

bool Tactive_grid::StreamButtonShown() const { return !ui->streambutton->isHidden(); }

QAction* Tactive_grid::StreamMenuItem(int index) const { return index == 0 ? streamDatek_ : streamYahoo_; }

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
