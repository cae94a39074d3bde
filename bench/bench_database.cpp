// Loading and saving the stock database, and the symbol lookup.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "market_data/_fundamental.h"

namespace quorin {
namespace {

struct Folder {
  Folder() {
    path = (std::filesystem::temp_directory_path() / ("quorin-bench-" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// The shipped database (about 500 stocks), copied so that nothing touches the program root.
void BM_LoadShippedDatabase(benchmark::State& state) {
  Folder dir;
  std::filesystem::copy_file(std::string(QUORIN_ROOT_DIR) + "/Data/fund", dir.path + "fund");
  std::unique_ptr<TStockDatabase> db(NewStockDatabase());
  for (auto _ : state) {
    LoadStockDatabase(*db, dir.path + "fund");
    benchmark::DoNotOptimize(db->LastIndex);
  }
}
BENCHMARK(BM_LoadShippedDatabase)->Unit(benchmark::kMillisecond);

std::unique_ptr<TStockDatabase> FullDatabase() {
  std::unique_ptr<TStockDatabase> db(NewStockDatabase());
  for (int i = 0; i < MaxStocks; ++i) {
    std::string number = std::to_string(i);
    db->Symbols[i].Set(std::string("S").append(number));
    db->Names[i].Set(std::string("Company number ").append(number));
    db->LastBar[i].Close = static_cast<float>(i) * 0.25f;
    db->LastBar[i].Date = 45000 + i % 30;
    db->LastBar[i].Valid = 1;
    db->AverageVolume[i] = i * 100;
  }
  db->LastIndex = MaxStockIndex;
  return db;
}

// Saving refreshes the backup from the current file (read and decompressed to check it) and
// writes the new file; a full database of 10,001 stocks with a bar each.
void BM_SaveFullDatabase(benchmark::State& state) {
  Folder dir;
  auto db = FullDatabase();
  SaveStockDatabase(*db, dir.path + "fund");
  for (auto _ : state) SaveStockDatabase(*db, dir.path + "fund");
}
BENCHMARK(BM_SaveFullDatabase)->Unit(benchmark::kMillisecond);

void BM_LoadFullDatabase(benchmark::State& state) {
  Folder dir;
  auto db = FullDatabase();
  SaveStockDatabase(*db, dir.path + "fund");
  for (auto _ : state) {
    LoadStockDatabase(*db, dir.path + "fund");
    benchmark::DoNotOptimize(db->LastIndex);
  }
}
BENCHMARK(BM_LoadFullDatabase)->Unit(benchmark::kMillisecond);

// Worst cases of the linear search over 10,001 slots: the last slot and a symbol that is absent.
void BM_StockIndexOf(benchmark::State& state) {
  auto db = FullDatabase();
  const std::string symbol = state.range(0) == 0 ? "S0" : state.range(0) == 1 ? "S10000" : "NONE";
  for (auto _ : state) benchmark::DoNotOptimize(StockIndexOf(*db, symbol));
}
BENCHMARK(BM_StockIndexOf)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
