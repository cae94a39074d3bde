/*
 * Edits fixed-capacity bar records, converts them to and from the quote-file image, and chains two
 * of them into a relative record. Single bars enter through SetBar or AppendBar, which share the
 * AcceptsBar test; ReplaceBarsOverSpan, DataFromImage and BuildRelative write the arrays directly.
 * Last marks where the bars end, and points beyond it may keep old values. Merging and replacing
 * count on dates that rise with the index, which CleanUpBars enforces by dropping bars. Saving
 * runs from ImageFromData to WriteHistoricFile, loading from ReadHistoricFile to DataFromImage.
 */
#include "market_data/ohlcdata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "market_data/checkedmath.h"
#include "market_data/markettime.h"

namespace quorin {

namespace {

template <class T>
std::unique_ptr<T[]> NewArray() {
  return std::make_unique<T[]>(OHLCPoints);  // value-initialised: zero
}

template <class T>
std::unique_ptr<T[]> CopyArray(const std::unique_ptr<T[]>& from) {
  // Null stays null, so a copied record lacks the same arrays as its source and Full() gives the
  // same answer.
  if (!from) return nullptr;
  auto to = std::make_unique_for_overwrite<T[]>(OHLCPoints);
  std::memcpy(to.get(), from.get(), sizeof(T) * OHLCPoints);
  return to;
}

template <class T>
void EnsureArray(std::unique_ptr<T[]>& a) {
  if (!a) a = NewArray<T>();
}

// Moves points from+1..last one place down in one array (raw, whatever they hold).
template <class T>
void ShiftDown(std::unique_ptr<T[]>& a, int from, int last) {
  if (!a || last <= from) return;
  // The ranges overlap, hence memmove. With from 2 and last 5, points 3, 4 and 5 land on 2, 3 and
  // 4, and point 5 keeps its old value.
  std::memmove(&a[from], &a[from + 1], sizeof(T) * static_cast<std::size_t>(last - from));
}

void ShiftAllDown(TOHLCData& d, int from, int last) {
  ShiftDown(d.Open, from, last);
  ShiftDown(d.High, from, last);
  ShiftDown(d.Low, from, last);
  ShiftDown(d.Close, from, last);
  ShiftDown(d.Volume, from, last);
  ShiftDown(d.Median, from, last);
  ShiftDown(d.Dates, from, last);
  ShiftDown(d.Valid, from, last);
}

// Converting NaN or an out-of-range value to an integer is undefined in C++, so both are caught
// first: NaN gives 0, 3e9 gives 2147483647, -1.9 gives -1. The limits are compared as double
// because a float cannot hold 2147483647 exactly.
std::int32_t TruncVolume(float v) {
  if (std::isnan(v)) return 0;
  double t = std::trunc(static_cast<double>(v));
  if (t >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (t <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

}  // namespace

TOHLCData::TOHLCData(const TOHLCData& o)
    : Key(o.Key),
      Last(o.Last),
      Open(CopyArray(o.Open)),
      High(CopyArray(o.High)),
      Low(CopyArray(o.Low)),
      Close(CopyArray(o.Close)),
      Volume(CopyArray(o.Volume)),
      Median(CopyArray(o.Median)),
      Dates(CopyArray(o.Dates)),
      Valid(CopyArray(o.Valid)),
      Allocated(o.Allocated),
      BarMap(o.BarMap) {}

TOHLCData& TOHLCData::operator=(const TOHLCData& o) {
  if (this != &o) {
    // The copy is complete before this record is touched, so a failed allocation leaves it as it
    // was. The rvalue then selects the defaulted move assignment, not this operator again.
    TOHLCData copy(o);
    *this = std::move(copy);
  }
  return *this;
}

void AllocOHLCData(TOHLCData& d, bool full) {
  d.Dates = NewArray<double>();
  d.Close = NewArray<float>();
  d.Volume = NewArray<float>();
  d.Valid = NewArray<std::uint8_t>();
  if (full) {
    d.Open = NewArray<float>();
    d.High = NewArray<float>();
    d.Low = NewArray<float>();
    d.Median = NewArray<float>();
  } else {
    d.Open.reset();
    d.High.reset();
    d.Low.reset();
  }
  // Last is not touched here; callers that need an empty record set it to -1 themselves.
  d.Allocated = true;
}

void FreeOHLCData(TOHLCData& d) {
  d.Open.reset();
  d.High.reset();
  d.Low.reset();
  d.Close.reset();
  d.Volume.reset();
  d.Median.reset();
  d.Dates.reset();
  d.Valid.reset();
  d.Last = -1;
  d.Allocated = false;
}

void ClearOHLCData(TOHLCData& d) {
  if (!d.Allocated) AllocOHLCData(d, true);
  d.Last = -1;
  std::memset(d.Valid.get(), 0, OHLCPoints);
}

void GetBar(const TOHLCData& d, int index, TPriceBar& bar) {
  if (index < 0 || index > OHLCMaxIndex || !d.Allocated) {
    bar = TPriceBar{};
    return;
  }
  // A record without the full set has closes only, so the close stands in for each missing price.
  float c = d.Close[index];
  bar.Open = d.Open ? d.Open[index] : c;
  bar.High = d.High ? d.High[index] : c;
  bar.Low = d.Low ? d.Low[index] : c;
  bar.Close = c;
  bar.Date = d.Dates[index];
  bar.Volume = TruncVolume(d.Volume[index]);
  bar.Valid = 1;
}

TPriceBar GetBar(const TOHLCData& d, int index) {
  TPriceBar bar{};
  GetBar(d, index, bar);
  return bar;
}

bool IsStorableBar(const TPriceBar& bar) {
  return bar.Valid != 0 && bar.Open != 0 && bar.High != 0 && bar.Low != 0 && bar.Close != 0 && bar.Date > 0;
}

bool AcceptsBar(const TOHLCData& d, const TPriceBar& bar) {
  // BuildRelative puts the reference stock into Extra, so a relative record with any reference but
  // -1 takes no ordinary quotes.
  return d.Key.Extra == -1 && d.Allocated && IsStorableBar(bar);
}

void SetBar(TOHLCData& d, int index, const TPriceBar& bar) {
  if (!AcceptsBar(d, bar) || index < 0 || index > OHLCMaxIndex) return;
  if (d.Open) d.Open[index] = bar.Open;
  if (d.High) d.High[index] = bar.High;
  if (d.Low) d.Low[index] = bar.Low;
  d.Close[index] = bar.Close;
  d.Dates[index] = bar.Date;
  // A float holds every whole number only up to 16,777,216, so a larger volume may be rounded:
  // 16,777,217 is stored as 16,777,216.
  d.Volume[index] = static_cast<float>(bar.Volume);
  d.Valid[index] = 1;
}

bool AppendBar(TOHLCData& d, const TPriceBar& bar) {
  // Tested before the shift below, otherwise a refused bar would cost a full record its oldest
  // point.
  if (!AcceptsBar(d, bar)) return false;
  if (d.Last < -1) d.Last = -1;
  // At Last 10,000 the shift moves points 1..10,000 to 0..9,999 and Last steps back to 9,999, so
  // the new bar lands on 10,000.
  if (d.Last >= OHLCMaxIndex) {
    ShiftAllDown(d, 0, OHLCMaxIndex);
    d.Last = OHLCMaxIndex - 1;
  }
  d.Last += 1;
  SetBar(d, d.Last, bar);
  return true;
}

int ReplaceBarsOverSpan(TOHLCData& d, const std::vector<TPriceBar>& answer, bool cutAtCapacity) {
  std::vector<TPriceBar> bars;
  bars.reserve(answer.size());
  // Strictly rising dates make the first and last bar the true ends of the span, which the
  // searches below depend on.
  for (const TPriceBar& b : answer)
    if (IsStorableBar(b) && (bars.empty() || b.Date > bars.back().Date)) bars.push_back(b);
  if (bars.empty()) return 0;
  if (!d.Allocated || !d.Full()) {
    // Downloads always work on the full set; anything else starts afresh.
    AllocOHLCData(d, true);
    d.Last = -1;
  }
  const int last = d.SafeLast();
  const double first = bars.front().Date, newest = bars.back().Date;
  int before = 0;  // stored points older than the answer
  while (before <= last && d.Dates[before] < first) ++before;
  int after = last + 1;  // first stored point newer than the answer
  while (after > before && d.Dates[after - 1] > newest) --after;
  // Stored dates 1, 2, 3, 4, 5 and an answer from 3 to 4 give before 2, after 4 and kept 3. An
  // answer that falls into a gap gives before equal to after: it is inserted and replaces nothing.
  const int kept = before + (last + 1 - after);
  int placed = static_cast<int>(bars.size());
  if (kept + placed > OHLCPoints) {
    if (!cutAtCapacity) return -1;
    // With 10,000 points kept and 3 bars in the answer, only its oldest bar is placed.
    placed = std::max(0, OHLCPoints - kept);
    if (placed == 0) return 0;
  }
  // The newer stored points move to their place behind the answer, then the answer is written.
  TOHLCData tail;
  // The tail needs its own memory: an answer with more bars than it replaces would overwrite these
  // points before they could be moved.
  AllocOHLCData(tail, true);
  const int tailCount = last + 1 - after;
  for (int i = 0; i < tailCount; ++i) {
    const int from = after + i;
    tail.Open[i] = d.Open[from];
    tail.High[i] = d.High[from];
    tail.Low[i] = d.Low[from];
    tail.Close[i] = d.Close[from];
    tail.Dates[i] = d.Dates[from];
    tail.Volume[i] = d.Volume[from];
    tail.Valid[i] = d.Valid[from];
  }
  int p = before;
  for (int i = 0; i < placed; ++i, ++p) {
    const TPriceBar& b = bars[static_cast<std::size_t>(i)];
    d.Open[p] = b.Open;
    d.High[p] = b.High;
    d.Low[p] = b.Low;
    d.Close[p] = b.Close;
    d.Dates[p] = b.Date;
    d.Volume[p] = static_cast<float>(b.Volume);
    d.Valid[p] = 1;
  }
  for (int i = 0; i < tailCount; ++i, ++p) {
    d.Open[p] = tail.Open[i];
    d.High[p] = tail.High[i];
    d.Low[p] = tail.Low[i];
    d.Close[p] = tail.Close[i];
    d.Dates[p] = tail.Dates[i];
    d.Volume[p] = tail.Volume[i];
    d.Valid[p] = tail.Valid[i];
  }
  // A shorter result leaves old points from p to the former last. Five points with three replaced
  // by one end with p at 3, so flags 3 and 4 are cleared.
  for (int i = p; i <= last; ++i) d.Valid[i] = 0;
  d.Last = p - 1;
  return placed;
}

void DeleteBar(TOHLCData& d, int index) {
  int last = d.SafeLast();
  if (!d.Allocated || index < 0 || index > last) return;
  // For the newest bar nothing moves, and lowering Last is what removes it.
  ShiftAllDown(d, index, last);
  d.Last = last - 1;
}

int FindNearestDate(const TOHLCData& d, double date) {
  if (!d.Allocated) return -1;
  int last = d.SafeLast();
  int best = -1;
  // The starting limit is date itself, so a date of zero or less finds nothing. For date 45000,
  // points at 44998 and 45003 lie 2 and 3 away, and the first wins.
  double bestDistance = date;
  // The scan ends at the first point whose flag is not 1; points behind it are not considered.
  for (int i = 0; i <= last && d.Valid[i] == 1; ++i) {
    double distance = std::fabs(d.Dates[i] - date);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

void AggregateBars(const TOHLCData& d, int endIndex, int count, TPriceBar& bar, bool full) {
  int first = endIndex - count + 1;
  if (first < 0 || count < 1 || endIndex > OHLCMaxIndex || !d.Allocated) {
    bar.Valid = 0;
    return;
  }
  full = full && d.Full();
  bar.Open = full ? d.Open[first] : d.Close[first];
  bar.Close = d.Close[endIndex];
  bar.Date = d.Dates[endIndex];
  // Summed in 64 bits and clamped at the end: two bars of 1.5 billion make 3 billion, returned as
  // 2147483647.
  std::int64_t volume = 0;
  float high = d.Close[endIndex], low = d.Close[endIndex];
  for (int j = first; j <= endIndex; ++j) {
    volume += TruncVolume(d.Volume[j]);
    float h = full ? d.High[j] : d.Close[j];
    float l = full ? d.Low[j] : d.Close[j];
    if (h > high) high = h;
    if (l < low) low = l;
  }
  bar.High = high;
  bar.Low = low;
  bar.Volume = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(volume, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  bar.Valid = 1;
}

void CalcMedian(TOHLCData& d) {
  if (!d.Full()) return;
  EnsureArray(d.Median);
  int last = d.SafeLast();
  // The midpoint: 12 and 10 give 11. SetBar and ReplaceBarsOverSpan do not write Median, so run
  // this again after them.
  for (int i = 0; i <= last; ++i) d.Median[i] = d.High[i] - (d.High[i] - d.Low[i]) / 2;
}

// ---- the quote file ----

void ImageFromData(const TOHLCData& d, TOHLCFileImage& image) {
  // Gives Padding its zeros and leaves zero prices for arrays the record lacks.
  std::memset(&image, 0, sizeof image);
  if (!d.Allocated) {
    // Last is an index, so the zero left by the memset would claim one bar.
    image.Last = -1;
    return;
  }
  if (d.Open) std::memcpy(image.Open, d.Open.get(), sizeof image.Open);
  if (d.High) std::memcpy(image.High, d.High.get(), sizeof image.High);
  if (d.Low) std::memcpy(image.Low, d.Low.get(), sizeof image.Low);
  std::memcpy(image.Close, d.Close.get(), sizeof image.Close);
  std::memcpy(image.Date, d.Dates.get(), sizeof image.Date);
  for (int i = 0; i < OHLCPoints; ++i) image.Volume[i] = TruncVolume(d.Volume[i]);
  std::memcpy(image.Valid, d.Valid.get(), sizeof image.Valid);
  image.Last = d.SafeLast();
}

void DataFromImage(const TOHLCFileImage& image, TOHLCData& d, const std::string& source) {
  // Checked before any write, so a refused image leaves the record unchanged.
  if (image.Last < -1 || image.Last > OHLCMaxIndex)
    throw EQuoteFileError("damaged quote file " + source + ": last index " + std::to_string(image.Last) +
                          " outside -1..10000");
  if (!d.Allocated) AllocOHLCData(d, true);
  // An allocated record may lack the full set, while the image carries all four prices. Median is
  // not in the image and waits for CalcMedian.
  EnsureArray(d.Open);
  EnsureArray(d.High);
  EnsureArray(d.Low);
  EnsureArray(d.Median);
  std::memcpy(d.Open.get(), image.Open, sizeof image.Open);
  std::memcpy(d.High.get(), image.High, sizeof image.High);
  std::memcpy(d.Low.get(), image.Low, sizeof image.Low);
  std::memcpy(d.Close.get(), image.Close, sizeof image.Close);
  std::memcpy(d.Dates.get(), image.Date, sizeof image.Date);
  for (int i = 0; i < OHLCPoints; ++i) d.Volume[i] = static_cast<float>(image.Volume[i]);
  std::memcpy(d.Valid.get(), image.Valid, sizeof image.Valid);
  d.Last = image.Last;
}

void ReadHistoricFile(TOHLCFileImage& image, const std::string& fileName) {
  RecordReadResult r = ReadCompressedRecord(fileName, &image, sizeof image);
  if (!r.opened) throw EQuoteFileError("cannot open quote file " + fileName + ": " + r.error);
  // Only the size is judged here; the range of Last is left to DataFromImage.
  if (!r.Whole(sizeof image))
    throw EQuoteFileError("damaged quote file " + fileName + ": expected " + std::to_string(sizeof image) +
                          " bytes, decoded " + std::to_string(r.bytes) + (r.error.empty() ? "" : " (" + r.error + ")"));
}

namespace {
// One lock per quote file, so that two savers of one stock and timeframe do not interleave
// their temporary files and renames. Entries are few (files written in one run) and kept.
std::mutex& FileLock(const std::string& fileName) {
  static std::mutex registry;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  // Covers just the lookup. The returned reference outlives this lock because entries are not
  // erased and each mutex has its own allocation.
  std::lock_guard<std::mutex> guard(registry);
  auto& slot = locks[fileName];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}
}  // namespace

void WriteHistoricFile(const TOHLCFileImage& image, const std::string& fileName) {
  std::lock_guard<std::mutex> guard(FileLock(fileName));
  WriteCompressedRecord(fileName, &image, sizeof image);
}

bool QuoteFileHoldsBars(const std::string& fileName) {
  auto image = std::make_unique<TOHLCFileImage>();
  RecordReadResult r = ReadCompressedRecord(fileName, image.get(), sizeof *image);
  if (!r.Whole(sizeof *image)) return false;
  if (image->Last < 0 || image->Last > OHLCMaxIndex) return false;
  return image->Valid[0] == 1;
}

// ---- loading steps ----

bool MergeDatabaseBars(TOHLCData& d, const TPriceBar& previous, const TPriceBar& last) {
  if (!d.Allocated || d.SafeLast() < 0) return false;
  bool appended = false;
  // previous goes first because last may fit only behind it. With Monday stored, Tuesday is
  // appended and Wednesday can follow; without Tuesday, Wednesday is left out and no gap arises.
  for (const TPriceBar* bar : {&previous, &last}) {
    int l = d.SafeLast();
    if (bar->Valid == 0) continue;
    if (std::trunc(bar->Date) == NextTradingDay(std::trunc(d.Dates[l]))) {
      AppendBar(d, *bar);
      appended = true;
    }
  }
  return appended;
}

void CleanUpBars(TOHLCData& d) {
  if (!d.Allocated) return;
  // The first bar has no predecessor and is kept, even with a zero close.
  int i = 1;
  while (i <= d.SafeLast()) {
    // After a deletion i stays, because the next bar has moved into its place. Dates 5, 7, 7, 6, 8
    // become 5, 7, 8.
    if (d.Dates[i] <= d.Dates[i - 1] || d.Close[i] == 0) DeleteBar(d, i);
    else ++i;
  }
}

void MergeIntradayBars(TOHLCData& d, const TPriceBar* bars, int count, int minutes) {
  if (!d.Allocated || d.SafeLast() < 0 || count <= 0 || !bars) return;
  // Dates are compared to the millisecond: a bar date built from whole minutes and one built
  // as day + hours / 24 + minutes / 1440 may differ in the last bit, and the bar in progress
  // must not be skipped (or taken for a newer one) for that.
  auto earlier = [](double a, double b) { return std::nearbyint(a * 86400000.0) < std::nearbyint(b * 86400000.0); };
  int start = -1;
  double lastDate = d.Dates[d.SafeLast()];
  // The oldest bar sits at count - 1. If it is not later than the record's newest bar, the two
  // series meet and merging can start there.
  if (!earlier(lastDate, bars[count - 1].Date)) {
    start = count - 1;
  } else {
    // Otherwise there is a gap, and merging starts at the earliest bar that lies on a later day
    // and at opening time. Without such a bar nothing is merged.
    for (int k = count - 1; k >= 0; --k) {
      if (std::trunc(bars[k].Date) > std::trunc(lastDate) && IsOpeningTime(bars[k].Date)) {
        start = k;
        break;
      }
    }
  }
  if (start < 0) return;
  for (int k = start; k >= 0; --k) {
    const TPriceBar& bar = bars[k];
    int last = d.SafeLast();
    if (earlier(bar.Date, d.Dates[last])) continue;
    double distance = (bar.Date - d.Dates[last]) * 3600.0;
    if (distance <= minutes) SetBar(d, last, bar);
    else AppendBar(d, bar);
  }
}

// Chains the close-to-close changes of t divided by those of r, starting from 1. Closes 100 and
// 110 against 50 and 52 give 1.1 / 1.04, about 1.0577. out must be a separate record, since it is
// reset before t and r are read.
void BuildRelative(TOHLCData& out, const TOHLCData& t, const TOHLCData& r, int referenceStock) {
  if (!out.Allocated || !out.Full()) AllocOHLCData(out, true);
  out.Key = t.Key;
  out.Key.Extra = referenceStock;
  out.Last = -1;
  std::memset(out.Valid.get(), 0, OHLCPoints);
  if (!t.Allocated || !r.Allocated) return;
  int tLast = t.SafeLast(), rLast = r.SafeLast();
  long double ratio = 1;
  int k = 0;
  // Both sides start at 1 because a change needs the bar before it.
  int j = 1;
  for (int i = 1; i <= tLast; ++i) {
    if (j > rLast) break;
    // When the dates differ, the nearest one realigns j, and the test below accepts only an exact
    // match. That test also stops a result of -1 from being used as an index.
    if (t.Dates[i] != r.Dates[j]) j = FindNearestDate(r, t.Dates[i]);
    if (j >= 1 && r.Dates[j] == t.Dates[i]) {
      // A zero close on either side has no ratio: that pair is left out rather than
      // chaining an infinity into every later bar.
      try {
        long double own = CheckedDiv<long double>(t.Close[i], t.Close[i - 1]);
        long double ref = CheckedDiv<long double>(r.Close[j], r.Close[j - 1]);
        float close = static_cast<float>(CheckedDiv<long double>(own * ratio, ref));
        auto scaled = [&](const TSingleArray& a) {
          // Prices keep their proportion to the close: a high of 112 over a close of 110 turns
          // 1.0577 into about 1.0769. A missing array yields the close.
          long double v = a ? a[i] : t.Close[i];
          return static_cast<float>(CheckedDiv<long double>(v, t.Close[i]) * close);
        };
        float open = scaled(t.Open), high = scaled(t.High), low = scaled(t.Low);
        // Reached only after every division succeeded, so a pair that throws leaves ratio and k
        // alone and the chain continues from the last stored bar.
        ratio = close;
        out.Close[k] = close;
        out.Open[k] = open;
        out.High[k] = high;
        out.Low[k] = low;
        out.Dates[k] = t.Dates[i];
        out.Volume[k] = t.Volume[i];
        out.Valid[k] = 1;
        ++k;
      } catch (const EMathError&) {
      }
    }
    ++j;
  }
  out.Last = k - 1;
}

}  // namespace quorin
