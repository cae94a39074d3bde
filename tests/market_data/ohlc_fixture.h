// Small quote records built in a test.
#pragma once

#include <vector>

#include "market_data/ohlcdata.h"

namespace quorin::test {

struct Bar {
  double date;
  float open, high, low, close, volume;
};

// A full record holding the bars in order, dates 1..n unless given.
inline TOHLCData MakeRecord(const std::vector<Bar>& bars, TStockDataRef key = {0, 9, -1}) {
  TOHLCData d;
  AllocOHLCData(d, true);
  d.Key = key;
  d.Last = static_cast<int>(bars.size()) - 1;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    d.Dates[i] = bars[i].date;
    d.Open[i] = bars[i].open;
    d.High[i] = bars[i].high;
    d.Low[i] = bars[i].low;
    d.Close[i] = bars[i].close;
    d.Volume[i] = bars[i].volume;
    d.Valid[i] = 1;
  }
  CalcMedian(d);
  return d;
}

// Bars whose open, high, low and close all equal the close given.
inline TOHLCData MakeCloses(const std::vector<float>& closes) {
  std::vector<Bar> bars;
  for (std::size_t i = 0; i < closes.size(); ++i)
    bars.push_back({40000.0 + static_cast<double>(i), closes[i], closes[i], closes[i], closes[i], 1000});
  return MakeRecord(bars);
}

inline TPriceBar PriceBar(double date, float o, float h, float l, float c, int v = 100) {
  TPriceBar b{};
  b.Open = o;
  b.High = h;
  b.Low = l;
  b.Close = c;
  b.Volume = v;
  b.Date = date;
  b.Valid = 1;
  return b;
}

}  // namespace quorin::test
