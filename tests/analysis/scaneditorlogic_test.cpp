#include "analysis/scaneditorlogic.h"

#include <gtest/gtest.h>

#include "tests/analysis/scanoperator_fixture.h"

namespace quorin {
namespace {

class ScanEditorTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    criteria_ = test::UserNode({1, 0, 0, 1});
    TCriteriaList list;
    ClearCriteria(list);
    list.Count = 2;
    list.Conditions[0] = ClearedCondition();
    list.Conditions[1] = ClearedCondition();
    list.Conditions[1].Operand1.SeriesKind = 4;
    list.Conditions[1].Operand2.SeriesKind = 0;
    list.Conditions[1].Operand2.Number = 12.5;
    SaveCriteria(list, SourceFileName(criteria_, false));
    OnSourceRenamed.Bind(this, [this](const TSourceAddress& a) { renamed.push_back(SourceToText(a)); });
    editor_.Criteria = criteria_;
    editor_.LoadCondition(1);
  }
  TCondition Stored() {
    TCriteriaList list;
    LoadCriteria(list, SourceFileName(criteria_, false));
    return list.Conditions[1];
  }
  TSourceAddress criteria_;
  TScanEditorLogic editor_;
  std::vector<std::string> renamed;
};

TEST_F(ScanEditorTest, ShowsTheCondition) {
  EXPECT_TRUE(editor_.Enabled);
  EXPECT_EQ(editor_.Ops[0].Series, 4);
  EXPECT_TRUE(editor_.DetailsVisible(0));
  EXPECT_FALSE(editor_.DetailsVisible(1));  // a custom number has no smoothing or time
  EXPECT_EQ(editor_.SeriesItems(1)[0], "12.50");
  editor_.ShowCondition(-1);
  EXPECT_FALSE(editor_.Enabled);
}

TEST_F(ScanEditorTest, SmoothingAsksForPeriod) {
  editor_.SmoothChanged(0, 1, "20");
  EXPECT_EQ(editor_.SmoothItems(0)[1], "The 20 Point SMA of the");
  EXPECT_EQ(Stored().Operand1.SmoothType, 1);
  EXPECT_EQ(Stored().Operand1.SmoothPeriod, 20);
  EXPECT_EQ(renamed, std::vector<std::string>{SourceToText(ChildSource(criteria_, 1))});

  // A text that is no number keeps the remembered period.
  editor_.SmoothChanged(0, 2, std::string("abc"));
  EXPECT_EQ(StatusText.Get(), "Enter a valid number for the Moving Average");
  EXPECT_EQ(Stored().Operand1.SmoothType, 2);
  EXPECT_EQ(Stored().Operand1.SmoothPeriod, 20);
}

TEST_F(ScanEditorTest, CancelledPeriodStoresNothing) {
  editor_.SmoothChanged(0, 1, std::nullopt);
  EXPECT_EQ(StatusText.Get(), "The 1st Data description lacks a valid average number");
  EXPECT_EQ(Stored().Operand1.SmoothType, 0);
  EXPECT_TRUE(renamed.empty());
}

TEST_F(ScanEditorTest, TimeSelections) {
  struct Case {
    int item;
    const char* answer;
    int time, x, y;
    const char* status;
  };
  const std::vector<Case> cases = {
      {1, "5", 1, 5, 5, ""},
      {2, "21-1", 2, 21, 1, ""},
      {3, "21", 0, 21, 1, "Enter a valid range"},
      {1, "abc", 0, 21, 1, "Enter a valid number of days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    StatusText.Set("");
    editor_.TimeChanged(0, c.item, std::string(c.answer));
    EXPECT_EQ(StatusText.Get(), c.status);
    EXPECT_EQ(editor_.Ops[0].Time, c.time);
    const TCondition s = Stored();
    if (c.time != 0) {
      EXPECT_EQ(s.Operand1.TimeSelection, c.time);
      EXPECT_EQ(s.Operand1.X, c.x);
      EXPECT_EQ(s.Operand1.Y, c.y);
    }
  }
  editor_.TimeChanged(0, 1, std::string("5"));
  EXPECT_EQ(editor_.TimeItems(0)[1], "5 points ago");
}

TEST_F(ScanEditorTest, CustomNumberAndChoices) {
  editor_.SeriesChanged(0, 0, std::string("48.91"));
  EXPECT_FALSE(editor_.DetailsVisible(0));
  EXPECT_DOUBLE_EQ(Stored().Operand1.Number, 48.91);
  EXPECT_EQ(Stored().Operand1.SeriesKind, 0);
  editor_.ChoiceChanged(1, 2, 3);
  const TCondition s = Stored();
  EXPECT_EQ(s.Negation, 1);
  EXPECT_EQ(s.Comparison, 2);
  EXPECT_EQ(s.Timeframe, 3);
}

TEST_F(ScanEditorTest, ReferenceToggles) {
  editor_.ReferenceClicked(std::string("s4"));
  EXPECT_EQ(editor_.Reference, 4);
  EXPECT_EQ(Stored().Reference, 4);
  editor_.ReferenceClicked(std::nullopt);
  EXPECT_EQ(editor_.Reference, -1);
  EXPECT_EQ(Stored().Reference, -1);
}

TEST_F(ScanEditorTest, NumberToBeGivenIsAskedAndAlertHandlerCalled) {
  TCriteriaList list;
  ClearCriteria(list);
  list.Count = 1;
  list.Conditions[0] = ClearedCondition();
  list.Conditions[0].Operand2.SeriesKind = 0;
  list.Conditions[0].Operand2.Number = NumberToBeGiven;
  const TSourceAddress alertCriteria = test::UserNode({3, 1, 0, 2});
  SaveCriteria(list, SourceFileName(alertCriteria, false));
  TScanEditorLogic e;
  std::vector<bool> handler;
  e.EditorHandler = [&](const TSourceAddress& a, bool flag) {
    EXPECT_TRUE(SameSource(a, ParentSource(alertCriteria)));
    handler.push_back(flag);
  };
  e.Criteria = alertCriteria;
  std::vector<int> asked;
  e.LoadCondition(0, [&](int op) {
    asked.push_back(op);
    return std::optional<std::string>("7.25");
  });
  EXPECT_EQ(asked, std::vector<int>{1});
  EXPECT_DOUBLE_EQ(e.Ops[1].Number, 7.25);
  EXPECT_EQ(handler, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quorin
