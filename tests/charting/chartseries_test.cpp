/*
 * Checks how chart series find their value range and how they are painted. The range tests call
 * GetMinMax directly on small charts. The paint tests compute the scales, paint into a
 * RecordingSurface and inspect the recorded operations, whose order is the paint order. Distinct
 * colours identify which series made an operation, and expected pixels come from the chart's own
 * XOfIndex and ValueToY. Scales have to be computed or set before RedrawInto, since the pixel
 * positions depend on them.
 */
#include "charting/chartseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "charting/drawings.h"
#include "charting/recordingsurface.h"

namespace quorin {
namespace {

// Adds a series and fills it from index 0. LastPoint is an index and not a count, so ten values
// give 9 and an empty list gives -1. The returned pointer is used for further setup and is not
// deleted by the tests.
template <class T>
T* WithValues(TChart& chart, std::vector<float> values) {
  auto* s = AddSeries<T>(chart);
  for (std::size_t i = 0; i < values.size(); ++i) s->SetValue(static_cast<int>(i), values[i]);
  s->LastPoint = static_cast<int>(values.size()) - 1;
  return s;
}

TEST(SeriesRange, ValueBarAndPointRanges) {
  // Each kind starts its range differently. A line starts at its first nonzero value, so {0, 0, 5,
  // 0, 3} still reaches down to 0 through the later zero. A bar includes its base 0, so {5, 9, 7}
  // gives 0 to 9. A point series skips every zero, and with nothing left keeps the inverted start
  // range, Min 1e10 and Max -1e10.
  struct Case {
    const char* name;
    int kind;  // 0 line, 1 bar, 2 point
    std::vector<float> values;
    bool limits;
    double min, max;
  };
  const Case cases[] = {
      {"all zero", 0, {0, 0, 0}, false, 0, 0},
      {"leading zeros skipped, later zeros count", 0, {0, 0, 5, 0, 3}, false, 0, 5},
      {"negative line", 0, {-2, -7}, false, -7, -2},
      {"bar from 0 up", 1, {5, 9, 7}, false, 0, 9},
      {"bar from 0 down", 1, {-3, -1}, false, -3, 0},
      {"limit above all values", 0, {1, 2}, true, -20, 100},
      {"point ignores zeros", 2, {0, 4, 0, 2}, false, 2, 4},
      {"point of zeros keeps the start range", 2, {0, 0}, false, 1e10, -1e10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TChart chart;
    // GetMinMax looks only at visible points, so the window has to cover all the values.
    chart.LastVisible = static_cast<int>(c.values.size()) - 1;
    TChartSeries* s = c.kind == 0   ? static_cast<TChartSeries*>(WithValues<TFastLineSeries>(chart, c.values))
                      : c.kind == 1 ? static_cast<TChartSeries*>(WithValues<TBarSeries>(chart, c.values))
                                    : static_cast<TChartSeries*>(WithValues<TPointSeries>(chart, c.values));
    // With ShowLimits the range widens to hold both limits: {1, 2} becomes -20 to 100. The limits
    // are set in every case, which also shows that they are ignored while the flag is off.
    s->ShowLimits = c.limits;
    s->UpperLimit = 100;
    s->LowerLimit = -20;
    TSeriesRange r;
    s->GetMinMax(r);
    EXPECT_EQ(r.Min, c.min);
    EXPECT_EQ(r.Max, c.max);
  }
}

// The window 1 to 4 sees 1, 4, 8, 2, so neither the 9 before it nor the 30 after it may count. The
// reported indexes are those of the series, not offsets into the window. FirstNonZero ignores the
// window and finds index 0.
TEST(SeriesRange, IndexesAndVisibleWindow) {
  TChart chart;
  auto* s = WithValues<TFastLineSeries>(chart, {9, 1, 4, 8, 2, 30});
  chart.FirstVisible = 1;
  chart.LastVisible = 4;
  TSeriesRange r;
  s->GetMinMax(r);
  EXPECT_EQ(r.Max, 8);
  EXPECT_EQ(r.MaxIndex, 3);
  EXPECT_EQ(r.Min, 1);
  EXPECT_EQ(r.MinIndex, 1);
  EXPECT_EQ(s->FirstNonZero(), 0);
}

TEST(SeriesRange, CandleRangeStaysWithinItsPoints) {
  // Arrays hold exactly LastPoint + 1 points; a window past them must not read further.
  std::vector<float> open{10, 11, 12}, high{12, 15, 13}, low{9, 10, 8}, close{11, 12, 10};
  TChart chart;
  chart.LastVisible = 500;
  auto* c = AddSeries<TCandleSeries>(chart);
  // The series only points at these arrays, so the vectors must outlive its use.
  c->Open = open.data();
  c->High = high.data();
  c->Low = low.data();
  c->Close = close.data();
  c->LastPoint = 2;
  TSeriesRange r;
  c->GetMinMax(r);
  EXPECT_EQ(r.Max, 15);
  EXPECT_EQ(r.Min, 8);
  TSeriesRange none;
  // Without the High array no range can be formed, and the result keeps its start value.
  c->High = nullptr;
  c->GetMinMax(none);
  EXPECT_EQ(none.Max, -1e10);
}

TEST(SeriesValues, FirstNonZeroIsBoundByLastPoint) {
  TChart chart;
  auto* s = WithValues<TFastLineSeries>(chart, {0, 0, 0});
  // With nothing but zeros the search stops at LastPoint and returns it, so a line of zeros still
  // has one value to take its range from.
  EXPECT_EQ(s->FirstNonZero(), 2);
  // With LastPoint at -1 the result is 0 and not -1, so it never becomes a negative index.
  s->LastPoint = -1;
  EXPECT_EQ(s->FirstNonZero(), 0);
  s->SetValue(20000, 5);  // ignored, not written past the values
  s->Clear();
  EXPECT_EQ(s->LastPoint, 0);
  EXPECT_EQ(s->ValueAt(1), 0);
}

// ---- painting into a recording surface ----

class SeriesPaint : public testing::Test {
 protected:
  // The plot is 400 - 50 = 350 pixels wide. Ten visible points are spaced 350 / 11, about 31.8
  // pixels, and many expected positions below rest on these numbers. The dates rise by one per
  // point, so a date leads to exactly one index.
  void SetUp() override {
    chart.Width = 400;
    chart.Height = 250;
    chart.RightAxisWidth = 50;
    chart.Font = &font;
    chart.FirstVisible = 0;
    chart.LastVisible = 9;  // 350 / 11 pixels per point
    dates.assign(PointCapacity, 0);
    for (int i = 0; i < PointCapacity; ++i) dates[static_cast<std::size_t>(i)] = 45292 + i;
    chart.Dates = dates.data();
  }
  // Computes the scales anew on each call. Tests that set a scale by hand therefore call
  // RedrawInto themselves, as this helper would overwrite it.
  RecordingSurface Paint() {
    RecordingSurface s(chart.Width, chart.Height);
    chart.ComputeScales();
    chart.RedrawInto(s);
    return s;
  }
  // Gives the position of the first line in that pen colour within the recorded order, or -1.
  // Comparing two positions shows which was painted first; a missing colour has to be ruled out
  // where -1 would pass the comparison.
  static int FirstIndexOf(const RecordingSurface& s, TColor penColour) {
    for (std::size_t i = 0; i < s.Ops.size(); ++i)
      if (s.Ops[i].kind == RecordedOp::opLine && s.Ops[i].penColour == penColour) return static_cast<int>(i);
    return -1;
  }
  TChart chart;
  TFont font;
  std::vector<double> dates;
};

TEST_F(SeriesPaint, ToolsFirstThenAxesThenGroupZeroThenHighestGroupDownToOne) {
  auto* g1 = WithValues<TFastLineSeries>(chart, std::vector<float>(10, 5));
  g1->AxisGroup = 1;
  g1->Colour = 0x000011;
  // Gives group 1 a maximum of 9, different from the 10 of group 0, so the scale check at the end
  // can tell which group was used.
  g1->SetValue(3, 9);
  auto* g0 = WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  g0->Colour = 0x000022;
  auto* g2 = WithValues<TFastLineSeries>(chart, {3, 1, 3, 1, 3, 1, 3, 1, 3, 1});
  g2->AxisGroup = 2000000000;  // a far group number costs nothing
  g2->Colour = 0x000033;
  TDrawing d;
  d.Kind = dkTrendLine;
  d.Units = 1;
  d.Date1 = dates[1];
  d.Date2 = dates[5];
  d.Y1 = 5;
  d.Y2 = 8;
  d.Colour1 = 0x000044;
  AddTool(chart, d);
  chart.TimeframeIndex = 9;
  RecordingSurface s = Paint();
  int tool = FirstIndexOf(s, 0x000044);
  int axisStrip = -1;
  // The axis strip is recognised as the first filled rectangle that starts at the plot's right
  // edge. It splits the tools, painted before it, from the series, painted after it.
  for (std::size_t i = 0; i < s.Ops.size(); ++i)
    if (s.Ops[i].kind == RecordedOp::opFillRect && s.Ops[i].points[0].x == chart.RightEdge()) {
      axisStrip = static_cast<int>(i);
      break;
    }
  ASSERT_NE(tool, -1);
  ASSERT_NE(axisStrip, -1);
  EXPECT_LT(tool, axisStrip);
  int i0 = FirstIndexOf(s, 0x000022), i1 = FirstIndexOf(s, 0x000011), i2 = FirstIndexOf(s, 0x000033);
  EXPECT_GT(i0, axisStrip);
  EXPECT_LT(i0, i2);
  EXPECT_LT(i2, i1);
  // Group 1 becomes the main group although group 0 exists, and the chart's scale is taken from
  // it.
  EXPECT_EQ(chart.MainGroup, 1);
  EXPECT_EQ(chart.Scale.Max, 9);
}

// Eight points from index 2 to 9 make seven segments. The zero at index 4 lies after the first
// nonzero value and counts as real data, so the line dips to it.
TEST_F(SeriesPaint, LineLeavesOutLeadingZerosAndJoinsPoints) {
  auto* l = WithValues<TFastLineSeries>(chart, {0, 0, 2, 4, 0, 4, 2, 2, 2, 2});
  l->Colour = 0x0000AA;
  RecordingSurface s = Paint();
  auto lines = s.LinesIn(0x0000AA);
  ASSERT_EQ(lines.size(), 7u);  // points 2..9
  EXPECT_EQ(lines[0].points[0], (TPoint{chart.XOfIndex(2), chart.ValueToY(l->Scale, 2)}));
  EXPECT_EQ(lines[0].points[1], (TPoint{chart.XOfIndex(3), chart.ValueToY(l->Scale, 4)}));
  EXPECT_EQ(lines[1].points[1].y, chart.ValueToY(l->Scale, 0));  // a later zero is drawn
}

TEST_F(SeriesPaint, LastValueLabelsAtOneHeightAreShiftedThirteenPixels) {
  auto* a = WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 5});
  auto* b = WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 5});
  auto* c = WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 5});
  a->Title = "A";
  b->Title = "B";
  c->Title = "C";
  // One shared group means one scale, so the three equal last values fall on the same pixel row
  // and their labels must collide.
  a->AxisGroup = b->AxisGroup = c->AxisGroup = 1;
  b->Highlight = true;
  RecordingSurface s = Paint();
  int y = chart.ValueToY(a->Scale, 5);
  int half = 6;  // Round(6.5) goes to the even 6
  std::vector<RecordedOp> labels;
  for (auto& op : s.OfKind(RecordedOp::opText))
    if (op.text == "A" || op.text == "B" || op.text == "C") labels.push_back(op);
  ASSERT_EQ(labels.size(), 3u);
  // A meets nothing and stays; B meets A and moves one row; C meets A, moves one row, meets
  // B there and moves a second row: the shift adds up over the passes.
  EXPECT_EQ(labels[0].points[0].y, y - half);
  EXPECT_EQ(labels[1].points[0].y, y + 13 - half);
  EXPECT_EQ(labels[2].points[0].y, y + 26 - half);
  EXPECT_EQ(labels[1].textColour, clRed);
  // LabelRect is the area that mouse hits are tested against. It follows the shifted label and
  // reaches 5 pixels above and below its centre.
  EXPECT_EQ(a->LabelRect.top, y - 5);
  EXPECT_EQ(c->LabelRect.bottom, y + 26 + 5);
  // Row y + 13 is the centre of the second label, so the hit gives series index 1, which is b.
  EXPECT_EQ(chart.SeriesAt(a->LabelRect.left + 1, y + 13), 1);
}

