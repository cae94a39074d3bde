// Scans against their floor. The floor of a scan over N stocks is N decompressions of one
// 2,500-bar quote file spread over the machine's cores; it is measured in the same run on the
// same files, and every figure is reported as its ratio to it ("ratio"). The scan is the real
// scan thread over the database: a three-condition list over 10,001 stocks (the first run of
// the process with empty caches is "cold", a repeat is "warm"; the operating system's file
// cache is not dropped) and over the shipped database's stocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/_conditionals.h"
#include "analysis/_scanoperator.h"
#include "analysis/_stockdata.h"
#include "bench/scandata.h"
#include "market_data/SourceProvider.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/indicatorparams.h"
#include "market_data/paths.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "platform/executor.h"

namespace quorin {
namespace {

using bench::Clock;
using bench::Cores;
using bench::CpuSeconds;
using bench::Seconds;

TOperand Op(int kind, int smoothType = 0, int smoothPeriod = 0) {
  TOperand op = InitialOperand();
  op.SeriesKind = kind;
  op.SmoothType = smoothType;
  op.SmoothPeriod = smoothPeriod;
  return op;
}

// Close above its 20-bar average, RSI below 70, volume above its 10-bar exponential average.
TCriteriaList ThreeConditions() {
  TCriteriaList list;
  ClearCriteria(list);
  auto set = [&](int i, TOperand a, int comparison, TOperand b) {
    list.Conditions[i].Operand1 = a;
    list.Conditions[i].Operand2 = b;
    list.Conditions[i].Comparison = comparison;
  };
  TOperand seventy = Op(0);
  seventy.Number = 70;
  set(0, Op(4), 1, Op(4, 1, 20));
  set(1, Op(11), 2, seventy);
  set(2, Op(8), 1, Op(8, 2, 10));
  list.Count = 3;
  return list;
}

// The many-stocks data with the scan's nodes and the shipped database, whose stocks get quote
// files of their own (file names follow the symbols).
struct ScanData : bench::ManyStocks {
  std::unique_ptr<TStockDatabase> shipped;
  TSourceAddress criteria, result;

  ScanData() : ManyStocks("scan") {
    shipped.reset(NewStockDatabase());
    LoadStockDatabase(*shipped, std::string(QUORIN_ROOT_DIR) + "/Data/fund");
    WriteFilesOf(*shipped, "shipped-");
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
    IndicatorDefaults[12].Datapoints = 14;  // RSI
    AddChildSource(TScanOperator::ScansRoot(), "Scans", false);
    AddChildSource(TScanOperator::ScansRoot(), "Queue", false);
    const TSourceAddress scan = AddChildSource(TScanOperator::ScanContainer(), "Bench", false);
    const TSourceAddress files = AddChildSource(scan, "Files", false);
    criteria = AddChildSource(scan, "Criteria", false);
    const TCriteriaList list = ThreeConditions();
    SaveCriteria(list, SourceFileName(criteria, false));
    result = AddChildSource(files, "Database", false);
    for (const char* c : {"Results", "New Stocks (Since one point ago)", "Stocks no longer in"})
      AddChildSource(result, c, false);
  }
};

ScanData& Data() {
  static ScanData data;
  return data;
}

// The real scan thread over the database scope, to its end.
double RunScan(int& passing, int workers = 0) {
  ScanData& d = Data();
  passing = 0;
  OnSourceContentsChanged.Bind(&d, [&](const TSourceAddress& a, std::uint8_t, const TFixedWordList& l) {
    if (SameSource(a, ChildSource(d.result, 0))) passing += l.Count;
  });
  TScanThread thread(nullptr, TScanTimings{}, TScanEventHooks{});
  thread.Workers = workers;
  thread.CriteriaNode = d.criteria;
  thread.ResultNode = d.result;
  TSourceAddress database;
  database.Scope = ssDatabase;
  thread.SourceNode = database;
  const auto start = Clock::now();
  thread.Resume();
  thread.WaitFor();
  const double seconds = Seconds(Clock::now() - start);
  OnSourceContentsChanged.Unbind();
  return seconds;
}

void Report(benchmark::State& state, int stocks, double scan, double cpu, int passing) {
  bool ok = true;
  const double one = bench::OneDecompression(stocks, ok);
  const double floor = stocks * one / Cores();
  if (!ok) state.SkipWithError("a quote file of the set cannot be read");
  state.counters["stocks"] = stocks;
  state.counters["cores"] = Cores();
  state.counters["passed"] = passing;
  state.counters["ratio"] = scan / floor;
  state.counters["ratio_to_parallel_reads"] = scan / bench::ParallelDecompression(stocks);
  // The scan's processor time over the time of its decompressions done one after the other:
  // what the per-stock work costs beside the reading, whatever the cores free at the moment.
  state.counters["cpu_ratio"] = cpu / (stocks * one);
  state.counters["cpu_per_wall"] = cpu / scan;
  state.counters["floor_ms"] = floor * 1000;
}

// The first scan of the process: quote and series caches empty.
void BM_ScanFullDatabaseCold(benchmark::State& state) {
  Data();
  StockDatabase = Data().full.get();
  for (auto _ : state) {
    ClearSeriesCache();
    ClearOHLCCache();
    int passing = 0;
    const double cpu0 = CpuSeconds();
    const double scan = RunScan(passing);
    const double cpu = CpuSeconds() - cpu0;
    state.SetIterationTime(scan);
    Report(state, MaxStocks, scan, cpu, passing);
  }
}
BENCHMARK(BM_ScanFullDatabaseCold)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_ScanFullDatabaseWarm(benchmark::State& state) {
  Data();
  StockDatabase = Data().full.get();
  int passing = 0;
  RunScan(passing);  // every file read once
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const double scan = RunScan(passing);
    const double cpu = CpuSeconds() - cpu0;
    state.SetIterationTime(scan);
    Report(state, MaxStocks, scan, cpu, passing);
  }
}
BENCHMARK(BM_ScanFullDatabaseWarm)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

// The shipped database's stocks (S&P 500 share classes and the indexes), each with 2,500 bars.
void BM_ScanShippedDatabase(benchmark::State& state) {
  Data();
  StockDatabase = Data().shipped.get();
  const int stocks = LastStockIndex(*StockDatabase) + 1;
  int passing = 0;
  RunScan(passing);
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const double scan = RunScan(passing);
    const double cpu = CpuSeconds() - cpu0;
    state.SetIterationTime(scan);
    Report(state, stocks, scan, cpu, passing);
  }
  StockDatabase = Data().full.get();
}
BENCHMARK(BM_ScanShippedDatabase)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The same scan with one worker, as the scan ran before it had a pool.
void BM_ScanShippedDatabaseOneWorker(benchmark::State& state) {
  Data();
  StockDatabase = Data().shipped.get();
  const int stocks = LastStockIndex(*StockDatabase) + 1;
  int passing = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const double scan = RunScan(passing, 1);
    const double cpu = CpuSeconds() - cpu0;
    state.SetIterationTime(scan);
    Report(state, stocks, scan, cpu, passing);
  }
  StockDatabase = Data().full.get();
}
BENCHMARK(BM_ScanShippedDatabaseOneWorker)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
