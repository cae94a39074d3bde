// A temporary program root for trading-system runs: a small stock database, quote files built
// in the test, the kind table filled, a system node with its children under "System
// Evaluations", and both caches emptied before and after. Everything is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/_conditionals.h"
#include "analysis/_stockdata.h"
#include "analysis/_systemoperator.h"
#include "analysis/systemdef.h"
#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/paths.h"
#include "market_data/quotes.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin::test {

// The main record: 16 daily bars, dates 45000 + i. With "close above 12" as buy list and
// "close below 9" as sell list, buy signals fall on bars 3-5 and 12-15, sell signals on 8-10.
inline std::vector<Bar> SystemBars() {
  return {
      {45000, 10.00f, 10.50f, 9.50f, 10.00f, 1000},  {45001, 10.25f, 10.75f, 9.75f, 10.00f, 1000},
      {45002, 10.00f, 11.25f, 9.75f, 11.00f, 1000},  {45003, 11.25f, 12.75f, 11.00f, 12.50f, 1000},
      {45004, 12.75f, 13.25f, 12.50f, 13.00f, 1000}, {45005, 13.00f, 13.50f, 12.75f, 13.00f, 1000},
      {45006, 12.75f, 13.00f, 11.75f, 12.00f, 1000}, {45007, 11.75f, 12.00f, 10.75f, 11.00f, 1000},
      {45008, 10.75f, 11.00f, 8.25f, 8.50f, 1000},   {45009, 8.25f, 8.75f, 7.75f, 8.00f, 1000},
      {45010, 8.00f, 8.50f, 7.50f, 8.00f, 1000},     {45011, 8.25f, 9.75f, 8.00f, 9.50f, 1000},
      {45012, 9.75f, 12.75f, 9.50f, 12.50f, 1000},   {45013, 12.75f, 13.25f, 12.50f, 13.00f, 1000},
      {45014, 13.00f, 13.50f, 12.75f, 13.25f, 1000}, {45015, 13.25f, 13.50f, 12.50f, 12.75f, 1000},
  };
}

class SystemTest : public ::testing::Test {
 protected:
  // AAA trades on SystemBars; BBB holds the same bars up to bar 12 only; CCC has no quote file;
  // DDD's quote file is damaged; EEE is the record of the style-1 example; FFF gets its bars
  // where a test needs them.
  static constexpr std::uint16_t AAA = 0, BBB = 1, CCC = 2, DDD = 3, EEE = 4, FFF = 5;
  static constexpr int kStocks = 6;

  void SetUp() override {
    savedPaths_ = Paths;
    Paths.Root = root_.Path();
    Paths.Dynamic = root_.Path() + "Dynamic/";
    Paths.Historic = root_.Path() + "Historic/";
    Paths.Indices = root_.Path() + "Indices/";
    Paths.Data = root_.Path() + "Data/";
    for (const std::string* p : {&Paths.Dynamic, &Paths.Historic, &Paths.Indices, &Paths.Data})
      std::filesystem::create_directories(*p);
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    const char* symbols[kStocks] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"};
    for (int s = 0; s < kStocks; ++s) db_->Symbols[s].Set(symbols[s]);
    db_->LastIndex = kStocks - 1;
    StockDatabase = db_.get();
    savedQuotes_ = QuotesBuffer;
    QuotesBuffer = nullptr;
    savedDays_ = std::make_unique<TReceivedDays>(ReceivedDays);
    ClearOHLCCache();
    ClearSeriesCache();
    FillSourceKinds();

    std::vector<Bar> bars = SystemBars();
    WriteQuotes(AAA, 9, bars);
    WriteQuotes(BBB, 9, std::vector<Bar>(bars.begin(), bars.begin() + 13));
    WriteFileBytes(StockDataFile({DDD, 9, -1}), std::string(300, 'x'));  // long enough to count as a file
    // EEE: signals (close above 9.5) on bars 3 and 7; bar 4 opens below bar 3's close, bar 8
    // above bar 7's.
    std::vector<Bar> e;
    for (int i = 0; i < 12; ++i) e.push_back({45000.0 + i, 9, 9.25f, 8.75f, 9, 500});
    e[3].close = 10;
    e[7].close = 10;
    e[4].open = 9.9f;
    e[8].open = 10.1f;
    WriteQuotes(EEE, 9, e);

    system_ = NewSystem("Crossing");
  }

  void TearDown() override {
    ClearSeriesCache();
    ClearOHLCCache();
    StockDatabase = savedDb_;
    QuotesBuffer = savedQuotes_;
    ReceivedDays = *savedDays_;
    Paths = savedPaths_;
  }

  // A system node under the systems root with its three children and the two criteria children.
  TSourceAddress NewSystem(const std::string& caption) {
    TSourceAddress system = AddChildSource(SystemsRoot(), caption, false);
    TSourceAddress definition = AddChildSource(system, "Definition", false);
    AddChildSource(system, "Trade-Log", false);
    AddChildSource(system, "Summary", false);
    AddChildSource(definition, "Buy Criteria", false);
    AddChildSource(definition, "Sell Criteria", false);
    return system;
  }

  void WriteQuotes(std::uint16_t stock, int timeframe, const std::vector<Bar>& bars) {
    TOHLCData d = MakeRecord(bars, {stock, static_cast<std::uint16_t>(timeframe), -1});
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
  }

  // "The close is higher / lower than number" at the timeframe.
  static TCondition CloseVersus(int comparison, double number, int timeframe = 9, int reference = -1) {
    TCondition c = ClearedCondition();
    c.Operand1 = InitialOperand();
    c.Operand2 = InitialOperand();
    c.Operand2.SeriesKind = 0;
    c.Operand2.Number = number;
    c.Comparison = comparison;
    c.Timeframe = timeframe;
    c.Reference = reference;
    return c;
  }
  static TCriteriaList List(const std::vector<TCondition>& conditions) {
    TCriteriaList list;
    ClearCriteria(list);
    for (const TCondition& c : conditions) list.Conditions[list.Count++] = c;
    return list;
  }
  // Stores rules and both lists for the system.
  void StoreSystem(const TSourceAddress& system, const TSystemDefinition& rules, const TCriteriaList& buy,
                   const TCriteriaList& sell) {
    const TSourceAddress definition = DefinitionNode(system);
    WriteDefinition(rules, SourceFileName(definition, false));
    SaveCriteria(buy, SourceFileName(BuyCriteriaNode(definition), false));
    SaveCriteria(sell, SourceFileName(SellCriteriaNode(definition), false));
  }
  // The crossing system: buy above 12, sell below 9.
  void StoreCrossing(const TSourceAddress& system, const TSystemDefinition& rules) {
    StoreSystem(system, rules, List({CloseVersus(1, 12)}), List({CloseVersus(2, 9)}));
  }

  TempDir root_;
  std::unique_ptr<TStockDatabase> db_;
  TSourceAddress system_;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  TQuotesBuffer* savedQuotes_ = nullptr;
  std::unique_ptr<TReceivedDays> savedDays_;
};

}  // namespace quorin::test
