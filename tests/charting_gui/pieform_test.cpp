// The pie statistic window offscreen: its layout, and an invalid formula marked red without
// touching the pie.
#include "analysis/forms/_pieform.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>


#include "charting/forms/chartwidget.h"
#include "market_data/settings.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

class PieFormTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = StatisticExpression; }
  void TearDown() override { StatisticExpression = saved_; }
  std::string saved_;
};

TEST_F(PieFormTest, LayoutAndSyntaxStatusColour) {
  StatisticExpression = "LastClose > 1";
  Tpieform form;
  EXPECT_EQ(form.size(), QSize(274, 305));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  QLineEdit* condition = test::Child<QLineEdit>(form, "condition");
  EXPECT_EQ(condition->text(), "LastClose > 1");
  EXPECT_EQ(test::Child<QWidget>(form, "HelpB")->property("text").toString(), "Syntax");
  ASSERT_EQ(form.ChartWidget().Chart().Series.size(), 1u);
  EXPECT_TRUE(form.Statistic().RefreshRunning());

  // Shown: Enter in the edit computes. Without a database the check fails: red, no slices.
  form.show();
  condition->setText("nosuchname > 1");
  emit condition->returnPressed();  // as Enter in the edit
  EXPECT_EQ(StatisticExpression, "nosuchname > 1");
  QLabel* status = test::Child<QLabel>(form, "SyntaxStatus");
  EXPECT_FALSE(status->text().isEmpty());
  EXPECT_TRUE(status->styleSheet().contains("255,0,0"));
  EXPECT_TRUE(form.Pie().Slices.empty());

  form.formcaptionRollClick(true);
  EXPECT_FALSE(test::Child<QWidget>(form, "Panel1")->isVisible());
  form.formcaptionRollClick(false);
  EXPECT_TRUE(test::Child<QWidget>(form, "Panel1")->isVisible());
}

}  // namespace
}  // namespace quorin
