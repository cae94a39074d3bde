// The pie statistic window offscreen: its layout, a valid formula marked green and counted, an
// invalid one marked red without touching the pie.
#include "analysis/forms/_pieform.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>


#include "charting/forms/chartwidget.h"
#include "market_data/settings.h"
#include "tests/analysis/scanoperator_fixture.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

// A database of ten stocks whose last closes are 0..9, and a list of them.
class PieFormTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    saved_ = StatisticExpression;
    for (int s = 0; s < 10; ++s) db_->LastBar[s] = test::PriceBar(45100, s, s, s, s, 100);
    list_ = AddChildSource(test::UserNode({0}), "Ten", false);
    auto stocks = std::make_unique<TFixedWordList>();
    stocks->Init();
    for (std::uint16_t s = 0; s < 10; ++s) stocks->Add(s);
    stocks->SaveToFile(SourceFileName(list_, false));
  }
  void TearDown() override {
    StatisticExpression = saved_;
    OperatorRootTest::TearDown();
  }
  std::string saved_;
  TSourceAddress list_;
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

  // Shown: Enter in the edit computes. A valid formula is green and counted.
  form.show();
  form.Statistic().StatisticSource = list_;
  condition->setText("LASTCLOSE > 6");
  emit condition->returnPressed();
  QLabel* status = test::Child<QLabel>(form, "SyntaxStatus");
  EXPECT_TRUE(status->styleSheet().contains("0,128,0")) << status->styleSheet().toStdString();
  EXPECT_EQ(form.Statistic().Total, 10);
  EXPECT_EQ(form.Statistic().Passing, 3);
  ASSERT_EQ(form.Pie().Slices.size(), 2u);
  // An invalid one is red, and the pie keeps the last count.
  condition->setText("nosuchname > 1");
  emit condition->returnPressed();  // as Enter in the edit
  EXPECT_EQ(StatisticExpression, "nosuchname > 1");
  EXPECT_FALSE(status->text().isEmpty());
  EXPECT_TRUE(status->styleSheet().contains("255,0,0"));
  EXPECT_EQ(form.Pie().Slices.size(), 2u);
  EXPECT_EQ(form.Statistic().Passing, 3);

  form.formcaptionRollClick(true);
  EXPECT_FALSE(test::Child<QWidget>(form, "Panel1")->isVisible());
  form.formcaptionRollClick(false);
  EXPECT_TRUE(test::Child<QWidget>(form, "Panel1")->isVisible());
}

}  // namespace
}  // namespace quorin
