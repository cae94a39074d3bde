/*
 * Turns an operand into a scaled number. OperandValue looks for the computed series in a
 * process-wide cache, on a miss fetches the record and fills a float array through
 * ComputeOperandSeries, and PickOperandValue then reads one bar or a window from it. The cache key
 * leaves out the time selection and the position, so operands that differ only in those share one
 * series. The routines per series kind write into an array that was zeroed beforehand and leave
 * the bars they cannot fill alone. The stock fields and the helpers on stock lists stand apart and
 * read the database, the quotes and the records directly.
 */
#include "analysis/_stockdata.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/checkedmath.h"
#include "market_data/croutines.h"
#include "market_data/indicatorparams.h"
#include "market_data/pricetext.h"
#include "market_data/technical.h"

namespace quorin {

namespace {

using LD = long double;

// Keeps a quiet stretch finite: money flow with 5 up and 0 down gives 5 / 0.03125 = 160 instead of
// a division by zero.
constexpr LD kFloor = 0.03125L;  // floor of the divisors of money flow, mass index, volatility

// Indicator kinds whose parameters the series read.
enum : int {
  // These index IndicatorDefaults and are not the series kinds of RawSeries: RSI is 12 here but
  // series kind 11 there.
  ikStochastic = 3,
  ikRateOfChange = 5,
  ikMACD = 6,
  ikDemandIndex = 7,
  ikADX = 10,
  ikATR = 11,
  ikRSI = 12,
  ikMomentum = 15,
  ikCCI = 16,
  ikMassIndex = 20,
  ikMoneyFlow = 21,
  ikStdDev = 23,
  ikVHF = 24,
  ikVolatility = 25,
  ikVolumeROC = 27,
  ikWilliamsR = 31,
};

const TIndicatorParams& Params(int kind) { return IndicatorDefaults[static_cast<std::size_t>(kind)]; }

// Borrowed pointers, so the record must outlive this. Last is -1 for a record that is not
// allocated, and loops up to Last then do nothing.
struct TBars {
  const float* O;
  const float* H;
  const float* L;
  const float* C;
  const float* V;
  int Last;
};

// A close-only record answers its opens, highs and lows with its closes.
TBars BarsOf(const TOHLCData& d) {
  const float* c = d.Close.get();
  // Close and Volume have no substitute; ComputeOperandSeries returns before this point when
  // either is missing.
  return {d.Open ? d.Open.get() : c, d.High ? d.High.get() : c, d.Low ? d.Low.get() : c, c, d.Volume.get(),
          d.Allocated ? d.SafeLast() : -1};
}

using TWork = std::vector<float>;
// Full length and zeroed whatever the number of bars, so bars that a loop skips read as 0 later.
TWork NewWork() { return TWork(OHLCPoints, 0.0f); }

// MA(type, series, n) of the notes: type 1 is the exponential average, anything else the simple
// one (the indicator dialog offers only 0 and 1).
void MovingAverage(const TOHLCData& d, int type, const float* s, int n, float* out) {
  // This numbering is not that of SmoothType or AverageType, where 1 is the simple average and 2
  // the exponential one.
  if (type == 1) CalcEMA(d, s, n, out);
  else CalcSMA(d, s, n, out);
}

// Running sum of the volume weighted by where the close lies in the bar's range, from -1 at the
// low to 1 at the high. High 12, low 10, close 11.5 and volume 1000 give (1.5 - 0.5) / 2 = 0.5 and
// add 500.
void OnBalanceVolume(const TBars& b, float* s) {
  s[0] = 0;
  for (int i = 1; i <= b.Last; ++i) {
    LD range = static_cast<LD>(b.H[i]) - b.L[i];
    LD c = b.C[i], h = b.H[i], l = b.L[i];
    s[i] = static_cast<float>(s[i - 1] + CheckedDiv<LD>((c - l) - (h - c), range) * b.V[i]);
  }
}

// Compounds the relative change of the close on bars whose volume did not rise, equal volume
// included, and carries the value over on the others. A close going from 100 to 102 on lower
// volume turns 1 into 1.02.
void NegativeVolumeIndex(const TBars& b, float* s) {
  s[0] = 1;
  for (int i = 1; i <= b.Last; ++i) {
    if (b.V[i] <= b.V[i - 1]) {
      LD prev = s[i - 1];
      s[i] = static_cast<float>(prev + prev * CheckedDiv<LD>(static_cast<LD>(b.C[i]) - b.C[i - 1], b.C[i - 1]));
    } else {
      s[i] = s[i - 1];
    }
  }
}

// The result is the plain ratio of up flow to down flow over n bars, not an index from 0 to 100.
void MoneyFlowIndex(const TOHLCData& d, const TBars& b, float* s) {
  const int n = DefaultDatapoints(ikMoneyFlow);
  std::vector<LD> tp(static_cast<std::size_t>(std::max(b.Last + 1, 0)));
  for (int j = 0; j <= b.Last; ++j) tp[static_cast<std::size_t>(j)] = TypicalPriceAt(d, j);  // scaled, rounded
  for (int i = 0; i <= b.Last; ++i) {
    LD up = 0, down = 0;
    // The oldest bar of the window is compared with the one before it, so n earlier bars are
    // needed: with n = 14, bar 14 sums bars 1 to 14 and bar 1 looks back at bar 0. Earlier bars
    // get 0.
    if (i >= n) {
      for (int j = i - n + 1; j <= i; ++j) {
        LD mf = tp[static_cast<std::size_t>(j)] * b.V[j] / 10000;
        // A typical price equal to the previous one adds to neither side.
        if (tp[static_cast<std::size_t>(j)] > tp[static_cast<std::size_t>(j - 1)]) up += mf;
        else if (tp[static_cast<std::size_t>(j)] < tp[static_cast<std::size_t>(j - 1)]) down += mf;
      }
    }
    s[i] = static_cast<float>(up / std::max(kFloor, down));
  }
}

void CommodityChannelIndex(const TOHLCData& d, const TBars& b, float* s) {
  const int n = DefaultDatapoints(ikCCI);
  TWork t = NewWork(), a = NewWork();
  for (int i = 0; i <= b.Last; ++i) t[i] = static_cast<float>((static_cast<LD>(b.H[i]) + b.L[i] + b.C[i]) / 3);
  CalcSMA(d, t.data(), n, a.data());
  for (int i = n - 1; i <= b.Last; ++i) {
    LD sum = 0;
    // Each bar's distance is taken from its own average a[i - k], not from the current average
    // a[i].
    for (int k = 0; k < n; ++k) sum += std::fabs(static_cast<LD>(t[i - k]) - a[i - k]);
    LD dev = sum / n;
    // A window without deviation gives 0 instead of a division by zero. With a price of 102, an
    // average of 100 and a deviation of 4 the value is 2 / 0.06, about 33.3.
    s[i] = dev != 0 ? static_cast<float>((static_cast<LD>(t[i]) - a[i]) / (0.015L * dev)) : 0.0f;
  }
}

// Averages the bar range, averages that again, and sums the ratio of the first to the second over
// n bars. While the range holds steady above the floor and both averages have settled, each ratio
// is 1 and the sum is n.
void MassIndex(const TOHLCData& d, const TBars& b, float* s) {
  const TIndicatorParams& p = Params(ikMassIndex);
  const int n = DefaultDatapoints(ikMassIndex);
  TWork r = NewWork(), e1 = NewWork(), e2 = NewWork(), ratio = NewWork();
  for (int i = 0; i <= b.Last; ++i) r[i] = static_cast<float>(static_cast<LD>(b.H[i]) - b.L[i]);
  MovingAverage(d, p.InternalAverageType, r.data(), p.Constant1, e1.data());
  MovingAverage(d, p.InternalAverageType, e1.data(), p.Constant1, e2.data());
  for (int i = 0; i <= b.Last; ++i) ratio[i] = static_cast<float>(e1[i] / std::max<LD>(kFloor, e2[i]));
  for (int i = n - 1; i <= b.Last; ++i) {
    LD sum = 0;
    for (int j = i - n + 1; j <= i; ++j) sum += ratio[j];
    s[i] = static_cast<float>(sum);
  }
}

void ChaikinVolatility(const TOHLCData& d, const TBars& b, float* s) {
  const TIndicatorParams& p = Params(ikVolatility);
  const int n = DefaultDatapoints(ikVolatility);
  TWork r = NewWork(), e = NewWork();
  for (int i = 0; i <= b.Last; ++i) r[i] = static_cast<float>(static_cast<LD>(b.H[i]) - b.L[i]);
  MovingAverage(d, p.InternalAverageType, r.data(), p.Constant1, e.data());
  // Starts at n - 1 because e[i - n + 1] would otherwise lie before bar 0; the earlier bars keep
  // their 0.
  for (int i = n - 1; i <= b.Last; ++i) s[i] = static_cast<float>(e[i - n + 1] / std::max<LD>(kFloor, e[i]) * 100);
}

// The MACD histogram. The difference starts at bar 50; the histogram is 0 up to and including
// bar 50, where the signal of an average has barely begun.
void MACDHistogram(const TOHLCData& d, const TBars& b, float* s) {
  const TIndicatorParams& p = Params(ikMACD);
  TWork a = NewWork(), bb = NewWork(), m = NewWork(), g = NewWork();
  MovingAverage(d, p.InternalAverageType, b.C, p.Constant1, a.data());
  MovingAverage(d, p.InternalAverageType, b.C, p.Constant2, bb.data());
  // Bars below 50 stay 0 in m, so the signal average runs over those zeros first. A record of 51
  // bars or fewer ends with a histogram of zeros throughout.
  for (int i = 50; i <= b.Last; ++i) m[i] = static_cast<float>(static_cast<LD>(a[i]) - bb[i]);
  // An average type outside 1..2 signals with the difference itself (histogram 0).
  if (p.AverageType == 1) CalcSMA(d, m.data(), DefaultAveragePeriod(ikMACD), g.data());
  else if (p.AverageType == 2) CalcEMA(d, m.data(), DefaultAveragePeriod(ikMACD), g.data());
  else g = m;
  for (int i = 51; i <= b.Last; ++i) s[i] = static_cast<float>(static_cast<LD>(m[i]) - g[i]);
}

// Expects s zeroed and writes unscaled values. Kind 0, the custom number, is no series and ends in
// the throw like any unknown kind; OperandValue answers or rejects those before it gets here.
void RawSeries(const TOHLCData& d, int kind, float* s) {
  const TBars b = BarsOf(d);
  auto each = [&](auto value) {
    for (int i = 0; i <= b.Last; ++i) s[i] = static_cast<float>(value(i));
  };
  switch (kind) {
    case 1: each([&](int i) { return b.O[i]; }); break;
    case 2: each([&](int i) { return b.H[i]; }); break;
    case 3: each([&](int i) { return b.L[i]; }); break;
    case 4: each([&](int i) { return b.C[i]; }); break;
    // The price helpers return values times 10,000. The division brings them to the unit of the
    // other kinds, since Scaled multiplies once more when a value is picked.
    case 5: each([&](int i) { return WeightedPriceAt(d, i) / 10000; }); break;
    case 6: each([&](int i) { return MedianPriceAt(d, i) / 10000; }); break;
    case 7: each([&](int i) { return TypicalPriceAt(d, i) / 10000; }); break;
    case 8: each([&](int i) { return b.V[i]; }); break;
    case 9: CalcStochastic(d, DefaultDatapoints(ikStochastic), s); break;
    case 10: CalcWilliamsR(d, DefaultDatapoints(ikWilliamsR), s); break;
    case 11: CalcRSI(d, b.C, DefaultDatapoints(ikRSI), s); break;
    case 12: each([&](int i) { return MomentumAt(d, b.C, DefaultDatapoints(ikMomentum), i); }); break;
    case 13: each([&](int i) { return RateOfChangeAt(d, b.C, DefaultDatapoints(ikRateOfChange), i); }); break;
    case 14: each([&](int i) { return RateOfChangeAt(d, b.V, DefaultDatapoints(ikVolumeROC), i); }); break;
    // This routine and the one of kind 18 write bar 0 before their loops, so an empty record must
    // skip them to stay all zeros.
    case 15: if (b.Last >= 0) OnBalanceVolume(b, s); break;
    case 16: each([&](int i) { return AccumDistAt(d, i); }); break;
    case 17: MoneyFlowIndex(d, b, s); break;
    case 18: if (b.Last >= 0) NegativeVolumeIndex(b, s); break;
    case 19: CalcDemandIndex(d, DefaultDatapoints(ikDemandIndex), s); break;
    case 20: {
      // CalcDMI fills a structure of its own, from which only the ADX series is kept.
      TDMISeries dmi;
      CalcDMI(d, DefaultAveragePeriod(ikADX), dmi);
      std::copy(dmi.ADX.get(), dmi.ADX.get() + OHLCPoints, s);
      break;
    }
    case 21: CalcATR(d, DefaultAveragePeriod(ikATR), s); break;
    case 22: CommodityChannelIndex(d, b, s); break;
    // The move at bar 0 has no earlier bar to start from; the chart draws it as 0 too.
    case 23: each([&](int i) { return i < 1 ? 0.0L : EaseOfMovementAt(d, i); }); break;
    case 24: MassIndex(d, b, s); break;
    case 25: {
      const int n = DefaultDatapoints(ikStdDev);
      // The window is the n bars ending at i, so the first n - 1 bars have no full window and stay
      // 0.
      for (int i = n - 1; i <= b.Last; ++i) s[i] = static_cast<float>(StdDevOf(d, b.C, i - n + 1, i) / 10000);
      break;
    }
    case 26: {
      const int n = DefaultDatapoints(ikVHF);
      CalcVHF(d, n, s, n - 1);
      break;
    }
    case 27: ChaikinVolatility(d, b, s); break;
    case 28: MACDHistogram(d, b, s); break;
    case 29: {
      TSARSeries sar;
      CalcParabolicSAR(d, sar);
      std::copy(sar.SAR.get(), sar.SAR.get() + OHLCPoints, s);
      break;
    }
    default: throw EMathError("Invalid floating point operation");
  }
}

// Rounding to whole ten-thousandths lets prices be compared exactly: a float close of 12.34 is
// only nearly 12.34, yet it and a typed 12.34 both become 123400. NaN and infinity turn into the
// no-value mark.
double Scaled(double value) {
  if (!std::isfinite(value)) return OperandNoValue;
  return std::nearbyint(value * 10000);
}

// SmoothPeriod counts even when SmoothType is 0, so the same unsmoothed series with two different
// periods takes two entries.
bool SameSeriesKey(const TCachedSeries& a, const TCachedSeries& b) {
  return SameStockDataRef(a.Key, b.Key) && a.SeriesKind == b.SeriesKind && a.SmoothPeriod == b.SmoothPeriod &&
         a.SmoothType == b.SmoothType;
}

// Values stays null and Last -1: enough for a search, but OperandValue must fill both before the
// entry is added.
TCachedSeries KeyOf(const TOperand& op, const TStockDataRef& ref) {
  TCachedSeries key;
  key.Key = ref;
  key.SeriesKind = op.SeriesKind;
  key.SmoothPeriod = op.SmoothPeriod;
  key.SmoothType = op.SmoothType;
  return key;
}

}  // namespace

// ---- the operand record ----

void InitOperand(TOperand& op) {
  op = TOperand{};
  op.SeriesKind = 4;
}

TOperand InitialOperand() {
  TOperand op;
  InitOperand(op);
  return op;
}

// The order is the stored format, since ReadOperand finds the parts by position 0 to 6. Number
// comes fourth here although it is the last member of the record.
std::string WriteOperand(const TOperand& op) {
  return Field(IntToStr(op.SmoothType)) + Field(IntToStr(op.SmoothPeriod)) + Field(IntToStr(op.SeriesKind)) +
         Field(FloatToText(op.Number)) + Field(IntToStr(op.TimeSelection)) + Field(IntToStr(op.X)) +
         Field(IntToStr(op.Y));
}

// Ranges are not checked here: a SeriesKind of 99 reads in without complaint, and OperandValue
// then answers OperandNoValue.
TOperand ReadOperand(std::string_view text) {
  TOperand op = InitialOperand();
  op.SmoothType = StrToInt(FieldText(text, 0));
  op.SmoothPeriod = StrToInt(FieldText(text, 1));
  op.SeriesKind = StrToInt(FieldText(text, 2));
  std::string number = FieldText(text, 3);
  op.Number = number.empty() ? 0.0 : ParsePrice(number);
  op.TimeSelection = StrToInt(FieldText(text, 4));
  int v = 0;
  op.X = TryStrToInt(FieldText(text, 5), v) ? v : 0;
  op.Y = TryStrToInt(FieldText(text, 6), v) ? v : 0;
  return op;
}

bool OperandInRange(const TOperand& op) {
  return op.SeriesKind >= 0 && op.SeriesKind < SeriesKindCount && op.TimeSelection >= 0 &&
         op.TimeSelection < TimeSelectionCount;
}

// ---- series ----

void ComputeOperandSeries(const TOHLCData& data, int seriesKind, int smoothType, int smoothPeriod, float* out) {
  // Must come first: the routines per kind skip bars and count on finding 0 there, and the early
  // return below hands out these zeros as its result.
  std::fill(out, out + OHLCPoints, 0.0f);
  if (!data.Allocated || !data.Close || !data.Volume) return;
  RawSeries(data, seriesKind, out);
  // Smoothing runs in place, so both averages must accept the same array as input and output. The
  // leading zeros of a kind that starts late are averaged in too.
  if (smoothType == 1) CalcSMA(data, out, smoothPeriod, out);
  else if (smoothType == 2) CalcEMA(data, out, smoothPeriod, out);
}

TWindowRange OperandWindowRange(const float* s, int from, int to, int last) {
  TWindowRange r;
  last = std::min(last, OHLCMaxIndex);
  from = std::max(from, 0);
  to = std::min(to, last);
  // Tested before s[from] is read. It also catches an empty series, since last is then -1 and from
  // at least 0.
  if (from > last) return r;
  r.Valid = true;
  r.Lowest = r.Highest = s[from];
  // For a window from -5 to 3 the start is raised to 0 and bars 0 to 3 are compared. For -5 to -3
  // the loop does not run and s[0] is both lowest and highest.
  for (int i = from + 1; i <= to; ++i) {
    r.Lowest = std::min<double>(r.Lowest, s[i]);
    r.Highest = std::max<double>(r.Highest, s[i]);
  }
  return r;
}

double PickOperandValue(const TOperand& op, const float* s, int last, int position) {
  // With last = 99, position 1 is bar 0, position 0 is bar 99 and position -1 is bar 98.
  last = std::min(last, OHLCMaxIndex);
  // Positions and counts come from files: wide arithmetic keeps them from wrapping.
  const std::int64_t i = position > 0 ? std::int64_t{position} - 1 : std::int64_t{last} + position;
  auto inside = [last](std::int64_t k) { return k >= 0 && k <= last; };
  if (!inside(i)) return OperandNoValue;
  switch (op.TimeSelection) {
    case 0: return Scaled(s[i]);
    case 1: {
      // A negative X points to a later bar, which the check below accepts only up to last.
      std::int64_t j = i - op.X;
      return inside(j) ? Scaled(s[j]) : OperandNoValue;
    }
    case 2:
    case 3: {
      auto clampInt = [](std::int64_t v) {
        // Narrowing to int changes no outcome: everything below 0 is raised to 0 afterwards and
        // everything above OHLCMaxIndex lies past last, so one value on each side stands for the
        // rest.
        return static_cast<int>(std::clamp<std::int64_t>(v, -1, std::int64_t{OHLCMaxIndex} + 1));
      };
      // X is the far end of the window and Y the near one: at bar 20, X = 5 and Y = 1 cover bars
      // 15 to 19.
      TWindowRange r = OperandWindowRange(s, clampInt(i - op.X), clampInt(i - op.Y), last);
      if (!r.Valid) return OperandNoValue;
      return Scaled(op.TimeSelection == 2 ? r.Highest : r.Lowest);
    }
    default: return OperandNoValue;
  }
}

double OperandValue(const TOperand& op, const TStockDataRef& ref, int position) {
  // Comes first so that an unknown kind has no value; further down it would throw in RawSeries and
  // count as 0.
  if (!OperandInRange(op)) return OperandNoValue;
  if (op.SeriesKind == 0) return Scaled(op.Number);
  TIndicatorValueBuffer& cache = IndicatorValueBuffer();
  TCachedSeries entry;
  if (cache.Lookup(KeyOf(op, ref), entry)) return PickOperandValue(op, entry.Values.get(), entry.Last, position);
  entry = KeyOf(op, ref);
  try {
    TOHLCRecordPtr data = GetCachedOHLCData(ref);
    std::shared_ptr<float[]> values(new float[OHLCPoints]);
    // Counted before the work starts, so a computation that fails is included.
    cache.CountComputation();
    ComputeOperandSeries(*data, op.SeriesKind, op.SmoothType, op.SmoothPeriod, values.get());
    // Taken from the same record as the values, so position 0 keeps meaning the newest computed
    // bar for as long as the entry is cached.
    entry.Last = data->Allocated ? data->SafeLast() : -1;
    entry.Values = std::move(values);
  } catch (const std::exception&) {
    return 0;  // a failed series counts as 0 and is not kept
  }
  cache.AddCachedSeries(entry);
  return PickOperandValue(op, entry.Values.get(), entry.Last, position);
}

// ---- the series cache ----

int TIndicatorValueBuffer::FindLocked(const TCachedSeries& key) {
  // The caller must hold mutex_, which is not recursive; that is why the public methods call this
  // and not each other.
  const int count = static_cast<int>(entries_.size());
  if (count == 0) return -1;
  // Deletions can leave the cursor past the end, so it is brought back before use.
  if (searchPos_ >= count || searchPos_ < 0) searchPos_ = 0;
  // The search starts at the last hit, which makes repeated requests for one series quick, and
  // goes round once: with 4 entries and the cursor at 2 it tries 2, 3, 0, 1.
  const int start = searchPos_;
  do {
    if (SameSeriesKey(entries_[static_cast<std::size_t>(searchPos_)], key)) return searchPos_;
    searchPos_ = searchPos_ + 1 >= count ? 0 : searchPos_ + 1;
  } while (searchPos_ != start);
  return -1;
}

// The slot is only good until another thread changes the entries; Lookup avoids this by copying
// under the same lock.
int TIndicatorValueBuffer::FindCachedSeries(const TCachedSeries& key) {
  std::lock_guard lock(mutex_);
  return FindLocked(key);
}

bool TIndicatorValueBuffer::Lookup(const TCachedSeries& key, TCachedSeries& found) {
  std::lock_guard lock(mutex_);
  int i = FindLocked(key);
  if (i < 0) return false;
  found = entries_[static_cast<std::size_t>(i)];
  return true;
}

void TIndicatorValueBuffer::AddCachedSeries(const TCachedSeries& entry) {
  std::lock_guard lock(mutex_);
  // Another thread may have computed the same series meanwhile: keep one copy.
  int same = FindLocked(entry);
  if (same >= 0) {
    // The later result wins. Readers of the replaced values keep them alive through their shared
    // pointer.
    entries_[static_cast<std::size_t>(same)] = entry;
    return;
  }
  const int count = static_cast<int>(entries_.size());
  if (count < Capacity) {
    entries_.push_back(entry);
    return;
  }
  // With ten entries replacePos_ runs from 0 to 8 and the slot from 1 to 9: at 8 slot 9 is
  // overwritten and the position returns to 0, so the next one is slot 1.
  const int slot = std::min(replacePos_ + 1, count - 1);
  replacePos_ = replacePos_ >= count - 2 ? 0 : replacePos_ + 1;
  entries_[static_cast<std::size_t>(slot)] = entry;
}

void TIndicatorValueBuffer::DeleteCachedSeries(int index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  // Later entries move down one slot. replacePos_ can stay as it is, because it is read only once
  // the cache is full again.
  entries_.erase(entries_.begin() + index);
}

void TIndicatorValueBuffer::DropCachedSeries(const TStockDataRef& ref) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const TCachedSeries& e) {
    return e.Key.Stock == ref.Stock && e.Key.Timeframe == ref.Timeframe;
  });
}

void TIndicatorValueBuffer::ClearSeriesCache() {
  std::lock_guard lock(mutex_);
  while (!entries_.empty()) entries_.pop_back();
  replacePos_ = 0;
  searchPos_ = 0;
}

int TIndicatorValueBuffer::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}
int TIndicatorValueBuffer::ReplacePos() const {
  std::lock_guard lock(mutex_);
  return replacePos_;
}
int TIndicatorValueBuffer::SearchPos() const {
  std::lock_guard lock(mutex_);
  return searchPos_;
}
TCachedSeries TIndicatorValueBuffer::Entry(int index) const {
  std::lock_guard lock(mutex_);
  // The empty entry has null Values and Last -1, so callers must check before reading the series.
  if (index < 0 || index >= static_cast<int>(entries_.size())) return {};
  return entries_[static_cast<std::size_t>(index)];
}

TIndicatorValueBuffer& IndicatorValueBuffer() {
  // Built on first use; the language makes that initialisation happen once even when several
  // threads arrive together.
  static TIndicatorValueBuffer buffer;
  return buffer;
}
int FindCachedSeries(const TCachedSeries& key) { return IndicatorValueBuffer().FindCachedSeries(key); }
void AddCachedSeries(const TCachedSeries& entry) { IndicatorValueBuffer().AddCachedSeries(entry); }
void DeleteCachedSeries(int index) { IndicatorValueBuffer().DeleteCachedSeries(index); }
void DropCachedSeries(const TStockDataRef& ref) {
  IndicatorValueBuffer().DropCachedSeries(ref);
  ForgetCachedOHLCData(ref.Stock, ref.Timeframe);
}
void ClearSeriesCache() { IndicatorValueBuffer().ClearSeriesCache(); }

