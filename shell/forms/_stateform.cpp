/*
 * Keeps three lists on screen in step with data held beside them. Each feed changes its data first
 * and then rebuilds its widget, so a row of the recent-sources tree has the same index as its
 * entry in recent_. The handlers use that index to get from a selected or dropped-on row to a
 * source address, then act through SharedSources and the callbacks the shell installs. A timer
 * swaps the images of the recent sources, and the Qt event overrides turn window and mouse events
 * into calls of the named handlers.
 */
#include "shell/forms/_stateform.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "market_data/SourceProvider.h"
#include "market_data/settings.h"
#include "market_data/windowevents.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/formtext.h"
#include "shell/forms/sourcemenu.h"
#include "ui__stateform.h"

namespace quorin {

namespace {
// The image number is kept in the item because an icon can't be turned back into its number.
// Qt::UserRole itself holds the operation's root in the operations list.
constexpr int kImageRole = Qt::UserRole + 1;
}  // namespace

Tstatusform::Tstatusform(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tstatusform>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setStyleSheet(QStringLiteral("QWidget#Tstatusform { background: rgb(224, 224, 224); }"));
  histpop = new QMenu(this);
  histpop->setObjectName("histpop");
  actPop = new QMenu(this);
  actPop->setObjectName("actPop");
  BlinkTimer = new QTimer(this);
  BlinkTimer->setObjectName("BlinkTimer");
  BlinkTimer->setInterval(500);
  connect(BlinkTimer, &QTimer::timeout, this, &Tstatusform::BlinkTimerTimer);
  // Runs from construction on, hidden window or not; BlinkTimerTimer drops the ticks that come
  // before the program is ready.
  BlinkTimer->start();

  // The program's caption bar in place of the stored layout's plain one: its window text is the
  // place the main window stores for the status window.
  ui->formcaption->hide();
  FormCaption = new TCustomCaption(this);
  FormCaption->setGeometry(ui->formcaption->geometry());
  FormCaption->SetCaption("Status");
  FormCaption->SetButtonMaximize(false);
  FormCaption->SetBackgroundImage(CaptionBackground(TCaptionPicture::Gray));
  FormCaption->OnRollClick = [this](TCustomCaption*, int rolled) { ui->FlatPanel2->setVisible(rolled == 0); };
  FormCaption->show();
  // The menu is built at the moment of the request and stays empty when no row is selected or no
  // BuildSourceMenu is installed; an empty menu is not opened. The position comes in viewport
  // coordinates, hence the mapping through the viewport.
  connect(ui->sourcehistory, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    histpopPopup();
    if (!histpop->isEmpty()) histpop->popup(ui->sourcehistory->viewport()->mapToGlobal(p));
  });
  connect(ui->activeops, &QListWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    actPopPopup();
    if (!actPop->isEmpty()) actPop->popup(ui->activeops->viewport()->mapToGlobal(p));
  });
  connect(ui->sourcehistory, &QTreeWidget::itemDoubleClicked, this, [this] { sourcehistoryDblClick(); });
  // Qt delivers the mouse and drag events of a tree to its viewport, so a filter on the tree
  // itself would miss them.
  ui->sourcehistory->viewport()->installEventFilter(this);
}

// Defined here, where Ui::Tstatusform is complete; the unique_ptr in the header could not delete
// it otherwise.
Tstatusform::~Tstatusform() = default;

// ---- the main window's feeds ----

void Tstatusform::AddActivity(const std::string& statusWindowText) {
  // False means there is nothing new to show, and the list stays as it is.
  if (!AddActivityLine(activity_, statusWindowText)) return;
  ui->statuslist->clear();
  for (const std::string& line : activity_) ui->statuslist->addItem(ShellQString(line));
}

void Tstatusform::SourceVisited(const TSourceAddress& address, const std::string& caption) {
  // The rebuild below also drops the selected row, so it is skipped when AddRecentSource returns
  // false.
  if (!AddRecentSource(recent_, address, caption)) return;
  ui->sourcehistory->clear();
  for (const TRecentSource& r : recent_) {
    auto* item = new QTreeWidgetItem(ui->sourcehistory, QStringList(ShellQString(r.Caption)));
    ShowImage(item, r.Image);
  }
}

