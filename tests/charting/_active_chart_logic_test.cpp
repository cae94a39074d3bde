/*
 * Opens chart windows over generated quotes and checks the state they end in: slot, stock, scroll
 * position, pane percentages, indicator groups, captions and status text. The usual order is to
 * write the quotes, load a list that names the stocks, open a window and then call its handlers
 * directly as the user interface would. Data requests are recorded in a vector instead of being
 * answered, so a test plays the arrival itself by writing quotes and calling DataCallback. Time
 * moves when the scheduler is advanced. Indicator sets travel through files in the chart folder,
 * and some hooks and the clipboard are globals that a test has to put back.
 */
#include "charting/_active_chart_logic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "charting/_chartpoints.h"
#include "charting/chartcommands.h"
#include "charting/indicatorengine.h"
#include "charting/indicatorsets.h"
#include "market_data/croutines.h"
#include "market_data/sourceevents.h"
#include "platform/dialogs.h"
#include "tests/charting/chartwindow_fixture.h"

namespace quorin {
namespace {

using testing_chartwindow::ChartWindowTest;

// Adds a known indicator set 0 to the shared fixture. The header line carries timeframe 9,
// multiplier 1, log axis 0 and relative stock -1, then the four pane percentages; the group line
// carries a name, the kind 2 and the pane osc_1.
class ChartWindowLogic : public ChartWindowTest {
 protected:
  // The set has to be on disk before a test body opens a window, because opening loads set 0.
  // Tests that look for a group of kind 2, or that expect a new group in slot 1, depend on it.
  void SetUp() override {
    ChartWindowTest::SetUp();
    // Set 0: candles on the first pane.
    SaveLines(Paths.Chart + "0.gfx", {"V2&9|1|0|-1$&100$&0$&0$&0$",
                                      "&candlesticks$&2$&osc_1$&1$&" + FormatIndicatorParams(IndicatorDefaults[2]) + "$"});
  }
};

// The list stands at index 1, so the window shows stock 1, and the caption counts from one: index
// 1 of three stocks reads 2/3. Sixty bars have the indices 0 to 59, which is why the last index
// and the scroll maximum are both 59.
TEST_F(ChartWindowLogic, OpensOnTheListsStockWithItsQuotes) {
  for (std::uint16_t s : {0, 1, 2}) WriteQuotes(s, 60);
  LoadList({0, 1, 2});
  list_->SetState(lsPosition, 1);
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->slot, 50);
  EXPECT_EQ(window->stock, 1);
  EXPECT_EQ(window->listposition, 1);
  EXPECT_EQ(window->w.StoredLast(), 59);
  EXPECT_EQ(window->w.DisplayedLast(), 59);
  EXPECT_EQ(window->w.busy, 0);
  EXPECT_EQ(window->controls.WindowText, "S1");
  EXPECT_EQ(window->controls.Caption, "S1 2/3 in My List ");
  EXPECT_EQ(window->controls.tulabel, "One point represents " + LowerCase(TimeframeText(9, 1)));
  EXPECT_TRUE(window->controls.Shown);
  EXPECT_TRUE(window->controls.ListButtonsVisible);
  // The newest point is at the right edge, and the set's candles are on the first pane.
  EXPECT_EQ(window->w.scroll.Position, window->w.scroll.Max);
  EXPECT_EQ(window->w.scroll.Max, 59);
  EXPECT_EQ(FindGroupByKind(window->w, 2), 0);
  EXPECT_FALSE(window->w.Pane(1).Series.empty());
  // A request goes out even though quotes are on disk. Its mode asks for a fetch if they are
  // stale, so the window can open on the stored bars without waiting.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Ref, MakeStockDataRef(1, 9));
  EXPECT_EQ(requests[0].Mode, dfFetchIfStale);
}

// Free slots are searched from 50 down to 1, and -1 is returned when none is left. Slot 0 is not
// handed out, so a result above zero means that a slot was found.
TEST_F(ChartWindowLogic, SlotsFillFromTheTopAndTheFiftyFirstIsRefused) {
  WriteQuotes(0, 20);
  LoadList({0});
  std::vector<int> slots;
  for (int i = 0; i < 50; ++i) slots.push_back(OpenChartWindow(0, 9));
  EXPECT_EQ(slots.front(), 50);
  EXPECT_EQ(slots.back(), 1);
  EXPECT_EQ(OpenChartWindow(0, 9), -1);
  // Closing clears the slot's pointer. Slot 17 is then the single free one, so the next open must
  // land there rather than start again at 50.
  ChartWindows[17]->FormClose();
  EXPECT_EQ(ChartWindows[17], nullptr);
  EXPECT_EQ(OpenChartWindow(0, 9), 17);
}

// Two bars are the least a window can show. With one bar the window closes itself while it is
// being opened.
TEST_F(ChartWindowLogic, TooFewBarsCloseTheWindow) {
  struct Case {
    int bars;
    bool opens;
  };
  for (const Case& c : std::vector<Case>{{1, false}, {2, true}}) {
    SCOPED_TRACE(c.bars);
    WriteQuotes(3, c.bars);
    LoadList({3});
    std::string status;
    const int slot = OpenChartWindow(0, 9);
    // The slot number is returned in both cases, so it can't tell whether the window survived.
    // That shows in the ChartWindows entry, which is null after the window has closed itself.
    ASSERT_GT(slot, 0);
    TChartWindow* window = ChartWindows[static_cast<std::size_t>(slot)];
    if (c.opens) {
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->w.StoredLast(), 1);
      window->FormClose();
    } else {
      EXPECT_EQ(window, nullptr);
    }
    // Work still queued on the main thread runs here, so that nothing from a closed window is left
    // over when the next case writes its quotes.
    MainThreadExecutor::Instance().Drain();
  }
}