// ---- stock fields ----

double StockFieldValue(const TFieldRequest& rq) {
  // Answered before the database is looked at, so a constant works without one.
  if (rq.Field == 255) return rq.Value;
  if (rq.Field < 4 || rq.Field > 37) return FieldNoValue;
  if (!StockDatabase || !IsStockIndex(*StockDatabase, rq.Stock)) return FieldNoValue;
  const TStockDatabase& db = *StockDatabase;
  const int s = rq.Stock;
  if (rq.Field <= 17) {
    const TPriceBar last = GetLastBar(db, s);
    switch (rq.Field) {
      case 4: return last.Close;
      case 5: return last.Open;
      case 6: return last.High;
      case 7: return last.Low;
      case 8: return last.Volume;
      case 9: return last.Date;
      case 10: return BarChange(last, GetPreviousBar(db, s));
      case 11: return BarChangeRatio(last, GetPreviousBar(db, s));
      default: break;
    }
    // Reached only by fields 12 to 17, since the bar fields have returned by now; the default
    // below is therefore field 17.
    const TStockSummary sum = GetSummary(db, s);
    switch (rq.Field) {
      case 12: return sum.AverageVolume;
      case 13: return sum.AverageClose;
      case 14: return sum.RSIValue;
      case 15: return sum.StochasticValue;
      case 16: return sum.High200;
      default: return sum.Low200;
    }
  }
  TQuoteRecord quote;
  if (rq.Quote) {
    quote = *rq.Quote;
  } else {
    TIntradayBuffer buffer;
    // GetBuffer is skipped when there is no QuotesBuffer, and the quote is then read from the
    // cleared buffer.
    ClearBuffer(buffer);
    if (QuotesBuffer) QuotesBuffer->GetBuffer(rq.Stock, buffer);
    quote = buffer.Quote;
  }
  if (!quote.Valid || rq.Field > 30) return FieldNoValue;
  const TPriceBar live = QuoteToBar(quote);
  TPriceBar reference = GetLastBar(db, s);
  // The quote's own previous close takes precedence over the stored one; 0 means it has none, and
  // the last stored bar then serves as the reference.
  if (quote.PrevClose != 0) reference.Close = quote.PrevClose;
  switch (rq.Field) {
    case 18: return quote.Last;
    case 19: return quote.LastSize;
    case 20: return quote.Bid;
    case 21: return quote.Ask;
    case 22: return quote.BidSize;
    case 23: return quote.AskSize;
    case 24: return quote.BidDirection;
    case 25: return quote.Volume;
    case 26: return quote.Time;
    case 27: return quote.High;
    case 28: return quote.Low;
    case 29: return BarChange(live, reference);
    default: return BarChangeRatio(live, reference);
  }
}

// ---- several stocks ----

bool AllDataPresent(const TStockDataList& list) {
  // An empty list passes, which is why CommonDateRange tests for emptiness itself.
  for (const TStockDataRef& ref : list.Items)
    if (!HasStockDataFile(ref)) return false;
  return true;
}

TDateRange CommonDateRange(const TStockDataList& list) {
  TDateRange range;
  if (list.Items.empty() || !AllDataPresent(list)) return range;
  bool first = true;
  for (const TStockDataRef& ref : list.Items) {
    TOHLCRecordPtr data = GetCachedOHLCData(ref);
    // Returns a fresh range because range may already hold the dates of earlier references.
    if (!data || !data->Allocated || data->SafeLast() < 0) return TDateRange{};
    double from = data->Dates[0], to = data->Dates[static_cast<std::size_t>(data->SafeLast())];
    // Records covering days 1 to 100 and 20 to 80 give 20 to 80. Records that do not overlap leave
    // First greater than Last, which callers must expect.
    if (first || from > range.First) range.First = from;
    if (first || to < range.Last) range.Last = to;
    first = false;
  }
  return range;
}

}  // namespace quorin