// Takes a fresh snapshot of the operations. Each item carries its root, so actPopPopup finds the
// operation by root and not by row.
void Tstatusform::OperatorStateChanged() {
  operations_ = ActiveOperations();
  ui->activeops->clear();
  for (const TActiveOperation& op : operations_) {
    auto* item = new QListWidgetItem(ShellQString(op.Text), ui->activeops);
    item->setData(Qt::UserRole, op.Root);
    item->setData(kImageRole, op.Image);
    if (SourceIcon) item->setIcon(SourceIcon(op.Image));
  }
}

void Tstatusform::ShowImage(QTreeWidgetItem* item, int image) {
  item->setData(0, kImageRole, image);
  if (SourceIcon) item->setIcon(0, SourceIcon(image));
}

// Reads the numbers back from the items, so the result includes the blink phase now on screen.
std::vector<int> Tstatusform::RecentImages() const {
  std::vector<int> images;
  for (int i = 0; i < ui->sourcehistory->topLevelItemCount(); ++i)
    images.push_back(ui->sourcehistory->topLevelItem(i)->data(0, kImageRole).toInt());
  return images;
}

std::vector<TActiveOperation> Tstatusform::ShownOperations() const {
  std::vector<TActiveOperation> shown;
  for (int i = 0; i < ui->activeops->count(); ++i) {
    const QListWidgetItem* item = ui->activeops->item(i);
    shown.push_back({ShellText(item->text()), static_cast<std::uint8_t>(item->data(kImageRole).toInt()),
                     item->data(Qt::UserRole).toInt()});
  }
  return shown;
}

// ---- the window's own handlers ----

void Tstatusform::SelectRecent(int row) {
  // A row past the end gives a null item too, so it clears the selection just as a negative row
  // does.
  ui->sourcehistory->setCurrentItem(row >= 0 ? ui->sourcehistory->topLevelItem(row) : nullptr);
}

void Tstatusform::SelectOperation(int row) { ui->activeops->setCurrentRow(row); }

void Tstatusform::histpopPopup() {
  // Cleared before the checks: each early return then leaves an empty menu, which the caller takes
  // as nothing to open. With no current item the index is -1.
  histpop->clear();
  const int row = ui->sourcehistory->indexOfTopLevelItem(ui->sourcehistory->currentItem());
  if (row < 0 || row >= static_cast<int>(recent_.size())) return;
  if (BuildSourceMenu) BuildSourceMenu(histpop, recent_[static_cast<std::size_t>(row)].Address);
}

void Tstatusform::actPopPopup() {
  actPop->clear();
  const QListWidgetItem* item = ui->activeops->currentItem();
  if (item == nullptr) return;
  TSourceAddress active = ClearedSource();
  if (!OperationActiveSource(item->data(Qt::UserRole).toInt(), active)) return;
  // Set before the menu is offered, because a quick action runs on CurrentSource and takes no
  // address of its own.
  SharedSources.CurrentSource = active;
  if (BuildSourceMenu) BuildSourceMenu(actPop, active);
}

void Tstatusform::sourcehistoryDblClick() {
  const int row = ui->sourcehistory->indexOfTopLevelItem(ui->sourcehistory->currentItem());
  if (row < 0 || row >= static_cast<int>(recent_.size())) return;
  // Refers into recent_, which SourceVisited changes, so it must not be read once
  // ExecuteQuickAction has run.
  const TSourceAddress& address = recent_[static_cast<std::size_t>(row)].Address;
  SharedSources.CurrentSource = address;
  const int action = FirstQuickAction(address);
  // A negative number means the source has no quick action; CurrentSource has changed all the
  // same.
  if (action >= 0 && ExecuteQuickAction) ExecuteQuickAction(action);
}

