/*
 * Shows the database filter as two check trees, one of indices and one of sectors with their
 * industries, and turns mouse actions on them into calls on logic_. The logic holds the filter;
 * Redraw copies its captions, marks and editable state into the widgets and is the logic's Changed
 * callback. Hovering over a row stores its address in HoverSource, which dragging, double-clicking
 * and the table button then use. InstallHooks lets the rest of the program show and hide the
 * window, and the destructor withdraws the hooks that hold it.
 */
#include "shell/forms/setdataform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTreeWidget>

#include "analysis/_conditionals.h"
#include "analysis/_reactionoperator.h"
#include "market_data/SourceProvider.h"
#include "market_data/dataevents.h"
#include "market_data/_setdataoperator.h"
#include "market_data/setdataevents.h"
#include "platform/help.h"
#include "market_data/forms/datawiring.h"
#include "market_data/forms/settingsform.h"
#include "shell/forms/sourcemenu.h"
#include "shell/updateprovider.h"
#include "shell/quickactions.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/stockdataref.h"
#include "market_data/windowevents.h"
#include "shell/forms/CustomCaption.h"
#include "ui_setdataform.h"

namespace quorin {

// While this is empty, the constructor's missing-file message appears in a QMessageBox; a function
// set here receives the text and the title instead.
std::function<void(const std::string&, const std::string&)> Tsetdata::ShowMessage;

namespace {

QString Q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

// Item data: what an item stands for and its number.
constexpr int KindRole = Qt::UserRole;
constexpr int NumberRole = Qt::UserRole + 1;
// The numbers also serve as the Depth and the Path index of a source address in Hover, so they
// cannot be renumbered freely.
enum { kIndex = 0, kSector = 1, kIndustry = 2 };

Qt::CheckState StateOf(std::uint8_t mark) {
  return mark == fmIncluded ? Qt::Checked : (mark == fmPartly ? Qt::PartiallyChecked : Qt::Unchecked);
}

// A row without a mark counts as not included: with three marks, row 5 gives fmNone instead of
// reading past the end.
std::uint8_t MarkAt(const std::vector<std::uint8_t>& marks, int i) {
  return i >= 0 && i < static_cast<int>(marks.size()) ? marks[static_cast<std::size_t>(i)] : std::uint8_t{fmNone};
}

// The marks show what the filter holds and nothing else: the tree never flips one itself
// (a click on a mark goes through the filter, as a right click does).
void SetMark(QTreeWidgetItem* item, std::uint8_t mark) {
  item->setCheckState(0, StateOf(mark));
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
}

// The caption bar's background while the window is active (red) or not (grey).
QPixmap CaptionPicture(bool active) {
  // The 19 pixels match the caption height set in the constructor, so the gradient runs once from
  // top to bottom.
  QPixmap picture(8, 19);
  QPainter p(&picture);
  QLinearGradient g(0, 0, 0, 19);
  g.setColorAt(0, active ? QColor(0xD0, 0x30, 0x30) : QColor(0xB0, 0xB0, 0xB0));
  g.setColorAt(1, active ? QColor(0x90, 0x10, 0x10) : QColor(0x80, 0x80, 0x80));
  p.fillRect(picture.rect(), g);
  return picture;
}

// The drag format the explorers and lists accept; the source itself is SharedSources.DragSource.
const char* const kSourceMime = "application/x-quorin-source";

}  // namespace

Tsetdata::Tsetdata(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::Tsetdata>()) {
  StatusText.Set("Creating Data Management Interface");
  QCoreApplication::processEvents();
  ui_->setupUi(this);
  setMouseTracking(true);
  ui_->Panel2->setMouseTracking(true);
  // The panel covers the window and receives the mouse itself; the filter passes its moves and
  // releases on to FormMouseMove and FormMouseUp.
  ui_->Panel2->installEventFilter(this);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  setFont(font);
  caption_ = new TCustomCaption(this);
  caption_->SetCaptionHeight(19);
  caption_->SetCaption("Database Filter");
  caption_->SetButtonClose(true);
  caption_->SetButtonRoll(true);
  caption_->SetButtonSave(false);
  caption_->SetButtonAdd(false);
  caption_->SetButtonSaveHint("Save this (deleted) Database Configuration again");
  caption_->SetButtonAddHint("Make this the Active Filter Setting");
  caption_->SetRenameCaption(true);
  caption_->SetBackgroundImage(CaptionPicture(true));
  caption_->OnSuggestProcessMessages = [](TCustomCaption*) { QCoreApplication::processEvents(); };
  caption_->OnCloseClick = [this](TCustomCaption*) { hide(); };
  caption_->OnAddClick = [this](TCustomCaption*) { logic_.ActivateShownFilter(); };
  caption_->OnSaveClick = [this](TCustomCaption*) { logic_.SaveAgain(); };
  caption_->OnRenamed = [this](TCustomCaption*, std::string& text) { logic_.Rename(text); };
  // Rolling up hides only the panel; a rolled value of 0 shows it again.
  caption_->OnRollClick = [this](TCustomCaption*, int rolled) { ui_->Panel2->setVisible(rolled == 0); };

  // This file's modification time is shown as the date of the data. When it is missing the user is
  // warned, and the window is built all the same.
  const std::string indexFile = Paths.Indices + "_0";
  QFileInfo info(Q(indexFile));
  if (!info.exists()) {
    if (ShowMessage)
      ShowMessage("Please reinstall Quorin", "File not found");
    else
      QMessageBox::warning(this, QStringLiteral("File not found"), QStringLiteral("Please reinstall Quorin"));
  } else {
    ui_->lupd->setText(QStringLiteral("(As of ") +
                       QLocale::c().toString(info.lastModified(), QStringLiteral("dddd, MMMM d, yyyy")) +
                       QStringLiteral(")"));
  }

  // Each hover restarts this timer, so the hint disappears two seconds after the last one.
  statusclear_.setInterval(2000);
  statusclear_.setSingleShot(true);
  connect(&statusclear_, &QTimer::timeout, this, [this] { ui_->helplabel->clear(); });
  connect(ui_->Tablebar, &QToolButton::clicked, this, &Tsetdata::ActTableExecute);
  ui_->lupd->setCursor(Qt::PointingHandCursor);
  ui_->lupd->installEventFilter(this);
  for (QTreeWidget* tree : {ui_->mktselection, ui_->iselection}) {
    tree->setMouseTracking(true);
    // Mouse events of a tree arrive at its viewport, so tracking and the event filter have to be
    // set there. Without tracking, moves would come only while a button is held.
    tree->viewport()->setMouseTracking(true);
    tree->viewport()->installEventFilter(this);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
  // The trees are filled before the logic shows its selection, because Redraw puts marks only on
  // rows that exist.
  FillTrees();
  logic_.Changed = [this] { Redraw(); };
  logic_.SaveSettings = [] { SaveSettings(false); };
  logic_.ShowSelection();
  // The two buttons must exist before the menu event is bound, as its handler uses them without a
  // null test.
  BuildSetDataBar();
  OnUpdateFilterMenu.Bind(this, [this](const void*) { OnUpdateMenuEvent2(); });
  // Caption, panel and a 5 pixel margin: a panel 400 pixels high gives a window of 19 + 400 + 5 =
  // 424.
  setFixedSize(332, 19 + ui_->Panel2->height() + 5);
  Redraw();
}

// The quick actions of the database update, on a panel that is never shown: the explorer's
// popup offers them for the filter; here they follow the update's state.
void Tsetdata::BuildSetDataBar() {
  setdatabar_ = new QWidget(this);
  setdatabar_->setObjectName(QStringLiteral("setdatabar"));
  setdatabar_->hide();
  updateItem_ = new QToolButton(setdatabar_);
  updateItem_->setText(QString::fromLatin1(QuickActionInfo(qaDbUpdate).Caption));
  haltItem_ = new QToolButton(setdatabar_);
  haltItem_->setText(QString::fromLatin1(QuickActionInfo(qaDbHalt).Caption));
  haltItem_->setVisible(false);
  for (auto [button, action] : {std::pair{updateItem_, int{qaDbUpdate}}, std::pair{haltItem_, int{qaDbHalt}}}) {
    // A C++17 lambda cannot capture a structured binding, so the number is copied into a plain
    // variable.
    const int a = action;
    connect(button, &QToolButton::clicked, this, [this, a] {
      // Set before the action runs, so that the action finds the filter shown here as the current
      // source.
      SharedSources.CurrentSource = logic_.ShownFilter;
      FilterWindowHooks.RunQuickAction(a);
    });
  }
}

// Shows exactly one of the two buttons. The bit of value 2 in the operator's state means running:
// state 3 shows the halt button, state 1 the update button. Without a registered operator nothing
// is running.
void Tsetdata::OnUpdateMenuEvent2() {
  TSourceOperator* op = RegisteredOperator(TOperatorKind::SetData);
  const bool running = op != nullptr && (op->GetState(logic_.ShownFilter) & 2) != 0;
  updateItem_->setVisible(!running);
  haltItem_->setVisible(running);
}

void Tsetdata::lupdClick() { FilterWindowHooks.ShowPreferences(); }

// Over the trees Hover places the table button; a move that arrives here is outside them, so the
// button goes away.
void Tsetdata::FormMouseMove() { ui_->Tablebar->hide(); }

void Tsetdata::FormMouseUp() { ShowHelpTopic(HelpTopic); }

void Tsetdata::FormActivate() {
  caption_->SetBackgroundImage(CaptionPicture(true));
  // Activation makes the active filter current, which need not be the one this window shows.
  SharedSources.CurrentSource = ActiveFilter;
}

void Tsetdata::FormDeactivate() {
  caption_->SetBackgroundImage(CaptionPicture(false));
  ui_->Tablebar->hide();
}

// The activation events are only observed; the base class still handles them.
bool Tsetdata::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  else if (e->type() == QEvent::WindowDeactivate) FormDeactivate();
  return QWidget::event(e);
}

void Tsetdata::mouseMoveEvent(QMouseEvent* e) {
  FormMouseMove();
  QWidget::mouseMoveEvent(e);
}

void Tsetdata::mouseReleaseEvent(QMouseEvent* e) {
  FormMouseUp();
  QWidget::mouseReleaseEvent(e);
}

// A whole source is dragged: the list's stocks are resolved by the target from DragSource.
void Tsetdata::StartDrag(QTreeWidget* tree) {
  // Hover sets the current item together with HoverSource, so without a current item there is no
  // row to drag.
  if (tree->currentItem() == nullptr) return;
  // Marks the drag list as unused, since this drag carries a whole source and no single stocks.
  SharedSources.DragList.Origin = -1;
  SharedSources.DragSource = logic_.HoverSource;
  auto* drag = new QDrag(tree);
  auto* mime = new QMimeData;
  mime->setData(kSourceMime, QByteArray(SourceToText(logic_.HoverSource).c_str()));
  drag->setMimeData(mime);
  // Runs its own event loop until the drop. The mime data belong to the drag, and Qt deletes the
  // drag afterwards, so neither is deleted here.
  drag->exec(Qt::CopyAction);
}

// Treats a left click on the check mark like a right click on the row and returns true when it
// did. A read-only filter or a click beside the mark returns false, and the tree handles the click
// as usual.
bool Tsetdata::MarkClicked(QTreeWidget* tree, const QPoint& pos) {
  QTreeWidgetItem* item = tree->itemAt(pos);
  if (item == nullptr || !logic_.Editable) return false;
  // The mark sits at the row's left, in front of the text.
  const QRect row = tree->visualItemRect(item);
  // With a row starting at 40, an indentation of 20 and a mark 13 wide, the right limit is 40 + 13
  // + 6 = 59, so clicks from 20 to 59 count and one at 70 does not.
  const int markRight = row.left() + tree->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
  if (pos.x() < row.left() - tree->indentation() || pos.x() > markRight) return false;
  // RightClick works on the current item, so the clicked row has to become current first.
  tree->setCurrentItem(item);
  RightClick(tree);
  return true;
}

// Removes the callbacks that captured this window, as a later call would reach a destroyed object.
// The show and hide hooks are cleared only if this window installed them, so another window's
// hooks survive. The quick action and wait alert hooks capture no window and stay.
Tsetdata::~Tsetdata() {
  OnUpdateFilterMenu.UnbindFrom(this);
  logic_.Changed = nullptr;
  if (installed_) {
    SetDataHooks.FilterWindowShow = nullptr;
    SetDataHooks.FilterWindowHide = nullptr;
  }
}

void Tsetdata::InstallHooks() {
  installed_ = true;
  logic_.InstallHooks();
  SetDataHooks.FilterWindowShow = [this](const TSourceAddress& filter, bool toggle) {
    // With toggle, a request while the window is visible closes it; otherwise the filter is loaded
    // first and the window then shown in front.
    if (toggle && isVisible()) {
      hide();
      return;
    }
    logic_.ShowFilterInWindow(filter);
    show();
    raise();
  };
  SetDataHooks.FilterWindowHide = [this] { hide(); };
  // The window's update items run the program's quick actions; a stock requested without
  // data gets the alert that opens its chart once they arrive.
  FilterWindowHooks.RunQuickAction = [](int action) {
    // The quick actions are looked up at each call, so they may be created after the hooks; until
    // then a click does nothing.
    if (TQuickActions* qa = SharedQuickActions()) qa->Execute(action);
  };
  SetDataHooks.CreateWaitAlert = FileWaitAlert;
  // The settings form may not exist yet, in which case its hooks are not bound here.
  if (Preferences != nullptr) BindPreferencesHooks(*Preferences);
}

void BindPreferencesHooks(Tsettingsform& preferences) {
  preferences.QuoteSupportChanged = [] { OnQuoteSupportChanged.Raise(nullptr); };
  preferences.EditDefaultReaction = [] { OnEditDefaultReaction.Raise(); };
  preferences.InStartupPart1 = [] { return StartupPart1Running.load(); };
  // The keys no control writes are saved whenever the program asks for a settings save.
  OnSaveSettings.Bind(&preferences, [] { SaveSettings(false); });
}

// A chart event named for the request, without criteria, on the requested stock: it fires as
// soon as the stock's data arrive at that timeframe and opens the chart.
void FileWaitAlert(const TWaitAlert& alert) {
  treaction reaction;
  InitReaction(reaction, false);
  reaction.Execution.Actions = smChart;
  reaction.Execution.Source = alert.Source;
  reaction.Execution.Ref = alert.Ref;
  reaction.Decay = alert.DecayMinutes;
  TSourceAddress node;
  try {
    CreateReactionNode(static_cast<std::uint16_t>(alert.Ref.Timeframe), alert.Name, reaction, 1, false, node);
  } catch (const ESourceError& e) {
    // A full alerts folder: the download goes on, only the chart will not open by itself.
    StatusText.Set(e.what());
    return;
  }
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  const std::string file = SourceFileName(ChildSource(node, 0), false);
  try {
    stocks->LoadFromFile(file);
  } catch (...) {
    stocks->Init();  // a damaged list is started again with this stock
  }
  // A stock that is already listed is not added twice.
  if (stocks->IndexOf(alert.Ref.Stock) < 0) stocks->Add(alert.Ref.Stock);
  stocks->SaveToFile(file);
}

// Gives each row its kind and number, by which Hover and RightClick know what it stands for.
// Clearing first lets the method run again without doubling rows.
void Tsetdata::FillTrees() {
  ui_->mktselection->clear();
  for (std::size_t i = 0; i < IndexLists.size(); ++i) {
    auto* item = new QTreeWidgetItem(ui_->mktselection, QStringList(Q(IndexLists[i])));
    item->setData(0, KindRole, kIndex);
    item->setData(0, NumberRole, static_cast<int>(i));
  }
  ui_->iselection->clear();
  for (std::size_t s = 0; s < SectorNames.size(); ++s) {
    auto* sector = new QTreeWidgetItem(ui_->iselection, QStringList(Q(SectorNames[s])));
    sector->setData(0, KindRole, kSector);
    sector->setData(0, NumberRole, static_cast<int>(s));
    // Both ends belong to the range: 10 to 12 makes three industries, and a Last below First makes
    // none.
    TIndustryRange range = SectorIndustryRange(static_cast<int>(s));
    for (int code = range.First; code <= range.Last; ++code) {
      const std::string name =
          code < static_cast<int>(IndustryNames.size()) ? IndustryNames[static_cast<std::size_t>(code)] : "";
      auto* industry = new QTreeWidgetItem(sector, QStringList(Q(name)));
      industry->setData(0, KindRole, kIndustry);
      industry->setData(0, NumberRole, code);
    }
  }
}

// Reads back what SetMark stored. A row that never got a mark has no check state and counts as
// fmNone.
std::uint8_t Tsetdata::Mark(const QTreeWidgetItem* item) {
  QVariant v = item->data(0, Qt::CheckStateRole);
  if (!v.isValid()) return fmNone;
  auto state = static_cast<Qt::CheckState>(v.toInt());
  return state == Qt::Checked ? fmIncluded : (state == Qt::PartiallyChecked ? fmPartly : fmNone);
}

void Tsetdata::Redraw() {
  caption_->SetCaption(logic_.Caption);
  caption_->SetCaptionAdd(logic_.SecondCaption);
  caption_->SetButtonAdd(logic_.AddVisible);
  caption_->SetButtonSave(logic_.SaveVisible);
  caption_->SetRenameCaption(logic_.RenameAllowed);
  ui_->Label2->setText(Q(logic_.CountText));
  const QString background = logic_.Editable ? QStringLiteral("#FFFFFF") : QStringLiteral("#C0C0C0");
  for (QTreeWidget* tree : {ui_->mktselection, ui_->iselection}) {
    tree->setEnabled(logic_.Editable);
    tree->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; }").arg(background));
  }
  // No marks at all until the settings were shown once (not ready).
  const bool marked = !logic_.IndexMarks.empty() || !logic_.SectorMarks.empty();
  for (int i = 0; i < ui_->mktselection->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui_->mktselection->topLevelItem(i);
    if (marked) SetMark(item, MarkAt(logic_.IndexMarks, i));
  }
  for (int s = 0; s < ui_->iselection->topLevelItemCount(); ++s) {
    QTreeWidgetItem* sector = ui_->iselection->topLevelItem(s);
    if (!marked) continue;
    SetMark(sector, MarkAt(logic_.SectorMarks, s));
    for (int c = 0; c < sector->childCount(); ++c) {
      QTreeWidgetItem* industry = sector->child(c);
      // The mark is found by the industry's code and not by its row, because the codes run on
      // across sectors: in a sector that starts at code 10, row 2 is code 12.
      SetMark(industry, MarkAt(logic_.IndustryMarks, industry->data(0, NumberRole).toInt()));
    }
  }
}

