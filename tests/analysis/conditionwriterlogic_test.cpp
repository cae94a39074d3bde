/*
 * Drives a condition writer without any window: it opens alert and filter nodes, checks formulas,
 * saves and closes, then compares the resulting texts, flags and files. The fixture supplies a
 * price bar for stock 3, one alert node, one filter node and a manual scheduler, so timers move
 * only where a test advances them. Formulas enter through SetText followed by Check, or through
 * TextChanged, which leaves the check to a timer. A separate table test covers how a held address
 * is renumbered after a deletion, which an open writer must follow too.
 */
#include "analysis/conditionwriterlogic.h"

#include <gtest/gtest.h>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/setdataevents.h"
#include "tests/analysis/scanoperator_fixture.h"

namespace quorin {
namespace {

class ConditionWriterTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    // The scheduler is installed by pointer to a fixture member, so TearDown has to set it back to
    // null before the fixture is destroyed.
    SetScheduler(&scheduler_);
    // The close of 31 decides the formulas below: LASTCLOSE > 30 holds and LASTCLOSE < 30 does
    // not.
    db_->LastBar[3] = test::PriceBar(45100, 30, 32, 29, 31, 1500);
    alert_ = test::UserNode({3, 0, 0});
    filter_ = test::UserNode({2, 0, 0});
    OnFilterChanged.Bind(this, [this](const TSourceAddress& a) { filterChanges.push_back(SourceToText(a)); });
  }
  void TearDown() override {
    OnFilterChanged.Unbind();
    SetScheduler(nullptr);
    OperatorRootTest::TearDown();
  }
  // Stores a one-stock list as the alert's child 0. Call it before Open: the writer then reports
  // that stock, and without the file it reports NoConditionStock.
  void GiveAlertStock(std::uint16_t stock) {
    auto list = std::make_unique<TFixedWordList>();
    list->Clear();
    list->Add(stock);
    list->SaveToFile(SourceFileName(ChildSource(alert_, 0), false));
  }
  TManualScheduler scheduler_;
  TSourceAddress alert_, filter_;
  std::vector<std::string> filterChanges;
};

// With a stock to evaluate, a formula that is already true cannot be saved and shows the hint,
// while a currently false one can be saved.
TEST_F(ConditionWriterTest, AlertCheckCodes) {
  GiveAlertStock(3);
  struct Case {
    const char* text;
    const char* status;
    bool saveEnabled;
    bool hint;
  };
  const std::vector<Case> cases = {
      {"LASTCLOSE > 30", "Syntax OK (Currently True)", false, true},
      {"LASTCLOSE < 30", "Syntax OK (Currently False)", true, false},
      {"LASTCLOSE < 30\r\n\r\nnosuchname > 1", "Line 3: Unknown Operation", false, false},
      // The lines hold together: one currently false line makes the whole formula false.
      {"LASTCLOSE < 30\r\nLASTCLOSE > 30", "Syntax OK (Currently False)", true, false},
      {"LASTCLOSE > 30\r\nLASTCLOSE < 30", "Syntax OK (Currently False)", true, false},
      {"0\r\n1", "Syntax OK (Currently False)", true, false},
      {"1\r\n\r\nLASTCLOSE > 30", "Syntax OK (Currently True)", false, true},
  };
  TConditionWriterLogic w;
  ASSERT_EQ(w.Open(alert_, false), TConditionOpen::Opened);
  EXPECT_EQ(w.Stock, 3);
  EXPECT_EQ(w.ButtonCaption, "Save Condition");
  EXPECT_TRUE(w.DiscardVisible);
  // One writer runs through all the cases, so each check must also clear what the previous one
  // left, such as the hint.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w.SetText(c.text);
    w.Check(true);
    EXPECT_EQ(w.Status, c.status);
    EXPECT_EQ(w.SaveEnabled, c.saveEnabled);
    EXPECT_EQ(w.HintShown, c.hint);
  }
}

