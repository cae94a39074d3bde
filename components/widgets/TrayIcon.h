// The notification-area icon: puts an icon with a tooltip into the desktop's notification
// area and reports clicks on it. The library offers it; the program itself does not use it.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "components/widgets/Export.h"

class QMenu;

namespace quorin {

class TTrayIcon;

// What the icon hands to the notification area with every request.
struct TNotifyIconData {
  static constexpr unsigned Id = 0;
  static constexpr unsigned Flags = 7;              // message, icon and tip are valid
  static constexpr unsigned CallbackMessage = 1025;  // the first user message + 1
  QIcon icon;
  std::string tip;  // at most TTrayIcon::MaxToolTip characters (Windows-1252)
};

// The mouse messages the notification area reports for the icon.
enum TTrayMouseMessage : unsigned {
  tmLeftButtonUp = 514,
  tmLeftDoubleClick = 515,
  tmRightButtonUp = 517,
};

// The desktop's notification area as the icon sees it: add, modify and delete one icon. The
// default one sits on QSystemTrayIcon; tests put a recording one in its place.
class QUORIN_COMPONENTS_EXPORT TNotificationArea {
 public:
  virtual ~TNotificationArea();
  virtual bool Add(const TNotifyIconData& data) = 0;
  virtual bool Modify(const TNotifyIconData& data) = 0;
  virtual bool Delete(const TNotifyIconData& data) = 0;
};

using TTrayNotifyEvent = std::function<void(TTrayIcon* sender)>;
using TTrayMouseEvent = std::function<void(TTrayIcon* sender, Qt::MouseButton button,
                                           Qt::KeyboardModifiers shift, int x, int y)>;

class QUORIN_COMPONENTS_EXPORT TTrayIcon : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t MaxToolTip = 62;
  static constexpr unsigned ResetToolTipMessage = 1026;  // the first user message + 2

  // On the desktop's notification area (needs a QApplication).
  explicit TTrayIcon(QObject* owner = nullptr);
  // On the given notification area.
  explicit TTrayIcon(std::unique_ptr<TNotificationArea> area, QObject* owner = nullptr);
  // Removes the icon when it is shown.
  ~TTrayIcon() override;

  bool Active() const { return active_; }
  // Adds or removes the icon; setting the value it already has does nothing.
  void SetActive(bool active);
  // Kept for the stored form of the component; there is no design mode, so it shows nothing.
  bool ShowDesigning() const { return showDesigning_; }
  void SetShowDesigning(bool show) { showDesigning_ = show; }
  const QIcon& Icon() const { return data_.icon; }
  // Keeps a copy of the picture and updates the shown icon.
  void SetIcon(const QIcon& icon);
  const std::string& ToolTip() const { return data_.tip; }
  // Keeps the first MaxToolTip characters and updates the shown icon.
  void SetToolTip(const std::string& toolTip);
  QMenu* PopupMenu() const;
  // Not owned; a menu that is destroyed is forgotten.
  void SetPopupMenu(QMenu* menu);

  TTrayNotifyEvent OnClick;       // left button up
  TTrayNotifyEvent OnDblClick;    // left double click
  TTrayMouseEvent OnRightClick;   // right button up, after the popup menu was opened

  // The icon's message handler: a mouse message the notification area reported for the icon
  // (the callback message), with the cursor position in screen coordinates.
  void TrayMessage(unsigned mouseMessage, QPoint cursor);

 private:
  void AddIcon();
  void UpdateIcon();
  void RemoveIcon();
  void ShowPopupMenu(QPoint cursor);

  std::unique_ptr<TNotificationArea> area_;
  TNotifyIconData data_;
  bool active_ = false;
  bool showDesigning_ = false;
  QPointer<QMenu> popupMenu_;
};

}  // namespace quorin
