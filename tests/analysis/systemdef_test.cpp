/*
 * Checks the trading-system definition, from its stored record to the trades a run makes with it.
 * The first tests cover defaults, the compressed file and loading, where the rules come from the
 * definition file and the buy and sell lists from the child nodes. The next ones take the steps of
 * a run singly: SignalDecision turns list answers into a signal, TradeQuantity sizes it and
 * FillPrice prices it from the following bar. The last group runs whole systems with RunSystem
 * over small quote files and compares every trade and the closing position. A system has to be
 * stored before it is run, since RunSystem is given just its definition node.
 */
#include "analysis/systemdef.h"

#include <gtest/gtest.h>

#include <thread>

#include <cstring>
#include <string>
#include <vector>

#include "components/bzstreams.h"
#include "tests/analysis/systemdef_fixture.h"

namespace quorin::test {
namespace {

// One expected trade. Shares carry the direction: positive for a buy, negative for a sale.
struct Trade {
  double date;
  std::int32_t shares;
  double price;
};

void ExpectTrades(const TTransactionHistory& history, const std::vector<Trade>& expected) {
  // A wrong count ends this helper before the loop can read past the items, but the calling test
  // goes on.
  ASSERT_EQ(history.Count, expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("trade " + std::to_string(k));
    const TTransactionItem& item = history.Items[k];
    // Unary plus: packed fields are compared as values, never bound to references.
    EXPECT_EQ(+item.OrderTime, expected[k].date);
    EXPECT_EQ(+item.ExecTime, expected[k].date);
    EXPECT_EQ(+item.Shares, expected[k].shares);
    EXPECT_DOUBLE_EQ(+item.Price, expected[k].price);
    EXPECT_EQ(+item.State, tsExecuted);
  }
}

// Starts from the default definition and replaces the rules a test cares about. The record's
// fields are narrow, so values must fit them: shares up to 65535 and the others up to 255.
TSystemDefinition Rules(int mode, int buyStyle = 0, int sellStyle = 0, int worse = 0, int shares = 100) {
  TSystemDefinition d = InitialDefinition();
  d.Mode = static_cast<std::uint8_t>(mode);
  d.BuyStyle = static_cast<std::uint8_t>(buyStyle);
  d.SellStyle = static_cast<std::uint8_t>(sellStyle);
  d.WorsePrice = static_cast<std::uint8_t>(worse);
  d.Shares = static_cast<std::uint16_t>(shares);
  return d;
}

// ---- the definition record ----

TEST(SystemDefinitionRecord, DefaultsAreTheTableOnes) {
  TSystemDefinition d;
  // Filling the record with a nonzero pattern first exposes any checked byte that InitDefinition
  // does not write.
  std::memset(&d, 0xAB, sizeof d);
  InitDefinition(d);
  EXPECT_EQ(+d.Mode, 0);
  EXPECT_EQ(+d.BuyStyle, 0);
  EXPECT_EQ(+d.SellStyle, 0);
  EXPECT_EQ(+d.Timeframe, 9);
  EXPECT_EQ(+d.StopLoss, 0);
  EXPECT_EQ(+d.WorsePrice, 0);
  EXPECT_EQ(+d.Commission, 0);
  EXPECT_EQ(+d.Shares, 100);
  EXPECT_EQ(+d.Reserved1, 0);
  EXPECT_EQ(+d.Reserved2, 0);
  EXPECT_EQ(+d.BuyCriteria.Count, 0);
  EXPECT_EQ(+d.SellCriteria.Count, 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&d);
  // These two bytes are read by offset in the raw record, so the check also depends on its layout.
  EXPECT_EQ(bytes[1696], 0);
  EXPECT_EQ(bytes[3387], 0);
}

TEST_F(SystemTest, DefinitionIsStoredAndReadBackWhole) {
  TSystemDefinition d = Rules(smdShortOnly, 2, 4, 3, 2500);
  d.Timeframe = 6;
  d.StopLoss = 15;
  d.Commission = 42;
  d.BuyCriteria = List({CloseVersus(1, 12.5), CloseVersus(2, 30, 6, BBB)});
  d.SellCriteria = List({CloseVersus(0, 7)});
  const std::string file = root_.File("def");
  WriteDefinition(d, file);

  TSystemDefinition image{};
  // The file is first unpacked without ReadDefinition, which shows that it holds exactly the
  // record's bytes. Otherwise a matching mistake in writing and reading would go unnoticed.
  ASSERT_TRUE(ReadCompressedRecord(file, &image, sizeof image).Whole(sizeof image));
  EXPECT_EQ(std::memcmp(&image, &d, sizeof d), 0);

  TSystemDefinition back;
  std::string error;
  ASSERT_TRUE(ReadDefinition(back, file, &error)) << error;
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
  EXPECT_EQ(+back.Shares, 2500);
  EXPECT_EQ(+back.BuyCriteria.Count, 2);
  EXPECT_EQ(+back.BuyCriteria.Conditions[1].Reference, BBB);
}

TEST_F(SystemTest, MissingOrDamagedDefinitionFilesGiveTheDefaults) {
  const TSystemDefinition defaults = InitialDefinition();
  struct Case {
    const char* name;
    std::string bytes;  // "" = no file
    bool ok;
  };
  TSystemDefinition shortImage = Rules(1);
  // The stream itself is valid but unpacks to four bytes less than a record, so the length check
  // has to reject it.
  const std::string shortStream = CompressRecord(&shortImage, sizeof shortImage - 4);
  const std::vector<Case> cases = {
      {"missing", "", true},
      {"not bzip2", std::string(400, 'q'), false},
      {"a shorter image", shortStream, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = root_.File(std::string("def_") + c.name);
    if (!c.bytes.empty()) WriteFileBytes(file, c.bytes);
    // Every case starts from rules that differ from the defaults, so an untouched record would
    // fail the comparison below.
    TSystemDefinition d = Rules(3, 1, 1, 1, 7);
    std::string error;
    // A missing file counts as success with default rules. A damaged one also yields the defaults
    // but returns false, with the file name in the error text.
    EXPECT_EQ(ReadDefinition(d, file, &error), c.ok);
    EXPECT_EQ(std::memcmp(&d, &defaults, sizeof d), 0);
    if (!c.ok) {
      EXPECT_NE(error.find(file), std::string::npos) << error;
    }
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadFileBytes(file), c.bytes);  // never replaced
    }
  }
}

TEST_F(SystemTest, LoadingTakesTheListsFromTheChildrenNotTheImage) {
  // The stored image has three buy conditions and one sell condition. The loaded record must show
  // one and none, the state of the child nodes.
  TSystemDefinition stored = Rules(2, 3);
  stored.BuyCriteria = List({CloseVersus(1, 1), CloseVersus(1, 2), CloseVersus(1, 3)});
  stored.SellCriteria = List({CloseVersus(2, 4)});
  const TSourceAddress def = DefinitionNode(system_);
  WriteDefinition(stored, SourceFileName(def, false));
  SaveCriteria(List({CloseVersus(1, 12)}), SourceFileName(BuyCriteriaNode(def), false));
  // No sell criteria file: an empty list.

  TSystemDefinition loaded;
  LoadDefinition(loaded, def);
  EXPECT_EQ(+loaded.Mode, 2);
  EXPECT_EQ(+loaded.BuyStyle, 3);
  ASSERT_EQ(+loaded.BuyCriteria.Count, 1);
  EXPECT_EQ(+loaded.BuyCriteria.Conditions[0].Operand2.Number, 12);
  EXPECT_EQ(+loaded.SellCriteria.Count, 0);
}

TEST(SystemDefinitionRecord, TheEditorsImageHoldsOnlyTheRules) {
  TSystemDefinition d = Rules(1, 2, 3, 2, 321);
  d.Reserved1 = 9;
  d.Reserved2 = 9;
  d.BuyCriteria.Count = 5;
  d.SellCriteria.Count = 4;
  // The image keeps the rules and drops the reserved bytes and both lists, even though the source
  // has counts of 5 and 4.
  TSystemDefinition image = DefinitionRulesImage(d);
  EXPECT_EQ(+image.Mode, 1);
  EXPECT_EQ(+image.BuyStyle, 2);
  EXPECT_EQ(+image.SellStyle, 3);
  EXPECT_EQ(+image.WorsePrice, 2);
  EXPECT_EQ(+image.Shares, 321);
  EXPECT_EQ(+image.Timeframe, 9);
  EXPECT_EQ(+image.Reserved1, 0);
  EXPECT_EQ(+image.Reserved2, 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&image);
  // Everything from byte 12 on must be zero, so definitions that differ just in their lists give
  // the same bytes there.
  for (std::size_t k = 12; k < sizeof image; ++k) ASSERT_EQ(bytes[k], 0) << k;
}

// ---- the pieces ----

TEST(SystemPieces, FillPricesOfTheEntryStyles) {
  const TBarPrices bar{10.0, 10.5, 9.5, 10.0};
  const TBarPrices up{10.1, 10.75, 9.75, 10.25};     // opens, ranges and closes above bar
  const TBarPrices down{9.9, 10.25, 9.25, 9.75};     // opens, ranges and closes below bar
  struct Case {
    int style;
    bool buy;
    TBarPrices next;
    double price;
  };
  // Style 0 takes the next open and style 3 the next close, without a condition. Styles 1 and 4
  // take the same prices but need a move past the signal bar in the trade's direction. Style 2
  // buys at the next high if it exceeds the signal bar's high: 10.75 passes 10.5, while 10.25 does
  // not. Price 0 means no fill, as with style 5 or a next bar without prices.
  const std::vector<Case> cases = {
      {0, true, down, 9.9},   {0, false, up, 10.1},   {1, true, down, 0},    {1, true, up, 10.1},
      {1, false, up, 0},      {1, false, down, 9.9},  {2, true, up, 10.75},  {2, true, down, 0},
      {2, false, down, 9.25}, {2, false, up, 0},      {3, true, down, 9.75}, {3, false, up, 10.25},
      {4, true, down, 0},     {4, true, up, 10.25},   {4, false, up, 0},     {4, false, down, 9.75},
      {5, true, up, 0},       {5, false, down, 0},    {0, true, {}, 0},      {2, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style) + (c.buy ? " buy" : " sell"));
    EXPECT_EQ(FillPrice(c.style, c.buy, bar, c.next), c.price);
  }
}

