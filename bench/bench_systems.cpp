// Trading-system back-tests: a moving-average crossing system (buy while the 10-bar average of
// the close is above the 30-bar one, sell while below) evaluated over 300 stocks of 2,500 daily
// bars, as the test thread does it (quote cache far smaller than the list, so every stock's file
// is read once per evaluation), and one stock's run with its record and series cached. The
// quote files live in a temporary root that is removed when the program ends.
#include <benchmark/benchmark.h>

#include "bench/quotefiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "analysis/_conditionals.h"
#include "analysis/_stockdata.h"
#include "analysis/_systemoperator.h"
#include "analysis/systemdef.h"
#include "analysis/systemsum.h"
#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/paths.h"

namespace quorin {
namespace {

constexpr int kStocks = 300;
constexpr int kBars = 2500;

void FillRecord(TOHLCData& d, int stock) { bench::FillSyntheticRecord(d, stock, kBars, 0.02); }

TCondition Crossing(int comparison) {
  TCondition c = ClearedCondition();
  c.Operand1 = InitialOperand();
  c.Operand1.SmoothType = 1;
  c.Operand1.SmoothPeriod = 10;
  c.Operand2 = InitialOperand();
  c.Operand2.SmoothType = 1;
  c.Operand2.SmoothPeriod = 30;
  c.Comparison = comparison;
  return c;
}

TCriteriaList OneCondition(const TCondition& c) {
  TCriteriaList list;
  ClearCriteria(list);
  list.Conditions[0] = c;
  list.Count = 1;
  return list;
}

// The root, the database, the quote files and the system node, set up once for the process.
struct BenchData {
  std::unique_ptr<TStockDatabase> db;
  std::string root;
  TSourceAddress system, list;

  BenchData() {
    root = (std::filesystem::temp_directory_path() /
            ("quorin_bench_systems_" + std::to_string(::getpid())) / "")
               .string();
    Paths.Root = root;
    Paths.Historic = root + "Historic/";
    Paths.Dynamic = root + "Dynamic/";
    std::filesystem::create_directories(Paths.Historic);
    std::filesystem::create_directories(Paths.Dynamic);
    db.reset(NewStockDatabase());
    for (int s = 0; s < kStocks; ++s) db->Symbols[s].Set("S" + std::to_string(s));
    db->LastIndex = kStocks - 1;
    StockDatabase = db.get();
    FillSourceKinds();

    bench::WriteQuoteFiles(kStocks, [](TOHLCData& d, int s) { FillRecord(d, s); });

    system = AddChildSource(SystemsRoot(), "Crossing", false);
    const TSourceAddress definition = AddChildSource(system, "Definition", false);
    AddChildSource(system, "Trade-Log", false);
    AddChildSource(system, "Summary", false);
    AddChildSource(definition, "Buy Criteria", false);
    AddChildSource(definition, "Sell Criteria", false);
    TSystemDefinition rules = InitialDefinition();
    rules.Mode = smdReversal;
    WriteDefinition(rules, SourceFileName(definition, false));
    SaveCriteria(OneCondition(Crossing(1)), SourceFileName(BuyCriteriaNode(definition), false));
    SaveCriteria(OneCondition(Crossing(2)), SourceFileName(SellCriteriaNode(definition), false));

    TSourceAddress portfolios;
    portfolios.Scope = ssUser;
    list = AddChildSource(portfolios, "All", false);
    auto stocks = std::make_unique<TFixedWordList>();
    stocks->Init();
    for (int s = 0; s < kStocks; ++s) stocks->Add(static_cast<std::uint16_t>(s));
    stocks->SaveToFile(SourceFileName(list, false));
  }
  ~BenchData() {
    ClearSeriesCache();
    ClearOHLCCache();
    StockDatabase = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Made on first use and removed by main once the benchmarks ran, while the caches it clears
// still exist (a static's destructor would run after theirs).
std::unique_ptr<BenchData> g_data;

BenchData& Data() {
  if (!g_data) g_data = std::make_unique<BenchData>();
  return *g_data;
}

void BM_BackTestOverList(benchmark::State& state) {
  BenchData& d = Data();
  TStockPortfolio portfolio;
  for (auto _ : state) {
    ClearSeriesCache();
    ClearOHLCCache();
    EvaluateSystem(d.system, d.list, portfolio, {});
  }
  const TSystemSummary s = SystemSummary(d.system);
  state.counters["stocks"] = kStocks;
  state.counters["bars"] = kBars;
  state.counters["trades"] = s.Trades;
  state.counters["time_per_stock"] =
      benchmark::Counter(static_cast<double>(kStocks) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BackTestOverList)->Unit(benchmark::kSecond)->Iterations(2);

void BM_RunOneStockCached(benchmark::State& state) {
  BenchData& d = Data();
  TSystemDefinition definition;
  LoadDefinition(definition, DefinitionNode(d.system));
  TPortfolioPosition position;
  TTransactionHistory history;
  RunDefinition(definition, 7, position, history, false);  // record and series cached here
  for (auto _ : state) {
    ClearTransactions(history);
    RunDefinition(definition, 7, position, history, false);
    benchmark::DoNotOptimize(position.Cost);
  }
  state.counters["trades"] = position.TradeCount;
  state.counters["time_per_bar"] =
      benchmark::Counter(static_cast<double>(kBars) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunOneStockCached)->Unit(benchmark::kMillisecond);

// The definition and both criteria files read for one run, what RunSystem adds per stock.
void BM_LoadDefinition(benchmark::State& state) {
  BenchData& d = Data();
  TSystemDefinition definition;
  for (auto _ : state) {
    LoadDefinition(definition, DefinitionNode(d.system));
    benchmark::DoNotOptimize(definition.Shares);
  }
}
BENCHMARK(BM_LoadDefinition)->Unit(benchmark::kMicrosecond);

}  // namespace

// main removes the data.
void ReleaseBenchData() { g_data.reset(); }

}  // namespace quorin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  quorin::ReleaseBenchData();
  return 0;
}
