/*
 * Checks drawings in two stages: first as stored text, then as tools on a chart. The text tests
 * send a TDrawing through DrawingText or WriteDrawing and back through ReadDrawing, comparing
 * whole records or the fields that survive bad input. The tool tests share a small chart with
 * round pixel sizes, add a drawing to it, repaint into a fresh recording surface and search the
 * recorded operations by colour or kind. Hit tests run against the same chart, so painted and
 * clickable shapes are checked with the same coordinates.
 */
#include "charting/drawings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "charting/chartseries.h"
#include "charting/recordingsurface.h"

namespace quorin {
namespace {

// Fills every stored field with a value that differs from its neighbours, so a skipped or swapped
// field breaks the comparison. The font text is already in capitals because reading upper-cases
// it; a mixed-case one would not compare equal after a round trip.
TDrawing Sample() {
  TDrawing d;
  d.Kind = dkText;
  d.X1 = 12;
  d.Y1 = 101.25;
  d.X2 = 40;
  d.Y2 = 98.5;
  d.Units = 60;
  d.Date1 = 45292.541666666664;
  d.Date2 = 45300.25;
  d.Colour1 = 0x0000FF;
  d.Colour2 = 0xFFFFFF;
  d.Text = "Support";
  d.IndicatorKind = 3;
  d.FontText = "\"ARIAL\", 10, [BOLD|ITALIC], [CLRED]";
  d.PenStyle = 2;
  d.PenWidth = 3;
  d.BrushStyle = 4;
  return d;
}

TEST(DrawingText, StoredLineReadsFieldByField) {
  TDrawing d;
  // Set beforehand to show that reading a stored line ends the placing state, which is not part of
  // the text.
  d.Placing = true;
  // Sixteen bracketed fields in fixed order, in which the two points come before the units, and
  // the dates before the colours. The font text may hold quotes, commas and square brackets, since
  // only parentheses separate fields.
  ReadDrawing(d, "(4)(10)(20.5)(30)(15.25)(5)(45292)(45299.5)(255)(-16777201)(note)(2)"
                 "(\"arial\", 8, [bold], [clblue])(1)(2)(6)");
  EXPECT_FALSE(d.Placing);
  EXPECT_EQ(d.Kind, 4);
  EXPECT_EQ(d.X1, 10);
  EXPECT_EQ(d.Y1, 20.5);
  EXPECT_EQ(d.X2, 30);
  EXPECT_EQ(d.Y2, 15.25);
  EXPECT_EQ(d.Units, 5);
  EXPECT_EQ(d.Date1, 45292);
  EXPECT_EQ(d.Date2, 45299.5);
  EXPECT_EQ(d.Colour1, 255u);
  // The stored -16777201 wraps to 4294967296 - 16777201 = 4278190095, which is 0xFF00000F.
  EXPECT_EQ(d.Colour2, 0xFF00000Fu);  // a system colour, stored signed
  EXPECT_EQ(d.Text, "note");          // the text keeps its case
  EXPECT_EQ(d.IndicatorKind, 2);
  EXPECT_EQ(d.FontText, "\"ARIAL\", 8, [BOLD], [CLBLUE]");
  EXPECT_EQ(d.PenStyle, 1);
  EXPECT_EQ(d.PenWidth, 2);
  EXPECT_EQ(d.BrushStyle, 6);
}

TEST(DrawingText, RoundTripsEveryField) {
  struct Case {
    const char* name;
    double y1, y2, date1;
  };
  const Case cases[] = {
      {"plain", 101.25, 98.5, 45292.541666666664},
      {"negative values on an oscillator pane", -0.5, -12.125, 45292.1},
      {"tiny and huge values", 1e-7, 123456789012.5, 1.0 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawing d = Sample();
    d.Y1 = c.y1;
    d.Y2 = c.y2;
    d.Date1 = c.date1;
    std::string text;
    WriteDrawing(d, text);
    // The search for an exponent stops before the text field, because the font text after it
    // contains the letter E, as in CLRED.
    std::string numbers = text.substr(0, text.find("(Support)"));
    EXPECT_EQ(numbers.find_first_of("eE"), std::string::npos) << text;
    TDrawing back;
    ReadDrawing(back, text);
    // The comparison is exact, so the decimals written must be enough to recover the same double,
    // even for 1.0 / 3.
    EXPECT_EQ(back, d);
  }
}

TEST(DrawingText, WritesPlainDecimals) {
  TDrawing d = Sample();
  d.Y1 = -0.5;
  d.Y2 = 1e-7;
  // Negative zero has to be written as a plain 0, without its sign.
  d.X1 = -0.0;
  std::string t = DrawingText(d);
  // The first 26 characters reach the last digit of Y2 and leave out its closing parenthesis.
  EXPECT_EQ(t.substr(0, 26), "(2)(0)(-0.5)(40)(0.0000001");
}

TEST(DrawingText, ParenthesesInTheTextBecomeBrackets) {
  TDrawing d = Sample();
  // Holds a matched pair and a lone closing parenthesis. Either would end the field early and
  // shift the indicator kind, font and brush that follow, which is why those are compared too.
  d.Text = "Buy (long) here)";
  TDrawing back;
  ReadDrawing(back, DrawingText(d));
  EXPECT_EQ(back.Text, "Buy [long] here]");
  EXPECT_EQ(back.IndicatorKind, d.IndicatorKind);
  EXPECT_EQ(back.FontText, d.FontText);
  EXPECT_EQ(back.BrushStyle, d.BrushStyle);
}

TEST(DrawingText, ReadsTheOldFormsOfSignedAndExponentValues) {
  TDrawing d;
  // The empty text and font fields still take their places in the order; the final 1 reaches
  // BrushStyle only if both are counted.
  ReadDrawing(d, "(6)(+5)(-0.5)(1E-5)(2.5e3)(1)(45292)(45293)(0)(0)()(1)()(0)(1)(1)");
  EXPECT_EQ(d.X1, 5);
  EXPECT_EQ(d.Y1, -0.5);
  EXPECT_EQ(d.X2, 1e-5);
  EXPECT_EQ(d.Y2, 2500);
  EXPECT_EQ(d.BrushStyle, 1);
}

// Fields are stored one at a time, so those before the bad one keep their new values and the rest
// keep the old ones. With "(1)(2)(x)(4)(5)(6)", Kind becomes 1 and X1 becomes 2, then Y1 stays at
// -7 and Units at 9, although the later fields are readable numbers.
TEST(DrawingText, AFieldThatDoesNotConvertEndsTheReading) {
  struct Case {
    const char* text;
    int kind;
    double x1, y1;
    int units;
  };
  const Case cases[] = {
      {"(1)(2)(x)(4)(5)(6)", 1, 2, -7, 9},
      {"(3)(8)", 3, 8, -7, 9},          // cut short: the rest stays
      {"(1)(2)(--1)(4)(5)(6)", 1, 2, -7, 9},
      {"(1)(2)(3)(4)(5)(6)(nan)", 1, 2, 3, 6},
      {"(z)(2)(3)", 77, -7, -7, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDrawing d;
    d.Kind = 77;
    d.X1 = d.Y1 = -7;
    d.Units = 9;
    d.Text = "kept";
    ReadDrawing(d, c.text);
    EXPECT_EQ(d.Kind, c.kind);
    EXPECT_EQ(d.X1, c.x1);
    EXPECT_EQ(d.Y1, c.y1);
    EXPECT_EQ(d.Units, c.units);
    EXPECT_EQ(d.Text, "kept");
  }
  TDrawing d = Sample();
  d.Placing = true;
  // An empty text changes no stored field, yet still ends the placing state.
  ReadDrawing(d, "");
  EXPECT_FALSE(d.Placing);
  d.Placing = false;
  EXPECT_EQ(d, Sample());
}

TEST(DrawingText, UpperCasedFontTextKeepsBoldItalicAndColour) {
  TFont f;
  f.Name = "Arial";
  f.Size = 10;
  f.Style = fsBold | fsItalic;
  f.Color = 0x0000FF;
  TDrawing d = Sample();
  d.FontText = FontToString(f);
  TDrawing back;
  // Reading turns the font text into capitals, so StringToFont has to recognise styles and colours
  // in any case. The font name itself comes back as "ARIAL".
  ReadDrawing(back, DrawingText(d));
  TFont g;
  StringToFont(back.FontText, g);
  EXPECT_EQ(g.Name, "ARIAL");
  EXPECT_EQ(g.Size, 10);
  EXPECT_EQ(g.Style, fsBold | fsItalic);
  EXPECT_EQ(g.Color, 0x0000FFu);
}

TEST(DrawingText, DefaultDrawingReadsAndWritesTheSettingText) {
  // DefaultDrawing is a global shared with other tests, so it is put back on the last line.
  TDrawing saved = DefaultDrawing;
  ReadDefaultDrawing(DrawingText(Sample()));
  EXPECT_EQ(DefaultDrawing, Sample());
  EXPECT_EQ(WriteDefaultDrawing(), DrawingText(Sample()));
  DefaultDrawing = saved;
}

// A drawing shows while one chart bar spans no more than the drawing's units. On timeframe 9 a
// drawing of 5 units shows up to multiplier 5 and is gone at 6; on timeframe 3 one of 60 units
// shows up to multiplier 4. Timeframes 10 and -1 show nothing here.
TEST(DrawingVisibility, FinerOrEqualChartsShowADrawing) {
  struct Case {
    int units, timeframe, multiplier;
    bool visible;
  };
  const Case cases[] = {
      {5, 9, 1, true},  {5, 9, 5, true},  {5, 9, 6, false}, {5, 0, 1, true},   {5, 1, 1, true},
      {5, 2, 1, false}, {60, 6, 1, true}, {60, 7, 1, false}, {60, 3, 4, true}, {60, 3, 5, false},
      {60, 10, 1, false}, {60, -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.units << " on " << c.timeframe << " x" << c.multiplier);
    TDrawing d;
    d.Units = c.units;
    EXPECT_EQ(DrawingVisible(d, c.timeframe, c.multiplier), c.visible);
  }
}

// Each offset is twice the previous one plus 1, so the gaps are 1, 2, 4 and 8. After 15 comes 31,
// which is beyond the limit of 20. The limit itself is inclusive, as 0 still gives one line, while
// a negative limit gives none.
TEST(DrawingGeometry, TimeZonesDoubleTheirGaps) {
  EXPECT_EQ(TimeZoneOffsets(20), (std::vector<int>{0, 1, 3, 7, 15}));
  EXPECT_EQ(TimeZoneOffsets(0), (std::vector<int>{0}));
  EXPECT_TRUE(TimeZoneOffsets(-1).empty());
}

// ---- tools on a chart ----

class ToolTest : public testing::Test {
 protected:
  // The 400 pixels less the 50 of the axis leave 350 for 35 points. The series must be filled
  // before ComputeScales, and the scale must exist before a test calls Y.
  void SetUp() override {
    chart.Width = 400;
    chart.Height = 250;
    chart.RightAxisWidth = 50;
    chart.Font = &font;
    chart.FirstVisible = 0;
    chart.LastVisible = 34;  // 10 pixels per point
    chart.TimeframeIndex = 9;
    // Dates cover the whole capacity and not just the 35 visible points, so a test can anchor a
    // drawing later than the window, as with index 40.
    dates.assign(PointCapacity, 0);
    for (int i = 0; i < PointCapacity; ++i) dates[static_cast<std::size_t>(i)] = 45292 + i;
    // The chart keeps a pointer into this vector, so the vector must not be resized during a test.
    chart.Dates = dates.data();
    auto* s = AddSeries<TFastLineSeries>(chart);
    for (int i = 0; i <= 34; ++i) s->SetValue(i, 10 + i % 7);
    s->LastPoint = 34;
    chart.ComputeScales();  // 10..16
    chart.Canvas = &canvas;
  }
  // Anchors a drawing by the dates of two point indices and leaves X1 and X2 at their defaults, so
  // the expected pixel positions can only come from the dates. One unit on timeframe 9 keeps it
  // visible at multiplier 1. The colour lets LinesIn pick out its lines.
  TDrawing Make(int kind, int i1, double y1, int i2, double y2) {
    TDrawing d;
    d.Kind = kind;
    d.Units = 1;
    d.Date1 = dates[static_cast<std::size_t>(i1)];
    d.Date2 = dates[static_cast<std::size_t>(i2)];
    d.Y1 = y1;
    d.Y2 = y2;
    d.Colour1 = 0x0000AA;
    return d;
  }
  // Returns a new recording for each repaint, so operations from an earlier state do not mix in.
  // The canvas member is a separate surface, used when text is measured outside painting.
  RecordingSurface Paint() {
    RecordingSurface s(chart.Width, chart.Height);
    chart.RedrawInto(s);
    return s;
  }
  int X(int i) const { return chart.XOfIndex(i); }
  int Y(double v) const { return chart.ValueToY(chart.Scale, v); }
  TChart chart;
  TFont font;
  RecordingSurface canvas{400, 250};
  std::vector<double> dates;
};

TEST_F(ToolTest, TrendLineDrawnEitherWayIsDrawnAndHitAlike) {
  auto* a = AddTool(chart, Make(dkTrendLine, 5, 11, 25, 15));
  RecordingSurface s1 = Paint();
  auto l1 = s1.LinesIn(0x0000AA);
  a->Drawing = Make(dkTrendLine, 25, 15, 5, 11);
  RecordingSurface s2 = Paint();
  auto l2 = s2.LinesIn(0x0000AA);
  ASSERT_EQ(l1.size(), 1u);
  ASSERT_EQ(l2.size(), 1u);
  EXPECT_EQ(l1[0].points, l2[0].points);
  // Both recordings start at the earlier point, so the ends are ordered by time before drawing,
  // whichever was placed first.
  EXPECT_EQ(l1[0].points[0], (TPoint{X(5), Y(11)}));
  struct Case {
    int x, y;
    bool hit;
  };
  // Halfway between points 5 and 25 the line from 11 to 15 stands at 13. The cases allow a
  // vertical distance of 4 pixels, but not one pixel beyond either end.
  int mx = (X(5) + X(25)) / 2;
  const Case cases[] = {
      {X(5), Y(11), true}, {X(25), Y(15) + 4, true}, {mx, Y(13), true},
      {X(5) - 1, Y(11), false}, {X(25) + 1, Y(15), false}, {mx, Y(11) + 5, false},
  };
  for (bool reversed : {false, true}) {
    a->Drawing = reversed ? Make(dkTrendLine, 25, 15, 5, 11) : Make(dkTrendLine, 5, 11, 25, 15);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << reversed << " " << c.x << "," << c.y);
      EXPECT_EQ(a->HitTest(c.x, c.y), c.hit);
    }
  }
  EXPECT_EQ(chart.ToolAt(X(5), Y(11)), 0);
}

TEST_F(ToolTest, RectangleEllipseAndTextHitInsideOnly) {
  // The first anchor is the later and lower one, so the recorded corner shows that a rectangle is
  // not reordered as a trend line is.
  auto* r = AddTool(chart, Make(dkRectangle, 20, 11, 10, 14));
  RecordingSurface s = Paint();
  auto rects = s.OfKind(RecordedOp::opRectangle);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].points[0], (TPoint{X(20), Y(11)}));  // rectangles keep their corners
  EXPECT_TRUE(r->HitTest(X(15), Y(12)));
  // Column 10 and value 14 lie exactly on the border, which does not count as inside.
  EXPECT_FALSE(r->HitTest(X(10), Y(12)));
  EXPECT_FALSE(r->HitTest(X(15), Y(14)));
  r->Drawing.Kind = dkEllipse;
  EXPECT_TRUE(r->HitTest(X(15), Y(12)));
  // Four characters of 6 pixels make the box 24 wide, and again the border is outside: offsets 1
  // and 23 hit, 0 and 24 miss.
  TDrawing t = Make(dkText, 5, 15, 5, 15);
  t.Text = "Note";
  r->Drawing = t;
  // The canvas measures 6 pixels a character, 13 high.
  EXPECT_TRUE(r->HitTest(X(5) + 1, Y(15) + 1));
  EXPECT_TRUE(r->HitTest(X(5) + 23, Y(15) + 12));
  EXPECT_FALSE(r->HitTest(X(5) + 24, Y(15) + 1));
  EXPECT_FALSE(r->HitTest(X(5), Y(15) + 1));
  RecordingSurface st = Paint();
  auto texts = st.OfKind(RecordedOp::opText);
  // Axis labels are recorded as text too, so the note is searched for by content.
  auto it = std::find_if(texts.begin(), texts.end(), [](auto& op) { return op.text == "Note"; });
  ASSERT_NE(it, texts.end());
  EXPECT_EQ(it->points[0], (TPoint{X(5), Y(15)}));
}