// Makes the row under the pointer current, stores its address in HoverSource and moves the table
// button onto it. On empty space the selection and the button go, but HoverSource keeps the last
// row.
void Tsetdata::Hover(QTreeWidget* tree, QTreeWidgetItem* item) {
  ui_->helplabel->setText(tree == ui_->mktselection ? QStringLiteral("Rightclick an Indice to Include it")
                                                    : QStringLiteral("Rightclick an Industry or Sector to Include it"));
  statusclear_.start();
  tree->setCurrentItem(item);
  if (item == nullptr) {
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
    ui_->Tablebar->hide();
    return;
  }
  TSourceAddress hover;
  ClearSource(hover);
  hover.Scope = ssBuiltIn;
  const int kind = item->data(0, KindRole).toInt();
  const int number = item->data(0, NumberRole).toInt();
  hover.Depth = static_cast<std::uint8_t>(kind);
  // The kind selects the level: industry 45 gives Depth 2 and Path[2] = 45, index 3 gives Depth 0
  // and Path[0] = 3. Each level is one byte, so the numbers must stay below 256.
  hover.Path[kind] = static_cast<std::uint8_t>(number);
  logic_.HoverSource = hover;
  const QRect row = tree->visualItemRect(item);
  // Near the right end of the row: a tree at x 8 with a viewport 150 wide puts the button at 8 +
  // 150 - 40 = 118.
  ui_->Tablebar->move(tree->x() + tree->viewport()->width() - 40, tree->y() + row.top() + 3);
  ui_->Tablebar->show();
  ui_->Tablebar->raise();
}

