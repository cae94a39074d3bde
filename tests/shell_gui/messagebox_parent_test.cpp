/*
 * Opens a real modal message box while two windows are shown and checks that it belongs to the
 * active one. MessageBox blocks until it is answered, so a timer started beforehand runs inside
 * the box's event loop, notes its parent and visibility, and clicks Yes to let the call return.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "platform/dialogs.h"
#include "shell/forms/qtplatform.h"

namespace quorin {
namespace {

// The box belongs to the window in front (a chart) so it can never open behind it.
TEST(MessageBoxParentTest, BoxIsParentedToTheActiveWindowAndShown) {
  QWidget main;
  main.setWindowTitle(QStringLiteral("main"));
  main.show();
  QWidget chart;
  chart.setWindowTitle(QStringLiteral("chart"));
  chart.show();
  chart.activateWindow();
  QApplication::setActiveWindow(&chart);
  ASSERT_EQ(DialogParent(), &chart);

  QWidget* parent = nullptr;
  bool visible = false;
  int polls = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      // With 10 ms between polls, the failure is recorded after about five seconds.
      if (++polls > 500) {
        ADD_FAILURE() << "waited for the message box to open";
        poll.stop();
      }
      return;
    }
    poll.stop();
    // Noted before the click, because the click ends the box.
    parent = box->parentWidget();
    visible = box->isVisible();
    box->button(QMessageBox::Yes)->click();
  });
  poll.start();
  TQtDialogs dialogs;
  int answer = dialogs.MessageBox("Unequal brackets", "Filter", mbYesNo);
  EXPECT_EQ(answer, mrYes);
  EXPECT_EQ(parent, &chart);
  EXPECT_TRUE(visible);
}

}  // namespace
}  // namespace quorin
