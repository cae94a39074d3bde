/*
 * Shows one root of the source tree in a tool window, with an optional list of the selected node's
 * stocks or lines beside it. Tree items carry their address as bytes, list items only an index
 * under SelectedSource. A selection leads through ShowContents to FillList, which lets events run,
 * so a new choice can interrupt and restart the fill. Mouse and key handlers put the node and
 * stocks concerned into SharedSources before they execute an action. Init sets RootIndex and
 * builds the tree, so it must come before LoadState and SaveState; updatingTree_ keeps the tree's
 * handlers quiet while code changes the items.
 */
#include "shell/forms/sourceexplorer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>

#include "market_data/SourceProvider.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "platform/help.h"
#include "market_data/_tslist.h"
#include "shell/CustomCaption.h"
#include "shell/_active_grid_logic.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/sourcemenu.h"
#include "shell/quickactions.h"
#include "ui_sourceexplorer.h"

namespace quorin {

namespace {

// Tree items hold a full address under this role. List items hold no address; theirs is derived
// from SelectedSource and kIndexRole, so it is right only while the list shows that source.
constexpr int kAddressRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;  // a list item's line in its node's data file
constexpr int kStockRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;  // the kind's glyph in the image store
constexpr int kStateRole = Qt::UserRole + 4;  // the state image: 1 the active database filter
// The format works as a marker: a drop checks that it is present but takes the source from
// SharedSources.DragSource, not from the bytes sent along.
const char* const kSourceMime = SourceDragMime;

// A kind's glyph, with the state mark of the active filter drawn over it.
QIcon RowIcon(int image, int state) {
  if (state != 1) return SourceKindIcon(image);
  // The glyph is fixed at 16 by 16 so that the circle, 7 wide from (8, 8), lands in its lower
  // right quarter.
  QPixmap p = SourceKindIcon(image).pixmap(16, 16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::darkGreen, 1));
  g.setBrush(QColor(0, 200, 0));
  g.drawEllipse(8, 8, 7, 7);
  // The painter must let go of the pixmap before the icon takes it.
  g.end();
  return QIcon(p);
}

// Windows-1252 0x80..0x9F; the rest of the page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A plain memory image of the struct, fit for use inside the running program only. It needs
// TSourceAddress to stay trivially copyable: a string or vector member would break both
// directions.
QByteArray AddressBytes(const TSourceAddress& a) {
  return QByteArray(reinterpret_cast<const char*>(&a), static_cast<int>(sizeof a));
}

TSourceAddress BytesAddress(const QByteArray& bytes) {
  TSourceAddress a;
  // An item without a stored address gives an empty array; the size test then leaves the default
  // address instead of reading past the data.
  if (bytes.size() == static_cast<int>(sizeof a)) std::memcpy(&a, bytes.constData(), sizeof a);
  return a;
}

// Path[0] holds the root's number and the levels below begin at Path[1], which is why FindTreeItem
// starts its walk at depth 1.
TSourceAddress RootOf(int root) {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Path[0] = static_cast<std::uint8_t>(root);
  return a;
}

// Builds the item with its whole subtree, outside any tree. The caller has to insert it; after
// that the tree owns it, and the children belong to their parent item.
QTreeWidgetItem* NewItem(const TExplorerRow& row) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, CodePageToQString(row.Caption));
  item->setData(0, kAddressRole, AddressBytes(row.Address));
  item->setData(0, kImageRole, row.Image);
  item->setIcon(0, RowIcon(row.Image, 0));
  // Only nodes that can be renamed become editable, so an in-place edit cannot begin on the
  // others.
  if (CanRenameExplorerNode(row.Address)) item->setFlags(item->flags() | Qt::ItemIsEditable);
  for (const TExplorerRow& c : row.Children) item->addChild(NewItem(c));
  return item;
}

// A separate pass after insertion, because Qt ignores setExpanded on an item that is not in a tree
// yet. Items and rows are paired by position, and the shorter of the two ends the loop.
void ExpandMarked(QTreeWidgetItem* item, const TExplorerRow& row) {
  if (row.Expand) item->setExpanded(true);
  for (int i = 0; i < item->childCount() && i < static_cast<int>(row.Children.size()); ++i)
    ExpandMarked(item->child(i), row.Children[static_cast<std::size_t>(i)]);
}

// A null parent stands for the top level here and in ChildAt, so callers can walk the tree without
// treating the first level apart.
int ChildCountOf(QTreeWidget* tree, QTreeWidgetItem* parent) {
  return parent ? parent->childCount() : tree->topLevelItemCount();
}

QTreeWidgetItem* ChildAt(QTreeWidget* tree, QTreeWidgetItem* parent, int i) {
  return parent ? parent->child(i) : tree->topLevelItem(i);
}

// Items behind a deleted node move up one place, and their stored addresses must follow, since
// FindTreeItem reads Path[d] as the position among the siblings. The whole subtree is visited
// because descendants carry the same path element.
void ShiftSubtree(QTreeWidgetItem* item, const TSourceAddress& deleted) {
  TSourceAddress a = ItemAddress(item);
  if (ShiftAddressAfterDeletion(a, deleted)) item->setData(0, kAddressRole, AddressBytes(a));
  for (int i = 0; i < item->childCount(); ++i) ShiftSubtree(item->child(i), deleted);
}

