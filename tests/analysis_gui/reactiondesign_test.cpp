// The alert action designer offscreen, driven through the alert operator's hooks.
#include "analysis/forms/_reactiondesign.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QToolButton>

#include "tests/analysis/scanoperator_fixture.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

class ReactionDesignFormTest : public test::OperatorRootTest {};

TEST_F(ReactionDesignFormTest, ChangesWriteAtOnceAndCloseArms) {
  Treactiondesigner designer;
  TReactionWindowHooks hooks;
  // Bind comes first because it fills the hooks through which the designer is reached; the
  // operator is then built on the same hooks.
  designer.Bind(hooks);
  designer.SetCloseCallback(SetReactionActive);
  TReactionOperator op(hooks);

  const TSourceAddress event = test::UserNode({3, 0, 0});
  treaction r;
  InitReaction(r, false);
  // Stored as not active, so that the 1 read further down shows that the alert was armed while the
  // test ran.
  r.Active = 0;
  r.Decay = 15;
  WriteReaction(event, r);

  TReactionDesignerState state = ReactionToDesignerState(event, "Reaction to E", r);
  // Counts the change calls. Setting the boxes from the state must not look like an edit, or
  // opening an alert would already write it.
  int changes = 0;
  hooks.ShowDesigner(state, [&](const void* sender, const TReactionDesignerState& s) {
    ++changes;
    op.SaveDesignerReaction(sender, s);
  });
  EXPECT_EQ(changes, 0);  // filling saves nothing
  EXPECT_TRUE(designer.isVisible());
  EXPECT_EQ(test::Child<QSpinBox>(designer, "DecayBox")->value(), 15);
  TSourceAddress shown;
  ASSERT_TRUE(hooks.DesignerNode(shown));
  EXPECT_TRUE(SameSource(shown, event));

  // The click runs the whole path: the button changes the state, the callback passes it to the
  // operator, and the operator writes it. Reading it back needs no save step in between.
  test::Child<QToolButton>(designer, "OpChart")->click();
  EXPECT_EQ(changes, 1);
  treaction stored;
  ASSERT_TRUE(ReadReaction(event, stored));
  EXPECT_EQ(stored.Execution.Actions, 1);
  test::Child<QSpinBox>(designer, "DecayBox")->setValue(0);
  ASSERT_TRUE(ReadReaction(event, stored));
  EXPECT_EQ(stored.Decay, 0);

  // Another alert while the designer is open: the first one is armed again.
  const TSourceAddress other = test::UserNode({3, 0, 1});
  WriteReaction(other, r);
  // No change handler is passed from here on, so the Actions value of 1 read at the end still
  // comes from the click above and has survived the switch to another alert, the return and the
  // close.
  hooks.ShowDesigner(ReactionToDesignerState(other, "Reaction to F", r), {});
  ASSERT_TRUE(ReadReaction(event, stored));
  EXPECT_EQ(stored.Active, 1);
  hooks.ShowDesigner(ReactionToDesignerState(event, "Reaction to E", stored), {});

  designer.close();
  EXPECT_FALSE(designer.isVisible());
  ASSERT_TRUE(ReadReaction(event, stored));
  EXPECT_EQ(stored.Active, 1);
  EXPECT_EQ(stored.Execution.Actions, 1);
}

}  // namespace
}  // namespace quorin
