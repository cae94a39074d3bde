/*
 * Draws and runs a window's own title bar: caption, added text, icon, and buttons that close,
 * maximize, minimize and roll up the window or pass clicks to handlers. The setters store a value
 * and mostly end in Relayout, which places the children from the stored state and asks
 * LayoutCaptionButtons where the buttons go. When the owner is a window, it is made frameless, and
 * an event filter on it supplies border resizing; the same filter on the labels and the rename
 * edit feeds dragging and in-place renaming. Rolling up shares its saved height and size limits
 * with WindowText and SetWindowText, which store and restore the window's place.
 */
#include "shell/forms/CustomCaption.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>

#include "shell/CustomCaption.h"
#include "shell/forms/qtplatform.h"
#include "shell/forms/sourcemenu.h"
#include <QLayout>
#include <QWindow>

namespace quorin {

namespace {
// These values index buttons_, kButtonNames, kGlyphOf and the hints array in the constructor, so a
// new or moved entry must change all of them together. Relayout also relies on bSave to bTable
// being consecutive.
enum TButton { bStayOnTop, bMaximize, bMinimize, bClose, bRoll, bSave, bAdd, bRemove, bChart, bTable };
// Indexes into shown_. sSave opens a run of five slots in the same order as bSave to bTable: save
// 4, add 5, remove 6, chart 7, table 8. Relayout pairs shown_[sSave + i] with buttons_[bSave + i],
// so the two orders must agree.
enum TShown { sClose, sMaximize, sMinimize, sRoll, sSave };
constexpr const char* kButtonNames[10] = {"StayOnTop", "Maximize", "Minimize", "Close", "Roll",
                                          "Save",      "Add",      "Remove",   "Chart", "Table"};
// Button pictures by their image index (close 0, maximize 1, minimize 2, stay-on-top 3/4,
// save 5, add 6, remove 7, chart 8, table 9, restore 10, roll up 11, roll down 12).
constexpr int kGlyphOf[10] = {4, 1, 2, 0, 11, 5, 6, 7, 8, 9};
constexpr int kBorder = 4;  // the sizing border of a window without a system frame
}  // namespace

TCustomCaption::TCustomCaption(QWidget* owner) : QFrame(owner) {
  setObjectName(QStringLiteral("formcaption"));
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(12);
  setFont(f);
  backgroundImage_ = new QLabel(this);
  backgroundImage_->setObjectName(QStringLiteral("BackgroundImage"));
  iconImage_ = new QLabel(this);
  iconImage_->setGeometry(3, 2, 19, 19);
  iconImage_->setScaledContents(true);
  iconImage_->hide();
  iconImage_->installEventFilter(this);
  captionLabel_ = new QLabel(this);
  captionLabel_->setObjectName(QStringLiteral("CaptionLabel"));
  captionLabel_->installEventFilter(this);
  captionAddLabel_ = new QLabel(this);
  captionAddLabel_->setObjectName(QStringLiteral("CaptionAddLabel"));
  captionAddLabel_->installEventFilter(this);
  renameEdit_ = new QLineEdit(this);
  renameEdit_->setObjectName(QStringLiteral("RenameEdit"));
  renameEdit_->hide();
  renameEdit_->installEventFilter(this);
  // The edit grows and shrinks with its text, plus 15 pixels of room, up to the bar width less
  // 100. In a 300 pixel bar, text 60 wide gives an edit of 75, while text 400 wide is held at 200.
  connect(renameEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
    int w = renameEdit_->fontMetrics().horizontalAdvance(t) + 15;
    renameEdit_->resize(std::min(w, std::max(20, width() - 100)), renameEdit_->height());
  });
  const QString hints[10] = {tr("Stay On Top"), tr("Maximize Form"), tr("Minimize Form"), tr("Close Form"),
                             tr("Roll Form"),   QString(),           QString(),           QString(),
                             tr("Open Chart"),  tr("Open Table")};
  for (int i = 0; i < 10; ++i) buttons_[i] = MakeButton(kButtonNames[i], hints[i], i == bMaximize ? 17 : 16);
  buttons_[bStayOnTop]->hide();
  for (int i = 0; i < 10; ++i) {
    buttons_[i]->setIcon(CaptionGlyph(kGlyphOf[i]));
    buttons_[i]->setIconSize(QSize(14, 14));
  }
  connect(buttons_[bClose], &QToolButton::clicked, this, &TCustomCaption::CloseClick);
  connect(buttons_[bMaximize], &QToolButton::clicked, this, &TCustomCaption::MaximizeClick);
  connect(buttons_[bMinimize], &QToolButton::clicked, this, &TCustomCaption::MinimizeClick);
  connect(buttons_[bRoll], &QToolButton::clicked, this, &TCustomCaption::RollClick);
  // The member pointer is read at each click, not here, so a handler may be assigned or replaced
  // after construction; a click without one does nothing.
  auto relay = [this](int b, TNotify TCustomCaption::*event) {
    connect(buttons_[b], &QToolButton::clicked, this, [this, event] {
      if (this->*event) (this->*event)(this);
    });
  };
  relay(bStayOnTop, &TCustomCaption::OnStayOnTopClick);
  relay(bSave, &TCustomCaption::OnSaveClick);
  relay(bAdd, &TCustomCaption::OnAddClick);
  relay(bRemove, &TCustomCaption::OnRemoveClick);
  relay(bChart, &TCustomCaption::OnChartClick);
  relay(bTable, &TCustomCaption::OnTableClick);