// The window listens to its list: a new position switches the stock, and a removal either shifts
// the position or closes the window.
TEST_F(ChartWindowLogic, FollowsTheListsPositionAndContent) {
  // The third argument sets a different price level per stock, 10, 11 and 12, so the first close
  // of 12 proves that the bars of stock 2 were loaded and not just its caption.
  for (std::uint16_t s : {0, 1, 2}) WriteQuotes(s, 40, 10.0f + s);
  LoadList({0, 1, 2});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  list_->SetState(lsPosition, 2);
  EXPECT_EQ(window->stock, 2);
  EXPECT_EQ(window->controls.WindowText, "S2");
  EXPECT_FLOAT_EQ(window->w.stored.Close[0], 12.0f);
  // Another stock removed: the caption follows; the shown one removed: the window closes.
  list_->ApplyChange(cfRemoved, [] {
    TFixedWordList l;
    l.Init();
    l.Add(0);
    return l;
  }());
  // Stock 2 was at index 2 of three. With stock 0 gone it is at index 1 of two, hence 2/2 in the
  // caption.
  EXPECT_EQ(window->listposition, 1);
  EXPECT_EQ(window->controls.Caption, "S2 2/2 in My List ");
  // The slot is copied first because the window object must not be read once the removal has
  // closed it.
  const int slot = window->slot;
  list_->ApplyChange(cfRemoved, [] {
    TFixedWordList l;
    l.Init();
    l.Add(2);
    return l;
  }());
  EXPECT_EQ(ChartWindows[static_cast<std::size_t>(slot)], nullptr);
}

// A list that bears the symbol's own name adds nothing to the caption, so the caption is the bare
// symbol. With a single stock there is nothing to step to, and the list buttons are hidden.
TEST_F(ChartWindowLogic, ListNamedAsTheSymbolAndListOfOne) {
  WriteQuotes(4, 30);
  LoadList({4});
  list_->Name = "S4";
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->controls.Caption, "S4");
  EXPECT_FALSE(window->controls.ListButtonsVisible);
  // A reverse search limited to position 0 is a test for the start of the text; the price after it
  // is left open.
  EXPECT_EQ(window->controls.t52h.rfind("52W High: ", 0), 0u);
  EXPECT_NE(window->controls.Label4.find("S4 closed at "), std::string::npos);
}

// QuoteCallback has two gates, the stock and the load mode. The redraw counter shows whether a
// call got through: it stays put for stock 1 and during a load, and rises once both gates are
// open.
TEST_F(ChartWindowLogic, QuotesForOtherStocksOrDuringALoadAreIgnored) {
  WriteQuotes(0, 30);
  LoadList({0, 1});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  TIntradayBuffer buffer{};
  const int before = window->w.redrawcount;
  window->QuoteCallback(1, buffer);
  EXPECT_EQ(window->w.redrawcount, before);
  // A load mode other than 0 stands for a load in progress. Stock 0 is the window's own, so the
  // load mode alone must hold this call back.
  window->w.loadmode = 1;
  window->QuoteCallback(0, buffer);
  EXPECT_EQ(window->w.redrawcount, before);
  window->w.loadmode = 0;
  window->QuoteCallback(0, buffer);
  EXPECT_GT(window->w.redrawcount, before);
}

