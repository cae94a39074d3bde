// The scan condition editor offscreen, driven through the scan operator's hooks.
#include "analysis/forms/scanformunit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

#include "analysis/_scanoperator.h"
#include "platform/dialogs.h"
#include "tests/analysis/scanoperator_fixture.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

// Answers the form's questions without a window. Each InputBox call takes the next entry of
// answers, front first; with none left it returns false and leaves the text as it was, like a
// cancelled dialog. Message boxes are cancelled too.
class TScriptedDialogs : public TDialogs {
 public:
  bool InputBox(const std::string& caption, const std::string&, const std::string&, std::string& text) override {
    // Noted before the check for answers, so a question that gets cancelled is recorded as well.
    asked.push_back(caption);
    if (answers.empty()) return false;
    text = answers.front();
    answers.erase(answers.begin());
    return true;
  }
  int MessageBox(const std::string&, const std::string&, int) override { return mrCancel; }
  std::vector<std::string> answers;
  std::vector<std::string> asked;
};

// Each test starts from a criteria file with a single condition that compares a series with the
// fixed number 3. The form edits that file through the hooks, and the tests look at the file and
// not at the form's own state.
class ScanFormTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    SetDialogs(&dialogs_);
    criteria_ = test::UserNode({1, 0, 0, 1});
    TCriteriaList list;
    ClearCriteria(list);
    list.Count = 1;
    list.Conditions[0] = ClearedCondition();
    list.Conditions[0].Operand1.SeriesKind = 4;
    // Kind 0 stands for a number typed by the user: the form shows it as "3.00" and hides the
    // smoothing box of that side.
    list.Conditions[0].Operand2.SeriesKind = 0;
    list.Conditions[0].Operand2.Number = 3;
    SaveCriteria(list, SourceFileName(criteria_, false));
  }
  void TearDown() override {
    // dialogs_ is a member of the fixture, so the global pointer must be dropped before it is
    // destroyed.
    SetDialogs(nullptr);
    OperatorRootTest::TearDown();
  }
  // Loads the file anew on each call, so an edit shows up here only if the form has really saved
  // it.
  TCondition Stored() {
    TCriteriaList list;
    LoadCriteria(list, SourceFileName(criteria_, false));
    return list.Conditions[0];
  }
  TScriptedDialogs dialogs_;
  TSourceAddress criteria_;
};

TEST_F(ScanFormTest, EditsThroughTheBoxes) {
  Tscanform form;
  TScanEditorHooks hooks;
  form.Bind(hooks);
  hooks.ShowCondition(criteria_, "My Scan Criteria", 0);
  hooks.ShowEditor(false);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), "My Scan Criteria");
  auto* avbox1 = test::Child<QComboBox>(form, "avbox1");
  auto* avbox2 = test::Child<QComboBox>(form, "avbox2");
  EXPECT_EQ(test::Child<QComboBox>(form, "TimeFrameBox")->count(), 10);
  EXPECT_TRUE(avbox1->isEnabled());
  EXPECT_FALSE(avbox2->isVisibleTo(&form));  // custom number
  EXPECT_EQ(test::Child<QComboBox>(form, "databox2")->itemText(0), "3.00");

  dialogs_.answers = {"20"};
  // Changing the index in code does not make Qt emit activated, which is kept for a choice by the
  // user. The test therefore emits it by hand, after setting the index, to reach the code that
  // asks for the period.
  avbox1->setCurrentIndex(1);
  emit avbox1->activated(1);
  EXPECT_EQ(dialogs_.asked, std::vector<std::string>{"Average"});
  // The answer "20" ends up in two places: in the text of the chosen item and in the stored
  // period.
  EXPECT_EQ(avbox1->itemText(1), "The 20 Point SMA of the");
  EXPECT_EQ(Stored().Operand1.SmoothType, 1);
  EXPECT_EQ(Stored().Operand1.SmoothPeriod, 20);

  // A click on the "Relative Strength" label asks for the symbol.
  auto* relatin = test::Child<QLabel>(form, "relatin");
  // The symbol "s5" is stored as its word number, 5.
  dialogs_.answers = {"s5"};
  // A plain QLabel has no click signal, so the test sends it the mouse release itself. sendEvent
  // returns after the event is handled, and the results can be checked straight away.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(relatin, &release);
  EXPECT_TRUE(test::Child<QCheckBox>(form, "relats")->isChecked());
  EXPECT_EQ(Stored().Reference, 5);
  // Switching the comparison off asks for nothing and stores -1, the value for no reference
  // symbol.
  form.relatsClick();
  EXPECT_FALSE(test::Child<QCheckBox>(form, "relats")->isChecked());
  EXPECT_EQ(Stored().Reference, -1);

  // Detaching and hiding are separate steps: the first takes the condition away and disables the
  // box, the second closes the window.
  hooks.DetachEditor(ClearedSource());
  EXPECT_FALSE(avbox1->isEnabled());
  hooks.HideEditor();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

void SendMouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
  // The global position is worked out from where the window is at the time of the call. Once a
  // drag has moved the window, the same local point therefore means another place on the screen.
  QMouseEvent e(type, QPointF(local), QPointF(w.mapToGlobal(local)), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

TEST(ScanFormWindow, DraggedByItsPanelAndColouredByActivation) {
  Tscanform form;
  form.show();
  form.move(100, 100);
  // Read back instead of assuming (100, 100), since the window system may place the window
  // differently; the test compares the distance moved.
  const QPoint before = form.pos();
  SendMouse(form, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
  // From (4, 4) to (34, 24) is 30 right and 20 down, the distance expected below. The release that
  // follows must not move the window a second time.
  SendMouse(form, QEvent::MouseMove, QPoint(34, 24), Qt::LeftButton);
  SendMouse(form, QEvent::MouseButtonRelease, QPoint(34, 24), Qt::NoButton);
  EXPECT_EQ(form.pos() - before, QPoint(30, 20));

  struct Case {
    bool active;
    QColor colour;
  };
  // The label and the box draw their text with different palette roles, WindowText and Text, so
  // both are checked: red while active and grey otherwise.
  for (const Case& c : {Case{true, QColor(255, 0, 0)}, Case{false, QColor(128, 128, 128)}}) {
    SCOPED_TRACE(c.active);
    form.SetActiveLook(c.active);
    EXPECT_EQ(test::Child<QLabel>(form, "Label1")->palette().color(QPalette::WindowText), c.colour);
    EXPECT_EQ(test::Child<QComboBox>(form, "TimeFrameBox")->palette().color(QPalette::Text), c.colour);
  }
}

}  // namespace
}  // namespace quorin
