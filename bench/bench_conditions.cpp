// Wizard criteria: a three-condition list over a full database of 10,001 stocks with 2,500 daily
// bars each, starting from empty caches (what a scan does), and the same list at every bar of
// one stock whose series are cached (what a back-test does). The quote files are written once
// into a temporary root and reused by later runs.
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

#include "analysis/_conditionals.h"
#include "analysis/_stockdata.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/indicatorparams.h"
#include "market_data/paths.h"

namespace quorin {
namespace {

constexpr int kStocks = MaxStocks;  // 10,001
constexpr int kBars = 2500;

std::string Symbol(int s) {
  std::string digits = std::to_string(s);
  return "S" + std::string(5 - digits.size(), '0') + digits;
}

void FillRecord(TOHLCData& d, int stock) { bench::FillSyntheticRecord(d, stock, kBars, 0.01); }

// The database and its quote files, set up once for the process.
struct BenchData {
  std::unique_ptr<TStockDatabase> db;
  std::string root;

  BenchData() {
    root = (std::filesystem::temp_directory_path() / "quorin_bench_conditions/").string();
    Paths.Historic = root + "Historic/";
    std::filesystem::create_directories(Paths.Historic);
    db.reset(NewStockDatabase());
    for (int s = 0; s < kStocks; ++s) db->Symbols[s].Set(Symbol(s));
    db->LastIndex = kStocks - 1;
    StockDatabase = db.get();
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
    IndicatorDefaults[12].Datapoints = 14;  // RSI
    IndicatorDefaults[10].AveragePeriod = 14;  // ADX
    TIndicatorParams& macd = IndicatorDefaults[6];
    macd.Constant1 = 12;
    macd.Constant2 = 26;
    macd.InternalAverageType = 1;
    macd.AverageType = 2;
    macd.AveragePeriod = 9;
    const std::string stamp = root + "complete-" + std::to_string(kBars);
    if (std::filesystem::exists(stamp)) return;
    bench::WriteQuoteFiles(kStocks, [](TOHLCData& d, int s) { FillRecord(d, s); });
    WriteTextFile(stamp, "done");
  }
};

BenchData& Data() {
  static BenchData data;
  return data;
}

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

void BM_CriteriaOverDatabaseColdCaches(benchmark::State& state) {
  Data();
  const TCriteriaList list = ThreeConditions();
  int passed = 0;
  for (auto _ : state) {
    ClearSeriesCache();
    ClearOHLCCache();
    passed = 0;
    for (int s = 0; s < kStocks; ++s) passed += CriteriaAreTrue(list, s, 0, true) ? 1 : 0;
    benchmark::DoNotOptimize(passed);
  }
  state.counters["stocks"] = kStocks;
  state.counters["passed"] = passed;
  state.counters["time_per_stock"] =
      benchmark::Counter(static_cast<double>(kStocks) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CriteriaOverDatabaseColdCaches)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CriteriaAtEveryBarCached(benchmark::State& state) {
  Data();
  const TCriteriaList list = ThreeConditions();
  ClearSeriesCache();
  ClearOHLCCache();
  CriteriaAreTrue(list, 7, 0, true);  // the series of the stock are computed here, once
  int passed = 0;
  for (auto _ : state) {
    passed = 0;
    for (int p = 1; p <= kBars; ++p) passed += CriteriaAreTrue(list, 7, p, false) ? 1 : 0;
    benchmark::DoNotOptimize(passed);
  }
  state.counters["bars"] = kBars;
  state.counters["passed"] = passed;
  state.counters["time_per_bar"] =
      benchmark::Counter(static_cast<double>(kBars) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CriteriaAtEveryBarCached)->Unit(benchmark::kMillisecond);

// Loading one stock's quote file into an empty quote cache: the part of a cold evaluation that
// the stored format (one bzip2 stream per file) decides.
void BM_LoadOneQuoteFile(benchmark::State& state) {
  Data();
  for (auto _ : state) {
    ClearOHLCCache();
    TOHLCRecordPtr d = GetCachedOHLCData({7, 9, -1});
    benchmark::DoNotOptimize(d.get());
  }
}
BENCHMARK(BM_LoadOneQuoteFile)->Unit(benchmark::kMillisecond);

// One series computed from a loaded record: the work a cache miss adds to the load.
void BM_SeriesCompute(benchmark::State& state) {
  Data();
  TOHLCRecordPtr d = GetCachedOHLCData({7, 9, -1});
  std::vector<float> out(OHLCPoints);
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ComputeOperandSeries(*d, kind, 0, 0, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SeriesCompute)->Arg(4)->Arg(11)->Arg(20)->Arg(28)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
