/*
 * Builds the bar's labels and buttons, places them and turns presses into signals. The buttons are
 * wired straight to signals, so what a click does to the window is decided by whoever listens;
 * only the drag that moves the window is started here. Arrange alone positions the children, and
 * it runs at the end of the constructor, after SetHighLow and on a resize, because button
 * visibility, label text and width all feed its result. The three labels send their events through
 * eventFilter, which makes them react like the bare bar.
 */
#include "charting/forms/chartcaption.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace quorin {

namespace {

constexpr int ButtonSize = 16;
constexpr int ButtonGap = 1;
constexpr int LabelGap = 8;
constexpr int MinCaptionRoom = 40;  // below this the 52-week labels give way to the caption

}  // namespace

TChartCaption::TChartCaption(QWidget* parent) : QWidget(parent) {
  setObjectName("formcaption");
  setFixedHeight(BarHeight);
  caption_ = new QLabel(this);
  caption_->setObjectName("formcaptionText");
  caption_->setTextFormat(Qt::RichText);
  caption_->installEventFilter(this);
  QFont bold = font();
  bold.setBold(true);
  t52h_ = new QLabel(this);
  t52h_->setObjectName("t52h");
  t52h_->setFont(bold);
  t52h_->setStyleSheet("color: #008000;");
  t52l_ = new QLabel(this);
  t52l_->setObjectName("t52l");
  t52l_->setFont(bold);
  t52l_->setStyleSheet("color: #C00000;");
  for (QLabel* l : {t52h_, t52l_}) l->installEventFilter(this);
  add_ = Button("formcaptionAdd", "+", "Add this stock to the List");
  remove_ = Button("formcaptionRemove", "-", "Remove this Stock from the List");
  table_ = Button("formcaptionTable", "T", "Table");
  stayontop_ = Button("formcaptionStayOnTop", "^", "Stay on top", true);
  // Checked before toggled is connected below, so building the bar emits no stayOnTopClicked.
  stayontop_->setChecked(true);
  roll_ = Button("formcaptionRoll", "=", "Roll up", true);
  minimize_ = Button("formcaptionMinimize", "_", "Minimize");
  maximize_ = Button("formcaptionMaximize", "[]", "Maximize");
  close_ = Button("formcaptionClose", "x", "Close");
  connect(close_, &QToolButton::clicked, this, &TChartCaption::closeClicked);
  connect(maximize_, &QToolButton::clicked, this, &TChartCaption::maximizeClicked);
  connect(minimize_, &QToolButton::clicked, this, &TChartCaption::minimizeClicked);
  // The two checkable buttons use toggled, which also fires when code calls setChecked; the plain
  // buttons use clicked.
  connect(roll_, &QToolButton::toggled, this, &TChartCaption::rollClicked);
  connect(stayontop_, &QToolButton::toggled, this, &TChartCaption::stayOnTopClicked);
  connect(table_, &QToolButton::clicked, this, &TChartCaption::tableClicked);
  connect(add_, &QToolButton::clicked, this, &TChartCaption::addClicked);
  connect(remove_, &QToolButton::clicked, this, &TChartCaption::removeClicked);
  // Hidden before Arrange runs, so it takes no room in the row.
  remove_->hide();
  Arrange();
}

QToolButton* TChartCaption::Button(const char* name, const QString& text, const QString& hint, bool checkable) {
  auto* b = new QToolButton(this);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setCheckable(checkable);
  b->setAutoRaise(true);
  // A click leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(ButtonSize, ButtonSize);
  QFont f = b->font();
  f.setPixelSize(10);
  b->setFont(f);
  return b;
}

// Both texts are escaped because the label renders rich text: "S&P" must reach it as an entity,
// and a less-than sign must not open a tag.
void TChartCaption::SetCaption(const QString& caption, const QString& addCaption) {
  // The added text (the relative reference, a drawing's description) shows in yellow.
  captionText_ = "<b>" + caption.toHtmlEscaped() + "</b>";
  if (!addCaption.isEmpty()) captionText_ += "<b><font color=\"#FFFF00\">" + addCaption.toHtmlEscaped() + "</font></b>";
  caption_->setText(captionText_);
  caption_->setToolTip(caption + addCaption);
}