TEST_F(SeriesPaint, CandleBodiesWicksAndUnchangedBars) {
  std::vector<float> open(10, 0), high(10, 0), low(10, 0), close(10, 0);
  auto set = [&](int i, float o, float h, float l, float c) {
    open[i] = o, high[i] = h, low[i] = l, close[i] = c;
  };
  // Every point rises slightly from 10 to 10.5 except those replaced below, which leaves exactly
  // one falling and one unchanged candle to look for.
  for (int i = 0; i < 10; ++i) set(i, 10, 11, 9, 10.5f);
  set(2, 10, 14, 8, 12);  // up
  set(3, 12, 13, 6, 7);   // down
  set(4, 9, 12, 8, 9);    // unchanged
  auto* c = AddSeries<TCandleSeries>(chart);
  c->Open = open.data();
  c->High = high.data();
  c->Low = low.data();
  c->Close = close.data();
  c->LastPoint = 9;
  c->Colour = 0x000001;
  c->UpColour = 0x00FF00;
  c->DownColour = 0x0000FF;
  RecordingSurface s = Paint();
  int w = 11;  // Round(350 / 11 / 3)
  auto y = [&](double v) { return chart.ValueToY(c->Scale, v); };
  auto fills = s.OfKind(RecordedOp::opFillRect);
  // Only point 3 falls, so the first fill in the down colour is its body.
  auto body = std::find_if(fills.begin(), fills.end(), [&](auto& op) { return op.brushColour == 0x0000FF; });
  ASSERT_NE(body, fills.end());
  int x3 = chart.XOfIndex(3);
  // The body spans open 12 to close 7 and reaches w = 11 pixels to each side of the point.
  EXPECT_EQ(body->points[0], (TPoint{x3 - w, y(12)}));
  EXPECT_EQ(body->points[1], (TPoint{x3 + w, y(7)}));
  auto rects = s.OfKind(RecordedOp::opRectangle);
  EXPECT_EQ(rects.size(), 10u - 1);  // every candle body but the unchanged bar is outlined
  auto lines = s.LinesIn(0x000001);
  auto has = [&](TPoint a, TPoint b) {
    return std::any_of(lines.begin(), lines.end(), [&](auto& op) { return op.points[0] == a && op.points[1] == b; });
  };
  // The wicks are two separate lines from the body's edges to the high and the low; they do not
  // run through the body.
  EXPECT_TRUE(has({x3, y(12)}, {x3, y(13)}));  // upper wick
  EXPECT_TRUE(has({x3, y(7)}, {x3, y(6)}));    // lower wick
  int x4 = chart.XOfIndex(4);
  EXPECT_TRUE(has({x4, y(12)}, {x4, y(8)}));          // the unchanged point as a bar
  EXPECT_TRUE(has({x4, y(9)}, {x4 - w, y(9)}));       // its open tick
  // The bodies of the up pass come before those of the down pass.
  EXPECT_EQ(fills.back().brushColour, 0x0000FFu);
}