// Parents are written before their children. An expanded item below a collapsed parent is
// collected too, so its state is not lost.
void CollectExpanded(QTreeWidgetItem* item, std::vector<TSourceAddress>& out) {
  if (item->isExpanded()) out.push_back(ItemAddress(item));
  for (int i = 0; i < item->childCount(); ++i) CollectExpanded(item->child(i), out);
}

}  // namespace

QString CodePageToQString(const std::string& text) {
  QString s;
  s.reserve(static_cast<qsizetype>(text.size()));
  // The unsigned loop variable matters: with a signed char the high bytes would be negative and
  // miss the table. Byte 0x80 takes entry 0 and becomes U+20AC, while 0xE9 becomes U+00E9
  // directly.
  for (unsigned char c : text) s.append(c >= 0x80 && c < 0xA0 ? QChar(kHighControls[c - 0x80]) : QChar(c));
  return s;
}

// The reverse of CodePageToQString. U+2022 is entry 21 of the table, so it becomes 0x80 + 21 =
// 0x95. A character the page lacks becomes '?', and one outside the 16-bit range becomes two, as
// QString holds it as two units.
std::string QStringToCodePage(const QString& text) {
  std::string s;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      s.push_back(static_cast<char>(u));
      continue;
    }
    char out = '?';
    for (int i = 0; i < 32; ++i)
      if (kHighControls[i] == u) out = static_cast<char>(0x80 + i);
    s.push_back(out);
  }
  return s;
}

// A null item gives the cleared address, so callers can pass currentItem() without testing it.
TSourceAddress ItemAddress(const QTreeWidgetItem* item) {
  return item ? BytesAddress(item->data(0, kAddressRole).toByteArray()) : ClearedSource();
}

void FillTreeWidget(QTreeWidget* tree, const std::vector<TExplorerRow>& rows) {
  tree->clear();
  for (const TExplorerRow& r : rows) {
    QTreeWidgetItem* item = NewItem(r);
    tree->addTopLevelItem(item);
    ExpandMarked(item, r);
  }
}

// Follows the address down one level at a time and returns the item at its end, or null. With
// create set, missing levels are added on the way.
QTreeWidgetItem* FindTreeItem(QTreeWidget* tree, const TSourceAddress& address, bool create) {
  if (ExplorerTreePath(address).empty()) return nullptr;
  QTreeWidgetItem* current = nullptr;
  for (int d = 1; d <= address.Depth; ++d) {
    TSourceAddress partial = address;
    partial.Depth = static_cast<std::uint8_t>(d);
    // Such a level has no item of its own, so the walk stays at the current item and looks for the
    // next level among its children.
    if (SourceNodeOf(partial).NoExplorer) continue;
    // Path[d] is the item's place among its siblings. Path elements 2, 0 at depth 2 mean top-level
    // item 2, then its first child. Tree items must therefore never be sorted or reordered on
    // their own.
    const int position = address.Path[d];
    if (position < ChildCountOf(tree, current)) {
      current = ChildAt(tree, current, position);
      continue;
    }
    if (!create) return nullptr;
    const TExplorerRow row = MakeExplorerRow(partial);
    // A negative image ends the walk without a result; levels created before this one stay in the
    // tree.
    if (row.Image < 0) return nullptr;
    QTreeWidgetItem* item = NewItem(row);
    if (current)
      current->addChild(item);
    else
      tree->addTopLevelItem(item);
    current = item;
  }
  return current;
}

void RemoveTreeItem(QTreeWidget* tree, const TSourceAddress& address) {
  QTreeWidgetItem* item = FindTreeItem(tree, address, false);
  if (!item) return;
  QTreeWidgetItem* parent = item->parent();
  // The shift runs while the item is still in place, because its index tells where the later
  // siblings begin. If item 2 goes, the subtrees of items 3, 4 and so on are shifted. At shutdown
  // the addresses are not needed any more.
  if (!Closing) {
    const int from = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    for (int i = from + 1; i < ChildCountOf(tree, parent); ++i) ShiftSubtree(ChildAt(tree, parent, i), address);
  }
  // Deleting a tree item also takes it out of its parent or tree and deletes its children.
  delete item;
}

// ---- the window ----

