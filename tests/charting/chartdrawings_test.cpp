/*
 * Drives the chart window's drawing tools through its mouse handlers and checks where a drawing
 * ends up: in the stock's .lines file, in the tools of the panes, and in the globals that describe
 * the drawing in progress. A test arms a kind through PendingDrawingKind and clicks;
 * DefaultDrawing and ToolInProgress then carry the state from the first click to the second. Tests
 * that write the .lines file themselves call LoadDrawings before ToolClick, because a click
 * addresses a tool already loaded into a pane.
 */
#include "charting/chartdrawings.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "charting/_chartpoints.h"
#include "charting/indicatorengine.h"
#include "market_data/croutines.h"
#include "platform/dialogs.h"
#include "tests/charting/chartwindow_fixture.h"

namespace quorin {
namespace {

// Opens one window on stock S0 with a candle pane, Pane(1), and a close-line pane, Pane(2). S1 has
// quotes too, so tests can step to another stock. The layout file is saved before the window
// opens, so that the window is built from it.
class ChartDrawings : public testing_chartwindow::ChartWindowTest {
 protected:
  void SetUp() override {
    ChartWindowTest::SetUp();
    WriteQuotes(0, 60);
    WriteQuotes(1, 60);
    LoadList({0, 1});
    SaveLines(Paths.Chart + "0.gfx", {"V2&9|1|0|-1$&60$&40$&0$&0$",
                                      "&candles$&2$&osc_1$&1$&" + FormatIndicatorParams(IndicatorDefaults[2]) + "$",
                                      "&close$&0$&osc_2$&1$&" + FormatIndicatorParams(IndicatorDefaults[0]) + "$"});
    window = ChartWindows[static_cast<std::size_t>(OpenChartWindow(0, 9))];
    ASSERT_NE(window, nullptr);
    // Click positions come from XOfIndex, so the panes need a width and a completed layout before
    // a test asks for pixels.
    for (auto& pane : window->w.panes) pane->Width = 600;
    window->FormResize(500);
    ChartRedraw(window->w);
  }
  TChart& Pane(int n) { return window->w.Pane(n); }
  // Sends press and release at the same pixel. The release is what places a point: the trend line
  // test finishes its second point with a mouse-up alone.
  void Click(TChart& pane, int index, int y) {
    const int x = pane.XOfIndex(index);
    Chart1MouseDown(*window, pane, TMouseButton::mbLeft, x, y);
    Chart1MouseUp(*window, pane, TMouseButton::mbLeft, x, y);
  }
  std::string File() const { return Paths.Chart + "S0.lines"; }
  TChartWindow* window = nullptr;
};

TEST_F(ChartDrawings, TrendLineTakesTwoClicksAndIsStoredForTheStock) {
  PendingDrawingKind = dkTrendLine;
  TChart& pane = Pane(1);
  const int first = window->w.firstshown + 5;
  Click(pane, first, 100);
  // After one click the drawing lives only in memory, so there must be no file yet.
  EXPECT_TRUE(DefaultDrawing.Placing);
  EXPECT_NE(ToolInProgress, nullptr);
  EXPECT_FALSE(FileExists(File()));
  // The second click beyond the last point takes the last point's date.
  Chart1MouseUp(*window, pane, TMouseButton::mbLeft, pane.RightEdge() - 1, 120);
  EXPECT_FALSE(DefaultDrawing.Placing);
  // Kind -1 means that no drawing is armed or being placed.
  EXPECT_EQ(DefaultDrawing.Kind, -1);
  EXPECT_EQ(window->controls.StatusLabel, "Object stored (Del:Rightclick)");
  TStringList lines = LoadLines(File());
  ASSERT_EQ(lines.size(), 1u);
  TDrawing d;
  ReadDrawing(d, lines[0]);
  EXPECT_EQ(d.Kind, dkTrendLine);
  // The stored indicator kind decides which panes show the drawing. Kind 2 comes from the candle
  // pane, and the tests below use it to make their own drawings appear on Pane(1).
  EXPECT_EQ(d.IndicatorKind, 2);
  EXPECT_EQ(d.Units, 1);
  // With Units 1 the ends are anchored to dates rather than to point indexes, so the stored dates
  // must match the displayed points.
  EXPECT_DOUBLE_EQ(d.Date1, window->w.displayed.Dates[first]);
  EXPECT_DOUBLE_EQ(d.Date2, window->w.displayed.Dates[window->w.DisplayedLast()]);
  // Shown on the candle pane and, being a price drawing, on the close-line pane too.
  EXPECT_EQ(Pane(1).Tools.size(), 1u);
  EXPECT_EQ(Pane(2).Tools.size(), 1u);
  EXPECT_FALSE(FileExists(Paths.Chart + "S1.lines"));
}

TEST_F(ChartDrawings, ACloseLineDrawingStaysOffTheCandlePane) {
  PendingDrawingKind = dkFibTimeZones;  // one click
  Click(Pane(2), window->w.firstshown + 3, 50);
  ASSERT_EQ(LoadLines(File()).size(), 1u);
  // Sharing between panes goes one way: a candle pane drawing also shows on the close line, but
  // not the reverse.
  EXPECT_EQ(Pane(2).Tools.size(), 1u);
  EXPECT_EQ(Pane(1).Tools.size(), 0u);
}

TEST_F(ChartDrawings, TextAsksForItsLabel) {
  struct Answers : TDialogs {
    std::vector<std::string> asked;
    bool InputBox(const std::string& caption, const std::string& prompt, const std::string&, std::string& text) override {
      asked.push_back(caption + "|" + prompt);
      text = "Breakout";
      return true;
    }
    int MessageBox(const std::string&, const std::string&, int) override { return mrOK; }
  } dialogs;
  // Declared after dialogs and therefore destroyed before it, so the stub outlives the scope that
  // refers to it.
  TScopedDialogs scope(dialogs);
  PendingDrawingKind = dkText;
  Click(Pane(1), window->w.firstshown + 2, 80);
  // Comparing the whole vector also proves that the question was asked exactly once.
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Add a Label|Text:"});
  TStringList lines = LoadLines(File());
  ASSERT_EQ(lines.size(), 1u);
  TDrawing d;
  ReadDrawing(d, lines[0]);
  EXPECT_EQ(d.Text, "Breakout");
  // A text has a single anchor, so both X values are equal.
  EXPECT_DOUBLE_EQ(d.X2, d.X1);
}

TEST_F(ChartDrawings, RightClickCancelsAnArmedDrawing) {
  PendingDrawingKind = dkRectangle;
  Click(Pane(1), window->w.firstshown + 4, 80);
  // Makes sure there is a half-placed drawing to cancel; otherwise the checks below would pass
  // without the right click doing anything.
  ASSERT_TRUE(DefaultDrawing.Placing);
  const int x = Pane(1).XOfIndex(window->w.firstshown + 8);
  Chart1MouseDown(*window, Pane(1), TMouseButton::mbRight, x, 90);
  Chart1MouseUp(*window, Pane(1), TMouseButton::mbRight, x, 90);
  EXPECT_EQ(DefaultDrawing.Kind, -1);
  EXPECT_FALSE(DefaultDrawing.Placing);
  EXPECT_EQ(ToolInProgress, nullptr);
  EXPECT_TRUE(Pane(1).Tools.empty());
  EXPECT_FALSE(FileExists(File()));
}

TEST_F(ChartDrawings, DeletingRenumbersTheLaterDrawings) {
  TStringList lines;
  for (int i = 0; i < 4; ++i) {
    TDrawing d;
    d.Kind = dkTrendLine;
    d.IndicatorKind = 2;
    d.X1 = i;
    d.X2 = i + 10;
    lines.push_back(DrawingText(d));
  }
  SaveLines(File(), lines);
  LoadDrawings(*window);
  ASSERT_EQ(Pane(1).Tools.size(), 4u);
  ToolClick(*window, Pane(1), 2, TMouseButton::mbRight);
  TStringList after = LoadLines(File());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2], lines[3]);
  ASSERT_EQ(Pane(1).Tools.size(), 3u);
  EXPECT_EQ(Pane(1).Tools[2]->Tag, 2);
  EXPECT_DOUBLE_EQ(Pane(1).Tools[2]->Drawing.X1, 3);
}

TEST_F(ChartDrawings, SelectedDrawingTakesTheNewStyle) {
  TDrawing d;
  d.Kind = dkEllipse;
  d.IndicatorKind = 2;
  d.X1 = 5;
  d.X2 = 9;
  d.Colour1 = 0x0000FF;
  SaveLines(File(), {DrawingText(d)});
  LoadDrawings(*window);
  ToolClick(*window, Pane(1), 0, TMouseButton::mbLeft);
  EXPECT_EQ(window->selectedline, 0);
  EXPECT_TRUE(Pane(1).Tools[0]->Selected);
  DefaultDrawing.Colour1 = 0x00FF00;
  // Only the style comes from DefaultDrawing. Kind and position stay those of the stored line, so
  // the ellipse keeps X2 = 9 while its colour changes.
  RewriteSelectedDrawing(*window);
  TDrawing back;
  ReadDrawing(back, ReadFileLine(File(), 0));
  EXPECT_EQ(back.Colour1, 0x00FF00u);
  EXPECT_EQ(back.Kind, dkEllipse);
  EXPECT_DOUBLE_EQ(back.X2, 9);
  EXPECT_EQ(DefaultDrawing.Kind, -1);
}

TEST_F(ChartDrawings, EveryLoadClearsTheSelection) {
  TDrawing d;
  d.Kind = dkRectangle;
  d.IndicatorKind = 2;
  d.X1 = 5;
  d.X2 = 9;
  d.Colour1 = 0x0000FF;
  SaveLines(File(), {DrawingText(d)});
  // S1 needs a drawing as well: after the first step the window shows S1, and the next round must
  // find a tool 0 to select.
  SaveLines(Paths.Chart + "S1.lines", {DrawingText(d)});
  // Each way the window loads again: stepping to the next stock, switching the timeframe,
  // reloading the same stock.
  const std::vector<std::function<void()>> loads = {
      [&] { window->SwitchToPosition(1); },
      [&] { window->_load_chart(); },
      [&] { window->SwitchToPosition(0); },
  };
  for (std::size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE(i);
    LoadDrawings(*window);
    ToolClick(*window, Pane(1), 0, TMouseButton::mbLeft);
    // Each round needs a live selection first, or the load would have nothing to clear.
    ASSERT_EQ(window->selectedline, 0);
    loads[i]();
    EXPECT_EQ(window->selectedline, -1);
    EXPECT_EQ(window->selectedtool, -1);
    // A palette change now restyles nothing.
    DefaultDrawing.Colour1 = 0x00FF00;
    RewriteSelectedDrawing(*window);
    for (const char* symbol : {"S0", "S1"}) {
      TDrawing back;
      ReadDrawing(back, ReadFileLine(Paths.Chart + symbol + ".lines", 0));
      EXPECT_EQ(back.Colour1, 0x0000FFu) << symbol;
    }
  }
}

