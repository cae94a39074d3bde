// The one-pass series routines against the routines they replace, kept here as they were: the
// exponential average stepping in long double, and the RSI, stochastic, Williams %R, VHF and
// demand index computed bar by bar over their whole window.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "market_data/checkedmath.h"
#include "market_data/technical.h"
#include "tests/market_data/ohlc_fixture.h"

namespace quorin {
namespace {

using LD = long double;

// ---- the routines as they were ----

void ReferenceEMA(const float* s, int last, int n, float* out) {
  // The period is widened before 1 is added, so the sum cannot overflow an int. A period of 1
  // gives k = 1, and each output is then the input itself; a period of 14 gives 2/15.
  LD k = CheckedDiv<LD>(2, static_cast<LD>(n) + 1);
  LD prev = s[0];
  out[0] = s[0];
  for (int i = 1; i <= last; ++i) {
    LD v = prev + (s[i] - prev) * k;
    out[i] = static_cast<float>(v);
    // The next step starts from the rounded float, not from the wider v. Carrying v on would keep
    // digits that the stored series has lost, and later bars could differ in their last bit.
    prev = out[i];
  }
}

// Sums the last n changes ending at bar i. The window is cut at bar 1 because each change reads
// the bar before it; at bar 0 the loop is empty, rs is 0 and the result is 0.
LD ReferenceRSIAt(const float* s, int n, int i) {
  n = EffectivePeriod(n);
  LD gains = 0, losses = 0;
  for (int j = std::max(i - n + 1, 1); j <= i; ++j) {
    LD change = static_cast<LD>(s[j]) - s[j - 1];
    // A change that is not a number fails this comparison and lands in losses, which makes the
    // result not a number as well.
    if (change > 0) gains += change;
    else losses -= change;
  }
  // Without losses the gains themselves serve as the ratio, so a purely rising window does not
  // reach 100: gains of 4 give 100 - 100 / 5 = 80.
  LD rs = losses == 0 ? gains : gains / losses;
  return 100 - 100 / (1 + rs);
}

LD ReferenceStochasticAt(const float* c, int n, int i) {
  n = EffectivePeriod(n);
  int start = std::max(i - n + 1, 0);
  // Seeding from the first close decides how a NaN behaves: as the first value it sticks, because
  // later comparisons with it are false, while further on in the window it is passed over.
  LD lo = c[start], hi = c[start];
  for (int j = start; j <= i; ++j) {
    lo = std::min<LD>(lo, c[j]);
    hi = std::max<LD>(hi, c[j]);
  }
  // This must come before the test against the low: in a flat window the close equals both
  // extremes and the answer is 100, not 0. It also keeps the division below from having a zero
  // range.
  if (hi == lo) return 100;
  // Answering 0 directly matters when the low and the close are both minus infinity, where the
  // subtraction below would give NaN. For an ordinary window of 10, 12, 11 the formula gives (11 -
  // 10) / 2 * 100 = 50.
  if (lo == c[i]) return 0;
  return (c[i] - lo) / (hi - lo) * 100;
}

// A record without highs falls back to its closes. The pointer still belongs to the record and
// must not outlive it.
const float* HighsOf(const TOHLCData& d) { return d.High ? d.High.get() : d.Close.get(); }
const float* LowsOf(const TOHLCData& d) { return d.Low ? d.Low.get() : d.Close.get(); }

// The extremes as HighestLowest takes them: from the first value of the range on.
void ReferenceRange(const float* hs, const float* ls, int from, int to, double& highest, double& lowest) {
  highest = hs[from], lowest = ls[from];
  for (int j = from; j <= to; ++j) {
    if (hs[j] > highest) highest = hs[j];
    if (ls[j] < lowest) lowest = ls[j];
  }
}

LD ReferenceWilliamsRAt(const TOHLCData& d, int n, int i) {
  n = EffectivePeriod(n);
  double hi, lo;
  ReferenceRange(HighsOf(d), LowsOf(d), std::max(i - n + 1, 0), i, hi, lo);
  // The range is held at 1/32 or more, so a window without movement does not divide by zero. With
  // a high of 12, a low of 8 and a close of 11 the result is 1 / 4 * -100 = -25.
  return (hi - static_cast<LD>(d.Close[i])) / std::max<LD>(hi - lo, 1.0L / 32) * -100;
}

LD ReferenceVHFAt(const TOHLCData& d, int n, int i) {
  n = EffectivePeriod(n);
  LD sum = 0;
  // The n changes reach back to bar i - n, one bar further than the range below, which covers n
  // closes. For closes 10, 12, 11 and n = 2, the sum is 2 + 1 = 3, the range is 12 - 11 = 1 and
  // the result is 1/3.
  for (int j = std::max(i - n + 1, 1); j <= i; ++j) sum += std::fabs(static_cast<LD>(d.Close[j]) - d.Close[j - 1]);
  double hi, lo;
  ReferenceRange(d.Close.get(), d.Close.get(), std::max(i - n + 1, 0), i, hi, lo);
  return std::fabs(static_cast<LD>(hi) - lo) / std::max<LD>(sum, 1.0L / 32);
}

LD ReferenceDemandIndexAt(const TOHLCData& d, int n, int i) {
  n = EffectivePeriod(n);
  // The first two-bar range of the window reads bar i - n, so bar n is the earliest with enough
  // history.
  if (i < n) return 0;
  const float* h = HighsOf(d);
  const float* l = LowsOf(d);
  const float* c = d.Close.get();
  LD sum = 0;
  for (int j = i - n + 1; j <= i; ++j) sum += (static_cast<LD>(std::max(h[j - 1], h[j])) - std::min(l[j - 1], l[j])) / 2;
  LD average = sum / n;
  // The divisions by the average range and by the previous close come before the volume test, so a
  // bar without volume can still fail on them. Moving that test up would change the bar at which
  // the series ends.
  LD k = CheckedDiv<LD>(3 * static_cast<LD>(c[i]), average);
  LD p = CheckedDiv<LD>(c[i], c[i - 1]) * k;
  LD volume = d.Volume[i];
  if (volume == 0) return 0;
  LD selling = CheckedDiv<LD>(volume, p);
  // A quotient of zero is replaced because the division that follows is unchecked.
  if (selling == 0) selling = 1e-11L;
  LD pressure = volume / selling;
  // An unchanged close counts as a fall. Closes of 10 then 11 with an average range of 0.5 give k
  // = 66 and p = 72.6, so the pressure is about 72.6 and positive.
  return c[i] > c[i - 1] ? pressure : -pressure;
}

// ---- series ----

// A daily random walk of closes: steps of up to 2 % either way, rounded to cents, as prices are.
std::vector<float> RandomWalk(unsigned seed, int count, double start) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> step(-0.02, 0.02);
  std::vector<float> v;
  double price = start;
  for (int i = 0; i < count; ++i) {
    // The unrounded price is carried to the next step and only the stored value is rounded. The
    // floor of one cent keeps the walk from reaching 0.
    price = std::max(0.01, price * (1 + step(random)));
    v.push_back(static_cast<float>(std::round(price * 100) / 100));
  }
  return v;
}

// Volumes: whole numbers between 1,000 and 10,000,000.
std::vector<float> Volumes(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> v(1000, 10000000);
  std::vector<float> out;
  // Whole numbers up to 10,000,000 lie below 2^24, so the float holds them exactly.
  for (int i = 0; i < count; ++i) out.push_back(static_cast<float>(v(random)));
  return out;
}

// Values the routines were never meant for: huge and tiny values side by side, a lone spike,
// powers of two, zeros, infinities and values that are no number.
std::vector<float> Adversarial(unsigned seed, int count) {
  std::mt19937 random(seed);
  const float specials[] = {0.0f, -0.0f, 1e30f, -1e30f, 1e-30f, 3.4e38f, 1.0f, 2.0f, 0.5f, 1e-45f};
  // Picks 0 to 9 choose a special value and 10 to 12 a random one, so about ten in thirteen values
  // are special.
  std::uniform_int_distribution<int> pick(0, 12);
  std::uniform_real_distribution<float> any(-1000, 1000);
  std::vector<float> v;
  for (int i = 0; i < count; ++i) {
    const int k = pick(random);
    v.push_back(k < 10 ? specials[k] : any(random));
  }
  return v;
}

// Works on its own copy. The input needs at least 81 values for the last index to fit; with 1000
// values the bars changed are 333, 500 and 540, so a window of 50 can hold both infinities while
// one of 20 cannot.
std::vector<float> WithNonNumbers(std::vector<float> v) {
  v[v.size() / 3] = std::numeric_limits<float>::quiet_NaN();
  v[v.size() / 2] = std::numeric_limits<float>::infinity();
  v[v.size() / 2 + 40] = -std::numeric_limits<float>::infinity();
  return v;
}

// Closes with highs and lows around them (a spread that varies with the bar) and whole volumes,
// as bars have; every 97th volume is 0.
TOHLCData Record(const std::vector<float>& closes) {
  TOHLCData d = test::MakeCloses(closes);
  for (int i = 0; i <= d.Last; ++i) {
    const float c = d.Close[i];
    // The spread runs from 0 to 3 % of the close over seven bars, so each seventh bar has high,
    // low and close equal. At the widest, a close of 100 gets a high of 103 and a low of 95.5. The
    // absolute value keeps the high above the low for negative closes.
    const float spread = std::fabs(c) * static_cast<float>(i % 7) / 200;
    d.High[i] = c + spread;
    d.Low[i] = c - spread * 1.5f;
    d.Volume[i] = i % 97 == 0 ? 0.0f : static_cast<float>(1000 + (i * 7919) % 900000);
  }
  return d;
}

// Comparing bits tells 0.0 from -0.0, which == would call equal, and lets NaNs match whatever
// their payload.
bool SameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

struct SeriesCase {
  std::string name;
  std::vector<float> values;
};

std::vector<SeriesCase> PriceLike() {
  std::vector<SeriesCase> cases;
  for (unsigned seed : {1u, 2u, 3u}) {
    cases.push_back({"walk from 50, seed " + std::to_string(seed), RandomWalk(seed, OHLCPoints, 50)});
    cases.push_back({"penny walk, seed " + std::to_string(seed), RandomWalk(seed + 10, 3000, 0.8)});
    cases.push_back({"walk from 3000, seed " + std::to_string(seed), RandomWalk(seed + 20, 3000, 3000)});
    cases.push_back({"volumes, seed " + std::to_string(seed), Volumes(seed, 3000)});
  }
  // Closes that stand still reach the branches for no losses and for equal extremes, and the 1/32
  // floor in the VHF.
  cases.push_back({"flat", std::vector<float>(200, 12.5f)});
  return cases;
}

std::vector<SeriesCase> Hostile() {
  std::vector<SeriesCase> cases;
  for (unsigned seed : {4u, 5u}) cases.push_back({"mixed magnitudes, seed " + std::to_string(seed), Adversarial(seed, 2000)});
  cases.push_back({"walk with a number missing and infinities", WithNonNumbers(RandomWalk(6, 1000, 50))});
  std::vector<float> zero = RandomWalk(8, 600, 30);
  zero[400] = 0;  // a price of 0: divisions by it fail
  cases.push_back({"walk with a close of 0", zero});
  std::vector<float> spike = RandomWalk(7, 500, 20);
  // A spike this large swallows ordinary prices in a running sum: 20 + 1e30 - 1e30 comes back as
  // 0, not 20. Bars after the spike has left the window therefore test whether its effect is
  // really gone.
  spike[250] = 1e30f;
  cases.push_back({"walk with a spike", spike});
  return cases;
}

// Every float of the new routine is the old routine's (numbers that are no number alike).
void ExpectSameSeries(const std::vector<float>& expected, const std::vector<float>& actual, int from, int last) {
  // Differences are counted and only the first is named, so a bad series yields one failure
  // instead of thousands.
  int differing = 0, first = -1;
  for (int i = from; i <= last; ++i)
    if (!SameFloat(expected[static_cast<std::size_t>(i)], actual[static_cast<std::size_t>(i)])) {
      if (first < 0) first = i;
      ++differing;
    }
  EXPECT_EQ(differing, 0) << "first at bar " << first << ": " << expected[static_cast<std::size_t>(std::max(first, 0))]
                          << " against " << actual[static_cast<std::size_t>(std::max(first, 0))];
}

TEST(TechnicalSeries, OnePassGivesTheFloatsOfTheOldRoutines) {
  std::vector<SeriesCase> cases = PriceLike();
  for (SeriesCase& c : Hostile()) cases.push_back(std::move(c));
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TOHLCData d = Record(c.values);
    const int last = d.Last;
    const float* s = d.Close.get();
    for (int n : {1, 2, 14, 20, 50}) {
      SCOPED_TRACE(n);
      // Both buffers start at -7 to mark bars nobody wrote. Comparing up to OHLCMaxIndex then also
      // catches a write before the start bar or after the last one.
      std::vector<float> expected(OHLCPoints, -7.0f), actual(OHLCPoints, -7.0f);
      ReferenceEMA(s, last, n, expected.data());
      CalcEMA(d, s, n, actual.data());
      ExpectSameSeries(expected, actual, 0, last);

      const int from = n;
      std::fill(expected.begin(), expected.end(), -7.0f);
      std::fill(actual.begin(), actual.end(), -7.0f);
      for (int i = from; i <= last; ++i) expected[static_cast<std::size_t>(i)] = static_cast<float>(ReferenceRSIAt(s, n, i));
      CalcRSI(d, s, n, actual.data(), from);
      ExpectSameSeries(expected, actual, 0, OHLCMaxIndex);  // bars before `from` are left alone

      std::fill(expected.begin(), expected.end(), -7.0f);
      std::fill(actual.begin(), actual.end(), -7.0f);
      for (int i = 0; i <= last; ++i) expected[static_cast<std::size_t>(i)] = static_cast<float>(ReferenceStochasticAt(s, n, i));
      CalcStochastic(d, n, actual.data());
      ExpectSameSeries(expected, actual, 0, OHLCMaxIndex);

      std::fill(expected.begin(), expected.end(), -7.0f);
      std::fill(actual.begin(), actual.end(), -7.0f);
      // Bar n - 1 is the first with n whole bars behind it, for instance bar 13 for n = 14. The
      // RSI and VHF start one bar later because they need n changes.
      for (int i = n - 1; i <= last; ++i) expected[static_cast<std::size_t>(i)] = static_cast<float>(ReferenceWilliamsRAt(d, n, i));
      CalcWilliamsR(d, n, actual.data(), n - 1);
      ExpectSameSeries(expected, actual, 0, OHLCMaxIndex);

      std::fill(expected.begin(), expected.end(), -7.0f);
      std::fill(actual.begin(), actual.end(), -7.0f);
      for (int i = n; i <= last; ++i) expected[static_cast<std::size_t>(i)] = static_cast<float>(ReferenceVHFAt(d, n, i));
      CalcVHF(d, n, actual.data(), n);
      ExpectSameSeries(expected, actual, 0, OHLCMaxIndex);

      // The demand index ends where a division fails: both stop at the same bar.
      std::fill(expected.begin(), expected.end(), -7.0f);
      std::fill(actual.begin(), actual.end(), -7.0f);
      int failedAt = -1;
      for (int i = 0; i <= last && failedAt < 0; ++i) {
        try {
          // When the reference throws, the assignment does not happen, so the failing bar and
          // those after it keep -7. The new routine must leave the same bars unwritten while
          // keeping what it stored before the failure.
          expected[static_cast<std::size_t>(i)] = static_cast<float>(ReferenceDemandIndexAt(d, n, i));
        } catch (const EMathError&) {
          failedAt = i;
        }
      }
      bool thrown = false;
      try {
        CalcDemandIndex(d, n, actual.data());
      } catch (const EMathError&) {
        thrown = true;
      }
      EXPECT_EQ(thrown, failedAt >= 0) << failedAt;
      ExpectSameSeries(expected, actual, 0, OHLCMaxIndex);
    }
  }
}