TEST_F(ConditionWriterTest, ErrorMessageWaitsForTheTimer) {
  TConditionWriterLogic w;
  int refreshed = 0;
  w.OnChecked = [&] { ++refreshed; };
  ASSERT_EQ(w.Open(alert_, false), TConditionOpen::Opened);
  EXPECT_EQ(w.Stock, NoConditionStock);
  // The colour turns red at once, but the text of the error is held back until 2000 scheduler
  // units have passed: nothing at 1999, the message one unit later. A plain \n separates lines
  // here just as \r\n does above.
  w.TextChanged("LASTCLOSE > 1\nnosuchname > 1");
  EXPECT_EQ(w.Status, "");
  EXPECT_EQ(w.StatusColor, TConditionColor::Red);
  scheduler_.Advance(1999);
  EXPECT_EQ(refreshed, 0);
  scheduler_.Advance(1);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(w.Status, "Line 2: Unknown Operation");
  scheduler_.Advance(4000);
  EXPECT_EQ(refreshed, 1);  // the timer stopped itself
}

TEST_F(ConditionWriterTest, AlertWithoutStocksSavesIntoCriteriaAndArmsOnClose) {
  TConditionWriterLogic w;
  std::vector<std::pair<std::string, bool>> closed;
  w.CloseCallback = [&](const TSourceAddress& a, bool active) { closed.push_back({SourceToText(a), active}); };
  ASSERT_EQ(w.Open(alert_, false), TConditionOpen::Opened);
  w.SetText("LASTCLOSE > 30");
  w.Check(true);
  // No stock means nothing to evaluate, so the status carries no true or false part, and LASTCLOSE
  // > 30 can be saved although it is blocked for stock 3.
  EXPECT_EQ(w.Status, "Syntax OK");
  EXPECT_TRUE(w.SaveEnabled);
  EXPECT_TRUE(w.Save());
  // An alert's formula is stored in its child 2, not in the node's own file.
  EXPECT_EQ(ReadTextFile(SourceFileName(ChildSource(alert_, 2), false)), "LASTCLOSE > 30");
  w.Closed();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].first, SourceToText(alert_));
  EXPECT_TRUE(closed[0].second);
}

TEST_F(ConditionWriterTest, EmptyFilterAppliesAndStaysOpen) {
  TConditionWriterLogic w;
  ASSERT_EQ(w.Open(filter_, false), TConditionOpen::Opened);
  EXPECT_EQ(w.ButtonCaption, "Apply Filter");
  EXPECT_FALSE(w.DiscardVisible);
  ASSERT_EQ(w.Keywords.size(), 12u);
  EXPECT_EQ(w.Keywords.front(), "LASTCLOSE");
  EXPECT_EQ(w.Keywords.back(), "LASTSTOCHASTICS");
  EXPECT_TRUE(w.SaveEnabled);
  // False does not mean failure here: the notification and the file checked below show that the
  // empty filter was applied, and the writer just stays open.
  EXPECT_FALSE(w.Save());
  // The change is announced for the filter's parent, not for the filter node itself.
  EXPECT_EQ(filterChanges, std::vector<std::string>{SourceToText(ParentSource(filter_))});
  EXPECT_TRUE(FileExists(SourceFileName(filter_, false)));
}

TEST_F(ConditionWriterTest, SecondNodeRefusedWhileFormulaInvalid) {
  TConditionWriterLogic w;
  std::vector<std::string> armed;
  w.CloseCallback = [&](const TSourceAddress& a, bool active) {
    if (active) armed.push_back(SourceToText(a));
  };
  ASSERT_EQ(w.Open(alert_, false), TConditionOpen::Opened);
  EXPECT_EQ(w.Open(alert_, true), TConditionOpen::AlreadyShown);
  w.TextChanged("nosuchname > 1");
  // Time is not advanced after TextChanged, so Open has to judge the current text itself instead
  // of relying on the delayed check. A refusal leaves the alert as the edited node.
  EXPECT_EQ(w.Open(filter_, true), TConditionOpen::Refused);
  EXPECT_EQ(StatusText.Get(), "A Condition is already open");
  EXPECT_TRUE(SameSource(w.Node(), alert_));
  // A valid formula is saved first, then the other node opens.
  w.TextChanged("LASTCLOSE > 2");
  EXPECT_EQ(w.Open(filter_, true), TConditionOpen::Opened);
  EXPECT_EQ(ReadTextFile(SourceFileName(ChildSource(alert_, 2), false)), "LASTCLOSE > 2");
  EXPECT_EQ(armed, std::vector<std::string>{SourceToText(alert_)});  // the saved alert is armed again
}

