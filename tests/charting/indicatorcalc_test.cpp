/*
 * Compares ComputeIndicator and VolumeProfile with independent calculations on a generated price
 * history. The fixture fills the stored bars, derives the displayed ones with adaptprice and
 * copies the columns to doubles for the references. A table then pairs each indicator kind and
 * output with a formula and a few chosen points, while separate tests cover series routines, short
 * histories, flat bars, periods below one and refused divisions. Tests that change the bars or
 * their grouping must do so before the calculation that should see them.
 */
#include "charting/indicatorcalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "charting/_chartpoints.h"
#include "market_data/technical.h"
#include "tests/charting/chartstate_fixture.h"

namespace quorin {
namespace {

using testing_chart::ChartStateTest;
using testing_chart::FillStored;

// Hand re-computations below follow the formulas bar by bar; the per-bar technical routines
// are used where the computation is defined in their terms.
double SmaAt(const std::vector<double>& x, int n, int i) {
  // Bar n - 1 would already have n values, but the result there is still 0: for n = 3 the first
  // average is at bar 3 and covers bars 1 to 3. The references depend on this when they average
  // near the start.
  if (i < n) return 0;  // the simple average starts at bar n
  double sum = 0;
  for (int j = i - n + 1; j <= i; ++j) sum += x[static_cast<std::size_t>(j)];
  return sum / n;
}

// Last is an index, so the copy holds last + 1 values.
std::vector<double> Column(const float* a, int last) { return std::vector<double>(a, a + last + 1); }

// The starting parameters for the tests; a case changes just what its kind needs. The references
// rely on these numbers: a 14-bar window, for instance, appears in them as i - 13 to i.
TIndicatorParams BaseParams() {
  TIndicatorParams p = ClearedIndicatorParams();
  p.Datapoints = 14;
  p.AveragePeriod = 9;
  p.Constant1 = 3;
  p.Constant2 = 10;
  return p;
}

class IndicatorComputations : public ChartStateTest {
 protected:
  void SetUp() override {
    // The base class must run first, as it saves the settings and prepares the indicator names.
    ChartStateTest::SetUp();
    FillStored(w, L);
    // Displayed bars are derived from stored ones, so this has to follow the fill. A multiplier of
    // 1 keeps one point per bar.
    adaptprice(w, 1);
    c = Column(w.stored.Close.get(), L);
    h = Column(w.stored.High.get(), L);
    l = Column(w.stored.Low.get(), L);
    v = Column(w.stored.Volume.get(), L);
  }
  static constexpr int L = 120;
  std::vector<double> c, h, l, v;
};

TEST_F(IndicatorComputations, EveryKindMatchesItsFormula) {
  const TOHLCData& d = w.stored;
  const float* close = d.Close.get();
  auto range = [&] {
    std::vector<double> r(L + 1);
    for (int i = 0; i <= L; ++i) r[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i)] - l[static_cast<std::size_t>(i)];
    return r;
  };
  // One check: setup adjusts fresh base parameters, output picks the array, and reference gives
  // the expected value at each listed point. Many points sit on both sides of the first bar with a
  // value, such as 13 and 14, to catch a start that is one bar off.
  struct Case {
    int kind;
    int output;
    std::function<void(TIndicatorParams&)> setup;
    std::function<double(int)> reference;
    std::vector<int> points;
  };
  auto none = [](TIndicatorParams&) {};
  const std::vector<Case> cases = {
      {0, 0, none, [&](int i) { return c[i]; }, {0, 60, 120}},
      {3, 0, [](TIndicatorParams& p) { p.Constant1 = 0; }, [&](int i) { return static_cast<double>(StochasticAt(d, 14, i)); }, {60, 120}},
      {3, 0, [](TIndicatorParams& p) { p.Constant1 = 3; },
       [&](int i) {
         // A smoothing of 3 averages the raw values of the bar and the two before it.
         double s = 0;
         for (int j = i - 2; j <= i; ++j) s += static_cast<double>(StochasticAt(d, 14, j));
         return s / 3;
       },
       {60, 90}},
      {4, 0, none,
       [&](int i) {
         double obv = 0;
         // Starts at bar 1, so bar 0 adds nothing and the total begins at 0.
         for (int j = 1; j <= i; ++j) {
           double dd = (h[j] - l[j]) * v[j];
           if (dd != 0) obv += ((c[j] - l[j]) - (h[j] - c[j])) / dd;
         }
         return obv;
       },
       {30, 120}},
      {5, 0, none, [&](int i) { return static_cast<double>(RateOfChangeAt(d, close, 14, i)); }, {20, 120}},
      {6, 1, [](TIndicatorParams& p) { p.Constant1 = 12, p.Constant2 = 26, p.AverageType = 1; },
       [&](int i) { return i <= 50 ? 0 : SmaAt(c, 12, i) - SmaAt(c, 26, i); }, {50, 60, 120}},
      {6, 2, [](TIndicatorParams& p) { p.Constant1 = 12, p.Constant2 = 26, p.AverageType = 1; },
       [&](int i) {
         // The mean of nine differences follows AveragePeriod. At point 60 it reaches back to 52,
         // past the leading zeros that end at 50, so the reference needs no special case.
         double s = 0;
         for (int j = i - 8; j <= i; ++j) s += SmaAt(c, 12, j) - SmaAt(c, 26, j);
         return s / 9;
       },
       {60, 120}},
      {6, 0, [](TIndicatorParams& p) { p.Constant1 = 12, p.Constant2 = 26, p.AverageType = 0; },
       [&](int) { return 0.0; }, {60, 120}},  // the signal is the MACD itself
      {7, 0, none, [&](int i) { return static_cast<double>(DemandIndexAt(d, 14, i)); }, {30, 120}},
      {8, 0, [](TIndicatorParams& p) { p.Datapoints = 20, p.AverageType = 1, p.AveragePeriod = 20; },
       [&](int i) { return i <= 40 ? 0 : SmaAt(c, 20, i) + 2 * static_cast<double>(StdDevOf(d, close, i - 19, i)) / 10000; },
       {40, 41, 120}},
      {8, 1, [](TIndicatorParams& p) { p.Datapoints = 20, p.AverageType = 1, p.AveragePeriod = 20; },
       [&](int i) { return SmaAt(c, 20, i) - 2 * static_cast<double>(StdDevOf(d, close, i - 19, i)) / 10000; }, {80}},
      {8, 2, [](TIndicatorParams& p) { p.Datapoints = 20, p.AverageType = 1, p.AveragePeriod = 10; },
       [&](int i) { return SmaAt(c, 10, i); }, {80, 120}},
      {12, 0, none, [&](int i) { return i < 14 ? 0 : static_cast<double>(RSIAt(d, close, 14, i)); }, {13, 14, 120}},
      {13, 0, [](TIndicatorParams& p) { p.Constant1 = 3, p.Constant2 = 10; },
       [&](int i) {
         std::vector<double> ad(L + 1);
         double acc = 0;
         // Stores the running total at each bar, so ad is the cumulative line and not the separate
         // bar values.
         for (int j = 0; j <= L; ++j) ad[static_cast<std::size_t>(j)] = acc += static_cast<double>(AccumDistAt(d, j));
         return SmaAt(ad, 10, i) - SmaAt(ad, 3, i);
       },
       {20, 120}},
      {14, 0, none, [&](int i) { return v[i]; }, {0, 120}},
      {15, 0, none, [&](int i) { return c[i] - c[i - 13]; }, {20, 120}},
      {16, 0, none,
       [&](int i) {
         std::vector<double> typ(L + 1);
         for (int j = 0; j <= L; ++j) typ[j] = (static_cast<double>(w.stored.Close[j]) + w.stored.High[j] + w.stored.Low[j]) / 3;
         double dev = 0;
         // Each deviation is measured from the average at its own bar, i - k, and not from the
         // average at bar i. Using one average for all 14 would give different numbers.
         for (int k = 0; k < 14; ++k) dev += std::fabs(typ[i - k] - SmaAt(typ, 14, i - k));
         dev /= 14;
         // A window without any deviation would divide by zero, so the result is defined as 0.
         return dev == 0 ? 0 : (typ[i] - SmaAt(typ, 14, i)) / (0.015 * dev);
       },
       {40, 120}},
      {18, 0, none, [&](int i) { return i == 0 ? 0 : static_cast<double>(EaseOfMovementAt(d, i)); }, {0, 60, 120}},
      {19, 0, [](TIndicatorParams& p) { p.Constant1 = 5; }, [&](int i) { return c[i]; }, {60}},
      {19, 1, [](TIndicatorParams& p) { p.Constant1 = 5; }, [&](int i) { return c[i] * 1.05; }, {60, 120}},
      {19, 2, [](TIndicatorParams& p) { p.Constant1 = 5; }, [&](int i) { return c[i] / 1.05; }, {60, 120}},
      {20, 0, none,
       [&](int i) {
         std::vector<double> r = range(), e1(L + 1), e2(L + 1);
         for (int j = 0; j <= L; ++j) e1[j] = SmaAt(r, 3, j);
         // Averages the averages, so e2 becomes meaningful a few bars after e1; the first point
         // checked, 30, sums bars 17 to 30, well past that.
         for (int j = 0; j <= L; ++j) e2[j] = SmaAt(e1, 3, j);
         double s = 0;
         // The divisor is held to at least 1/32, which keeps the leading zero averages from
         // dividing by zero.
         for (int j = i - 13; j <= i; ++j) s += e1[j] / std::max(1.0 / 32, e2[j]);
         return s;
       },
       {30, 120}},
      {21, 0, none,
       [&](int i) {
         auto tp = [&](int j) { return static_cast<double>(TypicalPriceAt(d, j)); };
         double pos = 0, neg = 0;
         for (int j = i - 13; j <= i; ++j) {
           // The division by 10000 cancels out in the ratio unless the negative flow falls below
           // the floor of 1/32, so it must stay in both sums. A bar with an unchanged typical
           // price adds to neither.
           double flow = tp(j) * v[j] / 10000;
           if (tp(j) > tp(j - 1)) pos += flow;
           if (tp(j) < tp(j - 1)) neg += flow;
         }
         return pos / std::max(1.0 / 32, neg);
       },
       {20, 120}},
      {22, 0, none,
       [&](int i) {
         // Starts at 1 and compounds on bars whose volume did not rise: a close going from 50 to
         // 51 on lower volume turns 1 into 1.02. On other bars the value carries over.
         double nvi = 1;
         for (int j = 1; j <= i; ++j)
           if (v[j] <= v[j - 1]) nvi += (c[j] - c[j - 1]) / c[j - 1] * nvi;
         return nvi;
       },
       {0, 50, 120}},
      {23, 0, none, [&](int i) { return i < 13 ? 0 : static_cast<double>(StdDevOf(d, close, i - 13, i)) / 10000; }, {12, 13, 120}},
      {24, 0, none, [&](int i) { return i < 14 ? 0 : static_cast<double>(VHFAt(d, 14, i)); }, {13, 14, 120}},
      {25, 0, [](TIndicatorParams& p) { p.Datapoints = 10; },
       [&](int i) {
         if (i < 9) return 0.0;
         std::vector<double> r = range();
         // Compares the average range with that of nine bars earlier, in percent. At point 9 the
         // earlier average is at bar 0, where it is still 0, so the expected value there is 0 as
         // well.
         return SmaAt(r, 3, i - 9) / std::max(1.0 / 32, SmaAt(r, 3, i)) * 100;
       },
       {8, 9, 60, 120}},
      {26, 0, none,
       [&](int i) { return (SmaAt(v, 3, i) - SmaAt(v, 10, i)) / std::max(1.0 / 32, SmaAt(v, 3, i)) * 100; }, {5, 60, 120}},
      {27, 0, none, [&](int i) { return i < 13 ? 0 : (v[i] - v[i - 13]) / v[i - 13] * 100; }, {12, 60, 120}},
      {28, 0, none, [&](int i) { return std::nearbyint((2 * c[i] + h[i] + l[i]) / 4 * 10000) / 10000; }, {10, 120}},
      {29, 0, none, [&](int i) { return std::nearbyint((h[i] + l[i]) / 2 * 10000) / 10000; }, {10, 120}},
      {30, 0, none, [&](int i) { return std::nearbyint((c[i] + h[i] + l[i]) / 3 * 10000) / 10000; }, {10, 120}},
      {31, 0, none,
       [&](int i) {
         // Thirteen earlier bars are needed. From then on a close at the highest high gives 0 and
         // one at the lowest low gives -100, as long as the range is at least 1/32.
         if (i < 13) return 0.0;
         double hi = h[i], lo = l[i];
         for (int j = i - 13; j <= i; ++j) hi = std::max(hi, h[j]), lo = std::min(lo, l[j]);
         return (hi - c[i]) / std::max(hi - lo, 1.0 / 32) * -100;
       },
       {12, 13, 120}},
  };
  for (const Case& k : cases) {
    // Parameters are rebuilt for each case, so changes made by one setup do not reach the next.
    TIndicatorParams p = BaseParams();
    k.setup(p);
    TIndicatorValues out = ComputeIndicator(w.stored, w.displayed, k.kind, p);
    for (int i : k.points) {
      SCOPED_TRACE(testing::Message() << "kind " << k.kind << " output " << k.output << " point " << i);
      const double expected = k.reference(i);
      const double got = out.a[static_cast<std::size_t>(k.output)][static_cast<std::size_t>(i)];
      // The tolerance grows with the value, since the outputs are floats: an expected 1500 may be
      // off by 0.15, while anything up to 1 may be off by 0.0001.
      EXPECT_NEAR(got, expected, 1e-4 * std::max(1.0, std::fabs(expected)));
    }
    // The point after the last bar must be left at 0, which catches a loop that runs one too far.
    if (k.output == 0) {
      EXPECT_EQ(out.a[0][L + 1], 0.0f) << "kind " << k.kind;
    }
  }
}

TEST_F(IndicatorComputations, KindsBuiltOnSeriesRoutinesHandTheirArraysOver) {
  TIndicatorParams p = BaseParams();
  // Seven differs from the other periods, so a kind that took its length from the wrong parameter
  // would not match the direct calls below.
  p.AveragePeriod = 7;
  TDMISeries dmi;
  CalcDMI(w.stored, 7, dmi);
  TIndicatorValues adx = ComputeIndicator(w.stored, w.displayed, 10, p);
  std::vector<float> atr(OHLCPoints);
  CalcATR(w.stored, 7, atr.data());
  TIndicatorValues atrOut = ComputeIndicator(w.stored, w.displayed, 11, p);
  std::vector<std::int32_t> periods(OHLCPoints);
  std::vector<float> dma(OHLCPoints);
  DynamicPeriods(w.stored, p.Constant1, 14, periods.data());
  VariablePeriodEMA(w.stored, w.stored.Close.get(), periods.data(), dma.data());
  TIndicatorValues dmaOut = ComputeIndicator(w.stored, w.displayed, 32, p);
  // Groups three bars per point from here on. The kinds compared above work from the stored bars,
  // while the next two follow the displayed points, which need the new grouping.
  w.groups.SetTimeframe(9, 3);
  adaptprice(w, 3);
  TSARSeries sar;
  CalcParabolicSAR(w.displayed, sar);
  TIndicatorValues sarOut = ComputeIndicator(w.stored, w.displayed, 9, p);
  EXPECT_TRUE(sarOut.perDisplayedPoint);
  // With this drawing type the volumes come per displayed point, so they are compared with the
  // grouped volumes.
  p.DrawingType = 2;
  TIndicatorValues volumes = ComputeIndicator(w.stored, w.displayed, 14, p);
  EXPECT_TRUE(volumes.perDisplayedPoint);
  for (int i : {10, 25, 40}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(adx.a[0][i], dmi.ADX[i]);
    EXPECT_EQ(adx.a[1][i], dmi.PlusDI[i]);
    EXPECT_EQ(adx.a[2][i], dmi.MinusDI[i]);
    EXPECT_EQ(atrOut.a[0][i], atr[i]);
    // This output has one value per stored bar, so the index is multiplied by 3; point 40 then
    // reads bar 120, the last one.
    EXPECT_EQ(dmaOut.a[0][i * 3], dma[i * 3]);
    EXPECT_EQ(sarOut.a[0][i], sar.SAR[i]);
    EXPECT_EQ(volumes.a[0][i], w.displayed.Volume[i]);
  }
}

TEST_F(IndicatorComputations, ShortHistoriesLeaveTheirLeadingPointsAtZero) {
  FillStored(w, 39);  // MACD on 40 bars: points 0..50 are always 0
  TIndicatorParams p = BaseParams();
  p.Constant1 = 12, p.Constant2 = 26, p.AverageType = 2;
  TIndicatorValues macd = ComputeIndicator(w.stored, w.displayed, 6, p);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i <= 39; ++i) ASSERT_EQ(macd.a[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)], 0.0f);
  // The first value would stand at point 14, but the last bar is 13, so the whole output stays 0.
  FillStored(w, 13);  // RSI 14 on 14 bars
  TIndicatorValues rsi = ComputeIndicator(w.stored, w.displayed, 12, BaseParams());
  for (int i = 0; i <= 13; ++i) ASSERT_EQ(rsi.a[0][static_cast<std::size_t>(i)], 0.0f);
}