  if (owner != nullptr && owner->isWindow()) {
    // The bar replaces the system title bar; the window keeps a border to size it by.
    owner->setWindowFlag(Qt::FramelessWindowHint, true);
    owner->setMinimumHeight(std::max(owner->minimumHeight(), captionHeight_));
    owner->installEventFilter(this);
    // Without tracking, mouse moves arrive only while a button is held, and the resize cursor
    // could not follow the pointer along the border.
    owner->setMouseTracking(true);
    // The margins leave a strip of the form that no laid-out child covers, so mouse events there
    // reach the form and BorderEdges can act on them. Only a layout already set when the bar is
    // built gets this; wider margins are kept.
    if (QLayout* l = owner->layout()) {
      QMargins m = l->contentsMargins();
      l->setContentsMargins(std::max(m.left(), kBorder), m.top(), std::max(m.right(), kBorder), std::max(m.bottom(), kBorder));
    }
  }
  setFixedHeight(captionHeight_);
  // Must come after all labels, the edit and the buttons exist, because Relayout touches each of
  // them.
  Relayout();
}

QToolButton* TCustomCaption::MakeButton(const char* name, const QString& hint, int width) {
  auto* b = new QToolButton(this);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setFixedSize(width, 16);
  b->setToolTip(hint);
  // A click on a button leaves the keyboard focus where it was, so it does not by itself end a
  // rename through the edit's FocusOut.
  b->setFocusPolicy(Qt::NoFocus);
  b->hide();
  return b;
}

// Looks a button up by its exact, case-sensitive name from kButtonNames; an unknown name gives
// nullptr, which the caller must check.
QToolButton* TCustomCaption::button(const char* name) const {
  for (int i = 0; i < 10; ++i)
    if (qstrcmp(kButtonNames[i], name) == 0) return buttons_[i];
  return nullptr;
}

// ---- properties ----

void TCustomCaption::SetCaption(const std::string& text) {
  caption_ = text;
  captionLabel_->setText(ToQ(text));
  Relayout();
}

void TCustomCaption::SetCaptionAdd(const std::string& text) {
  captionAdd_ = text;
  captionAddLabel_->setText(ToQ(text));
  Relayout();
}

void TCustomCaption::SetCaptionAddAlign(TAddAlign align) {
  addAlign_ = align;
  Relayout();
}