// Switching the refresh on sends a request at once and another after 60000 ms. Switching it off
// has to stop the timer, so two further minutes add nothing.
TEST_F(ChartWindowLogic, IntradayRefreshAsksEveryMinute) {
  WriteQuotes(0, 40, 10, 1);
  LoadList({0});
  TChartWindow* window = Open(1);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->controls.IntradayRefreshVisible);
  // Drops the requests made while opening, so that the counts below belong to the refresh alone.
  requests.clear();
  window->IntradayRefreshClick(true);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Mode, dfRefresh);
  EXPECT_EQ(requests[0].Ref, MakeStockDataRef(0, 1));
  scheduler.Advance(60000);
  EXPECT_EQ(requests.size(), 2u);
  window->IntradayRefreshClick(false);
  scheduler.Advance(120000);
  EXPECT_EQ(requests.size(), 2u);
}

// An arriving reference matters if it is the one the window shows or the one it is waiting for. If
// it is the awaited one and no quotes can be read, a status text appears and goes away after 3000
// ms.
TEST_F(ChartWindowLogic, NoDataForAnArrivingReferenceIsShown) {
  WriteQuotes(0, 30);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  window->DataCallback(MakeStockDataRef(0, 3));  // not the window's: ignored
  EXPECT_FALSE(window->controls.StatusVisible);
  // Marks the reference as awaited. The same call that was ignored a moment ago now produces the
  // message.
  window->pending = MakeStockDataRef(0, 3);
  window->DataCallback(MakeStockDataRef(0, 3));
  EXPECT_TRUE(window->controls.StatusVisible);
  EXPECT_EQ(window->controls.StatusLabel, "No " + TimeframeText(3, 1) + " data available for S0");
  scheduler.Advance(3000);
  EXPECT_FALSE(window->controls.StatusVisible);
}

// When a bar is added, a view that ends 3 points before the newest jumps to the new end, while one
// that ends 10 points before it is left alone, so that someone reading older bars isn't pulled
// away.
TEST_F(ChartWindowLogic, ANewBarMovesTheViewOnlyNearTheEdge) {
  struct Case {
    int back;
    bool follows;
  };
  for (const Case& c : std::vector<Case>{{3, true}, {10, false}}) {
    SCOPED_TRACE(c.back);
    WriteQuotes(0, 60);
    LoadList({0});
    TChartWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // The zoom must be smaller than the number of points, or the scroll bar has no room to move.
    // The scroll minimum equals the zoom, so with 20 the positions 56 and 49 are both reachable.
    window->w.zoom = 20;
    ChartRedraw(window->w);
    window->w.scroll.SetPosition(59 - c.back);
    ChartRedraw(window->w);
    EXPECT_EQ(window->w.scroll.Position, 59 - c.back);
    EXPECT_EQ(window->w.lastshown, 59 - c.back);
    WriteQuotes(0, 61);
    window->DataCallback(MakeStockDataRef(0, 9));
    EXPECT_EQ(window->w.DisplayedLast(), 60);
    // Comparing two truth values lets one line serve both cases. Index 60 is the added bar; the
    // case that doesn't follow is checked for not being there.
    EXPECT_EQ(window->w.scroll.Position == 60, c.follows);
    window->FormClose();
    MainThreadExecutor::Instance().Drain();
  }
}

