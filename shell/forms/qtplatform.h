// The platform services of the logic layer backed by Qt: timers on QTimer, questions as
// message and input boxes, the executor's wake-up through the event loop, the help opener,
// the Windows-1252 text boundary and the one style sheet of the flat look.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/scheduler.h"

class QApplication;
class QTimer;
class QWidget;

#include "charting/forms/qtscheduler.h"  // TQtScheduler, the timers of every window

namespace quorin {

// Text bytes (Windows-1252) to Qt's text and back; characters without a byte become "?".
QString ToQ(std::string_view text);
std::string FromQ(const QString& text);

// The window a message or input box belongs to: the modal window, the active window, the window
// holding the focus, else any visible window (null only when none is shown).
QWidget* DialogParent();

class TQtDialogs : public TDialogs {
 public:
  bool InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText,
                std::string& text) override;
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override;
};

// The flat look: light-grey panels, flat buttons, the caption bars' colours.
QString ApplicationStyleSheet();

// Installs the scheduler, dialogs, the executor's wake-up and pump and the help opener,
// and sets the style sheet. Undone by UninstallQtPlatform (before the application ends).
void InstallQtPlatform(QApplication& app);
void UninstallQtPlatform();

}  // namespace quorin
