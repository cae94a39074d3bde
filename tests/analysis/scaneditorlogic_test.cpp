/*
 * Drives the editor of a single scan condition without its window. LoadCondition reads a condition
 * from the criteria file into the editor's operands, the change methods take the chosen item and
 * the typed answer, and an accepted change is written back to the file at once. The tests compare
 * the shown texts, the status line and the stored condition, including rejected and cancelled
 * answers. For criteria that belong to an alert, the editor also calls a handler that disarms the
 * alert while it is edited and arms it afterwards, even if an earlier deletion has moved its
 * address.
 */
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
    // The editor works on the second of two conditions, so an edit saved under the wrong index
    // would not show up in Stored().
    list.Conditions[1] = ClearedCondition();
    list.Conditions[1].Operand1.SeriesKind = 4;
    // Series kind 0 stands for a custom number, whose value is in Number.
    list.Conditions[1].Operand2.SeriesKind = 0;
    list.Conditions[1].Operand2.Number = 12.5;
    SaveCriteria(list, SourceFileName(criteria_, false));
    OnSourceRenamed.Bind(this, [this](const TSourceAddress& a) { renamed.push_back(SourceToText(a)); });
    editor_.Criteria = criteria_;
    editor_.LoadCondition(1);
  }
  // Loads the file afresh, so it shows what was saved and not what the editor holds in memory.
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
  // An index of -1 means no condition and disables the controls.
  editor_.ShowCondition(-1);
  EXPECT_FALSE(editor_.Enabled);
}

TEST_F(ScanEditorTest, SmoothingAsksForPeriod) {
  editor_.SmoothChanged(0, 1, "20");
  EXPECT_EQ(editor_.SmoothItems(0)[1], "The 20 Point SMA of the");
  EXPECT_EQ(Stored().Operand1.SmoothType, 1);
  EXPECT_EQ(Stored().Operand1.SmoothPeriod, 20);
  // The condition's own node is reported as renamed, so that views of the tree can refresh its
  // caption.
  EXPECT_EQ(renamed, std::vector<std::string>{SourceToText(ChildSource(criteria_, 1))});

  // A text that is no number keeps the remembered period.
  editor_.SmoothChanged(0, 2, std::string("abc"));
  EXPECT_EQ(StatusText.Get(), "Enter a valid number for the Moving Average");
  EXPECT_EQ(Stored().Operand1.SmoothType, 2);
  EXPECT_EQ(Stored().Operand1.SmoothPeriod, 20);
}

TEST_F(ScanEditorTest, CancelledPeriodStoresNothing) {
  // No answer means the question was cancelled, unlike a wrong text: the smoothing type stays 0
  // and no rename is reported.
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
  // The rows share one editor and build on each other. "5" sets both X and Y to 5 and "21-1" sets
  // them to 21 and 1. A lone "21" is no range and "abc" no number, so both put the time selection
  // back to 0.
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
    // A time of 0 marks the rejected answers, for which only the status and the shown selection
    // are checked.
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
  // The three choices are negation, comparison and timeframe, in that order; different values
  // would expose a swap.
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
  // A click while a reference is set clears it to -1, so no answer is needed.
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
  // This marker value makes loading ask for the number; operand index 1, the second operand, is
  // the one passed to the question.
  list.Conditions[0].Operand2.Number = NumberToBeGiven;
  // The criteria are child 2 of the alert event, so the handler gets the parent address, the event
  // itself.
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
  // Loading first arms and then disarms the alert, which leaves it disarmed while it is edited.
  EXPECT_EQ(handler, (std::vector<bool>{true, false}));
}

// Two alerts' criteria and a scan's: (event, active) as the handler heard them.
class ScanEditorAlertsTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    TCriteriaList list;
    ClearCriteria(list);
    list.Count = 1;
    list.Conditions[0] = ClearedCondition();
    for (const TSourceAddress& c : {first_, second_, scan_}) SaveCriteria(list, SourceFileName(c, false));
    editor_.EditorHandler = [this](const TSourceAddress& a, bool active) {
      heard.push_back(SourceToText(a) + (active ? " on" : " off"));
    };
  }
  void Load(const TSourceAddress& criteria) {
    editor_.SelectCriteria(criteria);
    editor_.LoadCondition(0);
  }
  const TSourceAddress first_ = test::UserNode({3, 1, 0, 2});
  const TSourceAddress second_ = test::UserNode({3, 1, 1, 2});
  // A scan's criteria lie outside the alerts branch, so loading them must not call the handler for
  // the scan.
  const TSourceAddress scan_ = test::UserNode({1, 0, 0, 1});
  TScanEditorLogic editor_;
  std::vector<std::string> heard;
};

TEST_F(ScanEditorAlertsTest, MovingOnArmsThePreviousAlertAgain) {
  const std::string e1 = SourceToText(ParentSource(first_)), e2 = SourceToText(ParentSource(second_));
  struct Case {
    TSourceAddress next;
    std::vector<std::string> heard;  // after loading first_, then next
  };
  // Loading first_ gives on and off. Moving on arms it again before the next alert gets its own on
  // and off; a scan adds nothing, and the same alert loaded twice simply repeats the pair.
  const std::vector<Case> cases = {
      {second_, {e1 + " on", e1 + " off", e1 + " on", e2 + " on", e2 + " off"}},
      {scan_, {e1 + " on", e1 + " off", e1 + " on"}},
      {first_, {e1 + " on", e1 + " off", e1 + " on", e1 + " off"}},  // the same alert again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SourceToText(c.next));
    heard.clear();
    // Hiding the editor arms the alert left over from the previous row; that call is then cleared
    // from the record.
    editor_.Hidden();
    heard.clear();
    Load(first_);
    Load(c.next);
    EXPECT_EQ(heard, c.heard);
  }
}

TEST_F(ScanEditorAlertsTest, CriteriaFollowAnEarlierDeletion) {
  Load(second_);
  // Removing event {3, 1, 0} moves {3, 1, 1} into its place, so the edited criteria now have the
  // address of first_.
  editor_.SourceDeleted(ParentSource(first_));
  EXPECT_EQ(SourceToText(editor_.Criteria), SourceToText(first_));
  EXPECT_TRUE(editor_.Enabled);
  heard.clear();
  editor_.Hidden();
  // The alert is armed at its new address; the old one no longer names it.
  EXPECT_EQ(heard, std::vector<std::string>{SourceToText(ParentSource(first_)) + " on"});
  // The edited alert itself deleted: the controls are disabled.
  Load(first_);
  editor_.SourceDeleted(ParentSource(first_));
  EXPECT_FALSE(editor_.Enabled);
  EXPECT_EQ(editor_.Index, -1);
}

}  // namespace
}  // namespace quorin