// Saves a set, loads it into a second window and saves it again. The two files must agree apart
// from letter case, because loading turns the names into lower case.
TEST_F(ChartWindowLogic, IndicatorSetRoundTripKeepsTheExactText) {
  WriteQuotes(0, 80);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  // Percentages are measured from the pane heights on saving, so the window needs a real height.
  // The second window gets the same 450, otherwise its percentages could differ.
  window->FormResize(450);
  OSCPluClick(*window, true);  // two panes
  TIndicatorParams rsi = IndicatorDefaults[12];
  // The order of creation matters below: the candles of set 0 hold slot 0, so this group gets slot
  // 1 and the next one slot 2. The file then has four lines, the header and three groups.
  ASSERT_GE(grpcreate(window->w, "Relative Strength Index", 12, &window->w.Pane(2), rsi, 0), 0);
  ASSERT_GE(grpcreate(window->w, "Close", 0, &window->w.Pane(1), IndicatorDefaults[0], 0), 0);
  const std::string file = Paths.Chart + "3.gfx";
  grp_saveall(*window, file);
  const std::string text = ReadTextFile(file);
  TStringList lines = LoadLines(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("V2&9|1|0|-1$&", 0), 0u);
  EXPECT_EQ(lines[2], "&Relative Strength Index$&12$&osc_2$&1$&" + FormatIndicatorParams(rsi) + "$");

  // Another window loads it: the same groups on the same panes, names in lower case.
  TChartWindow* other = Open();
  ASSERT_NE(other, nullptr);
  other->FormResize(450);
  ASSERT_TRUE(grp_load(*other, file));
  EXPECT_EQ(other->w.panecount, 2);
  EXPECT_EQ(other->w.groups.groups[1].name, "relative strength index");
  EXPECT_EQ(other->w.groups.groups[1].pane, &other->w.Pane(2));
  EXPECT_EQ(other->w.groups.groups[2].pane, &other->w.Pane(1));
  EXPECT_EQ(other->percent, window->percent);
  grp_saveall(*other, Paths.Chart + "4.gfx");
  EXPECT_EQ(LowerCase(ReadTextFile(Paths.Chart + "4.gfx")), LowerCase(text));
}

// Three group lines are offered and one is kept. The first names pane osc_5, which is outside the
// four panes, and the third has a kind that is not a number; both are skipped without making the
// load fail.
TEST_F(ChartWindowLogic, SetLinesNamingNoPaneAreSkipped) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const std::string p = FormatIndicatorParams(IndicatorDefaults[0]);
  SaveLines(Paths.Chart + "5.gfx", {"V2&9|1|0|-1$&60$&40$&0$&0$", "&close$&0$&osc_5$&1$&" + p + "$",
                                    "&close$&0$&osc_2$&1$&" + p + "$", "&close$&zz$&osc_1$&1$&" + p + "$"});
  ASSERT_TRUE(grp_load(*window, Paths.Chart + "5.gfx"));
  // A count of 1 also proves that the candles the window opened with were removed before the set
  // was applied.
  int used = 0;
  for (const auto& g : window->w.groups.groups) used += g.used;
  EXPECT_EQ(used, 1);
  // The pane count comes from the header, where 60 and 40 are the percentages that aren't zero.
  EXPECT_EQ(window->w.panecount, 2);
  EXPECT_EQ(window->percent, (std::array<int, 4>{60, 40, 0, 0}));
  EXPECT_EQ(window->w.groups.timeframe, 9);
  EXPECT_EQ(window->w.groups.logaxis, 0);
}

// Loading succeeds although timeframe 4 has no quotes. The window requests them, stays on
// timeframe 9 until they arrive, and takes over the log axis at once.
TEST_F(ChartWindowLogic, ASetOfATimeframeWithoutDataAsksForIt) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  // The third header field is -1 here and ends up as a log axis of 1, so a stored true value is
  // normalised on loading.
  SaveLines(Paths.Chart + "6.gfx", {"V2&4|1|-1|-1$&100$&0$&0$&0$"});
  requests.clear();
  ASSERT_TRUE(grp_load(*window, Paths.Chart + "6.gfx"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Ref, MakeStockDataRef(0, 4));
  EXPECT_EQ(requests[0].Mode, dfWaitAlert);
  EXPECT_EQ(window->w.groups.timeframe, 9);
  EXPECT_EQ(window->w.groups.logaxis, 1);
}