// The labels' widths follow their text, so new values need a new layout; an empty text drops that
// label.
void TChartCaption::SetHighLow(const QString& high, const QString& low) {
  t52h_->setText(high);
  t52l_->setText(low);
  Arrange();
}

void TChartCaption::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

// Tests isHidden, not isVisible, so the list is also right while the window itself has not been
// shown yet.
QList<QWidget*> TChartCaption::Controls() const {
  QList<QWidget*> out;
  for (QWidget* w : {static_cast<QWidget*>(caption_), static_cast<QWidget*>(t52h_), static_cast<QWidget*>(t52l_),
                     static_cast<QWidget*>(add_), static_cast<QWidget*>(remove_), static_cast<QWidget*>(table_),
                     static_cast<QWidget*>(stayontop_), static_cast<QWidget*>(roll_),
                     static_cast<QWidget*>(minimize_), static_cast<QWidget*>(maximize_),
                     static_cast<QWidget*>(close_)})
    if (!w->isHidden()) out.push_back(w);
  return out;
}

// Works from the right edge to the left, x being the left end of what is taken so far. At width
// 300 with seven buttons showing, x goes from 298 to 298 - 7 * 17 = 179. Two labels of 40 pixels
// need 96, leaving 79 for the caption, so they show: low at 131, high at 83, and the caption gets
// 83 - 8 - 4 = 71 pixels.
void TChartCaption::Arrange() {
  const int top = (BarHeight - ButtonSize) / 2;
  int x = width() - 2;
  for (QToolButton* b : {close_, maximize_, minimize_, roll_, stayontop_, table_, remove_, add_}) {
    if (b->isHidden()) continue;
    x -= ButtonSize;
    b->move(x, top);
    x -= ButtonSize == 0 ? 0 : ButtonGap;
  }
  // The 52-week labels sit left of the buttons at their text's width, apart from each other.
  const int lowWidth = t52l_->text().isEmpty() ? 0 : t52l_->sizeHint().width();
  const int highWidth = t52h_->text().isEmpty() ? 0 : t52h_->sizeHint().width();
  const int labels = (lowWidth ? lowWidth + LabelGap : 0) + (highWidth ? highWidth + LabelGap : 0);
  // The two labels stay or go together. At width 250 the same example leaves 129 - 96 - 4 = 29,
  // under 40, so both hide and the caption takes their room.
  const bool showLabels = labels > 0 && x - labels - 4 >= MinCaptionRoom;
  t52h_->setVisible(showLabels && highWidth > 0);
  t52l_->setVisible(showLabels && lowWidth > 0);
  if (showLabels) {
    if (lowWidth) {
      x -= LabelGap + lowWidth;
      t52l_->setGeometry(x, 0, lowWidth, BarHeight);
    }
    if (highWidth) {
      x -= LabelGap + highWidth;
      t52h_->setGeometry(x, 0, highWidth, BarHeight);
    }
  }
  // The lower bound of 0 keeps a very narrow bar from giving the caption a negative width.
  caption_->setGeometry(4, 0, std::max(x - LabelGap - 4, 0), BarHeight);
}

void TChartCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  if (active_) {
    g.setColorAt(0, QColor(0x5C, 0xB8, 0x5C));
    g.setColorAt(1, QColor(0x2E, 0x7D, 0x32));
  } else {
    g.setColorAt(0, QColor(0xB0, 0xB0, 0xB0));
    g.setColorAt(1, QColor(0x80, 0x80, 0x80));
  }
  p.fillRect(rect(), g);
}

void TChartCaption::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void TChartCaption::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    emit popupRequested(event->globalPosition().toPoint());
  } else if (event->button() == Qt::LeftButton && window()->windowHandle()) {
    // The platform carries out the drag from here on, which is why the bar has no move or release
    // handling. The window handle is null until a native window exists, hence the test above.
    window()->windowHandle()->startSystemMove();
  }
  event->accept();
}

bool TChartCaption::eventFilter(QObject* watched, QEvent* event) {
  // The labels are part of the bar: a press on them moves the window or opens the popup.
  if (event->type() == QEvent::MouseButtonPress && (watched == caption_ || watched == t52h_ || watched == t52l_)) {
    // The event's local position belongs to the label, but the handler reads only the button and
    // the global position, so it can be passed on unchanged. Returning true keeps the press from
    // the label.
    mousePressEvent(static_cast<QMouseEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorin
