/*
 * Checks a pie chart by the operations it records on a surface and by the clicks it answers,
 * without real pixels. Slices fills the pie, Paint scales and draws it, and the tests read back
 * ellipses, polygons, lines and texts. Drawing also leaves the centre, radius and end angles in
 * the series, and later clicks are measured against them, so the click tests paint first or set
 * the geometry by hand.
 */
#include "charting/pieseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "charting/recordingsurface.h"

namespace quorin {
namespace {

class PieTest : public testing::Test {
 protected:
  void SetUp() override {
    chart.Width = 200;
    chart.Height = 200;  // centre (100, 100), radius 95
    pie = AddSeries<TPieSeries>(chart);
    pie->Colour = 0x000001;
  }
  // Replaces the whole content and names the slices S0, S1 and so on. Colours are left to the
  // series, whose palette starts over after Clear.
  void Slices(std::initializer_list<float> values) {
    pie->Clear();
    int n = 0;
    for (float v : values) {
      TPieSlice s;
      s.Name = "S" + std::to_string(n++);
      s.Value = v;
      pie->AddSlice(s);
    }
  }
  RecordingSurface Paint() {
    RecordingSurface s(chart.Width, chart.Height);
    chart.ComputeScales();
    chart.RedrawInto(s);
    return s;
  }
  // Brush colour tells the slices apart only while a pie has at most six of them, because the
  // seventh repeats the first colour.
  std::vector<RecordedOp> PolygonsIn(const RecordingSurface& s, TColor c) {
    std::vector<RecordedOp> r;
    for (auto& op : s.OfKind(RecordedOp::opPolygon))
      if (op.brushColour == c) r.push_back(op);
    return r;
  }
  TChart chart;
  TPieSeries* pie = nullptr;
};

TEST_F(PieTest, AutoColoursCycleThroughThePalette) {
  Slices({1, 1, 1, 1, 1, 1, 1});
  const TColor expected[] = {0x000080, 0x008080, 0x808080, 0xFF00FF, 0xFF0000, 0x800080, 0x000080};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(pie->Slices[static_cast<std::size_t>(i)].Colour, expected[i]);
  pie->Clear();
  Slices({1});
  EXPECT_EQ(pie->Slices[0].Colour, 0x000080u);
  EXPECT_EQ(pie->SelectedSlice, -1);
  EXPECT_EQ(pie->PenWidth, 2);
  EXPECT_EQ(pie->RadiusPercent, 95);
}

TEST_F(PieTest, WholePieIsACircleWithoutSeparator) {
  Slices({5});
  RecordingSurface s = Paint();  // the chart is empty: only the centred pie draws
  EXPECT_EQ(pie->Radius, 95);
  EXPECT_EQ(pie->CentreX, 100);
  auto ellipses = s.OfKind(RecordedOp::opEllipse);
  ASSERT_EQ(ellipses.size(), 2u);  // the filled circle and the outline
  EXPECT_EQ(ellipses[0].brushColour, 0x000080u);
  EXPECT_EQ(ellipses[0].penStyle, psClear);
  EXPECT_EQ(ellipses[1].brushStyle, bsClear);
  // The box follows from centre and radius: 100 - 95 = 5 and 100 + 95 = 195.
  EXPECT_EQ(ellipses[1].points[0], (TPoint{5, 5}));
  EXPECT_EQ(ellipses[1].points[1], (TPoint{195, 195}));
  EXPECT_TRUE(s.LinesIn(0x000001).empty());
  EXPECT_TRUE(s.OfKind(RecordedOp::opPolygon).empty());
}

TEST_F(PieTest, HalfSlicesAreFilledOnTheirOwnSides) {
  Slices({50, 50});
  RecordingSurface s = Paint();
  auto right = PolygonsIn(s, 0x000080), left = PolygonsIn(s, 0x008080);
  ASSERT_EQ(right.size(), 32u);  // the centre triangle and 31 arc triangles
  ASSERT_EQ(left.size(), 32u);
  for (auto& op : right)
    for (TPoint p : op.points) EXPECT_GE(p.x, 100);
  for (auto& op : left)
    for (TPoint p : op.points) EXPECT_LE(p.x, 100);
  // Both halves reach the far side of the circle.
  auto maxX = [](const std::vector<RecordedOp>& ops) {
    int m = -1000;
    for (auto& op : ops)
      for (TPoint p : op.points) m = std::max(m, p.x);
    return m;
  };
  EXPECT_EQ(maxX(right), 195);
  // Angles are in radians. The last slice has to end on exactly the float value of a full turn, so
  // that no gap is left before 12 o'clock.
  EXPECT_EQ(pie->Slices[1].EndAngle, static_cast<float>(2 * std::numbers::pi));
}

TEST_F(PieTest, LargeSlicesGoThroughTheirQuarterPoints) {
  Slices({70, 30});
  RecordingSurface s = Paint();
  auto big = PolygonsIn(s, 0x000080);
  // 70 % is 252 degrees. Two centre triangles and two runs of 31 arc triangles cover the first 180
  // degrees; the remaining 72 take one more centre triangle and 31 arc triangles, 96 in all.
  ASSERT_EQ(big.size(), 2u + 31 + 31 + 1 + 31);
  // (P1, centre, P2): 12 o'clock, centre, 3 o'clock.
  EXPECT_EQ(big[0].points, (std::vector<TPoint>{{100, 5}, {100, 100}, {195, 100}}));
  EXPECT_EQ(big[1].points, (std::vector<TPoint>{{100, 195}, {100, 100}, {195, 100}}));
  EXPECT_EQ(PolygonsIn(s, 0x008080).size(), 32u);
  // Separators from the centre to each slice's end.
  auto lines = s.LinesIn(0x000001);
  // One separator per slice. The second slice ends after the full turn, so its line runs up to 12
  // o'clock at (100, 5).
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].points[0], (TPoint{100, 100}));
  EXPECT_EQ(lines[1].points[1], (TPoint{100, 5}));
  EXPECT_EQ(lines[0].penWidth, 2);
}

