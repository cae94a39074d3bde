// Scans against their floor. The floor of a scan over N stocks is N decompressions of one
// 2,500-bar quote file spread over the machine's cores; it is measured in the same run on the
// same files, and every figure is reported as its ratio to it ("ratio"). The scan is the real
// scan thread over the database: a three-condition list over 10,001 stocks (the first run of
// the process with empty caches is "cold", a repeat is "warm"; the operating system's file
// cache is not dropped) and over the shipped database's stocks.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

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
#include "bench/quotefiles.h"
#include "components/bzstreams.h"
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

constexpr int kBars = 2500;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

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

// A program root with the scan's nodes, and 10,001 quote files of 2,500 daily bars written
// once into a folder of their own and reused by later runs.
struct ScanData {
  std::string root;
  std::unique_ptr<TStockDatabase> full;
  std::unique_ptr<TStockDatabase> shipped;
  TSourceAddress criteria, result;

  ScanData() {
    MainThreadExecutor::Instance().SetMainThread();
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "quorin_bench_scan";
    root = (base / "root/").string();
    std::filesystem::remove_all(root);
    SetProgramRoot(root);
    SetupPaths(true);
    for (const std::string* p : {&Paths.Dynamic, &Paths.Data, &Paths.Configuration}) std::filesystem::create_directories(*p);
    Paths.Historic = (base / "Historic/").string();
    std::filesystem::create_directories(Paths.Historic);

    full.reset(NewStockDatabase());
    for (int s = 0; s < MaxStocks; ++s) full->Symbols[s].Set("S" + std::to_string(s));
    full->LastIndex = MaxStocks - 1;
    shipped.reset(NewStockDatabase());
    LoadStockDatabase(*shipped, std::string(QUORIN_ROOT_DIR) + "/Data/fund");
    StockDatabase = full.get();
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
    IndicatorDefaults[12].Datapoints = 14;  // RSI
    FillSourceKinds();
    SharedSources.Reset();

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

    // File names follow the symbols: the shipped stocks get files of their own.
    for (TStockDatabase* db : {full.get(), shipped.get()}) {
      StockDatabase = db;
      const std::string stamp = Paths.Historic + (db == full.get() ? "complete-" : "shipped-") + std::to_string(kBars);
      if (std::filesystem::exists(stamp)) continue;
      bench::WriteQuoteFiles(LastStockIndex(*db) + 1,
                             [](TOHLCData& d, int s) { bench::FillSyntheticRecord(d, s, kBars, 0.01); });
      WriteTextFile(stamp, "done");
    }
    StockDatabase = full.get();
  }
};

ScanData& Data() {
  static ScanData data;
  return data;
}

// One decompression of a 2,500-bar quote file, the mean over a sample of the set's files read
// one after the other on one thread (each read once before, so that the disk is out of it).
bool state_error = false;
double OneDecompression(int stocks) {
  auto image = std::make_unique<TOHLCFileImage>();
  const int sample = std::min(stocks, 200);
  auto file = [&](int k) { return StockDataFile({static_cast<std::uint16_t>(k * stocks / sample), 9, -1}); };
  for (int k = 0; k < sample; ++k) ReadCompressedRecord(file(k), image.get(), sizeof *image);
  const auto start = Clock::now();
  for (int k = 0; k < sample; ++k) {
    RecordReadResult r = ReadCompressedRecord(file(k), image.get(), sizeof *image);
    if (!r.Whole(sizeof *image)) state_error = true;
    benchmark::DoNotOptimize(r.bytes);
  }
  return Seconds(Clock::now() - start) / sample;
}

// The same files decompressed on as many threads as there are cores: the floor as the machine
// gives it at the moment (on a busy machine fewer cores are free than it has).
double ParallelDecompression(int stocks) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  const auto start = Clock::now();
  for (int w = 0; w < Cores(); ++w)
    pool.emplace_back([&] {
      auto image = std::make_unique<TOHLCFileImage>();
      for (int s = next++; s < stocks; s = next++) {
        RecordReadResult r = ReadCompressedRecord(StockDataFile({static_cast<std::uint16_t>(s), 9, -1}), image.get(), sizeof *image);
        benchmark::DoNotOptimize(r.bytes);
      }
    });
  for (auto& t : pool) t.join();
  return Seconds(Clock::now() - start);
}

// The real scan thread over the database scope, to its end.
double RunScan(int& passing) {
  ScanData& d = Data();
  passing = 0;
  OnSourceContentsChanged.Bind(&d, [&](const TSourceAddress& a, std::uint8_t, const TFixedWordList& l) {
    if (SameSource(a, ChildSource(d.result, 0))) passing += l.Count;
  });
  TScanThread thread(nullptr, TScanTimings{}, TScanEventHooks{});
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
  const double one = OneDecompression(stocks);
  const double floor = stocks * one / Cores();
  if (state_error) state.SkipWithError("a quote file of the set cannot be read");
  state.counters["stocks"] = stocks;
  state.counters["cores"] = Cores();
  state.counters["passed"] = passing;
  state.counters["ratio"] = scan / floor;
  state.counters["ratio_to_parallel_reads"] = scan / ParallelDecompression(stocks);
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

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
