// A live quote under the quotes lock: merged into the buffer of the last stock while one stock is
// buffered and while every stock of a full database is (as saving each one's data leaves it).
// The figure is the ratio of the two, taken in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "market_data/datatypes.h"
#include "market_data/quotes.h"

namespace quorin {
namespace {

TQuoteRecord Quote(int n) {
  TQuoteRecord q;
  ClearQuote(q);
  q.Valid = 1;
  q.Last = 20.0f + static_cast<float>(n % 50) / 8;
  q.LastSize = 100;
  q.Time = 45000.0 + (9.5 * 60 + n / 100.0) / 1440.0;
  return q;
}

// The best time of a round of quotes to stock `stock`.
double QuoteTime(TQuotesBuffer& quotes, std::uint16_t stock) {
  TIntradayBuffer out;
  double best = 1e9;
  for (int round = 0; round < 50; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < 1000; ++n) quotes.AddQuote(stock, Quote(round * 1000 + n), out);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 1000);
  }
  benchmark::DoNotOptimize(out.Quote.Last);
  return best;
}

void BM_QuoteWithEveryStockBuffered(benchmark::State& state) {
  double one = 0, all = 0;
  for (auto _ : state) {
    TQuotesBuffer single, full;
    TIntradayBuffer out;
    single.AddQuote(MaxStocks - 1, Quote(0), out);
    for (int s = 0; s < MaxStocks; ++s) full.AddQuote(static_cast<std::uint16_t>(s), Quote(0), out);
    one = QuoteTime(single, MaxStocks - 1);
    all = QuoteTime(full, MaxStocks - 1);
  }
  state.counters["one_buffered_us"] = one * 1e6;
  state.counters["ratio_all_to_one"] = all / one;
}
BENCHMARK(BM_QuoteWithEveryStockBuffered)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