TEST_F(IndicatorComputations, FlatBarsKeepTheOnBalanceValue) {
  // Equal high and low make the range 0, so the divisor of these bars vanishes and they must be
  // skipped. The total of bar 49 is then carried through to 60, and bar 61, which has a range
  // again, moves it.
  for (int i = 50; i <= 60; ++i) w.stored.High[i] = w.stored.Low[i] = w.stored.Close[i];
  TIndicatorValues obv = ComputeIndicator(w.stored, w.displayed, 4, BaseParams());
  for (int i = 51; i <= 60; ++i) EXPECT_EQ(obv.a[0][i], obv.a[0][49]);
  EXPECT_NE(obv.a[0][61], obv.a[0][60]);
}

TEST_F(IndicatorComputations, PeriodsBelowOneCountAsOne) {
  TIndicatorParams p = BaseParams();
  p.Datapoints = -5;
  p.AveragePeriod = 0;
  p.Constant1 = -3;
  p.Constant2 = 0;
  // Runs kinds 0 to 33 with zero and negative periods, to show that no output becomes NaN.
  for (int kind = 0; kind < 34; ++kind) {
    SCOPED_TRACE(kind);
    TIndicatorValues out = ComputeIndicator(w.stored, w.displayed, kind, p);
    for (auto& a : out.a)
      for (float x : a) ASSERT_FALSE(std::isnan(x));
  }
  TIndicatorValues sd = ComputeIndicator(w.stored, w.displayed, 23, p);
  EXPECT_EQ(sd.a[0][60], 0.0f);  // one bar has no spread
  // Momentum looks back one bar less than its period, so a period of 1 compares the close with
  // itself.
  TIndicatorValues mom = ComputeIndicator(w.stored, w.displayed, 15, p);
  EXPECT_EQ(mom.a[0][60], 0.0f);
}

TEST_F(IndicatorComputations, RefusedDivisionEndsTheSeries) {
  w.stored.Close[70] = 0;  // the rate of change divides by the newest close
  TIndicatorParams p = BaseParams();
  TIndicatorValues roc = ComputeIndicator(w.stored, w.displayed, 5, p);
  EXPECT_NE(roc.a[0][69], 0.0f);
  // The closes after bar 70 are normal again, yet the values stay 0: the series ends at the
  // refused division instead of skipping one bar.
  for (int i = 70; i <= L; ++i) ASSERT_EQ(roc.a[0][i], 0.0f);
  // This index divides by the previous close, so it meets the zero one bar later, at 71; the check
  // asks for finite values and not for particular ones.
  TIndicatorValues nvi = ComputeIndicator(w.stored, w.displayed, 22, p);
  for (float x : nvi.a[0]) ASSERT_TRUE(std::isfinite(x));
}

using VolumeProfileBinsTest = ChartStateTest;

TEST_F(VolumeProfileBinsTest, BinsShareTheVisibleVolume) {
  FillStored(w, 20);
  adaptprice(w, 1);
  TOHLCData& d = w.displayed;
  // No volume at all leaves nothing to share out, so the bins must be 0 and not the result of
  // dividing by zero.
  for (int i = 0; i <= 20; ++i) d.Volume[i] = 0;
  auto empty = VolumeProfile(d, 0, 20);
  for (float b : empty) EXPECT_EQ(b, 0.0f);

  // Equal closes give bins of no height that all sit at the same price, so each holds the full
  // volume and reaches the greatest length, 20.
  for (int i = 0; i <= 20; ++i) d.Close[i] = 10, d.Volume[i] = 100;
  auto flat = VolumeProfile(d, 0, 20);
  for (float b : flat) EXPECT_FLOAT_EQ(b, 20.0f);  // every bin holds everything

  // Closes 0..50 step 1 over points 0..50 would be too many; use 11 points 0, 5, .. 50.
  FillStored(w, 10);
  // The refill changes the stored bars alone; adapting again brings the displayed bars, which d
  // refers to, down to 11 points.
  adaptprice(w, 1);
  // Ten bars of 100 and one of 300 make a total of 1300, and closes from 0 to 50 make each of the
  // 50 bins exactly 1 high.
  for (int i = 0; i <= 10; ++i) d.Close[i] = 5.0f * i, d.Volume[i] = i == 10 ? 300.0f : 100.0f;
  auto bins = VolumeProfile(d, 0, 10);
  // h = 1: bin 49 is [49, 50] and holds the close 50 (300 of 1300); bin 0 [0, 1] holds 0.
  const double scale = 20.0 / (300.0 / 1300 * 50);
  EXPECT_NEAR(bins[49], 20.0, 1e-4);
  // A bin with one ordinary close has a third of the largest volume, so its length is 20 / 3,
  // about 6.67.
  EXPECT_NEAR(bins[0], 100.0 / 1300 * 50 * scale, 1e-4);
  EXPECT_NEAR(bins[5], 100.0 / 1300 * 50 * scale, 1e-4);  // [5, 6] holds the close 5
  EXPECT_NEAR(bins[4], 100.0 / 1300 * 50 * scale, 1e-4);  // [4, 5]: the boundary counts in both
  // This bin covers 7 to 8, between the closes 5 and 10, and so stays empty.
  EXPECT_EQ(bins[7], 0.0f);
  // Out-of-range views are held to the points.
  auto clamped = VolumeProfile(d, -20, 20000);
  EXPECT_EQ(clamped, bins);
}

}  // namespace
}  // namespace quorin
