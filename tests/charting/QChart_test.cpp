/*
 * Checks the chart from its pixel geometry up to what it paints and how it answers clicks. Most
 * tests set the chart's fields directly and compare the results with numbers worked out by hand.
 * The painting tests go through ComputeScales and then RedrawInto, in that order, and search the
 * operations kept by a RecordingSurface for lines and texts at known places. Rounding of halves to
 * the even pixel runs through many of the expected values.
 */
#include "charting/QChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "charting/chartseries.h"
#include "charting/recordingsurface.h"
#include "market_data/checkedmath.h"

namespace quorin {
namespace {

TEST(ChartGeometry, PlotEdgesFollowSizeMarginsAndStrips) {
  struct Case {
    int width, height, rightAxis, bottomAxis;
    int left, right, top, bottom;
  };
  // The top edge is a twentieth of the height, rounded: 250 / 20 = 12.5 and 41 / 20 = 2.05. The
  // right and bottom edges are the size less the axis strips, so 400 - 50 = 350 and 250 - 25 =
  // 225.
  const Case cases[] = {
      {400, 250, 50, 25, 0, 350, 12, 225},  // 12.5 rounds to the even 12
      {400, 270, 50, 25, 0, 350, 14, 245},  // 13.5 rounds to the even 14
      {300, 100, 0, 0, 0, 300, 5, 100},
      {61, 41, 10, 0, 0, 51, 2, 41},  // 2.05
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TChart chart;
    chart.Width = c.width;
    chart.Height = c.height;
    chart.RightAxisWidth = c.rightAxis;
    chart.BottomAxisHeight = c.bottomAxis;
    EXPECT_EQ(chart.LeftOffset(), c.left);
    EXPECT_EQ(chart.RightEdge(), c.right);
    EXPECT_EQ(chart.PlotTop(), c.top);
    EXPECT_EQ(chart.PlotBottom(), c.bottom);
    EXPECT_EQ(chart.PlotHeight(), c.bottom - c.top);
    EXPECT_EQ(chart.PlotWidth(), c.right - c.left);
  }
}

TEST(ChartGeometry, PointsAndPixelsMapBothWays) {
  TChart chart;
  chart.Width = 100;
  chart.Height = 100;
  chart.FirstVisible = 0;
  // Nine points are visible, and the width is divided by one more than that. This leaves one
  // spacing free at either side: point 0 lies at 10 and point 8 at 90.
  chart.LastVisible = 8;  // 100 / 10 pixels per point
  EXPECT_FLOAT_EQ(chart.PointSpacing(), 10.0f);
  struct Case {
    int index, x;
  };
  // Points outside the window are not clamped but continue the same line: -1 falls on 0 and 12 on
  // 130, beyond the width of 100.
  for (Case c : {Case{0, 10}, Case{1, 20}, Case{8, 90}, Case{-1, 0}, Case{12, 130}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(chart.XOfIndex(c.index), c.x);
  }
  struct Back {
    int x, index;
  };
  // 15 and 25 lie half way: halves go to the even point.
  for (Back b : {Back{10, 0}, Back{14, 0}, Back{15, 0}, Back{16, 1}, Back{25, 2}, Back{0, -1}, Back{200, 19}}) {
    SCOPED_TRACE(b.x);
    EXPECT_EQ(chart.IndexAtX(b.x), b.index);
  }
  // Moving the window by 100 points leaves the pixels as they were, since only the distance from
  // FirstVisible counts.
  chart.FirstVisible = 100;
  chart.LastVisible = 108;
  EXPECT_EQ(chart.XOfIndex(100), 10);
  EXPECT_EQ(chart.IndexAtX(10), 100);
}

TEST(ChartGeometry, ZeroSpacingGivesIndexZero) {
  // A chart without width has a spacing of 0, and finding an index would divide by it. The answer
  // has to be 0 instead.
  TChart chart;  // no width
  chart.LastVisible = 5;
  EXPECT_EQ(chart.PointSpacing(), 0.0f);
  EXPECT_EQ(chart.IndexAtX(50), 0);
}

TEST(ChartGeometry, PixelConversionsRaiseOnNonFiniteValues) {
  TChart chart;
  chart.Width = 100;
  chart.Height = 100;
  chart.LastVisible = 8;
  EXPECT_THROW(chart.XOfIndex(std::numeric_limits<double>::quiet_NaN()), EMathError);
  // Finite but still an error: at 10 pixels per point the position does not fit into an int.
  // Raising avoids handing a meaningless coordinate to the drawing code.
  EXPECT_THROW(chart.XOfIndex(1e12), EMathError);
  // The scale is built with the maximum first, then the minimum. The case tables in this file list
  // the minimum first and swap the two when they build it.
  TChartScale s{100, 0, &chart, false};
  EXPECT_THROW(chart.ValueToY(s, std::numeric_limits<double>::infinity()), EMathError);
  EXPECT_THROW(chart.ValueToY(s, 1e300), EMathError);
}

class ValueMapping : public testing::Test {
 protected:
  void SetUp() override {
    chart.Width = 400;
    chart.Height = 250;
    chart.BottomAxisHeight = 25;  // PlotBottom 225, PlotHeight 213: 208 pixels for the range
  }
  TChart chart;
};

TEST_F(ValueMapping, LinearAndLogScales) {
  struct Case {
    double min, max;
    bool log;
    double value;
    int y;
  };
  // The range runs from y 220 at the minimum up to 12 at the maximum. A quarter of it gives 220 -
  // 0.25 * 208 = 168, and -10 on 0..100 lies below the plot's minimum at 240.8, rounded to 241. On
  // a log scale 100 is half way between 10 and 1000 and so lands on 116, the same pixel as 50 on
  // 0..100.
  const Case cases[] = {
      {0, 100, false, 0, 220},   {0, 100, false, 100, 12},  {0, 100, false, 50, 116},
      {0, 100, false, 25, 168},  {0, 100, false, -10, 241}, {10, 1000, true, 100, 116},
      {10, 1000, true, 1000, 12}, {10, 1000, true, 10, 220}, // the minimum: PlotBottom - 5
      {10, 1000, true, 5, 0},    // below the minimum
      {0, 100, true, 50, 116},   // a log scale from 0 maps linearly
      {-10, 90, true, 40, 116},  // and so does one from below 0
      {5, 5, false, 5, 0},       // no range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << (c.log ? " log " : " ") << c.value);
    TChartScale s{c.max, c.min, &chart, c.log};
    EXPECT_EQ(chart.ValueToY(s, c.value), c.y);
  }
}

TEST_F(ValueMapping, PixelsBackToValues) {
  struct Case {
    double min, max;
    bool log;
    int y;
    double value;
  };
  // These are the inverses of the cases above: y 116 is half way, which is 50 on a linear scale
  // but the square root of 10 * 1000, so 100, on a log one. A range without extent gives 0 and not
  // its single value 5.
  const Case cases[] = {
      {0, 100, false, 116, 50}, {0, 100, false, 220, 0},  {0, 100, false, 12, 100},
      {10, 1000, true, 116, 100}, {10, 1000, true, 12, 1000}, {0, 100, true, 116, 50},
      {5, 5, false, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " y " << c.y);
    TChartScale s{c.max, c.min, &chart, c.log};
    EXPECT_NEAR(chart.YToValue(s, c.y), c.value, 1e-9);
  }
}

TEST_F(ValueMapping, ScaleOfAnotherChartUsesThatChartsGeometry) {
  TChart other;
  other.Width = 100;
  other.Height = 105;  // PlotTop 5, PlotBottom 105: 95 pixels for the range
  // The scale carries a pointer to its chart, and the conversion follows that pointer and not the
  // chart it is called on. By the geometry of the calling chart, 100 would lie at y 12 instead of
  // 5.
  TChartScale s{100, 0, &other, false};
  EXPECT_EQ(chart.ValueToY(s, 100), 5);
  EXPECT_EQ(chart.ValueToY(s, 0), 100);
}

TEST(ChartScales, NiceStepPicksFiveOrTenTimesAPowerOfTen) {
  struct Case {
    double min, max;
    int wanted;
    double step;
    int subs;
  };
  // A step of 5 times a power of ten is split into 5 parts and a pure power of ten into 2, so 50
  // has marks each 10 and 10 has marks each 5. 0..100 with 12 wanted needs at least 8.33 and gets
  // 10. With 10 wanted the quotient is exactly 10, which is not taken, and the step becomes 50.
  const Case cases[] = {
      {0, 100, 4, 50, 5},   {0, 100, 12, 10, 2},  {0, 8, 10, 1, 2},
      {0, 0.9, 1, 0.5, 5},  // 10b would pass the maximum
      {0, 100, 10, 50, 5},  {95, 105, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " n " << c.wanted);
    // The chart pointer is null: the step depends on the range and the wanted count and not on any
    // pixels.
    TNiceStep ns = NiceStep(TChartScale{c.max, c.min, nullptr, false}, c.wanted);
    EXPECT_DOUBLE_EQ(ns.Step, c.step);
    EXPECT_EQ(ns.SubIntervals, c.subs);
  }
}

TEST(ChartScales, AxisValueTextUsesThousandsAndMillions) {
  struct Case {
    bool decimals;
    double v;
    const char* text;
  };
  // The limits themselves still belong to the smaller unit: 100000 is written in full and 100001
  // as 100T, and 100000000 is 100000T while one more gives 100M. With decimals, at most two are
  // kept and trailing zeros dropped, so 12.5 stays 12.5. A small negative value that rounds to
  // zero loses its sign.
  const Case cases[] = {
      {false, 250000, "250T"},       {false, 3e9, "3000M"},         {true, 123456.78, "123.46T"},
      {true, 99999.994, "99999.99"}, {true, 12.5, "12.5"},          {true, 0.333, "0.33"},
      {false, -250000, "-250T"},     {false, 100000, "100000"},     {false, 100001, "100T"},
      {false, 12.5, "12"},           {true, -0.001, "0"},           {false, 100000000, "100000T"}, {false, 100000001, "100M"},
      {false, 100000001000.0, "100000M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(AxisValueText(100, c.decimals, c.v), c.text);
  }
}

// ---- ComputeScales ----

TValueSeries* Filled(TChart& chart, int group, std::initializer_list<float> values) {
  // The chart keeps the series in its own list; the returned pointer is for access and must not be
  // deleted by the caller.
  auto* s = AddSeries<TFastLineSeries>(chart);
  s->AxisGroup = group;
  int i = 0;
  for (float v : values) s->SetValue(i++, v);
  // LastPoint is the index of the last value and not the count, so three values give 2.
  s->LastPoint = i - 1;
  return s;
}

TEST(ChartScales, GroupsShareTheirUnionAndGroupZeroKeepsItsOwn) {
  TChart chart;
  chart.FirstVisible = 0;
  chart.LastVisible = 2;
  // Group 3 covers 10..20 and 15..40, so both its series get 10..40. The series in group 0 keeps
  // its own 1..3. The chart's scale follows the main group, here 2, the lower of the two groups
  // that are not 0, although its series was added last.
  auto* a = Filled(chart, 0, {1, 2, 3});
  auto* b = Filled(chart, 3, {10, 20, 15});
  auto* c = Filled(chart, 3, {15, 40, 30});
  auto* d = Filled(chart, 2, {-5, 5, 0});
  chart.ComputeScales();
  EXPECT_EQ(chart.MainGroup, 2);
  EXPECT_EQ(a->Scale.Min, 1);
  EXPECT_EQ(a->Scale.Max, 3);
  for (auto* s : {b, c}) {
    EXPECT_EQ(s->Scale.Min, 10);
    EXPECT_EQ(s->Scale.Max, 40);
  }
  EXPECT_EQ(d->Scale.Min, -5);
  EXPECT_EQ(chart.Scale.Min, -5);
  EXPECT_EQ(chart.Scale.Max, 5);
  EXPECT_EQ(chart.Scale.Chart, &chart);
}

TEST(ChartScales, AllGroupZeroShowsTheFirstSeries) {
  TChart chart;
  chart.LastVisible = 2;
  // With no other group to follow, the chart takes the range of the first series, 5..7, and not
  // the union 5..70.
  Filled(chart, 0, {5, 6, 7});
  Filled(chart, 0, {50, 60, 70});
  chart.ComputeScales();
  EXPECT_EQ(chart.MainGroup, 0);
  EXPECT_EQ(chart.Scale.Min, 5);
  EXPECT_EQ(chart.Scale.Max, 7);
}

TEST(ChartScales, NoSeriesLeavesTheScale) {
  TChart chart;
  // A value set beforehand, so that the check can tell an untouched scale from one that was reset.
  chart.Scale.Max = 9;
  chart.ComputeScales();
  EXPECT_EQ(chart.Scale.Max, 9);
}

TEST(ChartScales, SeriesWithoutDataLeaveThePaneEmpty) {
  TChart chart;
  chart.Width = 200;
  chart.Height = 100;
  TFont font;
  chart.Font = &font;
  chart.LastVisible = 5;
  auto* p = AddSeries<TPointSeries>(chart);  // only zeros: the start range stays inverted
  p->AxisGroup = 1;
  p->LastPoint = 5;
  chart.ComputeScales();
  // A minimum above the maximum is how a range without data shows itself, and IsEmpty must catch
  // it before anything is drawn with it.
  EXPECT_GT(chart.Scale.Min, chart.Scale.Max);
  EXPECT_TRUE(chart.IsEmpty());
  // A series with data in the same group gives the group a sound range.
  auto* l = Filled(chart, 1, {1, 2, 3, 4, 5, 6});
  chart.ComputeScales();
  EXPECT_EQ(l->Scale.Min, 1);
  // The point series takes over the group's 1..6. Its zeros are not values, or the minimum would
  // have become 0.
  EXPECT_EQ(p->Scale.Max, 6);
  EXPECT_FALSE(chart.IsEmpty());
}

TEST(ChartScales, EmptyWhenWindowScaleOrFontIsMissing) {
  TChart chart;
  TFont font;
  chart.Font = &font;
  chart.LastVisible = 3;
  // The scale is set by hand, without ComputeScales, and the first check shows that the chart is
  // not empty. Each later step breaks one thing and repairs the one before, so each result has a
  // single cause.
  chart.Scale = {10, 0, &chart, false};
  EXPECT_FALSE(chart.IsEmpty());
  chart.Scale.Max = chart.Scale.Min;
  EXPECT_TRUE(chart.IsEmpty());
  chart.Scale.Max = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(chart.IsEmpty());
  chart.Scale.Max = 10;
  chart.Font = nullptr;
  EXPECT_TRUE(chart.IsEmpty());
  chart.Font = &font;
  // First and last visible being equal leaves a window without extent, which counts as empty too.
  chart.LastVisible = chart.FirstVisible;
  EXPECT_TRUE(chart.IsEmpty());
}

// ---- dates ----

constexpr double Jan1st2024 = 45292;  // a Monday

TEST(ChartDates, DecodesDateTimes) {
  struct Case {
    double dt;
    TChartDateParts parts;
  };
  // A date is a count of days with the time as its fraction, and day 0 is 30 December 1899.
  // Weekdays run from Sunday as 1 to Saturday as 7. 59 days after 1 January 2024 is 29 February,
  // because 2024 is a leap year, and the added 0.5 makes it noon.
  const Case cases[] = {
      {Jan1st2024, {2024, 1, 1, 0, 0, 2}},
      {Jan1st2024 + 59 + 0.5, {2024, 2, 29, 12, 0, 5}},
      {0, {1899, 12, 30, 0, 0, 7}},
      {Jan1st2024 + 10.0 / 24 + 35.0 / 1440, {2024, 1, 1, 10, 35, 2}},
      {36526, {2000, 1, 1, 0, 0, 7}},
      {Jan1st2024 + 0.9999999999, {2024, 1, 2, 0, 0, 3}},  // a hair before midnight is midnight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    TChartDateParts p = DecodeDateTime(c.dt);
    EXPECT_EQ(p.Year, c.parts.Year);
    EXPECT_EQ(p.Month, c.parts.Month);
    EXPECT_EQ(p.Day, c.parts.Day);
    EXPECT_EQ(p.Hour, c.parts.Hour);
    EXPECT_EQ(p.Minute, c.parts.Minute);
    EXPECT_EQ(p.DayOfWeek, c.parts.DayOfWeek);
  }
}

TEST(ChartDates, ChangeLevelsAndLabelTexts) {
  // The chart gets a bare pointer without a length, so the array is made for the full point
  // capacity and not just for the seven dates used.
  std::vector<double> dates(PointCapacity, 0);
  const double minute = 1.0 / 1440;
  dates[0] = Jan1st2024 - 1 + 15 * 60 * minute;  // Sunday 2023-12-31 15:00
  dates[1] = Jan1st2024 + 10 * 60 * minute;       // year change
  dates[2] = Jan1st2024 + 10 * 60 * minute + 5 * minute;
  dates[3] = Jan1st2024 + 10 * 60 * minute + 7 * minute;
  dates[4] = Jan1st2024 + 11 * 60 * minute;
  dates[5] = Jan1st2024 + 1 + 11 * 60 * minute;  // Tuesday
  dates[6] = Jan1st2024 + 31;                     // February
  TChart chart;
  chart.Dates = dates.data();
  struct Case {
    int i, level;
    std::string major, minor;
  };
  // The level tells the coarsest part that differs from the point before: 0 year, 1 month, 2 day,
  // 3 hour, 4 minutes. Point 6 changes month, day and hour at once and gets 1. Point 3, at 10:07,
  // gets 9, which stands for no change worth a label, and its texts are empty.
  const Case cases[] = {
      {1, 0, "2024", "2024"}, {2, 4, "5", "5"},  {3, 9, "", ""},
      {4, 3, "11", "11"},     {5, 2, "TU", "2"}, {6, 1, "Feb", "Feb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(chart.DateChangeLevel(c.i), c.level);
    EXPECT_EQ(chart.DateLabelText(c.i, c.level, true), c.major);
    EXPECT_EQ(chart.DateLabelText(c.i, c.level, false), c.minor);
  }
  // Mondays show their day number in the major pass; January shows the year.
  EXPECT_EQ(chart.DateLabelText(1, 2, true), "1");
  EXPECT_EQ(chart.DateLabelText(1, 1, true), "2024");
  EXPECT_EQ(MonthText(2024, 12), "Dec");
  const char* days[] = {"SU", "MO", "TU", "WD", "TH", "FR", "ST"};
  // Weekdays count from 1 and the array from 0, hence the d - 1.
  for (int d = 1; d <= 7; ++d) EXPECT_EQ(WeekdayText(d), days[d - 1]);
}

TEST(ChartDates, NearestDateIndexTakesTheFirstOfEquals) {
  std::vector<double> dates(PointCapacity, 0);
  // The dates are 100, 102, 104, 106 and 108. 103 is equally far from points 1 and 2 and goes to
  // 1; dates before the first or after the last take the end points.
  for (int i = 0; i <= 4; ++i) dates[static_cast<std::size_t>(i)] = 100 + 2 * i;
  TChart chart;
  chart.Dates = dates.data();
  auto* s = AddSeries<TFastLineSeries>(chart);
  // Marks where the used dates end; the zeros behind them are not to be searched.
  s->LastPoint = 4;
  struct Case {
    double date;
    int index;
  };
  for (Case c : {Case{100, 0}, Case{103, 1}, Case{104.9, 2}, Case{50, 0}, Case{1000, 4}}) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(chart.NearestDateIndex(c.date), c.index);
  }
}


// ---- the date strip ----

class DateAxis : public testing::Test {
 protected:
  // Sets up a chart that can be painted: without a font it would count as empty. The dates stay
  // zero, and each test fills them before it calls Paint.
  void SetUp() override {
    chart.Width = 800;
    chart.Height = 200;
    chart.RightAxisWidth = 50;
    chart.Font = &font;
    chart.ShowDateLabels = true;
    dates.assign(PointCapacity, 0);
    chart.Dates = dates.data();
    line = AddSeries<TFastLineSeries>(chart);
  }
  RecordingSurface Paint(int last) {
    // The values repeat 10, 11, 12, so the scale has an extent as soon as there are two points. A
    // flat line would make the chart empty.
    for (int i = 0; i <= last; ++i) line->SetValue(i, 10 + i % 3);
    line->LastPoint = last;
    chart.FirstVisible = 0;
    chart.LastVisible = last;
    // Has to come after the values and the window are set and before the redraw, which draws with
    // the scales found here.
    chart.ComputeScales();
    RecordingSurface s(chart.Width, chart.Height);
    chart.RedrawInto(s);
    return s;
  }
  const RecordedOp* TextAt(const RecordingSurface& s, const std::string& text) {
    // Date labels are told from other texts by their height, 22 above the bottom; the same text on
    // the value axis does not match. The result points into the surface's list, so it can be used
    // only while that surface lives, and is null if there is no such label.
    for (auto& op : s.Ops)
      if (op.kind == RecordedOp::opText && op.text == text && op.points[0].y == chart.Height - 22) return &op;
    return nullptr;
  }
  TChart chart;
  TFont font;
  std::vector<double> dates;
  TFastLineSeries* line = nullptr;
};

TEST_F(DateAxis, DailyPointsOverAYearEndLabelTheYearMajorAndMonthsBold) {
  // November and December have 61 days together, so point 61 is 1 January and point 30 is 1
  // December.
  const double nov1st2023 = Jan1st2024 - 61;
  for (int i = 0; i <= 119; ++i) dates[static_cast<std::size_t>(i)] = nov1st2023 + i;
  RecordingSurface s = Paint(119);
  EXPECT_EQ(chart.BottomAxisHeight, 25);
  const RecordedOp* year = TextAt(s, "2024");
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->points[0].x, chart.XOfIndex(61) - 3);
  EXPECT_TRUE(year->font.Style & fsBold);
  const RecordedOp* dec = TextAt(s, "Dec");
  ASSERT_NE(dec, nullptr);
  EXPECT_TRUE(dec->font.Style & fsBold);
  EXPECT_EQ(dec->points[0].x, chart.XOfIndex(30) - 3);
  // Days are the finest level: only Mondays carry a day number, in normal weight.
  int dayLabels = 0;
  for (auto& op : s.OfKind(RecordedOp::opText)) {
    if (op.points[0].y != chart.Height - 22 || op.text == "2024" || !std::isdigit(op.text[0])) continue;
    // Labels start 3 pixels left of their point; adding the 3 back finds the point that the label
    // belongs to.
    int i = chart.IndexAtX(op.points[0].x + 3);
    SCOPED_TRACE(op.text);
    EXPECT_EQ(DecodeDateTime(dates[static_cast<std::size_t>(i)]).DayOfWeek, 2);
    EXPECT_FALSE(op.font.Style & fsBold);
    ++dayLabels;
  }
  // Guards the loop above, which would pass without checking anything if no day labels were drawn.
  EXPECT_GT(dayLabels, 5);
  // The year line: dashed down to 35 above the bottom, then a solid tick through the strip.
  int x = chart.XOfIndex(61), xm = x - PixelRound((x - chart.XOfIndex(60)) / 2.0);
  bool dashed = false, tick = false, strip = false;
  for (auto& op : s.OfKind(RecordedOp::opLine)) {
    if (op.points[0] == TPoint{xm, 0} && op.points[1] == TPoint{xm, 165} && op.penStyle == psDash) dashed = true;
    if (op.points[0] == TPoint{xm, 175} && op.points[1] == TPoint{xm, 200} && op.penStyle == psSolid) tick = true;
    if (op.points[0] == TPoint{0, 175} && op.points[1] == TPoint{800, 175}) strip = true;
  }
  EXPECT_TRUE(dashed);
  EXPECT_TRUE(tick);
  EXPECT_TRUE(strip);
}

TEST_F(DateAxis, OneDayOfMinutesMakesHoursMajor) {
  const double minute = 1.0 / 1440;
  // Points from 9:30 on, 5 minutes apart: point 6 is 10:00 and point 77 is 15:55. Nothing coarser
  // than the hour changes on screen, so the hours become the major level and no year is shown.
  for (int i = 0; i <= 77; ++i) dates[static_cast<std::size_t>(i)] = Jan1st2024 + (9 * 60 + 30 + 5 * i) * minute;
  RecordingSurface s = Paint(77);
  const RecordedOp* ten = TextAt(s, "10");
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->points[0].x, chart.XOfIndex(6) - 3);  // 10:00
  EXPECT_TRUE(ten->font.Style & fsBold);
  EXPECT_EQ(TextAt(s, "2024"), nullptr);
  EXPECT_NE(TextAt(s, "30"), nullptr);  // minutes fill the gaps
}

// However many points are on screen, no two date labels share pixels: the major ones (years of
// a long daily chart, months of a year) keep clear of each other like the minor ones, while
// every major change keeps its line and tick.
TEST_F(DateAxis, LabelsNeverOverlapAndEveryMajorChangeKeepsItsTick) {
  struct Case {
    const char* name;
    int last;
    double step;  // days between points
    int width;
  };
  const std::vector<Case> cases = {
      {"10,001 trading days: years", MaxPointIndex, 7.0 / 5, 800},
      {"10,001 trading days on a narrow pane", MaxPointIndex, 7.0 / 5, 300},
      {"2,500 trading days: years", 2500, 7.0 / 5, 800},
      {"400 days: months under years", 400, 1, 800},
      {"120 days", 119, 1, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chart.Width = c.width;
    // With a step of 7 / 5 the days run 0, 1, 2, 4, 5, 7 and so on: five points for seven days,
    // like trading days with gaps, and no date twice.
    for (int i = 0; i <= c.last; ++i) dates[static_cast<std::size_t>(i)] = 31413 + std::floor(i * c.step);
    // The chart is used again for each case. Values and dates of a longer case stay behind in the
    // arrays, but Paint sets LastPoint and the window anew, so they play no part.
    RecordingSurface s = Paint(c.last);
    std::vector<std::pair<int, int>> spans;
    for (auto& op : s.OfKind(RecordedOp::opText))
      if (op.points[0].y == chart.Height - 22)
        spans.emplace_back(op.points[0].x, op.points[0].x + s.TextExtentOf(op.font, op.text).x);
    ASSERT_GT(spans.size(), 2u);
    // Major and minor labels are not painted from left to right in one go, so the spans are sorted
    // by their start before neighbours are compared. An end that equals the next start is allowed:
    // the labels touch but share no pixel.
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k) EXPECT_LE(spans[k - 1].second, spans[k].first) << k;
    // One solid tick through the strip per change of the major level.
    int lmin = 9, changes = 0;
    // A lower level is a coarser change, so the smallest one found is the major level. The search
    // starts at 1, since a change needs a point before it.
    for (int i = 1; i <= c.last; ++i) lmin = std::min(lmin, chart.DateChangeLevel(i));
    for (int i = 1; i <= c.last; ++i) changes += chart.DateChangeLevel(i) == lmin ? 1 : 0;
    int ticks = 0;
    for (auto& op : s.OfKind(RecordedOp::opLine))
      if (op.penStyle == psSolid && op.points[0].y == chart.Height - 25 && op.points[1].y == chart.Height &&
          op.points[0].x == op.points[1].x)
        ++ticks;
    EXPECT_EQ(ticks, changes);
  }
}

TEST_F(DateAxis, WithoutLabelsTheStripIsGoneAndLinesRunDashedToTheBottom) {
  chart.ShowDateLabels = false;
  // Set on purpose to a wrong value: the redraw itself has to bring the strip back to 0 when
  // labels are off.
  chart.BottomAxisHeight = 25;
  for (int i = 0; i <= 40; ++i) dates[static_cast<std::size_t>(i)] = Jan1st2024 - 20 + i;
  RecordingSurface s = Paint(40);
  EXPECT_EQ(chart.BottomAxisHeight, 0);
  for (auto& op : s.OfKind(RecordedOp::opText)) EXPECT_NE(op.points[0].y, chart.Height - 22);
  int x = chart.XOfIndex(20), xm = x - PixelRound((x - chart.XOfIndex(19)) / 2.0);
  auto lines = s.OfKind(RecordedOp::opLine);
  // The line now ends at 200, the full height. With labels it would stop 35 above the bottom to
  // leave room for them.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto& op) {
    return op.points[0] == TPoint{xm, 0} && op.points[1] == TPoint{xm, 200} && op.penStyle == psDash;
  }));
}

TEST_F(DateAxis, ValueAxisStripTicksAndLogMark) {
  for (int i = 0; i <= 40; ++i) dates[static_cast<std::size_t>(i)] = Jan1st2024 + i;
  // Set before Paint, which computes the scales again; the mark found below shows that the log
  // setting outlives this.
  line->Scale.Log = true;
  RecordingSurface v = Paint(40);
  int a = chart.Width - chart.RightAxisWidth;
  auto lines = v.OfKind(RecordedOp::opLine);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto& op) {
    return op.points[0] == TPoint{a, 0} && op.points[1] == TPoint{a, 200};
  }));
  auto texts = v.OfKind(RecordedOp::opText);
  auto log = std::find_if(texts.begin(), texts.end(), [](auto& op) { return op.text == "Log."; });
  ASSERT_NE(log, texts.end());
  // At the right edge and whole: the mark is not cut by the pane's edge.
  EXPECT_EQ(log->points[0].y, 5);
  EXPECT_EQ(log->fontPixelHeight, 7);
  // Four characters at 6 pixels each make 24. The usual place, 790, would run past the width of
  // 800, so the mark moves left to 800 - 24 - 1 = 775 and ends at 799.
  const int markWidth = static_cast<int>(std::string("Log.").size()) * 6;
  EXPECT_EQ(log->points[0].x, std::min(790, 800 - markWidth - 1));
  EXPECT_LE(log->points[0].x + markWidth, 800);
  // Major ticks 10 pixels long with their label 14 right of the axis.
  auto tick = std::find_if(lines.begin(), lines.end(), [&](auto& op) {
    return op.points[0].x == a && op.points[1].x == a + 10;
  });
  ASSERT_NE(tick, lines.end());
  // The label's y is 6 above its tick, which sets the text beside the tick and not below it. One
  // tick is enough here: the first one found is checked.
  auto label = std::find_if(texts.begin(), texts.end(), [&](auto& op) {
    return op.points[0] == TPoint{a + 14, tick->points[0].y - 6};
  });
  EXPECT_NE(label, texts.end());
}

// ---- lists and clicks ----

TEST(ChartLists, FindRemoveAndCount) {
  TChart chart;
  EXPECT_EQ(chart.PointCount(), 0);
  auto* a = AddSeries<TFastLineSeries>(chart);
  auto* b = AddSeries<TBarSeries>(chart);
  a->Tag = 1;
  a->Tag2 = 2;
  b->Tag = 1;
  b->Tag2 = 3;
  a->LastPoint = 42;
  EXPECT_EQ(chart.SeriesCount, 2);
  // PointCount gives the LastPoint value itself, 42, and not one more.
  EXPECT_EQ(chart.PointCount(), 42);
  // Both tags must match. The two series share Tag 1 and differ in Tag2, and the pair 2, 2 finds
  // nothing although one series has a 2 in Tag2.
  EXPECT_EQ(chart.FindSeries(1, 3), b);
  EXPECT_EQ(chart.FindSeries(2, 2), nullptr);
  a->RemoveFromChart();
  EXPECT_EQ(chart.SeriesCount, 1);
  // The remaining series moves up to place 0, so an index kept from before a removal may point to
  // another series.
  EXPECT_EQ(chart.Series[0].get(), b);
}

TEST(ChartClicks, ReleaseAfterAHitRaisesNoChartClick) {
  TChart chart;
  auto* s = AddSeries<TFastLineSeries>(chart);
  s->Title = "MA";
  s->Tag = 77;
  s->LabelRect = {100, 50, 140, 60};
  std::vector<std::string> events;
  chart.OnMouseUp = [&](TChart&, TMouseButton, TShiftState, int, int) { events.push_back("up"); };
  chart.OnSeriesClick = [&](TChart&, int index, int tag, TMouseButton, TShiftState, int, int) {
    events.push_back("series " + std::to_string(index) + " " + std::to_string(tag));
  };
  chart.OnChartClick = [&](TChart&, int, int, TMouseButton, TShiftState, int, int) { events.push_back("chart"); };
  // The first release hits the label and sets ClickTaken. The second is on free ground but only
  // clears the flag, so it raises "up" and no chart click. The third finds the flag cleared and
  // raises both.
  chart.MouseUp(TMouseButton::mbLeft, 0, 120, 55);
  EXPECT_TRUE(chart.ClickTaken);
  chart.MouseUp(TMouseButton::mbLeft, 0, 10, 10);
  EXPECT_FALSE(chart.ClickTaken);
  chart.MouseUp(TMouseButton::mbLeft, 0, 10, 10);
  // The label edge itself is outside.
  chart.MouseUp(TMouseButton::mbLeft, 0, 100, 55);
  // "up" comes first for each release, before the series or chart event that it leads to.
  EXPECT_EQ(events, (std::vector<std::string>{"up", "series 0 77", "up", "up", "chart", "up", "chart"}));
}

TEST(ChartClicks, SeriesWithoutTitleCannotBeClicked) {
  TChart chart;
  auto* s = AddSeries<TFastLineSeries>(chart);
  // The rectangle covers the point from the start, so the change from -1 to 0 comes from the title
  // alone.
  s->LabelRect = {0, 0, 100, 100};
  EXPECT_EQ(chart.SeriesAt(50, 50), -1);
  s->Title = "x";
  EXPECT_EQ(chart.SeriesAt(50, 50), 0);
}

}  // namespace
}  // namespace quorin