TEST(SystemPieces, BarPricesAreTheDecimalsTheyStandFor) {
  // Widening 10.1f to double gives about 10.1000004. BarPrice returns the double nearest to 10.1
  // instead, so later products with a percentage compare as decimals.
  EXPECT_EQ(BarPrice(10.1f), 10.1);
  EXPECT_EQ(BarPrice(12.75f), 12.75);
  EXPECT_EQ(BarPrice(0.0f), 0.0);
  EXPECT_EQ(BarPrice(-3.3f), -3.3);
}

TEST(SystemPieces, SignalDecisionByModeAndPosition) {
  struct Case {
    int mode;
    int pos;
    bool marking, buy, sell;
    TSystemSignal signal;
  };
  // Mode 0 trades both ways, 1 reverses, 2 never opens a short, 3 never opens a long and 4 gives
  // no signal. If both lists agree while flat, nothing happens. When marking, mode and position
  // are ignored and a buy wins over a sale.
  const std::vector<Case> cases = {
      {0, 0, false, true, false, sigBuy},     {0, 0, false, false, true, sigSell},
      {0, 0, false, true, true, sigNone},     {0, 100, false, true, false, sigNone},  // buy list not asked
      {0, -100, false, false, true, sigNone}, {1, 100, false, false, true, sigSell},
      {1, -100, false, true, false, sigBuy},  {2, 0, false, true, false, sigBuy},
      {2, 0, false, false, true, sigNone},    {2, 100, false, false, true, sigSell},
      {3, 0, false, false, true, sigSell},    {3, 0, false, true, false, sigNone},
      {3, -100, false, true, false, sigBuy},  {4, 0, false, true, false, sigNone},
      {0, 100, true, true, true, sigBuy},     {3, -100, true, false, true, sigSell},
      {2, 0, true, false, false, sigNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " pos " + std::to_string(c.pos));
    int buyAsked = 0, sellAsked = 0;
    // The lists are passed as functions so that the decision can skip one; the counters record
    // which were asked.
    TSystemSignal s = SignalDecision(
        c.mode, c.pos, c.marking, [&] { return ++buyAsked, c.buy; }, [&] { return ++sellAsked, c.sell; });
    EXPECT_EQ(s, c.signal);
    if (!c.marking) {
      // A long position skips the buy list and a short one the sell list. When flat both are
      // asked, even if the first already said yes, because two answers cancel out.
      EXPECT_EQ(buyAsked, c.pos <= 0 ? 1 : 0);
      EXPECT_EQ(sellAsked, c.pos >= 0 ? 1 : 0);
    }
  }
}

