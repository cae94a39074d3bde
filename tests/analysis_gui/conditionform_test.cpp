// The condition writer offscreen: the delayed syntax message and saving an alert's formula.
#include "analysis/forms/_conditionform.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAbstractItemView>
#include <QCompleter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "tests/analysis/scanoperator_fixture.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

// The form under test takes its delays from a scheduler that the test moves by hand, so no test
// waits for real time. SetUp also gives stock 3 a last bar whose close lies above 30 and below 40;
// the expected True and False results of the formulas below rest on that one bar.
class ConditionFormTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    SetScheduler(&scheduler_);
    db_->LastBar[3] = test::PriceBar(45100, 30, 32, 29, 31, 1500);
  }
  void TearDown() override {
    // The scheduler is a member and dies after TearDown, so the global pointer to it has to be
    // cleared here, before the next fixture is built.
    SetScheduler(nullptr);
    OperatorRootTest::TearDown();
  }
  TManualScheduler scheduler_;
};

TEST_F(ConditionFormTest, DelayedMessageAndSave) {
  const TSourceAddress alert = test::UserNode({3, 0, 0});
  // Child 0 of an alert's node holds its word list and child 2 its formula. The list names stock
  // 3, the one that SetUp gave a bar, so the formula has something to be evaluated on.
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Clear();
  stocks->Add(3);
  stocks->SaveToFile(SourceFileName(ChildSource(alert, 0), false));

  TConditionForm form;
  // Collects the flag of each close call, so that the comparison at the end checks both the value
  // and that there was exactly one call.
  std::vector<bool> closed;
  form.Logic().CloseCallback = [&](const TSourceAddress&, bool active) { closed.push_back(active); };
  ASSERT_TRUE(form.EditCondition(alert));
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.EditCondition(alert));  // already shown
  auto* conds = test::Child<QPlainTextEdit>(form, "conds");
  auto* status = test::Child<QLineEdit>(form, "status");
  auto* save = test::Child<QPushButton>(form, "SetCondition");
  EXPECT_EQ(save->text(), "Save Condition");

  // The first line is valid and the second is not. The error is held back at first: the status
  // text is empty although its colour is already red, and the message with its line number appears
  // once 2000 units have passed on the scheduler.
  conds->setPlainText("LASTCLOSE > 1\nnosuchname > 1");
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(status->palette().color(QPalette::Text), QColor(255, 0, 0));
  scheduler_.Advance(2000);
  EXPECT_EQ(status->text(), "Line 2: Unknown Operation");
  EXPECT_FALSE(save->isEnabled());

  // A valid text is reported at once, without moving the scheduler. The formula is false for the
  // stored bar, and this is what lets an alert be saved: it still has something to wait for.
  conds->setPlainText("LASTCLOSE > 40");
  EXPECT_EQ(status->text(), "Syntax OK (Currently False)");
  ASSERT_TRUE(save->isEnabled());
  // One click has three effects checked here: the window closes, the text goes unchanged to child
  // 2 of the alert, and the callback gets true.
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
  // The formula has to be on disk before EditCondition, since the form loads its text from there.
  // With the close above 30 it already holds, so the syntax is fine and yet saving is refused,
  // with the reason in the tool tip.
  WriteTextFile(SourceFileName(ChildSource(alert, 2), false), "LASTCLOSE > 30");
  TConditionForm form;
  ASSERT_TRUE(form.EditCondition(alert));
  EXPECT_EQ(test::Child<QPlainTextEdit>(form, "conds")->toPlainText(), "LASTCLOSE > 30");
  EXPECT_EQ(test::Child<QLineEdit>(form, "status")->text(), "Syntax OK (Currently True)");
  auto* save = test::Child<QPushButton>(form, "SetCondition");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->toolTip(), "Conditions which are already met would not make sense for an alert");
}