TSource::TSource(TQuickActions& actions, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::TSource>()), actions_(actions) {
  ui_->setupUi(this);
  // The caption widget from the form is only a placeholder; the working caption is created here
  // and put at the top of the layout.
  ui_->FormCaption->hide();
  FormCaption = new TCustomCaption(this);
  ui_->layout->insertWidget(0, FormCaption);
  FormCaption->SetButtonMaximize(false);
  FormCaption->SetButtonSave(true);
  FormCaption->SetButtonSaveHint("Show/Hide Stock - Explorer");
  FormCaption->SetBackgroundImage(CaptionBackground(TCaptionPicture::Blue));
  FormCaption->OnSaveClick = [this](TCustomCaption*) { FormCaptionSaveClick(); };
  FormCaption->OnRollClick = [this](TCustomCaption*, int rolled) { ui_->bottompanel->setVisible(rolled == 0); };
  FormCaption->OnSuggestProcessMessages = [](TCustomCaption*) { QCoreApplication::processEvents(); };
  ui_->list->hide();
  ui_->filterbutton->hide();
  quickmenu_ = new QToolBar(this);
  quickmenu_->setObjectName("quickmenu");
  quickmenu_->setFixedHeight(13 + 7);
  // Scoped to the bar: a bare rule would also style its buttons' tooltips into grey boxes.
  quickmenu_->setStyleSheet("QToolBar#quickmenu { background: silver; }");
  // The bar is 30 pixels an item: pictures fit it, captions would be cut to fragments, so the
  // captions are the buttons' tooltips.
  quickmenu_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  quickmenu_->setIconSize(QSize(13, 13));
  quickmenu_->hide();
  for (int k = 0; k < StartStopActions.Count; ++k) {
    // Each entry gives two buttons, for action a and for a + 1, so entry k owns the bar positions
    // 2k and 2k + 1. BuildQuickBar picks buttons by position, so this order must not change.
    for (int a : {static_cast<int>(StartStopActions.GetItem(k)), StartStopActions.GetItem(k) + 1}) {
      QString caption = CodePageToQString(QuickActionInfo(a).Caption);
      QAction* act = quickmenu_->addAction(QuickActionGlyph(IsStopActionOfPair(a)), caption);
      act->setToolTip(caption.remove(QLatin1Char('&')));
      act->setVisible(false);
      connect(act, &QAction::triggered, this, [this, a] { actions_.Execute(a); });
    }
  }
  ListPop = new QMenu(this);
  // Once the cursor has left the tree no mouse move arrives there to hide the quick bar, so the
  // cursor is polled five times a second.
  CheckMouseOverList.setInterval(200);
  connect(&CheckMouseOverList, &QTimer::timeout, this, &TSource::CheckMouseOverListTimer);
  CheckMouseOverList.start();

  QTreeWidget* names = ui_->names;
  connect(names, &QTreeWidget::itemSelectionChanged, this, &TSource::namesChange);
  connect(names, &QTreeWidget::itemDoubleClicked, this, &TSource::namesDblClick);
  connect(names, &QTreeWidget::itemChanged, this, &TSource::namesEdited);
  connect(names, &QWidget::customContextMenuRequested, this, &TSource::ListPopPopup);
  connect(ui_->list, &QListWidget::itemChanged, this, &TSource::listEdited);
  // ListPopPopup expects a place relative to the tree, so the list's position is converted. With
  // the list starting 300 pixels right of the tree, a click at x = 10 is passed on as 310;
  // WriteMenu takes the 300 off again.
  connect(ui_->list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ListPopPopup(ui_->list->mapTo(this, p) - ui_->names->mapTo(this, QPoint())); });
  connect(ui_->list, &QListWidget::itemSelectionChanged, this, &TSource::ShowCountText);
  connect(ui_->saveButton, &QToolButton::clicked, this, &TSource::FormCaptionSaveClick);
  connect(ui_->closeButton, &QToolButton::clicked, this, &QWidget::hide);
  // Mouse and drag events arrive at the viewports but keys at the widgets themselves, so both are
  // watched.
  for (QObject* o : {static_cast<QObject*>(names), static_cast<QObject*>(names->viewport()),
                     static_cast<QObject*>(ui_->list), static_cast<QObject*>(ui_->list->viewport())})
    o->installEventFilter(this);
  names->viewport()->setAcceptDrops(true);
  ui_->list->viewport()->setAcceptDrops(true);
}

TSource::~TSource() {
  ReleaseSymbolList();
  // The hook belongs to the explorer that built its quick bar last. Clearing it without this test
  // would cut off another explorer; leaving it would keep a call into a destroyed window.
  if (actions_.ExplorerMenuOwner == this) {
    actions_.Hooks.UpdateExplorerMenu = nullptr;
    actions_.ExplorerMenuOwner = nullptr;
  }
}

QTreeWidget* TSource::Tree() const { return ui_->names; }
QListWidget* TSource::List() const { return ui_->list; }

int TSource::StateImage(const QTreeWidgetItem* item) { return item ? item->data(0, kStateRole).toInt() : 0; }

std::string TSource::StatusText() const { return QStringToCodePage(ui_->status->text()); }

void TSource::Init(int rootIndex) {
  RootIndex = static_cast<std::uint8_t>(rootIndex);
  resize(width(), 200);
  // The width that SetMode(true) applies until SetMode(false) stores the one in use.
  ListWidth = 600;
  // Must come before BuildQuickBar, which chooses its buttons from CurrentSource.
  SharedSources.CurrentSource = RootOf(rootIndex);
  ui_->filterbutton->hide();
  const std::string caption = SourceNodeOf(RootOf(rootIndex)).Caption;
  ui_->captionText->setText(CodePageToQString(caption));
  FormCaption->SetCaption(caption);
  setWindowTitle(CodePageToQString(caption));
  BuildQuickBar();
  BuildTree();
}

