// The indicator arithmetic over a full record of 10,001 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "market_data/technical.h"

namespace quorin {
namespace {

const TOHLCData& FullRecord() {
  static const TOHLCData d = [] {
    TOHLCData r;
    AllocOHLCData(r, true);
    for (int i = 0; i < OHLCPoints; ++i) {
      float c = 50.0f + 10.0f * static_cast<float>(std::sin(i * 0.01)) + static_cast<float>(i % 17) * 0.05f;
      r.Open[i] = c - 0.2f;
      r.High[i] = c + 0.5f;
      r.Low[i] = c - 0.5f;
      r.Close[i] = c;
      r.Volume[i] = 100000;
      r.Dates[i] = 30000.0 + i;
      r.Valid[i] = 1;
    }
    r.Last = OHLCMaxIndex;
    CalcMedian(r);
    return r;
  }();
  return d;
}

void BM_SMA(benchmark::State& state) {
  std::vector<float> out(OHLCPoints);
  for (auto _ : state) CalcSMA(FullRecord(), FullRecord().Close.get(), 20, out.data());
}
BENCHMARK(BM_SMA)->Unit(benchmark::kMicrosecond);

void BM_EMA(benchmark::State& state) {
  std::vector<float> out(OHLCPoints);
  for (auto _ : state) CalcEMA(FullRecord(), FullRecord().Close.get(), 20, out.data());
}
BENCHMARK(BM_EMA)->Unit(benchmark::kMicrosecond);

// The series a chart draws: one value per bar.
void BM_RSISeries(benchmark::State& state) {
  const TOHLCData& d = FullRecord();
  for (auto _ : state) {
    long double sum = 0;
    for (int i = 1; i <= d.Last; ++i) sum += RSIAt(d, d.Close.get(), 14, i);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RSISeries)->Unit(benchmark::kMicrosecond);

void BM_StochasticSeries(benchmark::State& state) {
  const TOHLCData& d = FullRecord();
  for (auto _ : state) {
    long double sum = 0;
    for (int i = 0; i <= d.Last; ++i) sum += StochasticAt(d, 14, i);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StochasticSeries)->Unit(benchmark::kMicrosecond);

void BM_DMI(benchmark::State& state) {
  TDMISeries s;
  for (auto _ : state) CalcDMI(FullRecord(), 14, s);
}
BENCHMARK(BM_DMI)->Unit(benchmark::kMicrosecond);

void BM_ParabolicSAR(benchmark::State& state) {
  TSARSeries s;
  for (auto _ : state) CalcParabolicSAR(FullRecord(), s);
}
BENCHMARK(BM_ParabolicSAR)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
