// Technical-analysis routines over the arrays of a quote record: range extremes, moving
// averages, directional movement, true range, parabolic SAR and per-bar oscillator values.
// Arithmetic is defined in long double; series are stored as floats. The series loops compute
// in double and take a bar the long-double way wherever its float could differ, so they store
// the floats the long-double definitions give. Values "x 10000" are rounded
// halves-to-even and returned as whole numbers. A zero divisor that no rule replaces throws
// EMathError (market_data/checkedmath.h), on which the callers end their series.
//
// Series routines write into arrays of OHLCPoints values that the caller owns; CalcEMA and
// CalcSMA may be given the same array as source and output. Per-bar routines read only bars
// 0..i, and a period below 1 counts as 1 there.
#pragma once

#include <cstdint>

#include "market_data/ohlcdata.h"

namespace quorin {

struct THighLowResult {
  double Lowest = 0;
  double Highest = 0;
  std::int32_t BarsSinceLowest = 0;
  std::int32_t BarsSinceHighest = 0;
};

// A period from the indicator table as every caller uses it: below 1 counts as 1.
inline int EffectivePeriod(int n) { return n < 1 ? 1 : n; }

// ---- range and series routines ----
void HighestLowest(const TOHLCData& d, int from, int to, THighLowResult& result, bool closeOnly);
// k = 0 uses 2 / (n + 1).
void CalcEMA(const TOHLCData& d, const float* s, int n, float* out, long double k = 0);
// Throws EMathError for n < 1.
void CalcSMA(const TOHLCData& d, const float* s, int n, float* out);
void VariablePeriodEMA(const TOHLCData& d, const float* s, const std::int32_t* periods, float* out);
void DynamicPeriods(const TOHLCData& d, int factor, int window, std::int32_t* periods);
void CalcATR(const TOHLCData& d, int n, float* out);
// The three directional series, into arrays of OHLCPoints the caller owns.
void CalcDMI(const TOHLCData& d, int n, float* plusDI, float* minusDI, float* adx);
// The SAR series and its long/short flags (1 long), into arrays of OHLCPoints the caller owns.
void CalcParabolicSAR(const TOHLCData& d, float* sar, std::uint8_t* sarLong);

// Caller-owned storage for the two series above, for callers that prefer one object.
struct TDMISeries {
  TSingleArray PlusDI = std::make_unique<float[]>(OHLCPoints);
  TSingleArray MinusDI = std::make_unique<float[]>(OHLCPoints);
  TSingleArray ADX = std::make_unique<float[]>(OHLCPoints);
};
struct TSARSeries {
  TSingleArray SAR = std::make_unique<float[]>(OHLCPoints);
  TByteArray SARLong = std::make_unique<std::uint8_t[]>(OHLCPoints);
};
inline void CalcDMI(const TOHLCData& d, int n, TDMISeries& s) { CalcDMI(d, n, s.PlusDI.get(), s.MinusDI.get(), s.ADX.get()); }
inline void CalcParabolicSAR(const TOHLCData& d, TSARSeries& s) { CalcParabolicSAR(d, s.SAR.get(), s.SARLong.get()); }

// ---- series of per-bar routines ----
// out[i] := the float of the per-bar routine at bar i, for every bar from `from` to the last one;
// the other entries are left as they are. One pass with running sums and extremes, the same
// floats as the per-bar routine gives. s and out must be different arrays.
void CalcRSI(const TOHLCData& d, const float* s, int n, float* out, int from = 0);
void CalcStochastic(const TOHLCData& d, int n, float* out, int from = 0);
void CalcWilliamsR(const TOHLCData& d, int n, float* out, int from = 0);
void CalcVHF(const TOHLCData& d, int n, float* out, int from = 0);
// Throws EMathError at the first bar whose per-bar value does, with the bars before it written.
void CalcDemandIndex(const TOHLCData& d, int n, float* out, int from = 0);

// ---- per-bar routines ----
long double TrueRangeAt(const TOHLCData& d, int i);
long double WeightedPriceAt(const TOHLCData& d, int i);
long double MedianPriceAt(const TOHLCData& d, int i);
long double TypicalPriceAt(const TOHLCData& d, int i);
long double StdDevOf(const TOHLCData& d, const float* s, int from, int to);
long double StochasticAt(const TOHLCData& d, int n, int i);
long double RSIAt(const TOHLCData& d, const float* s, int n, int i);
long double WilliamsRAt(const TOHLCData& d, int n, int i);
long double MomentumAt(const TOHLCData& d, const float* s, int n, int i);
long double RateOfChangeAt(const TOHLCData& d, const float* s, int n, int i);
long double AccumDistAt(const TOHLCData& d, int i);
long double DemandIndexAt(const TOHLCData& d, int n, int i);
long double EaseOfMovementAt(const TOHLCData& d, int i);
long double VHFAt(const TOHLCData& d, int n, int i);

}  // namespace quorin