// Null fills the window's own tree; another tree can be passed to get the same rows.
void TSource::BuildTree(QTreeWidget* tree) {
  updatingTree_ = true;
  FillTreeWidget(tree ? tree : ui_->names, BuildExplorerRows(RootIndex));
  updatingTree_ = false;
}

QTreeWidgetItem* TSource::FindNode(const TSourceAddress& address, bool create) {
  updatingTree_ = true;
  QTreeWidgetItem* item = FindTreeItem(ui_->names, address, create);
  updatingTree_ = false;
  return item;
}

void TSource::AddNode(const TSourceAddress& address, bool edit) {
  QTreeWidgetItem* item = FindNode(address, true);
  if (!edit || !item) return;
  show();
  raise();
  // updatingTree_ is off here on purpose: the new node is selected as if by the user, so in list
  // mode its contents are shown before the editor opens.
  ui_->names->setCurrentItem(item);
  ui_->names->editItem(item);
}

void TSource::RemoveNode(const TSourceAddress& address) {
  // Both relations are worked out before the removal, while the addresses still describe the tree
  // as it was.
  const bool selected = SameSource(address, SelectedSource);
  const bool childOfSelected = address.Depth > 0 && SameSource(ParentSource(address), SelectedSource);
  updatingTree_ = true;
  RemoveTreeItem(ui_->names, address);
  updatingTree_ = false;
  if (actions_.Hooks.UpdateExplorerMenu) actions_.Hooks.UpdateExplorerMenu(this);
  if (selected) {
    ui_->list->clear();
    ShowCountText();
  } else if (childOfSelected) {
    // The parent's list showed the removed node as one of its lines, so it is read again; this
    // also renews the indexes kept in the list items.
    ShowContents(SelectedSource);
  }
}

void TSource::RenameNode(const TSourceAddress& address, bool create) {
  QTreeWidgetItem* item = FindNode(address, create);
  if (item) {
    updatingTree_ = true;
    // The caption is read back from the node's data, so the data must already hold the new name
    // when this is called.
    item->setText(0, CodePageToQString(ExplorerNodeCaption(address)));
    updatingTree_ = false;
  }
  if (address.Depth > 0 && SameSource(ParentSource(address), SelectedSource)) ShowContents(SelectedSource);
}

void TSource::MarkActiveFilter(const TSourceAddress& address) {
  if (!ProgramReady) return;
  QTreeWidgetItem* active = FindTreeItem(ui_->names, address, false);
  updatingTree_ = true;
  // All items are visited, so the old mark goes as the new one is set; an address without an item
  // simply clears the marks. Each setData raises itemChanged, which namesEdited would take for a
  // rename without updatingTree_.
  for (QTreeWidgetItemIterator it(ui_->names); *it; ++it) {
    const int state = *it == active ? 1 : 0;
    (*it)->setData(0, kStateRole, state);
    (*it)->setIcon(0, RowIcon((*it)->data(0, kImageRole).toInt(), state));
  }
  updatingTree_ = false;
}

void TSource::StartRename(const TSourceAddress& address) {
  QTreeWidgetItem* item = FindNode(address, false);
  if (!item) return;
  ui_->names->setCurrentItem(item);
  ui_->names->editItem(item);
}

// ---- the list ----

void TSource::FillList(const std::vector<TExplorerListItem>& items) {
  QListWidget* list = ui_->list;
  const bool lines = ExplorerListContents(SelectedSource) == TListContents::Lines;
  // A copy, because SelectedSource can change while events are processed below.
  const TSourceAddress filling = SelectedSource;
  // Filling an item raises itemChanged, which would reach listEdited and be taken for a rename by
  // the user.
  list->blockSignals(true);
  list->clear();
  list->setSortingEnabled(false);
  const int n = static_cast<int>(items.size());
  for (int i = 0; i < n; ++i) {
    const TExplorerListItem& it = items[static_cast<std::size_t>(i)];
    auto* item = new QListWidgetItem(CodePageToQString(it.Caption), list);
    // The position before sorting. listEdited, DropTarget and WriteMenu use it to find the child's
    // address, which the sorted row number would not give.
    item->setData(kIndexRole, i);
    item->setData(kStockRole, it.Stock);
    item->setData(kImageRole, it.Image);
    if (lines) item->setFlags(item->flags() | Qt::ItemIsEditable);
    // Items without a stock number skip the progress text and the event processing below.
    if (it.Stock < 0) continue;
    const std::string progress = FillProgressText(i, n);
    if (!progress.empty()) ui_->status->setText(CodePageToQString(progress));
    // The window stays responsive while a long list fills; a new selection restarts it.
    list->blockSignals(false);
    QCoreApplication::processEvents();
    list->blockSignals(true);
    if (Closing) break;
    // Leaves a partly filled list behind; ShowContents sees the same change, clears it and fills
    // the new node's.
    if (SelectionChanged && !SameSource(filling, SelectedSource)) break;
  }
  // Sorting is off during the fill, so items are not moved at each insertion; the list is ordered
  // once here, also after an early break.
  list->setSortingEnabled(true);
  list->sortItems();
  list->blockSignals(false);
}