TEST_F(ConditionFormTest, LinesHoldTogetherInTheWindow) {
  const TSourceAddress alert = test::UserNode({3, 0, 2});
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Clear();
  stocks->Add(3);
  stocks->SaveToFile(SourceFileName(ChildSource(alert, 0), false));
  TConditionForm form;
  ASSERT_TRUE(form.EditCondition(alert));
  struct Case {
    const char* text;
    const char* status;
    bool save;
  };
  // Lines are joined by "and". In the first two cases the last line is true and the first is
  // false, so a result taken from the last line alone would wrongly be True. In the third both
  // filled lines are true and the blank one between them does not count as false.
  const std::vector<Case> cases = {
      {"LASTCLOSE < 30\nLASTCLOSE > 30", "Syntax OK (Currently False)", true},
      {"0\n1", "Syntax OK (Currently False)", true},
      {"LASTCLOSE > 30\n\n1", "Syntax OK (Currently True)", false},
  };
  // One form serves the three cases, so each new text must also replace the status and button
  // state left by the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::Child<QPlainTextEdit>(form, "conds")->setPlainText(c.text);
    scheduler_.Advance(2000);
    EXPECT_EQ(test::Child<QLineEdit>(form, "status")->text(), c.status);
    EXPECT_EQ(test::Child<QPushButton>(form, "SetCondition")->isEnabled(), c.save);
  }
}

// The colour of the text at position pos of the editor's first line.
QColor ColourAt(QPlainTextEdit& edit, int pos) {
  // The highlighter's colours are kept in the block's layout and not in the document's own
  // character formats, so they are read from there. A range covers start up to but not including
  // start + length; a position in no range gives an invalid colour.
  const QTextBlock block = edit.document()->firstBlock();
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (pos >= r.start && pos < r.start + r.length) return r.format.foreground().color();
  return QColor();
}

TEST_F(ConditionFormTest, KeywordsAreColouredAndOfferedForCompletion) {
  const TSourceAddress filter = test::UserNode({2, 0, 1});
  TConditionForm form;
  ASSERT_TRUE(form.EditCondition(filter));
  auto* conds = test::Child<QPlainTextEdit>(form, "conds");
  // By position: 0 and 8 are the first and last letters of LASTCLOSE, 12 starts the number, 18 is
  // inside the unknown word, 28 starts lastvolume, which is coloured in spite of its lower case,
  // and 40 is inside LASTCLOSE>1, which without spaces is not recognised as a keyword.
  conds->setPlainText("LASTCLOSE > 12.5 NOSUCHWORD lastvolume LASTCLOSE>1");
  struct Case {
    int pos;
    QColor colour;  // invalid: not coloured
  };
  const std::vector<Case> cases = {
      {0, QColor(0, 0, 255)},  {8, QColor(0, 0, 255)},  {12, QColor(0, 128, 128)},
      {18, QColor()},          {28, QColor(0, 0, 255)}, {40, QColor()},  // one word with its operator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(ColourAt(*conds, c.pos), c.colour);
  }
  // A filter offers the twelve filter columns; typing a prefix proposes the matching ones.
  EXPECT_EQ(form.Proposals().model()->rowCount(), 12);
  EXPECT_EQ(form.Proposals().maxVisibleItems(), 4);
  conds->setPlainText("");
  conds->setFocus();
  // The bracket is not part of the prefix, so completion starts from "lastc", and the lower case
  // still finds LASTCLOSE.
  conds->insertPlainText("(lastc");
  EXPECT_EQ(form.Proposals().completionPrefix(), "lastc");
  EXPECT_TRUE(form.Proposals().popup()->isVisible());
  EXPECT_EQ(form.Proposals().currentCompletion(), "LASTCLOSE");
  // Stands for the user picking the proposal. It must replace the typed "lastc" and leave the
  // bracket, giving "(LASTCLOSE" and not "(lastcLASTCLOSE".
  emit form.Proposals().activated(QStringLiteral("LASTCLOSE"));
  EXPECT_EQ(conds->toPlainText(), "(LASTCLOSE");
}

}  // namespace
}  // namespace quorin
