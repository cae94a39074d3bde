// Writes the quote files of many synthetic stocks on every core, for the benchmarks that need
// a large stored data set.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "market_data/ohlcdata.h"
#include "market_data/stockdataref.h"

namespace quorin::bench {

// A daily record of the given length whose closes wander in a smooth wave (the stock number
// shifts its phase, step its pace), with highs, lows, volumes and dates to match.
inline void FillSyntheticRecord(TOHLCData& d, int stock, int bars, double step) {
  d.Key = {static_cast<std::uint16_t>(stock), 9, -1};
  d.Last = bars - 1;
  for (int i = 0; i < bars; ++i) {
    double t = i * step + stock * 0.37;
    float c = static_cast<float>(50 + 10 * std::sin(t) + 3 * std::sin(t * 7.3) + (i % 13) * 0.05);
    d.Open[i] = c - 0.2f;
    d.High[i] = c + 0.6f;
    d.Low[i] = c - 0.5f;
    d.Close[i] = c;
    d.Volume[i] = static_cast<float>(100000 + ((i + stock) * 7919) % 50000);
    d.Dates[i] = 36000.0 + i;
    d.Valid[i] = 1;
  }
}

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
