#include "market_data/technical.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// The series loops compute in double where the stored results were defined in long double. A
// double result v whose error against the exact value is at most e stores the same float as the
// long double result whenever no float rounding boundary lies within e of v (the long double
// error is far below e): then the float is taken, otherwise that one bar is computed again the
// long-double way. Powers of two (whose spacing differs on their two sides), zeros, subnormals
// and values near the float range's end always take the long-double way.
inline bool RoundsSafely(double v, double e, float f) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  const std::uint32_t exponent = (bits >> 23) & 0xffu;
  if (exponent == 0 || exponent >= 254 || (bits & 0x7fffffu) == 0) return false;
  // Half the spacing of floats of f's binade: 2^(exponent - 127 - 24).
  const double half = std::bit_cast<double>(static_cast<std::uint64_t>(exponent - 127 - 24 + 1023) << 52);
  return std::fabs(v - static_cast<double>(f)) + e < half;
}

// One step of the exponential average as it is defined; kept out of line, so that the loop
// around it keeps its values in registers.
[[gnu::noinline, gnu::cold]] float EMAStepInLongDouble(float prev, float x, LD k) {
  return static_cast<float>(static_cast<LD>(prev) + (static_cast<LD>(x) - prev) * k);
}

// a + b, clearing exact when the sum was rounded (the error term of the two-sum; the build does
// not contract it into fused operations on this target).
double AddExactly(double a, double b, bool& exact) {
  const double sum = a + b;
  const double bb = sum - a;
  const double error = (a - (sum - bb)) + (b - bb);
  exact = exact && error == 0;
  return sum;
}

