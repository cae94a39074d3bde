/*
 * Drives TCustomCaption as a child of a bare QWidget and checks what it does to that parent:
 * position, height, visibility, cursor. Window places travel as text, from TWindowPlace through
 * WindowPlaceText into SetWindowText and back out through WindowText. The rename tests type into
 * the caption's own edit box and end the edit in three ways. LayoutCaptionButtons is tested as
 * plain arithmetic, without a window.
 */
#include "shell/forms/CustomCaption.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "shell/CustomCaption.h"

namespace quorin::test {
namespace {

void PressKey(QWidget* w, Qt::Key key) {
  // The event can live on the stack because sendEvent delivers it before returning, so the caller
  // can check the result on the next line.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

TEST(CustomCaption, StoredPlaceRoundTripUnrollsTheBottom) {
  QWidget form;
  auto* bar = new TCustomCaption(&form);
  TWindowPlace place{{10, 20, 400, 300}, true, true};
  std::string text = WindowPlaceText(place);
  bar->SetWindowText(text);
  EXPECT_TRUE(bar->RolledUp());
  // Nothing in the test calls show(), so it is the stored place that makes the form visible.
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.height(), bar->CaptionHeight() + 7) << "rolled up to the bar";
  EXPECT_EQ(form.x(), 10);
  EXPECT_EQ(form.y(), 20);
  std::string again = bar->WindowText();
  EXPECT_EQ(again, text) << "the bottom written is the unrolled one";
  TWindowPlace back;
  ASSERT_TRUE(ParseWindowPlace(again, back));
  // The bottom is top plus height, 20 + 300 = 320, although the form itself is only the caption
  // height plus 7 pixels tall at this moment.
  EXPECT_EQ(back.Bounds.top + back.Bounds.height, 320);
  bar->SetRolledUp(false);
  EXPECT_EQ(form.height(), 300);
}

TEST(CustomCaption, OtherTextsAreIgnored) {
  QWidget form;
  auto* bar = new TCustomCaption(&form);
  // A geometry set beforehand makes any partly applied text show up as a changed rectangle.
  form.setGeometry(5, 6, 200, 100);
  for (const char* bad : {"", "garbage", "a;b", "x;1;1;1"}) {
    SCOPED_TRACE(bad);
    bar->SetWindowText(bad);
    EXPECT_EQ(form.geometry(), QRect(5, 6, 200, 100));
    EXPECT_FALSE(bar->RolledUp());
  }
}

TEST(CustomCaption, RenameEmptyOrEscapeKeepsTheCaption) {
  QWidget form;
  auto* bar = new TCustomCaption(&form);
  bar->SetRenameCaption(true);
  bar->SetCaption("Tech");
  std::string renamed;
  bar->OnRenamed = [&](TCustomCaption*, std::string& t) { renamed = t; };
  bar->StartRename();
  bar->renameEdit()->setText(QString());
  // Ending the edit with an empty text counts as no rename, so "Tech" stays.
  bar->EndRename();
  EXPECT_EQ(bar->Caption(), "Tech");
  bar->StartRename();
  bar->renameEdit()->setText(QStringLiteral("Growth"));
  PressKey(bar->renameEdit(), Qt::Key_Escape);
  EXPECT_EQ(bar->Caption(), "Tech");
  bar->StartRename();
  bar->renameEdit()->setText(QStringLiteral("Growth"));
  // Return is the one ending here that commits: the caption changes and OnRenamed receives the new
  // text.
  PressKey(bar->renameEdit(), Qt::Key_Return);
  EXPECT_EQ(bar->Caption(), "Growth");
  EXPECT_EQ(renamed, "Growth");
}

TEST(CustomCaption, FunctionButtonsThatWouldOverlapStayHidden) {
  TCaptionButtonsShown shown;
  for (bool& f : shown.Function) f = true;
  TCaptionButtonLayout l = LayoutCaptionButtons(800, 700, shown);
  EXPECT_EQ(l.Close, 780);
  EXPECT_EQ(l.Roll, 742);
  // The first function button fits since 713 + 16 = 729 stays left of the roll button at 742. The
  // next would start 22 further on, at 735, and end at 751, so it and those after it get -1.
  EXPECT_EQ(l.Function[0], 713);
  EXPECT_EQ(l.Function[1], -1) << "735 + 16 would pass the roll button at 742";
  for (int i = 2; i < 5; ++i) EXPECT_EQ(l.Function[i], -1);
  TCaptionButtonLayout wide = LayoutCaptionButtons(800, 100, shown);
  for (int i = 0; i < 5; ++i) EXPECT_GE(wide.Function[i], 0);
}

}  // namespace
}  // namespace quorin::test

namespace quorin::test {
namespace {

// A stored place whose rolled field is "0" does not unroll a rolled window; rolling it down
// later gives the stored height.
TEST(CustomCaption, AZeroRolledFieldLeavesARolledWindowRolled) {
  QWidget form;
  auto* bar = new TCustomCaption(&form);
  form.setGeometry(0, 0, 300, 200);
  bar->SetRolledUp(true);
  // The place carries height 250 while the form is rolled up from 200; the position applies at
  // once, the height only when the window is rolled down.
  bar->SetWindowText(WindowPlaceText(TWindowPlace{{10, 20, 400, 250}, false, true}));
  EXPECT_TRUE(bar->RolledUp());
  EXPECT_EQ(form.height(), bar->CaptionHeight() + 7);
  EXPECT_EQ(form.x(), 10);
  bar->SetRolledUp(false);
  EXPECT_EQ(form.height(), 250);
}

// Every button shows a picture and no letter.
TEST(CustomCaption, ButtonsArePictures) {
  QWidget form;
  auto* bar = new TCustomCaption(&form);
  for (const char* name : {"Close", "Maximize", "Minimize", "Roll", "Save", "Add", "Remove", "Chart", "Table"}) {
    SCOPED_TRACE(name);
    QToolButton* b = bar->button(name);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->icon().isNull());
    EXPECT_TRUE(b->text().isEmpty());
  }
  // The picture is compared as pixels, taken before the roll, so a mere swap of icon objects with
  // the same drawing would not pass.
  QImage before = bar->button("Roll")->icon().pixmap(14, 14).toImage();
  bar->SetRolledUp(true);
  EXPECT_NE(bar->button("Roll")->icon().pixmap(14, 14).toImage(), before) << "the roll picture follows the state";
}

// A window without a system frame keeps a border to size it by: the cursor says so there.
TEST(CustomCaption, TheSizingBorder) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* bar = new TCustomCaption(&form);
  layout->addWidget(bar);
  layout->addWidget(new QWidget(&form));
  form.resize(300, 200);
  form.show();
  struct Case {
    QPoint at;
    Qt::CursorShape shape;
  };
  for (const Case& c : {Case{{1, 100}, Qt::SizeHorCursor}, Case{{298, 100}, Qt::SizeHorCursor},
                        Case{{150, 198}, Qt::SizeVerCursor}, Case{{298, 198}, Qt::SizeFDiagCursor},
                        Case{{150, 100}, Qt::ArrowCursor}}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(c.at), QPointF(form.mapToGlobal(c.at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Sending straight to the form skips the search for a child under the pointer, so the form
    // handles even (150, 100), which the layout gives to a child. In the 300 by 200 form, x = 298
    // and y = 198 lie 2 pixels from the right and bottom edges, and both together give the
    // diagonal cursor.
    QApplication::sendEvent(&form, &move);
    EXPECT_EQ(form.cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
  }
}

}  // namespace
}  // namespace quorin::test
