/*
 * Presents one scan condition as a row of boxes whose contents come entirely from logic_. A user's
 * choice goes to a change handler, which may ask for a number or symbol, passes both to logic_ and
 * then calls ShowState to rebuild the boxes from what logic_ now holds. The scan operator drives
 * the form through the hooks set in Bind, where the criteria are selected before a condition is
 * loaded. Closing hides the window, and hiding is what tells logic_ that editing has ended.
 */
#include "analysis/forms/scanformunit.h"

#include <QMouseEvent>

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "analysis/_scanoperator.h"
#include "market_data/_consts.h"
#include "market_data/windowevents.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "ui_scanformunit.h"

namespace quorin {

namespace {

QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

// Adding the first item to an empty box selects it, so the index is set after filling. An index of
// -1 leaves nothing selected.
void SetItems(QComboBox* box, const std::vector<std::string>& items, int selected) {
  box->clear();
  for (const std::string& item : items) box->addItem(Text(item));
  box->setCurrentIndex(selected);
}

}  // namespace

Tscanform::Tscanform(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::Tscanform>()) {
  ui->setupUi(this);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);
  // The item position is the timeframe number itself, 0 to 9, and condbox1Change passes it on
  // unchanged.
  for (int tf = 0; tf < 10; ++tf) {
    int multiplier = 1;
    ui->TimeFrameBox->addItem(Text(TimeframeLabel(tf, multiplier)));
  }
  ui->TimeFrameBox->setCurrentIndex(9);
  ui->relatin->installEventFilter(this);
  for (int op = 0; op < 2; ++op) {
    // The activated signal comes only from the user, and also when the current item is picked
    // again, so a new number can be entered for the same choice. The lambdas capture op by value
    // because the loop variable is gone when they run.
    connect(Smooth(op), &QComboBox::activated, this, [this, op] { avbox1Change(op); });
    connect(Series(op), &QComboBox::activated, this, [this, op] { databox2Change(op); });
    connect(Time(op), &QComboBox::activated, this, [this, op] { timebox2Change(op); });
  }
  for (QComboBox* b : {ui->condbox1, ui->condbox2, ui->TimeFrameBox})
    connect(b, &QComboBox::activated, this, &Tscanform::condbox1Change);
  // The boxes stay disabled until a condition has been loaded.
  EnableControls(false);
  SetActiveLook(false);
}

Tscanform::~Tscanform() = default;

void Tscanform::SetActiveLook(bool active) {
  const QColor colour = active ? QColor(255, 0, 0) : QColor(128, 128, 128);
  for (QWidget* w : {static_cast<QWidget*>(ui->Label1), static_cast<QWidget*>(ui->TimeFrameBox)}) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
  }
}

void Tscanform::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) SetActiveLook(isActiveWindow());
  QWidget::changeEvent(event);
}

void Tscanform::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    // The offset from the frame's corner to the pointer keeps the grabbed point under the mouse. A
    // press at (500, 300) on a window at (400, 250) gives (100, 50), so moving the pointer to
    // (520, 310) puts the window at (420, 260).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  QWidget::mousePressEvent(event);
}

void Tscanform::mouseMoveEvent(QMouseEvent* event) {
  // No release handler exists: a move without the left button ends the drag.
  if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragOffset_);
  else dragging_ = false;
  QWidget::mouseMoveEvent(event);
}

QComboBox* Tscanform::Smooth(int op) const { return op == 0 ? ui->avbox1 : ui->avbox2; }
QComboBox* Tscanform::Series(int op) const { return op == 0 ? ui->databox1 : ui->databox2; }
QComboBox* Tscanform::Time(int op) const { return op == 0 ? ui->timebox1 : ui->timebox2; }

// The logic gets a way to ask for a custom number while loading, which ShowCondition doesn't
// offer.
void Tscanform::LoadCondition(int index) {
  logic_.LoadCondition(index, [this](int) { return Ask("Custom Number", "Example: 48.91", "0"); });
  ShowState();
}

void Tscanform::ShowCondition(int index) {
  logic_.ShowCondition(index);
  ShowState();
}

void Tscanform::FillLists() {
  logic_.FillLists();
  ShowState();
}

// The series box isn't touched, so an operand without details still shows its main choice.
void Tscanform::SetOperandBoxes(int op, bool visible) {
  Smooth(op)->setVisible(visible);
  Time(op)->setVisible(visible);
}

// The flag goes to logic_ as well as to the widgets, because relatsClick tests the logic's copy.
void Tscanform::EnableControls(bool flag) {
  logic_.EnableControls(flag);
  for (QWidget* w : std::initializer_list<QWidget*>{ui->TimeFrameBox, ui->avbox1, ui->avbox2, ui->databox1,
                                                    ui->databox2, ui->timebox1, ui->timebox2, ui->condbox1,
                                                    ui->condbox2, ui->relatin})
    w->setEnabled(flag);
}

void Tscanform::SetCaption(const std::string& caption) {
  logic_.Caption = caption;
  setWindowTitle(Text(caption));
}

// Everything is rebuilt after each change, since one choice can alter the items or visibility of
// other boxes. It also puts a box back in line with logic_ if the choice wasn't taken over. The
// updating_ flag makes the change handlers return at once meanwhile.
void Tscanform::ShowState() {
  updating_ = true;
  for (int op = 0; op < 2; ++op) {
    SetItems(Smooth(op), logic_.SmoothItems(op), logic_.Ops[op].Smooth);
    SetItems(Series(op), logic_.SeriesItems(op), logic_.Ops[op].Series);
    SetItems(Time(op), logic_.TimeItems(op), logic_.Ops[op].Time);
    SetOperandBoxes(op, logic_.DetailsVisible(op));
  }
  SetItems(ui->condbox1, {NegationPhrases.begin(), NegationPhrases.end()}, logic_.Negation);
  SetItems(ui->condbox2, {ComparisonPhrases.begin(), ComparisonPhrases.end()}, logic_.Comparison);
  ui->TimeFrameBox->setCurrentIndex(logic_.Timeframe);
  // A Reference of -1 means that no comparison symbol is set.
  ui->relats->setChecked(logic_.Reference != -1);
  updating_ = false;
  EnableControls(logic_.Enabled);
}