// The series routines and the per-bar ones agree at every start bar, also for a period below 1
// and on a record shorter than the period.
TEST(TechnicalSeries, StartBarsShortRecordsAndPeriodsBelowOne) {
  const TOHLCData d = Record(RandomWalk(9, 30, 10));
  const float* s = d.Close.get();
  struct Case {
    int n, from;
  };
  // With 30 closes, a start of 29 leaves a single bar to compute and a start of 40 lies past the
  // end, where nothing may be written. The period of 50 is longer than the record.
  for (const Case& c : std::vector<Case>{{14, 0}, {14, 13}, {14, 29}, {14, 40}, {0, 0}, {-3, 5}, {50, 0}}) {
    SCOPED_TRACE(std::to_string(c.n) + " from " + std::to_string(c.from));
    std::vector<float> rsi(OHLCPoints, -7.0f), stochastic(OHLCPoints, -7.0f), williams(OHLCPoints, -7.0f),
        vhf(OHLCPoints, -7.0f);
    CalcRSI(d, s, c.n, rsi.data(), c.from);
    CalcStochastic(d, c.n, stochastic.data(), c.from);
    CalcWilliamsR(d, c.n, williams.data(), c.from);
    CalcVHF(d, c.n, vhf.data(), c.from);
    // Sixty bars go past both the record and the largest start, so stray writes just beyond the
    // end show up too.
    for (int i = 0; i < 60; ++i) {
      const bool inside = i >= c.from && i <= d.Last;
      // The expected values come from the library's per-bar functions here, not from the reference
      // copies above. They are called only for bars inside the range; elsewhere the -7 must have
      // survived.
      EXPECT_TRUE(SameFloat(rsi[static_cast<std::size_t>(i)], inside ? static_cast<float>(RSIAt(d, s, c.n, i)) : -7.0f)) << i;
      EXPECT_TRUE(SameFloat(stochastic[static_cast<std::size_t>(i)],
                            inside ? static_cast<float>(StochasticAt(d, c.n, i)) : -7.0f))
          << i;
      EXPECT_TRUE(SameFloat(williams[static_cast<std::size_t>(i)], inside ? static_cast<float>(WilliamsRAt(d, c.n, i)) : -7.0f))
          << i;
      EXPECT_TRUE(SameFloat(vhf[static_cast<std::size_t>(i)], inside ? static_cast<float>(VHFAt(d, c.n, i)) : -7.0f)) << i;
    }
  }
}

}  // namespace
}  // namespace quorin
