/*
 * Computes indicator values from price tables and turns them into chart series. ComputeIndicator
 * chooses a calculation by kind number and returns up to three arrays of OHLCPoints floats;
 * RunKindRoutine calls it for the working indicator and hands the arrays to the series creators,
 * so the order of the arrays is a contract between the two. Most calculations run in long double
 * and are narrowed to float when stored. Volume per price goes another way: FillVolumePerPrice
 * writes the profile of the displayed bars into series that already exist.
 */
#include "charting/indicatorcalc.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "charting/indicatorengine.h"
#include "market_data/checkedmath.h"
#include "market_data/technical.h"

namespace quorin {

namespace {

using V = std::vector<float>;
using LD = long double;

constexpr LD kMinDivisor = 1.0L / 32;  // floor of the volume, range and average divisors

V Zeros() { return V(OHLCPoints, 0.0f); }

// Divisors below 1/32, negative ones included, become 1/32, so 5 over 0 gives 160 instead of
// failing.
LD Floor32(LD v) { return std::max(kMinDivisor, v); }

// MA(x, p, it): simple for it = 0, exponential otherwise, over p bars (below 1 counts as 1).
V MA(const TOHLCData& d, const V& x, int p, int it) {
  V out = Zeros();
  p = EffectivePeriod(p);
  if (it == 0) CalcSMA(d, x.data(), p, out.data());
  else CalcEMA(d, x.data(), p, out.data());
  return out;
}

// Close stands in for a missing High, and likewise for Low below; a table with closes only
// therefore has a range of 0 on each bar. The pointer still belongs to d.
const float* HighsOf(const TOHLCData& d) { return d.High ? d.High.get() : d.Close.get(); }
const float* LowsOf(const TOHLCData& d) { return d.Low ? d.Low.get() : d.Close.get(); }

// Runs a per-bar fill; a division that a technical routine refuses ends the series there.
template <class F>
void Guarded(F&& fill) {
  try {
    fill();
  } catch (const EMathError&) {
  }
}

// Fills bars from..L and leaves the others at 0. If value throws EMathError at bar i, the bars
// before it keep their results and the rest stay 0.
V PerBar(int from, int L, const std::function<LD(int)>& value) {
  V out = Zeros();
  Guarded([&] {
    for (int i = std::max(from, 0); i <= L; ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(value(i));
  });
  return out;
}

V Stochastic(const TOHLCData& d, const TIndicatorParams& p, int L) {
  V k = Zeros();
  if (L >= 0) CalcStochastic(d, p.Datapoints, k.data());
  // A Constant1 of 0 leaves the values unsmoothed.
  if (p.Constant1 != 0) k = MA(d, k, p.Constant1, p.InternalAverageType);
  return k;
}

V OnBalance(const TOHLCData& d, int L) {
  V obv = Zeros();
  const float *h = HighsOf(d), *l = LowsOf(d), *c = d.Close.get();
  for (int i = 1; i <= L; ++i) {
    LD range = (static_cast<LD>(h[i]) - l[i]) * d.Volume[i];
    // A bar with no price range or no volume would divide by zero, so it carries the previous
    // value on.
    obv[i] = range == 0 ? obv[i - 1]
                        : static_cast<float>(obv[i - 1] + ((static_cast<LD>(c[i]) - l[i]) - (static_cast<LD>(h[i]) - c[i])) / range);
  }
  return obv;
}

// The arrays come back as histogram, main line, signal, the order in which RunKindRoutine draws
// them.
void Macd(const TOHLCData& d, const TIndicatorParams& p, int L, TIndicatorValues& r) {
  V close(d.Close.get(), d.Close.get() + OHLCPoints);
  V fast = MA(d, close, p.Constant1, p.InternalAverageType);
  V slow = MA(d, close, p.Constant2, p.InternalAverageType);
  V macd = Zeros(), signal = Zeros(), hist = Zeros();
  for (int i = 50; i <= L; ++i) macd[i] = fast[i] - slow[i];
  // With any other AverageType the signal is a copy of the main line, which makes the histogram 0
  // throughout.
  if (p.AverageType == 1) CalcSMA(d, macd.data(), EffectivePeriod(p.AveragePeriod), signal.data());
  else if (p.AverageType == 2) CalcEMA(d, macd.data(), EffectivePeriod(p.AveragePeriod), signal.data());
  else signal = macd;
  for (int i = 50; i <= L; ++i) hist[i] = macd[i] - signal[i];
  // This must follow the averaging: bar 50 feeds the signal but is itself blanked, so bar 51 is
  // the first that can show a value.
  for (int i = 0; i <= 50; ++i) hist[i] = macd[i] = signal[i] = 0;
  r.a = {hist, macd, signal};
  r.count = 3;
}

void Bollinger(const TOHLCData& d, const TIndicatorParams& p, int L, TIndicatorValues& r) {
  const int n = EffectivePeriod(p.Datapoints);
  V close(d.Close.get(), d.Close.get() + OHLCPoints);
  V middle = Zeros(), upper = Zeros(), lower = Zeros();
  // Without an average type the band is centred on the simple average over the band period.
  if (p.AverageType == 2) CalcEMA(d, close.data(), EffectivePeriod(p.AveragePeriod), middle.data());
  else if (p.AverageType == 1) CalcSMA(d, close.data(), EffectivePeriod(p.AveragePeriod), middle.data());
  else CalcSMA(d, close.data(), n, middle.data());
  // Bar n - 1 is the first with a full window; for n = 20, bar 19 covers bars 0 to 19.
  for (int i = n - 1; i <= L; ++i) {
    LD band = 2 * StdDevOf(d, close.data(), i - n + 1, i) / 10000;
    upper[i] = static_cast<float>(middle[i] + band);
    lower[i] = static_cast<float>(middle[i] - band);
  }
  // Blanks the warm-up, bars 0 to 40 for n = 20. The cap at OHLCMaxIndex keeps a long period from
  // writing past the arrays.
  for (int i = 0; i <= std::min(2 * n, OHLCMaxIndex); ++i) upper[i] = lower[i] = middle[i] = 0;
  r.a = {upper, lower, middle};
  r.count = 3;
}

V Chaikin(const TOHLCData& d, const TIndicatorParams& p, int L) {
  V ad = Zeros();
  // With L at 10 or below the running total stays zero, and so does the oscillator.
  if (L > 10) {
    ad[0] = static_cast<float>(AccumDistAt(d, 0));
    for (int i = 1; i <= L; ++i) ad[i] = static_cast<float>(ad[i - 1] + AccumDistAt(d, i));
  }
  V m1 = MA(d, ad, p.Constant1, p.InternalAverageType);
  V m2 = MA(d, ad, p.Constant2, p.InternalAverageType);
  V osc = Zeros();
  // The Constant2 average comes first here, the reverse of Macd, which subtracts the Constant2
  // average from the Constant1 one.
  for (int i = 0; i <= L; ++i) osc[i] = m2[i] - m1[i];
  return osc;
}

V Cci(const TOHLCData& d, const TIndicatorParams& p, int L) {
  const int n = EffectivePeriod(p.Datapoints);
  const float *h = HighsOf(d), *l = LowsOf(d), *c = d.Close.get();
  V typ = Zeros(), sma = Zeros(), cci = Zeros();
  for (int i = 0; i <= L; ++i) typ[i] = static_cast<float>((static_cast<LD>(c[i]) + h[i] + l[i]) / 3);
  CalcSMA(d, typ.data(), n, sma.data());
  for (int i = n - 1; i <= L; ++i) {
    LD sum = 0;
    // Each bar is measured against its own average, sma[i - k], not against the one at bar i.
    for (int k = 0; k < n; ++k) sum += std::fabs(static_cast<LD>(typ[i - k]) - sma[i - k]);
    LD dev = sum / n;
    // A flat window has no deviation and keeps 0. Otherwise a distance of 3 with dev = 2 gives 3 /
    // 0.03 = 100.
    if (dev != 0) cci[i] = static_cast<float>((static_cast<LD>(typ[i]) - sma[i]) / (0.015L * dev));
  }
  return cci;
}

void Envelopes(const TOHLCData& d, const TIndicatorParams& p, int L, TIndicatorValues& r) {
  V middle(d.Close.get(), d.Close.get() + OHLCPoints), upper = Zeros(), lower = Zeros();
  // Constant1 is a percentage: 5 gives 1.05, so a close of 100 has its envelopes at 105 and, by
  // division, about 95.24.
  const LD factor = static_cast<LD>(p.Constant1) / 100 + 1;
  for (int i = 0; i <= L; ++i) {
    upper[i] = static_cast<float>(middle[i] * factor);
    // A factor of 0 (Constant1 = -100) has no lower envelope.
    lower[i] = factor == 0 ? 0.0f : static_cast<float>(middle[i] / factor);
  }
  r.a = {middle, upper, lower};
  r.count = 3;
}

V Range(const TOHLCData& d, int L) {
  V range = Zeros();
  const float *h = HighsOf(d), *l = LowsOf(d);
  for (int i = 0; i <= L; ++i) range[i] = h[i] - l[i];
  return range;
}

// Divides the averaged range by the average of that average and adds up n such ratios. While the
// range is steady and both averages have settled, each ratio is 1 and the sum is n.
V Mass(const TOHLCData& d, const TIndicatorParams& p, int L) {
  const int n = EffectivePeriod(p.Datapoints);
  V e1 = MA(d, Range(d, L), p.Constant1, p.InternalAverageType);
  V e2 = MA(d, e1, p.Constant1, p.InternalAverageType);
  V ratio = Zeros(), mass = Zeros();
  for (int i = 0; i <= L; ++i) ratio[i] = static_cast<float>(e1[i] / Floor32(e2[i]));
  for (int i = n - 1; i <= L; ++i) {
    LD sum = 0;
    for (int j = i - n + 1; j <= i; ++j) sum += ratio[j];
    mass[i] = static_cast<float>(sum);
  }
  return mass;
}

V MoneyFlow(const TOHLCData& d, const TIndicatorParams& p, int L) {
  const int n = EffectivePeriod(p.Datapoints);
  V tp = Zeros(), flow = Zeros(), mfi = Zeros();
  for (int i = 0; i <= L; ++i) {
    tp[i] = static_cast<float>(TypicalPriceAt(d, i));
    flow[i] = static_cast<float>(static_cast<LD>(tp[i]) * d.Volume[i] / 10000);
  }
  // Starts at n, one later than the other windows, because the loop also reads tp[j - 1]: for n =
  // 14, bar 14 uses j = 1 to 14 and so reaches back to bar 0.
  for (int i = n; i <= L; ++i) {
    LD pos = 0, neg = 0;
    for (int j = i - n + 1; j <= i; ++j) {
      // A bar whose typical price is unchanged counts on neither side.
      if (tp[j] > tp[j - 1]) pos += flow[j];
      else if (tp[j] < tp[j - 1]) neg += flow[j];
    }
    // The result is the plain ratio, not a 0 to 100 index. Without falling bars, pos = 3 gives 3 *
    // 32 = 96.
    mfi[i] = static_cast<float>(pos / Floor32(neg));
  }
  return mfi;
}

// The index starts at 1 and moves only on bars whose volume is no higher than the bar before. A
// close going from 10 to 11 on such a bar takes 1 to 1.1; on rising volume it stays at 1.
V NegativeVolume(const TOHLCData& d, int L) {
  V nvi = Zeros();
  if (L < 0) return nvi;
  const float* c = d.Close.get();
  nvi[0] = 1.0f;
  for (int i = 1; i <= L; ++i) {
    nvi[i] = nvi[i - 1];
    // A zero close has no change ratio; the index keeps its value there.
    if (d.Volume[i] <= d.Volume[i - 1] && c[i - 1] != 0)
      nvi[i] = static_cast<float>(nvi[i - 1] + (static_cast<LD>(c[i]) - c[i - 1]) / c[i - 1] * nvi[i - 1]);
  }
  return nvi;
}

V Volatility(const TOHLCData& d, const TIndicatorParams& p, int L) {
  const int n = EffectivePeriod(p.Datapoints);
  V e = MA(d, Range(d, L), p.Constant1, p.InternalAverageType);
  V vol = Zeros();
  // Starting at n - 1 keeps the earlier index from going below 0; with n = 10, bar 9 is set
  // against bar 0.
  for (int i = n - 1; i <= L; ++i) vol[i] = static_cast<float>(e[i - n + 1] / Floor32(e[i]) * 100);
  return vol;
}

V VolumeOsc(const TOHLCData& d, const TIndicatorParams& p, int L) {
  V volume(d.Volume.get(), d.Volume.get() + OHLCPoints);
  V f = MA(d, volume, p.Constant1, p.InternalAverageType);
  V s = MA(d, volume, p.Constant2, p.InternalAverageType);
  V osc = Zeros();
  // The gap is a percentage of the Constant1 average: 200 against 150 gives 25.
  for (int i = 0; i <= L; ++i) osc[i] = static_cast<float>((static_cast<LD>(f[i]) - s[i]) / Floor32(f[i]) * 100);
  return osc;
}

V VolumeRoc(const TOHLCData& d, const TIndicatorParams& p, int L) {
  const int n = EffectivePeriod(p.Datapoints);
  const float* v = d.Volume.get();
  V roc = Zeros();
  // The comparison reaches n - 1 bars back, so n = 5 sets bar 4 against bar 0, and a volume of 150
  // against 100 gives 50. With n = 1 a bar is compared with itself and gives 0.
  for (int i = n - 1; i <= L; ++i)
    roc[i] = static_cast<float>((static_cast<LD>(v[i]) - v[i - n + 1]) / Floor32(v[i - n + 1]) * 100);
  return roc;
}

V Dma(const TOHLCData& d, const TIndicatorParams& p) {
  V out = Zeros();
  Guarded([&] {
    std::vector<std::int32_t> periods(OHLCPoints, 0);
    // The period of each bar has to be worked out first, as the average below reads them. If
    // either step throws EMathError, out keeps what was written by then.
    DynamicPeriods(d, p.Constant1, EffectivePeriod(p.Datapoints), periods.data());
    VariablePeriodEMA(d, d.Close.get(), periods.data(), out.data());
  });
  return out;
}

void One(TIndicatorValues& r, V values) {
  r.a[0] = std::move(values);
  r.count = 1;
}

}  // namespace

TIndicatorValues ComputeIndicator(const TOHLCData& d, const TOHLCData& shown, int kind, const TIndicatorParams& p) {
  TIndicatorValues r;
  // All three arrays get their full length up front, so callers may take their data pointers for
  // any kind, even when there are no prices.
  for (auto& a : r.a) a = Zeros();
  if (!d.Allocated || !d.Close) return r;
  const int L = d.SafeLast();
  const int n = EffectivePeriod(p.Datapoints);
  const float* close = d.Close.get();
  switch (kind) {
    case 0: One(r, V(close, close + OHLCPoints)); break;
    case 3: {
      V k = Stochastic(d, p, L);
      // Both arrays hold the same values; RunKindRoutine makes the two lines differ through
      // AverageType.
      r.a = {k, k, Zeros()};
      r.count = 2;
      break;
    }
    case 4: One(r, OnBalance(d, L)); break;
    case 5: One(r, PerBar(0, L, [&](int i) { return RateOfChangeAt(d, close, n, i); })); break;
    case 6: Macd(d, p, L, r); break;
    case 7: {
      V demand = Zeros();
      Guarded([&] { CalcDemandIndex(d, n, demand.data()); });
      One(r, std::move(demand));
      break;
    }
    case 8: Bollinger(d, p, L, r); break;
    case 9:
      // This kind is worked out from the displayed bars, not the stored ones; perDisplayedPoint
      // marks that its indices count displayed points.
      if (shown.Allocated && shown.Close) {
        TSARSeries sar;
        CalcParabolicSAR(shown, sar);
        One(r, V(sar.SAR.get(), sar.SAR.get() + OHLCPoints));
        r.perDisplayedPoint = true;
      }
      break;
    case 10: {
      TDMISeries dmi;
      CalcDMI(d, EffectivePeriod(p.AveragePeriod), dmi);
      r.a = {V(dmi.ADX.get(), dmi.ADX.get() + OHLCPoints), V(dmi.PlusDI.get(), dmi.PlusDI.get() + OHLCPoints),
             V(dmi.MinusDI.get(), dmi.MinusDI.get() + OHLCPoints)};
      r.count = 3;
      break;
    }
    case 11: {
      V atr = Zeros();
      CalcATR(d, EffectivePeriod(p.AveragePeriod), atr.data());
      One(r, std::move(atr));
      break;
    }
    case 12:
      // Unless L is greater than n, the result is all zeros.
      if (L > n) {
        V rsi = Zeros();
        CalcRSI(d, close, n, rsi.data(), n);
        One(r, std::move(rsi));
      } else {
        One(r, Zeros());
      }
      break;
    case 13: One(r, Chaikin(d, p, L)); break;
    case 14:
      // Drawing type 2 takes the volumes of the displayed points; the other types take the stored
      // bars.
      if (p.DrawingType == 2) {
        if (shown.Allocated && shown.Volume) One(r, V(shown.Volume.get(), shown.Volume.get() + OHLCPoints));
        r.perDisplayedPoint = true;
      } else {
        One(r, V(d.Volume.get(), d.Volume.get() + OHLCPoints));
      }
      break;
    case 15: One(r, PerBar(0, L, [&](int i) { return MomentumAt(d, close, n, i); })); break;
    case 16: One(r, Cci(d, p, L)); break;
    case 18: One(r, PerBar(1, L, [&](int i) { return EaseOfMovementAt(d, i); })); break;
    case 19: Envelopes(d, p, L, r); break;
    case 20: One(r, Mass(d, p, L)); break;
    case 21: One(r, MoneyFlow(d, p, L)); break;
    case 22: One(r, NegativeVolume(d, L)); break;
    case 23:
      One(r, PerBar(n - 1, L, [&](int i) { return StdDevOf(d, close, i - n + 1, i) / 10000; }));
      break;
    case 24: {
      V vhf = Zeros();
      CalcVHF(d, n, vhf.data(), n);
      One(r, std::move(vhf));
      break;
    }
    case 25: One(r, Volatility(d, p, L)); break;
    case 26: One(r, VolumeOsc(d, p, L)); break;
    case 27: One(r, VolumeRoc(d, p, L)); break;
    case 28: One(r, PerBar(0, L, [&](int i) { return WeightedPriceAt(d, i) / 10000; })); break;
    case 29: One(r, PerBar(0, L, [&](int i) { return MedianPriceAt(d, i) / 10000; })); break;
    case 30: One(r, PerBar(0, L, [&](int i) { return TypicalPriceAt(d, i) / 10000; })); break;
    case 31: {
      V williams = Zeros();
      CalcWilliamsR(d, n, williams.data(), n - 1);
      One(r, std::move(williams));
      break;
    }
    case 32: One(r, Dma(d, p)); break;
    default: break;  // 1, 2, 17 and 33 draw what others compute
  }
  return r;
}

void RunKindRoutine(TChartWindowState& w, int kind, TChart& pane, std::array<TChartSeries*, GroupSeriesCount>& refs) {
  // Cleared first, so kinds that draw nothing, or fewer than the full number of series, leave null
  // entries.
  refs = {};
  // A reference into the window's state: changes made to p below are visible to the creators,
  // which receive w, and outlast this call unless put back.
  TIndicatorParams& p = w.working.parameters;
  const bool drawn = w.working.drawn != 0;
  const TColor color2 = p.Color2;
  // Runs before the cases below change p, so the calculation sees the parameters as they were set.
  TIndicatorValues v = ComputeIndicator(w.stored, w.displayed, kind, p);
  const float* a0 = v.a[0].data();
  switch (kind) {
    case 0:
      p.AxisGroup = 1;
      refs[0] = smoothedline(w, a0, psSolid, 1, pane);
      break;
    case 1:
    case 2:
      if (drawn) refs[0] = createprice(w, pane, kind == 2);
      break;
    case 3: {
      const std::int32_t average = p.AverageType;
      // The first line is created with no average type; the real one must be back before the
      // second line is created.
      p.AverageType = 0;
      refs[0] = smoothedline(w, a0, psSolid, 1, pane);
      p.AverageType = average;
      refs[1] = smoothedline(w, v.a[1].data(), psDot, color2, pane);
      break;
    }
    case 4:
    case 12:
      if (drawn) refs[0] = smoothedline(w, a0, psSolid, 1, pane);
      break;
    case 6:
      if (drawn) {
        refs[0] = createbar(w, a0, 0, pane);
        refs[1] = createfast(w, v.a[1].data(), psSolid, 1, pane);
        refs[2] = createfast(w, v.a[2].data(), psDot, color2, pane);
      }
      break;
    case 8: {
      // The two bands are created while DrawingType still has its set value, the middle line after
      // it becomes 0. The middle line nevertheless goes first in refs.
      TChartSeries* upper = createfast(w, a0, psSolid, color2, pane);
      TChartSeries* lower = createfast(w, v.a[1].data(), psSolid, color2, pane);
      p.DrawingType = 0;
      refs[0] = createfast(w, v.a[2].data(), psSolid, 1, pane);
      refs[1] = upper;
      refs[2] = lower;
      break;
    }
    case 9: refs[0] = createpoints(w, a0, pane); break;
    case 10:
      if (drawn) {
        refs[0] = createfast(w, a0, psSolid, 0, pane);
        refs[1] = createfast(w, v.a[1].data(), psSolid, 1, pane);
        refs[2] = createfast(w, v.a[2].data(), psSolid, color2, pane);
      }
      break;
    case 11:
      if (drawn)
        refs[0] = p.DrawingType < 2 ? static_cast<TChartSeries*>(createfast(w, a0, psSolid, 1, pane))
                                    : static_cast<TChartSeries*>(createbar(w, a0, 1, pane));
      break;
    case 14:
      if (drawn)
        refs[0] = p.DrawingType == 2 ? static_cast<TChartSeries*>(createvolume(w, a0, pane))
                                     : smoothedline(w, a0, psSolid, 1, pane);
      break;
    case 17: refs[0] = createhorizbar(w, pane); break;
    case 19:
      for (int k = 0; k < 3; ++k) refs[static_cast<std::size_t>(k)] = smoothedline(w, v.a[static_cast<std::size_t>(k)].data(), psSolid, 1, pane);
      break;
    case 33: {
      std::vector<float> markers(OHLCPoints, 0.0f);
      if (w.SystemMarkers) w.SystemMarkers(markers);
      // The callback may have resized the vector, and createpoints only gets a bare pointer, so
      // the full length is restored.
      markers.resize(OHLCPoints, 0.0f);
      refs[0] = createpoints(w, markers.data(), pane);
      break;
    }
    default:
      // The remaining known kinds share one solid line; a number out of range leaves refs empty.
      if (kind >= 0 && kind < IndicatorParamKinds) refs[0] = smoothedline(w, a0, psSolid, 1, pane);
      break;
  }
}

// ---- volume per price ----

namespace {
bool VolumeProfileGuard = false;  // one for the program: a fill never re-enters itself
}

void ReleaseVolumePerPriceGuard() { VolumeProfileGuard = false; }

// Shares out the volume of bars first..last over equal price bands by closing price, then scales
// the bands so that the fullest is 20. Missing data or a total volume of 0 gives all zeros.
std::array<float, VolumeProfileBins> VolumeProfile(const TOHLCData& shown, int first, int last) {
  std::array<float, VolumeProfileBins> bins{};
  const int D = shown.SafeLast();
  if (D < 0 || !shown.Close || !shown.Volume) return bins;
  // first is clamped before last because it is the lower bound for last; a reversed range thus
  // shrinks to the single bar first.
  first = std::clamp(first, 0, D);
  last = std::clamp(last, first, D);
  THighLowResult hl;
  HighestLowest(shown, first, last, hl, true);
  const double lo = hl.Lowest, hi = hl.Highest;
  const double h = (hi - lo) / VolumeProfileBins;
  double total = 0;
  for (int i = first; i <= last; ++i) total += shown.Volume[i];
  if (total == 0) return bins;
  for (int b = 0; b < VolumeProfileBins; ++b) {
    // The upper edge is counted down from hi, so the last band ends exactly at the highest price
    // despite rounding. Both edges are inclusive, so a close on a shared edge can count in two
    // bands. If hi equals lo, all bands coincide and get the same sum.
    const double from = lo + b * h, to = hi - (VolumeProfileBins - 1 - b) * h;
    double sum = 0;
    for (int i = first; i <= last; ++i)
      if (shown.Close[i] >= from && shown.Close[i] <= to) sum += shown.Volume[i];
    bins[static_cast<std::size_t>(b)] = static_cast<float>(sum / total * VolumeProfileBins);
  }
  const float m = *std::max_element(bins.begin(), bins.end());
  // Bands of 2 and 1, with 2 the largest, become 20 and 10; the test avoids dividing by 0 when no
  // close fell in a band.
  if (m != 0)
    for (float& v : bins) v = static_cast<float>(v * (20.0 / m));
  return bins;
}

void FillVolumePerPrice(TChartWindowState& w) {
  if (VolumeProfileGuard) return;
  VolumeProfileGuard = true;
  // The destructor clears the guard however the function ends, an exception included; otherwise
  // later calls would return at once.
  struct TRelease {
    ~TRelease() { VolumeProfileGuard = false; }
  } release;
  for (_group& g : w.groups.groups) {
    if (!g.used || g.kind != 17) continue;
    auto* series = dynamic_cast<THorizBarSeries*>(g.series[0]);
    // The cast gives null for an empty slot or another series type, and the group is skipped.
    if (!series) continue;
    // Caught for each group, so one failing series does not keep the others from being filled.
    try {
      series->Clear();
      series->Highlight = g.selected != 0;
      auto bins = VolumeProfile(w.displayed, w.firstshown, w.lastshown);
      for (int b = 0; b < VolumeProfileBins; ++b) series->SetValue(b, bins[static_cast<std::size_t>(b)]);
      series->LastPoint = VolumeProfileBins - 1;
    } catch (const std::exception&) {
    }
  }
}

}  // namespace quorin
