// Until the windows exist: sets up the program root, loads the stock database and prints
// how many stocks it holds and the first few symbols.
#include <cstdio>
#include <exception>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"

int main(int argc, char** argv) {
  using namespace quorin;
  SetLocaleDefaults();
  SetCommandLine(argc, argv);
  try {
    SetupPaths(true);
    StockDatabase = NewStockDatabase();
    LoadStockDatabase(*StockDatabase, Paths.Fund);
    int count = LastStockIndex(*StockDatabase) + 1;
    std::printf("Quorin: program root %s\n", Paths.Root.c_str());
    std::printf("%d stocks in the database\n", count);
    for (int i = 0; i < count && i < 10; ++i)
      std::printf("  %5d  %-6s %s\n", i, StockSymbol(*StockDatabase, i).c_str(), StockName(*StockDatabase, i).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quorin: %s\n", e.what());
    return 1;
  }
  return 0;
}
