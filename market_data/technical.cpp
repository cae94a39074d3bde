#include "market_data/technical.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "market_data/checkedmath.h"

namespace quorin {

namespace {

using LD = long double;

constexpr LD kFloorDivisor = 1.0L / 32;  // floor of a divisor in %R, ease of movement, VHF
constexpr LD kTinyDivisor = 1e-11L;      // replaces a zero divisor in DMI, A/D, demand index

// High and low arrays; a close-only record answers with its closes.
const float* Highs(const TOHLCData& d) { return d.High ? d.High.get() : d.Close.get(); }
const float* Lows(const TOHLCData& d) { return d.Low ? d.Low.get() : d.Close.get(); }

LD Times10000(LD v) { return std::nearbyint(v * 10000); }

int LastOf(const TOHLCData& d) { return d.Allocated ? d.SafeLast() : -1; }

LD MedianAt(const TOHLCData& d, int i) {
  if (d.Median) return d.Median[i];
  const float* h = Highs(d);
  const float* l = Lows(d);
  return h[i] - (static_cast<LD>(h[i]) - l[i]) / 2;
}

}  // namespace

// ---- range and series routines ----

void HighestLowest(const TOHLCData& d, int from, int to, THighLowResult& result, bool closeOnly) {
  from = std::clamp(from, 0, OHLCMaxIndex);
  to = std::clamp(to, from, OHLCMaxIndex);
  const float* hs = closeOnly ? d.Close.get() : Highs(d);
  const float* ls = closeOnly ? d.Close.get() : Lows(d);
  double highest = hs[from], lowest = ls[from];
  int hi = from, lo = from;
  for (int j = from; j <= to; ++j) {
    if (hs[j] > highest) {
      highest = hs[j];
      hi = j;
    }
    if (ls[j] < lowest) {
      lowest = ls[j];
      lo = j;
    }
  }
  result.Highest = highest;
  result.Lowest = lowest;
  result.BarsSinceHighest = to - hi;
  result.BarsSinceLowest = to - lo;
}

void CalcEMA(const TOHLCData& d, const float* s, int n, float* out, LD k) {
  if (k == 0) k = CheckedDiv<LD>(2, static_cast<LD>(n) + 1);
  int last = LastOf(d);
  if (last < 0) return;
  // One pass reading s[i] before out[i] is written, so that s and out may be one array.
  LD prev = s[0];
  out[0] = s[0];
  for (int i = 1; i <= last; ++i) {
    LD v = prev + (s[i] - prev) * k;
    out[i] = static_cast<float>(v);
    prev = out[i];  // the stored value seeds the next step, as a series of floats would
  }
}

void CalcSMA(const TOHLCData& d, const float* s, int n, float* out) {
  if (n < 1) throw EMathError("Division by zero");
  int last = LastOf(d);
  if (last < 0) return;
  std::vector<float> copy;
  if (s == out) {
    copy.assign(s, s + last + 1);
    s = copy.data();
  }
  for (int i = 0; i <= last; ++i) out[i] = 0;
  if (n > last) return;
  // Zeros add nothing to the sum, which leaves them out while the divisor stays n.
  LD sum = 0;
  for (int j = 1; j <= n; ++j) sum += s[j];
  out[n] = static_cast<float>(sum / n);
  for (int i = n + 1; i <= last; ++i) {
    sum += static_cast<LD>(s[i]) - s[i - n];
    out[i] = static_cast<float>(sum / n);
  }
}

void VariablePeriodEMA(const TOHLCData& d, const float* s, const std::int32_t* periods, float* out) {
  int last = LastOf(d);
  if (last < 0) return;
  std::vector<float> copy;
  if (s == out) {
    copy.assign(s, s + last + 1);
    s = copy.data();
  }
  out[0] = 0;
  for (int i = 1; i <= last; ++i) {
    LD p = periods[i];
    if (p != 0) out[i] = static_cast<float>(out[i - 1] + (s[i] - static_cast<LD>(out[i - 1])) * CheckedDiv<LD>(2, p + 1));
    else out[i] = out[i - 1];
  }
}

void DynamicPeriods(const TOHLCData& d, int factor, int window, std::int32_t* periods) {
  std::fill(periods, periods + OHLCPoints, 0);
  int last = LastOf(d);
  for (int i = std::max(factor + window + 9, 0); i <= last; ++i) {
    LD sd = StdDevOf(d, d.Close.get(), i - window + 1, i);
    periods[i] = CheckedRound<std::int32_t>(static_cast<double>(factor * sd / 10000));
  }
}

void CalcATR(const TOHLCData& d, int n, float* out) {
  int last = LastOf(d);
  std::vector<float> tr(OHLCPoints, 0.0f);
  for (int i = 1; i <= last; ++i) tr[i] = static_cast<float>(TrueRangeAt(d, i));
  CalcSMA(d, tr.data(), n, out);
}

void CalcDMI(const TOHLCData& d, int n, float* plusDI, float* minusDI, float* adx) {
  std::fill(plusDI, plusDI + OHLCPoints, 0.0f);
  std::fill(minusDI, minusDI + OHLCPoints, 0.0f);
  std::fill(adx, adx + OHLCPoints, 0.0f);
  int last = LastOf(d);
  if (last < 0) return;
  const float* h = Highs(d);
  const float* l = Lows(d);
  for (int i = 1; i <= last; ++i) {
    LD up = static_cast<LD>(h[i]) - h[i - 1];
    LD down = static_cast<LD>(l[i]) - l[i - 1];
    plusDI[i] = up > 0 ? static_cast<float>(up) : 0.0f;
    minusDI[i] = down < 0 ? static_cast<float>(-down) : 0.0f;
  }
  CalcEMA(d, plusDI, n, plusDI);
  CalcEMA(d, minusDI, n, minusDI);
  std::vector<float> atr(OHLCPoints, 0.0f);
  CalcATR(d, n, atr.data());
  for (int i = 1; i <= last; ++i) {
    if (atr[i] == 0) continue;
    plusDI[i] = static_cast<float>(plusDI[i] / static_cast<LD>(atr[i]) * 100);
    minusDI[i] = static_cast<float>(minusDI[i] / static_cast<LD>(atr[i]) * 100);
    LD sum = static_cast<LD>(plusDI[i]) + minusDI[i];
    if (sum == 0) sum = kTinyDivisor;
    adx[i] = static_cast<float>(std::fabs(static_cast<LD>(plusDI[i]) - minusDI[i]) / sum * 100);
  }
  CalcEMA(d, adx, n, adx);
  CalcEMA(d, plusDI, n, plusDI);
  CalcEMA(d, minusDI, n, minusDI);
}

void CalcParabolicSAR(const TOHLCData& d, float* sarOut, std::uint8_t* sarLong) {
  std::fill(sarOut, sarOut + OHLCPoints, 0.0f);
  std::fill(sarLong, sarLong + OHLCPoints, std::uint8_t{0});
  int last = LastOf(d);
  if (last < 0) return;
  const float* h = Highs(d);
  const float* l = Lows(d);
  bool reverse = true;
  int dir = 0;
  LD ep = 0, af = 0;
  LD sar = d.Close[0];
  for (int i = 0; i <= last; ++i) {
    if (reverse) {
      dir = dir == 1 ? -1 : 1;
      sar = ep;
      af = 0.02L;
      reverse = false;
    }
    if (dir == 1 && ep < h[i]) {
      af = std::min<LD>(af + 0.02L, 0.2L);
      ep = h[i];
    }
    if (dir == -1 && ep > l[i]) {
      af = std::min<LD>(af + 0.02L, 0.2L);
      ep = l[i];
    }
    sar = sar + af * (ep - sar);
    sarOut[i] = static_cast<float>(sar);
    sarLong[i] = dir == 1 ? 1 : 0;
    if ((dir == 1 && sar >= l[i]) || (dir == -1 && sar <= h[i])) reverse = true;
  }
}

// ---- per-bar routines ----

LD TrueRangeAt(const TOHLCData& d, int i) {
  const float* h = Highs(d);
  const float* l = Lows(d);
  LD range = static_cast<LD>(h[i]) - l[i];
  if (i < 1) return range;
  LD pc = d.Close[i - 1];
  return std::max({range, std::fabs(pc - l[i]), std::fabs(pc - h[i])});
}

LD WeightedPriceAt(const TOHLCData& d, int i) {
  return Times10000((2 * static_cast<LD>(d.Close[i]) + Highs(d)[i] + Lows(d)[i]) / 4);
}

LD MedianPriceAt(const TOHLCData& d, int i) { return Times10000((static_cast<LD>(Highs(d)[i]) + Lows(d)[i]) / 2); }

LD TypicalPriceAt(const TOHLCData& d, int i) {
  return Times10000((static_cast<LD>(d.Close[i]) + Highs(d)[i] + Lows(d)[i]) / 3);
}

LD StdDevOf(const TOHLCData&, const float* s, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, OHLCMaxIndex);
  try {
    int n = to - from + 1;
    if (n <= 0) throw EMathError("Division by zero");
    LD sum = 0;
    for (int j = from; j <= to; ++j) sum += s[j];
    LD mean = sum / n;
    std::int64_t acc = 0;
    for (int j = from; j <= to; ++j) {
      LD dev = s[j] - mean;
      acc = CheckedRound<std::int64_t>(static_cast<double>(acc + dev * dev * 10000));
    }
    return static_cast<LD>(CheckedRound<std::int64_t>(static_cast<double>(std::sqrt(static_cast<LD>(acc) / n / 10000) * 10000)));
  } catch (const EMathError&) {
    return 0;
  }
}

