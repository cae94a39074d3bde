/*
 * Checks the logic behind the stock table without opening a window: cell texts and colours,
 * sorting, the saved column setup, the table slots, and the way a request to show a source becomes
 * a chart. Such a request goes through ShowSourceHandler, which picks a symbol list, moves it to
 * the stock and calls the ShowListChart hook. A list stays taken only when a chart listens to it.
 * The lists, the hooks and the status text are globals, so tests that use the lists create them
 * first and free them at the end, and clear the hooks or handlers they set.
 */
#include "shell/_active_grid_logic.h"

#include <gtest/gtest.h>

#include "market_data/setdataevents.h"
#include "tests/shell/shell_fixture.h"

namespace quorin::test {
namespace {

// For the tests that need the small database, whose stocks are 0 to 2. The sort, setup and slot
// tests use plain TEST because they work only on the values passed in.
class ActiveGridTest : public SmallDatabaseTest {};

TEST_F(ActiveGridTest, ColumnTextsOfASmallDatabase) {
  struct Case {
    int kind;
    std::uint16_t stock;
    std::string text;
    int code;
  };
  // Code 1 marks a rise and 2 a fall, as in the change cells +0.50 and -1.75. Kinds 18 and 31 are
  // empty here because their content comes from a live quote buffer, which LiveCellText reads in
  // the next test.
  const std::vector<Case> cases = {
      {0, 0, "INTC", 0},           {1, 1, "Microsoft Corp", 0}, {2, 0, "Technology", 0},
      {3, 0, "Semiconductors", 0}, {3, 1, "Software", 0},       {4, 1, "310.25", 0},
      {5, 0, "19.00", 0},          {8, 1, "2500", 0},           {9, 0, "2023-03-15", 0},
      {9, 2, "N/A", 0},            {10, 0, "+0.50", 1},         {10, 1, "-1.75", 2},
      {12, 1, "1250", 0},          {14, 0, "55.00", 0},         {16, 0, "40.00", 0},
      {18, 0, "", 0},              {31, 1, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " stock " + std::to_string(c.stock));
    TCellText t = StockCellText(c.kind, c.stock);
    EXPECT_EQ(t.Text, c.text);
    EXPECT_EQ(t.Code, c.code);
  }
  EXPECT_EQ(StockCellText(0, 3).Text, "") << "a stock past the database's last index";
}

// The last price 21 is at once the ask and the day's high, so one quote can earn either mark. The
// options bidAsk and all differ only in their second flag, and that flag turns code 1 into code 3.
TEST_F(ActiveGridTest, LiveCellsFollowTheIndicationSettings) {
  TIntradayBuffer b{};
  b.Quote.Valid = 1;
  b.Quote.Last = 21;
  b.Quote.Ask = 21;
  b.Quote.Bid = 20.5f;
  b.Quote.High = 21;
  b.Quote.Low = 19;
  b.Quote.PrevClose = 20;
  b.Quote.BidDirection = 1;
  b.BarCount = 25;
  TLiveCellOptions off;
  TLiveCellOptions bidAsk{true, false, true};
  TLiveCellOptions all{true, true, true};
  EXPECT_EQ(LiveCellText(18, 0, b, off).Code, 0);
  EXPECT_EQ(LiveCellText(18, 0, b, bidAsk).Code, 1) << "a trade at the ask";
  EXPECT_EQ(LiveCellText(18, 0, b, all).Code, 3) << "the new high overrides the ask mark";
  EXPECT_EQ(LiveCellText(20, 0, b, bidAsk).Code, 5);
  EXPECT_EQ(LiveCellText(20, 0, b, off).Text, "20.50");
  // Last 21 less the previous close 20 gives +1.00. The rise keeps its code even with the options
  // off, since they govern the quote marks and not the sign of a change.
  TCellText change = LiveCellText(29, 0, b, off);
  EXPECT_EQ(change.Text, "+1.00") << "against the quote's previous close";
  EXPECT_EQ(change.Code, 1);
  TCellText buffered = LiveCellText(31, 0, b, off);
  EXPECT_EQ(buffered.Text, "25 min");
  EXPECT_EQ(buffered.Code, 1);
  // Kind 4 has a text in StockCellText but none here, so the two functions cover different
  // columns.
  EXPECT_EQ(LiveCellText(4, 0, b, off).Text, "") << "not a live kind";
}

TEST_F(ActiveGridTest, CellPaintRules) {
  TCellPaint trade = CellPaint(18, 1, 1, "21.00");
  EXPECT_EQ(trade.Text, DarkGreenText) << "green highlight text is drawn dark green";
  TCellPaint high = CellPaint(18, 1, 3, "21.00");
  EXPECT_EQ(high.Background, HighlightGreen);
  // Code 0 carries no mark, yet the negative number is still drawn red.
  TCellPaint minus = CellPaint(10, 0, 0, "-1.75");
  EXPECT_EQ(minus.Text, PureRedText);
  EXPECT_EQ(minus.Background, 0x00DFDFDFu);
  TCellPaint frame = CellPaint(20, 2, 6, "20.50");
  EXPECT_TRUE(frame.Framed);
  EXPECT_EQ(frame.Frame, HighlightRed);
  EXPECT_EQ(frame.Text, 0x00FFFFFFu);
}

// The kind is found from the cells themselves, and the order lists original row numbers, not
// sorted texts. For 10, 9.5, -1, +2 the result 2, 3, 1, 0 means that row 2, holding -1, comes
// first.
TEST(ActiveGridSort, OrdersByNumberDateOrText) {
  struct Case {
    std::vector<std::string> cells;
    bool ascending;
    TSortKind kind;
    std::vector<int> order;
  };
  // Several rows would come out differently as plain text: "$12.00" would sort below "$5.00", and
  // "10:00:00" ahead of "9:30:00". In the last row a single "N/A" is enough to make the whole
  // column text.
  const std::vector<Case> cases = {
      {{"10", "9.5", "-1", "+2"}, true, TSortKind::Number, {2, 3, 1, 0}},
      {{"$5.00", "$12.00", "$1.50"}, false, TSortKind::Number, {1, 0, 2}},
      {{"2023-01-02", "2022-12-31 10:00:00", "2023-01-01"}, true, TSortKind::DateTime, {1, 2, 0}},
      {{"10:00:00", "9:30:00"}, true, TSortKind::Time, {1, 0}},
      {{"msft", "INTC", "Aapl"}, true, TSortKind::Text, {2, 1, 0}},
      {{"N/A", "2023-01-01"}, true, TSortKind::Text, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells.front());
    EXPECT_EQ(SortKindOf(c.cells), c.kind);
    EXPECT_EQ(SortedOrder(c.cells, c.ascending), c.order);
  }
  // The arguments are the clicked column, the present sort column and its direction. Only a click
  // on the same column flips the direction; column 4 clicked while 3 is sorted starts ascending.
  EXPECT_FALSE(NextSortAscending(3, 3, true)) << "the ascending sort column again sorts descending";
  EXPECT_TRUE(NextSortAscending(3, 3, false));
  EXPECT_TRUE(NextSortAscending(4, 3, true));
}

TEST(ActiveGridSetup, LineRoundTripAndBadFields) {
  TColumnSetup s;
  ClearColumnSetup(s);
  s.Kinds[0] = 0;
  s.Kinds[1] = 4;
  s.Kinds[2] = 37;
  // Last is the index of the last kind, not a count: three kinds give 2, and an empty setup gives
  // -1.
  s.Last = 2;
  s.RowNumbers = 1;
  s.Scheme = 3;
  std::string line = ColumnSetupToText(s, "Daily");
  TColumnSetup back;
  TextToColumnSetup(back, line);
  EXPECT_EQ(SetupKinds(back), (std::vector<int>{0, 4, 37}));
  EXPECT_EQ(back.RowNumbers, 1);
  EXPECT_EQ(back.Scheme, 3);
  EXPECT_EQ(ColumnPosition(back, 37), 2);
  EXPECT_EQ(ColumnPosition(back, 5), -1);
  // A hand-edited line: kinds past the caption table and repeats are dropped.
  TextToColumnSetup(back, "&x$&0$&9$&0$&99$&x$&0$&5$");
  EXPECT_EQ(SetupKinds(back), (std::vector<int>{0, 5}));
  EXPECT_EQ(back.Scheme, 0);
  // Last follows the kinds that were kept, so two survivors give 1 however many fields the line
  // had.
  EXPECT_EQ(back.Last, 1);
  TextToColumnSetup(back, "");
  EXPECT_EQ(back.Last, -1);
}

// The search runs from the top down and stops before slot 0. With slots 1 and up filled it returns
// -1 although slot 0 is still null, and freeing slot 7 makes that the answer.
TEST(ActiveGridSlots, HighestFreeSlotFirstAndNeverSlotZero) {
  std::array<const void*, TableSlotCount> slots{};
  EXPECT_EQ(HighestFreeTableSlot(slots), 50);
  int dummy = 0;
  for (int i = 1; i < TableSlotCount; ++i) slots[static_cast<std::size_t>(i)] = &dummy;
  EXPECT_EQ(HighestFreeTableSlot(slots), -1) << "slot 0 is the hidden window's";
  slots[7] = nullptr;
  EXPECT_EQ(HighestFreeTableSlot(slots), 7);
  EXPECT_EQ(GridLimitText(), "This list exceeds the 10000 Symbols limit for grid-presantable data");
  EXPECT_EQ(StockCountText(0), " (0 Stocks)");
}

// A temporary list cannot be the source of a chart, so the chart request is sent to industry list
// 9 instead.
TEST_F(ActiveGridTest, ChartFromATemporaryListOpensOnTheIndustryList) {
  TSourceAddress temp = ClearedSource();
  temp.Scope = ssTemp;
  TSourceAddress a = ChartSource(temp, 1, 1);
  EXPECT_TRUE(SameSource(a, IndustryListAddress(9)));
  EXPECT_TRUE(SameSource(ChartSource(temp, 2, 1), temp)) << "a table request keeps its source";
}

// Follows one request from the handler to the hook, then repeats it for another stock. The hook
// attaches a chart as a real window would; without a listener the list would be given back and
// there would be nothing to reuse.
TEST_F(ActiveGridTest, ShowSourceHandlerOpensTheListAndAsksForAChart) {
  CreateSymbolLists();
  int chartList = -1, chartTimeframe = -1;
  ShowSourceHooks = {};
  ShowSourceHooks.StartupFinished = [] { return true; };
  ShowSourceHooks.ShowListChart = [&](int list, int tf) -> void* {
    chartList = list;
    chartTimeframe = tf;
    // A chart that opens listens to its list.
    SymbolLists[static_cast<std::size_t>(list)]->AttachChart({});
    // Only the identity of this pointer matters: the handler stores it in LastShownWindow, which
    // is compared with it below.
    return &chartList;
  };
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  TStockDataRef ref;
  ref.Stock = 1;
  ShowSourceHandler(database, smChart, 1, ref);
  ASSERT_GE(chartList, 0);
  EXPECT_EQ(chartTimeframe, 9) << "no timeframe given means daily";
  tslist* l = SymbolLists[static_cast<std::size_t>(chartList)];
  EXPECT_TRUE(l->Bound);
  EXPECT_EQ(l->CurrentStock(), 1);
  EXPECT_EQ(LastShownWindow, &chartList);
  // The same source again reuses the list and moves it to the stock.
  ref.Stock = 0;
  int before = chartList;
  ShowSourceHandler(database, smChart, 1, ref);
  EXPECT_EQ(chartList, before);
  EXPECT_EQ(l->CurrentStock(), 0);
  ShowSourceHooks = {};
  // It still holds the address of a local variable, so it must not outlive the test.
  LastShownWindow = nullptr;
  FreeSymbolLists();
}

}  // namespace
}  // namespace quorin::test