std::vector<TExplorerListItem> TSource::ListItems() const {
  std::vector<TExplorerListItem> items;
  for (int i = 0; i < ui_->list->count(); ++i) {
    const QListWidgetItem* it = ui_->list->item(i);
    items.push_back({QStringToCodePage(it->text()), it->data(kImageRole).toInt(),
                     it->data(kStockRole).toInt()});
  }
  return items;
}

// Does nothing while the list is hidden; SetMode fills an empty list when it opens. Otherwise it
// fills the list for the address, and again for as long as the user picks another node during the
// fill.
void TSource::ShowContents(const TSourceAddress& address) {
  if (!listMode_) return;
  SelectedSource = address;
  ui_->list->clear();
  SelectionChanged = false;
  // While this is set, namesChange only notes the new selection, and the symbol list's listener is
  // ignored, so no second fill starts inside the running one.
  Filling = true;
  for (;;) {
    const TSourceAddress current = SelectedSource;
    switch (ExplorerListContents(current)) {
      case TListContents::Stocks:
        FillStocks();
        break;
      case TListContents::Lines:
        ReleaseSymbolList();
        FillList(ExplorerLineItems(current));
        break;
      case TListContents::None:
        ReleaseSymbolList();
        break;
    }
    // If B is clicked while A fills, SelectedSource is B and current still A, so the loop goes
    // round for B. Clicking A again leaves both equal and ends it.
    if (Closing || !SelectionChanged || SameSource(current, SelectedSource)) break;
    SelectionChanged = false;  // another node was chosen meanwhile: fill that one instead
    ui_->list->clear();
  }
  ShowCountText();
  Filling = false;
}

void TSource::ReleaseSymbolList() {
  // 255 means that no symbol list is held, so releasing twice is harmless. The range test also
  // keeps such a value from indexing SymbolLists.
  if (ListNumber < 0 || ListNumber >= SymbolListCount) {
    ListNumber = 255;
    return;
  }
  tslist* l = SymbolLists[static_cast<std::size_t>(ListNumber)];
  // Forgotten before the listener is removed, so an exception there cannot leave the number behind
  // for a second release.
  ListNumber = 255;
  if (l == nullptr) return;
  try {
    l->RemoveListener(lkExplorer, 0);
  } catch (const std::exception&) {
    // A list file that cannot be written keeps its stocks; the list is free all the same.
  }
}

// A stock list is shown through a symbol list that this window listens to, so that what the
// list shows follows every change of its stocks (drops, pastes, scans) while it is shown.
void TSource::FillStocks() {
  ReleaseSymbolList();
  const int list = OpenSymbolList(SelectedSource, -1);
  if (list < 0) {
    ui_->status->setText(CodePageToQString(NoFreeListText()));
    return;
  }
  ListNumber = list;
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  if (l->Filtered) {
    l->Filtered = false;
    l->Refill("");
  }
  // The listener reads SelectedSource when it is called, so it needs no address of its own.
  // Changes that arrive during a fill are dropped by the Filling test.
  l->AttachExplorer([this](std::uint8_t flags, const TFixedWordList& stocks) {
    if (!Filling) ContentsChanged(SelectedSource, flags, stocks);
  }, RootIndex);
  FillList(ExplorerStockItems(l->Stocks()));
}

void TSource::ShowCountText() {
  if (!ui_->list->isVisible() && !listMode_) return;
  ui_->status->setText(
      CodePageToQString(CountText(ui_->list->count(), static_cast<int>(ui_->list->selectedItems().size()))));
}

void TSource::ContentsChanged(const TSourceAddress& address, std::uint8_t flags, const TFixedWordList& stocks) {
  if (SameSource(address, SelectedSource)) {
    // The change is applied to the items now shown instead of reading the source again, and the
    // result goes through the normal fill, which also sorts it.
    std::vector<TExplorerListItem> items = ListItems();
    ApplyContentsChange(items, flags, stocks);
    FillList(items);
  }
  ShowCountText();
}

void TSource::SetMode(bool listMode) {
  listMode_ = listMode;
  if (listMode) {
    // The limits of the tree-only mode are lifted first, otherwise resize would be held to at most
    // 600.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    resize(ListWidth, height());
  } else {
    // Saved before the window shrinks. A list window 900 wide goes to 430, and the next switch
    // back restores 900.
    ListWidth = width();
    setMinimumWidth(430);
    setMaximumWidth(600);
    resize(430, height());
  }
  ui_->list->setVisible(listMode);
  ui_->saveButton->setChecked(listMode);
  // A list filled earlier is kept. listMode_ is already set above, which ShowContents needs in
  // order to do anything.
  if (listMode && ui_->list->count() == 0 && ui_->names->currentItem())
    ShowContents(ItemAddress(ui_->names->currentItem()));
}

void TSource::FormCaptionSaveClick() { SetMode(!listMode_); }

// ---- quick-action bar ----

