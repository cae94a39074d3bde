/*
 * Checks how the drawing-style controls, the default drawing and the shared drawing font are kept
 * in step. ApplyDrawStyle carries control values into the two globals and then notifies the chart
 * through a hook, while DrawStyleOf goes the other way, from a stored drawing to the controls. The
 * remaining tests cover picker selection, the font size list and the start-up font. Because all of
 * this works on globals, the fixture saves them first and restores them after each test.
 */
#include "charting/drawtool.h"

#include <gtest/gtest.h>

#include "market_data/settings.h"

namespace quorin {
namespace {

class DrawToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDrawing_ = DefaultDrawing;
    savedFont_ = DrawFont;
    savedHooks_ = SettingsHooks;
    DefaultDrawing = TDrawing{};
    // The hook reads the member when it is called, so a test can switch readiness at any time by
    // setting ready.
    SettingsHooks.ProgramReady = [this] { return ready; };
  }
  void TearDown() override {
    DefaultDrawing = savedDrawing_;
    DrawFont = savedFont_;
    SettingsHooks = savedHooks_;
    // Tests bind lambdas that refer to their local counters, so the hook must be emptied before
    // the next test could call it.
    OnApplyDrawingStyle = nullptr;
  }
  TDrawStyleControls Controls() {
    TDrawStyleControls c;
    c.Colour1 = 0x0000FF;
    c.Colour2 = 0x00FF00;
    c.BrushStyle = 6;
    c.PenStyle = 2;
    // The list index is one less than the width: index 0 is width 1.
    c.PenWidthIndex = 0;
    c.FontColor = 0xFF0000;
    c.FontName = "DejaVu Sans";
    c.FontSizeText = "14";
    c.Bold = true;
    c.Underline = true;
    return c;
  }
  bool ready = true;

 private:
  TDrawing savedDrawing_;
  TFont savedFont_;
  TSettingsHooks savedHooks_;
};

TEST_F(DrawToolTest, StyleChangeWritesTheDefaultDrawingAndTheFont) {
  int applied = 0;
  OnApplyDrawingStyle = [&] { ++applied; };
  ASSERT_TRUE(ApplyDrawStyle(Controls()));
  EXPECT_EQ(DefaultDrawing.Colour1, 0x0000FFu);
  EXPECT_EQ(DefaultDrawing.Colour2, 0x00FF00u);
  EXPECT_EQ(DefaultDrawing.BrushStyle, 6);
  EXPECT_EQ(DefaultDrawing.PenStyle, 2);
  EXPECT_EQ(DefaultDrawing.PenWidth, 1);
  EXPECT_EQ(DrawFont.Name, "DejaVu Sans");
  EXPECT_EQ(DrawFont.Size, 14);
  EXPECT_EQ(DrawFont.Style, fsBold | fsUnderline);
  EXPECT_EQ(DrawFont.Color, 0xFF0000u);
  // The drawing holds the font as text, so it must match the font built from the same controls.
  EXPECT_EQ(DefaultDrawing.FontText, FontToString(DrawFont));
  EXPECT_EQ(applied, 1);
}

TEST_F(DrawToolTest, NothingChangesBeforeTheProgramIsReady) {
  ready = false;
  TDrawing before = DefaultDrawing;
  EXPECT_FALSE(ApplyDrawStyle(Controls()));
  EXPECT_EQ(DefaultDrawing, before);
}

TEST_F(DrawToolTest, SizeThatIsNoNumberStopsAfterTheColours) {
  int applied = 0;
  OnApplyDrawingStyle = [&] { ++applied; };
  TDrawStyleControls c = Controls();
  c.FontSizeText = "12x";
  DrawFont.Size = 9;
  // The size is converted after the colours are stored but before the font text and the
  // notification, so an exception leaves a partial change: new colours, the old size 9, no font
  // text and no call.
  EXPECT_THROW(ApplyDrawStyle(c), EConvertError);
  EXPECT_EQ(DefaultDrawing.Colour1, 0x0000FFu);  // written before the size
  EXPECT_EQ(DrawFont.Color, 0xFF0000u);
  EXPECT_EQ(DrawFont.Size, 9);
  EXPECT_TRUE(DefaultDrawing.FontText.empty());
  EXPECT_EQ(applied, 0);
}

