// The timeframe dialog offscreen: its items and the choices its ticks leave behind.
#include "charting/forms/timeframedialog.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "charting/timeframechoices.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

class TimeframeDialogTest : public ::testing::Test {
 protected:
  void TearDown() override { TimeframeChoices.fill(false); }
};

TEST_F(TimeframeDialogTest, ListsTheTenTimeframesUnticked) {
  Ttimeframedialog dialog;
  QListWidget* box = test::Child<QListWidget>(dialog, "TimeFrameBox");
  EXPECT_EQ(dialog.windowTitle(), "Select Timeframes:");
  const char* expected[] = {"1 Minute", "5 Minutes", "10 Minutes", "15 Minutes", "20 Minutes",
                            "30 Minutes", "1 Hour",    "2 Hours",    "4 Hours",    "1 Day"};
  ASSERT_EQ(box->count(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(box->item(i)->text(), expected[i]);
    EXPECT_EQ(box->item(i)->checkState(), Qt::Unchecked);
  }
  EXPECT_EQ(test::Child<QPushButton>(dialog, "OK")->text(), "OK");
}

TEST_F(TimeframeDialogTest, TicksBecomeTheChoicesHoweverTheDialogCloses) {
  Ttimeframedialog dialog;
  QListWidget* box = test::Child<QListWidget>(dialog, "TimeFrameBox");
  box->item(1)->setCheckState(Qt::Checked);  // as a click on the check box does
  box->item(9)->setCheckState(Qt::Checked);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TimeframeChoices[static_cast<std::size_t>(i)], i == 1 || i == 9) << i;
  // Closed with the window's close button: the ticks stay in force and for the next showing.
  QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
  dialog.exec();
  EXPECT_TRUE(TimeframeChoices[1] && TimeframeChoices[9]);
  EXPECT_EQ(box->item(9)->checkState(), Qt::Checked);
  QTimer::singleShot(0, &dialog, [&] { test::Child<QPushButton>(dialog, "OK")->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  box->item(1)->setCheckState(Qt::Unchecked);
  box->item(9)->setCheckState(Qt::Unchecked);
  for (bool c : TimeframeChoices) EXPECT_FALSE(c);
}

}  // namespace
}  // namespace quorin