// Follows an indicator through copy, cut and paste. Paste is offered for parameters marked as
// configured and not for others.
TEST_F(ChartWindowLogic, ClipboardCarriesTheTextFormAndPastes) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  IndicatorClipboard = TIndicatorClipboard{};
  TIndicatorParams p = IndicatorDefaults[12];
  // Parameters that aren't configured can still be copied, but the popup must not offer to paste
  // them.
  p.Configured = 0;
  const int slot = grpcreate(window->w, "rsi", 12, &window->w.Pane(1), p, 0);
  CopyIndicator1Click(*window, slot);
  EXPECT_FALSE(axispopPopup(*window, 1).PasteVisible);
  p.Configured = 1;
  window->w.groups.groups[static_cast<std::size_t>(slot)].parameters = p;
  CutIndicator1Click(*window, slot);
  EXPECT_FALSE(window->w.groups.groups[static_cast<std::size_t>(slot)].used);
  TAxisPopupItems items = axispopPopup(*window, 1);
  EXPECT_TRUE(items.PasteVisible);
  EXPECT_TRUE(items.LogVisible);  // the candles of set 0
  const int pasted = PasteIndicator1Click(*window, 1);
  ASSERT_GE(pasted, 0);
  EXPECT_EQ(window->w.groups.groups[static_cast<std::size_t>(pasted)].kind, 12);
  // The group was created as "rsi", yet the pasted one bears the long name of its kind in lower
  // case: the name is rebuilt from the kind and not carried along.
  EXPECT_EQ(window->w.groups.groups[static_cast<std::size_t>(pasted)].name, LowerCase(IndicatorLongNames[12]));
  // The clipboard is a global, so it is emptied again to keep later tests from finding this
  // indicator in it.
  IndicatorClipboard = TIndicatorClipboard{};
}

// This name can be dragged like an indicator, but dropping it creates no group: the result is -1
// and the status text points to the button to use. Dragging is accepted by the name of the source
// control.
TEST_F(ChartWindowLogic, DroppingSystemMarkersIsRefused) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(DropIndicator(*window, window->w.Pane(1), "!System Markation (Abstract)"), -1);
  EXPECT_EQ(window->controls.StatusLabel, "Add System-Markation by clicking on the Robot in the toolbar below");
  EXPECT_TRUE(Chart1DragOver("price_box", false));
  EXPECT_FALSE(Chart1DragOver("Edit1", false));
}

// Saving measures the percentages from the panes, which would turn them into zeros in a window too
// low to show any pane. In that situation the stored values must survive both the save and a later
// load.
TEST_F(ChartWindowLogic, PaneHeightsWithoutRoomKeepTheStoredPercentages) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  window->FormResize(450);
  window->w.panecount = 2;
  window->percent = {60, 40, 0, 0};
  window->setmode();
  struct Case {
    int height;
    std::array<int, 4> saved;
  };
  // At the minimum height (50) and below there is no room: the percentages stay; with room
  // they are measured from the panes.
  const Case cases[] = {{50, {60, 40, 0, 0}}, {30, {60, 40, 0, 0}}, {0, {60, 40, 0, 0}}, {450, {60, 39, 0, 0}}};  // 450: the splitter takes 3 pixels
  // The case with room comes last because it leaves 39 as the second percentage. The low heights
  // don't reset it, so a case placed after it would start from the wrong split.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    window->FormResize(c.height);
    for (const TPaneLayout& l : window->layout) EXPECT_GE(l.Height, 0);
    // Reports a split of zero heights, as a layout without room would produce. At 50 pixels and
    // below it must not overwrite 60 and 40.
    window->OnSplitChange({0, 0, 0, 0});
    // Where there is room the zeros count as a genuine move, so 60 and 40 are put back and the
    // save measures from a known split.
    if (c.height > BottomBarHeight) window->percent = {60, 40, 0, 0};  // a real move at room
    const std::string file = Paths.Chart + "7.gfx";
    grp_saveall(*window, file);
    EXPECT_EQ(window->percent, c.saved);
    // Loading the set brings both panes back.
    window->FormResize(450);
    ASSERT_TRUE(grp_load(*window, file));
    EXPECT_EQ(window->percent, c.saved);
    EXPECT_TRUE(window->layout[0].Visible);
    EXPECT_GT(window->layout[0].Height, 0);
    // Restores two panes for the next height.
    window->w.panecount = 2;
    window->setmode();
  }
}

