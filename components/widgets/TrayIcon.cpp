#include "components/widgets/TrayIcon.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QCursor>
#include <QSystemTrayIcon>

#include "components/widgets/WinText.h"

namespace quorin {

TNotificationArea::~TNotificationArea() = default;

namespace {

// The notification area of the desktop, through Qt. Where the desktop has none (offscreen,
// a bare X server) Qt keeps the icon to itself and nothing shows.
class TSystemNotificationArea final : public TNotificationArea {
 public:
  explicit TSystemNotificationArea(TTrayIcon* owner) {
    QObject::connect(&tray_, &QSystemTrayIcon::activated, owner,
                     [owner](QSystemTrayIcon::ActivationReason reason) {
                       switch (reason) {
                         case QSystemTrayIcon::Trigger:
                           owner->TrayMessage(tmLeftButtonUp, QCursor::pos());
                           break;
                         case QSystemTrayIcon::DoubleClick:
                           owner->TrayMessage(tmLeftDoubleClick, QCursor::pos());
                           break;
                         case QSystemTrayIcon::Context:
                           owner->TrayMessage(tmRightButtonUp, QCursor::pos());
                           break;
                         default:
                           break;
                       }
                     });
  }

  bool Add(const TNotifyIconData& data) override {
    Apply(data);
    tray_.show();
    return QSystemTrayIcon::isSystemTrayAvailable();
  }
  bool Modify(const TNotifyIconData& data) override {
    Apply(data);
    return true;
  }
  bool Delete(const TNotifyIconData&) override {
    tray_.hide();
    return true;
  }

 private:
  void Apply(const TNotifyIconData& data) {
    tray_.setIcon(data.icon);
    tray_.setToolTip(Cp1252ToQString(data.tip));
  }

  QSystemTrayIcon tray_;
};

QWidget* ApplicationMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) return widget;
  }
  return QApplication::activeWindow();
}

}  // namespace

TTrayIcon::TTrayIcon(QObject* owner) : QObject(owner), area_(std::make_unique<TSystemNotificationArea>(this)) {}

TTrayIcon::TTrayIcon(std::unique_ptr<TNotificationArea> area, QObject* owner)
    : QObject(owner), area_(std::move(area)) {}

TTrayIcon::~TTrayIcon() {
  if (active_) RemoveIcon();
}

void TTrayIcon::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_) {
    AddIcon();
  } else {
    RemoveIcon();
  }
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  data_.icon = icon;
  UpdateIcon();
}

void TTrayIcon::SetToolTip(const std::string& toolTip) {
  data_.tip = toolTip.substr(0, MaxToolTip);
  UpdateIcon();
}

QMenu* TTrayIcon::PopupMenu() const { return popupMenu_; }

void TTrayIcon::SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

void TTrayIcon::AddIcon() {
  if (area_) area_->Add(data_);
  // Some notification areas drop an icon added without a tip; setting the tip again once the
  // add has been processed brings it back.
  if (data_.tip.empty()) {
    QMetaObject::invokeMethod(
        this, [this] { SetToolTip(data_.tip); }, Qt::QueuedConnection);
  }
}

void TTrayIcon::UpdateIcon() {
  if (active_ && area_) area_->Modify(data_);
}

void TTrayIcon::RemoveIcon() {
  if (area_) area_->Delete(data_);
}

void TTrayIcon::TrayMessage(unsigned mouseMessage, QPoint cursor) {
  switch (mouseMessage) {
    case tmLeftButtonUp:
      if (OnClick) OnClick(this);
      break;
    case tmLeftDoubleClick:
      if (OnDblClick) OnDblClick(this);
      break;
    case tmRightButtonUp: {
      const QPointer<TTrayIcon> alive(this);
      if (popupMenu_) ShowPopupMenu(cursor);
      if (alive && OnRightClick) OnRightClick(this, Qt::RightButton, QApplication::keyboardModifiers(), cursor.x(), cursor.y());
      break;
    }
    default:
      break;
  }
}

void TTrayIcon::ShowPopupMenu(QPoint cursor) {
  // A menu opened for a window that is not in front closes at once on some desktops; bring
  // the main window forward and let it take that before the menu opens.
  if (QWidget* main = ApplicationMainWindow()) {
    main->raise();
    main->activateWindow();
  }
  const QPointer<QMenu> menu(popupMenu_);
  QCoreApplication::processEvents();
  if (menu) menu->popup(cursor);
}

}  // namespace quorin
