// A chart window state with a hand-made stored record, and the settings the view reads,
// restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "charting/chartstate.h"
#include "market_data/_consts.h"
#include "market_data/settings.h"

namespace quorin::testing_chart {

// Bars 0..last: a wave with some noise, ranges and volumes that change from bar to bar, one
// day apart.
inline void FillStored(TChartWindowState& w, int last) {
  TOHLCData& d = w.stored;
  ClearOHLCData(d);
  for (int i = 0; i <= last; ++i) {
    float c = 50.0f + 8.0f * static_cast<float>(std::sin(i * 0.3)) + static_cast<float>(i % 7) * 0.25f;
    d.Open[i] = c - 0.3f + static_cast<float>(i % 3) * 0.2f;
    d.High[i] = c + 0.6f + static_cast<float>(i % 4) * 0.1f;
    d.Low[i] = c - 0.7f - static_cast<float>(i % 5) * 0.1f;
    d.Close[i] = c;
    d.Volume[i] = static_cast<float>(1000 + (i * 137) % 900);
    d.Dates[i] = 40000.0 + i;
    d.Valid[i] = 1;
  }
  d.Last = last;
  d.Key.Timeframe = 9;
}

class ChartStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMaxShown_ = ChartMaxShown;
    savedHideHint_ = ChartHideHint;
    ChartMaxShown = 200;
    InitIndicatorNames();
  }
  void TearDown() override {
    ChartMaxShown = savedMaxShown_;
    ChartHideHint = savedHideHint_;
  }
  TChartWindowState w;

 private:
  int savedMaxShown_ = 0;
  bool savedHideHint_ = false;
};

}  // namespace quorin::testing_chart