void Tstatusform::BlinkTimerTimer() {
  // A missing hook counts as not ready, and the blink phase then stands still.
  if (!(SettingsHooks.ProgramReady && SettingsHooks.ProgramReady())) return;
  // One flip per tick of 500 ms, so a full on and off cycle takes one second. All rows share this
  // phase.
  blinkOn_ = !blinkOn_;
  for (int i = 0; i < ui->sourcehistory->topLevelItemCount() && i < static_cast<int>(recent_.size()); ++i) {
    const int image = RecentSourceImage(recent_[static_cast<std::size_t>(i)].Address, blinkOn_);
    // Only rows whose image differs are written, which spares the others a repaint twice a second.
    if (ui->sourcehistory->topLevelItem(i)->data(0, kImageRole).toInt() != image)
      ShowImage(ui->sourcehistory->topLevelItem(i), image);
  }
}

void Tstatusform::FormActivate() {
  captionActive_ = true;
  FormCaption->SetBackgroundImage(CaptionBackground(TCaptionPicture::Blue));
}

void Tstatusform::FormDeactivate() {
  captionActive_ = false;
  FormCaption->SetBackgroundImage(CaptionBackground(TCaptionPicture::Gray));
}

// Raised on showing as well as on hiding, by showEvent and hideEvent; a listener has to ask the
// window which of the two it was.
void Tstatusform::FormHide() { OnWindowVisibilityChanged.Raise(this); }

void Tstatusform::closeEvent(QCloseEvent* event) {
  // Closing only hides the window, so its lists and the pointers to it stay valid. The hide
  // reaches FormHide through hideEvent.
  event->ignore();
  hide();
}

void Tstatusform::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormHide();
}

void Tstatusform::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

void Tstatusform::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The same event type comes for gaining and for losing activation, so the current state decides.
  if (event->type() == QEvent::ActivationChange) isActiveWindow() ? FormActivate() : FormDeactivate();
}

// Below the last row itemAt gives null and the index becomes -1. The address is written only when
// the result is true.
bool Tstatusform::RecentAt(const QPoint& viewportPos, TSourceAddress& address) const {
  QTreeWidgetItem* item = ui->sourcehistory->itemAt(viewportPos);
  const int row = ui->sourcehistory->indexOfTopLevelItem(item);
  if (row < 0 || row >= static_cast<int>(recent_.size())) return false;
  address = recent_[static_cast<std::size_t>(row)].Address;
  return true;
}

bool Tstatusform::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ui->sourcehistory->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {  // sourcehistoryMouseDown: a right click selects the node
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The press arrives before the menu request, so histpopPopup finds the clicked row as the
      // current one. A right click on the empty area clears the current item, and no menu opens.
      if (mouse->button() == Qt::RightButton)
        ui->sourcehistory->setCurrentItem(ui->sourcehistory->itemAt(mouse->position().toPoint()));
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {  // sourcehistoryDragOver
      // Both drag event classes derive from QDropEvent, so one cast serves the two cases.
      auto* drag = static_cast<QDropEvent*>(event);
      TSourceAddress target;
      // Passes false to DropSourceOnto while dragging, where only its answer is used for the
      // cursor; the drop itself passes true.
      const bool ok = RecentAt(drag->position().toPoint(), target) &&
                      DropSourceOnto(SharedSources.DragSource, target, false);
      ok ? drag->acceptProposedAction() : drag->ignore();
      if (event->type() == QEvent::DragEnter) drag->accept();  // keep getting moves over other nodes
      // Consumes the event, so the tree's own drag handling can't overrule the answer given here.
      return true;
    }
    case QEvent::Drop: {  // sourcehistoryDragDrop
      auto* drop = static_cast<QDropEvent*>(event);
      TSourceAddress target;
      // Away from a row nothing is handed on, yet the drop still counts as accepted and is
      // consumed.
      if (RecentAt(drop->position().toPoint(), target)) DropSourceOnto(SharedSources.DragSource, target, true);
      drop->acceptProposedAction();
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorin
