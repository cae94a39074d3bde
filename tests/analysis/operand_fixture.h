// A small stock database with quote files in a temporary Historic/ folder, the indicator table
// set to short periods, the phrase tables filled and both caches empty; all restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/_stockdata.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/indicatorparams.h"
#include "market_data/paths.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin::test {

// AAA: 40 hand-chosen daily bars; bar 0 closes at 0 and bar 7 has high = low (the error paths of
// the series that divide by a close or by the day's range). BBB: 60 bars whose prices only rise.
// CCC: no quote file. DDD: one bar.
constexpr std::uint16_t AAA = 0, BBB = 1, CCC = 2, DDD = 3;
constexpr int AAALast = 39, BBBLast = 59;

inline std::vector<Bar> AAABars() {
  static const float closes[40] = {0,     20.5f, 21,    20.75f, 21.5f, 22,    21.25f, 21.25f, 22.5f, 23,
                                   22.75f, 23.5f, 24,   23.25f, 22.5f, 23,    24.5f,  25,     24.75f, 25.5f,
                                   26,    25.25f, 24.5f, 25,    26.5f, 27,    26.25f, 27.5f,  28,    27.75f,
                                   28.5f, 29,    28.25f, 27.5f, 28,    29.5f, 30,     29.25f, 30.5f, 31};
  std::vector<Bar> bars;
  for (int i = 0; i < 40; ++i) {
    float c = closes[i];
    float base = i == 0 ? 20.0f : c;
    float h = base + 0.5f + 0.25f * static_cast<float>(i % 3);
    float l = base - 0.5f - 0.25f * static_cast<float>(i % 2);
    float o = i == 0 ? 20.0f : closes[i - 1];
    if (i == 7) h = l = o = c;
    float v = i == 0 ? 5000.0f : 1000.0f + 100.0f * static_cast<float>((i * 37) % 11);
    bars.push_back({45000.0 + i, o, h, l, c, v});
  }
  return bars;
}

inline std::vector<Bar> BBBBars() {
  std::vector<Bar> bars;
  for (int i = 0; i < 60; ++i) {
    float c = 10.0f + 0.5f * static_cast<float>(i);
    float v = 2000.0f + 50.0f * static_cast<float>((i * 53) % 17);
    bars.push_back({45000.0 + i, c - 0.125f, c + 0.25f, c - 0.25f, c, v});
  }
  return bars;
}

class OperandDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    Paths.Historic = dir_.Path();
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    const char* symbols[] = {"AAA", "BBB", "CCC", "DDD"};
    for (int s = 0; s < 4; ++s) db_->Symbols[s].Set(symbols[s]);
    db_->LastIndex = 3;
    StockDatabase = db_.get();
    savedQuotes_ = QuotesBuffer;
    QuotesBuffer = nullptr;
    savedDays_ = std::make_unique<TReceivedDays>(ReceivedDays);
    savedIndicators_ = IndicatorDefaults;
    SetShortPeriods();
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
    ClearOHLCCache();
    ClearSeriesCache();
    WriteQuotes(AAA, 9, AAABars());
    WriteQuotes(BBB, 9, BBBBars());
    WriteQuotes(DDD, 9, {{45000, 5, 6, 4, 5.5f, 700}});
  }
  void TearDown() override {
    ClearSeriesCache();
    ClearOHLCCache();
    Paths = savedPaths_;
    StockDatabase = savedDb_;
    QuotesBuffer = savedQuotes_;
    ReceivedDays = *savedDays_;
    IndicatorDefaults = savedIndicators_;
  }

  static void SetShortPeriods() {
    auto& p = IndicatorDefaults;
    p[3].Datapoints = 5;    // stochastics
    p[31].Datapoints = 6;   // Williams %R
    p[12].Datapoints = 5;   // RSI
    p[15].Datapoints = 4;   // momentum
    p[5].Datapoints = 4;    // rate of change
    p[27].Datapoints = 3;   // volume rate of change
    p[21].Datapoints = 4;   // money flow
    p[7].Datapoints = 3;    // demand index
    p[10].AveragePeriod = 5;  // ADX
    p[11].AveragePeriod = 4;  // ATR
    p[16].Datapoints = 5;   // CCI
    p[20].Datapoints = 5;   // mass index
    p[20].Constant1 = 3;
    p[20].InternalAverageType = 1;
    p[23].Datapoints = 5;   // standard deviation
    p[24].Datapoints = 6;   // VHF
    p[25].Datapoints = 4;   // Chaikin's volatility
    p[25].Constant1 = 3;
    p[25].InternalAverageType = 0;
    p[6].Constant1 = 3;     // MACD
    p[6].Constant2 = 6;
    p[6].InternalAverageType = 1;
    p[6].AverageType = 2;
    p[6].AveragePeriod = 3;
  }

  void WriteQuotes(std::uint16_t stock, int timeframe, const std::vector<Bar>& bars) {
    TOHLCData d = MakeRecord(bars, {stock, static_cast<std::uint16_t>(timeframe), -1});
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
  }

  static TOperand Op(int kind, int selection = 0, int x = 0, int y = 0, int smoothType = 0, int smoothPeriod = 0) {
    TOperand op = InitialOperand();
    op.SeriesKind = kind;
    op.TimeSelection = selection;
    op.X = x;
    op.Y = y;
    op.SmoothType = smoothType;
    op.SmoothPeriod = smoothPeriod;
    return op;
  }
  static TOperand Number(double value) {
    TOperand op = Op(0);
    op.Number = value;
    return op;
  }
  static TStockDataRef Daily(std::uint16_t stock) { return {stock, 9, -1}; }
  // The scaled value at bar index i.
  static double At(const TOperand& op, std::uint16_t stock, int i) { return OperandValue(op, Daily(stock), i + 1); }
  static double Scale(long double v) { return std::nearbyint(static_cast<double>(static_cast<float>(v)) * 10000); }

  TempDir dir_;
  std::unique_ptr<TStockDatabase> db_;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  TQuotesBuffer* savedQuotes_ = nullptr;
  std::unique_ptr<TReceivedDays> savedDays_;
  std::array<TIndicatorParams, IndicatorParamKinds> savedIndicators_;
};

}  // namespace quorin::test
