/*
 * Builds the tile from three child labels placed by hand, without a layout, so each text change
 * has to resize its label before anything that depends on its right edge is computed. The setters
 * store the value, show it through ShowText and then reposition or resize what follows. SetLast
 * moves the change label but leaves the tile's width alone; SetIndex and SetChange recompute it.
 * Mouse presses on the labels come in through the event filter and go out to the bound event.
 */
#include "components/widgets/IndicePanel.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

#include "components/widgets/WinText.h"

namespace quorin {

namespace {
constexpr int kInitialWidth = 185;
constexpr int kWidthMargin = 20;
constexpr int kChangeGap = 12;
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

int RightEdge(const QWidget* widget) { return widget->x() + widget->width(); }
}  // namespace

TIndicePanel::TIndicePanel(QWidget* owner)
    : QFrame(owner),
      nameLabel_(new QLabel(this)),
      lastLabel_(new QLabel(this)),
      changeLabel_(new QLabel(this)) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setMidLineWidth(0);
  // The tile is always white, so its text must be dark whatever the desktop's colours are.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, kBlack);
  setPalette(palette);
  setAutoFillBackground(true);
  setFixedHeight(PanelHeight);
  resize(kInitialWidth, PanelHeight);

  nameLabel_->move(5, 1);
  lastLabel_->move(20, 15);
  changeLabel_->move(0, 15);
  for (QLabel* label : {nameLabel_, lastLabel_, changeLabel_}) {
    // An index name is data, never markup.
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    // The labels receive the presses themselves, so the tile has to watch their events to learn
    // which one was hit.
    label->installEventFilter(this);
  }
  PlaceChangeLabel();
}

TIndicePanel::~TIndicePanel() = default;

void TIndicePanel::SetIndex(const std::string& indice) {
  indice_ = indice;
  ShowText(nameLabel_, Cp1252ToQString(indice_));
  AutomaticWidth();
}

void TIndicePanel::SetLast(TCurrency last) {
  last_ = last;
  ShowText(lastLabel_, QString::fromStdString(GeneralText(last_, LastDigits)));
  PlaceChangeLabel();
}

void TIndicePanel::SetChange(TCurrency change) {
  change_ = change;
  if (change_.value == 0) {
    ShowText(changeLabel_, QStringLiteral("--"));
    SetTextColour(changeLabel_, kBlack);
  } else if (change_.value > 0) {
    // GeneralText writes a sign only for negative amounts, so the plus is added here; 1.5 shows as
    // "+1.5".
    ShowText(changeLabel_, QStringLiteral("+") + QString::fromStdString(GeneralText(change_, ChangeDigits)));
    SetTextColour(changeLabel_, kGreen);
  } else {
    ShowText(changeLabel_, QString::fromStdString(GeneralText(change_, ChangeDigits)));
    SetTextColour(changeLabel_, kRed);
  }
  // Must follow ShowText, since the width is taken from the label's new size.
  AutomaticWidth();
}

void TIndicePanel::AutomaticWidth() {
  // With the name ending at 65 and the change at 130, the tile becomes 150 wide.
  setFixedWidth(std::max(RightEdge(nameLabel_), RightEdge(changeLabel_)) + kWidthMargin);
}

bool TIndicePanel::eventFilter(QObject* watched, QEvent* event) {
  // A double click is a second mouse-down as far as the tile's users are concerned.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    SetMouseDown(watched, mouse->button(), mouse->modifiers(), at.x(), at.y());
  }
  // The base filter returns false, so the label still handles the event after the handler has run.
  return QFrame::eventFilter(watched, event);
}

void TIndicePanel::SetMouseDown(const QObject* label, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                int x, int y) {
  const TPanelMouseEvent* handler = nullptr;
  if (label == nameLabel_) {
    handler = &OnLabelDown;
  } else if (label == lastLabel_) {
    handler = &OnLastDown;
  } else if (label == changeLabel_) {
    handler = &OnChangeDown;
  }
  // Copied before the call: a handler may rebind the event it runs from.
  if (handler && *handler) {
    const TPanelMouseEvent call = *handler;
    call(this, button, shift, x, y);
  }
}

void TIndicePanel::ShowText(QLabel* label, const QString& text) {
  label->setText(text);
  // RightEdge reads the label's actual width, which setText alone does not update here.
  label->adjustSize();
}

// Starts from the last value's current right edge: at x 20 and 40 wide, the change label goes to
// 72.
void TIndicePanel::PlaceChangeLabel() { changeLabel_->move(RightEdge(lastLabel_) + kChangeGap, 15); }

}  // namespace quorin
