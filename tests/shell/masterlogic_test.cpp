/*
 * Exercises the logic behind status texts, symbol entry, the clock and index captions and the
 * drawing tools with plain values, so that no window is needed. Input goes in through arguments
 * and globals such as StatusText, Closing and IndexStocks; results come back as return values or
 * through callbacks that write into locals. Timed behaviour runs on a manual scheduler and moves
 * when a test advances it. Stock numbers and prices in the expectations are those of the fixture's
 * stocks: 0 is INTC, 1 is MSFT, 2 is NODATA.
 */
#include "shell/_master_logic.h"

#include <gtest/gtest.h>

#include "market_data/markettime.h"
#include "shell/_active_grid_logic.h"
#include "tests/shell/shell_fixture.h"

namespace quorin::test {
namespace {

class MasterLogicTest : public SmallDatabaseTest {
 protected:
  // Must stay declared before scoped_, which is built from a reference to it and is destroyed
  // first.
  TManualScheduler scheduler_;
  TScopedScheduler scoped_{scheduler_};
};

TEST_F(MasterLogicTest, StatusTextShowsAndClearsEightSecondsLater) {
  std::vector<std::string> shown;
  bool ready = false;
  TStatusDirector director({[&] { return ready; }, [&](const std::string& t) { shown.push_back(t); }, {}, {}});
  director.Start();
  StatusText.Set("Loading");
  scheduler_.Advance(100);
  EXPECT_TRUE(shown.empty()) << "nothing before the program is ready";
  ready = true;
  scheduler_.Advance(100);
  ASSERT_EQ(shown, (std::vector<std::string>{"Loading"}));
  EXPECT_EQ(StatusText.Get(), "") << "the director empties the text";
  scheduler_.Advance(7000);
  StatusText.Set("Second");  // restarts the clear
  // At 7300 ms the second text is on show, so its clear falls due near 15300 ms. The next step
  // ends at 15100 ms, past the 8200 ms at which the first text's clear would have fired, and the
  // last one reaches 15300 ms.
  scheduler_.Advance(100);
  scheduler_.Advance(7800);
  EXPECT_EQ(shown.back(), "Second");
  scheduler_.Advance(200);
  EXPECT_EQ(shown.back(), "") << "8 s after the last text";
  EXPECT_FALSE(director.ClearPending());
  director.Stop();
}

TEST_F(MasterLogicTest, ActivityListKeepsTwoLinesAndShowsClearAsCompleted) {
  // No callbacks and no Start: each Direct call below is one pass made by hand. The third text
  // pushes "Scan 1" out, and "Clear" is stored as "Completed".
  TStatusDirector director({{}, {}, {}, {}});
  for (const char* t : {"Scan 1", "Update", "Clear"}) {
    StatusWindowText.Set(t);
    director.Direct();
  }
  EXPECT_EQ(director.Activities(), (std::deque<std::string>{"Update", "Completed"}));
}

TEST_F(MasterLogicTest, ClosingShowsTheTextInTheBigLabelAndKeepsIt) {
  // A non-empty start value makes a write of an empty text to the bar visible too.
  std::string bar = "unchanged", big;
  TStatusDirector director({{}, [&](const std::string& t) { bar = t; }, [&](const std::string& t) { big = t; }, {}});
  Closing = true;
  StatusText.Set("Saving");
  director.Direct();
  EXPECT_EQ(big, "Saving");
  director.ClearStatus();
  EXPECT_EQ(bar, "unchanged");
}

TEST_F(MasterLogicTest, SymbolBoxUpperCasesAndOpensTheIndustryList) {
  TSourceAddress address;
  std::uint8_t mode = 0, options = 0;
  TStockDataRef ref;
  int raised = 0;
  OnShowSource.Bind(this, [&](const TSourceAddress& a, std::uint8_t m, std::uint8_t o, const TStockDataRef& r) {
    address = a;
    mode = m;
    options = o;
    ref = r;
    ++raised;
  });
  std::string text = "msft";
  EXPECT_EQ(SymbolBoxEnter(text), 1);
  EXPECT_EQ(text, "MSFT");
  ASSERT_EQ(raised, 1);
  // 9 is the industry the fixture gives MSFT, so the list opened is that of the stock's own
  // industry.
  EXPECT_TRUE(SameSource(address, IndustryListAddress(9)));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(options, 1);
  EXPECT_EQ(ref.Stock, 1);
  EXPECT_EQ(ref.Timeframe, 65535);

  // An unknown symbol and an empty box end the same way: -1, a status text and no further event,
  // so raised stays at 1.
  for (std::string missing : {"zzz", ""}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(SymbolBoxEnter(missing), -1);
    EXPECT_EQ(StatusText.Take(), "Not in Database");
  }
  EXPECT_EQ(raised, 1);
}

TEST_F(MasterLogicTest, StockSearchByLongName) {
  TFixedWordList found;
  // The match ignores case and may lie inside the name: "corp" finds "Intel Corporation" and
  // "Microsoft Corp" but not "No Data Inc". The same list is reused below to show that each search
  // drops the earlier hits.
  FindStocksByName("corp", found);
  ASSERT_EQ(found.Count, 2);
  EXPECT_EQ(found.Items[0], 0);
  EXPECT_EQ(found.Items[1], 1);
  FindStocksByName("nothing like it", found);
  EXPECT_EQ(found.Count, 0);
  FindStocksByName("", found);
  EXPECT_EQ(found.Count, 0);
  EXPECT_EQ(SearchResultsName("xyz"), "Search results for xyz");
}

TEST_F(MasterLogicTest, ClockAndIndexCaption) {
  // The seconds are cut, not rounded: 09:05:59 still reads 09:05.
  EXPECT_EQ(ClockTextOf(45000.0 + EncodeTime(9, 5, 59)), "09:05");
  EXPECT_EQ(ClockCaptionText("DJIA", "09:05"), "DJIA     09:05");
  TWordList oldStocks = IndexStocks;
  auto oldChanges = IndexChanges;
  IndexStocks.Clear();
  // Index stock 0 is INTC and 8 is MSFT here (the list takes no repeated entries through Add).
  IndexStocks.Items.assign(9, 2);
  IndexStocks.Items[0] = 0;
  IndexStocks.Items[8] = 1;
  IndexStocks.Count = 9;
  IndexChanges.assign(9, 0.0);
  IndexChanges[0] = 12.5;
  IndexChanges[8] = -3.25;
  // The prices are the fixture's last closes (20 and 310.25), the amounts in brackets come from
  // IndexChanges, and a gain gets an explicit plus sign.
  EXPECT_EQ(IndicesTextOf(), "DJIA:20.00 (+12.50)      NASD:310.25 (-3.25)");
  // The fixture does not save these tables, so the test puts them back itself.
  IndexStocks = oldStocks;
  IndexChanges = oldChanges;
}

// The shipped index table has three entries (DJI, SPX, NDX): the caption finds the Dow Jones
// and the Nasdaq by their symbols instead of staying empty for want of a ninth entry.
TEST_F(MasterLogicTest, IndexCaptionOfTheShippedThreeEntryTable) {
  TWordList oldStocks = IndexStocks;
  auto oldChanges = IndexChanges;
  TStringList oldSymbols = IndexSymbols;
  IndexSymbols = {"DJI", "SPX", "NDX"};
  IndexStocks.Clear();
  // Entry 1 points at stock 2, which has no price, so 310.25 can appear only if the Nasdaq is
  // looked up at entry 2.
  IndexStocks.Items = {0, 2, 1};
  IndexStocks.Count = 3;
  IndexChanges = {12.5, 1.0, -3.25};
  EXPECT_EQ(IndexTableEntry(0), 0);
  EXPECT_EQ(IndexTableEntry(8), 2);
  EXPECT_EQ(IndicesTextOf(), "DJIA:20.00 (+12.50)      NASD:310.25 (-3.25)");
  IndexSymbols = {"DJI", "SPX"};  // no Nasdaq: no caption rather than a wrong one
  EXPECT_EQ(IndicesTextOf(), "");
  IndexSymbols = oldSymbols;
  IndexStocks = oldStocks;
  IndexChanges = oldChanges;
}

TEST(MasterDrawing, ChoosingTheSameToolTwiceSwitchesDrawingOff) {
  int kind = -1;
  kind = NextDrawingKind(kind, 1);
  EXPECT_EQ(kind, 1);
  kind = NextDrawingKind(kind, 1);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(NextDrawingKind(3, 5), 5);
}

TEST(MasterTools, PlaceLineRoundTripAndBadNumber) {
  TBounds b{10, 20, 300, 200};
  std::string line = ToolPlaceLine(b, true);
  TBounds back;
  bool visible = false;
  ReadToolPlaceLine(line, back, visible);
  EXPECT_EQ(back, b);
  EXPECT_TRUE(visible);
  // Everything from the first "$&" on is replaced by a field holding "x", which cannot be read as
  // a number.
  EXPECT_THROW(ReadToolPlaceLine(line.substr(0, line.find("$&")) + "$&x$", back, visible), EConvertError);
}

}  // namespace
}  // namespace quorin::test