LD StochasticAt(const TOHLCData& d, int n, int i) {
  n = EffectivePeriod(n);
  int start = std::max(i - n + 1, 0);
  const float* c = d.Close.get();
  LD lo = c[start], hi = c[start];
  for (int j = start; j <= i; ++j) {
    lo = std::min<LD>(lo, c[j]);
    hi = std::max<LD>(hi, c[j]);
  }
  if (hi == lo) return 100;
  if (lo == c[i]) return 0;
  return (c[i] - lo) / (hi - lo) * 100;
}

LD RSIAt(const TOHLCData&, const float* s, int n, int i) {
  n = EffectivePeriod(n);
  LD gains = 0, losses = 0;
  for (int j = std::max(i - n + 1, 1); j <= i; ++j) {
    LD change = static_cast<LD>(s[j]) - s[j - 1];
    if (change > 0) gains += change;
    else losses -= change;
  }
  LD rs = losses == 0 ? gains : gains / losses;
  return 100 - 100 / (1 + rs);
}

LD WilliamsRAt(const TOHLCData& d, int n, int i) {
  n = EffectivePeriod(n);
  THighLowResult r;
  HighestLowest(d, std::max(i - n + 1, 0), i, r, false);
  return (r.Highest - static_cast<LD>(d.Close[i])) / std::max<LD>(r.Highest - r.Lowest, kFloorDivisor) * -100;
}

