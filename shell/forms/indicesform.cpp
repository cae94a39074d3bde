/*
 * Builds and runs the strip of index tiles. FormCreate makes one tile and one checkable menu item
 * for each index, and the index number ties together IndexTiles, indexItems_ and VisibleIndices.
 * ToggleIndex changes the visible set, lays the tiles out again and saves the set; RefreshTiles
 * writes the latest values into the tiles and then lays them out, since their widths may have
 * changed. Mouse events on the tiles pass through eventFilter, which moves the window or opens its
 * menu.
 */
#include "shell/forms/indicesform.h"
#include "shell/forms/sourcemenu.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

#include "components/widgets/IndicePanel.h"
#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/indicesthread.h"
#include "market_data/windowevents.h"
#include "shell/forms/formtext.h"
#include "shell/indicesconfig.h"
#include "ui_indicesform.h"

namespace quorin {

// configPath_ has to be set before FormCreate runs, because that method loads the visible set from
// it.
TIndicesForm::TIndicesForm(std::string configPath, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TIndicesForm>()), configPath_(std::move(configPath)) {
  ui->setupUi(this);
  FormCreate();
}

TIndicesForm::~TIndicesForm() = default;

void TIndicesForm::FormCreate() {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  ui->scroller->horizontalScrollBar()->setTracking(true);

  IPop = new QMenu(this);
  IPop->setObjectName("IPop");
  IndicesMenu = IPop->addMenu(tr("Indices"));
  HideIndices = IPop->addAction(tr("Hide Indices"), this, &QWidget::hide);
  StayOnTop = IPop->addAction(tr("Stay On Top"));
  StayOnTop->setCheckable(true);
  StayOnTop->setChecked(true);
  StayOnTop->setVisible(false);
  connect(StayOnTop, &QAction::triggered, this, [this](bool on) {
    // Sets the flag on the native window; QWidget::setWindowFlags would hide the panel.
    // windowHandle is null until the native window exists.
    if (windowHandle() != nullptr) windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on);
  });
  SymPop = new QMenu(this);
  SymPop->setObjectName("SymPop");

  // Loaded before the loop, which takes both the tile's visibility and the menu item's check mark
  // from this set.
  LoadVisibleIndices(configPath_, IndexTileCount(), VisibleIndices);
  const int count = IndexTileCount();
  for (int i = 0; i < count; ++i) {
    auto* tile = new TIndicePanel(ui->tilebox);
    tile->setProperty("tag", i);
    tile->move(0, 0);
    tile->installEventFilter(this);
    tile->OnLabelDown = [this, i](TIndicePanel* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button == Qt::RightButton) ShowTilePopup(i, sender->mapToGlobal(QPoint(x, y)));
    };
    tile->OnLastDown = [](TIndicePanel*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {};
    tile->OnChangeDown = [](TIndicePanel*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {};
    tile->SetIndex(IndexTileName(i));
    tile->SetLast(TCurrency::FromScaled(0));
    tile->SetChange(TCurrency::FromScaled(0));
    const bool shown = VisibleIndices.IndexOf(static_cast<std::uint16_t>(i)) >= 0;
    tile->setVisible(shown);
    IndexTiles.push_back(tile);

    QAction* item = IndicesMenu->addAction(ShellQString(IndexMenuCaption(IndexTileName(i))));
    item->setCheckable(true);
    item->setChecked(shown);
    item->setData(i);
    connect(item, &QAction::triggered, this, [this, i] { ToggleIndex(i); });
    indexItems_.push_back(item);
  }

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const int sw = screen->geometry().width();
    // Resized before the move, since the move reads width(). On a screen 1920 wide the panel
    // becomes 1720 wide and its left edge is at most 150, leaving 50 pixels free on the right. The
    // lower limit of 100 applies on screens narrower than 300.
    resize(std::max(100, sw - 200), height());
    move(std::min(x(), sw - 50 - width()), y());
  }
  ArrangeTiles();
  firstRefresh_ = true;
}