// Guards the data files shipped with the program: set 0 has to produce candles above a volume
// pane, split 70 to 30, with the same parameters as the indicator table.
TEST_F(ChartWindowLogic, TheShippedSetZeroDrawsCandlesAndVolume) {
  WriteQuotes(0, 80);
  LoadList({0});
  // Replaces the fixture's set 0, and must happen before Open, which reads the file.
  std::filesystem::copy_file(std::string(QUORIN_SOURCE_DIR) + "/dist/Chart/0.gfx", Paths.Chart + "0.gfx",
                             std::filesystem::copy_options::overwrite_existing);
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->w.panecount, 2);
  EXPECT_EQ(window->percent, (std::array<int, 4>{70, 30, 0, 0}));
  const int candles = FindGroupByKind(window->w, 2);
  const int volume = FindGroupByKind(window->w, 14);
  ASSERT_GE(candles, 0);
  ASSERT_GE(volume, 0);
  const _group& c = window->w.groups.groups[static_cast<std::size_t>(candles)];
  const _group& v = window->w.groups.groups[static_cast<std::size_t>(volume)];
  EXPECT_EQ(c.pane, &window->w.Pane(1));
  EXPECT_EQ(v.pane, &window->w.Pane(2));
  // The kinds' parameters as the shipped indicator table holds them.
  const TStringList shipped = LoadLines(std::string(QUORIN_SOURCE_DIR) + "/dist/Data/indicators.cfg");
  // One line per kind, numbered from 0 to 33, so a kind's number is also its line index: 2 for the
  // candles and 14 for the volume.
  ASSERT_EQ(shipped.size(), 34u);
  EXPECT_EQ(FormatIndicatorParams(c.parameters), shipped[2]);
  EXPECT_EQ(FormatIndicatorParams(v.parameters), shipped[14]);
  ASSERT_NE(c.series[0], nullptr);
  ASSERT_NE(v.series[0], nullptr);
  EXPECT_NE(dynamic_cast<TCandleSeries*>(c.series[0]), nullptr);
  EXPECT_NE(dynamic_cast<TVolumeSeries*>(v.series[0]), nullptr);
  // The series must reach the newest displayed point, which shows that it was calculated and not
  // merely created.
  EXPECT_EQ(v.series[0]->LastPoint, window->w.DisplayedLast());
}

// Going from two panes to three leaves the old ones two thirds of their share: 60 becomes 40, and
// 40 becomes 26 after cutting off the fraction. The new pane gets the remaining 34, so the sum
// stays 100.
TEST_F(ChartWindowLogic, AddingAPaneTakesFromTheOthersAndNormalises) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  window->w.panecount = 2;
  window->percent = {60, 40, 0, 0};
  OSCPluClick(*window, true);
  EXPECT_EQ(window->w.panecount, 3);
  EXPECT_EQ(window->percent, (std::array<int, 4>{40, 26, 34, 0}));
  OSCPluClick(*window, false);
  EXPECT_EQ(window->w.panecount, 2);
  // After the third pane is gone its 34 percent must be spread again. The sum is checked and the
  // exact split is left open.
  int sum = window->percent[0] + window->percent[1];
  EXPECT_EQ(sum, 100);
}

// Stepping onto a stock without quotes doesn't change the window. It notes the reference as
// pending, asks for a reload, and switches when DataCallback brings that reference. Stepping past
// the end of the list starts again at the front.
TEST_F(ChartWindowLogic, SteppingWrapsAndWaitsForMissingData) {
  for (std::uint16_t s : {0, 1, 2, 3}) WriteQuotes(s, 30);
  LoadList({0, 1, 2, 3, 4});  // stock 4 has no quotes
  list_->SetState(lsPosition, 3);
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  requests.clear();
  FormKeyDown(*window, TChartKey::NumPad2, false);  // onto stock 4: no data
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Ref, MakeStockDataRef(4, 9));
  EXPECT_EQ(requests[0].Mode, dfReload);
  EXPECT_EQ(window->pending, MakeStockDataRef(4, 9));
  // Until the data are there, the window must go on showing stock 3 with its own bars.
  EXPECT_EQ(window->stock, 3);
  EXPECT_EQ(window->controls.StatusLabel, "Loading S4 " + TimeframeText(9, 1));
  // The data arrive: the window switches to the stock it waited for.
  WriteQuotes(4, 30);
  window->DataCallback(MakeStockDataRef(4, 9));
  EXPECT_EQ(window->stock, 4);
  // From the last stock of five, the next is the first.
  requests.clear();
  ListPluClick(*window);
  EXPECT_EQ(window->stock, 0);
  ASSERT_EQ(requests.size(), 2u);  // the step's own request and the load's
  EXPECT_EQ(requests[0].Mode, dfFetchIfStale);
}

