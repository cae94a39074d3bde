/*
 * Draws the shell's small icons and caption strips with QPainter, fills a source popup menu and
 * gives a tool window its first position. FillSourcePopupMenu asks the shared quick-action object
 * for the items and turns each into a QAction that carries just the action number. A click looks
 * the shared object up again and calls Execute, which works on the current source that building
 * the menu has set. The drawing functions keep no state.
 */
#include "shell/forms/sourcemenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>

#include "shell/forms/formtext.h"
#include "shell/quickactions.h"

namespace quorin {

namespace {
// Held without ownership: nothing here deletes it, so whoever destroys the object must first set
// this back to null, because menu items read it when they are clicked.
TQuickActions* sharedActions = nullptr;

// A new QPixmap holds undefined pixels, so it is filled with transparency before anything is drawn
// on it.
QPixmap Blank(int size) {
  QPixmap p(size, size);
  p.fill(Qt::transparent);
  return p;
}
}  // namespace

TQuickActions* SharedQuickActions() { return sharedActions; }
void SetSharedQuickActions(TQuickActions* actions) { sharedActions = actions; }

void FillSourcePopupMenu(QMenu* menu, const TSourceAddress& address, bool fromItem) {
  menu->clear();
  TQuickActions* qa = sharedActions;
  if (qa == nullptr) return;
  // Building the items also makes address the current source, so the menu filled last decides what
  // a click acts on.
  for (const TSourceMenuItem& m : qa->BuildSourcePopupMenu(address, fromItem)) {
    QAction* a = menu->addAction(ShellQString(m.Caption));
    a->setObjectName(QString::fromLatin1(QuickActionInfo(m.Action).Name));
    a->setVisible(m.Visible);
    // Qt's key codes for letters equal their upper-case character codes, so 'C' (67) becomes
    // Qt::Key_C and the shortcut Ctrl+C.
    if (m.Shortcut) a->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(m.Shortcut)));
    if (m.Default) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
      menu->setDefaultAction(a);
    }
    // The number is captured by value because m ends with the loop. With menu as the context
    // object, the connection ends when the menu is destroyed.
    const int action = m.Action;
    QObject::connect(a, &QAction::triggered, menu, [action] {
      if (TQuickActions* q = SharedQuickActions()) q->Execute(action);
    });
  }
}

QIcon SourceKindIcon(int image) {
  // One hue per image number: kinds stay told apart at a glance without a picture file.
  QPixmap p = Blank(16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // 47 shares no factor with 360, so a hue comes back only after 360 image numbers. Image 8 gives
  // 376 % 360 = 16, and 8 % 3 = 2 makes it a triangle.
  QColor c = QColor::fromHsv((image * 47) % 360, 150, 200);
  g.setPen(c.darker(150));
  g.setBrush(c);
  if (image % 3 == 0) g.drawRoundedRect(2, 3, 12, 10, 2, 2);      // lists and folders
  else if (image % 3 == 1) g.drawEllipse(3, 3, 10, 10);          // operations
  else g.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 13), QPoint(2, 13)}));  // events
  return QIcon(p);
}

