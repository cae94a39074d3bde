// The indicator arithmetic over a full record of 10,001 points: a price-like random walk (a
// smooth wave would make the branches predictable and flatter the per-bar work). BM_RatiosToSMA
// reports, from one run, each series routine's time as a ratio to the simple 20-bar average.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "market_data/technical.h"

namespace quorin {
namespace {

const TOHLCData& FullRecord() {
  static const TOHLCData d = [] {
    TOHLCData r;
    AllocOHLCData(r, true);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> step(-0.02, 0.02);
    double price = 50;
    for (int i = 0; i < OHLCPoints; ++i) {
      price = std::max(1.0, price * (1 + step(random)));
      float c = static_cast<float>(std::round(price * 100) / 100);
      r.Open[i] = c - 0.2f;
      r.High[i] = c + 0.5f;
      r.Low[i] = c - 0.5f;
      r.Close[i] = c;
      r.Volume[i] = static_cast<float>(100000 + (i * 7919) % 50000);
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
  std::vector<float> out(OHLCPoints);
  for (auto _ : state) {
    CalcRSI(FullRecord(), FullRecord().Close.get(), 14, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RSISeries)->Unit(benchmark::kMicrosecond);

void BM_StochasticSeries(benchmark::State& state) {
  std::vector<float> out(OHLCPoints);
  for (auto _ : state) {
    CalcStochastic(FullRecord(), 14, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_StochasticSeries)->Unit(benchmark::kMicrosecond);

// The per-bar routines bar by bar, as callers that need one bar use them.
void BM_RSIPerBar(benchmark::State& state) {
  const TOHLCData& d = FullRecord();
  for (auto _ : state) {
    long double sum = 0;
    for (int i = 1; i <= d.Last; ++i) sum += RSIAt(d, d.Close.get(), 14, i);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RSIPerBar)->Unit(benchmark::kMicrosecond);

// The best of many timings of each routine, against the best of the 20-bar simple average's,
// taken in turns so that a busy moment of the machine falls on all of them alike.
void BM_RatiosToSMA20(benchmark::State& state) {
  const TOHLCData& d = FullRecord();
  std::vector<float> out(OHLCPoints);
  const std::vector<std::pair<const char*, std::function<void()>>> kernels = {
      {"SMA20", [&] { CalcSMA(d, d.Close.get(), 20, out.data()); }},
      {"EMA20", [&] { CalcEMA(d, d.Close.get(), 20, out.data()); }},
      {"RSI14", [&] { CalcRSI(d, d.Close.get(), 14, out.data()); }},
      {"StochasticK14", [&] { CalcStochastic(d, 14, out.data()); }},
      {"WilliamsR14", [&] { CalcWilliamsR(d, 14, out.data()); }},
      {"VHF28", [&] { CalcVHF(d, 28, out.data()); }},
      {"DemandIndex10", [&] { CalcDemandIndex(d, 10, out.data()); }},
  };
  std::vector<double> best(kernels.size(), 1e9);
  for (auto _ : state) {
    for (int round = 0; round < 200; ++round)
      for (std::size_t k = 0; k < kernels.size(); ++k) {
        const auto start = std::chrono::steady_clock::now();
        kernels[k].second();
        benchmark::DoNotOptimize(out.data());
        best[k] = std::min(best[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
  }
  state.counters["SMA20_us"] = best[0] * 1e6;
  for (std::size_t k = 1; k < kernels.size(); ++k) state.counters[kernels[k].first] = best[k] / best[0];
}
BENCHMARK(BM_RatiosToSMA20)->Iterations(1)->Unit(benchmark::kMillisecond);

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
