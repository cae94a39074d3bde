// Binding the whole database to a symbol list, resolving the filtered database, and the
// per-quote membership test, on a database filled to its 10,001 stocks.
#include <benchmark/benchmark.h>

#include <memory>

#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/_tslist.h"
#include "market_data/sourcekinds.h"

namespace quorin {
namespace {

// Built on the first call and shared by every benchmark here, which call it for its side effects
// and drop the reference. Even indexes are marked filtered: 5,001 of the 10,001 stocks.
TStockDatabase& FullDatabase() {
  static std::unique_ptr<TStockDatabase> db = [] {
    std::unique_ptr<TStockDatabase> d(NewStockDatabase());
    d->LastIndex = MaxStockIndex;
    for (int i = 0; i <= MaxStockIndex; ++i) SetFiltered(*d, i, i % 2 == 0);
    // The global gets a bare pointer while the static keeps ownership; moving the unique_ptr out
    // of the lambda does not change the address.
    StockDatabase = d.get();
    FillSourceKinds();
    return d;
  }();
  return *db;
}

TSourceAddress Scope(std::uint8_t scope) {
  TSourceAddress a;
  a.Scope = scope;
  return a;
}

void BM_BindWholeDatabase(benchmark::State& state) {
  FullDatabase();
  // One list serves all iterations, so every pass after the first binds over an already bound
  // list.
  auto list = std::make_unique<tslist>();
  for (auto _ : state) {
    list->Bind(0, Scope(ssDatabase), true, false, 9000);
    benchmark::DoNotOptimize(list->Stocks().Count);
  }
  state.counters["stocks"] = list->Stocks().Count;
}
BENCHMARK(BM_BindWholeDatabase)->Unit(benchmark::kMicrosecond);

void BM_ResolveFilteredDatabase(benchmark::State& state) {
  FullDatabase();
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  for (auto _ : state) {
    ResolveSourceStocks(Scope(ssFiltered), *list);
    benchmark::DoNotOptimize(list->Count);
  }
  state.counters["stocks"] = list->Count;
}
BENCHMARK(BM_ResolveFilteredDatabase)->Unit(benchmark::kMicrosecond);

void BM_NotifyQuoteWholeDatabase(benchmark::State& state) {
  FullDatabase();
  auto list = std::make_unique<tslist>();
  list->Bind(0, Scope(ssDatabase), true, false, -1);
  int heard = 0;
  list->AttachTable({nullptr, nullptr, [&](std::uint16_t, const TIntradayBuffer&) { ++heard; }, nullptr});
  TIntradayBuffer buffer{};
  std::uint16_t stock = 0;
  for (auto _ : state) {
    list->NotifyQuote(stock, buffer);
    // 7919 shares no factor with 10,001, so the walk reaches every stock once before repeating: 0,
    // 7919, 5837, 3755. The sum is taken as int, and the remainder fits 16 bits.
    stock = static_cast<std::uint16_t>((stock + 7919) % MaxStocks);
  }
  benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_NotifyQuoteWholeDatabase);

void BM_RemoveHalfOfTheDatabase(benchmark::State& state) {
  FullDatabase();
  auto list = std::make_unique<tslist>();
  auto half = std::make_unique<TFixedWordList>();
  half->Init();
  // Fills the array directly in ascending order, with Count serving as the write position.
  for (int i = 0; i <= MaxStockIndex; i += 2) half->Items[half->Count++] = static_cast<std::uint16_t>(i);
  for (auto _ : state) {
    // ApplyChange alters the bound list, so each pass needs a fresh binding to start from the
    // whole database; the pause keeps that binding out of the measured time.
    state.PauseTiming();
    list->Bind(0, Scope(ssDatabase), true, false, -1);
    state.ResumeTiming();
    list->ApplyChange(2, *half);
  }
  state.counters["left"] = list->Stocks().Count;
}
BENCHMARK(BM_RemoveHalfOfTheDatabase)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
