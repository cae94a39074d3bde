/*
 * Builds a price record from the stock's quote file, then completes it with bars from the stock
 * database and the live intraday buffer, or derives a relative record from two plain loads.
 * Loading a daily record can itself save, so a load may also write the quote file and the database
 * summary. Records set aside for a reload wait in a map under ReloadMutex, and the first save or
 * finish for their key takes them out. The cache at the end is given LoadOHLCData as its loader
 * and QuoteFilesStamp for the state of the files.
 */
#include "market_data/_charting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "market_data/checkedmath.h"
#include "market_data/indicatorparams.h"
#include "market_data/markettime.h"
#include "market_data/settings.h"
#include "market_data/stockdataref.h"
#include "market_data/technical.h"
#include "market_data/timeframes.h"

namespace quorin {

namespace {

// Both numbers are row positions in the indicator table of _consts.cpp, so reordering that table
// would make the summary read another indicator's periods.
constexpr int SlowStochasticsKind = 3;
constexpr int RSIKind = 12;

bool IsDaily(const TStockDataRef& key) { return key.Timeframe == DailyTimeframe; }

// Weekday 0 Sunday .. 6 Saturday of a day number (day 0 was a Saturday).
int WeekdayOf(double date) {
  long long day = static_cast<long long>(std::floor(date));
  // The second modulo keeps days before day 0 in range: day -7 gives -1 % 7 = -1, then 6, a
  // Saturday like day 0.
  return static_cast<int>(((day + 6) % 7 + 7) % 7);
}

// Returns without touching data when there is no file name or no file, which the caller recognises
// by Last still being -1.
void ReadOwnQuotes(TOHLCData& data, const TStockDataRef& key) {
  std::string file = StockDataFile(key);
  if (file.empty() || !HasStockDataFile(key)) return;
  auto image = std::make_unique<TOHLCFileImage>();
  ReadHistoricFile(*image, file);
  DataFromImage(*image, data, file);
}

}  // namespace

void LoadOHLCData(TOHLCData& data, const TStockDataRef& key) {
  data.Last = -1;
  if (!data.Allocated || !data.Full()) AllocOHLCData(data, true);
  else ClearOHLCData(data);
  data.Key = key;
  // MakeRelative loads both of its inputs with Extra -1, so this branch is not entered again and
  // the recursion ends after one level.
  if (key.Extra != -1) {
    // Nothing of the stored bars survives into a relative record: it is built from scratch.
    MakeRelative(data, RelativeSymbol);
    return;
  }
  try {
    ReadOwnQuotes(data, key);
  } catch (...) {
    ClearOHLCData(data);
    throw;
  }
  // Without stored bars the merges are skipped, so a record never consists of database or intraday
  // bars alone.
  if (data.Last < 0) return;
  if (IsDaily(key) && StockDatabase && IsStockIndex(*StockDatabase, key.Stock)) {
    TPriceBar previous = GetPreviousBar(*StockDatabase, key.Stock);
    TPriceBar last = GetLastBar(*StockDatabase, key.Stock);
    // Saved only when the merge reports a change; otherwise every daily load would rewrite the
    // file.
    if (MergeDatabaseBars(data, previous, last)) SaveOHLCData(data);
  }
  if (QuotesBuffer) {
    TIntradayBuffer buffer;
    QuotesBuffer->GetBuffer(key.Stock, buffer);
    MergeIntradayBuffer(data, buffer);
  }
  // These two run after all merges so that they also cover the bars just added.
  CalcMedian(data);
  CleanUpBars(data);
}

namespace {

std::mutex ReloadMutex;
std::map<std::pair<std::uint16_t, std::uint16_t>, std::unique_ptr<TOHLCData>> KeptForReload;

// Removing the entry while the lock is held gives each kept record to one taker only, and the slow
// file work then happens outside the lock.
std::unique_ptr<TOHLCData> TakeKept(const TStockDataRef& key) {
  std::lock_guard lock(ReloadMutex);
  auto it = KeptForReload.find({key.Stock, key.Timeframe});
  if (it == KeptForReload.end()) return nullptr;
  std::unique_ptr<TOHLCData> kept = std::move(it->second);
  KeptForReload.erase(it);
  return kept;
}

void WriteRecord(const TOHLCData& data) {
  std::string file = StockDataFile(data.Key);
  if (file.empty()) throw EStreamError("no quote file name for stock " + std::to_string(data.Key.Stock));
  auto image = std::make_unique<TOHLCFileImage>();
  ImageFromData(data, *image);
  WriteHistoricFile(*image, file);
  // Reached only when the write did not throw, so the database summary does not run ahead of the
  // file.
  UpdateStockSummary(data);
}

}  // namespace

void KeepForReload(const TStockDataRef& key) {
  const TStockDataRef own{key.Stock, key.Timeframe, -1};
  auto kept = std::make_unique<TOHLCData>();
  try {
    // Loaded before ReloadMutex is taken: a daily load may call SaveOHLCData, whose TakeKept locks
    // the same non-recursive mutex and would deadlock.
    LoadOHLCData(*kept, own);
  } catch (const EQuoteFileError&) {
    return;  // a damaged file has nothing worth keeping
  }
  if (kept->SafeLast() < 0) return;
  std::lock_guard lock(ReloadMutex);
  KeptForReload[{own.Stock, own.Timeframe}] = std::move(kept);
}

void FinishReload(const TStockDataRef& key) {
  std::unique_ptr<TOHLCData> kept = TakeKept(key);
  // TakeKept has already removed the entry, so when a quote file exists again the kept bars are
  // simply dropped.
  if (!kept || HasStockDataFile({key.Stock, key.Timeframe, -1})) return;
  try {
    WriteRecord(*kept);
  } catch (const EStreamError&) {
    // The kept bars are lost only when their file cannot be written back either.
  }
}

void FinishAllReloads() {
  // The keys are copied first because FinishReload locks the same mutex and erases from the map
  // being walked.
  std::vector<TStockDataRef> keys;
  {
    std::lock_guard lock(ReloadMutex);
    for (const auto& entry : KeptForReload) keys.push_back({entry.first.first, entry.first.second, -1});
  }
  for (const TStockDataRef& key : keys) FinishReload(key);
}

void SaveOHLCData(const TOHLCData& data) {
  if (data.Key.Extra != -1 || !data.Allocated) return;
  // With a record waiting from a reload, the new bars are merged into it and the result is written
  // in place of data. With stored days 1 to 100 and a download of 1 to 60, days 61 to 100 stay.
  if (std::unique_ptr<TOHLCData> kept = TakeKept(data.Key)) {
    std::vector<TPriceBar> bars;
    for (int i = 0; i <= data.SafeLast(); ++i)
      if (data.Valid[i] == 1) bars.push_back(GetBar(data, i));
    ReplaceBarsOverSpan(*kept, bars, true);
    kept->Key = data.Key;
    WriteRecord(*kept);
    return;
  }
  WriteRecord(data);
}

void MergeIntradayBuffer(TOHLCData& data, const TIntradayBuffer& buffer) {
  // The upper bound on Timeframe also guards the TimeframeMinutes lookup at the end.
  if (!buffer.Quote.Valid || IsDaily(data.Key) || data.Key.Timeframe >= TimeframeCount) return;
  int weekday = WeekdayOf(buffer.Quote.Time);
  if (weekday == 0 || weekday == 6) return;
  TIntradayBuffer compressed;
  ClearBuffer(compressed);
  CompressBufferBars(buffer, data.Key.Timeframe, compressed);
  // Limits the copy to the size of the local array, whatever BarCount says.
  int count = std::min<int>(compressed.BarCount, MaxBufferBars);
  TPriceBar bars[MaxBufferBars];
  for (int k = 0; k < count; ++k) bars[k] = compressed.Bars[k];
  MergeIntradayBars(data, bars, count, TimeframeMinutes[data.Key.Timeframe]);
}

// data.Key must be set before the call, since the stock's own quotes are loaded by it;
// LoadOHLCData does so.
void MakeRelative(TOHLCData& data, const TStockDataRef& reference) {
  TOHLCData r, t;
  TStockDataRef refKey{reference.Stock, reference.Timeframe, -1};
  TStockDataRef ownKey{data.Key.Stock, data.Key.Timeframe, -1};
  LoadOHLCData(r, refKey);
  LoadOHLCData(t, ownKey);
  BuildRelative(data, t, r, reference.Stock);
}

// ---- summary ----

TSummaryPeriods SummaryPeriodsFromTable() {
  TSummaryPeriods p;
  p.RSIPeriod = DefaultDatapoints(RSIKind);
  // The smoothing is taken as stored: a smoothing of 0 or less gives a summary byte of 0.
  p.RSISmoothing = IndicatorDefaults[RSIKind].AveragePeriod;
  p.StochasticPeriod = DefaultDatapoints(SlowStochasticsKind);
  p.StochasticSmoothing = IndicatorDefaults[SlowStochasticsKind].AveragePeriod;
  return p;
}

namespace {
// The mean of value(Last - m) over the smoothing window, each term divided first, over at most
// the bars there are; rounded halves to even into a byte. No window (a smoothing of 0 or less)
// gives 0.
template <class F>
std::uint8_t SmoothedByte(int last, int smoothing, F value) {
  if (smoothing <= 0) return 0;
  // Early bars shorten the window instead of reading before bar 0: with last 2 and a smoothing of
  // 5, bars 2, 1 and 0 are each divided by 3.
  int n = std::min(smoothing, last + 1);
  long double sum = 0;
  for (int m = 0; m < n; ++m) sum += value(last - m) / n;
  long double r = std::nearbyint(sum);
  return static_cast<std::uint8_t>(std::clamp<long double>(r, 0, 255));
}
}  // namespace

bool ComputeStockSummary(const TOHLCData& d, const TSummaryPeriods& periods, TStockSummary& s) {
  int last = d.SafeLast();
  if (!d.Allocated || !IsDaily(d.Key) || last <= 30) return false;
  long double volume = 0;
  for (int k = 0; k < 30; ++k) volume += static_cast<long double>(d.Volume[last - k]) / 30;
  long double rounded = std::nearbyint(volume);
  s.AverageVolume = static_cast<std::int32_t>(std::clamp<long double>(
      rounded, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  long double close = 0;
  for (int k = 0; k < 20; ++k) close += static_cast<long double>(d.Close[last - k]) / 20;
  s.AverageClose = static_cast<float>(close);
  s.PreviousBar = GetBar(d, last - 1);
  const float* c = d.Close.get();
  s.RSIValue = SmoothedByte(last, periods.RSISmoothing, [&](int i) { return RSIAt(d, c, periods.RSIPeriod, i); });
  s.StochasticValue = SmoothedByte(last, periods.StochasticSmoothing,
                                   [&](int i) { return StochasticAt(d, periods.StochasticPeriod, i); });
  // The range spans exactly 200 bars, last - 199 to last. With fewer bars, High200 and Low200 keep
  // the values the caller passed in.
  if (last >= 200) {
    THighLowResult r;
    HighestLowest(d, last - 199, last, r, false);
    s.High200 = static_cast<float>(r.Highest);
    s.Low200 = static_cast<float>(r.Lowest);
  }
  return true;
}

void UpdateStockSummary(const TOHLCData& d) {
  int last = d.SafeLast();
  if (!d.Allocated || last < 0) return;
  TQuoteRecord quote;
  ClearQuote(quote);
  quote.Last = d.Close[last];
  quote.Time = d.Dates[last];
  SetReceivedDay(d.Key, static_cast<int>(std::trunc(d.Dates[last])));
  if (StockDatabase && IsStockIndex(*StockDatabase, d.Key.Stock)) {
    // An intraday bar is no daily bar: only daily data may become the database's last bar.
    if (IsDaily(d.Key)) SetLastBar(*StockDatabase, d.Key.Stock, GetBar(d, last));
    // Starting from the stored summary preserves the fields ComputeStockSummary leaves alone, such
    // as the 200-bar range of a shorter record.
    TStockSummary s = GetSummary(*StockDatabase, d.Key.Stock);
    if (ComputeStockSummary(d, SummaryPeriodsFromTable(), s)) SetSummary(*StockDatabase, d.Key.Stock, s);
  }
  if (QuotesBuffer) {
    TIntradayBuffer merged;
    QuotesBuffer->AddQuote(d.Key.Stock, quote, merged);
  }
}

// ---- cache ----

TFileStamp QuoteFilesStamp(const TStockDataRef& key) {
  TFileStamp own = FileStampOf(StockDataFile({key.Stock, key.Timeframe, -1}));
  if (key.Extra == -1) return own;
  TFileStamp ref = FileStampOf(StockDataFile({RelativeSymbol.Stock, RelativeSymbol.Timeframe, -1}));
  // The reference file's size and time are mixed into Extra, so a change in either quote file can
  // alter the stamp of a relative record. A result of -1 becomes -2, which keeps -1 out of
  // relative stamps.
  own.Extra = ref.Size * 1000003 ^ ref.Modified;
  if (own.Extra == -1) own.Extra = -2;
  return own;
}

TOHLCBuffer& OHLCCache() {
  // Created on the first call; the language guarantees that concurrent first calls construct it
  // once.
  static TOHLCBuffer cache([](TOHLCData& d, const TStockDataRef& k) { LoadOHLCData(d, k); }, QuoteFilesStamp);
  return cache;
}

TOHLCRecordPtr GetCachedOHLCData(const TStockDataRef& key) { return OHLCCache().Get(key); }

void ForgetCachedOHLCData(std::uint16_t stock, std::uint16_t timeframe) { OHLCCache().Forget(stock, timeframe); }

void ClearOHLCCache() { OHLCCache().Clear(); }

}  // namespace quorin