void TCustomCaption::SetCaptionAddColor(const QColor& color) {
  QPalette p = captionAddLabel_->palette();
  p.setColor(QPalette::WindowText, color);
  captionAddLabel_->setPalette(p);
  // A style sheet colour takes precedence over the palette, so both are set to the same colour.
  // QColor::name() gives only red, green and blue, so an alpha value is dropped here.
  captionAddLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void TCustomCaption::SetCaptionAddBold(bool bold) {
  QFont f = captionAddLabel_->font();
  f.setBold(bold);
  captionAddLabel_->setFont(f);
  Relayout();
}

void TCustomCaption::SetBackgroundImage(const QPixmap& picture) {
  background_ = picture;
  Relayout();
}

void TCustomCaption::SetShowButtonHints(bool show) {
  showHints_ = show;
  // Hints are switched by duration, not by clearing the text: -1 lets Qt derive the time from the
  // text length, and 1 millisecond makes the tip vanish at once. The texts therefore survive being
  // switched off and on.
  for (auto* b : buttons_) b->setToolTipDuration(show ? -1 : 1);
}

void TCustomCaption::SetIcon(bool show) {
  iconShown_ = show;
  QWidget* form = window();
  // The picture is copied from the window icon at this moment, so a later change of the window
  // icon needs another call. With no picture at all, Relayout keeps the icon hidden even when show
  // is true.
  if (show && form != nullptr && !form->windowIcon().isNull()) iconImage_->setPixmap(form->windowIcon().pixmap(19, 19));
  Relayout();
}

void TCustomCaption::SetButtonClose(bool on) { shown_[sClose] = on; Relayout(); }
void TCustomCaption::SetButtonMaximize(bool on) { shown_[sMaximize] = on; Relayout(); }
void TCustomCaption::SetButtonMinimize(bool on) { shown_[sMinimize] = on; Relayout(); }
void TCustomCaption::SetButtonRoll(bool on) { shown_[sRoll] = on; Relayout(); }
void TCustomCaption::SetButtonSave(bool on) { shown_[sSave] = on; Relayout(); }
void TCustomCaption::SetButtonAdd(bool on) { shown_[sSave + 1] = on; Relayout(); }
void TCustomCaption::SetButtonRemove(bool on) { shown_[sSave + 2] = on; Relayout(); }
void TCustomCaption::SetButtonChart(bool on) { shown_[sSave + 3] = on; Relayout(); }
void TCustomCaption::SetButtonTable(bool on) { shown_[sSave + 4] = on; Relayout(); }
void TCustomCaption::SetButtonSaveHint(const std::string& hint) { buttons_[bSave]->setToolTip(ToQ(hint)); }
void TCustomCaption::SetButtonAddHint(const std::string& hint) { buttons_[bAdd]->setToolTip(ToQ(hint)); }
void TCustomCaption::SetButtonDelHint(const std::string& hint) { buttons_[bRemove]->setToolTip(ToQ(hint)); }

void TCustomCaption::SetCaptionHeight(int height) {
  captionHeight_ = std::max(1, height);
  setFixedHeight(captionHeight_);
  // The window's minimum is only ever raised here. Going from a bar of 30 to one of 20 leaves a
  // minimum of at least 37.
  if (QWidget* form = parentWidget(); form != nullptr && form->isWindow())
    form->setMinimumHeight(std::max(form->minimumHeight(), captionHeight_ + 7));
  Relayout();
}

bool TCustomCaption::FormOnTop() const {
  const QWidget* form = window();
  return form != nullptr && (form->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Rolls the window up to its bar plus 7 pixels, or back down. Calling it with the current state
// returns early; otherwise a second roll-up would save the rolled height and limits over the real
// ones. OnRollClick runs on each real change, including one made by SetWindowText, not just on a
// click.
void TCustomCaption::SetRolledUp(bool rolled) {
  if (rolled == rolledUp_) return;
  QWidget* form = window();
  if (rolled) {
    unrolledHeight_ = form->height();
    savedMin_ = form->minimumSize();
    savedMax_ = form->maximumSize();
    // Both limits are pinned to the same height, so the rolled window cannot be resized
    // vertically. With a bar of 22 the window is held at 29.
    form->setMinimumHeight(captionHeight_ + 7);
    form->setMaximumHeight(captionHeight_ + 7);
    form->resize(form->width(), captionHeight_ + 7);
  } else {
    // The limits go back before the resize, because Qt clamps a resize to the limits in force and
    // would otherwise hold the window at its rolled height.
    form->setMinimumSize(savedMin_);
    form->setMaximumSize(savedMax_);
    form->resize(form->width(), unrolledHeight_);
  }
  rolledUp_ = rolled;
  buttons_[bRoll]->setIcon(CaptionGlyph(rolled ? 12 : 11));
  if (OnRollClick) OnRollClick(this, rolled ? 1 : 0);
}

// ---- the stored place ----

std::string TCustomCaption::WindowText() const {
  const QWidget* form = window();
  TWindowPlace p;
  QRect g = form->geometry();
  // A rolled window stores the height it will have when rolled down, not its present bar height.
  // SetWindowText relies on this to restore both states from one text.
  p.Bounds = {g.x(), g.y(), g.width(), rolledUp_ ? unrolledHeight_ : g.height()};
  p.RolledUp = rolledUp_;
  p.Visible = form->isVisible();
  return WindowPlaceText(p);
}

void TCustomCaption::SetWindowText(const std::string& text) {
  TWindowPlace p;
  // Text that does not parse leaves position, size, rolled state and visibility untouched.
  if (!ParseWindowPlace(text, p)) return;
  QWidget* form = window();
  // A "0" in the rolled field does not unroll: a rolled window keeps its bar height and only
  // takes the stored unrolled height for when it is rolled down.
  if (rolledUp_) {
    form->setGeometry(p.Bounds.left, p.Bounds.top, p.Bounds.width, form->height());
    unrolledHeight_ = p.Bounds.height;
  } else {
    // The full height must be applied before rolling, since SetRolledUp saves the current height
    // for later. Stored bounds of height 400 with the rolled flag give a rolled window that
    // returns to 400.
    form->setGeometry(p.Bounds.left, p.Bounds.top, p.Bounds.width, p.Bounds.height);
    if (p.RolledUp) SetRolledUp(true);
  }
  form->setVisible(p.Visible);
}

// ---- buttons ----

void TCustomCaption::CloseClick() { window()->close(); }

void TCustomCaption::ToggleMaximize() {
  QWidget* form = window();
  if (form->isMaximized()) form->showNormal();
  else form->showMaximized();
}

void TCustomCaption::MaximizeClick() {
  // A handler replaces the built-in toggle instead of adding to it. The picture is chosen
  // afterwards from the window's actual state, so it is right whichever of the two ran.
  if (OnMaximizeClick) OnMaximizeClick(this);
  else ToggleMaximize();
  buttons_[bMaximize]->setIcon(CaptionGlyph(window()->isMaximized() ? 10 : 1));
}

void TCustomCaption::MinimizeClick() {
  if (OnMinimizeClick) OnMinimizeClick(this);
  else window()->showMinimized();
}

void TCustomCaption::RollClick() { SetRolledUp(!rolledUp_); }

// ---- mouse ----

void TCustomCaption::BarMouseDown(QMouseEvent* event) {
  // Neither the bar nor its buttons take focus on a click, so pressing the bar would not end a
  // rename through FocusOut; it is accepted here instead.
  if (Renaming()) EndRename();
  QWidget* form = window();
  if (event->button() == Qt::LeftButton && moveAble_ && !form->isMaximized()) {
    dragging_ = true;
    // The offset is taken from the frame's corner because move() also places the frame. Pressing
    // at (500, 310) with the frame at (450, 300) stores (50, 10); moving to (520, 330) then puts
    // the window at (470, 320).
    dragOffset_ = event->globalPosition().toPoint() - form->frameGeometry().topLeft();
  }
  // The event may come from one of the labels through the event filter, with label coordinates, so
  // the position is recomputed from the global point to give the handler bar coordinates.
  QPoint local = mapFromGlobal(event->globalPosition().toPoint());
  if (OnMouseDown) OnMouseDown(this, event->button(), local.x(), local.y());
}

// A maximized window is restored first, even when its maximize button is not shown. Otherwise
// rolling is preferred over maximizing, and each needs its button enabled.
void TCustomCaption::BarDoubleClick() {
  QWidget* form = window();
  if (form->isMaximized()) MaximizeClick();
  else if (shown_[sRoll]) SetRolledUp(!rolledUp_);
  else if (shown_[sMaximize]) MaximizeClick();
}

void TCustomCaption::mousePressEvent(QMouseEvent* event) { BarMouseDown(event); }

void TCustomCaption::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void TCustomCaption::mouseReleaseEvent(QMouseEvent*) {
  // A left press alone sets dragging_, so this also runs after a plain click that did not move the
  // window.
  if (dragging_ && OnSuggestProcessMessages) OnSuggestProcessMessages(this);
  dragging_ = false;
}

void TCustomCaption::mouseDoubleClickEvent(QMouseEvent*) { BarDoubleClick(); }

// Tells which window edges lie within kBorder of a point in form coordinates; two edges together
// mean a corner. In a form 400 wide, x 0 to 3 is left and 396 to 399 is right. The top is never
// reported, and a rolled or maximized window reports none, so neither can be resized by its
// border.
Qt::Edges TCustomCaption::BorderEdges(const QPoint& pos) const {
  const QWidget* form = parentWidget();
  Qt::Edges edges;
  if (form == nullptr || !form->isWindow() || rolledUp_ || form->isMaximized()) return edges;
  if (pos.x() < kBorder) edges |= Qt::LeftEdge;
  if (pos.x() >= form->width() - kBorder) edges |= Qt::RightEdge;
  if (pos.y() >= form->height() - kBorder) edges |= Qt::BottomEdge;
  return edges;
}

bool TCustomCaption::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && parentWidget()->isWindow()) {
    auto* form = parentWidget();
    if (event->type() == QEvent::MouseMove) {
      const Qt::Edges e = BorderEdges(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (e == (Qt::LeftEdge | Qt::BottomEdge) || e == (Qt::RightEdge | Qt::BottomEdge))
        form->setCursor(e.testFlag(Qt::LeftEdge) ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
      else if (e.testFlag(Qt::BottomEdge)) form->setCursor(Qt::SizeVerCursor);
      else if (e) form->setCursor(Qt::SizeHorCursor);
      else form->unsetCursor();
    } else if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      const Qt::Edges e = BorderEdges(m->position().toPoint());
      // windowHandle() is null until the native window exists. A press that starts a resize is
      // consumed; other form events pass on unchanged.
      if (e && m->button() == Qt::LeftButton && form->windowHandle() != nullptr) {
        form->windowHandle()->startSystemResize(e);
        return true;
      }
    }
    return false;
  }
  if (watched == renameEdit_) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // Returning true consumes Enter and Escape, so the form does not also act on them, for
        // example through a dialog's default button.
        FinishRename(true);
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        FinishRename(false);
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && !renameEdit_->isHidden()) {
      FinishRename(true);
    }
    return false;
  }
  if (watched == iconImage_) {
    if (event->type() == QEvent::MouseButtonPress && OnIconClick) OnIconClick(this);
    if (event->type() == QEvent::MouseButtonDblClick && shown_[sClose]) window()->close();
    return false;
  }
  if (watched == captionLabel_ || watched == captionAddLabel_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      // With renaming enabled, a left press on the caption opens the edit and does not start a
      // drag. Other buttons, and presses on the added text, act like presses on the bar.
      if (watched == captionLabel_ && renameCaption_ && m->button() == Qt::LeftButton) StartRename();
      else BarMouseDown(m);
      return true;
    }
    if (event->type() == QEvent::MouseMove) {
      mouseMoveEvent(static_cast<QMouseEvent*>(event));
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      mouseReleaseEvent(static_cast<QMouseEvent*>(event));
      return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick && !(watched == captionLabel_ && renameCaption_)) {
      BarDoubleClick();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

// ---- renaming ----

bool TCustomCaption::Renaming() const { return !renameEdit_->isHidden(); }

// Opens the edit in place of the caption label, with the text selected so that typing replaces it.
// OnBeforeReanaming is called before the edit is filled. Focus is needed for leaving the edit to
// end the rename.
void TCustomCaption::StartRename() {
  std::string text = caption_;
  if (OnBeforeReanaming) OnBeforeReanaming(this, text);
  captionLabel_->hide();
  renameEdit_->setGeometry(captionLabel_->x(), 1, 40, captionHeight_ - 2);
  renameEdit_->setText(ToQ(text));
  renameEdit_->selectAll();
  renameEdit_->show();
  renameEdit_->setFocus();
}

void TCustomCaption::EndRename() {
  if (Renaming()) FinishRename(true);
}

// Ends a rename once; calls while the edit is hidden do nothing. A cancel or an empty text falls
// back to the old caption, and OnRenamed is still called with it.
void TCustomCaption::FinishRename(bool accept) {
  if (!!renameEdit_->isHidden()) return;
  std::string text = FromQ(renameEdit_->text());
  if (!accept || text.empty()) text = caption_;
  renameEdit_->hide();
  if (OnRenamed) OnRenamed(this, text);
  // Set after the handler, so a SetCaption made inside OnRenamed is overwritten by this text.
  caption_ = text;
  captionLabel_->setText(ToQ(text));
  captionLabel_->show();
  Relayout();
}

// ---- layout ----

void TCustomCaption::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Relayout();
}

void TCustomCaption::Relayout() {
  int w = width();
  backgroundImage_->setGeometry(0, 0, w, height());
  if (!background_.isNull()) {
    // Narrow bars show the picture unscaled; stretching starts at 901 pixels.
    backgroundImage_->setScaledContents(w >= 901);
    backgroundImage_->setPixmap(background_);
  }
  backgroundImage_->lower();
  iconImage_->setVisible(iconShown_ && !iconImage_->pixmap().isNull());
  int left = iconImage_->isVisible() ? iconImage_->x() + iconImage_->width() + 2 : 3;
  captionLabel_->adjustSize();
  captionLabel_->move(left, (height() - captionLabel_->height()) / 2);
  // Lowering the maximum shrinks a longer label at once, so the width read for addLeft below is
  // the clipped one. With w 200 and left 3 the caption gets at most 162.
  captionLabel_->setMaximumWidth(std::max(0, w - left - 35));
  captionAddLabel_->adjustSize();
  int addLeft = captionLabel_->x() + captionLabel_->width() + 4;
  // None centres the added text in the space left of a 50 pixel reserve, and Right ends it 100
  // pixels before the bar's end. With w 500, left 3 and a label 80 wide, None gives 3 + 367 / 2 =
  // 186 and Right gives 320. Other values keep it 4 pixels after the caption.
  if (addAlign_ == TAddAlign::None) addLeft = left + (w - left - 50 - captionAddLabel_->width()) / 2;
  if (addAlign_ == TAddAlign::Right) addLeft = w - 100 - captionAddLabel_->width();
  captionAddLabel_->move(std::max(0, addLeft), (height() - captionAddLabel_->height()) / 2);
  // Must precede LayoutCaptionButtons, which is given this label's right edge.
  captionAddLabel_->setMaximumWidth(std::max(0, w - captionAddLabel_->x() - 35));
  renameEdit_->setMaximumWidth(std::max(20, w - 100));

  TCaptionButtonsShown shown;
  shown.Close = shown_[sClose];
  shown.Maximize = shown_[sMaximize];
  shown.Minimize = shown_[sMinimize];
  shown.Roll = shown_[sRoll];
  for (int i = 0; i < 5; ++i) shown.Function[i] = shown_[sSave + i];
  TCaptionButtonLayout l = LayoutCaptionButtons(w, captionAddLabel_->x() + captionAddLabel_->width(), shown);
  // A negative x marks a button that gets no place, and it is hidden.
  auto place = [](QToolButton* b, int x) {
    b->setVisible(x >= 0);
    if (x >= 0) b->move(x, 2);
  };
  place(buttons_[bClose], l.Close);
  place(buttons_[bMaximize], l.Maximize);
  place(buttons_[bMinimize], l.Minimize);
  place(buttons_[bRoll], l.Roll);
  for (int i = 0; i < 5; ++i) place(buttons_[bSave + i], l.Function[i]);
}

}  // namespace quorin