// The change into bar j split as the per-bar RSI splits it: a rise adds to gains, anything else
// takes from losses.
void AddChange(const float* s, int j, double sign, double& gains, double& losses, bool& exact) {
  const double change = AddExactly(s[j], -static_cast<double>(s[j - 1]), exact);
  if (change > 0) gains = AddExactly(gains, sign * change, exact);
  else losses = AddExactly(losses, -sign * change, exact);
}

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
  const double kd = static_cast<double>(k);
  const double keep = 1 - kd;
  // One pass reading s[i] before out[i] is written, so that s and out may be one array.
  float prev = s[0];
  out[0] = prev;
  for (int i = 1; i <= last; ++i) {
    const float x = s[i];
    // The stored value seeds the next step, as a series of floats would.
    const double xk = x * kd;
    const double p = prev;
    const double v = p * keep + xk;
    float f = static_cast<float>(v);
    if (!RoundsSafely(v, (std::fabs(p) + std::fabs(static_cast<double>(x))) * 0x1p-50 + std::fabs(v) * 0x1p-51, f)) [[unlikely]]
      f = EMAStepInLongDouble(prev, x, k);
    out[i] = f;
    prev = f;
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

namespace {

// True when every value of a[0..last] and b[0..last] is finite and sums of up to n + 1 terms of
// at most twice the largest value (changes between bars, or half ranges between the two arrays)
// are exact in double: all values are multiples of the unit u of the last place of the smallest
// one (the halves of u/2), so that is the case when (n + 1) times twice the largest value is
// below 2^53 u.
// The largest and the smallest non-zero magnitude of s[0..last], and a sum that stays 0 unless
// a value is an infinity or no number (one plain loop the compiler turns into vector code).
void Magnitudes(const float* s, int last, float& largest, float& smallest, float& finite) {
  float lg = largest, sm = smallest, fin = finite;
  for (int i = 0; i <= last; ++i) {
    const float v = std::fabs(s[i]);
    lg = lg > v ? lg : v;
    const float nonzero = v == 0 ? INFINITY : v;
    sm = sm < nonzero ? sm : nonzero;
    fin += s[i] - s[i];
  }
  largest = lg, smallest = sm, finite = fin;
}

bool SumsExact(const float* a, const float* b, int last, int n) {
  float largest = 0, smallest = INFINITY, finite = 0;
  Magnitudes(a, last, largest, smallest, finite);
  if (b != a) Magnitudes(b, last, largest, smallest, finite);
  if (finite != 0 || !(largest < INFINITY)) return false;
  const int exponent = static_cast<int>((std::bit_cast<std::uint32_t>(smallest) >> 23) & 0xffu);
  const double unit = std::ldexp(1.0, (exponent == 0 ? 1 : std::min(exponent, 254)) - 127 - 23);
  return (static_cast<double>(n) + 1) * 2 * largest < std::ldexp(unit, 53);
}

bool ChangeSumsExact(const float* s, int last, int n) { return SumsExact(s, s, last, n); }

// The RSI of the window's sums, or the per-bar routine's value where the float is in doubt.
// 100 - 100 / (1 + rs) is formed as 100 g / (g + l), or 100 g / (1 + g) without losses: three
// roundings of the result; the long-double form loses up to a few units of 2^-64 of 100 in its
// last difference.
[[gnu::noinline, gnu::cold]] float RSIPerBar(const TOHLCData& d, const float* s, int n, int i) {
  return static_cast<float>(RSIAt(d, s, n, i));
}

inline float RSIOfSums(double gains, double losses, const TOHLCData& d, const float* s, int n, int i) {
  if (gains == 0) return 0;  // rs is 0 and so is the value
  const double v = 100 * gains / (losses == 0 ? 1 + gains : gains + losses);
  const float f = static_cast<float>(v);
  if (RoundsSafely(v, v * 0x1p-51 + 0x1p-54, f)) [[likely]]
    return f;
  return RSIPerBar(d, s, n, i);
}

}  // namespace

void CalcRSI(const TOHLCData& d, const float* s, int n, float* out, int from) {
  n = EffectivePeriod(n);
  const int last = LastOf(d);
  from = std::max(from, 0);
  if (from > last) return;
  // Gains and losses are taken without a branch: a random walk's rises and falls would defeat
  // any prediction of it. max(change, 0) - change is the loss (0 for a rise), exactly.
  auto changeOf = [s](int j) { return static_cast<double>(s[j]) - s[j - 1]; };
  auto gainOf = [](double change) { return std::max(change, 0.0); };
  auto lossOf = [](double change) { return std::max(change, 0.0) - change; };
  if (ChangeSumsExact(s, last, n)) {
    // Prices: every sum is exact, so the window's sums are carried from bar to bar in any order.
    double gains = 0, losses = 0;
    for (int j = std::max(from - n + 1, 1); j <= from; ++j) gains += gainOf(changeOf(j)), losses += lossOf(changeOf(j));
    out[from] = RSIOfSums(gains, losses, d, s, n, from);
    // Until the window is full nothing leaves it.
    int i = from + 1;
    for (; i <= std::min(n, last); ++i) {
      const double in = changeOf(i);
      gains += gainOf(in);
      losses += lossOf(in);
      out[i] = RSIOfSums(gains, losses, d, s, n, i);
    }
    for (; i <= last; ++i) {
      const double in = changeOf(i), gone = changeOf(i - n);
      gains += gainOf(in) - gainOf(gone);
      losses += lossOf(in) - lossOf(gone);
      out[i] = RSIOfSums(gains, losses, d, s, n, i);
    }
    return;
  }
  // Anything else: the sums are carried while every step is exact, and after a rounded step the
  // window is summed afresh until they are exact again; bars whose sums stay in doubt take the
  // per-bar routine.
  double gains = 0, losses = 0;
  bool exact = false;
  auto sumWindow = [&](int i) {
    gains = losses = 0;
    exact = true;
    for (int j = std::max(i - n + 1, 1); j <= i; ++j) AddChange(s, j, 1, gains, losses, exact);
  };
  sumWindow(from);
  for (int i = from;;) {
    out[i] = exact ? RSIOfSums(gains, losses, d, s, n, i) : static_cast<float>(RSIAt(d, s, n, i));
    if (++i > last) break;
    if (exact) {
      AddChange(s, i, 1, gains, losses, exact);
      if (i - n >= 1) AddChange(s, i - n, -1, gains, losses, exact);
    }
    if (!exact) sumWindow(i);
  }
}

namespace {

// The lowest of lows and the highest of highs over each window [max(i - n + 1, 0), i], i from
// `from` to last, handed to visit(i, lowest, highest, clean) in order; clean is false when a
// value of the window (or one of its own bars) is no number, so that the caller leaves those
// bars to the per-bar routine, which defines them. Blocks of n bars start at bar 0: the
// extremes of each block's tail, from a bar to the block's end, are taken once backwards;
// walking forwards, those of the block's head up to the bar are carried. A window is the tail
// of one block and the head of the next. Extremes are exact in whatever order they are taken.
template <class Visit>
void WindowExtremes(const float* lows, const float* highs, int n, int from, int last, Visit&& visit) {
  std::vector<float> tailLow(static_cast<std::size_t>(last) + 1), tailHigh(static_cast<std::size_t>(last) + 1);
  for (int b = (last / n) * n; b >= 0; b -= n) {
    const int end = std::min(b + n - 1, last);
    float lo = lows[end], hi = highs[end];
    for (int j = end; j >= b; --j) {
      lo = std::min(lo, lows[j]);
      hi = std::max(hi, highs[j]);
      tailLow[static_cast<std::size_t>(j)] = lo;
      tailHigh[static_cast<std::size_t>(j)] = hi;
    }
  }
  float headLow = 0, headHigh = 0;
  int noNumberAt = -1;
  auto note = [&](int j) {
    if (std::isnan(lows[j]) || std::isnan(highs[j])) noNumberAt = j;
  };
  for (int j = std::max(from - n + 1, 0); j < from; ++j) note(j);
  for (int j = (from / n) * n; j < from; ++j) {
    headLow = j % n == 0 ? lows[j] : std::min(headLow, lows[j]);
    headHigh = j % n == 0 ? highs[j] : std::max(headHigh, highs[j]);
  }
  for (int i = from; i <= last; ++i) {
    note(i);
    const bool blockStart = i % n == 0;
    headLow = blockStart ? lows[i] : std::min(headLow, lows[i]);
    headHigh = blockStart ? highs[i] : std::max(headHigh, highs[i]);
    const int start = i - n + 1;
    float lo = headLow, hi = headHigh;
    if (start > 0) {
      lo = std::min(lo, tailLow[static_cast<std::size_t>(start)]);
      hi = std::max(hi, tailHigh[static_cast<std::size_t>(start)]);
    }
    visit(i, lo, hi, noNumberAt < start);
  }
}

[[gnu::noinline, gnu::cold]] float StochasticPerBar(const TOHLCData& d, int n, int i) {
  return static_cast<float>(StochasticAt(d, n, i));
}
[[gnu::noinline, gnu::cold]] float WilliamsRPerBar(const TOHLCData& d, int n, int i) {
  return static_cast<float>(WilliamsRAt(d, n, i));
}
[[gnu::noinline, gnu::cold]] float DemandIndexPerBar(const TOHLCData& d, int n, int i) {
  return static_cast<float>(DemandIndexAt(d, n, i));
}
[[gnu::noinline, gnu::cold]] float VHFPerBar(const TOHLCData& d, int n, int i) {
  return static_cast<float>(VHFAt(d, n, i));
}

}  // namespace

void CalcStochastic(const TOHLCData& d, int n, float* out, int from) {
  n = EffectivePeriod(n);
  const int last = LastOf(d);
  from = std::max(from, 0);
  if (from > last) return;
  const float* c = d.Close.get();
  WindowExtremes(c, c, n, from, last, [&](int i, float lo, float hi, bool clean) {
    const float x = c[i];
    const double v = (static_cast<double>(x) - lo) / (static_cast<double>(hi) - lo) * 100;
    float f = hi == lo ? 100.0f : lo == x ? 0.0f : static_cast<float>(v);
    if (!clean || (hi != lo && lo != x && !RoundsSafely(v, std::fabs(v) * 0x1p-50, f))) f = StochasticPerBar(d, n, i);
    out[i] = f;
  });
}

void CalcWilliamsR(const TOHLCData& d, int n, float* out, int from) {
  n = EffectivePeriod(n);
  const int last = LastOf(d);
  from = std::max(from, 0);
  if (from > last) return;
  const float* c = d.Close.get();
  WindowExtremes(Lows(d), Highs(d), n, from, last, [&](int i, float lo, float hi, bool clean) {
    const float x = c[i];
    // At the window's high the value is exactly 0 (negative zero), in double as in long double.
    const double v = (static_cast<double>(hi) - x) / std::max(static_cast<double>(hi) - lo, 1.0 / 32) * -100;
    float f = static_cast<float>(v);
    if (!clean || std::isnan(x) || (v != 0 && !RoundsSafely(v, std::fabs(v) * 0x1p-50, f))) f = WilliamsRPerBar(d, n, i);
    out[i] = f;
  });
}

void CalcVHF(const TOHLCData& d, int n, float* out, int from) {
  n = EffectivePeriod(n);
  const int last = LastOf(d);
  from = std::max(from, 0);
  if (from > last) return;
  const float* c = d.Close.get();
  if (!ChangeSumsExact(c, last, n)) {
    // Values whose sums would be rounded: bar by bar, as the per-bar routine defines them.
    for (int i = from; i <= last; ++i) out[i] = VHFPerBar(d, n, i);
    return;
  }
  // The window's sum of absolute changes [max(i - n + 1, 1), i], exact, carried from bar to bar.
  auto move = [c](int j) { return std::fabs(static_cast<double>(c[j]) - c[j - 1]); };
  double sum = 0;
  for (int j = std::max(from - n + 1, 1); j <= from; ++j) sum += move(j);
  WindowExtremes(c, c, n, from, last, [&](int i, float lo, float hi, bool) {
    if (i > from) sum += move(i) - (i - n >= 1 ? move(i - n) : 0.0);
    const double v = std::fabs(static_cast<double>(hi) - lo) / std::max(sum, 1.0 / 32);
    float f = static_cast<float>(v);
    if (v != 0 && !RoundsSafely(v, v * 0x1p-51, f)) f = VHFPerBar(d, n, i);
    out[i] = f;
  });
}

void CalcDemandIndex(const TOHLCData& d, int n, float* out, int from) {
  n = EffectivePeriod(n);
  const int last = LastOf(d);
  from = std::max(from, 0);
  const float* h = Highs(d);
  const float* l = Lows(d);
  const float* c = d.Close.get();
  const float* volume = d.Volume.get();
  for (; from <= std::min(last, n - 1); ++from) out[from] = 0;  // below the period
  if (from > last) return;
  if (!SumsExact(h, l, last, n)) {
    for (int i = from; i <= last; ++i) out[i] = DemandIndexPerBar(d, n, i);
    return;
  }
  // The window's sum of half ranges over [i - n + 1, i], exact, carried from bar to bar.
  auto half = [&](int j) {
    return (static_cast<double>(std::max(h[j - 1], h[j])) - std::min(l[j - 1], l[j])) / 2;
  };
  double sum = 0;
  for (int j = from - n + 1; j <= from; ++j) sum += half(j);
  for (int i = from; i <= last; ++i) {
    if (i > from) sum += half(i) - half(i - n);
    const double average = sum / n;
    const double k = 3 * static_cast<double>(c[i]) / average;
    const double p = static_cast<double>(c[i]) / c[i - 1] * k;
    const double v = volume[i];
    const double selling = v / p;
    const double pressure = v / selling;
    // Each quotient here is what the per-bar routine's checked division gives when every value
    // on the way is a normal number; anything else (a zero divisor, an overflow, a value that
    // is no number, a zero volume after all) is the per-bar routine's to decide, errors included.
    auto normal = [](double x) { return std::isnormal(x); };
    float f;
    if (v != 0 && normal(average) && normal(k) && normal(p) && normal(selling) && normal(pressure) &&
        c[i - 1] != 0) {
      const double result = c[i] > c[i - 1] ? pressure : -pressure;
      f = static_cast<float>(result);
      // Seven roundings of the result; the bound allows more than twice that.
      if (!RoundsSafely(result, std::fabs(result) * 0x1p-49, f)) f = DemandIndexPerBar(d, n, i);
    } else {
      f = DemandIndexPerBar(d, n, i);
    }
    out[i] = f;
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
