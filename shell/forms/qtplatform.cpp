/*
 * Connects the platform layer's interfaces to Qt. InstallQtPlatform sets the scheduler, the
 * dialogs, the executor's wake-up and pump and the help opener, and UninstallQtPlatform takes them
 * out again. The dialogs turn their byte strings into Qt text with ToQ, turn an answer back with
 * FromQ, and ask DialogParent which window they belong to.
 */
#include "shell/forms/qtplatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/executor.h"
#include "platform/help.h"

namespace quorin {

namespace {
// Windows-1252 characters of bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

// Works byte by byte: 0x80 to 0x9F go through the table, the others keep their number as the
// character code. Byte 0x80 becomes U+20AC and 0xE9 becomes U+00E9. An unassigned byte, a 0 in the
// table, also keeps its number.
QString ToQ(std::string_view text) {
  QString s;
  s.reserve(static_cast<qsizetype>(text.size()));
  for (char ch : text) {
    // char may be signed, and byte 0x80 would then be -128 and miss the range test and the table
    // index below.
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) s.append(QChar(kCp1252High[b - 0x80]));
    else s.append(QChar(static_cast<char16_t>(b)));
  }
  return s;
}

// The way back from ToQ: codes below 0x80 and from 0xA0 to 0xFF are stored as they are, the rest
// are searched in the table. U+2019 stands at index 18 and gives 0x80 + 18 = 0x92.
std::string FromQ(const QString& text) {
  std::string s;
  s.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) {
    char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      s.push_back(static_cast<char>(u));
      continue;
    }
    // Stays "?" when the table has no match. A character outside the basic plane is two UTF-16
    // units and so gives two question marks. The 0 entries cannot match, as code 0 was handled
    // above.
    char out = '?';
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == u) out = static_cast<char>(0x80 + i);
    s.push_back(out);
  }
  return s;
}

// ---- questions ----

QWidget* DialogParent() {
  // A modal window in front wins, then the active window; without either (no window manager, focus
  // just left a closed window) the window holding the focus, else a visible window, so a box never
  // starts as a parentless window that can open behind a chart.
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  if (QWidget* w = QApplication::focusWidget()) return w->window();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->isMinimized()) continue;
    Qt::WindowType type = w->windowType();
    // These windows close by themselves or soon, and a box must not hang on one of them.
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
    return w;
  }
  return nullptr;
}

bool TQtDialogs::InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText,
                          std::string& text) {
  bool ok = false;
  QString answer = QInputDialog::getText(DialogParent(), ToQ(caption), ToQ(prompt),
                                         QLineEdit::Normal, ToQ(defaultText), &ok);
  // After Cancel the caller's text stays untouched. An empty answer confirmed with OK still
  // returns true and empties it.
  if (ok) text = FromQ(answer);
  return ok;
}

int TQtDialogs::MessageBox(const std::string& text, const std::string& caption, int buttons) {
  QMessageBox::StandardButtons shown = QMessageBox::Ok;
  switch (buttons) {
    case mbOKCancel: shown = QMessageBox::Ok | QMessageBox::Cancel; break;
    case mbYesNoCancel: shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case mbYesNo: shown = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
  }
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text), shown, DialogParent());
  box.setWindowModality(Qt::ApplicationModal);
  // Raised once shown, so it stands in front of the window that asked and not behind a chart.
  QTimer::singleShot(0, &box, [&box] {
    box.raise();
    box.activateWindow();
  });
  auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  switch (chosen) {
    case QMessageBox::Ok: return mrOK;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    // A result that is none of the four buttons counts as Cancel, except for a box that offered
    // only OK.
    default: return buttons == mbOK ? mrOK : mrCancel;
  }
}

// ---- style ----

QString ApplicationStyleSheet() {
  // Style sheets write the namespace separator "::" as "--", so quorin--TCustomCaption selects the
  // class quorin::TCustomCaption. Renaming the class or its namespace silently loses these rules.
  return QStringLiteral(
      "QWidget#Tmaster, QWidget#Tactive_grid { background: rgb(224, 224, 224); }"
      "quorin--TCustomCaption { background: rgb(48, 64, 112); color: white; }"
      "quorin--TCustomCaption QLabel { color: white; background: transparent; }"
      "quorin--TCustomCaption QToolButton { border: none; background: transparent; color: black; }"
      "quorin--TCustomCaption QToolButton:hover { background: rgba(255, 255, 255, 80); }"
      "QToolButton, QPushButton { border: 1px solid rgb(160, 160, 160); background: rgb(232, 232, 232);"
      "  padding: 1px 4px; }"
      "QToolButton:hover, QPushButton:hover { background: rgb(245, 245, 245); }"
      "QToolButton:checked { background: rgb(200, 200, 200); }"
      "QLineEdit { border: 1px solid rgb(160, 160, 160); background: white; }"
      "QMenuBar { background: rgb(224, 224, 224); }"
      "QTableWidget { gridline-color: rgb(192, 192, 192); }"
      "QHeaderView::section { border: 1px solid rgb(176, 176, 176); padding: 1px 3px; }");
}

// ---- installation ----

namespace {
std::unique_ptr<TQtScheduler> gScheduler;
TQtDialogs gDialogs;
}  // namespace

void InstallQtPlatform(QApplication& app) {
  gScheduler = std::make_unique<TQtScheduler>();
  SetScheduler(gScheduler.get());
  SetDialogs(&gDialogs);
  QPointer<QApplication> target(&app);
  // Worker threads queue jobs; the loop drains them on the main thread.
  MainThreadExecutor::Instance().SetWakeup([target] {
    // The queued call makes Drain run later in the application's thread, not in the worker that
    // asked for the wake-up.
    if (target) QMetaObject::invokeMethod(target, [] { MainThreadExecutor::Instance().Drain(); }, Qt::QueuedConnection);
  });
  // Each pump call handles pending events for at most about 10 ms, so a long job that pumps gets
  // control back.
  MainThreadExecutor::Instance().SetPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
  SetHelpOpener([](const THelpTarget& t) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(t.File));
    if (!t.Anchor.empty()) url.setFragment(QString::fromStdString(t.Anchor));
    QDesktopServices::openUrl(url);
  });
  app.setStyleSheet(ApplicationStyleSheet());
}

// The scheduler is withdrawn before its object is deleted, so the logic layer is not left with a
// dangling pointer.
void UninstallQtPlatform() {
  SetHelpOpener({});
  MainThreadExecutor::Instance().SetWakeup({});
  MainThreadExecutor::Instance().SetPump({});
  SetDialogs(nullptr);
  SetScheduler(nullptr);
  gScheduler.reset();
}

}  // namespace quorin
