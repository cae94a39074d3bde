// A chart window's indicator engine over a full record of 10,001 stored bars: a dozen groups
// rebuilt from scratch, refilled in place, and the displayed points at a multiplier.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "charting/_chartpoints.h"
#include "charting/indicatorengine.h"
#include "market_data/_consts.h"
#include "market_data/settings.h"

namespace quorin {
namespace {

// Every bar satisfies Low < Open < Close < High: bar 0 has close 50, open 49.8, high 50.5 and low
// 49.5. The loop writes all OHLCPoints entries, and Last is then set to the final index so that
// the whole record counts as stored.
void FillFull(TChartWindowState& w) {
  TOHLCData& d = w.stored;
  ClearOHLCData(d);
  for (int i = 0; i < OHLCPoints; ++i) {
    float c = 50.0f + 10.0f * static_cast<float>(std::sin(i * 0.01)) + static_cast<float>(i % 17) * 0.05f;
    d.Open[i] = c - 0.2f;
    d.High[i] = c + 0.5f + static_cast<float>(i % 5) * 0.1f;
    d.Low[i] = c - 0.5f;
    d.Close[i] = c;
    d.Volume[i] = static_cast<float>(100000 + (i * 7919) % 50000);
    d.Dates[i] = 30000.0 + i;
    d.Valid[i] = 1;
  }
  d.Last = OHLCMaxIndex;
}

// Every group shares the one parameter set p. The pane addresses handed to grpcreate point into
// the heap window, so returning the unique_ptr leaves them valid.
std::unique_ptr<TChartWindowState> DozenGroups() {
  InitIndicatorNames();
  ChartMaxShown = 200;
  auto w = std::make_unique<TChartWindowState>();
  FillFull(*w);
  TIndicatorParams p = ClearedIndicatorParams();
  p.Datapoints = 14;
  p.AveragePeriod = 9;
  p.AverageType = 1;
  p.Constant1 = 12;
  p.Constant2 = 26;
  p.Color1 = 0xFF;
  p.Color2 = 0xFF00;
  // kinds and panes are read in parallel by the loop's literal 12, so all three must change
  // together, as must the 12 in SetItemsProcessed.
  const int kinds[] = {2, 0, 8, 19, 3, 6, 12, 10, 14, 16, 21, 32};
  const int panes[] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 1};
  for (int k = 0; k < 12; ++k) grpcreate(*w, "group", kinds[k], &w->Pane(panes[k]), p, 0);
  return w;
}

void BM_FullRebuildDozenGroups(benchmark::State& state) {
  auto w = DozenGroups();
  for (auto _ : state) grp_refresh(*w, 1);
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_FullRebuildDozenGroups)->Unit(benchmark::kMillisecond);

void BM_InPlaceRefillDozenGroups(benchmark::State& state) {
  auto w = DozenGroups();
  // Set only after the groups exist, so their creation runs under the default mode and just the
  // refills see 2.
  w->loadmode = 2;
  for (auto _ : state) grp_refresh(*w, 0);
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_InPlaceRefillDozenGroups)->Unit(benchmark::kMillisecond);

void BM_AdaptPrice(benchmark::State& state) {
  TChartWindowState w;
  FillFull(w);
  const int m = static_cast<int>(state.range(0));
  // The window's multiplier is set to the same m that adaptprice receives, before timing starts.
  w.groups.SetTimeframe(9, m);
  for (auto _ : state) adaptprice(w, m);
}
BENCHMARK(BM_AdaptPrice)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond);

void BM_AdaptTime(benchmark::State& state) {
  TChartWindowState w;
  FillFull(w);
  const int m = static_cast<int>(state.range(0));
  w.groups.SetTimeframe(9, m);
  // Run once outside the loop, so the displayed points exist for m and only adapttime is timed.
  adaptprice(w, m);
  for (auto _ : state) benchmark::DoNotOptimize(adapttime(w, w.stored.Close.get()));
}
BENCHMARK(BM_AdaptTime)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
