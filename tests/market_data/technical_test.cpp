/*
 * Pins the price indicators to values worked out by hand from a few short price records. Each test
 * builds its own TOHLCData through MakeRecord (full bars) or MakeCloses (closes alone), so no
 * state passes from one test to the next. Series functions fill an output buffer supplied by the
 * test, sized OHLCPoints rather than Last + 1, while the functions ending in At return one value
 * for one bar index. Most checks are tables of lambdas run in a loop, with SCOPED_TRACE naming the
 * failing row. Bad divisors are expected to surface as EMathError.
 */
#include "market_data/technical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "market_data/checkedmath.h"
#include "tests/market_data/ohlc_fixture.h"

namespace quorin {
namespace {

using test::Bar;
using test::MakeCloses;
using test::MakeRecord;

// Last is the index of the final bar, not a count, hence the + 1. Cutting the buffer there lets a
// whole vector be compared without its unused tail.
std::vector<float> Series(const TOHLCData& d, const float* a) { return std::vector<float>(a, a + d.Last + 1); }

TEST(HighestLowest, RangeCases) {
  // date, open, high, low, close, volume
  TOHLCData d = MakeRecord({{1, 5, 6, 4, 5, 1}, {2, 5, 9, 3, 8, 1}, {3, 5, 9, 2, 4, 1}, {4, 5, 7, 3, 6, 1}});
  // from and to are both inclusive, and the two since counts run backwards from to. Over 0 to 3
  // the high of 9 occurs at indexes 1 and 2; the earlier one wins, so sinceHighest is 3 - 1 = 2.
  // In close mode the closes 5, 8, 4, 6 give 8 at index 1 and 4 at index 2, so the counts are 2
  // and 1.
  struct Case {
    const char* name;
    int from, to;
    bool closeOnly;
    double highest, lowest;
    int sinceHighest, sinceLowest;
  };
  const std::vector<Case> cases = {
      {"one bar gives its high and low", 1, 1, false, 9, 3, 0, 0},
      {"one bar in close mode gives its close twice", 1, 1, true, 8, 8, 0, 0},
      {"earliest of two equal highs wins", 0, 3, false, 9, 2, 2, 1},
      {"closes only", 0, 3, true, 8, 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THighLowResult r;
    HighestLowest(d, c.from, c.to, r, c.closeOnly);
    EXPECT_EQ(r.Highest, c.highest);
    EXPECT_EQ(r.Lowest, c.lowest);
    EXPECT_EQ(r.BarsSinceHighest, c.sinceHighest);
    EXPECT_EQ(r.BarsSinceLowest, c.sinceLowest);
  }
}

TEST(MovingAverages, SeriesCases) {
  struct Case {
    const char* name;
    std::vector<float> source;
    std::function<void(const TOHLCData&, const float*, float*)> run;
    std::vector<float> expected;
  };
  // An SMA of n leaves indexes 0 to n - 1 at zero, although index n - 1 already has n values
  // behind it: the first result here is index 5, (2+3+4+5+6) / 5 = 4. A zero close still counts as
  // a bar, giving (2+3+0+5+6) / 5 = 16 / 5. The EMA starts at the first source value and uses 2 /
  // (n + 1), so n = 3 moves half the way: 0, 4, 6, 7. An explicit factor replaces that: with 0.1
  // the third value is 1 + 0.1 x (10 - 1) = 1.9.
  const std::vector<Case> cases = {
      {"SMA 5 starts at index 5 with bars 1-5",
       {1, 2, 3, 4, 5, 6, 7},
       [](const TOHLCData& d, const float* s, float* o) { CalcSMA(d, s, 5, o); },
       {0, 0, 0, 0, 0, 4, 5}},
      {"SMA keeps the divisor when a close is zero",
       {1, 2, 3, 0, 5, 6},
       [](const TOHLCData& d, const float* s, float* o) { CalcSMA(d, s, 5, o); },
       {0, 0, 0, 0, 0, 16.0f / 5}},
      {"SMA longer than the series stays zero",
       {1, 2, 3},
       [](const TOHLCData& d, const float* s, float* o) { CalcSMA(d, s, 5, o); },
       {0, 0, 0}},
      {"EMA of a constant is the constant",
       {7, 7, 7, 7},
       [](const TOHLCData& d, const float* s, float* o) { CalcEMA(d, s, 3, o); },
       {7, 7, 7, 7}},
      {"EMA 3 halves the distance each bar",
       {0, 8, 8, 8},
       [](const TOHLCData& d, const float* s, float* o) { CalcEMA(d, s, 3, o); },
       {0, 4, 6, 7}},
      {"EMA with an explicit factor",
       {0, 10, 10},
       [](const TOHLCData& d, const float* s, float* o) { CalcEMA(d, s, 3, o, 0.1L); },
       {0, 1, 1.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOHLCData d = MakeCloses(c.source);
    // Prefilled with -1 so that an expected 0 passes only if the function wrote it.
    std::vector<float> out(OHLCPoints, -1);
    c.run(d, d.Close.get(), out.data());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "index " << i;
  }
}

TEST(MovingAverages, VariablePeriodAndDynamicPeriods) {
  TOHLCData d = MakeCloses({10, 10, 10, 10});
  // Period 1 gives a factor of 2 / (1 + 1) = 1, which takes index 1 from 0 straight to 10. From
  // there the average equals the source, so the later periods have no distance left to close.
  std::vector<std::int32_t> periods = {0, 1, 0, 3};
  periods.resize(OHLCPoints);
  std::vector<float> out(OHLCPoints);
  VariablePeriodEMA(d, d.Close.get(), periods.data(), out.data());
  EXPECT_EQ(Series(d, out.data()), (std::vector<float>{0, 10, 10, 10}));  // starts from 0; p = 1 jumps fully

  std::vector<float> closes;
  for (int i = 0; i < 30; ++i) closes.push_back(i % 2 ? 12.0f : 8.0f);  // standard deviation 2
  TOHLCData z = MakeCloses(closes);
  // The -1 fill shows that the zeros are written, both in the warm-up and at index 30, which lies
  // one past the last of the 30 bars.
  std::vector<std::int32_t> dyn(OHLCPoints, -1);
  DynamicPeriods(z, 3, 4, dyn.data());
  EXPECT_EQ(dyn[15], 0);  // below factor + window + 9 = 16
  EXPECT_EQ(dyn[16], 6);  // 3 x 2
  EXPECT_EQ(dyn[29], 6);
  EXPECT_EQ(dyn[30], 0);
}

// In place (source = output) must give exactly what a separate output gives.
TEST(MovingAverages, InPlaceEqualsOutOfPlace) {
  std::vector<float> closes;
  // The drift is dropped on every seventh bar, which makes the series jagged, so that reading an
  // already overwritten value would change the result.
  for (int i = 0; i < 500; ++i) closes.push_back(static_cast<float>(50 + 10 * std::sin(i * 0.1) + (i % 7 == 0 ? 0 : i * 0.01)));
  // A zero close in the middle takes the averages through that case as well.
  closes[100] = 0;
  TOHLCData d = MakeCloses(closes);
  struct Case {
    const char* name;
    std::function<void(const float*, float*)> run;
  };
  const std::vector<Case> cases = {
      {"EMA", [&](const float* s, float* o) { CalcEMA(d, s, 14, o); }},
      {"EMA with factor", [&](const float* s, float* o) { CalcEMA(d, s, 0, o, 0.3L); }},
      {"SMA", [&](const float* s, float* o) { CalcSMA(d, s, 20, o); }},
      {"SMA of 1", [&](const float* s, float* o) { CalcSMA(d, s, 1, o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> apart(OHLCPoints);
    c.run(d.Close.get(), apart.data());
    // Copies all OHLCPoints values, not just the bars, so both runs start from identical input.
    // The SMA of 20 is the demanding case: it needs source values from up to 19 bars back, whose
    // places already hold output by then.
    std::vector<float> inPlace(d.Close.get(), d.Close.get() + OHLCPoints);
    c.run(inPlace.data(), inPlace.data());
    // Exact equality on purpose: both runs should do the same arithmetic, so even a rounding
    // difference counts as a failure.
    for (int i = 0; i <= d.Last; ++i) ASSERT_EQ(inPlace[i], apart[i]) << "index " << i;
  }
}

TEST(TrueRange, Cases) {
  TOHLCData d = MakeRecord({{1, 10, 11, 9, 10, 1},   // first bar: high - low
                            {2, 13, 14, 12, 13, 1},  // gap up: high - previous close
                            {3, 9, 10, 8, 9, 1},     // gap down: previous close - low
                            {4, 9, 12, 8, 10, 1}});  // inside: high - low
  const std::vector<long double> expected = {2, 4, 5, 4};
  for (int i = 0; i <= d.Last; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TrueRangeAt(d, i), expected[i]);
  }
  std::vector<float> atr(OHLCPoints);
  // Like the SMA, the average starts at index n and so leaves out bar 0, which has no previous
  // close: (4 + 5) / 2 and (5 + 4) / 2 both give 4.5.
  CalcATR(d, 2, atr.data());
  EXPECT_EQ(Series(d, atr.data()), (std::vector<float>{0, 0, 4.5f, 4.5f}));
}

TEST(Directional, DMIAndADX) {
  std::vector<Bar> bars;
  // Each bar sits one point above the last with a range of 2, so the upward movement is 1 and the
  // true range 2 on every bar after the first.
  for (int i = 0; i < 40; ++i) bars.push_back({1.0 + i, 10.0f + i, 11.0f + i, 9.0f + i, 10.0f + i, 100});
  TOHLCData d = MakeRecord(bars);
  TDMISeries s;
  CalcDMI(d, 5, s);
  // Below the period the true-range average is 0: values stay unscaled and ADX 0.
  EXPECT_EQ(s.ADX[0], 0);
  EXPECT_EQ(s.MinusDI[39], 0);  // lows only rise
  EXPECT_GT(s.PlusDI[39], 40);  // steady rise: +DI near 1 / 2 x 100 after smoothing
  EXPECT_LT(s.PlusDI[39], 50.0f);
  EXPECT_GT(s.ADX[39], 90);  // one-sided movement
  // The record itself is untouched.
  EXPECT_EQ(d.Close[39], 49);
}

TEST(ParabolicSAR, StartsLongAndAccelerates) {
  std::vector<Bar> bars;
  for (int i = 0; i < 15; ++i) bars.push_back({1.0 + i, 100.0f + i, 101.0f + i, 99.5f + i, 100.5f + i, 100});
  TOHLCData d = MakeRecord(bars);
  TSARSeries s;
  CalcParabolicSAR(d, s);
  EXPECT_FLOAT_EQ(s.SAR[0], 0.04f * 101);
  // From 0 the SAR climbs; it stays long while every bar is a new high, the factor growing
  // 0.02 per bar up to 0.2: SAR[i] = SAR[i-1] + af_i (H[i] - SAR[i-1]).
  long double sar = 0.04L * 101, af = 0.04L;
  for (int i = 1; i < 15; ++i) {
    SCOPED_TRACE(i);
    // The factor climbs from 0.04 and meets the 0.2 cap at about i = 8, so the 14 steps cover both
    // the growing and the capped stretch.
    af = std::min<long double>(af + 0.02L, 0.2L);
    sar = sar + af * ((101.0L + i) - sar);
    EXPECT_FLOAT_EQ(s.SAR[i], static_cast<float>(sar));
    EXPECT_EQ(s.SARLong[i], 1);
  }
  // Confirms that the loop really got as far as the cap.
  EXPECT_EQ(af, 0.2L);
}

TEST(ParabolicSAR, ReversesAtTheNextBar) {
  // Rising, then a bar whose low falls through the SAR.
  TOHLCData d = MakeRecord({{1, 10, 11, 9, 10, 1}, {2, 11, 12, 10, 11, 1}, {3, 5, 6, 1, 2, 1}, {4, 2, 3, 1.5f, 2, 1}});
  TSARSeries s;
  CalcParabolicSAR(d, s);
  EXPECT_EQ(s.SARLong[2], 1);  // the turn takes effect one bar later
  EXPECT_EQ(s.SARLong[3], 0);
  // Short restarts at the old extreme (12), the new low 1.5 lifts the factor to 0.04.
  EXPECT_FLOAT_EQ(s.SAR[3], static_cast<float>(12 + 0.04L * (1.5L - 12)));
}

TEST(Oscillators, PerBarCases) {
  // With 14 gains of 1 and no loss, the expected RSI of 100 - 100 / 15 corresponds to a ratio of
  // 14, as if the missing losses counted as 1.
  std::vector<float> rising;
  for (int i = 0; i < 20; ++i) rising.push_back(10.0f + i);
  TOHLCData up = MakeCloses(rising);
  TOHLCData flat = MakeCloses({5, 5, 5, 5, 5});
  // Rate of change is the old value over the current one, times 100: 10 / 20 gives 50, not 200.
  TOHLCData doubled = MakeCloses({10, 12, 15, 20});
  // A period counts the current bar, so momentum over 3 at index 4 looks back two bars: 12 - 11 =
  // 1. The stochastic there sees closes 11, 13, 12, hence (12 - 11) / (13 - 11) = 50%. RSI at
  // index 3 adds the changes +2, -1, +2.
  TOHLCData mixed = MakeCloses({10, 12, 11, 13, 12});
  // Bar 0 gives Williams %R (9 - 12) / (12 - 8) = -75% and a weighted price of (12 + 8 + 2 x 9) /
  // 4 = 9.5. The typical price of bar 2 is 35 / 3, which shows the rounding after scaling by
  // 10000.
  TOHLCData withBars = MakeRecord({{1, 10, 12, 8, 9, 100}, {2, 10, 14, 10, 14, 100}, {3, 12, 14, 10, 11, 200}});
  struct Case {
    const char* name;
    std::function<long double()> run;
    long double expected;
  };
  const std::vector<Case> cases = {
      {"RSI of unit rises over 14 stays below 100", [&] { return RSIAt(up, up.Close.get(), 14, 19); }, 100 - 100.0L / 15},
      {"RSI of a flat window is 0", [&] { return RSIAt(flat, flat.Close.get(), 3, 4); }, 0},
      {"RSI of gains 4 against losses 1", [&] { return RSIAt(mixed, mixed.Close.get(), 3, 3); }, 100 - 100.0L / 5},
      {"stochastic of a flat window is 100", [&] { return StochasticAt(flat, 3, 4); }, 100},
      {"stochastic at the window's low is 0", [&] { return StochasticAt(mixed, 2, 2); }, 0},
      {"stochastic in the middle", [&] { return StochasticAt(mixed, 3, 4); }, 50},
      {"Williams %R at the high is 0", [&] { return WilliamsRAt(withBars, 2, 1); }, 0},
      {"Williams %R of bar 0 alone", [&] { return WilliamsRAt(withBars, 2, 0); }, -75},
      {"Williams %R of a flat bar uses the 1/32 floor",
       [&] { return WilliamsRAt(MakeCloses({4, 4}), 2, 1); },
       0},
      {"momentum over 3 bars", [&] { return MomentumAt(mixed, mixed.Close.get(), 3, 4); }, 1},
      {"rate of change of a doubled series is 50", [&] { return RateOfChangeAt(doubled, doubled.Close.get(), 4, 3); }, 50},
      {"accumulation/distribution", [&] { return AccumDistAt(withBars, 0); }, -50},
      {"accumulation/distribution of a flat bar", [&] { return AccumDistAt(flat, 1); }, 0},
      {"demand index with zero volume is 0",
       [&] {
         // Close and ranges are ordinary here, so the zero volume alone must lead to 0, without an
         // EMathError.
         TOHLCData z = MakeRecord({{1, 10, 12, 8, 10, 0}, {2, 10, 12, 8, 11, 0}});
         return DemandIndexAt(z, 1, 1);
       },
       0},
      {"demand index below its period is 0", [&] { return DemandIndexAt(withBars, 5, 2); }, 0},
      {"demand index falling close is negative", [&] { return DemandIndexAt(withBars, 1, 2); },
       -(11.0L / 14) * (3 * 11.0L / 2)},
      {"ease of movement", [&] { return EaseOfMovementAt(withBars, 1); }, (12.0L - 10) / (100.0L / 4)},
      {"VHF of a straight rise: range 4 over 5 changes", [&] { return VHFAt(up, 5, 10); }, 0.8L},
      {"weighted price x 10000", [&] { return WeightedPriceAt(withBars, 0); }, 95000},
      {"median price x 10000", [&] { return MedianPriceAt(withBars, 0); }, 100000},
      {"typical price x 10000 rounds", [&] { return TypicalPriceAt(withBars, 2); }, 116667},
      {"standard deviation x 10000",
       [&] {
         // The mean is 5 and the squared deviations add up to 32; dividing by all 8 values gives a
         // deviation of 2. Dividing by 7 would not match.
         TOHLCData s = MakeCloses({2, 4, 4, 4, 5, 5, 7, 9});
         return StdDevOf(s, s.Close.get(), 0, 7);
       },
       20000},
      {"standard deviation of an empty range is 0", [&] { return StdDevOf(up, up.Close.get(), 5, 4); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long double v = c.run();
    EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.expected), 1e-9);
  }
}

// A period below 1 counts as 1, and bar 0 is read alone: nothing before index 0 (the sanitizer
// build would catch a read there).
TEST(Oscillators, PeriodBelowOneReadsOnlyBarsUpToI) {
  TOHLCData d = MakeRecord({{1, 10, 12, 8, 11, 100}, {2, 11, 13, 9, 12, 100}});
  for (int n : {0, -5}) {
    SCOPED_TRACE(n);
    // 100 is the flat-window answer: the stochastic compares closes only, and a window of one bar
    // has a single close. Williams %R uses high and low instead, hence (11 - 12) / 4 = -25% below.
    EXPECT_EQ(StochasticAt(d, n, 0), 100);
    EXPECT_EQ(RSIAt(d, d.Close.get(), n, 0), 0);
    EXPECT_EQ(WilliamsRAt(d, n, 0), -25);
    // Period 1 compares the bar with itself, so the momentum is 0 and the rate of change 100.
    EXPECT_EQ(MomentumAt(d, d.Close.get(), n, 1), 0);
    EXPECT_EQ(RateOfChangeAt(d, d.Close.get(), n, 1), 100);
    EXPECT_EQ(DemandIndexAt(d, n, 0), 0);
    EXPECT_EQ(VHFAt(d, n, 0), 0);
  }
  EXPECT_EQ(TrueRangeAt(d, 0), 4);
  EXPECT_EQ(EaseOfMovementAt(d, 0), 0);
}

TEST(Oscillators, DivisionErrors) {
  TOHLCData zeroClose = MakeCloses({10, 0});
  TOHLCData zeroVolume = MakeRecord({{1, 10, 12, 8, 10, 100}, {2, 10, 13, 9, 11, 0}});
  // Equal prices on both bars make every true range 0, leaving the demand index an average range
  // of 0 to divide by.
  TOHLCData flatRange = MakeRecord({{1, 10, 10, 10, 10, 100}, {2, 10, 10, 10, 10, 100}});
  // The prices are ordinary, so the throws that use this record come from the period alone; for
  // the EMA, n = -1 makes n + 1 zero in 2 / (n + 1).
  TOHLCData fine = MakeCloses({1, 2, 3});
  std::vector<float> out(OHLCPoints);
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"rate of change with a current value of 0", [&] { RateOfChangeAt(zeroClose, zeroClose.Close.get(), 2, 1); }},
      {"ease of movement with a volume of 0", [&] { EaseOfMovementAt(zeroVolume, 1); }},
      {"demand index with a zero average range", [&] { DemandIndexAt(flatRange, 1, 1); }},
      {"SMA with n = 0", [&] { CalcSMA(fine, fine.Close.get(), 0, out.data()); }},
      {"ATR with n = 0", [&] { CalcATR(fine, 0, out.data()); }},
      {"EMA with n = -1", [&] { CalcEMA(fine, fine.Close.get(), -1, out.data()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.run(), EMathError);
  }
  // The standard deviation catches its own failures.
  EXPECT_EQ(StdDevOf(fine, fine.Close.get(), 2, 0), 0);
}

}  // namespace
}  // namespace quorin