void TSource::BuildQuickBar() {
  if (Closing) return;
  shownItems_ = QuickBarItems(SharedSources.CurrentSource);
  const QList<QAction*> items = quickmenu_->actions();
  for (QAction* a : items) a->setVisible(false);
  // The numbers are positions in the bar as the constructor filled it; one beyond its end is
  // skipped.
  for (int i : shownItems_)
    if (i < items.size()) items[i]->setVisible(true);
  BarWidth = QuickBarWidth(static_cast<int>(shownItems_.size()));
  quickmenu_->setVisible(!shownItems_.empty() && isVisible());
  if (shownItems_.empty()) quickmenu_->hide();
  // The explorer that built its bar last receives the menu updates; the owner stored next to the
  // hook lets the destructor tell whether it is still this one.
  actions_.Hooks.UpdateExplorerMenu = [this](const void*) { OnUpdateMenuEvent(); };
  actions_.ExplorerMenuOwner = this;
}

void TSource::OnUpdateMenuEvent() {
  if (Closing) return;
  BuildQuickBar();
  // BuildQuickBar can show the bar again, but it belongs to a tree row, so it goes when the last
  // mouse place has none.
  if (!ui_->names->itemAt(MousePos)) quickmenu_->hide();
}

void TSource::namesMouseMove(const QPoint& pos) {
  MousePos = pos;
  QTreeWidgetItem* item = ui_->names->itemAt(pos);
  if (!item) {
    quickmenu_->hide();
    return;
  }
  // The hovered node becomes the current source even if another is selected, so the bar's buttons
  // act on the row they are drawn over.
  SharedSources.CurrentSource = ItemAddress(item);
  if (SourceNodeOf(SharedSources.CurrentSource).Actions.Count == 0) {
    quickmenu_->hide();
    return;
  }
  BuildQuickBar();
  if (shownItems_.empty()) return;
  const QRect tree = ui_->names->geometry();
  const QRect text = ui_->names->visualItemRect(item);
  const QPoint topLeft = ui_->names->parentWidget()->mapTo(this, tree.topLeft());
  // With a tree 430 wide and BarWidth 90, the bar starts 310 from the tree's left edge and is 70
  // wide, ending 50 pixels before the right edge. The 10 keeps a narrow bar from getting a zero or
  // negative width.
  quickmenu_->setGeometry(topLeft.x() + tree.width() - BarWidth - 30, topLeft.y() + text.top() + 3,
                          std::max(BarWidth - 20, 10), quickmenu_->height());
  quickmenu_->show();
  quickmenu_->raise();
}

void TSource::CheckMouseOverListTimer() {
  if (!quickmenu_->isVisible()) return;
  if (!ui_->names->rect().contains(ui_->names->mapFromGlobal(QCursor::pos()))) quickmenu_->hide();
}

// ---- selection, menus, keys ----

void TSource::namesChange() {
  if (updatingTree_) return;
  SelectionChanged = true;
  const TSourceAddress a = ItemAddress(ui_->names->currentItem());
  // A fill is running and has let this event through; it picks up the new address itself, so
  // ShowContents must not be entered again.
  if (Filling) {
    SelectedSource = a;
    return;
  }
  ShowContents(a);
}

void TSource::namesDblClick() { WriteMenu(true); }

// Finds the node and stocks meant, then either runs the node's default action or fills the popup
// menu. MousePos is relative to the tree even when the mouse is over the list.
void TSource::WriteMenu(bool execute) {
  TSourceSharedState& st = SharedSources;
  st.Selection.Init();
  QListWidget* list = ui_->list;
  const QPoint listLeft = list->mapTo(this, QPoint()) - ui_->names->mapTo(this, QPoint());
  TSourceAddress target = RootOf(RootIndex);
  bool hit = false;
  if (!list->isVisible() || MousePos.x() < listLeft.x()) {
    if (ui_->names->itemAt(MousePos) || (execute && ui_->names->currentItem())) {
      target = ItemAddress(ui_->names->currentItem());
      hit = true;
    }
  } else {
    QListWidgetItem* item = execute ? list->currentItem() : list->itemAt(MousePos - listLeft);
    if (item) {
      // A row outside the selection becomes the only selected one; a row inside it keeps the whole
      // selection, so the menu acts on all of it.
      if (!item->isSelected()) {
        list->clearSelection();
        item->setSelected(true);
      }
      if (SourceNodeOf(SelectedSource).Kind == 0 && ExplorerListContents(SelectedSource) == TListContents::Stocks) {
        for (QListWidgetItem* s : list->selectedItems()) st.Selection.Add(static_cast<std::uint16_t>(s->data(kStockRole).toInt()));
        st.Selection.Origin = 1;
      }
      const int index = item->data(kIndexRole).toInt();
      // A child address needs one more level; at the greatest depth there is none, and the target
      // stays the root without a hit.
      if (SelectedSource.Depth < MaxSourceDepth) {
        target = ChildSource(SelectedSource, index);
        hit = true;
      }
    }
  }
  if (execute) {
    // With stocks selected, the action gets the list that holds them as its source, while the
    // default action is still chosen from the target.
    st.CurrentSource = SelectionHoldsStocks() ? SelectedSource : target;
    const int action = DefaultNodeAction(SourceNodeOf(target));
    // A negative number means the node has no default action, so a double click does nothing.
    if (action >= 0) actions_.Execute(action);
    return;
  }
  const std::vector<TSourceMenuItem> items = actions_.BuildSourcePopupMenu(target, hit);
  if (SelectionHoldsStocks()) st.CurrentSource = SelectedSource;
  // Clearing also deletes the menu's own actions together with their connections, so entries from
  // an earlier popup cannot fire.
  ListPop->clear();
  for (const TSourceMenuItem& m : items) {
    QAction* a = ListPop->addAction(CodePageToQString(m.Caption));
    a->setVisible(m.Visible);
    if (m.Shortcut) a->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(m.Shortcut)));
    if (m.Default) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
    const int action = m.Action;
    connect(a, &QAction::triggered, this, [this, action] { actions_.Execute(action); });
  }
}