// Passes the current row to the matching toggle of the logic. The tree's marks are not touched
// here; they change when Redraw runs.
void Tsetdata::RightClick(QTreeWidget* tree) {
  QTreeWidgetItem* item = tree->currentItem();
  if (item == nullptr) return;
  const int kind = item->data(0, KindRole).toInt();
  const int number = item->data(0, NumberRole).toInt();
  if (kind == kIndex)
    logic_.ToggleIndex(number);
  else if (kind == kSector)
    logic_.ToggleSector(number);
  else
    logic_.ToggleIndustry(number);
}

void Tsetdata::DoubleClick() {
  // A double click on a sector opens no table, whereas the table button goes straight to
  // ActTableExecute and has no such limit.
  if (logic_.HoverSource.Depth != kSector) ActTableExecute();
}

void Tsetdata::ActTableExecute() { OnShowSource.Raise(logic_.HoverSource, smTable, 1, CurrentStockData); }

// Receives the mouse for the date label, the panel and both tree viewports. Returning true keeps
// an event from the widget; the panel's events are only observed and go on to it.
bool Tsetdata::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->lupd && event->type() == QEvent::MouseButtonRelease) {
    lupdClick();
    return true;
  }
  if (watched == ui_->Panel2) {
    if (event->type() == QEvent::MouseMove) FormMouseMove();
    if (event->type() == QEvent::MouseButtonRelease) FormMouseUp();
    return QWidget::eventFilter(watched, event);
  }
  for (QTreeWidget* tree : {ui_->mktselection, ui_->iselection}) {
    if (watched != tree->viewport()) continue;
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The index tree drags with any button but the right one (which includes); the
        // sector tree with any button.
        const bool drags = tree == ui_->iselection || me->button() != Qt::RightButton;
        // Remembers the tree only when the press hits a row, so a drag cannot start from empty
        // space.
        pressedTree_ = drags && tree->itemAt(me->position().toPoint()) != nullptr ? tree : nullptr;
        pressPos_ = me->position().toPoint();
        if (me->button() == Qt::LeftButton && MarkClicked(tree, pressPos_)) {
          // The click has already changed the filter, so moving on with the button held must not
          // start a drag as well.
          pressedTree_ = nullptr;
          return true;
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        // The distance is the sum of both directions: with a start distance of 10, a press at (50,
        // 20) becomes a drag at (56, 24), as 6 + 4 = 10. Shorter moves count as hovering.
        if (pressedTree_ == tree && me->buttons() != Qt::NoButton &&
            (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
          // Cleared before the drag, whose own event loop may take the button release so that the
          // branch below never sees it.
          pressedTree_ = nullptr;
          StartDrag(tree);
          return true;
        }
        Hover(tree, tree->itemAt(pos));
        break;
      }
      case QEvent::MouseButtonRelease:
        pressedTree_ = nullptr;
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
          RightClick(tree);
          return true;
        }
        break;
      case QEvent::MouseButtonDblClick:
        DoubleClick();
        // Kept from the tree, which would otherwise expand or collapse the row as well.
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Tsetdata::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Raised after the base class has handled the event, for every show, whichever code caused it;
  // hideEvent does the same for hiding.
  OnWindowVisibilityChanged.Raise(this);
}

void Tsetdata::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  OnWindowVisibilityChanged.Raise(this);
}

void Tsetdata::closeEvent(QCloseEvent* event) {
  // Closing only hides the window, so the object stays alive for the hooks that show it again.
  event->ignore();
  hide();
}

// Gives the filter its formula test, which wraps the text in a tpricecriteria and evaluates it for
// one stock.
void InstallFilterFormula() {
  FilterHooks.FormulaIsTrue = [](const std::string& formula, int stock) {
    return FormulaIsTrue(tpricecriteria{formula}, stock, nullptr, true);
  };
}

// The parent deletes the window; without a parent that is left to the caller. Installing the hooks
// is a separate step, so a Tsetdata built directly does not replace the program's hooks.
Tsetdata* CreateFilterWindow(QWidget* parent) {
  auto* window = new Tsetdata(parent);
  window->InstallHooks();
  InstallFilterFormula();
  return window;
}

}  // namespace quorin
