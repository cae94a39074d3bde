// Writes the quote files of many synthetic stocks on every core, for the benchmarks that need
// a large stored data set.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "market_data/ohlcdata.h"
#include "market_data/stockdataref.h"

namespace quorin::bench {

// fill(record, stock) sets the record's Key and bars; the file goes to StockDataFile(Key).
template <class Fill>
void WriteQuoteFiles(int stocks, Fill fill) {
  std::atomic<int> next{0};
  std::vector<std::thread> writers;
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < n; ++w) {
    writers.emplace_back([&] {
      TOHLCData d;
      AllocOHLCData(d, true);
      auto image = std::make_unique<TOHLCFileImage>();
      for (int s = next++; s < stocks; s = next++) {
        fill(d, s);
        ImageFromData(d, *image);
        WriteHistoricFile(*image, StockDataFile(d.Key));
      }
    });
  }
  for (auto& t : writers) t.join();
}

}  // namespace quorin::bench
