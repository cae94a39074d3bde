// The drawing-style palette offscreen: its controls write DefaultDrawing and DrawFont once
// the program is ready, and a selected drawing's style shows without changing anything.
#include "charting/forms/drawtoolform.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QToolButton>

#include "charting/forms/drawpickers.h"
#include "market_data/settings.h"
#include "market_data/windowevents.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

// The palette's controls by their design names.
struct TPalette {
  // Looks up each control by name under w and keeps plain pointers, so a TPalette must not be used
  // once its form is gone. Tests that need a single control build one as a temporary.
  explicit TPalette(const QWidget& w)
      : brushstyle(test::Child<Tbrushstylecombo>(w, "brushstyle")),
        penstyle(test::Child<Tpenstylecombo>(w, "penstyle")),
        penwidth(test::Child<Tpenwidthcombo>(w, "penwidth")),
        fontname(test::Child<TFontComboBox>(w, "fontname")),
        fontsize(test::Child<TFontSizeComboBox>(w, "fontsize")),
        colorbox1(test::Child<TColorButton>(w, "colorbox1")),
        colorbox2(test::Child<TColorButton>(w, "colorbox2")),
        fontcolor(test::Child<TColorButton>(w, "fontcolor")),
        bold(test::Child<QToolButton>(w, "bold")),
        italic(test::Child<QToolButton>(w, "italic")),
        strike(test::Child<QToolButton>(w, "strike")),
        underline(test::Child<QToolButton>(w, "underline")),
        closebutton(test::Child<QToolButton>(w, "closebutton")) {}
  Tbrushstylecombo* brushstyle;
  Tpenstylecombo* penstyle;
  Tpenwidthcombo* penwidth;
  TFontComboBox* fontname;
  TFontSizeComboBox* fontsize;
  TColorButton *colorbox1, *colorbox2, *fontcolor;
  QToolButton *bold, *italic, *strike, *underline, *closebutton;
};

// The palette works on global state, so each test starts from a known DefaultDrawing and the
// fixture puts back the drawing, the font and the hooks afterwards.
class DrawToolFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDrawing_ = DefaultDrawing;
    savedFont_ = DrawFont;
    savedHooks_ = SettingsHooks;
    DefaultDrawing = TDrawing{};
    // Width 1 is the first entry of the pen width picker, whose index is the width less one.
    DefaultDrawing.PenWidth = 1;
    // The lambda reads ready at the time of each call, so a test can change the answer after
    // SetUp. It holds this fixture's address, which is why TearDown must restore the saved hooks.
    SettingsHooks.ProgramReady = [this] { return ready; };
  }
  void TearDown() override {
    DefaultDrawing = savedDrawing_;
    DrawFont = savedFont_;
    SettingsHooks = savedHooks_;
    // The handlers set by the tests capture locals of the test body, so neither may stay in place
    // for the next test.
    OnApplyDrawingStyle = nullptr;
    OnWindowVisibilityChanged.Unbind();
  }
  bool ready = true;

 private:
  TDrawing savedDrawing_;
  TFont savedFont_;
  TSettingsHooks savedHooks_;
};

TEST_F(DrawToolFormTest, PickersHoldTheirItems) {
  Tdrawtoolform form;
  TPalette f(form);
  ASSERT_EQ(f.brushstyle->count(), BrushStyleCount);
  // The index itself is stored as the style number, so the order of the items matters as much as
  // their texts.
  EXPECT_EQ(f.brushstyle->itemText(4), "Diagonal Right");
  ASSERT_EQ(f.penstyle->count(), PenStyleCount);
  EXPECT_EQ(f.penstyle->itemText(5), "Clear");
  ASSERT_EQ(f.penwidth->count(), 10);
  // Index 9 shows "10": entry i stands for a pen of i + 1 pixels.
  EXPECT_EQ(f.penwidth->itemText(9), "10");
  EXPECT_EQ(f.bold->text(), "B");
  // findText gives -1 for a missing entry. Other tests here choose this family too, so it has to
  // be installed.
  EXPECT_TRUE(f.fontname->findText("DejaVu Sans") >= 0);
  EXPECT_EQ(form.size(), QSize(654, 59));
}