TEST_F(PieTest, ZeroSlicesAreSkippedButKeepTheirPlace) {
  Slices({1, 0, 1});
  pie->ShowValues = true;
  pie->Slices[1].Name = "";
  RecordingSurface s = Paint();
  auto texts = s.OfKind(RecordedOp::opText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "S0: 1.00");
  EXPECT_EQ(texts[0].textBackground, 0x000080u);
  // 0x008080 is the second palette colour, the one the zero slice holds.
  EXPECT_TRUE(PolygonsIn(s, 0x008080).empty());
  std::vector<int> clicked;
  pie->OnSliceClick = [&](TChart&, TMouseButton, TShiftState, int, int, int index) { clicked.push_back(index); };
  chart.MouseUp(TMouseButton::mbLeft, 0, 150, 120);  // right half
  chart.MouseUp(TMouseButton::mbLeft, 0, 50, 120);   // left half
  // The left half reports index 2, not 1: the skipped slice still counts in the numbering.
  EXPECT_EQ(clicked, (std::vector<int>{0, 2}));
  EXPECT_EQ(pie->SelectedSlice, 2);
}

TEST_F(PieTest, ClickAnglesRunClockwiseFromTwelve) {
  Slices({1, 1, 1, 1});
  // Sets the end angles that MouseUp compares the click with.
  Paint();
  struct Case {
    int x, y, slice;
  };
  // Just past 3, 6, 9 and 12 o'clock.
  for (Case c : {Case{150, 90, 0}, Case{160, 101, 1}, Case{90, 160, 2}, Case{40, 101, 2}, Case{50, 110, 2},
                 Case{90, 40, 3}, Case{110, 40, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // -2 is not a value the callback reports, since a miss gives -1, so a callback that never ran
    // shows up.
    int got = -2;
    pie->OnSliceClick = [&](TChart&, TMouseButton, TShiftState, int, int, int index) { got = index; };
    // Three cases in a row hit slice 2, and a click on a selected slice clears it, so each case
    // starts without a selection.
    pie->SelectedSlice = -1;
    EXPECT_TRUE(pie->MouseUp(TMouseButton::mbLeft, 0, c.x, c.y));
    EXPECT_EQ(got, c.slice);
    EXPECT_EQ(pie->SelectedSlice, c.slice);
  }
}

TEST_F(PieTest, RightClicksSecondClicksAndClicksOutsideTheCircle) {
  Slices({1, 1});
  Paint();
  std::vector<int> clicked;
  int invalidated = 0;
  chart.OnInvalidate = [&] { ++invalidated; };
  pie->OnSliceClick = [&](TChart&, TMouseButton, TShiftState, int, int, int index) { clicked.push_back(index); };
  EXPECT_TRUE(pie->MouseUp(TMouseButton::mbRight, 0, 150, 100));
  EXPECT_EQ(pie->SelectedSlice, -1);
  EXPECT_TRUE(pie->MouseUp(TMouseButton::mbLeft, 0, 150, 100));
  EXPECT_EQ(pie->SelectedSlice, 0);
  EXPECT_TRUE(pie->MouseUp(TMouseButton::mbLeft, 0, 150, 100));
  EXPECT_EQ(pie->SelectedSlice, -1);  // a second click on the selected slice clears it
  EXPECT_FALSE(pie->MouseUp(TMouseButton::mbLeft, 0, 6, 6));  // in the square, outside the circle
  EXPECT_FALSE(pie->MouseUp(TMouseButton::mbLeft, 0, 195, 100));  // right edge not in the square
  // The right click reports its slice without selecting it. The corner click reports -1, and the
  // click on column 195 reports nothing.
  EXPECT_EQ(clicked, (std::vector<int>{0, 0, 0, -1}));
  EXPECT_EQ(invalidated, 1);  // a cleared selection shows at the next repaint
}

TEST_F(PieTest, HitBeforeAnyDrawStaysWithinTheSlices) {
  Slices({1, 2, 3});
  pie->CentreX = pie->CentreY = 100;
  pie->Radius = 95;  // no end angles yet
  int got = -2;
  pie->OnSliceClick = [&](TChart&, TMouseButton, TShiftState, int, int, int index) { got = index; };
  pie->MouseUp(TMouseButton::mbLeft, 0, 50, 100);
  // The click is at 9 o'clock. With no end angle to stop the search it must settle on the last
  // index, 2, and not run on to 3.
  EXPECT_EQ(got, 2);
}

TEST_F(PieTest, GetMinMaxIsZero) {
  TSeriesRange r;
  pie->GetMinMax(r);
  EXPECT_EQ(r.Min, 0);
  EXPECT_EQ(r.Max, 0);
}

}  // namespace
}  // namespace quorin