// The proportion is h / (h - y), with y held within 0 to h - 1. For h = 100, y = 50 gives 100 / 50
// = 2 and y = 99 gives 100. Without the upper bound, y = h would divide by zero and a larger y
// would turn negative.
TEST_F(ChartDrawings, CycleProportionUsesThePlotHeightAndStaysAboveOne) {
  TChart& pane = Pane(1);
  const int h = pane.PlotHeight();
  ASSERT_GT(h, 20);
  struct Case {
    int y;
    double expected;
  };
  // Below the plot, and below the pane, a click counts as the plot's bottom row.
  const Case cases[] = {{0, 1.0},
                        {h / 2, static_cast<double>(h) / (h - h / 2)},
                        {h - 1, static_cast<double>(h)},
                        {h, static_cast<double>(h)},
                        {h + 20, static_cast<double>(h)},
                        {pane.Height + 5, static_cast<double>(h)},
                        {-4, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // The drawing state is global and outlasts a round, so each case starts from an idle state and
    // ends with CancelPlacedDrawing.
    DefaultDrawing.Kind = -1;
    DefaultDrawing.Placing = false;
    PendingDrawingKind = dkCycleLines;
    Click(pane, window->w.firstshown + 3, c.y);
    ASSERT_TRUE(DefaultDrawing.Placing);
    EXPECT_DOUBLE_EQ(DefaultDrawing.Y1, c.expected);
    EXPECT_GE(DefaultDrawing.Y1, 1.0);
    // The tool in progress follows the mouse with the same proportion.
    Chart1MouseMove(*window, pane, pane.XOfIndex(window->w.firstshown + 8), c.y, TPoint{0, 0});
    ASSERT_NE(ToolInProgress, nullptr);
    EXPECT_DOUBLE_EQ(ToolInProgress->Drawing.Y2, c.expected);
    CancelPlacedDrawing();
  }
}

TEST_F(ChartDrawings, UnsafeSymbolsNameNoFile) {
  EXPECT_EQ(DrawingsFileName("../x"), "");
  // An ordinary symbol maps to its own file in the chart folder, the same pattern File() spells
  // out for S0.
  EXPECT_EQ(DrawingsFileName("IBM"), Paths.Chart + "IBM.lines");
}

}  // namespace
}  // namespace quorin