QIcon CaptionGlyph(int index) {
  QPixmap p = Blank(16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::black, 1.6));
  switch (index) {
    case 0:  // close: a cross
      g.drawLine(4, 4, 12, 12);
      g.drawLine(12, 4, 4, 12);
      break;
    case 1:  // maximize: a frame with a thick top
      g.drawRect(3, 3, 10, 10);
      g.drawLine(3, 4, 13, 4);
      break;
    case 2:  // minimize: a bar at the bottom
      g.drawLine(4, 12, 12, 12);
      break;
    case 3:
    case 4:  // stay on top: a pin, filled while on
      // A default QBrush paints nothing, so index 4 leaves the pin's head as an outline.
      g.setBrush(index == 3 ? QBrush(Qt::black) : QBrush());
      g.drawEllipse(5, 2, 6, 6);
      g.drawLine(8, 8, 8, 14);
      break;
    case 5:  // save: a disk
      g.drawRect(3, 3, 10, 10);
      g.fillRect(5, 3, 6, 4, Qt::black);
      break;
    case 6:  // add
      g.drawLine(8, 3, 8, 13);
      g.drawLine(3, 8, 13, 8);
      break;
    case 7:  // remove
      g.drawLine(3, 8, 13, 8);
      break;
    case 8:  // chart: rising bars
      g.drawLine(4, 13, 4, 9);
      g.drawLine(8, 13, 8, 6);
      g.drawLine(12, 13, 12, 3);
      break;
    case 9:  // table: a grid
      g.drawRect(3, 3, 10, 10);
      g.drawLine(3, 7, 13, 7);
      g.drawLine(3, 10, 13, 10);
      g.drawLine(8, 3, 8, 13);
      break;
    case 10:  // restore: two frames
      g.drawRect(5, 3, 8, 7);
      g.drawRect(3, 6, 8, 7);
      break;
    case 11:
    case 12: {  // roll up / roll down: a triangle
      g.setBrush(Qt::black);
      // y grows downwards, so the tip at y = 5 points up for 11 and the tip at y = 11 points down
      // for 12.
      QPolygon t = index == 11 ? QPolygon({QPoint(3, 11), QPoint(13, 11), QPoint(8, 5)})
                               : QPolygon({QPoint(3, 5), QPoint(13, 5), QPoint(8, 11)});
      g.drawPolygon(t);
      break;
    }
    default:
      break;
  }
  return QIcon(p);
}

QPixmap CaptionBackground(TCaptionPicture picture) {
  QPixmap p(900, 19);
  QPainter g(&p);
  // The gradient runs straight down, so each column of the strip looks the same.
  QLinearGradient grad(0, 0, 0, 19);
  QColor top, bottom;
  switch (picture) {
    case TCaptionPicture::Blue: top = QColor(70, 110, 190); bottom = QColor(20, 50, 130); break;
    case TCaptionPicture::Gray: top = QColor(160, 160, 160); bottom = QColor(110, 110, 110); break;
    case TCaptionPicture::Green: top = QColor(70, 160, 80); bottom = QColor(20, 100, 40); break;
  }
  grad.setColorAt(0, top);
  grad.setColorAt(1, bottom);
  g.fillRect(p.rect(), grad);
  return p;
}

QIcon QuickActionGlyph(bool stop) {
  QPixmap p(13, 13);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QColor(20, 60, 20));
  g.setBrush(stop ? QColor(190, 40, 40) : QColor(40, 150, 60));
  if (stop) {
    g.drawRect(2, 2, 8, 8);
  } else {
    const QPointF play[3] = {{3, 1.5}, {11, 6.5}, {3, 11.5}};
    g.drawPolygon(play, 3);
  }
  return QIcon(p);
}

void PlaceToolWindowFirstTime(QWidget* window, int slot) {
  if (window == nullptr) return;
  const QWidget* master = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->objectName() == QLatin1String("Tmaster") && w->isVisible()) master = w;
  if (master == nullptr) return;
  // The main window's client area starts below its title; its menu bar takes the first rows.
  constexpr int kBelowMenu = 80;
  constexpr int kCascade = 30;
  const QRect client = master->geometry();
  // Slot 2 lands 40 + 60 = 100 pixels right of the main window's left edge and 80 + 60 = 140 below
  // its top.
  QPoint place(client.left() + 40 + kCascade * slot, client.top() + kBelowMenu + kCascade * slot);
  if (const QScreen* screen = master->screen()) {
    const QRect area = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. The outer max lets the left edge win
    // when the window is wider than the screen. The current width is used, so size the window
    // before this call.
    place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - window->width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - window->height())));
    // A screen too small to hold the window below the menu still must not put it on the menu.
    place.setY(std::max(place.y(), std::min(client.top() + kBelowMenu, area.bottom() - 20)));
  }
  window->move(place);
}

}  // namespace quorin