TEST_F(DrawToolFormTest, ControlsChangeTheDefaultDrawing) {
  Tdrawtoolform form;
  TPalette f(form);
  int applied = 0;
  OnApplyDrawingStyle = [&] { ++applied; };
  f.colorbox1->ChooseColor(0x0000FF);
  EXPECT_EQ(DefaultDrawing.Colour1, 0x0000FFu);
  f.colorbox2->ChooseColor(PaletteColors[12]);
  EXPECT_EQ(DefaultDrawing.Colour2, PaletteColors[12]);
  f.brushstyle->setCurrentIndex(7);
  EXPECT_EQ(DefaultDrawing.BrushStyle, 7);
  f.penstyle->setCurrentIndex(3);
  EXPECT_EQ(DefaultDrawing.PenStyle, 3);
  // Qt reports a child as not visible while its window is hidden, so the form must be shown before
  // the isVisible checks below mean anything.
  form.show();
  // Index 2 gives width 3, which hides the pen style picker; going back to index 0 gives width 1
  // and brings it back.
  f.penwidth->setCurrentIndex(2);
  EXPECT_EQ(DefaultDrawing.PenWidth, 3);
  EXPECT_FALSE(f.penstyle->isVisible());  // dashes only for one-pixel pens
  f.penwidth->setCurrentIndex(0);
  EXPECT_TRUE(f.penstyle->isVisible());
  f.fontname->setCurrentIndex(f.fontname->findText("DejaVu Sans"));
  // Sets the text of the edit field instead of picking a list row, so the size is taken from what
  // is typed.
  f.fontsize->setEditText("13");
  f.underline->click();
  f.fontcolor->ChooseColor(0x00007F);
  EXPECT_EQ(DrawFont.Name, "DejaVu Sans");
  EXPECT_EQ(DrawFont.Size, 13);
  // Compares the whole style value, so the bold, italic and strikeout bits must be off as well.
  EXPECT_EQ(DrawFont.Style, fsUnderline);
  EXPECT_EQ(DrawFont.Color, 0x00007Fu);
  // The drawing keeps its font as text, so a font change has to reach both DrawFont and this
  // string.
  EXPECT_EQ(DefaultDrawing.FontText, FontToString(DrawFont));
  // A lower bound only: the steps above touch the controls ten times, and the exact number of
  // notifications is left open.
  EXPECT_GT(applied, 5);
  form.hide();
}

TEST_F(DrawToolFormTest, ChangesBeforeTheProgramIsReadyAreIgnored) {
  ready = false;
  Tdrawtoolform form;
  // Taken after the form is built, so the comparison covers just the two control changes that
  // follow.
  TDrawing before = DefaultDrawing;
  TPalette(form).colorbox1->ChooseColor(0x00FF00);
  TPalette(form).brushstyle->setCurrentIndex(5);
  EXPECT_EQ(DefaultDrawing, before);
}

TEST_F(DrawToolFormTest, SelectedDrawingStyleShowsWithoutChangingIt) {
  Tdrawtoolform form;
  TPalette f(form);
  // This test assigns no handler itself; it expects one to be in place once the form exists.
  ASSERT_TRUE(static_cast<bool>(OnSelectDrawingStyle));
  TDrawing stored;
  stored.Colour1 = 0x7F0000;
  stored.Colour2 = 0xBFBFBF;
  stored.BrushStyle = 2;
  stored.PenStyle = 1;
  stored.PenWidth = 4;
  // Size, style bits and colour travel inside one string, so the font checks below also prove that
  // the palette reads that text back correctly.
  stored.FontText = FontToString(TFont{"DejaVu Sans", 18, fsBold | fsStrikeOut, 0x007F00});
  TDrawing copy = stored;
  // Filling the controls from code can fire the same change signals as a user does. The program
  // counts as ready here, so such a signal would show up as a changed DefaultDrawing.
  TDrawing before = DefaultDrawing;
  OnSelectDrawingStyle(stored);
  EXPECT_EQ(stored, copy);
  EXPECT_EQ(DefaultDrawing, before);
  EXPECT_EQ(f.colorbox1->Color(), 0x7F0000u);
  EXPECT_EQ(f.colorbox2->Color(), 0xBFBFBFu);
  EXPECT_EQ(f.brushstyle->currentIndex(), 2);
  EXPECT_EQ(f.penstyle->currentIndex(), 1);
  // Width 4 is shown by entry 3.
  EXPECT_EQ(f.penwidth->currentIndex(), 3);
  EXPECT_EQ(f.fontcolor->Color(), 0x007F00u);
  EXPECT_EQ(f.fontname->currentText(), "DejaVu Sans");
  EXPECT_EQ(f.fontsize->currentText(), "18");
  EXPECT_EQ(f.fontsize->count(), 16);  // a scalable font lists the fixed sizes
  EXPECT_TRUE(f.bold->isChecked());
  EXPECT_TRUE(f.strike->isChecked());
  EXPECT_FALSE(f.italic->isChecked());
  EXPECT_FALSE(f.underline->isChecked());
}

TEST_F(DrawToolFormTest, ClosingOnlyHidesAndTellsTheMainWindow) {
  Tdrawtoolform form;
  std::vector<bool> seen;
  // Records the visibility at the moment of the notice, so the form has to change state first and
  // notify afterwards.
  OnWindowVisibilityChanged.Bind(this, [&](const void* sender) {
    EXPECT_EQ(sender, &form);
    seen.push_back(form.isVisible());
  });
  form.VisibleTop();
  EXPECT_TRUE(form.isVisible());
  // QWidget::close returns false when the close event is refused; the window is hidden all the
  // same.
  EXPECT_FALSE(form.close());
  EXPECT_FALSE(form.isVisible());
  form.show();
  TPalette(form).closebutton->click();
  EXPECT_FALSE(form.isVisible());
  // One notice for each step, in order: VisibleTop, close, show, close button. A doubled notice
  // would fail here too.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace quorin
