// The column-selection box offscreen: a group's kinds ticked for the setup, ticks reported.
#include "shell/forms/columnsbox.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "tests/shell_gui/formchild.h"

namespace quorin {
namespace {

class ColumnsBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { InitColumnTitles(); }
};

TEST_F(ColumnsBoxTest, ShowsAGroupTickedForTheSetupAndReportsTicks) {
  Tcolumnsbox box;
  auto* tili = test::Child<QListWidget>(box, "tili");
  auto* columnbox = test::Child<QListWidget>(box, "columnbox");
  ASSERT_EQ(tili->count(), 4);
  EXPECT_EQ(tili->item(3)->text(), "Transactions");
  EXPECT_EQ(box.windowTitle(), "Column Selection");

  TColumnSetup windowSetup;
  ClearColumnSetup(windowSetup);
  AppendColumnKind(windowSetup, 0);
  AppendColumnKind(windowSetup, 5);
  int ticks = 0;
  box.OnTick = [&](Tcolumnsbox* sender) {
    ++ticks;
    ApplyColumnChoices(windowSetup, sender->Choices());  // what the table window does
    sender->Setup = windowSetup;
  };
  box.ShowGroup(windowSetup, 1);
  EXPECT_TRUE(box.isVisible());
  ASSERT_EQ(columnbox->count(), 14);  // kinds 4..17
  EXPECT_EQ(columnbox->item(0)->text(), QString::fromStdString(ColumnTitles[4]));
  EXPECT_EQ(columnbox->item(1)->checkState(), Qt::Checked);  // kind 5
  EXPECT_EQ(columnbox->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(ticks, 0);  // filling is no tick

  columnbox->item(3)->setCheckState(Qt::Checked);  // kind 7
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(ColumnPosition(windowSetup, 7), 2);
  columnbox->item(1)->setCheckState(Qt::Unchecked);  // kind 5 leaves
  EXPECT_EQ(ColumnPosition(windowSetup, 5), -1);
  EXPECT_EQ(windowSetup.Last, 1);

  tili->itemClicked(tili->item(0));  // a click on the group "Names"
  ASSERT_EQ(columnbox->count(), 4);
  EXPECT_EQ(columnbox->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(box.Group(), 0);
}

}  // namespace
}  // namespace quorin