void TIndicesForm::ArrangeTiles() {
  std::vector<int> widths;
  std::vector<bool> shown;
  for (std::size_t i = 0; i < IndexTiles.size(); ++i) {
    widths.push_back(IndexTiles[i]->width());
    shown.push_back(VisibleIndices.IndexOf(static_cast<std::uint16_t>(i)) >= 0);
  }
  // A negative left marks a tile that gets no position. For the others the right edge is tracked:
  // a tile 80 wide at left 100 gives 180, and the largest such value becomes the width of the tile
  // box.
  std::vector<int> lefts = ArrangeTileLefts(widths, shown);
  int right = 0;
  for (std::size_t i = 0; i < IndexTiles.size(); ++i) {
    IndexTiles[i]->setVisible(shown[i]);
    if (lefts[i] < 0) continue;
    IndexTiles[i]->move(lefts[i], 0);
    right = std::max(right, lefts[i] + widths[i]);
  }
  // At least one pixel wide, even when no tile was placed.
  ui->tilebox->resize(std::max(right, 1), TIndicePanel::PanelHeight);
  ui->scroller->resize(width(), height());
}

void TIndicesForm::ToggleIndex(int index) {
  if (index < 0 || index >= static_cast<int>(IndexTiles.size())) return;
  // Qt flips a checkable item before it emits triggered, so after a refused toggle the mark has to
  // be set back. setChecked does not emit triggered, so this can't start another toggle.
  if (!ToggleVisibleIndex(VisibleIndices, index)) {
    indexItems_[static_cast<std::size_t>(index)]->setChecked(true);  // the last one stays ticked
    return;
  }
  const bool shown = VisibleIndices.IndexOf(static_cast<std::uint16_t>(index)) >= 0;
  indexItems_[static_cast<std::size_t>(index)]->setChecked(shown);
  ArrangeTiles();
  // Reached only after an accepted change, so a refused toggle does not write the file.
  SaveVisibleIndices(configPath_, VisibleIndices);
}

void TIndicesForm::RefreshOnce() {
  for (std::size_t i = 0; i < IndexTiles.size(); ++i) {
    IndexTiles[i]->SetLast(TCurrency::FromScaled(IndexLastScaled(static_cast<int>(i))));
    IndexTiles[i]->SetChange(TCurrency::FromScaled(IndexChangeScaled(static_cast<int>(i))));
  }
  ArrangeTiles();
}

void TIndicesForm::RefreshTiles() {
  RefreshOnce();
  // The tiles size themselves to their first real values; the second pass lays them out
  // with the widths the first gave them.
  if (firstRefresh_) RefreshOnce();
  firstRefresh_ = false;
}

// The shared selection is replaced before the menu is built, so the menu is made for the clicked
// index's stock. An index outside IndexStocks leaves the selection empty, yet the menu is still
// built. With open false the menu is filled but not shown.
void TIndicesForm::ShowTilePopup(int index, const QPoint& globalPos, bool open) {
  SharedSources.Selection.Clear();
  SharedSources.Selection.Origin = 1;
  if (index >= 0 && index < IndexStocks.Count) SharedSources.Selection.Add(IndexStocks.GetItem(index));
  SymPop->clear();
  if (BuildSourceMenu) BuildSourceMenu(SymPop, IndexSource);
  SharedSources.CurrentSource = IndexSource;
  if (open) SymPop->popup(globalPos);
}

// Called from showEvent as well as hideEvent, so listeners hear of both changes.
void TIndicesForm::FormHide() { OnWindowVisibilityChanged.Raise(nullptr); }

void TIndicesForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window and its tiles alive, so RefreshTiles can go on updating
  // them while the panel is hidden.
  event->ignore();
  hide();
}

void TIndicesForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!placed_) {
    placed_ = true;
    // On the first show a position of exactly (0, 0) counts as not placed yet; any other position
    // is kept.
    if (pos() == QPoint(0, 0)) PlaceToolWindowFirstTime(this, 0);
  }
  FormHide();
}

void TIndicesForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

bool TIndicesForm::eventFilter(QObject* watched, QEvent* event) {
  auto* tile = qobject_cast<TIndicePanel*>(watched);
  if (tile == nullptr || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
    return QWidget::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  // The labels have their own events; what reaches the tile from them is left alone.
  const QWidget* under = tile->childAt(at);
  if (under == static_cast<const QWidget*>(tile->NameLabel()) || under == static_cast<const QWidget*>(tile->LastLabel()) ||
      under == static_cast<const QWidget*>(tile->ChangeLabel()))
    return QWidget::eventFilter(watched, event);
  // The window has no caption to drag, so a press on a tile outside its labels hands the move to
  // the window system.
  if (event->type() == QEvent::MouseButtonPress) {
    if (windowHandle() != nullptr) windowHandle()->startSystemMove();
    return true;
  }
  // Reached on a release only, as presses have returned above; the panel's own menu opens at the
  // mouse.
  if (mouse->button() == Qt::RightButton) {
    IPop->popup(mouse->globalPosition().toPoint());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorin
