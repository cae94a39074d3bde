/*
 * Checks how indicator groups are created, refilled, rebuilt, selected and removed on a chart
 * state filled with stored bars. grpcreate takes a free slot in w.groups, keeps the given
 * parameters there and adds series to a pane; it returns the slot, or -1 when it refuses. The pane
 * owns the series, while the group holds plain pointers to them, so a pointer kept by a test is
 * good until that group is rebuilt or removed. The remaining tests cover the saved header text,
 * pane lookup, the width of the value axis and painting.
 */
#include "charting/indicatorengine.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "charting/_chartpoints.h"
#include "charting/recordingsurface.h"
#include "tests/charting/chartstate_fixture.h"

namespace quorin {
namespace {

using testing_chart::ChartStateTest;
using testing_chart::FillStored;

// Baseline block for the tests. AxisGroup is left at zero, which asks the engine to choose the
// value range itself.
TIndicatorParams Params(int datapoints = 14, int averageType = 0, int averagePeriod = 5) {
  TIndicatorParams p = ClearedIndicatorParams();
  p.Datapoints = datapoints;
  p.AverageType = averageType;
  p.AveragePeriod = averagePeriod;
  p.Color1 = 0x0000C0;
  p.Color2 = 0xC00000;
  p.Constant1 = 12;
  p.Constant2 = 26;
  return p;
}

class IndicatorGroups : public ChartStateTest {
 protected:
  void SetUp() override {
    ChartStateTest::SetUp();
    FillStored(w, 120);
    // Captures the text the engine reports, so a refused creation can be checked by its message.
    w.ShowChartStatus = [this](const std::string& s) { status = s; };
  }
  std::string status;
};

TEST_F(IndicatorGroups, CaptionNamesTheAverage) {
  EXPECT_EQ(GroupCaption(12, Params(14, 2, 14)), IndicatorShortNames[12] + " (EMA 14)");
  EXPECT_EQ(GroupCaption(5, Params(14, 1, 9)), IndicatorShortNames[5] + " (SMA 9)");
  // Average type 0 means no average, so the period of 9 must not show up in the caption.
  EXPECT_EQ(GroupCaption(5, Params(14, 0, 9)), IndicatorShortNames[5]);
  int slot = grpcreate(w, "rsi", 12, &w.Pane(2), Params(14, 2, 14), 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(slot)].series[0]->Title, IndicatorShortNames[12] + " (EMA 14)");
}

TEST_F(IndicatorGroups, HeaderTextRoundTrips) {
  w.groups.SetTimeframe(9, 5);
  w.groups.logaxis = 1;
  // The fields are timeframe, multiplier, log axis and relative stock. A log axis of 1 is written
  // as -1.
  EXPECT_EQ(GroupsHeaderText(w.groups), "9|5|-1|-1");
  struct Case {
    const char* text;
    bool taken;
  };
  // Four numeric fields are required: too few, none, a non-number, a timeframe of 12 and a fifth
  // field are each refused.
  const Case cases[] = {{"9|5", false}, {"", false}, {"x|5|0|-1", false}, {"12|5|0|-1", false},
                        {"3|5|0|-1|7", false}, {"3|7|0|12", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A copy for each case, so an accepted header cannot affect the next one.
    tgroups g = w.groups;
    EXPECT_EQ(ReadGroupsHeaderText(g, c.text), c.taken);
    if (!c.taken) {
      // A refused text must change nothing. "x|5|0|-1", for example, has a valid log axis of 0,
      // but taking it would turn the third field from -1 into 0.
      EXPECT_EQ(GroupsHeaderText(g), "9|5|-1|-1");
    }
  }
  tgroups g;
  ASSERT_TRUE(ReadGroupsHeaderText(g, "3|7|0|12"));
  EXPECT_EQ(g.timeframe, 3);
  EXPECT_EQ(g.multiplier, 7);
  EXPECT_EQ(g.logaxis, 0);
  EXPECT_EQ(g.relativestock, 12);
  // Timeframe 3 is 15 minutes, and 7 times 15 gives the 105.
  EXPECT_EQ(g.pointtext, "105 Minutes");
  EXPECT_EQ(g.timeframetext, "15 Minutes");
  ASSERT_TRUE(ReadGroupsHeaderText(g, "9|5000|-1|-1"));
  // The multiplier of 5000 is accepted but capped at 1000; the text as a whole is not refused.
  EXPECT_EQ(g.multiplier, 1000);
}

TEST_F(IndicatorGroups, VolumeProfileNeedsAPriceGroupInItsPane) {
  ASSERT_GE(grpcreate(w, "stochastic", 3, &w.Pane(1), Params(), 0), 0);
  // The stochastic in this pane does not count as a price indicator, so the profile is still
  // refused.
  EXPECT_EQ(grpcreate(w, "volume per price", 17, &w.Pane(1), Params(), 0), -1);
  EXPECT_EQ(status, "Add a price indicator first");
  EXPECT_EQ(FindGroupByKind(w, 17), -1);
  ASSERT_GE(grpcreate(w, "candles", 2, &w.Pane(2), Params(), 0), 0);
  // The candles are in pane 2, and a price group in another pane does not help pane 1.
  EXPECT_EQ(grpcreate(w, "volume per price", 17, &w.Pane(1), Params(), 0), -1);
  int slot = grpcreate(w, "volume per price", 17, &w.Pane(2), Params(), 0);
  ASSERT_GE(slot, 0);
  auto* bars = dynamic_cast<THorizBarSeries*>(w.groups.groups[static_cast<std::size_t>(slot)].series[0]);
  ASSERT_NE(bars, nullptr);
  // The profile has 50 price bars, numbered 0 to 49, however many bars are stored.
  EXPECT_EQ(bars->LastPoint, 49);  // refilled by the redraw
  float largest = 0;
  for (int b = 0; b < 50; ++b) largest = std::max(largest, bars->ValueAt(b));
  // The lengths are scaled so that the longest bar is 20.
  EXPECT_FLOAT_EQ(largest, 20.0f);
}

TEST_F(IndicatorGroups, TwentySecondGroupIsRefused) {
  for (int i = 0; i < GroupSlots; ++i) ASSERT_EQ(grpcreate(w, "momentum", 15, &w.Pane(2), Params(), 0), i);
  // Keeps the first series of every group, to show afterwards that the refused call neither
  // replaced nor rebuilt one of them.
  std::vector<TChartSeries*> before;
  for (auto& g : w.groups.groups) before.push_back(g.series[0]);
  EXPECT_EQ(grpcreate(w, "rsi", 12, &w.Pane(3), Params(), 0), -1);
  for (int i = 0; i < GroupSlots; ++i) {
    EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(i)].kind, 15);
    EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(i)].series[0], before[static_cast<std::size_t>(i)]);
  }
  EXPECT_TRUE(w.Pane(3).Series.empty());
  EXPECT_EQ(grpcreate(w, "rsi", 40, &w.Pane(3), Params(), 0), -1);  // no such kind
  TChart foreign;
  EXPECT_EQ(grpcreate(w, "rsi", 12, &foreign, Params(), 0), -1);
}