void TSource::ListPopPopup(const QPoint& pos) {
  MousePos = pos;
  WriteMenu(false);
  if (!ListPop->isEmpty()) ListPop->popup(QCursor::pos());
}

// Handles a key pressed in the tree or the list and returns true if it is used up. The source and
// selection are set before the switch, because the actions started there work on them.
bool TSource::listKeyDown(QObject* from, QKeyEvent* event) {
  TSourceSharedState& st = SharedSources;
  st.Selection.Origin = -1;
  const bool inList = from == ui_->list;
  TSourceAddress current = RootOf(RootIndex);
  if (inList) {
    current = SelectedSource;
    const std::uint8_t kind = SourceNodeOf(SelectedSource).Kind;
    if ((kind == 0 || kind == 20) && !ui_->list->selectedItems().isEmpty()) {
      st.Selection.Init();
      for (QListWidgetItem* s : ui_->list->selectedItems()) st.Selection.Add(static_cast<std::uint16_t>(s->data(kStockRole).toInt()));
      st.Selection.Origin = 1;
    }
  } else if (ui_->names->currentItem()) {
    current = ItemAddress(ui_->names->currentItem());
  }
  st.CurrentSource = current;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      WriteMenu(true);
      return true;
    case Qt::Key_F2:
      if (!inList && ui_->names->currentItem()) ui_->names->editItem(ui_->names->currentItem());
      return true;
    case Qt::Key_C:
      if (ctrl) actions_.Execute(qaListCopy);
      // Without Ctrl the letter is not used up and goes on to the widget, which can search its
      // items by typing.
      return ctrl;
    case Qt::Key_V:
      if (ctrl) actions_.Execute(qaListPaste);
      return ctrl;
    case Qt::Key_X:
      // Ctrl+X on a source that is not the user's does nothing, but the key is still used up.
      if (ctrl && IsUserSource(st.CurrentSource)) actions_.Execute(qaListCut);
      return ctrl;
    default:
      return false;
  }
}

void TSource::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) ShowHelpTopic("html/0mana0.htm");
  QWidget::keyReleaseEvent(event);
}

void TSource::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) FormCaption->SetBackgroundImage(CaptionBackground(TCaptionPicture::Blue));
  else if (!Closing) FormCaption->SetBackgroundImage(CaptionBackground(TCaptionPicture::Gray));
}

void TSource::closeEvent(QCloseEvent* event) {
  // An explorer lives until the shutdown; closing only hides it.
  event->ignore();
  hide();
}

// ---- renames ----

void TSource::namesEdited(QTreeWidgetItem* item, int) {
  // itemChanged reports every change of an item's data, not only edits by the user, so changes
  // made by code are left out here.
  if (updatingTree_ || !item) return;
  const TSourceAddress a = ItemAddress(item);
  const std::string text = QStringToCodePage(item->text(0));
  if (text == ExplorerNodeCaption(a)) return;
  updatingTree_ = true;
  // If the rename is refused, the item gets its stored caption back; the flag keeps that setText
  // from entering this handler again.
  if (!RenameExplorerNode(a, text)) item->setText(0, CodePageToQString(ExplorerNodeCaption(a)));
  updatingTree_ = false;
}

void TSource::listEdited(QListWidgetItem* item) {
  if (!item || SelectedSource.Depth >= MaxSourceDepth || SelectedSource.Scope != ssUser) return;
  RenameSource(ChildSource(SelectedSource, item->data(kIndexRole).toInt()), QStringToCodePage(item->text()));
}

// ---- dragging and dropping ----

