// The condition writer offscreen: the delayed syntax message and saving an alert's formula.
#include "analysis/forms/_conditionform.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "tests/analysis/scanoperator_fixture.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

class ConditionFormTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    SetScheduler(&scheduler_);
    db_->LastBar[3] = test::PriceBar(45100, 30, 32, 29, 31, 1500);
  }
  void TearDown() override {
    SetScheduler(nullptr);
    OperatorRootTest::TearDown();
  }
  TManualScheduler scheduler_;
};

TEST_F(ConditionFormTest, DelayedMessageAndSave) {
  const TSourceAddress alert = test::UserNode({3, 0, 0});
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Clear();
  stocks->Add(3);
  stocks->SaveToFile(SourceFileName(ChildSource(alert, 0), false));

  TConditionForm form;
  std::vector<bool> closed;
  form.Logic().CloseCallback = [&](const TSourceAddress&, bool active) { closed.push_back(active); };
  ASSERT_TRUE(form.EditCondition(alert));
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.EditCondition(alert));  // already shown
  auto* conds = test::Child<QPlainTextEdit>(form, "conds");
  auto* status = test::Child<QLineEdit>(form, "status");
  auto* save = test::Child<QPushButton>(form, "SetCondition");
  EXPECT_EQ(save->text(), "Save Condition");

  conds->setPlainText("LASTCLOSE > 1\nnosuchname > 1");
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(status->palette().color(QPalette::Text), QColor(255, 0, 0));
  scheduler_.Advance(2000);
  EXPECT_EQ(status->text(), "Line 2: Unknown Operation");
  EXPECT_FALSE(save->isEnabled());

  conds->setPlainText("LASTCLOSE > 40");
  EXPECT_EQ(status->text(), "Syntax OK (Currently False)");
  ASSERT_TRUE(save->isEnabled());
  save->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(ReadTextFile(SourceFileName(ChildSource(alert, 2), false)), "LASTCLOSE > 40");
  EXPECT_EQ(closed, std::vector<bool>{true});
}

TEST_F(ConditionFormTest, FormulaThatHoldsCannotBeSaved) {
  const TSourceAddress alert = test::UserNode({3, 0, 1});
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Clear();
  stocks->Add(3);
  stocks->SaveToFile(SourceFileName(ChildSource(alert, 0), false));
  WriteTextFile(SourceFileName(ChildSource(alert, 2), false), "LASTCLOSE > 30");
  TConditionForm form;
  ASSERT_TRUE(form.EditCondition(alert));
  EXPECT_EQ(test::Child<QPlainTextEdit>(form, "conds")->toPlainText(), "LASTCLOSE > 30");
  EXPECT_EQ(test::Child<QLineEdit>(form, "status")->text(), "Syntax OK (Currently True)");
  auto* save = test::Child<QPushButton>(form, "SetCondition");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->toolTip(), "Conditions which are already met would not make sense for an alert");
}

}  // namespace
}  // namespace quorin