TEST_F(SeriesPaint, OhlcTicksPutTheOpenLeftAndTheCloseRight) {
  std::vector<float> open(10, 10), high(10, 12), low(10, 8), close(10, 11);
  // Point 5 closes at 9 under its open of 10, the only falling bar among ten.
  close[5] = 9;  // falling
  auto* c = AddSeries<TCandleSeries>(chart);
  c->Candles = false;
  c->Open = open.data();
  c->High = high.data();
  c->Low = low.data();
  c->Close = close.data();
  c->LastPoint = 9;
  c->UpColour = 0x00FF00;
  c->DownColour = 0x0000FF;
  RecordingSurface s = Paint();
  int w = 11;
  auto y = [&](double v) { return chart.ValueToY(c->Scale, v); };
  auto up = s.LinesIn(0x00FF00), down = s.LinesIn(0x0000FF);
  // Each bar takes three lines: the nine rising or equal ones give 27 and the falling one gives 3.
  ASSERT_EQ(up.size(), 27u);
  ASSERT_EQ(down.size(), 3u);
  int x0 = chart.XOfIndex(0), x5 = chart.XOfIndex(5);
  // The tick at the top of the body comes second and the one at the bottom third. In a rising bar
  // the top is the close, in a falling bar the open, so the sides swap between the two while the
  // open stays left.
  EXPECT_EQ(up[1].points[1], (TPoint{x0 + w, y(11)}));  // close tick right at the top
  EXPECT_EQ(up[2].points[1], (TPoint{x0 - w, y(10)}));  // open tick left at the bottom
  EXPECT_EQ(down[1].points[1], (TPoint{x5 - w, y(10)}));  // open at the top, left
  EXPECT_EQ(down[2].points[1], (TPoint{x5 + w, y(9)}));   // close at the bottom, right
}