void TSource::namesMouseDown(QObject* from, const QPoint& pos) {
  TSourceSharedState& st = SharedSources;
  st.DragList.Init();
  st.DragList.Origin = -1;
  // Stays false on each early return below, so a press beside the items or on a node that may not
  // be dragged never starts a drag.
  pressed_ = false;
  TSourceAddress dragged;
  if (from == ui_->list->viewport()) {
    if (!ui_->list->itemAt(pos)) return;
    dragged = SelectedSource;
    if (SourceNodeOf(SelectedSource).Kind == 0) {
      QListWidgetItem* under = ui_->list->itemAt(pos);
      QList<QListWidgetItem*> chosen = ui_->list->selectedItems();
      // Pressing a row outside the selection drags that row alone; pressing inside it drags all
      // selected stocks.
      if (!chosen.contains(under)) chosen = {under};
      for (QListWidgetItem* s : chosen) st.DragList.Add(static_cast<std::uint16_t>(s->data(kStockRole).toInt()));
      st.DragList.Origin = -2;
    }
  } else {
    QTreeWidgetItem* item = ui_->names->itemAt(pos);
    if (!item) return;
    dragged = ItemAddress(item);
  }
  // Only in the user's scope does the copyable flag decide; nodes of other scopes can be dragged
  // whatever it says.
  if (!SourceNodeOf(dragged).Copyable && dragged.Scope == ssUser) return;
  st.DragSource = dragged;
  pressed_ = true;
  pressPos_ = pos;
}

bool TSource::DropAt(QObject* over, const QPoint& pos) {
  return ExplorerPerformDrop(SharedSources.DragSource, DropTarget(over, pos));
}

TSourceAddress TSource::DropTarget(QObject* over, const QPoint& pos) const {
  if (over == ui_->list->viewport()) {
    const QListWidgetItem* item = ui_->list->itemAt(pos);
    // A drop on a row means that child; one on the free space below the rows, or at the greatest
    // depth, means the shown source itself.
    if (item && SelectedSource.Depth < MaxSourceDepth) return ChildSource(SelectedSource, item->data(kIndexRole).toInt());
    return SelectedSource;
  }
  const QTreeWidgetItem* item = ui_->names->itemAt(pos);
  if (!item) return RootOf(RootIndex);  // refused below: a root takes no drop
  return ItemAddress(item);
}

bool TSource::eventFilter(QObject* watched, QEvent* event) {
  const bool viewport = watched == ui_->names->viewport() || watched == ui_->list->viewport();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (viewport) namesMouseDown(watched, static_cast<QMouseEvent*>(event)->position().toPoint());
      break;
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      break;
    case QEvent::MouseMove: {
      if (!viewport) break;
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint pos = me->position().toPoint();
      if (watched == ui_->names->viewport()) namesMouseMove(pos);
      if (pressed_ && (me->buttons() & Qt::LeftButton) &&
          (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before exec, which runs its own event loop until the drop, so a move handled
        // meanwhile cannot start a second drag.
        pressed_ = false;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(kSourceMime, AddressBytes(SharedSources.DragSource));
        // The drag takes ownership of the mime data, and Qt disposes of the drag object after
        // exec.
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
        ui_->names->viewport()->update();
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      if (!viewport) break;
      auto* de = static_cast<QDropEvent*>(event);
      const bool ours = de->mimeData()->hasFormat(kSourceMime);
      // Entering only asks whether the drag is ours; every move decides for the row under it.
      const bool ok = ours && (event->type() == QEvent::DragEnter ||
                               ExplorerDropAllowed(SharedSources.DragSource, DropTarget(watched, de->position().toPoint())));
      if (ok)
        de->acceptProposedAction();
      else
        de->ignore();
      // Stops the event here, so the tree's and list's own drag handling cannot overrule the
      // answer.
      return true;
    }
    case QEvent::Drop: {
      if (!viewport) break;
      auto* de = static_cast<QDropEvent*>(event);
      // The drop is accepted only if it was really carried out, so a refused one is reported to
      // the drag as ignored.
      if (de->mimeData()->hasFormat(kSourceMime) && DropAt(watched, de->position().toPoint()))
        de->acceptProposedAction();
      else
        de->ignore();
      return true;
    }
    case QEvent::KeyPress:
      // Key events of the viewports are left alone, so one key press is not handled twice.
      if (watched == ui_->names || watched == ui_->list) return listKeyDown(watched, static_cast<QKeyEvent*>(event));
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- stored state ----

void TSource::SaveState() {
  std::vector<TSourceAddress> expanded;
  for (int i = 0; i < ui_->names->topLevelItemCount(); ++i) CollectExpanded(ui_->names->topLevelItem(i), expanded);
  SaveExpandedNodes(RootIndex, expanded);
  SaveExplorerWindowText(RootIndex, FormCaption->WindowText());
}

void TSource::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The default place is given at the first showing only; later ones keep the window where the
  // user left it.
  if (placed_) return;
  placed_ = true;
  PlaceToolWindowFirstTime(this, RootIndex);
}

// Has to run after Init, which builds the tree searched here, and before the window is first
// shown, or showEvent would already have given it the default place.
void TSource::LoadState() {
  const std::string place = LoadExplorerWindowText(RootIndex);
  if (!place.empty()) placed_ = true;  // a stored place wins over the first one
  FormCaption->SetWindowText(place);
  if (!AutoReopenWindows || !std::filesystem::exists(ExpandedNodesFile(RootIndex))) return;
  // Stored nodes that no longer have an item are skipped, as FindNode is told not to create any.
  for (const TSourceAddress& a : LoadExpandedNodes(RootIndex))
    if (QTreeWidgetItem* item = FindNode(a, false)) item->setExpanded(true);
}

}  // namespace quorin