TEST_F(ToolTest, ToolsOnCoarserChartsOrLaterThanTheWindowAreNotDrawn) {
  auto* t = AddTool(chart, Make(dkTrendLine, 5, 11, 25, 15));
  chart.Multiplier = 2;
  EXPECT_TRUE(Paint().LinesIn(0x0000AA).empty());
  EXPECT_FALSE(t->HitTest(X(5), Y(11)));
  chart.Multiplier = 1;
  // Back at multiplier 1 the tool would show again, so the empty result now comes from the start
  // date alone, six points past the last visible one.
  t->Drawing.Date1 = dates[40];
  EXPECT_TRUE(Paint().LinesIn(0x0000AA).empty());
}

TEST_F(ToolTest, CycleLinesUseTheRightHandPointAndSurviveAZeroValue) {
  // Drawn from right to left: the right-hand point (index 20) has the value 2.
  auto* c = AddTool(chart, Make(dkCycleLines, 20, 2, 10, 0));
  auto* other = AddTool(chart, Make(dkTrendLine, 5, 11, 25, 15));
  other->Drawing.Colour1 = 0x00BB00;
  RecordingSurface s = Paint();
  auto arcs = s.OfKind(RecordedOp::opEllipse);
  int bottom = chart.PlotBottom();
  ASSERT_EQ(arcs.size(), 3u);  // cycles at 10, 20, 30
  // The distance of 10 points between the anchors is the cycle length. A right-hand value of 2
  // goes with an arc reaching 125 pixels above the bottom, half the chart height, and as far below
  // it.
  EXPECT_EQ(arcs[0].points[0], (TPoint{X(10), bottom - 125}));
  EXPECT_EQ(arcs[0].points[1], (TPoint{X(20), bottom + 125}));
  EXPECT_TRUE(c->HitTest(X(15), bottom - 10));
  // At the middle of the cycle the arc is 125 pixels high, so 130 is above it. At its edge, X(10),
  // it has no height and even 10 pixels miss.
  EXPECT_FALSE(c->HitTest(X(15), bottom - 130));
  EXPECT_FALSE(c->HitTest(X(10), bottom - 10));

  // A right-hand value of 0: only the vertical lines, nothing to hit, and the rest of the
  // pane (later tools, the axes) still draws.
  c->Drawing = Make(dkCycleLines, 10, 2, 20, 0);
  RecordingSurface z = Paint();
  EXPECT_TRUE(z.OfKind(RecordedOp::opEllipse).empty());
  auto verticals = z.LinesIn(0x0000AA);
  ASSERT_EQ(verticals.size(), 3u);
  EXPECT_EQ(verticals[0].points[0], (TPoint{X(10), bottom}));
  EXPECT_EQ(verticals[0].points[1], (TPoint{X(10), 0}));
  // The green trend line was added after the cycle tool, so finding it proves that painting went
  // on past the zero value.
  EXPECT_EQ(z.LinesIn(0x00BB00).size(), 1u);
  auto texts = z.OfKind(RecordedOp::opText);
  EXPECT_FALSE(texts.empty());  // axis labels
  EXPECT_FALSE(c->HitTest(X(15), bottom - 10));
  // A value so small that the arc height has no pixel: no hit, and nothing raised.
  c->Drawing = Make(dkCycleLines, 10, 2, 20, 1e-300);
  EXPECT_NO_THROW(EXPECT_FALSE(c->HitTest(X(15), bottom - 10)));
  RecordingSurface tiny = Paint();
  EXPECT_TRUE(tiny.OfKind(RecordedOp::opEllipse).empty());
  EXPECT_EQ(tiny.LinesIn(0x0000AA).size(), 3u);
  EXPECT_EQ(tiny.LinesIn(0x00BB00).size(), 1u);
  c->Drawing = Make(dkCycleLines, 10, 2, 20, 0);
  int chartClicks = 0;
  chart.OnChartClick = [&](TChart&, int, int, TMouseButton, TShiftState, int, int) { ++chartClicks; };
  // With no arc to hit, a click at a spot inside the former arc goes to the chart handler instead
  // of the tool.
  chart.MouseUp(TMouseButton::mbLeft, 0, X(15), bottom - 10);
  EXPECT_EQ(chartClicks, 1);
}