LD MomentumAt(const TOHLCData&, const float* s, int n, int i) {
  n = EffectivePeriod(n);
  return static_cast<LD>(s[std::max(i, 0)]) - s[std::max(i - n + 1, 0)];
}

LD RateOfChangeAt(const TOHLCData&, const float* s, int n, int i) {
  n = EffectivePeriod(n);
  return CheckedDiv<LD>(s[std::max(i - n + 1, 0)], s[std::max(i, 0)]) * 100;
}

LD AccumDistAt(const TOHLCData& d, int i) {
  LD h = Highs(d)[i], l = Lows(d)[i], c = d.Close[i];
  LD range = h == l ? kTinyDivisor : h - l;
  return ((c - l) - (h - c)) / range * d.Volume[i];
}

LD DemandIndexAt(const TOHLCData& d, int n, int i) {
  n = EffectivePeriod(n);
  if (i < n) return 0;
  const float* h = Highs(d);
  const float* l = Lows(d);
  const float* c = d.Close.get();
  LD sum = 0;
  for (int j = i - n + 1; j <= i; ++j)
    sum += (static_cast<LD>(std::max(h[j - 1], h[j])) - std::min(l[j - 1], l[j])) / 2;
  LD average = sum / n;
  LD k = CheckedDiv<LD>(3 * static_cast<LD>(c[i]), average);
  LD p = CheckedDiv<LD>(c[i], c[i - 1]) * k;
  LD volume = d.Volume[i];
  if (volume == 0) return 0;
  LD selling = CheckedDiv<LD>(volume, p);
  if (selling == 0) selling = kTinyDivisor;
  LD pressure = volume / selling;
  return c[i] > c[i - 1] ? pressure : -pressure;
}

LD EaseOfMovementAt(const TOHLCData& d, int i) {
  if (i < 1) return 0;
  LD range = std::max<LD>(static_cast<LD>(Highs(d)[i]) - Lows(d)[i], kFloorDivisor);
  LD box = d.Volume[i] / range;
  return CheckedDiv<LD>(MedianAt(d, i) - MedianAt(d, i - 1), box);
}

LD VHFAt(const TOHLCData& d, int n, int i) {
  n = EffectivePeriod(n);
  LD sum = 0;
  for (int j = std::max(i - n + 1, 1); j <= i; ++j) sum += std::fabs(static_cast<LD>(d.Close[j]) - d.Close[j - 1]);
  THighLowResult r;
  HighestLowest(d, std::max(i - n + 1, 0), i, r, true);
  return std::fabs(static_cast<LD>(r.Highest) - r.Lowest) / std::max<LD>(sum, kFloorDivisor);
}

}  // namespace quorin