TEST(SystemPieces, TradeQuantities) {
  struct Case {
    int mode;
    TSystemSignal signal;
    int pos;
    int q;
  };
  // Mode 0 trades the fixed 100 shares. Mode 1 adds the open position to them, so a sale at +100
  // is -200. In modes 2 and 3 the closing trade takes the whole position, such as 300 or 250
  // shares, whatever the fixed size.
  const std::vector<Case> cases = {
      {0, sigBuy, 0, 100},   {0, sigSell, 100, -100}, {1, sigBuy, 0, 100},   {1, sigSell, 100, -200},
      {1, sigBuy, -100, 200}, {2, sigSell, 300, -300}, {2, sigBuy, 0, 100},  {3, sigBuy, -250, 250},
      {3, sigSell, 0, -100}, {0, sigNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " pos " + std::to_string(c.pos));
    EXPECT_EQ(TradeQuantity(c.mode, c.signal, 100, c.pos), c.q);
  }
}

// ---- the simulation over AAA ----

constexpr double D = 45000;

TEST_F(SystemTest, RunsGiveTheTradesOfEachMode) {
  struct Case {
    const char* name;
    TSystemDefinition rules;
    std::vector<Trade> trades;
    std::int32_t shares;
    double cost;
  };
  // A worse price of 2 percent raises buys and lowers sales: 13.25 becomes 13.515 and 7.75 becomes
  // 7.595.
  const double w2 = 1 + 2 / 100.0, s2 = 1 - 2 / 100.0;
  // Buy signals fall on bars 3 to 5 and 12 to 15, sell signals on 8 to 10, and each fill is one
  // bar later. In mode 0 bar 3 buys at bar 4's open; bars 4 and 5 add nothing while long. Bar 8
  // closes the position, bar 9 opens a short, bar 12 closes that and bar 13 buys again. The cost
  // is the sum of shares times price, with sales negative.
  const std::vector<Case> cases = {
      {"bi-directional",
       Rules(0),
       {{D + 4, 100, 12.75}, {D + 9, -100, 8.25}, {D + 10, -100, 8.00}, {D + 13, 100, 12.75}, {D + 14, 100, 13.00}},
       100,
       1275 - 825 - 800 + 1275 + 1300},
      {"reversal", Rules(1), {{D + 4, 100, 12.75}, {D + 9, -200, 8.25}, {D + 13, 200, 12.75}}, 100, 1275 - 1650 + 2550},
      {"long only", Rules(2), {{D + 4, 100, 12.75}, {D + 9, -100, 8.25}, {D + 13, 100, 12.75}}, 100, 1275 - 825 + 1275},
      {"short only", Rules(3), {{D + 9, -100, 8.25}, {D + 13, 100, 12.75}}, 0, -825 + 1275},
      {"breakouts with a worse price",
       Rules(0, 2, 2, 2),
       {{D + 4, 100, 13.25 * w2},
        {D + 9, -100, 7.75 * s2},
        {D + 10, -100, 7.50 * s2},
        {D + 13, 100, 13.25 * w2},
        {D + 14, 100, 13.50 * w2}},
       100,
       100 * 13.25 * w2 - 100 * 7.75 * s2 - 100 * 7.50 * s2 + 100 * 13.25 * w2 + 100 * 13.50 * w2},
      {"closes, 300 shares",
       Rules(0, 3, 3, 0, 300),
       {{D + 4, 300, 13.00}, {D + 9, -300, 8.00}, {D + 10, -300, 8.00}, {D + 13, 300, 13.00}, {D + 14, 300, 13.25}},
       300,
       300 * (13.00 - 8.00 - 8.00 + 13.00 + 13.25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreCrossing(system_, c.rules);
    TPortfolioPosition position;
    position.Shares = 77;  // cleared by the run
    TTransactionHistory history;
    RunSystem(DefinitionNode(system_), AAA, position, history, false);
    ExpectTrades(history, c.trades);
    EXPECT_EQ(position.Stock, AAA);
    EXPECT_EQ(position.Shares, c.shares);
    EXPECT_EQ(position.TradeCount, static_cast<int>(c.trades.size()));
    EXPECT_NEAR(position.Cost, c.cost, 1e-9);
    EXPECT_EQ(position.Date, c.trades.back().date);
  }
}

TEST_F(SystemTest, AMainThreadRunLetsWindowEventsThroughAtEveryBar) {
  StoreCrossing(system_, Rules(0));
  int pumped = 0;
  // The hook is global and the lambda refers to a local counter, so the old hook must be put back
  // before the test ends.
  const auto saved = SimulationHooks.ProcessWindowEvents;
  SimulationHooks.ProcessWindowEvents = [&] { ++pumped; };
  TPortfolioPosition position;
  TTransactionHistory history;
  RunSystem(DefinitionNode(system_), AAA, position, history, false);
  SimulationHooks.ProcessWindowEvents = saved;
  // The record has 16 bars; asking for at least 10 calls leaves the exact number open.
  EXPECT_GE(pumped, 10) << "the window events were not let through during the run";
  // On another thread the run never touches the windows.
  pumped = 0;
  SimulationHooks.ProcessWindowEvents = [&] { ++pumped; };
  // The thread is joined within the same statement, so the counter can be read afterwards without
  // a lock.
  std::thread([&] {
    TPortfolioPosition p;
    TTransactionHistory h;
    RunSystem(DefinitionNode(system_), AAA, p, h, false);
  }).join();
  SimulationHooks.ProcessWindowEvents = saved;
  EXPECT_EQ(pumped, 0);
}

TEST_F(SystemTest, MarkingDatesTradesAtTheSignalBarAndTheNewestBarNeverFills) {
  StoreCrossing(system_, Rules(0));
  TPortfolioPosition position;
  TTransactionHistory history;
  RunSystem(DefinitionNode(system_), AAA, position, history, true);
  // Every signal counts while marking; bar 15 (the newest) signals but has no bar after it.
  ExpectTrades(history, {{D + 3, 100, 12.75},
                         {D + 4, 100, 13.00},
                         {D + 5, 100, 12.75},
                         {D + 8, -100, 8.25},
                         {D + 9, -100, 8.00},
                         {D + 10, -100, 8.25},
                         {D + 12, 100, 12.75},
                         {D + 13, 100, 13.00},
                         {D + 14, 100, 13.25}});
  // Three buys, three sales and three buys of 100 leave 300. Prices still come from the following
  // bar: the trade dated D + 3 has bar 4's open of 12.75.
  EXPECT_EQ(position.Shares, 300);
}

TEST_F(SystemTest, AnEmptyBuyListSellsShortOnceAndStaysShort) {
  // An empty list gives no signal, so nothing can close the short. The sell signals on bars 9 and
  // 10 add nothing, since the sell list is not asked while short.
  StoreSystem(system_, Rules(0), List({}), List({CloseVersus(2, 9)}));
  TPortfolioPosition position;
  TTransactionHistory history;
  RunSystem(DefinitionNode(system_), AAA, position, history, false);
  ExpectTrades(history, {{D + 9, -100, 8.25}});
  EXPECT_EQ(position.Shares, -100);
}

TEST_F(SystemTest, ARangeEndingBeforeTheNewestBarFillsOnTheBarAfterIt) {
  // The reference BBB ends at bar 12: the run stops there, and bar 12's buy fills on bar 13.
  StoreSystem(system_, Rules(0), List({CloseVersus(1, 12, 9, BBB)}), List({CloseVersus(2, 9)}));
  TPortfolioPosition position;
  TTransactionHistory history;
  RunSystem(DefinitionNode(system_), AAA, position, history, false);
  // Bar 13 would signal another buy in a full run, but it lies outside the common range. The fill
  // on bar 13 shows that the range limits signals, not the bars that fill them.
  ExpectTrades(history, {{D + 4, 100, 12.75}, {D + 9, -100, 8.25}, {D + 10, -100, 8.00}, {D + 13, 100, 12.75}});
  EXPECT_EQ(position.Shares, 0);
}

TEST_F(SystemTest, StyleOneNeedsAnOpenAboveTheSignalClose) {
  // EEE: bar 4 opens at 9.90 under bar 3's close of 10 (no trade), bar 8 at 10.10 over bar 7's.
  StoreSystem(system_, Rules(2, 1, 0, 3), List({CloseVersus(1, 9.5)}), List({}));
  // The refused fill leaves the position flat, so the second signal can still open it. The 3
  // percent worse price turns 10.10 into 10.403.
  TPortfolioPosition position;
  TTransactionHistory history;
  RunSystem(DefinitionNode(system_), EEE, position, history, false);
  ExpectTrades(history, {{D + 8, 100, 10.1 * 1.03}});
  EXPECT_NEAR(+history.Items[0].Price, 10.403, 1e-12);
}

TEST_F(SystemTest, StocksWithoutTheirDataMakeNoTrades) {
  struct Case {
    const char* name;
    std::uint16_t stock;
    int systemTimeframe;
    TCriteriaList buy;
  };
  // Each case misses a different condition for a run. In the last one FFF closes at 12.50 and
  // 13.00 on bars 3 and 4, above 12, so signals exist and the short common range of five days is
  // what prevents the trades.
  const std::vector<Case> cases = {
      {"system timeframe not among the criteria's", AAA, 8, List({CloseVersus(1, 12)})},
      {"no quote file", CCC, 9, List({CloseVersus(1, 12)})},
      {"reference without a quote file", AAA, 9, List({CloseVersus(1, 12, 9, CCC)})},
      {"both lists empty", AAA, 9, List({})},
      {"damaged quote file", DDD, 9, List({CloseVersus(1, 12)})},
      {"a range under ten days", BBB, 9, List({CloseVersus(1, 12, 9, FFF)})},
  };
  // FFF has five bars only.
  const std::vector<Bar> bars = SystemBars();
  WriteQuotes(FFF, 9, std::vector<Bar>(bars.begin(), bars.begin() + 5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSystemDefinition rules = Rules(0);
    rules.Timeframe = static_cast<std::uint8_t>(c.systemTimeframe);
    StoreSystem(system_, rules, c.buy, List({}));
    TPortfolioPosition position;
    // Nonzero starting values show that the position is cleared even when the run makes no trade.
    position.Shares = 5;
    position.Cost = 5;
    TTransactionHistory history;
    EXPECT_NO_THROW(RunSystem(DefinitionNode(system_), c.stock, position, history, false));
    EXPECT_EQ(history.Count, 0);
    TPortfolioPosition cleared;
    // The stock is still filled in, so the caller can tell which one the empty result belongs to.
    cleared.Stock = c.stock;
    EXPECT_EQ(position, cleared);
  }
}

TEST_F(SystemTest, RunsAppendToTheCallersHistory) {
  StoreCrossing(system_, Rules(3));
  TTransactionHistory history;
  TPortfolioPosition a, b;
  RunSystem(DefinitionNode(system_), AAA, a, history, false);
  RunSystem(DefinitionNode(system_), AAA, b, history, false);
  // Mode 3 makes two trades a run, and the second run adds its two behind them. The positions are
  // equal because each run starts from a cleared one.
  EXPECT_EQ(history.Count, 4);
  EXPECT_EQ(a, b);
}

TEST_F(SystemTest, AFullHistoryTakesNoMoreButThePositionCountsEveryTrade) {
  StoreCrossing(system_, Rules(0));
  TTransactionHistory history;
  // Room is left for two trades. Items and Count are set together because the history keeps its
  // count apart from the vector's size.
  history.Items.resize(MaxTransactions - 2);
  history.Count = MaxTransactions - 2;
  TPortfolioPosition position;
  RunSystem(DefinitionNode(system_), AAA, position, history, false);
  EXPECT_EQ(history.Count, MaxTransactions);
  EXPECT_EQ(+history.Items.back().Shares, -100);  // the second trade was the last kept
  // The run makes five trades and the history keeps the first two, a buy and a sale. The position
  // follows all five and ends at 100 shares.
  EXPECT_EQ(position.TradeCount, 5);
  EXPECT_EQ(position.Shares, 100);
}

}  // namespace
}  // namespace quorin::test