TEST_F(IndicatorGroups, ZeroAxisGroupGetsARangeOfItsOwn) {
  // Fills slots 0 to 3, so the group under test lands in slot 4.
  for (int i = 0; i < 4; ++i) grpcreate(w, "momentum", 15, &w.Pane(1), Params(), 0);
  TIndicatorParams shared = Params();
  shared.AxisGroup = 3;
  int own = grpcreate(w, "roc", 5, &w.Pane(2), Params(), 0);
  int a = grpcreate(w, "momentum", 15, &w.Pane(2), shared, 0);
  int b = grpcreate(w, "rsi", 12, &w.Pane(2), shared, 0);
  ASSERT_EQ(own, 4);
  // With a zero AxisGroup, slot 4 is given range 14, apart from the range 3 that the next two
  // groups ask for.
  EXPECT_EQ(w.groups.groups[4].series[0]->AxisGroup, 14);
  EXPECT_EQ(w.groups.groups[4].parameters.AxisGroup, 0);  // the group keeps what it was given
  auto* sa = w.groups.groups[static_cast<std::size_t>(a)].series[0];
  auto* sb = w.groups.groups[static_cast<std::size_t>(b)].series[0];
  EXPECT_EQ(sa->AxisGroup, 3);
  EXPECT_EQ(sb->AxisGroup, 3);
  // Groups on one range in the same pane must agree on its limits, or their curves would be drawn
  // to different scales.
  EXPECT_EQ(sa->Scale.Max, sb->Scale.Max);
  EXPECT_EQ(sa->Scale.Min, sb->Scale.Min);
}

