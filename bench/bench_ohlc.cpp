// Quote files: loading and saving a full 10,001-point file and a cache hit, against the bare
// bzip2 decompression of the same image as the yardstick; and loads through one cache from
// every core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "market_data/_charting.h"
#include "market_data/ohlccache.h"
#include "market_data/ohlcdata.h"

namespace quorin {
namespace {

std::string BenchFolder() {
  std::string dir = (std::filesystem::temp_directory_path() / "quorin_bench_ohlc/").string();
  std::filesystem::create_directories(dir);
  return dir;
}

TOHLCData FullRecord() {
  TOHLCData d;
  AllocOHLCData(d, true);
  d.Key = {0, 9, -1};
  for (int i = 0; i < OHLCPoints; ++i) {
    float c = 50.0f + 10.0f * static_cast<float>(std::sin(i * 0.01)) + static_cast<float>(i % 17) * 0.01f;
    d.Open[i] = c - 0.2f;
    d.High[i] = c + 0.5f;
    d.Low[i] = c - 0.5f;
    d.Close[i] = c;
    d.Volume[i] = static_cast<float>(100000 + (i * 7919) % 50000);
    d.Dates[i] = 30000.0 + i;
    d.Valid[i] = 1;
  }
  d.Last = OHLCMaxIndex;
  return d;
}

const std::string& FullFile() {
  static const std::string path = [] {
    std::string p = BenchFolder() + "FULL9";
    TOHLCData d = FullRecord();
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, p);
    return p;
  }();
  return path;
}

void BM_Bzip2DecompressImage(benchmark::State& state) {
  auto image = std::make_unique<TOHLCFileImage>();
  for (auto _ : state) {
    RecordReadResult r = ReadCompressedRecord(FullFile(), image.get(), sizeof *image);
    benchmark::DoNotOptimize(r.bytes);
  }
}
BENCHMARK(BM_Bzip2DecompressImage)->Unit(benchmark::kMillisecond);

void BM_LoadFullQuoteFile(benchmark::State& state) {
  auto image = std::make_unique<TOHLCFileImage>();
  TOHLCData d;
  for (auto _ : state) {
    ReadHistoricFile(*image, FullFile());
    DataFromImage(*image, d, FullFile());
    CalcMedian(d);
    CleanUpBars(d);
    benchmark::DoNotOptimize(d.Last);
  }
}
BENCHMARK(BM_LoadFullQuoteFile)->Unit(benchmark::kMillisecond);

void BM_SaveFullQuoteFile(benchmark::State& state) {
  TOHLCData d = FullRecord();
  auto image = std::make_unique<TOHLCFileImage>();
  std::string path = BenchFolder() + "SAVE9";
  for (auto _ : state) {
    ImageFromData(d, *image);
    WriteHistoricFile(*image, path);
  }
}
BENCHMARK(BM_SaveFullQuoteFile)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
  TOHLCBuffer cache([](TOHLCData& d, const TStockDataRef&) { d = FullRecord(); },
                    [](const TStockDataRef&) { return FileStampOf(FullFile()); });
  for (int i = 0; i < TOHLCBuffer::Capacity; ++i) cache.Get({static_cast<std::uint16_t>(i), 9, -1});
  for (auto _ : state) benchmark::DoNotOptimize(cache.Get({7, 9, -1}).get());
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

// Readers on every core through one cache, each asking for keys no other asks for (as a scan's
// workers do), beside one reader asking for all of them: the files are read outside the cache's
// lock, so the ratio of the two times comes near the number of cores.
void BM_CacheLoadsOnEveryCore(benchmark::State& state) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int keys = static_cast<int>(cores) * 8;
  auto run = [&](unsigned threads) {
    TOHLCBuffer cache(
        [](TOHLCData& d, const TStockDataRef&) {
          auto image = std::make_unique<TOHLCFileImage>();
          ReadHistoricFile(*image, FullFile());
          DataFromImage(*image, d, FullFile());
        },
        [](const TStockDataRef&) { return FileStampOf(FullFile()); });
    std::atomic<int> next{0};
    std::vector<std::thread> readers;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned t = 0; t < threads; ++t)
      readers.emplace_back([&] {
        for (int k = next++; k < keys; k = next++) benchmark::DoNotOptimize(cache.Get({static_cast<std::uint16_t>(k), 9, -1}).get());
      });
    for (auto& r : readers) r.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double one = 0, all = 0;
  for (auto _ : state) {
    one = run(1);
    all = run(cores);
  }
  state.counters["cores"] = cores;
  state.counters["speedup"] = one / all;
}
BENCHMARK(BM_CacheLoadsOnEveryCore)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
