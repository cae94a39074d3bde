// The drawing palette's tool bar and font box as a user first sees them, and the indicator
// dialog's help key.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolBar>

#include "charting/forms/drawpickers.h"
#include "charting/forms/drawtoolform.h"
#include "charting/forms/indicatorform.h"
#include "market_data/_consts.h"
#include "market_data/settings.h"
#include "platform/help.h"
#include "tests/charting_gui/formchild.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Both tests build a palette over the global drawing and font, so these are saved and put back
// around each one.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDrawing_ = DefaultDrawing;
    savedFont_ = DrawFont;
  }
  void TearDown() override {
    DefaultDrawing = savedDrawing_;
    DrawFont = savedFont_;
  }
  TDrawing savedDrawing_;
  TFont savedFont_;
};

TEST_F(PaletteTest, SevenDrawingKindsAllShowOnTheToolBar) {
  Tdrawtoolform form;
  QList<QAction*> actions;
  for (int k = 1; k <= 7; ++k) {
    // The form is the parent and so deletes the actions with itself.
    auto* a = new QAction(QString("Kind %1").arg(k), &form);
    a->setObjectName(QString("dka%1").arg(k));
    actions << a;
  }
  form.SetDrawingActions(actions);
  form.show();
  auto* bar = test::Child<QToolBar>(form, "ActionToolBar1");
  // Lets the pending layout events run; before that the buttons need not have their final places.
  QCoreApplication::processEvents();
  for (QAction* a : actions) {
    // Gives null when the bar has no widget for the action, hence the ASSERT before the pointer is
    // used.
    QWidget* button = bar->widgetForAction(a);
    ASSERT_NE(button, nullptr) << a->objectName().toStdString();
    EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString() << " is hidden behind the extension";
    // The button's geometry is in the bar's coordinates, as is the bar's rect, so the two compare
    // directly. A partly cut off button fails here even if it counts as visible.
    EXPECT_TRUE(bar->rect().contains(button->geometry())) << a->objectName().toStdString();
    EXPECT_GE(button->width(), 16);
  }
}

TEST_F(PaletteTest, FontBoxNamesTheFontInUseWhenTheStoredOneIsMissing) {
  DefaultDrawing = TDrawing{};
  DefaultDrawing.PenWidth = 1;
  TFont missing;
  missing.Name = "No Such Font Family";
  DrawFont = missing;
  // The missing family is put in both places before the form is built, so neither can supply a
  // usable name.
  DefaultDrawing.FontText = FontToString(missing);
  Tdrawtoolform form;
  auto* box = test::Child<TFontComboBox>(form, "fontname");
  ASSERT_GT(box->count(), 0);
  // A Qt combo box with nothing selected has index -1.
  EXPECT_GE(box->currentIndex(), 0) << "the font box shows no name";
  EXPECT_FALSE(box->currentText().isEmpty());
}

TEST(IndicatorDialogHelp, F1OpensTheChartHelpTopic) {
  InitIndicatorNames();
  test::TempDir root;
  test::WriteFileBytes(root.File("Bin/html/2chart0.htm"), "<html></html>");
  std::vector<THelpTarget> opened;
  SetHelpRoot(root.Path());
  // Records the targets in place of opening them. The lambda refers to the local list, so the
  // opener must be reset before the test ends.
  SetHelpOpener([&](const THelpTarget& t) { opened.push_back(t); });
  {
    Tindicators form;
    form.show();
    // From a child control with the focus, as a user presses it.
    QListWidget* list = form.List(0);
    // sendEvent delivers at once and does not take ownership, so events on the stack will do. A
    // key the list leaves unhandled passes on to its parents.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QApplication::sendEvent(list, &release);
  }
  SetHelpOpener(nullptr);
  SetHelpRoot("");
  // Press and release together must open the topic once, not twice.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].File.find("2chart0.htm"), std::string::npos);
}

}  // namespace
}  // namespace quorin