TEST_F(IndicatorGroups, ElevenStoredBarsComputeNothing) {
  // The argument is the index of the last bar, so 10 means the eleven bars 0 to 10; one more is
  // enough to compute.
  FillStored(w, 10);
  grpcreate(w, "momentum", 15, &w.Pane(1), Params(), 0);
  grp_refresh(w, 1);
  EXPECT_TRUE(w.Pane(1).Series.empty());
  // The early way out must also bring the busy count back to zero.
  EXPECT_EQ(w.busy, 0);
  FillStored(w, 11);
  grp_refresh(w, 1);
  EXPECT_EQ(w.Pane(1).Series.size(), 1u);
}

// Names the exact class of each series in pane order. typeid is used because a dynamic_cast would
// also accept derived classes. A class not listed here adds no entry, so the comparison with the
// expected types then fails.
std::vector<std::string> SeriesTypes(const TChart& pane) {
  std::vector<std::string> types;
  for (auto& s : pane.Series) {
    const TChartSeries& r = *s;
    if (typeid(r) == typeid(TFastLineSeries)) types.push_back("line");
    else if (typeid(r) == typeid(TVolumeSeries)) types.push_back("volume");
    else if (typeid(r) == typeid(THorizBarSeries)) types.push_back("hbar");
    else if (typeid(r) == typeid(TBarSeries)) types.push_back("bar");
    else if (typeid(r) == typeid(TPointSeries)) types.push_back("point");
    else if (typeid(r) == typeid(TCandleSeries)) types.push_back("price");
  }
  return types;
}

