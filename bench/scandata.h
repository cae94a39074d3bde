// The stored data of the benchmarks that work over many stocks: a program root of its own, a
// full database of 10,001 stocks (symbols S0..S10000, a last close each) with a 2,500-bar daily
// quote file per stock written once into a folder that later runs reuse, and the floor all
// their figures are given against: N decompressions of one of those files spread over the
// machine's cores, measured in the same run.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/quotefiles.h"
#include "components/bzstreams.h"
#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "market_data/sourcekinds.h"
#include "platform/executor.h"

namespace quorin::bench {

constexpr int kScanBars = 2500;

using Clock = std::chrono::steady_clock;
inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

inline int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The program root (fresh each run) and the quote files (kept between runs). StockDatabase
// points at the full database afterwards.
struct ManyStocks {
  std::string root;
  std::unique_ptr<TStockDatabase> full;

  explicit ManyStocks(const std::string& name) {
    MainThreadExecutor::Instance().SetMainThread();
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "quorin_bench_scan";
    root = (base / (name + "_root/")).string();
    std::filesystem::remove_all(root);
    SetProgramRoot(root);
    SetupPaths(true);
    for (const std::string* p : {&Paths.Dynamic, &Paths.Data, &Paths.Configuration, &Paths.Indices})
      std::filesystem::create_directories(*p);
    Paths.Historic = (base / "Historic/").string();
    std::filesystem::create_directories(Paths.Historic);
    full.reset(NewStockDatabase());
    for (int s = 0; s < MaxStocks; ++s) {
      full->Symbols[s].Set("S" + std::to_string(s));
      // A close for the formulas over database fields; not valid as a bar, so that loading a
      // quote file never merges it into the stored bars.
      full->LastBar[s].Close = 10.0f + static_cast<float>((s * 7919) % 4000) / 100;
    }
    full->LastIndex = MaxStocks - 1;
    StockDatabase = full.get();
    FillSourceKinds();
    SharedSources.Reset();
    WriteFilesOf(*full, "complete-");
  }

  // Quote files for every stock of db, unless a stamp says an earlier run wrote them.
  static void WriteFilesOf(TStockDatabase& db, const std::string& stampName) {
    TStockDatabase* saved = StockDatabase;
    StockDatabase = &db;
    const std::string stamp = Paths.Historic + stampName + std::to_string(kScanBars);
    if (!std::filesystem::exists(stamp)) {
      WriteQuoteFiles(LastStockIndex(db) + 1,
                      [](TOHLCData& d, int s) { FillSyntheticRecord(d, s, kScanBars, 0.01); });
      WriteTextFile(stamp, "done");
    }
    StockDatabase = saved;
  }
};

// One decompression of a 2,500-bar quote file: the mean over a sample of the first `stocks`
// stocks' files read one after the other on one thread (each read once before, so that the
// disk is out of it). ok turns false when a file cannot be read whole.
inline double OneDecompression(int stocks, bool& ok) {
  auto image = std::make_unique<TOHLCFileImage>();
  const int sample = std::min(stocks, 200);
  auto file = [&](int k) { return StockDataFile({static_cast<std::uint16_t>(k * stocks / sample), 9, -1}); };
  for (int k = 0; k < sample; ++k) ReadCompressedRecord(file(k), image.get(), sizeof *image);
  const auto start = Clock::now();
  for (int k = 0; k < sample; ++k) {
    RecordReadResult r = ReadCompressedRecord(file(k), image.get(), sizeof *image);
    if (!r.Whole(sizeof *image)) ok = false;
  }
  return Seconds(Clock::now() - start) / sample;
}

// The floor of work over `stocks` stocks: that many decompressions over the machine's cores.
inline double Floor(int stocks, bool& ok) { return stocks * OneDecompression(stocks, ok) / Cores(); }

// The same files decompressed on as many threads as there are cores: the floor as the machine
// gives it at the moment (on a busy machine fewer cores are free than it has).
inline double ParallelDecompression(int stocks) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  const auto start = Clock::now();
  for (int w = 0; w < Cores(); ++w)
    pool.emplace_back([&] {
      auto image = std::make_unique<TOHLCFileImage>();
      for (int s = next++; s < stocks; s = next++)
        ReadCompressedRecord(StockDataFile({static_cast<std::uint16_t>(s), 9, -1}), image.get(), sizeof *image);
    });
  for (auto& t : pool) t.join();
  return Seconds(Clock::now() - start);
}

}  // namespace quorin::bench