// The rows run in order on one window, and many start from the state the row before left behind.
// Left, for example, returns to the minimum because Right had moved one point away, and after
// Ctrl+End it can't move at all. Inserting or reordering rows changes what later ones mean.
TEST_F(ChartWindowLogic, KeysAsATable) {
  WriteQuotes(0, 120);
  WriteQuotes(1, 120);
  LoadList({0, 1});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  TChartWindowState& w = window->w;
  struct Case {
    TChartKey key;
    bool ctrl;
    bool consumed;
    // Runs right after the key and reads the live state through references, so a row sees the
    // effect of its own key.
    std::function<void()> check;
  };
  // Taken at multiplier 1, before the page keys change the number of points and with it the scroll
  // range.
  const int max = w.scroll.Max;
  std::vector<Case> cases = {
      {TChartKey::Home, false, false, [&] { EXPECT_EQ(w.scroll.Position, w.scroll.Min); }},
      {TChartKey::Right, false, true, [&] { EXPECT_EQ(w.scroll.Position, w.scroll.Min + 1); }},
      {TChartKey::Left, false, true, [&] { EXPECT_EQ(w.scroll.Position, w.scroll.Min); }},
      {TChartKey::End, false, false, [&] { EXPECT_EQ(w.scroll.Position, max); }},
      {TChartKey::Up, false, true, [&] { EXPECT_TRUE(w.ZoomErEnabled); EXPECT_EQ(w.ZoomErStep, -1); }},
      {TChartKey::PageUp, false, false, [&] { EXPECT_EQ(w.groups.multiplier, 1); }},
      {TChartKey::PageDown, false, false, [&] { EXPECT_EQ(w.groups.multiplier, 2); }},
      {TChartKey::PageUp, false, false, [&] { EXPECT_EQ(w.groups.multiplier, 1); }},
      {TChartKey::End, true, true, [&] { EXPECT_TRUE(w.RightOnly); EXPECT_FALSE(w.scroll.Enabled); }},
      {TChartKey::Left, false, true, [&] { EXPECT_EQ(w.scroll.Position, w.scroll.Max); }},
      {TChartKey::Other, false, true, [] {}},
      {TChartKey::NumPad2, false, false, [&] { EXPECT_EQ(window->stock, 1); }},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The result tells whether the key was consumed, which is separate from having an effect: Home
    // moves the view and still returns false.
    EXPECT_EQ(FormKeyDown(*window, cases[i].key, cases[i].ctrl), cases[i].consumed);
    cases[i].check();
  }
  // Up has started a repeating zoom step of -1, which runs until the key is released.
  FormKeyUp(*window, TChartKey::Up);
  EXPECT_FALSE(w.ZoomErEnabled);
}

// Text that isn't a number sets the multiplier to 1. A number that is too large is capped at the
// last stored index, so 5000 on 40 bars gives 39. The final "x" shows that bad input resets the
// multiplier and doesn't keep the 39.
TEST_F(ChartWindowLogic, MultiplicatorQuestion) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  // Stands in for the user: the input box returns the prepared answer as confirmed, and message
  // boxes are acknowledged so that nothing blocks the test.
  struct Answers : TDialogs {
    std::string answer;
    bool InputBox(const std::string&, const std::string&, const std::string&, std::string& text) override {
      text = answer;
      return true;
    }
    int MessageBox(const std::string&, const std::string&, int) override { return mrOK; }
  } dialogs;
  // Declared after the dialogs, so it is destroyed before them and its clean-up still finds them
  // alive.
  TScopedDialogs scope(dialogs);
  struct Case {
    std::string answer;
    int multiplier;
  };
  for (const Case& c : std::vector<Case>{{"x", 1}, {"5000", 39}, {"x", 1}}) {
    SCOPED_TRACE(c.answer);
    dialogs.answer = c.answer;
    tulabelClick(*window);
    EXPECT_EQ(window->w.groups.multiplier, c.multiplier);
  }
}