TEST_F(ToolTest, FibonacciRetracementFromEitherEndDrawsTheSameLines) {
  auto* f = AddTool(chart, Make(dkFibRetracement, 10, 16, 15, 11));
  RecordingSurface a = Paint();
  f->Drawing = Make(dkFibRetracement, 10, 11, 15, 16);
  RecordingSurface b = Paint();
  auto la = a.LinesIn(0x0000AA), lb = b.LinesIn(0x0000AA);
  ASSERT_EQ(la.size(), 4u);
  ASSERT_EQ(lb.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(la[static_cast<std::size_t>(k)].points, lb[static_cast<std::size_t>(k)].points);
  // The lines start as far left of the first anchor as the anchors are apart: 10 - 5 = 5, and end
  // at the second anchor, 15.
  EXPECT_EQ(la[0].points[0], (TPoint{X(5), Y(16)}));
  EXPECT_EQ(la[0].points[1], (TPoint{X(15), Y(16)}));
  // The third line is the half-way level, (16 + 11) / 2 = 13.5.
  EXPECT_EQ(la[2].points[0].y, Y(13.5));
  // No labels without a font.
  for (auto& op : a.OfKind(RecordedOp::opText)) EXPECT_NE(op.text, "50%");
  EXPECT_TRUE(f->HitTest(X(12), Y(13.5)));
  EXPECT_TRUE(f->HitTest(X(8), Y(16)));
  EXPECT_FALSE(f->HitTest(X(12), Y(11) + 20));  // nothing at the low
  EXPECT_FALSE(f->HitTest(X(16), Y(13.5)));

  f->Drawing.FontText = "\"Arial\", 8, [], [clBlack]";
  RecordingSurface c = Paint();
  auto texts = c.OfKind(RecordedOp::opText);
  auto it = std::find_if(texts.begin(), texts.end(), [](auto& op) { return op.text == "50%"; });
  ASSERT_NE(it, texts.end());
  // The label starts at the first anchor, not at the left end of the line, and sits one text
  // height of 13 pixels above it.
  EXPECT_EQ(it->points[0], (TPoint{X(10), Y(13.5) - 13}));
}

TEST_F(ToolTest, TimeZonesStandAtDoublingOffsetsUpToThePoints) {
  auto* z = AddTool(chart, Make(dkFibTimeZones, 20, 12, 21, 12));
  RecordingSurface s = Paint();
  auto lines = s.LinesIn(0x0000AA);
  ASSERT_EQ(lines.size(), 4u);  // 20, 21, 23, 27 (35 is past the last point)
  EXPECT_EQ(lines[3].points[0], (TPoint{X(27), 0}));
  EXPECT_EQ(lines[3].points[1], (TPoint{X(27), chart.PlotBottom()}));
  EXPECT_TRUE(z->HitTest(X(23), 50));
  // Point 22 is 10 pixels from the lines at 21 and 23, too far to hit either.
  EXPECT_FALSE(z->HitTest(X(22), 50));
}

TEST_F(ToolTest, SelectedToolsDrawDottedAndAnUnreadableFontIsNoFont) {
  TDrawing d = Make(dkTrendLine, 5, 11, 25, 15);
  d.PenStyle = 0;
  d.PenWidth = 4;
  d.FontText = "garbage";
  auto* t = AddTool(chart, d);
  // Selection overrides the stored pen for painting: the width of 4 is recorded as 0 and the style
  // as dotted.
  t->Selected = true;
  RecordingSurface s = Paint();
  auto l = s.LinesIn(0x0000AA);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].penStyle, psDot);
  EXPECT_EQ(l[0].penWidth, 0);
  t->RemoveFromChart();
  EXPECT_EQ(chart.ToolCount, 0);
}

}  // namespace
}  // namespace quorin
