/*
 * Checks the logic behind the reaction designer: the conversion between its fields and the stored
 * record, and the life of an open designer. Fill shows a reaction, Changed passes the edited state
 * to the operator, which writes it at once, and Closed reports the node to the close callback,
 * which arms the event again. While the designer is open, SourceDeleted keeps its address in step
 * with the tree.
 */
#include "analysis/reactiondesignlogic.h"

#include <gtest/gtest.h>

#include "tests/analysis/scanoperator_fixture.h"

namespace quorin {
namespace {

TEST(ReactionDesignLogic, FieldsIntoRecordAndBack) {
  struct Case {
    bool chart, table, sound, popup;
    int decay, storedDecay;
    std::uint8_t actions;
  };
  // Actions is a bit set, 1 for the chart and 2 for the table, so both give 3. Decay is held to 0
  // to 1000: 5000 is stored as 1000 and -4 as 0.
  const std::vector<Case> cases = {
      {true, false, false, false, 10, 10, 1},
      {false, true, true, false, 0, 0, 2},
      {true, true, false, true, 5000, 1000, 3},
      {false, false, true, true, -4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decay);
    TReactionDesignerState s;
    s.OpenChart = c.chart;
    s.OpenTable = c.table;
    s.SoundAlert = c.sound;
    s.PopupAlert = c.popup;
    s.Decay = c.decay;
    treaction r;
    // Set beforehand to show that the conversion leaves the armed flag of an existing record
    // alone.
    r.Active = 1;
    DesignerStateToReaction(s, r);
    EXPECT_EQ(r.Execution.Actions, c.actions);
    EXPECT_EQ(r.Execution.Sound, c.sound ? 1 : 0);
    EXPECT_EQ(r.Execution.Popup, c.popup ? 1 : 0);
    EXPECT_EQ(r.Decay, c.storedDecay);
    EXPECT_EQ(r.Active, 1);
    const TReactionDesignerState back = ReactionToDesignerState(TSourceAddress{}, "Reaction to A", r);
    EXPECT_EQ(back.OpenChart, c.chart);
    EXPECT_EQ(back.OpenTable, c.table);
    EXPECT_EQ(back.SoundAlert, c.sound);
    EXPECT_EQ(back.PopupAlert, c.popup);
    EXPECT_EQ(back.Decay, c.storedDecay);
  }
}

class ReactionDesignTest : public test::OperatorRootTest {};

TEST_F(ReactionDesignTest, ToggleWritesAtOnceAndCloseArms) {
  TReactionOperator op;
  const TSourceAddress event = test::UserNode({3, 0, 0});
  treaction r;
  InitReaction(r, false);
  r.Active = 0;
  r.Decay = 30;
  WriteReaction(event, r);

  TReactionDesignLogic d;
  d.CloseCallback = SetReactionActive;
  d.Fill(ReactionToDesignerState(event, "Reaction to E", r),
         [&op](const void* sender, const TReactionDesignerState& s) { op.SaveDesignerReaction(sender, s); });
  d.State.OpenChart = true;
  d.Changed(&d);
  treaction stored;
  ASSERT_TRUE(ReadReaction(event, stored));
  EXPECT_EQ(stored.Execution.Actions, 1);
  EXPECT_EQ(stored.Active, 0);  // still disarmed while the designer is open
  // A second change in the same session must also reach the file, and a decay of 0 must replace
  // the stored 30.
  d.State.Decay = 0;
  d.Changed(&d);
  ASSERT_TRUE(ReadReaction(event, stored));
  EXPECT_EQ(stored.Decay, 0);
  d.Closed();
  ASSERT_TRUE(ReadReaction(event, stored));
  EXPECT_EQ(stored.Active, 1);
  EXPECT_EQ(stored.Execution.Actions, 1);
}

TEST_F(ReactionDesignTest, ShownEventFollowsAnEarlierDeletion) {
  struct Case {
    std::vector<std::uint8_t> deleted;
    std::string node;  // afterwards; empty: the designer shows nothing
  };
  // The designer shows {3, 0, 2}. Deleting an earlier sibling moves it down to {3, 0, 1}; a later
  // sibling or a node of another list changes nothing; its own deletion leaves it empty.
  const std::vector<Case> cases = {
      {{3, 0, 0}, SourceToText(test::UserNode({3, 0, 1}))},
      {{3, 0, 3}, SourceToText(test::UserNode({3, 0, 2}))},
      {{3, 0, 2}, ""},
      {{3, 1, 0}, SourceToText(test::UserNode({3, 0, 2}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SourceToText(test::UserNode(c.deleted)));
    TReactionDesignLogic d;
    std::vector<std::string> armed;
    d.CloseCallback = [&](const TSourceAddress& a, bool) { armed.push_back(SourceToText(a)); };
    treaction r;
    InitReaction(r, false);
    d.Fill(ReactionToDesignerState(test::UserNode({3, 0, 2}), "Reaction to E", r), nullptr);
    EXPECT_EQ(d.SourceDeleted(test::UserNode(c.deleted)), c.node.empty());
    EXPECT_EQ(d.HasNode(), !c.node.empty());
    if (d.HasNode()) EXPECT_EQ(SourceToText(d.State.Node), c.node);
    // Closing must arm the event at its shifted address, and must arm nothing once the shown event
    // is gone.
    d.Closed();
    EXPECT_EQ(armed, c.node.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.node});
  }
}

}  // namespace
}  // namespace quorin
