// Work over whole stock lists beside the floor of the scans (N decompressions of one 2,500-bar
// quote file spread over the machine's cores, measured in the same run on the same files; the
// ratio is the figure): a database filter's write over 10,001 stocks (a formula over database
// fields, read on the main thread as the filter writer does), a trading-system evaluation over
// a list of 1,000 stocks with 2,500 daily bars each, and the pie statistic of a formula over
// the database.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "analysis/_conditionals.h"
#include "analysis/_stockdata.h"
#include "analysis/_systemoperator.h"
#include "analysis/piestatistic.h"
#include "analysis/systemdef.h"
#include "bench/scandata.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/dbfilters.h"
#include "market_data/sources.h"

namespace quorin {
namespace {

constexpr int kListStocks = 1000;
const char* const kFormula = "LastClose > 25";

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

// The filter, the system with its list and the nodes they need.
struct ListData : bench::ManyStocks {
  TSourceAddress filter, system, list;

  ListData() : ManyStocks("lists") {
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
    const TSourceAddress management = DatabaseManagementRoot();
    AddChildSource(management, "Basic Filter Configurations", false);
    filter = AddChildSource(FiltersRoot(), "Above 25", false);
    for (const char* c : {"Included Sectors, Industries & Indices", "Filter Settings", "Filtered Database"})
      AddChildSource(filter, c, false);
    auto selection = std::make_unique<TFilterSelection>();
    ClearFilterSelection(*selection);
    SaveFilterSelection(*selection, SourceFileName(FilterSettingsNode(filter), false));
    WriteTextFile(SourceFileName(FilterFormulaNode(filter), false), kFormula);
    FilterHooks.FormulaIsTrue = [](const std::string& formula, int stock) {
      return FormulaIsTrue(tpricecriteria{formula}, stock, nullptr, true);
    };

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
    list = AddChildSource(portfolios, "First thousand", false);
    auto stocks = std::make_unique<TFixedWordList>();
    stocks->Init();
    for (int s = 0; s < kListStocks; ++s) stocks->Add(static_cast<std::uint16_t>(s));
    stocks->SaveToFile(SourceFileName(list, false));
  }
};

std::unique_ptr<ListData> g_data;
ListData& Data() {
  if (!g_data) g_data = std::make_unique<ListData>();
  return *g_data;
}

// Times one run of work over `stocks` stocks and reports it against the floor.
template <class Work>
void Measure(benchmark::State& state, int stocks, Work work) {
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const double cpu0 = bench::CpuSeconds();
    const auto start = bench::Clock::now();
    work();
    seconds = bench::Seconds(bench::Clock::now() - start);
    cpu = bench::CpuSeconds() - cpu0;
    state.SetIterationTime(seconds);
  }
  bool ok = true;
  const double floor = bench::Floor(stocks, ok);
  if (!ok) state.SkipWithError("a quote file of the set cannot be read");
  state.counters["stocks"] = stocks;
  state.counters["cores"] = bench::Cores();
  state.counters["ratio"] = seconds / floor;
  state.counters["cpu_per_wall"] = cpu / seconds;
  state.counters["floor_ms"] = floor * 1000;
}

void BM_FilterWriteFullDatabase(benchmark::State& state) {
  ListData& d = Data();
  Measure(state, MaxStocks, [&] {
    if (!WriteFilter(d.filter)) state.SkipWithError("the filter write was stopped");
  });
  auto result = std::make_unique<TFixedWordList>();
  result->Init();
  result->LoadFromFile(SourceFileName(FilterResultNode(d.filter), false));
  state.counters["passed"] = result->Count;
}
BENCHMARK(BM_FilterWriteFullDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Argument: the worker threads (0: as the program runs it, one per core up to the series
// cache's room; 1: the run on one thread, for comparison in the same run against the same
// floor; 15: one per core of the machine it was measured on, past that cap).
void BM_SystemEvaluationOverList(benchmark::State& state) {
  ListData& d = Data();
  TStockPortfolio portfolio;
  const int workers = static_cast<int>(state.range(0));
  Measure(state, kListStocks, [&] {
    ClearSeriesCache();
    ClearOHLCCache();
    EvaluateSystem(d.system, d.list, portfolio, {}, {}, workers);
  });
  state.counters["workers"] = workers;
}
BENCHMARK(BM_SystemEvaluationOverList)->Arg(1)->Arg(15)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_PieStatisticFullDatabase(benchmark::State& state) {
  Data();
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  TPieStatistic pie;
  Measure(state, MaxStocks, [&] {
    if (!pie.BinaryStatistic(database, kFormula)) state.SkipWithError("the statistic did not run");
  });
  state.counters["passed"] = pie.Passing;
}
BENCHMARK(BM_PieStatisticFullDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace quorin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  quorin::ClearSeriesCache();
  quorin::ClearOHLCCache();
  quorin::g_data.reset();
  return 0;
}