TEST_F(DrawToolTest, ShowingAStoredStyleFillsEveryControlAndChangesNoDrawing) {
  TDrawing stored;
  stored.Colour1 = 0x7F007F;
  stored.Colour2 = 0x9F9F9F;
  stored.BrushStyle = 3;
  stored.PenStyle = 4;
  stored.PenWidth = 5;
  TFont f{"DejaVu Sans", 11, fsItalic | fsStrikeOut, 0x00007F};
  stored.FontText = FontToString(f);
  TDrawing before = DefaultDrawing;
  TDrawStyleControls c;
  // Besides filling the controls, a successful call also loads the stored font into DrawFont;
  // DefaultDrawing is left as it was.
  ASSERT_TRUE(DrawStyleOf(stored, {"Arial", "DejaVu Sans"}, c));
  EXPECT_EQ(c.Colour1, stored.Colour1);
  EXPECT_EQ(c.Colour2, stored.Colour2);
  EXPECT_EQ(c.BrushStyle, 3);
  EXPECT_EQ(c.PenStyle, 4);
  EXPECT_EQ(c.PenWidthIndex, 4);
  EXPECT_EQ(c.FontColor, 0x00007Fu);
  EXPECT_EQ(c.FontName, "DejaVu Sans");
  EXPECT_EQ(c.FontSizeText, "11");
  EXPECT_TRUE(c.Italic && c.Strike);
  EXPECT_FALSE(c.Bold || c.Underline);
  EXPECT_EQ(DrawFont, f);
  EXPECT_EQ(DefaultDrawing, before);
  // A font missing from the list leaves the name picker without a selection.
  ASSERT_TRUE(DrawStyleOf(stored, {"Arial"}, c));
  EXPECT_EQ(c.FontName, "");
  // A font text that does not parse leaves font and controls alone.
  TDrawStyleControls kept = c;
  TFont fontBefore = DrawFont;
  stored.FontText = "garbage";
  EXPECT_FALSE(DrawStyleOf(stored, {"Arial"}, c));
  EXPECT_EQ(c, kept);
  EXPECT_EQ(DrawFont, fontBefore);
}

// A number outside the picker's range keeps the current item, here 3. Brush styles 0 to 7 are
// selectable; pen style 6 clears the selection with -1, while pen style 7 already keeps the item.
TEST_F(DrawToolTest, PickerSelectionRules) {
  struct Case {
    int style, brushItem, penItem;
  };
  for (Case k : {Case{0, 0, 0}, Case{5, 5, 5}, Case{6, 6, -1}, Case{7, 7, 3}, Case{8, 3, 3}, Case{-1, 3, 3}}) {
    SCOPED_TRACE(k.style);
    EXPECT_EQ(SelectBrushStyleItem(3, k.style), k.brushItem);
    EXPECT_EQ(SelectPenStyleItem(3, k.style), k.penItem);
  }
  EXPECT_TRUE(PenStyleShown(0));
  EXPECT_FALSE(PenStyleShown(1));
  EXPECT_FALSE(PenStyleShown(9));
}

TEST_F(DrawToolTest, FontSizeLists) {
  // With true as first argument the given sizes are ignored: neither 7 nor 300 appears among the
  // 16 standard ones.
  std::vector<std::string> tt = FontSizeItems(true, {7, 300});
  ASSERT_EQ(tt.size(), 16u);
  EXPECT_EQ(tt.front(), "8");
  EXPECT_EQ(tt.back(), "72");
  // Otherwise the given sizes are used, without repeats and in numeric order; as text, "10" would
  // come before "8".
  EXPECT_EQ(FontSizeItems(false, {12, 8, 10, 8, 24, 10}), (std::vector<std::string>{"8", "10", "12", "24"}));
}

TEST_F(DrawToolTest, CreationTakesTheStoredFontOrTheDefault) {
  DefaultDrawing.FontText = "";
  // An empty font text gives the default font and is itself filled in, so later readers find a
  // usable text.
  InitDrawFont();
  EXPECT_EQ(DrawFont, TFont{});
  EXPECT_EQ(DefaultDrawing.FontText, FontToString(TFont{}));
  TFont f{"DejaVu Serif", 16, fsBold, 0x0000FF};
  DefaultDrawing.FontText = FontToString(f);
  InitDrawFont();
  EXPECT_EQ(DrawFont, f);
  DefaultDrawing.FontText = "not a font";
  InitDrawFont();
  EXPECT_EQ(DrawFont, TFont{});
}

}  // namespace
}  // namespace quorin