// Switching the comparison on or off reloads the bars, and the right edge must stay on the same
// date. The stock compared against is kept in the key's Extra field, with -1 for none.
TEST_F(ChartWindowLogic, RelativePerformanceKeepsTheDates) {
  WriteQuotes(0, 80);
  WriteQuotes(1, 80, 20.0f);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  TChartWindowState& w = window->w;
  // The date is remembered instead of the index, since an index may stand for another bar once the
  // series has been rebuilt.
  const double right = w.displayed.Dates[w.scroll.Position];
  ASSERT_TRUE(RelativeOn(*window, MakeStockDataRef(1, 9)));
  EXPECT_EQ(w.stored.Key.Extra, 1);
  EXPECT_EQ(w.groups.relativestock, 1);
  EXPECT_TRUE(window->controls.relatperDown);
  EXPECT_EQ(window->controls.AddCaption, " - Relative Strength against S1");
  EXPECT_DOUBLE_EQ(w.displayed.Dates[w.scroll.Position], right);
  RelativeOff(*window);
  EXPECT_EQ(w.stored.Key.Extra, -1);
  EXPECT_FALSE(window->controls.relatperDown);
  EXPECT_DOUBLE_EQ(w.displayed.Dates[w.scroll.Position], right);
  // Without quotes for stock 5 the call fails and leaves no comparison behind.
  EXPECT_FALSE(RelativeOn(*window, MakeStockDataRef(5, 9)));  // no data
  EXPECT_EQ(w.groups.relativestock, -1);
}

// A buy is marked at the low divided by 1.1 and a sell at the high times 1.1, which keeps the
// markers clear of the candle. Bars without a trade get 0.
TEST_F(ChartWindowLogic, SystemMarkersBelowLowsAndAboveHighs) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  TChartWindowState& w = window->w;
  const double buyDate = w.displayed.Dates[10], sellDate = w.displayed.Dates[20];
  // The hook replaces the source of trades. Positive volume is a buy, negative a sell, and the
  // dates are those of points 10 and 20.
  SystemMarkerTrades = [&](const TSourceAddress&, const TStockDataRef&) {
    return std::vector<TMarkerTrade>{{buyDate, 100}, {sellDate, -100}};
  };
  // Starts at 1 and not 0, so the zero expected at point 15 proves that the fill clears entries
  // without a trade.
  std::vector<float> values(OHLCPoints, 1.0f);
  FillSystemMarkers(*window, values);
  EXPECT_FLOAT_EQ(values[10], static_cast<float>(w.displayed.Low[10] / 1.1));
  EXPECT_FLOAT_EQ(values[20], static_cast<float>(1.1 * w.displayed.High[20]));
  EXPECT_EQ(values[15], 0.0f);
  TSourceAddress evaluation;
  EXPECT_GE(CreateSystemMarkers(*window, evaluation), 0);
  EXPECT_TRUE(window->controls.sysmarkbutDown);
  // The hook refers to local variables of this test and must be gone before they are.
  SystemMarkerTrades = nullptr;
  // Without a price group: refused with the status text.
  RemoveGroup(w, FindGroupByKind(w, 2));
  // Group 33 is removed along with the candles, so the second attempt finds neither of them and is
  // refused.
  RemoveGroup(w, FindGroupByKind(w, 33));
  EXPECT_EQ(CreateSystemMarkers(*window, evaluation), -1);
  EXPECT_EQ(window->controls.StatusLabel, "Add a price indicator first");
}

// The alert hook records the request. Its name combines the symbol with the timeframe, and the
// operand is looked up by the indicator's kind, here 12.
TEST_F(ChartWindowLogic, AlertRequestNamesTheStockAndTimeframe) {
  WriteQuotes(0, 40);
  LoadList({0});
  TChartWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const int slot = grpcreate(window->w, "rsi", 12, &window->w.Pane(1), IndicatorDefaults[12], 0);
  ASSERT_GE(slot, 0);
  std::vector<TChartAlertRequest> got;
  InstallChartAlert = [&](const TChartAlertRequest& r) {
    got.push_back(r);
    // Reports success, which the window answers with the "Installed alert" status text.
    return true;
  };
  InstallAlert1Click(*window, slot);
  // The recorder writes to a local vector, so it is removed as soon as the click has been handled.
  InstallChartAlert = nullptr;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Name, "S0 : " + TimeframeText(9, 1) + " timeframe");
  EXPECT_EQ(got[0].OperandKind, IndicatorAlertOperands[12]);
  EXPECT_EQ(window->controls.StatusLabel, "Installed alert for S0");
}

}  // namespace
}  // namespace quorin