TEST(FollowSourceDeletionTest, HeldAddressFollowsTheRenumbering) {
  struct Case {
    std::vector<std::uint8_t> held, deleted, after;
    TFollowDeletion result;
  };
  // Only the index at the level of the deletion drops by one. Deleting {3, 0, 1} turns {3, 0, 2,
  // 2} into {3, 0, 1, 2}, with the last index kept. A held address that is gone is left as it was.
  const std::vector<Case> cases = {
      {{3, 0, 2}, {3, 0, 0}, {3, 0, 1}, TFollowDeletion::Shifted},        // an earlier sibling
      {{3, 0, 2, 2}, {3, 0, 1}, {3, 0, 1, 2}, TFollowDeletion::Shifted},  // an ancestor's sibling
      {{3, 0, 2}, {3, 0, 2}, {3, 0, 2}, TFollowDeletion::Gone},
      {{3, 0, 2, 2}, {3, 0, 2}, {3, 0, 2, 2}, TFollowDeletion::Gone},     // its ancestor
      {{3, 0, 2}, {3, 0, 5}, {3, 0, 2}, TFollowDeletion::Unchanged},      // a later sibling
      {{3, 0, 2}, {3, 1, 0}, {3, 0, 2}, TFollowDeletion::Unchanged},      // another branch
      {{3, 0}, {3, 0, 0}, {3, 0}, TFollowDeletion::Unchanged},            // a child of it
  };
  for (const Case& c : cases) {
    TSourceAddress held = test::UserNode(c.held);
    SCOPED_TRACE(SourceToText(held) + " after deleting " + SourceToText(test::UserNode(c.deleted)));
    EXPECT_EQ(FollowSourceDeletion(held, test::UserNode(c.deleted)), c.result);
    EXPECT_EQ(SourceToText(held), SourceToText(test::UserNode(c.after)));
  }
}

TEST_F(ConditionWriterTest, EditedAlertFollowsAnEarlierDeletionAndSavesAtItsNewPlace) {
  const TSourceAddress second = test::UserNode({3, 0, 1});
  const TSourceAddress first = test::UserNode({3, 0, 0});
  TConditionWriterLogic w;
  std::vector<std::string> armed;
  w.CloseCallback = [&](const TSourceAddress& a, bool active) {
    if (active) armed.push_back(SourceToText(a));
  };
  ASSERT_EQ(w.Open(second, false), TConditionOpen::Opened);
  // False tells that the edited node still exists; its address has moved from {3, 0, 1} to {3, 0,
  // 0}, and the later save and close must use the new one.
  EXPECT_FALSE(w.SourceDeleted(first));
  EXPECT_EQ(SourceToText(w.Node()), SourceToText(first));
  w.SetText("LASTCLOSE > 2");
  EXPECT_TRUE(w.Save());
  EXPECT_EQ(ReadTextFile(SourceFileName(ChildSource(first, 2), false)), "LASTCLOSE > 2");
  EXPECT_FALSE(FileExists(SourceFileName(ChildSource(second, 2), false))) << "no stray file at the old place";
  w.Closed();
  EXPECT_EQ(armed, std::vector<std::string>{SourceToText(first)});
  // The edited node itself deleted: nothing is saved or armed for it.
  armed.clear();
  ASSERT_EQ(w.Open(second, false), TConditionOpen::Opened);
  EXPECT_TRUE(w.SourceDeleted(second));
  EXPECT_FALSE(w.Save());
  w.Closed();
  EXPECT_TRUE(armed.empty());
}

TEST_F(ConditionWriterTest, RenamedFilterRenamesTheCaption) {
  TConditionWriterLogic w;
  ASSERT_EQ(w.Open(filter_, false), TConditionOpen::Opened);
  // Renaming an unrelated node is ignored. The filter's caption is built from its parent's, so the
  // parent's rename is the one that counts.
  EXPECT_FALSE(w.SourceRenamed(alert_));
  EXPECT_TRUE(w.SourceRenamed(ParentSource(filter_)));
  EXPECT_EQ(w.Caption, SourceCaption(ParentSource(filter_)) + " Filter");
}

}  // namespace
}  // namespace quorin
