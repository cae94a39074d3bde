/*
 * Checks how an operand, made of a series kind, a smoothing, a time selection and a custom number,
 * is written as text and turned into a value for one stock at one bar. OperandValue gives values
 * in ten-thousandths, so expectations are either multiplied by 10000 or passed through Scale.
 * Expected series come from the test bars or from the indicator routines run on the same cached
 * quote record. The later tests cover the two caches behind OperandValue, one for quote records
 * and one for computed series, then the single-number stock fields and the checks over several
 * stocks. Both caches are global, so what one call leaves there is seen by the next.
 */
#include "analysis/_stockdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "market_data/technical.h"
#include "tests/analysis/operand_fixture.h"

namespace quorin {
namespace {

using test::AAA;
using test::AAALast;
using test::BBB;
using test::BBBLast;
using test::CCC;
using test::DDD;

// Gives the tests the quote record itself, so that expected series can be computed beside the
// operand's own.
class OperandTest : public test::OperandDataTest {
 protected:
  TOHLCRecordPtr Record(std::uint16_t stock) { return GetCachedOHLCData(Daily(stock)); }
};

// ---- the record and its text ----

TEST(OperandText, WritesFieldsInOrderWithPlainNumbers) {
  // Pairs a number with the exact text it must have inside the written operand.
  struct Case {
    double number;
    const char* field;
  };
  // 0.000001 must not be written as 1e-06: the reader takes no exponent and would turn such a
  // field into 0.
  const std::vector<Case> cases = {
      {48.91, "48.91"}, {0.000001, "0.000001"}, {-2.5, "-2.5"}, {1234567.125, "1234567.125"}, {0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TOperand op = InitialOperand();
    op.SeriesKind = 0;
    op.Number = c.number;
    op.SmoothType = 1;
    op.SmoothPeriod = 20;
    op.TimeSelection = 2;
    op.X = 10;
    op.Y = 3;
    std::string text = WriteOperand(op);
    // The text order differs from the order of assignment above: smooth type, smooth period,
    // series kind, number, time selection, X, Y. Each field stands between & and $, so the first
    // case reads &1$&20$&0$&48.91$&2$&10$&3$.
    EXPECT_EQ(text, std::string("&1$&20$&0$&") + c.field + "$&2$&10$&3$");
    TOperand back = ReadOperand(text);
    EXPECT_EQ(double{back.Number}, double{c.number});
    EXPECT_EQ(back.SmoothType, 1);
    EXPECT_EQ(back.SmoothPeriod, 20);
    EXPECT_EQ(back.SeriesKind, 0);
    EXPECT_EQ(back.TimeSelection, 2);
    EXPECT_EQ(back.X, 10);
    EXPECT_EQ(back.Y, 3);
  }
}

// The starting operand is series kind 4 with no smoothing and time selection 0. Other tests change
// single fields of it, so a new default would alter their meaning too.
TEST(OperandText, InitialOperandIsTheClose) {
  TOperand op = InitialOperand();
  EXPECT_EQ(op.SeriesKind, 4);
  EXPECT_EQ(WriteOperand(op), "&0$&0$&4$&0$&0$&0$&0$");
}

// The number, X and Y are lenient: an unreadable or absent one reads as 0. The series kind and the
// time selection are strict, and a bad or missing one raises EConvertError.
TEST(OperandText, LenientAndStrictFields) {
  // Five fields are enough. The number is blank, and X and Y are left off altogether, so all three
  // read as 0.
  TOperand op = ReadOperand("&0$&0$&4$&$&1$");
  EXPECT_EQ(op.X, 0);
  EXPECT_EQ(op.Y, 0);
  EXPECT_EQ(double{op.Number}, double{0});
  EXPECT_EQ(double{ReadOperand("&0$&0$&0$&1e-6$&0$&x$&2$").Number}, double{0});  // a price reader takes no exponent
  EXPECT_EQ(ReadOperand("&0$&0$&0$&1e-6$&0$&x$&2$").X, 0);
  // The unreadable X before it does not stop the reading: Y still gets its 2.
  EXPECT_EQ(ReadOperand("&0$&0$&0$&1e-6$&0$&x$&2$").Y, 2);
  EXPECT_THROW(ReadOperand("&0$&0$&four$&1$&0$"), EConvertError);
  EXPECT_THROW(ReadOperand("&0$&0$&4$&1$"), EConvertError);  // no time selection
  EXPECT_THROW(ReadOperand(""), EConvertError);
}

// ---- series: prices ----

TEST_F(OperandTest, PriceSeriesAreTheBarsExactly) {
  const auto bars = test::AAABars();
  // The mixed prices are computed in long double and rounded once, after the scaling. Rounding to
  // float earlier could move the result by a whole ten-thousandth.
  auto weighted = [](const test::Bar& b) { return (2.0L * b.close + b.high + b.low) / 4; };
  auto median = [](const test::Bar& b) { return (static_cast<long double>(b.high) + b.low) / 2; };
  auto typical = [](const test::Bar& b) { return (static_cast<long double>(b.close) + b.high + b.low) / 3; };
  for (int i : {0, 1, 7, 20, AAALast}) {
    SCOPED_TRACE(i);
    const test::Bar& b = bars[static_cast<std::size_t>(i)];
    // Prices are rounded to whole ten-thousandths, so 48.91 becomes 489100. The comparison is
    // exact, with no tolerance.
    EXPECT_EQ(At(Op(1), AAA, i), std::nearbyint(b.open * 10000.0));
    EXPECT_EQ(At(Op(2), AAA, i), std::nearbyint(b.high * 10000.0));
    EXPECT_EQ(At(Op(3), AAA, i), std::nearbyint(b.low * 10000.0));
    EXPECT_EQ(At(Op(4), AAA, i), std::nearbyint(b.close * 10000.0));
    EXPECT_EQ(At(Op(5), AAA, i), std::nearbyint(static_cast<double>(weighted(b) * 10000)));
    EXPECT_EQ(At(Op(6), AAA, i), std::nearbyint(static_cast<double>(median(b) * 10000)));
    EXPECT_EQ(At(Op(7), AAA, i), std::nearbyint(static_cast<double>(typical(b) * 10000)));
    // Volume takes the same factor as the prices, which keeps every series kind on one scale.
    EXPECT_EQ(At(Op(8), AAA, i), b.volume * 10000.0);
  }
  EXPECT_EQ(At(Op(4), AAA, 0), 0);  // the zero close survives the loader at bar 0
}

// A custom number needs no record: it has a value even for CCC, which has no bars, and at position
// 1234.
TEST_F(OperandTest, CustomNumberIsScaledWithoutData) {
  EXPECT_EQ(OperandValue(Number(48.91), Daily(AAA), 0), 489100);
  EXPECT_EQ(OperandValue(Number(48.91), Daily(CCC), 1234), 489100);
  EXPECT_EQ(OperandValue(Number(-48.91), Daily(AAA), 0), -489100);
  // 0.000001 times 10000 is 0.01, which rounds to 0.
  EXPECT_EQ(OperandValue(Number(0.000001), Daily(AAA), 0), 0);  // below four decimals
  // No series was computed for any of these calls, so nothing entered the cache.
  EXPECT_EQ(IndicatorValueBuffer().Count(), 0);
}

TEST_F(OperandTest, SmoothedSeriesAreAveragesOfTheSeries) {
  // The averages are calculated on the cached record's closes, the same input the operand has.
  // That makes an exact comparison possible.
  TOHLCRecordPtr d = Record(AAA);
  std::vector<float> sma(OHLCPoints), ema(OHLCPoints);
  CalcSMA(*d, d->Close.get(), 3, sma.data());
  CalcEMA(*d, d->Close.get(), 4, ema.data());
  // Bar 2 is the first with three closes (bars 0 to 2) for the average of 3.
  for (int i : {2, 3, 17, AAALast}) {
    SCOPED_TRACE(i);
    // Op takes the series kind, the time selection, X, Y, the smooth type and the smooth period.
    // Smooth type 1 is the simple average and 2 the exponential one.
    EXPECT_EQ(At(Op(4, 0, 0, 0, 1, 3), AAA, i), Scale(sma[i]));
    EXPECT_EQ(At(Op(4, 0, 0, 0, 2, 4), AAA, i), Scale(ema[i]));
  }
  EXPECT_EQ(At(Op(4, 0, 0, 0, 1, 0), AAA, 5), 0);  // an average over no bars fails: 0
}

// ---- series: indicators from the routines ----

TEST_F(OperandTest, IndicatorSeriesMatchTheRoutines) {
  // These routines fill a whole series at once, so they run once here. The lambdas below hold
  // references to the results, which therefore have to outlive the case table.
  TOHLCRecordPtr a = Record(AAA);
  TOHLCRecordPtr b = Record(BBB);
  TDMISeries dmi;
  CalcDMI(*a, 5, dmi);
  std::vector<float> atr(OHLCPoints);
  CalcATR(*a, 4, atr.data());
  TSARSeries sar;
  CalcParabolicSAR(*a, sar);
  // Ties a series kind to the routine that must give the same value at a bar, and to the stock it
  // is compared on.
  struct Case {
    int kind;
    std::uint16_t stock;
    std::function<long double(const TOHLCData&, int)> value;
  };
  // The periods written here have to agree with those the series run with. Kind 13 is compared on
  // BBB because AAA closes at 0 on bar 0, and the rate of change would divide by it. Kinds 23, 25
  // and 26 are 0 until enough bars exist: five bars for kind 25 means bar 4 is its first.
  const std::vector<Case> cases = {
      {9, AAA, [](const TOHLCData& d, int i) { return StochasticAt(d, 5, i); }},
      {10, AAA, [](const TOHLCData& d, int i) { return WilliamsRAt(d, 6, i); }},
      {11, AAA, [](const TOHLCData& d, int i) { return RSIAt(d, d.Close.get(), 5, i); }},
      {12, AAA, [](const TOHLCData& d, int i) { return MomentumAt(d, d.Close.get(), 4, i); }},
      {13, BBB, [](const TOHLCData& d, int i) { return RateOfChangeAt(d, d.Close.get(), 4, i); }},
      {14, AAA, [](const TOHLCData& d, int i) { return RateOfChangeAt(d, d.Volume.get(), 3, i); }},
      {16, AAA, [](const TOHLCData& d, int i) { return AccumDistAt(d, i); }},
      {19, AAA, [](const TOHLCData& d, int i) { return DemandIndexAt(d, 3, i); }},
      {20, AAA, [&](const TOHLCData&, int i) { return static_cast<long double>(dmi.ADX[i]); }},
      {21, AAA, [&](const TOHLCData&, int i) { return static_cast<long double>(atr[i]); }},
      {23, AAA, [](const TOHLCData& d, int i) { return i < 1 ? 0.0L : EaseOfMovementAt(d, i); }},
      {25, AAA, [](const TOHLCData& d, int i) { return i < 4 ? 0.0L : StdDevOf(d, d.Close.get(), i - 4, i) / 10000; }},
      {26, AAA, [](const TOHLCData& d, int i) { return i < 5 ? 0.0L : VHFAt(d, 6, i); }},
      {29, AAA, [&](const TOHLCData&, int i) { return static_cast<long double>(sar.SAR[i]); }},
  };
  for (const Case& c : cases) {
    // Bar 3 lies before the first full window of kinds 25 and 26, so it checks their leading
    // zeros; bar 12 and the last bar lie well inside.
    for (int i : {3, 12, c.stock == AAA ? AAALast : BBBLast}) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + " bar " + std::to_string(i));
      const TOHLCData& d = c.stock == AAA ? *a : *b;
      EXPECT_EQ(At(Op(c.kind), c.stock, i), Scale(c.value(d, i)));
    }
  }
}

TEST_F(OperandTest, EaseOfMovementIsZeroAtTheFirstBar) {
  EXPECT_EQ(At(Op(23), AAA, 0), 0);
  // A failed series also reads as 0, so the zero at bar 0 proves little alone. A value at bar 2
  // shows that the series was really computed.
  EXPECT_NE(At(Op(23), AAA, 2), 0);
}

// ---- series: the kinds computed here ----

// Within a couple of ten-thousandths (or a relative 1e-6 for large values): the series is
// stored in floats.
void ExpectClose(double actual, long double expected) {
  double e = static_cast<double>(expected) * 10000;
  // The relative part takes over once the expected value passes 200. For 5 the scaled value is
  // 50000 and the tolerance stays 2; for 5000 it is 50000000 and the tolerance is 50.
  EXPECT_NEAR(actual, e, std::max(2.0, std::fabs(e) * 1e-6));
}

// BBB is used because both recurrences divide by bar values, and AAA has bars where a divisor is
// 0.
TEST_F(OperandTest, VolumeSeriesFollowTheirRecurrences) {
  const auto bars = test::BBBBars();
  std::vector<long double> obv(bars.size()), nvi(bars.size());
  obv[0] = 0;
  // The index grows by a share of itself, so it has to start at 1; from 0 it would stay 0 for
  // good.
  nvi[0] = 1;
  for (std::size_t i = 1; i < bars.size(); ++i) {
    const auto& x = bars[i];
    long double h = x.high, l = x.low, c = x.close;
    // The fraction runs from -1 for a close at the low to +1 for a close at the high, and weights
    // the bar's volume. Each step is cut to float because the next one builds on the stored value.
    obv[i] = static_cast<float>(obv[i - 1] + ((c - l) - (h - c)) / (h - l) * x.volume);
    // The index moves when volume falls or stays equal, and is carried over when volume rises.
    // From 1, a close going from 10 to 11 on lower volume gives 1.1.
    nvi[i] = x.volume <= bars[i - 1].volume
                 ? static_cast<float>(nvi[i - 1] + nvi[i - 1] * (c - bars[i - 1].close) / bars[i - 1].close)
                 : nvi[i - 1];
  }
  for (int i : {0, 9, 33, BBBLast}) {
    SCOPED_TRACE(i);
    ExpectClose(At(Op(15), BBB, i), obv[static_cast<std::size_t>(i)]);
    ExpectClose(At(Op(18), BBB, i), nvi[static_cast<std::size_t>(i)]);
  }
}

TEST_F(OperandTest, MoneyFlowOfRisingPricesIsUpOverTheFloor) {
  const auto bars = test::BBBBars();
  auto tp = [&](int j) {
    const auto& x = bars[static_cast<std::size_t>(j)];
    // Typical prices are rounded to whole ten-thousandths before they are weighted with volume,
    // hence the division by 10000 in the sum below.
    return std::nearbyint((static_cast<long double>(x.close) + x.high + x.low) / 3 * 10000);
  };
  for (int i : {2, 4, 30, BBBLast}) {
    SCOPED_TRACE(i);
    long double up = 0;
    // The window is four bars and the oldest needs a bar before it to compare with. Bar 4 is thus
    // the first with a value, over bars 1 to 4, and bar 2 must read 0.
    if (i >= 4)
      for (int j = i - 3; j <= i; ++j) up += tp(j) * bars[static_cast<std::size_t>(j)].volume / 10000;
    // With prices that only rise, the down flow is 0 and the floor of 0.03125 becomes the divisor,
    // which multiplies the up flow by 32.
    ExpectClose(At(Op(17), BBB, i), up / 0.03125L);
  }
}

TEST_F(OperandTest, ChannelMassVolatilityAndMACDMatchTheirDefinitions) {
  TOHLCRecordPtr rec = Record(BBB);
  const TOHLCData& d = *rec;
  const int last = BBBLast;
  std::vector<float> t(OHLCPoints), a(OHLCPoints), r(OHLCPoints), e1(OHLCPoints), e2(OHLCPoints), e(OHLCPoints);
  for (int i = 0; i <= last; ++i) {
    // The intermediate series are cut to float as well, since the averages read and write float
    // arrays.
    t[i] = static_cast<float>((static_cast<long double>(d.High[i]) + d.Low[i] + d.Close[i]) / 3);
    r[i] = d.High[i] - d.Low[i];
  }
  CalcSMA(d, t.data(), 5, a.data());
  CalcEMA(d, r.data(), 3, e1.data());  // mass index: EMA 3 twice
  CalcEMA(d, e1.data(), 3, e2.data());
  CalcSMA(d, r.data(), 3, e.data());   // volatility: SMA 3
  std::vector<float> fast(OHLCPoints), slow(OHLCPoints), m(OHLCPoints), g(OHLCPoints);
  CalcEMA(d, d.Close.get(), 3, fast.data());
  CalcEMA(d, d.Close.get(), 6, slow.data());
  // The difference of the averages starts at bar 50. Earlier elements of m keep their initial 0,
  // and the signal average g is taken over that same array.
  for (int i = 50; i <= last; ++i) m[i] = fast[i] - slow[i];
  CalcEMA(d, m.data(), 3, g.data());

  // Bar 3 lies before the first value of the channel and mass series, and bars 50 and 51 lie on
  // both sides of the first MACD value.
  for (int i : {3, 8, 50, 51, 55, last}) {
    SCOPED_TRACE(i);
    long double cci = 0;
    if (i >= 4) {
      long double dev = 0;
      // Each bar deviates from the average at its own position, not from the average at bar i. For
      // bar 8 that means the averages at bars 4 to 8.
      for (int k = 0; k < 5; ++k) dev += std::fabs(static_cast<long double>(t[i - k]) - a[i - k]);
      dev /= 5;
      // Five equal typical prices have no deviation, and the result is then 0 instead of a
      // division by zero.
      cci = dev != 0 ? (t[i] - static_cast<long double>(a[i])) / (0.015L * dev) : 0;
    }
    ExpectClose(At(Op(22), BBB, i), cci);
    long double mass = 0;
    // The mass is a sum of five ratios, so bar 4 is the first. The floor of 0.03125 keeps a range
    // average near zero from blowing up a ratio.
    if (i >= 4)
      for (int j = i - 4; j <= i; ++j) mass += static_cast<float>(e1[j] / std::max(0.03125L, static_cast<long double>(e2[j])));
    ExpectClose(At(Op(24), BBB, i), mass);
    // The older average is divided by the current one, so shrinking ranges give more than 100: an
    // average range of 2 three bars ago and 1 now gives 200.
    long double vol = i >= 3 ? e[i - 3] / std::max(0.03125L, static_cast<long double>(e[i])) * 100 : 0;
    ExpectClose(At(Op(27), BBB, i), vol);
    // Bar 50 already has a difference, but the first result is at bar 51.
    long double macd = i > 50 ? static_cast<long double>(m[i]) - g[i] : 0;
    ExpectClose(At(Op(28), BBB, i), macd);
  }
}

TEST_F(OperandTest, FailedSeriesGiveZeroAndAreNotCached) {
  // AAA: bar 7's high equals its low (On Balance Volume), bar 0 closes at 0 (the negative volume
  // index and the rate of change divide by it).
  for (int kind : {15, 18, 13}) {
    SCOPED_TRACE(kind);
    // A failed series gives 0 even at positions 5000 and -200, where a series that worked would
    // give OperandNoValue. The failure is therefore decided before the position is looked at.
    for (int position : {0, 1, 30, 5000, -200}) EXPECT_EQ(OperandValue(Op(kind), Daily(AAA), position), 0);
  }
  EXPECT_EQ(IndicatorValueBuffer().Count(), 0);
}

// ---- picking a bar ----

TEST_F(OperandTest, PositionsPickBars) {
  const auto bars = test::AAABars();
  auto close = [&](int i) { return std::nearbyint(bars[static_cast<std::size_t>(i)].close * 10000.0); };
  const TOperand c = Op(4);
  struct Case {
    const char* name;
    int position;
    double expected;
  };
  // Positions above 0 count from the first bar, so 1 means index 0. Zero and below count back from
  // the newest bar, so -1 means index Last - 1. Nothing is clamped here: a position one step
  // outside either end has no value.
  const std::vector<Case> cases = {
      {"0 is the newest bar", 0, close(AAALast)},
      {"Last + 1 is the newest bar", AAALast + 1, close(AAALast)},
      {"-1 is the bar before", -1, close(AAALast - 1)},
      {"1 is the first bar", 1, close(0)},
      {"-Last is the first bar", -AAALast, close(0)},
      {"past the newest bar", AAALast + 2, OperandNoValue},
      {"far past the data", 20000, OperandNoValue},
      {"before the first bar", -(AAALast + 1), OperandNoValue},
      {"far before", -2147483647, OperandNoValue},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(OperandValue(c, Daily(AAA), k.position), k.expected);
  }
}

TEST_F(OperandTest, TimeSelectionsStayInsideTheBars) {
  const auto bars = test::AAABars();
  auto close = [&](int i) { return std::nearbyint(bars[static_cast<std::size_t>(i)].close * 10000.0); };
  // Starting from close(from) means that a window whose end lies before its start yields its
  // starting bar alone.
  auto highest = [&](int from, int to) {
    double h = close(from);
    for (int i = from; i <= to; ++i) h = std::max(h, close(i));
    return h;
  };
  auto lowest = [&](int from, int to) {
    double l = close(from);
    for (int i = from; i <= to; ++i) l = std::min(l, close(i));
    return l;
  };
  struct Case {
    const char* name;
    TOperand op;
    int position;
    double expected;
  };
  const int L = AAALast;
  // Time selection 1 goes X bars back from the picked bar: position 10 is index 9, and X = -2
  // leads to index 11. Selections 2 and 3 take the highest and lowest from bar - X to bar - Y,
  // both ends included, so X = 10 and Y = 0 span 11 bars. Window ends are clamped to the data, but
  // a window starting past the newest bar has no value, nor has a picked bar that is itself
  // outside.
  const std::vector<Case> cases = {
      {"3 bars ago", Op(4, 1, 3), 0, close(L - 3)},
      {"Last bars ago is the first bar", Op(4, 1, L), 0, close(0)},
      {"before the first bar", Op(4, 1, L + 1), 0, OperandNoValue},
      {"a negative count reads past the newest bar", Op(4, 1, -1), 0, OperandNoValue},
      {"a negative count inside the data", Op(4, 1, -2), 10, close(11)},
      {"highest of the last 11 bars", Op(4, 2, 10, 0), 0, highest(L - 10, L)},
      {"lowest of the last 11 bars", Op(4, 3, 10, 0), 0, lowest(L - 10, L)},
      {"X 0 Y 10 is the bar itself", Op(4, 2, 0, 10), 0, close(L)},
      {"a start before the first bar is raised to 0", Op(4, 3, 100, 30), 0, lowest(0, L - 30)},
      {"an end past the newest bar is lowered to Last", Op(4, 2, 2, -5), -3, highest(L - 5, L)},
      {"a window starting past Last", Op(4, 2, -1, -4), 0, OperandNoValue},
      {"a window starting past Last from a bar inside", Op(4, 3, -6, -8), -3, OperandNoValue},
      {"a window before the first bar is the first bar", Op(4, 2, 60, 50), 0, close(0)},
      {"the bar itself outside the data", Op(4, 2, 10, 0), L + 2, OperandNoValue},
      {"time selection 4", Op(4, 4), 0, OperandNoValue},
      {"series kind 30", Op(30), 0, OperandNoValue},
      {"series kind -1", Op(-1), 0, OperandNoValue},
      {"custom number with time selection 7", [] { TOperand o = Number(1); o.TimeSelection = 7; return o; }(), 0,
       OperandNoValue},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(OperandValue(k.op, Daily(AAA), k.position), k.expected);
  }
}

TEST_F(OperandTest, RecordsWithoutBarsOrWithOneBarHaveNoValueOutside) {
  // Without bars, not even position 0 or 1 can be resolved.
  for (int position : {0, 1, -1}) EXPECT_EQ(OperandValue(Op(4), Daily(CCC), position), OperandNoValue);
  EXPECT_EQ(OperandValue(Op(4), Daily(DDD), 0), 55000);
  // With a single bar, positions 0 and 1 meet on index 0, while -1 and 2 fall just outside.
  EXPECT_EQ(OperandValue(Op(4), Daily(DDD), 1), 55000);
  EXPECT_EQ(OperandValue(Op(4), Daily(DDD), -1), OperandNoValue);
  EXPECT_EQ(OperandValue(Op(4), Daily(DDD), 2), OperandNoValue);
  EXPECT_EQ(OperandValue(Op(4, 1, 1), Daily(DDD), 0), OperandNoValue);
  // A reference outside the database reads as a stock without data.
  EXPECT_EQ(OperandValue(Op(4), {9999, 9, -1}, 0), OperandNoValue);
  EXPECT_EQ(OperandValue(Op(4), {AAA, 12, -1}, 0), OperandNoValue);
}

TEST(OperandWindowRange, ClampsToTheBars) {
  const float s[6] = {5, 1, 9, 3, 7, 2};
  struct Case {
    int from, to, last;
    bool valid;
    double lowest, highest;
  };
  // Both ends are raised to 0, and the end is lowered to last: 3..99 with last = 4 covers the
  // values 3 and 7. An end before the start leaves the start alone, so 4..1 gives 7 twice. A start
  // past last is invalid.
  const std::vector<Case> cases = {
      {0, 5, 5, true, 1, 9}, {-3, 2, 5, true, 1, 9}, {3, 99, 4, true, 3, 7},
      {4, 1, 5, true, 7, 7}, {5, 5, 4, false, 0, 0},  {-5, -2, 5, true, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    TWindowRange r = OperandWindowRange(s, c.from, c.to, c.last);
    EXPECT_EQ(r.Valid, c.valid);
    // Lowest and Highest are compared just for valid ranges; an invalid one makes no promise about
    // them here.
    if (!c.valid) continue;
    EXPECT_EQ(r.Lowest, c.lowest);
    EXPECT_EQ(r.Highest, c.highest);
  }
}

// ---- the cache ----

TEST_F(OperandTest, ARepeatedOperandIsComputedOnce) {
  TIndicatorValueBuffer& cache = IndicatorValueBuffer();
  // The counter runs on across calls, so the test compares differences from this starting point.
  const std::int64_t before = cache.ComputedSeries();
  const double first = OperandValue(Op(11), Daily(AAA), 0);
  for (int p = -20; p <= 0; ++p) OperandValue(Op(11), Daily(AAA), p);
  EXPECT_EQ(OperandValue(Op(11), Daily(AAA), 0), first);
  // Twenty-three calls at 21 different positions made one computation: the position picks from the
  // finished series and is no part of its identity.
  EXPECT_EQ(cache.ComputedSeries() - before, 1);
  EXPECT_EQ(cache.Count(), 1);
  // Another smoothing, time selection or stock: the time selection shares the series.
  OperandValue(Op(11, 2, 5, 0), Daily(AAA), 0);
  EXPECT_EQ(cache.ComputedSeries() - before, 1);
  OperandValue(Op(11, 0, 0, 0, 1, 3), Daily(AAA), 0);
  OperandValue(Op(11), Daily(BBB), 0);
  // One plain series, one smoothed by 3 bars and one for BBB make three: smoothing and stock both
  // tell cached series apart.
  EXPECT_EQ(cache.ComputedSeries() - before, 3);
  EXPECT_EQ(cache.Count(), 3);
}

TEST_F(OperandTest, NewDataDropBothCachesOfTheStock) {
  const double old = OperandValue(Op(4), Daily(AAA), 0);
  OperandValue(Op(2), Daily(AAA), 0);
  OperandValue(Op(4), Daily(BBB), 0);
  // Two series for AAA and one for BBB. The count of 1 after the drop depends on this start.
  ASSERT_EQ(IndicatorValueBuffer().Count(), 3);
  auto bars = test::AAABars();
  bars.back().close = 77;
  WriteQuotes(AAA, 9, bars);
  EXPECT_EQ(OperandValue(Op(4), Daily(AAA), 0), old);  // the cached series stays valid until dropped
  ASSERT_GE(OHLCCache().Find(Daily(AAA)), 0);
  DropCachedSeries(Daily(AAA));
  EXPECT_EQ(IndicatorValueBuffer().Count(), 1);  // both series of the stock went
  EXPECT_EQ(OHLCCache().Find(Daily(AAA)), -1);   // and its quote record
  EXPECT_GE(OHLCCache().Find(Daily(BBB)), 0);
  // With the series and the record both gone, the value has to come from the rewritten file: 77
  // times 10000. Dropping the series alone would not be enough while the old record was still
  // cached.
  EXPECT_EQ(OperandValue(Op(4), Daily(AAA), 0), 770000);
}

// Builds a daily cache entry with a zeroed series of full length, owned by the shared pointer. The
// stock number serves as a label that shows which entry sits in which slot.
TCachedSeries Entry(int stock, int kind) {
  TCachedSeries e;
  e.Key = {static_cast<std::uint16_t>(stock), 9, -1};
  e.SeriesKind = kind;
  e.Values = std::shared_ptr<const float[]>(new float[OHLCPoints]());
  return e;
}

TEST(SeriesCache, TheFirstEntryStaysAndTheOthersTakeTurns) {
  TIndicatorValueBuffer cache;
  for (int k = 1; k <= 10; ++k) cache.AddCachedSeries(Entry(k, 4));
  ASSERT_EQ(cache.Count(), 10);
  // The cache is full at ten, so these entries overwrite slots 1, 2 and 3 and the count stays the
  // same. ReplacePos names the slot written last, not the next one.
  for (int k = 11; k <= 13; ++k) cache.AddCachedSeries(Entry(k, 4));
  EXPECT_EQ(cache.Entry(0).Key.Stock, 1);
  EXPECT_EQ(cache.Entry(1).Key.Stock, 11);
  EXPECT_EQ(cache.Entry(2).Key.Stock, 12);
  EXPECT_EQ(cache.Entry(3).Key.Stock, 13);
  EXPECT_EQ(cache.Entry(4).Key.Stock, 5);
  EXPECT_EQ(cache.ReplacePos(), 3);
  for (int k = 14; k <= 20; ++k) cache.AddCachedSeries(Entry(k, 4));  // slots 4..9 and back to 1
  EXPECT_EQ(cache.Entry(9).Key.Stock, 19);
  EXPECT_EQ(cache.Entry(1).Key.Stock, 20);
  EXPECT_EQ(cache.Entry(0).Key.Stock, 1);
}

TEST(SeriesCache, FindKeepsItsPlaceAndDeleteMovesDown) {
  TIndicatorValueBuffer cache;
  EXPECT_EQ(cache.FindCachedSeries(Entry(1, 4)), -1);
  for (int k = 1; k <= 4; ++k) cache.AddCachedSeries(Entry(k, 4));
  // Stock 2 now has entries of two series kinds, in slots 1 and 4, which the deletions below tell
  // apart.
  cache.AddCachedSeries(Entry(2, 9));
  EXPECT_EQ(cache.FindCachedSeries(Entry(3, 4)), 2);
  EXPECT_EQ(cache.SearchPos(), 2);
  // The search starts from the last hit, slot 2, runs to the end and goes on at slot 0. A failed
  // search leaves that place unchanged.
  EXPECT_EQ(cache.FindCachedSeries(Entry(1, 4)), 0);  // found after wrapping
  EXPECT_EQ(cache.FindCachedSeries(Entry(7, 4)), -1);
  EXPECT_EQ(cache.SearchPos(), 0);  // back where it started
  TCachedSeries smoothed = Entry(2, 4);
  // Same stock and series kind as slot 1, but the different smooth type is enough to miss.
  smoothed.SmoothType = 1;
  EXPECT_EQ(cache.FindCachedSeries(smoothed), -1);
  cache.DeleteCachedSeries(1);
  EXPECT_EQ(cache.Count(), 4);
  EXPECT_EQ(cache.Entry(1).Key.Stock, 3);
  // The 9 in this key is the timeframe. The drop goes by key whatever the series kind, and removes
  // the one entry stock 2 has left.
  cache.DropCachedSeries({2, 9, -1});
  EXPECT_EQ(cache.Count(), 3);
  cache.ClearSeriesCache();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.ReplacePos(), 0);
  EXPECT_EQ(cache.SearchPos(), 0);
}

TEST_F(OperandTest, SeriesCacheServesThreadsTheSameValues) {
  // Twelve kinds are more than the ten slots hold, so the threads keep replacing entries while
  // others are reading.
  const std::vector<int> kinds = {4, 9, 11, 20, 21, 22, 24, 26, 28, 29, 12, 10};
  std::vector<double> expected;
  for (int kind : kinds) expected.push_back(OperandValue(Op(kind), Daily(BBB), -2));
  // Without this the threads would find series left by the loop above instead of computing them at
  // the same time.
  ClearSeriesCache();
  // Each thread counts in its own element and the totals are read after the joins, so no lock is
  // needed.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < kinds.size(); ++k)
          if (OperandValue(Op(kinds[k]), Daily(BBB), -2) != expected[k]) ++mismatches[static_cast<std::size_t>(t)];
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
  EXPECT_LE(IndicatorValueBuffer().Count(), TIndicatorValueBuffer::Capacity);
}

// ---- stock fields ----

TEST_F(OperandTest, StockFieldsComeFromTheDatabaseAndTheQuote) {
  db_->LastBar[BBB] = test::PriceBar(45100, 10, 12, 9, 11, 5000);
  db_->PreviousBar[BBB] = test::PriceBar(45099, 9, 10, 8, 10, 4000);
  db_->AverageVolume[BBB] = 3000;
  db_->AverageClose[BBB] = 10.5f;
  db_->RSIValue[BBB] = 61;
  db_->StochasticValue[BBB] = 42;
  db_->High200[BBB] = 15;
  db_->Low200[BBB] = 7;
  TQuoteRecord q{};
  q.Valid = 1;
  q.Last = 11.5f;
  q.LastSize = 300;
  q.Bid = 11.25f;
  q.Ask = 11.75f;
  q.BidSize = 10;
  q.AskSize = 20;
  q.BidDirection = -1;
  q.Volume = 123456;
  q.Time = 45101.5;
  q.High = 12.5f;
  q.Low = 10.5f;
  q.Open = 11;
  q.PrevClose = 10;
  struct Case {
    int field;
    double expected;
  };
  // Fields 4 to 11 come from the daily bars: 10 is the change 11 - 10 and 11 the ratio 11 / 10.
  // Fields 12 to 17 are the database's stored figures. From 18 on the quote is read, with 29 as
  // 11.5 - 10 and 30 as 11.5 / 10. Numbers outside the known fields give FieldNoValue.
  const std::vector<Case> cases = {
      {4, 11},  {5, 10},    {6, 12},     {7, 9},      {8, 5000},   {9, 45100}, {10, 1},     {11, 1.1},
      {12, 3000}, {13, 10.5}, {14, 61},  {15, 42},    {16, 15},    {17, 7},    {18, 11.5},  {19, 300},
      {20, 11.25}, {21, 11.75}, {22, 10}, {23, 20},   {24, -1},    {25, 123456}, {26, 45101.5}, {27, 12.5},
      {28, 10.5}, {29, 1.5},  {30, 1.15}, {31, FieldNoValue}, {37, FieldNoValue}, {3, FieldNoValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TFieldRequest rq{&q, static_cast<std::uint8_t>(c.field), 0, BBB};
    EXPECT_DOUBLE_EQ(StockFieldValue(rq), c.expected);
  }
  // Without a previous close the database's last bar is the reference.
  q.PrevClose = 0;
  // The reference is now the last bar's close of 11, and 11.5 - 11 leaves 0.5.
  EXPECT_DOUBLE_EQ(StockFieldValue({&q, 29, 0, BBB}), 0.5);
  // An invalid quote has no live fields.
  q.Valid = 0;
  EXPECT_EQ(StockFieldValue({&q, 20, 0, BBB}), FieldNoValue);
  // Daily fields do not depend on the quote and keep their value when it is invalid.
  EXPECT_EQ(StockFieldValue({&q, 4, 0, BBB}), 11);
  EXPECT_EQ(StockFieldValue({nullptr, 18, 0, BBB}), FieldNoValue);  // no quotes buffer
  // Field 255 returns the number carried in the request itself.
  EXPECT_EQ(StockFieldValue({&q, 255, 3.25, BBB}), 3.25);
  EXPECT_EQ(StockFieldValue({&q, 4, 0, 500}), FieldNoValue);  // outside the database
}

TEST_F(OperandTest, StockFieldsReadTheQuotesBufferWithoutAQuote) {
  TQuotesBuffer quotes;
  // A request without a quote falls back on this global buffer. It points to a local object here,
  // so it has to be reset before the test ends.
  QuotesBuffer = &quotes;
  TQuoteRecord q{};
  q.Valid = 1;
  q.Last = 21;
  q.Time = 45101.5;
  TIntradayBuffer out;
  quotes.AddQuote(BBB, q, out);
  EXPECT_EQ(StockFieldValue({nullptr, 18, 0, BBB}), 21);
  EXPECT_EQ(StockFieldValue({nullptr, 18, 0, AAA}), FieldNoValue);
  QuotesBuffer = nullptr;
}

// ---- several stocks ----

TEST_F(OperandTest, DataPresenceAndCommonDates) {
  TStockDataList list;
  AddStockDataRef(list, Daily(AAA));
  AddStockDataRef(list, Daily(BBB));
  EXPECT_TRUE(AllDataPresent(list));
  // The common range is the overlap: the latest first date and the earliest last date among the
  // records.
  TDateRange r = CommonDateRange(list);
  EXPECT_EQ(r.First, 45000);
  EXPECT_EQ(r.Last, 45000 + AAALast);
  AddStockDataRef(list, Daily(CCC));
  EXPECT_FALSE(AllDataPresent(list));
  // One stock without bars leaves no overlap, which is reported as 0 to 0.
  r = CommonDateRange(list);
  EXPECT_EQ(r.First, 0);
  EXPECT_EQ(r.Last, 0);
  // With no stock in the list there is none that lacks data, so the answer is true.
  EXPECT_TRUE(AllDataPresent(TStockDataList{}));
}

}  // namespace
}  // namespace quorin