TEST_F(IndicatorGroups, EveryKindCreatesItsSeries) {
  struct Case {
    int kind;
    int drawingType;
    std::vector<std::string> types;
    // Whether drawn = 0 suppresses the series of this kind; the other kinds create them
    // regardless.
    bool honoursDrawn;
  };
  using S = std::vector<std::string>;
  // Kinds 11 and 14 are listed twice because the drawing type picks the class of their series: 0
  // gives a line, 2 gives bars or volume.
  const Case cases[] = {
      {0, 0, S{"line"}, false},          {1, 0, S{"price"}, true},
      {2, 0, S{"price"}, true},          {3, 0, S{"line", "line"}, false},
      {4, 0, S{"line"}, true},           {5, 2, S{"bar"}, false},
      {6, 0, S{"bar", "line", "line"}, true}, {7, 0, S{"line"}, false},
      {8, 1, S{"line", "line", "line"}, false}, {9, 0, S{"point"}, false},
      {10, 0, S{"line", "line", "line"}, true}, {11, 0, S{"line"}, true},
      {11, 2, S{"bar"}, true},           {12, 0, S{"line"}, true},
      {13, 0, S{"line"}, false},         {14, 2, S{"volume"}, true},
      {14, 0, S{"line"}, true},          {17, 0, S{"hbar"}, false},
      {19, 0, S{"line", "line", "line"}, false}, {33, 0, S{"point"}, false},
  };
  for (const Case& c : cases) {
    for (int drawn : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " drawing " << c.drawingType << " drawn " << drawn);
      TChartWindowState s;
      FillStored(s, 120);
      TIndicatorParams p = Params();
      p.DrawingType = c.drawingType;
      // Kind 17 is refused without a price group in its pane, so a close group is made first. Its
      // series is counted in before and skipped in the comparison.
      if (c.kind == 17) grpcreate(s, "close", 0, &s.Pane(3), Params(), 0);
      const std::size_t before = s.Pane(3).Series.size();
      int slot = grpcreate(s, "x", c.kind, &s.Pane(3), p, 0);
      ASSERT_GE(slot, 0);
      _group& g = s.groups.groups[static_cast<std::size_t>(slot)];
      if (!drawn) {
        RemoveGroup(s, slot);
        // The last argument is the drawn flag. The freed slot is expected to be taken again, so g
        // goes on referring to the group under test.
        slot = grpcreate(s, "x", c.kind, &s.Pane(3), p, 0, 0);
        ASSERT_GE(slot, 0);
      }
      S types = SeriesTypes(s.Pane(3));
      types.erase(types.begin(), types.begin() + static_cast<long>(before));
      if (!drawn && c.honoursDrawn) {
        EXPECT_TRUE(types.empty());
        EXPECT_EQ(g.series[0], nullptr);
        continue;
      }
      EXPECT_EQ(types, c.types);
      for (std::size_t i = 0; i < c.types.size(); ++i) {
        TChartSeries* series = s.Pane(3).Series[before + i].get();
        EXPECT_EQ(series->Tag, slot);
        // Tag2 numbers the series of a group from 1 in the order they were made, while Tag holds
        // the slot.
        EXPECT_EQ(series->Tag2, static_cast<int>(i) + 1);
        EXPECT_EQ(series->LastPoint, c.kind == 17 ? 49 : 120);
      }
      ASSERT_NE(g.series[0], nullptr);
      EXPECT_EQ(g.series[0]->Title, g.caption);
    }
  }
}

TEST_F(IndicatorGroups, SeriesTakeTheGroupsLookAndReferences) {
  TIndicatorParams p = Params();
  p.DrawingType = 1;
  p.ShowBands = 1;
  p.BandsColor = 0x00FF00;
  p.UpperBand = 70;
  p.LowerBand = 30;
  int macd = grpcreate(w, "macd", 6, &w.Pane(2), p, 0);
  int bands = grpcreate(w, "bollinger", 8, &w.Pane(1), p, 0);
  // The final 1 creates the group already selected, which is why its series is highlighted below.
  int close = grpcreate(w, "close", 0, &w.Pane(1), p, 1);
  _group& m = w.groups.groups[static_cast<std::size_t>(macd)];
  EXPECT_EQ(m.series[0]->Colour, 0u);
  EXPECT_EQ(m.series[1]->Colour, p.Color1);
  // Drawing type 1 gives this line a pen width of 3, while the histogram before it stays black
  // whatever Color1 says.
  EXPECT_EQ(m.series[1]->PenWidth, 3);
  EXPECT_EQ(m.series[2]->Colour, p.Color2);
  EXPECT_EQ(m.series[2]->PenStyle, psDot);
  _group& b = w.groups.groups[static_cast<std::size_t>(bands)];
  EXPECT_EQ(b.series[0]->Tag2, 3);  // the middle band, made last, is the first reference
  EXPECT_EQ(b.series[0]->Colour, p.Color1);
  EXPECT_EQ(b.series[0]->PenWidth, 1);
  EXPECT_EQ(b.series[1]->Colour, p.Color2);
  EXPECT_EQ(b.series[1]->PenWidth, 3);
  _group& c = w.groups.groups[static_cast<std::size_t>(close)];
  // A close group with a zero AxisGroup goes on range 1 and does not get a range of its own as the
  // rate-of-change group does.
  EXPECT_EQ(c.series[0]->AxisGroup, 1);
  EXPECT_TRUE(c.series[0]->Highlight);
  EXPECT_TRUE(c.series[0]->ShowLimits);
  EXPECT_EQ(c.series[0]->UpperLimit, 70);
  EXPECT_EQ(c.series[0]->LimitColour, 0x00FF00u);
  // The closes pass through unchanged at multiplier 1.
  for (int i = 0; i <= 120; ++i) ASSERT_EQ(c.series[0]->ValueAt(i), w.stored.Close[i]);
}

TEST_F(IndicatorGroups, InPlaceRefillKeepsTheSeriesAndFullRebuildReplacesThem) {
  int slot = grpcreate(w, "close", 0, &w.Pane(1), Params(), 0);
  TChartSeries* first = w.groups.groups[static_cast<std::size_t>(slot)].series[0];
  w.stored.Close[120] = 99;
  // Load mode 2 makes a refresh with 0 recompute the values inside the existing series, so
  // pointers to them stay good.
  w.loadmode = 2;
  grp_refresh(w, 0);
  w.loadmode = 0;
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(slot)].series[0], first);
  EXPECT_EQ(first->ValueAt(120), 99.0f);
  EXPECT_EQ(w.Pane(1).Series.size(), 1u);
  w.stored.Close[120] = 98;
  grp_refresh(w, 0);  // idle: a group with series is left alone
  // Still 99 although the stored close is now 98, which shows that the refresh did not touch the
  // series.
  EXPECT_EQ(first->ValueAt(120), 99.0f);
  int drawings = 0;
  w.LoadDrawings = [&] { ++drawings; };
  w.groups.SetTimeframe(9, 3);
  // Rebuilds the series, so first must not be used after this; the checks below fetch the new one
  // through the group.
  grp_refresh(w, 1);
  EXPECT_EQ(drawings, 1);
  EXPECT_EQ(w.Pane(1).Series.size(), 1u);
  EXPECT_EQ(w.Pane(1).Multiplier, 3);
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(slot)].series[0]->LastPoint, 39);  // bars 1..120 make 40 points
}

TEST_F(IndicatorGroups, RemovingAndRecreatingAGroup) {
  int slot = grpcreate(w, "macd", 6, &w.Pane(2), Params(), 0);
  EXPECT_EQ(w.Pane(2).Series.size(), 3u);
  w.groups.groups[static_cast<std::size_t>(slot)].parameters.Color1 = 0x123456;
  // Parameters changed directly in the group have no effect until it is recreated. The count
  // staying at three shows the old series were taken out first.
  RecreateGroup(w, slot);
  EXPECT_EQ(w.Pane(2).Series.size(), 3u);
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(slot)].series[1]->Colour, 0x123456u);
  RemoveGroup(w, slot);
  EXPECT_TRUE(w.Pane(2).Series.empty());
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(slot)].used, 0);
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(slot)].series[0], nullptr);
  RemoveGroup(w, 25);  // no such slot
}

TEST_F(IndicatorGroups, SelectionHighlightsOneGroupAndTellsTheDialog) {
  int a = grpcreate(w, "close", 0, &w.Pane(1), Params(), 0);
  int b = grpcreate(w, "rsi", 12, &w.Pane(2), Params(), 0);
  int told = -1;
  w.GroupSelected = [&](int slot) { told = slot; };
  // A left click on a label toggles its group, and selecting one group clears the other.
  SeriesLabelClick(w, a, TMouseButton::mbLeft, 0, 0);
  EXPECT_EQ(told, a);
  EXPECT_TRUE(w.groups.groups[static_cast<std::size_t>(a)].series[0]->Highlight);
  SeriesLabelClick(w, b, TMouseButton::mbLeft, 0, 0);
  EXPECT_FALSE(w.groups.groups[static_cast<std::size_t>(a)].series[0]->Highlight);
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(a)].selected, 0);
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(b)].selected, 1);
  // Reset to a value that is no slot, so that a callback on deselecting would be noticed.
  told = -1;
  SeriesLabelClick(w, b, TMouseButton::mbLeft, 0, 0);  // toggles off, nothing to tell
  EXPECT_EQ(told, -1);
  EXPECT_EQ(w.groups.groups[static_cast<std::size_t>(b)].selected, 0);
  int popupSlot = -1;
  bool alertItem = false;
  w.IndicatorPopup = [&](int slot, bool alert, int, int) { popupSlot = slot, alertItem = alert; };
  SeriesLabelClick(w, b, TMouseButton::mbRight, 5, 5);
  EXPECT_EQ(popupSlot, b);
  // The popup offers an alert just for kinds that have an operand; NoAlertOperand is the bound
  // that marks the rest.
  EXPECT_EQ(alertItem, IndicatorAlertOperands[12] < NoAlertOperand);
}

TEST_F(IndicatorGroups, PanesAreFoundByUpperCaseName) {
  EXPECT_EQ(findchart(w, "OSC_3"), &w.Pane(3));
  EXPECT_EQ(w.foundpane, 3);
  // The lookup is case-sensitive, and a miss also resets foundpane so that no earlier pane number
  // lingers.
  EXPECT_EQ(findchart(w, "osc_3"), nullptr);
  EXPECT_EQ(w.foundpane, -1);
}

TEST_F(IndicatorGroups, ValueAxisFitsTheWidestCaptionAndValue) {
  RecordingSurface canvas(100, 100);  // 6 pixels a character
  w.Canvas = &canvas;
  const int rsi = grpcreate(w, "rsi", 12, &w.Pane(2), Params(14, 2, 14), 0);
  const int close = grpcreate(w, "close", 0, &w.Pane(1), Params(), 0);
  // Overrides caption and scale directly, so the expected widths do not depend on the stored bars.
  auto set = [&](int slot, const char* caption, double max, double min) {
    _group& g = w.groups.groups[static_cast<std::size_t>(slot)];
    g.caption = caption;
    g.series[0]->Scale.Max = max;
    g.series[0]->Scale.Min = min;
  };
  struct Case {
    const char* rsiCaption;
    double rsiMax, rsiMin;
    const char* closeCaption;
    double closeMax, closeMin;
    int width;  // widest caption and blank, 30, widest axis text; 6 pixels a character
  };
  // The widest caption and the widest number may come from different groups. In the first case
  // "RSI 14 " gives 42 and "-5.5" gives 24, so the width is 42 + 30 + 24 = 96. In the last case
  // 99.999 has to be shortened, since written in full it would take six characters and not five.
  const std::vector<Case> cases = {
      {"RSI 14", 100, 0, "Cl.", 5.5, -5.5, 7 * 6 + 30 + 4 * 6},  // "RSI 14 ", "-5.5"
      {"R", 100, 0, "Closing", 123456, 1, 8 * 6 + 30 + 7 * 6},  // "Closing ", "123.46T"
      {"R", 99.999, 0.125, "C", 2.345e9, -0.25, 2 * 6 + 30 + 5 * 6},  // "R ", "2345M", "-0.25"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closeCaption);
    set(rsi, c.rsiCaption, c.rsiMax, c.rsiMin);
    set(close, c.closeCaption, c.closeMax, c.closeMin);
    FitValueAxisWidth(w);
    // Every pane gets the same width, including panes 3 and 4, which hold no group. From the
    // second case to the third it falls from 120 to 72, so the width must be able to shrink too.
    for (int pane = 1; pane <= 4; ++pane) EXPECT_EQ(w.Pane(pane).RightAxisWidth, c.width) << pane;
  }
}

TEST_F(IndicatorGroups, LinesArePaintedInTheGroupsColour) {
  grpcreate(w, "close", 0, &w.Pane(1), Params(), 0);
  TChart& pane = w.Pane(1);
  pane.Width = 400;
  pane.Height = 200;
  RecordingSurface surface(400, 200);
  pane.Canvas = &surface;
  // The pane needs its size and canvas before this redraw; RedrawInto then paints it onto the
  // recording surface, where the lines can be looked up by colour.
  ChartRedraw(w);
  pane.RedrawInto(surface);
  EXPECT_FALSE(surface.LinesIn(Params().Color1).empty());
}

}  // namespace
}  // namespace quorin