TEST_F(SeriesPaint, CandlesWithAMissingArrayDrawNothing) {
  std::vector<float> a(10, 5);
  auto* c = AddSeries<TCandleSeries>(chart);
  c->Open = c->High = c->Low = a.data();
  c->LastPoint = 9;
  c->Colour = c->UpColour = c->DownColour = 0x123456;
  // The scale is filled in by hand and RedrawInto is called directly, so drawing is possible and
  // the missing Close array is what keeps the surface empty.
  chart.Scale = {10, 0, &chart, false};
  RecordingSurface s(chart.Width, chart.Height);
  chart.RedrawInto(s);
  EXPECT_TRUE(s.LinesIn(0x123456).empty());
  EXPECT_TRUE(s.OfKind(RecordedOp::opRectangle).empty());
}

TEST_F(SeriesPaint, VolumeBarsByDirectionAndNothingWithoutPriceBars) {
  // Comparing close with open gives 4 unchanged points (0, 3, 6, 9), 3 rising (1, 4, 7) and 3
  // falling (2, 5, 8). The counts below follow from this.
  std::vector<float> open{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, close{1, 3, 2, 4, 6, 5, 7, 9, 8, 10};
  auto* v = WithValues<TVolumeSeries>(chart, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
  v->Colour = 0x000005;
  v->UpColour = 0x000006;
  v->DownColour = 0x000007;
  // Painted before OpenRef and CloseRef are set: without prices no direction can be told, so no
  // bar appears.
  RecordingSurface none = Paint();
  EXPECT_TRUE(none.LinesIn(0x000005).empty());
  EXPECT_TRUE(none.LinesIn(0x000006).empty());
  v->OpenRef = open.data();
  v->CloseRef = close.data();
  RecordingSurface s = Paint();
  EXPECT_EQ(s.LinesIn(0x000005).size(), 4u);
  EXPECT_EQ(s.LinesIn(0x000006).size(), 3u);
  auto down = s.LinesIn(0x000007);
  ASSERT_EQ(down.size(), 3u);
  // The first falling point is index 2 with volume 300, and its bar runs from the zero line up to
  // that value.
  EXPECT_EQ(down[0].points[0], (TPoint{chart.XOfIndex(2), chart.ValueToY(v->Scale, 0)}));
  EXPECT_EQ(down[0].points[1], (TPoint{chart.XOfIndex(2), chart.ValueToY(v->Scale, 300)}));
  // The bars are painted in three passes by direction: unchanged, rising, falling.
  EXPECT_EQ(FirstIndexOf(s, 0x000005) < FirstIndexOf(s, 0x000006), true);
  EXPECT_EQ(FirstIndexOf(s, 0x000006) < FirstIndexOf(s, 0x000007), true);
}

TEST_F(SeriesPaint, HorizontalBarRowsFillThePlotFromTheTop) {
  chart.Height = 263;  // PlotTop 13, PlotBottom 263 without date labels: 250 pixels
  std::vector<float> values(51, 0);
  for (int i = 0; i <= 50; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(i);
  auto* h = WithValues<THorizBarSeries>(chart, values);
  h->Colour = 0x00AA00;
  auto* price = WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  (void)price;
  chart.Dates = nullptr;
  RecordingSurface s = Paint();
  auto rows = s.OfKind(RecordedOp::opRectangle);
  // Row i shows values[50 - i] as a percentage of the plot width. Row 0 holds 50, so it is 350 *
  // 50 / 100 = 175 pixels wide; row 50 holds 0 and has no width. Each row is 5 pixels high, so row
  // 0 covers 13 to 18.
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(chart.PlotHeight(), 250);
  EXPECT_EQ(rows[0].points[0], (TPoint{0, 13}));
  EXPECT_EQ(rows[0].points[1], (TPoint{175, 18}));  // the last value, 50 %, is the top row
  EXPECT_EQ(rows[1].points[0].y, 18);
  EXPECT_EQ(rows[1].points[1].x, PixelRound(350 * 49 / 100.0));
  EXPECT_EQ(rows[50].points[1], (TPoint{0, 13 + 5 * 51}));
  EXPECT_EQ(rows[0].brushColour, 0x00AA00u);
  EXPECT_EQ(rows[0].penColour, clBlack);
}

TEST_F(SeriesPaint, PointColoursFollowTheBands) {
  std::vector<float> upper(10, 6), lower(10, 3);
  // Against the bands 6 and 3, value 7 lies above, 5 between and 2 below, which picks AboveColour,
  // Colour and BelowColour. The zeros are not drawn, so three ellipses remain.
  auto* p = WithValues<TPointSeries>(chart, {0, 7, 5, 2, 0, 0, 0, 0, 0, 0});
  p->PenWidth = 6;
  p->Colour = 0x000010;
  p->AboveColour = 0x000020;
  p->BelowColour = 0x000030;
  p->UpperRef = upper.data();
  p->LowerRef = lower.data();
  p->Filled = true;
  auto* line = WithValues<TFastLineSeries>(chart, {1, 9, 1, 9, 1, 9, 1, 9, 1, 1});
  line->AxisGroup = 1;
  p->AxisGroup = 1;
  RecordingSurface s = Paint();
  auto e = s.OfKind(RecordedOp::opEllipse);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].brushColour, 0x000020u);
  EXPECT_EQ(e[1].brushColour, 0x000010u);
  EXPECT_EQ(e[2].brushColour, 0x000030u);
  // The band colours only the inside; the outline keeps the series colour.
  EXPECT_EQ(e[0].penColour, 0x000010u);
  int x = chart.XOfIndex(1), y = chart.ValueToY(p->Scale, 7);
  // The circle's radius is half the pen width, 6 / 2 = 3.
  EXPECT_EQ(e[0].points[0], (TPoint{x - 3, y - 3}));
  EXPECT_EQ(e[0].points[1], (TPoint{x + 3, y + 3}));
}

TEST_F(SeriesPaint, LimitLinesAcrossThePlot) {
  auto* l = WithValues<TFastLineSeries>(chart, {10, 20, 30, 40, 50, 60, 70, 80, 90, 50});
  l->ShowLimits = true;
  l->UpperLimit = 80;
  l->LowerLimit = 20;
  l->LimitColour = 0x00ABCD;
  RecordingSurface s = Paint();
  auto lines = s.LinesIn(0x00ABCD);
  ASSERT_EQ(lines.size(), 2u);
  // The upper limit is drawn first, and each line spans the full plot width whatever points are
  // visible.
  EXPECT_EQ(lines[0].points[0], (TPoint{0, chart.ValueToY(l->Scale, 80)}));
  EXPECT_EQ(lines[0].points[1], (TPoint{chart.PlotWidth(), chart.ValueToY(l->Scale, 80)}));
  EXPECT_EQ(lines[0].penWidth, 2);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The unnamed namespace is reopened within the same source file, so the SeriesPaint fixture is
// still in reach. The candles have a title but take their prices from arrays and hold no values of
// their own, so there is no last value to label.
TEST_F(SeriesPaint, SeriesWithoutValuesGetNoLabelAndWindowsPastTheDataStayInside) {
  std::vector<float> open(10, 10), high(10, 12), low(10, 8), close(10, 11);
  auto* c = AddSeries<TCandleSeries>(chart);
  c->Open = open.data();
  c->High = high.data();
  c->Low = low.data();
  c->Close = close.data();
  c->LastPoint = 9;
  c->Title = "Candles";
  auto* l = WithValues<TFastLineSeries>(chart, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  l->Colour = 0x0000AB;
  chart.FirstVisible = -50;
  chart.LastVisible = 20000;
  RecordingSurface s = Paint();
  for (auto& op : s.OfKind(RecordedOp::opText)) EXPECT_NE(op.text, "Candles");
  EXPECT_EQ(s.LinesIn(0x0000AB).size(), 9u);  // points 0..9 only
  EXPECT_EQ(s.LinesIn(0x0000AB).back().points[1].x, chart.XOfIndex(9));
}

TEST_F(SeriesPaint, PaintNeedsPaintEnabledAVisibleControlAndNoRunningPaint) {
  WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  chart.ComputeScales();
  int made = 0, shown = 0;
  // Counts the surfaces created, which shows whether a paint really started. OnPresent counts how
  // often a finished surface is handed over.
  chart.SurfaceFactory = [&](int w, int h) {
    ++made;
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 250);
    return std::make_unique<RecordingSurface>(w, h);
  };
  chart.OnPresent = [&](Surface& s) {
    ++shown;
    // The cast relies on the factory above returning a RecordingSurface. Finding operations
    // already recorded shows that presenting comes after drawing.
    EXPECT_GT(static_cast<RecordingSurface&>(s).Ops.size(), 10u);
    // A repaint asked for while one runs does nothing.
    chart.Redraw();
  };
  // This is the chart's own Paint, not the fixture's helper. Painting is still disabled, so not
  // even a surface is made.
  chart.Paint();
  EXPECT_EQ(made, 0);
  chart.PaintEnabled = true;
  chart.Paint();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(shown, 1);
  // The surface lasts for one paint only, and the chart keeps no pointer to it afterwards.
  EXPECT_EQ(chart.Surface_, nullptr);
  chart.Visible = false;
  chart.Paint();
  EXPECT_EQ(made, 1);
}

TEST_F(SeriesPaint, AnErrorInTheSeriesPassKeepsWhatWasDrawn) {
  auto* a = WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  a->Colour = 0x000101;
  auto* b = WithValues<TFastLineSeries>(chart, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  b->Colour = 0x000202;
  chart.ComputeScales();
  // The scale is changed after ComputeScales, and RedrawInto is called directly so that it is not
  // computed again.
  b->Scale.Max = 1e300;  // maps to no pixel: the series pass stops at b
  b->Scale.Min = -1e300;
  b->SetValue(3, 1e300);
  RecordingSurface s(chart.Width, chart.Height);
  chart.RedrawInto(s);
  // Series a was added first and is complete with nine segments, while b breaks off early. The
  // error does not leave RedrawInto, and the surface pointer is cleared all the same.
  EXPECT_EQ(s.LinesIn(0x000101).size(), 9u);
  EXPECT_LT(s.LinesIn(0x000202).size(), 9u);
  EXPECT_EQ(chart.Surface_, nullptr);
}

}  // namespace
}  // namespace quorin