// A cancelled dialog gives nullopt, which differs from an empty text or an accepted "0".
std::optional<std::string> Tscanform::Ask(const std::string& caption, const std::string& prompt,
                                          const std::string& def) {
  std::string answer = def;
  if (!Dialogs().InputBox(caption, prompt, def, answer)) return std::nullopt;
  return answer;
}

void Tscanform::avbox1Change(int op) {
  if (updating_) return;
  const int item = Smooth(op)->currentIndex();
  std::optional<std::string> answer;
  // Item 0 needs no number. An empty answer with any other item means the user cancelled, and
  // logic_ can tell the two apart by the item.
  if (item != 0) answer = Ask("Average", "Days: ", "0");
  logic_.SmoothChanged(op, item, answer);
  ShowState();
}

void Tscanform::databox2Change(int op) {
  if (updating_) return;
  const int item = Series(op)->currentIndex();
  std::optional<std::string> answer;
  // Here item 0 is the one that needs input, the custom number. The other series are passed on
  // without a question.
  if (item == 0) answer = Ask("Custom Number", "Example: 48.91", "0");
  logic_.SeriesChanged(op, item, answer);
  ShowState();
}

void Tscanform::timebox2Change(int op) {
  if (updating_) return;
  const int item = Time(op)->currentIndex();
  std::optional<std::string> answer;
  // Item 0 asks nothing, item 1 asks for a single day, and every later item asks for a range.
  if (item == 1) answer = Ask("Time Selection", "Days ago last trading day: ", "0");
  if (item >= 2)
    answer = Ask("Range Selection",
                 "Ener a Range in Days ago last trading day: (e.g.: 21-1 are the last 20 points without the last point))",
                 "6-1");
  logic_.TimeChanged(op, item, answer);
  ShowState();
}

void Tscanform::condbox1Change() {
  if (updating_) return;
  logic_.ChoiceChanged(ui->condbox1->currentIndex(), ui->condbox2->currentIndex(), ui->TimeFrameBox->currentIndex());
  ShowState();
}

void Tscanform::relatsClick() {
  // The event filter calls this without looking at the widget's state, so the check keeps a click
  // from changing anything while editing is off.
  if (!logic_.Enabled) return;
  std::optional<std::string> answer;
  // The click works as a switch: a symbol is asked for only when none is set. Otherwise logic_
  // gets an empty answer, as it also does after a cancelled dialog.
  if (logic_.Reference == -1) {
    std::string symbol = TScanEditorLogic::OfferedReferenceSymbol();
    if (Dialogs().InputBox("Relative Performance", "Against (Symbol):", symbol, symbol)) answer = symbol;
  }
  logic_.ReferenceClicked(answer);
  ShowState();
}

void Tscanform::Bind(TScanEditorHooks& hooks) {
  hooks.ShowCondition = [this](const TSourceAddress& criteria, const std::string& caption, int index) {
    SetCriteria(criteria);
    SetCaption(caption);
    LoadCondition(index);
  };
  // With toggle set, a call on a visible window hides it. Without it the window is always shown
  // and raised.
  hooks.ShowEditor = [this](bool toggle) {
    if (toggle && isVisible()) {
      hide();
    } else {
      show();
      raise();
    }
  };
  hooks.HideEditor = [this] { hide(); };
  hooks.SetCaption = [this](const std::string& caption) { SetCaption(caption); };
  hooks.DetachEditor = [this](const TSourceAddress& criteria) {
    SetCriteria(criteria);
    // Index -1 leaves the editor without a condition, so the controls are disabled with it.
    logic_.Index = -1;
    EnableControls(false);
  };
  // deleteLater waits for the event loop, so the hook may be called from one of the form's own
  // handlers.
  hooks.FreeEditor = [this] { deleteLater(); };
}

void Tscanform::showEvent(QShowEvent* event) {
  QPoint at = QCursor::pos() + QPoint(20, 20);
  if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
    const int right = screen->availableGeometry().right() - 20;
    // The window is shifted left to stay 20 pixels inside the screen. With a right edge of 1919
    // the limit is 1899, so a window 300 wide opened with the cursor at x 1800 would reach 2120
    // and is placed at 1599.
    if (at.x() + width() > right) at.setX(right - width());
  }
  move(at);
  OnWindowVisibilityChanged.Raise(static_cast<const void*>(this));
  QWidget::showEvent(event);
}

void Tscanform::hideEvent(QHideEvent* event) {
  // The logic finishes first, so listeners of the visibility event find the editing already ended.
  logic_.Hidden();
  OnWindowVisibilityChanged.Raise(static_cast<const void*>(this));
  QWidget::hideEvent(event);
}

void Tscanform::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops the default close, and hide() leads to hideEvent, where the logic is
  // told.
  event->ignore();
  hide();
}

void Tscanform::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) ShowHelpTopic("html/4events1.htm");
  QWidget::keyReleaseEvent(event);
}

bool Tscanform::eventFilter(QObject* watched, QEvent* event) {
  // The release is only observed. The base filter returns false, so relatin still receives it.
  if (watched == ui->relatin && event->type() == QEvent::MouseButtonRelease) relatsClick();
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorin
