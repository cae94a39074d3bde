/*
 * Checks the path from stored bars to what a chart shows, on a bare window state without a real
 * window. FillStored supplies the bars, adaptprice joins them into displayed points and records in
 * BarMap where each point begins, and adapttime condenses indicator values along that same map.
 * ChartRedraw and VisibleWindow then derive the visible range from zoom and scroll position, so
 * the points must be built before either is called. The fixture aliases just give the groups of
 * tests their own suite names.
 */
#include "charting/_chartpoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/charting/chartstate_fixture.h"

namespace quorin {
namespace {

using testing_chart::ChartStateTest;
using testing_chart::FillStored;

using DisplayedPoints = ChartStateTest;

// Groups are counted back from the newest bar, so bars that fill no group are dropped at the old
// end. With last index 2501 and multiplier 5 there are 2502 bars: 500 groups, with bars 0 and 1
// left over. The first group starts at 2 and the last at 2 + 499 * 5 = 2497, ending on 2501.
TEST_F(DisplayedPoints, GroupsEndAtTheNewestBarAndAggregateTheirBars) {
  struct Case {
    int last, m;
    int displayedLast;
    int firstMap;  // BarMap entry 0
  };
  const Case cases[] = {
      {2501, 5, 499, 2},  // first group 2..6, 500 points
      {3, 5, -1, 0},      // fewer bars than a group
      {4, 5, 0, 0},       // one point of bars 0..4
      {20, 1, 20, 0},
      {20, 3, 6, 0},      // 21 bars divide into 7 groups
      {22, 3, 6, 2},      // bars 0 and 1 fill no group
      {0, 0, 0, 0},       // a multiplier of 0 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "last " << c.last << " m " << c.m);
    FillStored(w, c.last);
    adaptprice(w, c.m);
    const int m = std::max(c.m, 1);
    ASSERT_EQ(w.DisplayedLast(), c.displayedLast);
    EXPECT_EQ(w.aggregationdone, 1);
    // Without a point there is no map entry to look at, and -1 would be an invalid index below.
    if (c.displayedLast < 0) continue;
    EXPECT_EQ(w.stored.BarMap[0], c.firstMap);
    EXPECT_EQ(w.stored.BarMap[static_cast<std::size_t>(c.displayedLast)] + m - 1, c.last);
    for (int d = 0; d <= c.displayedLast; ++d) {
      const int r = w.stored.BarMap[static_cast<std::size_t>(d)];
      float high = w.stored.High[r], low = w.stored.Low[r];
      // Summed in double and narrowed once at the end, so that the exact comparison with the
      // displayed float holds.
      double volume = 0;
      for (int j = r; j < r + m; ++j) {
        high = std::max(high, w.stored.High[j]);
        low = std::min(low, w.stored.Low[j]);
        volume += w.stored.Volume[j];
      }
      // A point opens with its first bar but takes close and date from its last, so a point is
      // dated by the bar that completes it.
      ASSERT_EQ(w.displayed.Open[d], w.stored.Open[r]);
      ASSERT_EQ(w.displayed.Close[d], w.stored.Close[r + m - 1]);
      ASSERT_EQ(w.displayed.Dates[d], w.stored.Dates[r + m - 1]);
      ASSERT_EQ(w.displayed.High[d], high);
      ASSERT_EQ(w.displayed.Low[d], low);
      ASSERT_EQ(w.displayed.Volume[d], static_cast<float>(volume));
      ASSERT_EQ(w.displayed.Valid[d], 1);
    }
    // The entry after the last point must be marked invalid, or a reader that relies on the flags
    // would run into values left from a longer series.
    EXPECT_EQ(w.displayed.Valid[c.displayedLast + 1], 0);
  }
}

// A group is folded from its oldest bar onwards: the result starts as the first value, and each
// later bar moves it by 1/m of the difference. For 4, 8, 8, 8 that gives 5, then 5.75, then
// 6.3125, where a plain mean would be 7.
TEST_F(DisplayedPoints, AdaptTimeWeighsTheLaterBarsOfAGroup) {
  struct Case {
    std::vector<float> values;  // one group of values.size() bars
    float expected;
  };
  const Case cases[] = {
      {{7}, 7},
      {{10, 20}, 15},
      {{0, 0, 0, 12}, 3},
      {{4, 8, 8, 8}, 6.3125f},
  };
  for (const Case& c : cases) {
    const int m = static_cast<int>(c.values.size());
    SCOPED_TRACE(m);
    FillStored(w, m - 1);
    // adapttime receives no multiplier as an argument, so the state must hold the same m that
    // adaptprice is given.
    w.groups.SetTimeframe(9, m);
    adaptprice(w, m);
    // The filler of 99 would show up in the result if values beyond the group were read. The
    // output after the last point has to be 0.
    std::vector<float> v(OHLCPoints, 99.0f);
    std::copy(c.values.begin(), c.values.end(), v.begin());
    const float* out = adapttime(w, v.data());
    EXPECT_FLOAT_EQ(out[0], c.expected);
    EXPECT_EQ(out[1], 0.0f);
  }
}

// With 101 bars, multiplier 3 leaves out two bars and multiplier 7 leaves out three. Values taken
// from bar 0 instead of from the map would therefore belong to the wrong points.
TEST_F(DisplayedPoints, AdaptTimeFollowsTheBarMapAtEveryMultiplier) {
  for (int m : {1, 3, 7}) {
    SCOPED_TRACE(m);
    FillStored(w, 100);  // 101 bars: 3 and 7 leave bars out
    w.groups.SetTimeframe(9, m);
    adaptprice(w, m);
    std::vector<float> v(OHLCPoints, 0.0f);
    for (int i = 0; i <= 100; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i * i % 13);
    const float* out = adapttime(w, v.data());
    for (int d = 0; d <= w.DisplayedLast(); ++d) {
      int r = w.stored.BarMap[static_cast<std::size_t>(d)];
      double acc = v[static_cast<std::size_t>(r)];
      for (int j = r + 1; j < r + m; ++j) acc = (1 - 1.0 / m) * acc + (1.0 / m) * v[static_cast<std::size_t>(j)];
      // The reference is calculated in double and the output is float, hence the tolerance. At
      // multiplier 1 nothing is calculated and the values must be identical.
      ASSERT_NEAR(out[d], acc, 1e-4) << d;
      if (m == 1) {
        ASSERT_EQ(out[d], v[static_cast<std::size_t>(d)]);
      }
    }
    EXPECT_EQ(out[w.DisplayedLast() + 1], 0.0f);
  }
}

// With one bar per point the map is the identity, so indices into stored and displayed bars are
// interchangeable.
TEST_F(DisplayedPoints, MultiplierOneShowsTheStoredBars) {
  FillStored(w, 30);
  adaptprice(w, 1);
  ASSERT_EQ(w.DisplayedLast(), 30);
  for (int i = 0; i <= 30; ++i) {
    EXPECT_EQ(w.displayed.Close[i], w.stored.Close[i]);
    EXPECT_EQ(w.displayed.High[i], w.stored.High[i]);
    EXPECT_EQ(w.stored.BarMap[static_cast<std::size_t>(i)], i);
  }
}

using VisibleView = ChartStateTest;

// The initial zoom of 100 is more than 40 points allow and is lowered to the last index, 39. The
// visible range is handed to the panes, checked here on the first and the fourth.
TEST_F(VisibleView, ZoomAboveThePointsShowsThemAll) {
  FillStored(w, 39);
  adaptprice(w, 1);
  ChartRedraw(w);  // a fresh scroll bar opens at the newest point
  EXPECT_EQ(w.scroll.Position, 39);
  EXPECT_EQ(w.zoom, 39);
  EXPECT_EQ(w.firstshown, 0);
  EXPECT_EQ(w.lastshown, 39);
  EXPECT_EQ(w.Pane(1).FirstVisible, 0);
  EXPECT_EQ(w.Pane(4).LastVisible, 39);
}

// A view needs at least two points, so its right edge can't be point 0. With last index 1 the zoom
// falls from 10 to 1 and the position moves up to 1.
TEST_F(VisibleView, ScrollPositionZeroMovesToOne) {
  FillStored(w, 1);
  adaptprice(w, 1);
  w.scroll.SetMax(1);
  w.scroll.SetPosition(0);
  w.zoom = 10;
  VisibleWindow(w, true);
  EXPECT_EQ(w.zoom, 1);
  EXPECT_EQ(w.scroll.Position, 1);
  EXPECT_TRUE(w.scroll.ChangeAttached);
  // The pass without dates leaves the scroll bar's change handler detached, so a caller has to
  // follow it with a dated pass before scrolling is noticed again.
  VisibleWindow(w, false);
  EXPECT_FALSE(w.scroll.ChangeAttached);  // only the dated pass attaches it again
}

// The scroll position is the right edge: position 300 with zoom 50 shows 250 to 300. The scroll
// minimum equals the zoom, so the left edge can't go below 0. The panes start one point earlier,
// at 249.
TEST_F(VisibleView, WindowEndsAtTheScrollPosition) {
  FillStored(w, 500);
  adaptprice(w, 1);
  ChartRedraw(w);
  w.zoom = 50;
  w.scroll.SetPosition(300);
  ChartRedraw(w);
  EXPECT_EQ(w.scroll.Min, 50);
  EXPECT_EQ(w.scroll.Max, 500);
  EXPECT_EQ(w.firstshown, 250);
  EXPECT_EQ(w.lastshown, 300);
  EXPECT_EQ(w.Pane(2).FirstVisible, 249);
  EXPECT_EQ(w.Pane(2).LastVisible, 300);
}

// The new zoom is first held to the upper limits, 200 and one less than the last index, and then
// raised to at least 10. For a last index of 7 the lower limit wins with 10, and the view cuts it
// down to 7.
TEST_F(VisibleView, ZoomStepsAreClamped) {
  struct Case {
    int last, zoom, step, expected;
  };
  const Case cases[] = {
      {500, 12, -5, 10},    // never below 10
      {500, 197, 5, 200},   // the largest zoom is ChartMaxShown
      {500, 100, 0, 100},   // step 0 only clamps
      {150, 140, 20, 149},  // at most D - 1
      {7, 100, 5, 7},       // 10 wins, then the view lowers it to D
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.step);
    FillStored(w, c.last);
    adaptprice(w, 1);
    w.zoom = c.zoom;
    w.scroll.SetMax(c.last);
    w.scroll.SetPosition(c.last);
    ChartZoom(w, c.step);
    EXPECT_EQ(w.zoom, c.expected);
  }
}

// While busy is set, zooming and redrawing return without touching anything, because the window's
// parts may not be complete yet.
TEST_F(VisibleView, ZoomIsIgnoredWhileTheWindowIsBuilt) {
  FillStored(w, 300);
  adaptprice(w, 1);
  w.busy = 1;
  ChartZoom(w, -5);
  ChartRedraw(w);
  EXPECT_EQ(w.zoom, 100);
  EXPECT_EQ(w.redrawcount, 0);
}

// In this mode the scroll bar is disabled and held at the newest point. Scroll changes don't
// redraw, and a position set from code is undone by the next zoom.
TEST_F(VisibleView, RightOnlyPinsTheScrollBarToTheNewestPoint) {
  FillStored(w, 300);
  adaptprice(w, 1);
  ChartRedraw(w);
  w.scroll.SetPosition(150);
  w.RightOnly = true;
  RightOnlyClick(w);
  EXPECT_FALSE(w.scroll.Enabled);
  EXPECT_EQ(w.scroll.Position, 300);
  // Setting the position directly still works on a disabled bar, which is why the zoom has to put
  // it back to 300.
  w.scroll.SetPosition(200);
  ChartZoom(w, 1);
  EXPECT_EQ(w.scroll.Position, 300);
  const int before = w.redrawcount;
  scrollChange(w);
  EXPECT_EQ(w.redrawcount, before);
  w.RightOnly = false;
  RightOnlyClick(w);
  EXPECT_TRUE(w.scroll.Enabled);
  EndLeftClick(w);
  EXPECT_EQ(w.scroll.Position, w.scroll.Min);
}

// A wheel-down zooms out by 5 and sets a skip flag, so the scroll change that comes with the same
// turn doesn't redraw a second time.
TEST_F(VisibleView, WheelDownThenScrollChangeRedrawsOnce) {
  FillStored(w, 300);
  adaptprice(w, 1);
  ChartRedraw(w);
  w.zoom = 50;
  int before = w.redrawcount;
  FormMouseWheelDown(w);
  scrollChange(w);
  EXPECT_EQ(w.redrawcount, before + 1);
  EXPECT_EQ(w.zoom, 55);
  // A wheel-up right after a wheel-down only clears the skip flag.
  FormMouseWheelDown(w);
  // The flag left by the wheel-down swallows this turn: the zoom stays 60 and the flag is cleared.
  // The next wheel-up then zooms in to 55.
  FormMouseWheelUp(w);
  EXPECT_EQ(w.zoom, 60);
  EXPECT_EQ(w.skipscroll, 0);
  FormMouseWheelUp(w);
  EXPECT_EQ(w.zoom, 55);
}

// Pressing a button arms a timer with a step of -1 or 1, and the zoom changes on the ticks, not on
// the press. Two ticks take 50 to 48; after release a tick does nothing.
TEST_F(VisibleView, ZoomButtonsRepeatTheirStep) {
  FillStored(w, 300);
  adaptprice(w, 1);
  ChartRedraw(w);
  w.zoom = 50;
  ZoomInMouseDown(w);
  ZoomErTimer(w);
  ZoomErTimer(w);
  EXPECT_EQ(w.zoom, 48);
  ZoomInMouseUp(w);
  ZoomErTimer(w);
  EXPECT_EQ(w.zoom, 48);
  ZoomOutMouseDown(w);
  ZoomErTimer(w);
  EXPECT_EQ(w.zoom, 49);
}

using MultiplierChange = ChartStateTest;

// Thirty stored bars have the last index 29, so a request for 31 ends at 29. The point text
// follows the multiplier, while the timeframe text keeps naming the single bar.
TEST_F(MultiplierChange, MultiplierIsHeldToTheDisplayedPoints) {
  FillStored(w, 29);
  adaptprice(w, 1);
  ChartRedraw(w);
  tus(w, 31);
  EXPECT_EQ(w.groups.multiplier, 29);
  EXPECT_EQ(w.groups.pointtext, "29 Days");
  EXPECT_EQ(w.groups.timeframetext, "1 Day");
}

// A change of multiplier converts zoom and position so that both edges stay near their dates. From
// 1 to 3, for example, a zoom of 60 becomes about 20.
TEST_F(MultiplierChange, VisibleDatesAreKept) {
  struct Case {
    int from, to, zoom;  // zooms that stay within 10..200 at the new multiplier
  };
  const Case cases[] = {{1, 3, 60}, {3, 1, 30}, {1, 5, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    FillStored(w, 400);
    w.groups.SetTimeframe(9, c.from);
    adaptprice(w, c.from);
    // Throws away the scroll bar of the previous case; a fresh one opens at the newest point.
    w.scroll = {};
    ChartRedraw(w);
    w.zoom = c.zoom;
    w.scroll.SetPosition(w.DisplayedLast() - 20);
    ChartRedraw(w);
    const double right = w.displayed.Dates[w.scroll.Position];
    const double left = w.displayed.Dates[w.scroll.Position - w.zoom];
    int captions = 0;
    w.UpdatePointCaption = [&] { ++captions; };
    tus(w, c.to);
    EXPECT_EQ(w.groups.multiplier, c.to);
    EXPECT_EQ(captions, 1);
    const int p = w.scroll.Position;
    // An edge can only sit on the end of a group, so it may miss the old date by about half a
    // group. For multiplier 5 the allowance is 3.
    EXPECT_LE(std::abs(w.displayed.Dates[p] - right), c.to / 2.0 + 0.5);
    EXPECT_LE(std::abs(w.displayed.Dates[p - w.zoom] - left), c.to / 2.0 + 0.5);
  }
}

// The limit is the last stored index and at most 1000, whatever is displayed. Where that index is
// below 1 no multiplier fits, and the current one is kept.
TEST_F(MultiplierChange, CapIsTheStoredLastIndexAndNoRoomKeepsTheMultiplier) {
  struct Case {
    int storedLast, from, to, expected;
  };
  const Case cases[] = {
      {99, 10, 11, 11},    // PgDn at 10 on 100 bars
      {99, 10, 9, 9},      // PgUp
      {29, 1, 31, 29},     // more than the bars there are
      {4, 10, 11, 4},      // fewer bars than the multiplier: capped, not 1
      {0, 7, 8, 7},        // one stored bar: no room, the multiplier stays
      {-1, 5, 6, 5},       // nothing stored
      {2000, 1, 5000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storedLast << ": " << c.from << " -> " << c.to);
    FillStored(w, c.storedLast);
    w.groups.SetTimeframe(9, c.from);
    // With 5 bars and multiplier 10 this creates no points at all. The expected result of 4 can
    // therefore come only from the stored bars.
    adaptprice(w, c.from);
    w.scroll = {};
    ChartRedraw(w);
    tus(w, c.to);
    EXPECT_EQ(w.groups.multiplier, c.expected);
  }
}

using DataHint = ChartStateTest;

// The first percentage compares the close with the previous close and the second with the point's
// own open. Both are 20 here, so a close of 25 gives 25% twice. The mouse price 22.125 is rounded
// up to 22.13.
TEST_F(DataHint, TextDescribesThePoint) {
  FillStored(w, 10);
  w.stored.Open[5] = 20;
  w.stored.Close[4] = 20;
  w.stored.Close[5] = 25;
  w.stored.High[5] = 26;
  w.stored.Low[5] = 19.5f;
  w.stored.Dates[5] = 45306;  // Monday, January 15, 2024
  // The bars have to be edited before this call, which carries them over into the displayed points
  // that the hint reads.
  adaptprice(w, 1);
  EXPECT_EQ(DataHintText(w, 5, 22.125),
            "January 15, Monday\r\nClose: 25.00 25.00%\r\nHigh: 26.00\r\nLow: 19.50\r\nOpen: 20.00 25.00% (O.Chg)\r\n"
            "Mouse@22.13");
  w.groups.SetTimeframe(3, 1);
  // Dates are day numbers with the time as a fraction: 0.5 is noon and 5/1440 adds five minutes,
  // giving 12:05. The time appears because the timeframe is now an intraday one.
  w.displayed.Dates[5] = 45306 + 0.5 + 5.0 / 1440;
  EXPECT_NE(DataHintText(w, 5, 1).find("January 15, Monday - 12:05\r\n"), std::string::npos);
}

// Point 3 gets a previous close of 0 and an open of 0. Both divisions have no finite result, and
// the text shows INF in their place.
TEST_F(DataHint, ZeroBasesShowAnInfiniteChange) {
  FillStored(w, 10);
  adaptprice(w, 1);
  w.displayed.Close[2] = 0;
  w.displayed.Open[3] = 0;
  std::string text = DataHintText(w, 3, 1);
  EXPECT_NE(text.find(" INF%\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" INF% (O.Chg)"), std::string::npos) << text;
}

// Replaces the hint window with callbacks that share the local flag, so setinfo reads back through
// HintShowing what it did through ActivateHint and ReleaseHint.
TEST_F(DataHint, HintIsShownBesideTheMouseAndNeverCoversIt) {
  FillStored(w, 10);
  adaptprice(w, 1);
  bool showing = false;
  int shows = 0;
  TRect shownAt{};
  w.CalcHintRect = [](const std::string&, int width) { return TRect{0, 0, width, 90}; };
  w.HintShowing = [&] { return showing; };
  w.ActivateHint = [&](const TRect& r, const std::string&) {
    showing = true;
    ++shows;
    shownAt = r;
  };
  w.ReleaseHint = [&] { showing = false; };

  setinfo(w, 0, 1, {100, 100});  // point 0 has no previous close
  // Index 11 is one past the last of the eleven points, so no hint is shown.
  setinfo(w, 11, 1, {100, 100});
  EXPECT_EQ(shows, 0);

  setinfo(w, 4, 1, {100, 100});
  EXPECT_EQ(shows, 1);
  // The hint starts 10 pixels to the right of the mouse and is 200 wide and 90 high. The mouse
  // rectangle reaches 5 pixels in each direction, so the two don't overlap.
  EXPECT_EQ(shownAt, (TRect{110, 100, 310, 190}));
  EXPECT_EQ(w.mouserect, (TRect{95, 95, 105, 105}));
  EXPECT_TRUE(w.htimerEnabled);

  setinfo(w, 4, 1, {150, 120});  // the pointer is on the hint: it goes away
  EXPECT_FALSE(showing);
  EXPECT_EQ(w.hintrect, TRect{});

  setinfo(w, 4, 1, {100, 100});
  ChartHideHint = true;
  // The point (102, 98) is within the mouse rectangle of 95 to 105, so small movements keep the
  // hint. At x = 120 the pointer has left it and the hint is released.
  HintMouseMove(w, {102, 98});
  EXPECT_TRUE(showing);
  HintMouseMove(w, {120, 98});
  EXPECT_FALSE(showing);

  setinfo(w, 4, 1, {100, 100});
  // When the timer fires it hides the hint and switches itself off, so a hint disappears even if
  // the mouse rests.
  htimerTimer(w);
  EXPECT_FALSE(w.htimerEnabled);
  EXPECT_FALSE(showing);
}

}  // namespace
}  // namespace quorin
