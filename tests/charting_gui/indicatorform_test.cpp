// The indicator dialog offscreen: the default lists, the controls a kind enables, and a chart's
// group edited through the dialog's controls and applied.
#include "charting/forms/indicatorform.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "charting/_active_chart_logic.h"
#include "charting/indicatorengine.h"
#include "market_data/_consts.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

// Tests here overwrite IndicatorDefaults and may register a chart window in slot 7. The names are
// initialised before a dialog is built, and the defaults are saved for TearDown to put back.
class IndicatorFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitIndicatorNames();
    saved_ = IndicatorDefaults;
  }
  void TearDown() override {
    // The registered window is a local of the test body and is gone by now. Clearing the slot here
    // also covers a test that stopped early at a failed ASSERT.
    ChartWindows[7] = nullptr;
    IndicatorDefaults = saved_;
  }
  std::array<TIndicatorParams, IndicatorParamKinds> saved_{};
};

TEST_F(IndicatorFormTest, DefaultsListEveryKindAndEnableItsControls) {
  Tindicators form;
  EXPECT_EQ(form.size(), QSize(235, 410));
  EXPECT_EQ(form.windowTitle(), "indicators");
  EXPECT_TRUE(test::Child<QRadioButton>(form, "RadioButton1")->isChecked());
  EXPECT_FALSE(test::Child<QRadioButton>(form, "RadioButton2")->isEnabled());
  const TIndicatorLists lists = DefaultIndicatorLists();
  for (int l = 0; l < 3; ++l) EXPECT_EQ(form.List(l)->count(), static_cast<int>(lists[static_cast<std::size_t>(l)].size()));
  // The next line reads the first element, so an empty list has to stop the test.
  ASSERT_FALSE(lists[2].empty());
  const int kind = lists[2][0].Value;
  // Written before the row is selected, because selecting it is what loads the values into the
  // controls.
  IndicatorDefaults[static_cast<std::size_t>(kind)].Configured = 1;
  IndicatorDefaults[static_cast<std::size_t>(kind)].Datapoints = 17;
  form.List(2)->setCurrentRow(0);
  // While the defaults are shown, SelectedIndex is the indicator kind and not the row; for a chart
  // it is the group's slot, as the next test checks.
  EXPECT_EQ(form.SelectedIndex, kind);
  const std::uint8_t f = IndicatorParamFlags[static_cast<std::size_t>(kind)];
  // The expectation comes from the flag table, so it holds whichever kind happens to be first in
  // the list.
  EXPECT_EQ(test::Child<QLineEdit>(form, "data")->isEnabled(), (f & pfConstants) != 0);
  EXPECT_EQ(test::Child<QLineEdit>(form, "data")->text(), "17");
  EXPECT_FALSE(test::Child<QPushButton>(form, "Button1")->isEnabled());  // no chart: no Apply
  EXPECT_TRUE(test::Child<QPushButton>(form, "Button3")->isEnabled());
}

TEST_F(IndicatorFormTest, ChartGroupEditedAndApplied) {
  Tindicators form;
  TChartWindow win;
  win.slot = 7;
  ChartWindows[7] = &win;
  TIndicatorParams p = ClearedIndicatorParams();
  p.Datapoints = 14;
  p.Configured = 1;
  const int slot = grpcreate(win.w, "macd", 6, &win.w.Pane(2), p, 0);
  // The slot is used as an array index below, so a negative result must end the test here.
  ASSERT_GE(slot, 0);
  // The request is handed over in these two globals. The handler takes the chart number and sets
  // it back to -1, so the same request is not served twice.
  IndicatorFormChart = 7;
  IndicatorFormGroup = slot;
  ASSERT_TRUE(OnChartShowIndicators);
  OnChartShowIndicators();
  EXPECT_EQ(IndicatorFormChart, -1);
  EXPECT_EQ(form.ChartSlot, 7);
  EXPECT_TRUE(test::Child<QRadioButton>(form, "RadioButton2")->isChecked());
  // Kind 6 decides which of the three lists shows the group; the later counts all refer to that
  // list.
  const int list = static_cast<int>(IndicatorListOf(6));
  ASSERT_EQ(form.List(list)->count(), 1);
  EXPECT_EQ(form.SelectedIndex, slot);
  EXPECT_EQ(test::Child<QLineEdit>(form, "data")->text(), "14");
  EXPECT_TRUE(test::Child<QPushButton>(form, "Button1")->isEnabled());

  // The edits stay in the controls until Button1 is clicked; the group is read only after that.
  test::Child<QComboBox>(form, "MA")->setCurrentIndex(1);
  test::Child<QLineEdit>(form, "average")->setText("8");
  test::Child<QLineEdit>(form, "data")->setText("20");
  test::Child<QPushButton>(form, "Button1")->click();
  // A reference into the window's own groups, so the same slot can be looked at again after the
  // removal, when used has dropped to 0.
  const _group& g = win.w.groups.groups[static_cast<std::size_t>(slot)];
  EXPECT_EQ(g.parameters.Datapoints, 20);
  EXPECT_EQ(g.parameters.AverageType, 1);
  EXPECT_EQ(g.parameters.AveragePeriod, 8);
  ASSERT_EQ(form.List(list)->count(), 1);
  // The label is rebuilt on applying: average type 1 and period 8 give the suffix "(Simple MA:
  // 8)".
  EXPECT_EQ(form.List(list)->item(0)->text().toStdString(), IndicatorDisplayName(6) + " (Simple MA: 8)");

  test::Child<QPushButton>(form, "Button2")->click();  // remove
  EXPECT_EQ(g.used, 0);
  EXPECT_EQ(form.List(list)->count(), 0);

  // Two groups of one list and one of another: "Remove All Indicators" on the first list.
  const int a = grpcreate(win.w, "macd", 6, &win.w.Pane(2), p, 0);
  const int b = grpcreate(win.w, "macd", 6, &win.w.Pane(2), p, 0);
  // Kind 0 serves as the bystander only if it belongs to another list. Otherwise other is -1, no
  // third group is made and its check is skipped.
  const int other = static_cast<int>(IndicatorListOf(0)) != list ? 0 : -1;
  const int c = other >= 0 ? grpcreate(win.w, "first", 0, &win.w.Pane(1), p, 0) : -1;
  // These groups were made directly in the window, so the dialog has to be told before its list
  // shows both.
  OnChartGroupsChanged();
  ASSERT_EQ(form.List(list)->count(), 2);
  form.RemoveAllIndicators(list);
  EXPECT_EQ(win.w.groups.groups[static_cast<std::size_t>(a)].used, 0);
  EXPECT_EQ(win.w.groups.groups[static_cast<std::size_t>(b)].used, 0);
  // The group of the other list must survive, which shows that the removal is limited to the list
  // it was given.
  if (c >= 0) {
    EXPECT_EQ(win.w.groups.groups[static_cast<std::size_t>(c)].used, 1);
  }
  EXPECT_EQ(form.List(list)->count(), 0);

  // Names the chart that is closing. Afterwards its slot is empty and the dialog is back on the
  // defaults, with the chart choice disabled.
  IndicatorFormChart = 7;
  OnChartClosed();
  EXPECT_EQ(ChartWindows[7], nullptr);
  EXPECT_EQ(form.ChartSlot, -1);
  EXPECT_TRUE(test::Child<QRadioButton>(form, "RadioButton1")->isChecked());
  EXPECT_FALSE(test::Child<QRadioButton>(form, "RadioButton2")->isEnabled());
}

}  // namespace
}  // namespace quorin