namespace quorin::test {
namespace {

// Stock 2 has no quotes, so opening its chart returns null and raises one download request
// instead, carrying the stock, the timeframe and the flags to fetch and wait.
TEST_F(ActiveGridTest, ChartOfAStockWithoutDataWaitsForTheDownload) {
  CreateSymbolLists();
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  int list = OpenSymbolList(database, 2);
  ASSERT_GE(list, 0);
  std::uint8_t flags = 0;
  TStockDataRef asked;
  int raised = 0;
  OnDownloadRequest.Bind(this, [&](const TStockDataRef& ref, std::uint8_t f, const TSourceAddress&) {
    asked = ref;
    flags = f;
    ++raised;
  });
  EXPECT_EQ(ShowListChart(list, 9), nullptr) << "no chart opens before the data arrive";
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(asked.Stock, 2);
  EXPECT_EQ(asked.Timeframe, 9);
  EXPECT_EQ(flags, dfFetchIfStale | dfWaitAlert);
  // The handler writes to local variables of this test, so it has to go before they do.
  OnDownloadRequest.Unbind();
  FreeSymbolLists();
}

}  // namespace
}  // namespace quorin::test

namespace quorin::test {
namespace {

// Requests that open no window (a chart of a stock without data, a chart not asked to come
// up) give their list back, so that any number of them leaves the lists free; with every list
// taken the user is told so.
TEST_F(ActiveGridTest, RequestsThatOpenNothingReleaseTheirList) {
  CreateSymbolLists();
  ShowSourceHooks = {};
  ShowSourceHooks.StartupFinished = [] { return true; };
  ShowSourceHooks.ShowListChart = [](int, int) -> void* { return nullptr; };  // no data: no chart
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  struct Case {
    std::uint8_t options;
    const char* what;
  };
  for (const Case& c : {Case{1, "chart without data"}, Case{0, "chart not brought up"}}) {
    SCOPED_TRACE(c.what);
    // Twice as many requests as there are lists: if each one kept a list of its own, they would
    // run out halfway. The remainder by 3 keeps the stock within the database's 0 to 2.
    for (int i = 0; i < 2 * SymbolListCount; ++i) {
      TStockDataRef ref;
      ref.Stock = static_cast<std::uint16_t>(i % 3);
      ShowSourceHandler(database, smChart, c.options, ref);
    }
    EXPECT_EQ(FindFreeSymbolList(), 0) << "every list is free again";
    EXPECT_EQ(StatusText.Get(), "");
  }
  // Every list taken by a window: the request is refused and said so.
  for (tslist* l : SymbolLists) {
    l->Bind(0, database, true, false, -1);
    // Binding alone is not enough to hold a list; the attached chart is what marks it as in use.
    l->AttachChart({});
  }
  TStockDataRef ref;
  ref.Stock = 1;
  // Asks for a source that none of the lists shows. The database itself would be served by reusing
  // a list already bound to it, and the refusal would not be reached.
  ShowSourceHandler(IndustryListAddress(9), smChart, 1, ref);
  EXPECT_EQ(StatusText.Get(), NoFreeListText());
  ShowSourceHooks = {};
  FreeSymbolLists();
}

}  // namespace
}  // namespace quorin::test
