#include "market_data/stockdataref.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>

#include "components/bzstreams.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/markettime.h"
#include "market_data/ohlcdata.h"
#include "market_data/paths.h"
#include "market_data/timeframes.h"

namespace quorin {

static_assert(ReceivedDaysStocks == MaxStocks && ReceivedDaysTimeframes == TimeframeCount);
// hisrece.dat holds little-endian words and is read and written as the table's image.
static_assert(std::endian::native == std::endian::little);

TStockDataRef CurrentStockData;
TReceivedDays ReceivedDays{};

// ---- references ----

TStockDataRef MakeStockDataRef(int stock, int timeframe) {
  TStockDataRef ref;
  ref.Stock = static_cast<std::uint16_t>(stock);
  ref.Timeframe = static_cast<std::uint16_t>(timeframe);
  ref.Extra = -1;
  return ref;
}

void ClearStockDataRef(TStockDataRef& ref) { ref = ClearedStockDataRef(); }

bool SameStockDataRef(const TStockDataRef& a, const TStockDataRef& b) { return a == b; }

bool IsStockDataRefInRange(const TStockDataRef& ref) {
  const TStockDatabase* db = StockDatabase;
  return db != nullptr && ref.Timeframe < TimeframeCount && IsStockIndex(*db, ref.Stock);
}

std::string StockDataRefToText(const TStockDataRef& ref) {
  return "<SD>" + IntToStr(ref.Stock) + "," + IntToStr(ref.Timeframe) + "," + IntToStr(ref.Extra) + "</SD>";
}

TStockDataRef TextToStockDataRef(std::string_view text) {
  TStringList parts = SplitString(TextBetween(text, "<SD>", "</SD>", false, 0, 0), ",");
  if (parts.size() != 2 && parts.size() != 3) return ClearedStockDataRef();
  int stock = StrToInt(parts[0]);
  int timeframe = StrToInt(parts[1]);
  int extra = parts.size() == 3 ? StrToInt(parts[2]) : -1;
  // A number that does not fit its field would wrap into some other stock or timeframe.
  if (stock < 0 || stock > 65535 || timeframe < 0 || timeframe > 65535) return ClearedStockDataRef();
  TStockDataRef ref;
  ref.Stock = static_cast<std::uint16_t>(stock);
  ref.Timeframe = static_cast<std::uint16_t>(timeframe);
  ref.Extra = extra;
  return ref;
}

// ---- lists ----

namespace {

// The entries the count speaks for, never more than the array holds.
std::size_t UsedEntries(const TStockDataList& list) {
  return list.Count <= 0 ? 0 : std::min(static_cast<std::size_t>(list.Count), list.Items.size());
}

}  // namespace

void AddStockDataRef(TStockDataList& list, const TStockDataRef& ref) {
  if (IndexOfStockDataRef(list, ref) >= 0) return;
  list.Items.resize(UsedEntries(list));
  list.Items.push_back(ref);
  list.Count = static_cast<std::int32_t>(list.Items.size());
}

void ClearStockDataList(TStockDataList& list) {
  list.Items.clear();
  list.Count = 0;
}

int IndexOfStockDataRef(const TStockDataList& list, const TStockDataRef& ref) {
  std::size_t n = UsedEntries(list);
  for (std::size_t i = 0; i < n; ++i)
    if (list.Items[i] == ref) return static_cast<int>(i);
  return -1;
}

TStockDataRef GetStockDataRef(const TStockDataList& list, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= UsedEntries(list)) return ClearedStockDataRef();
  return list.Items[static_cast<std::size_t>(position)];
}

void AddStockDataList(TStockDataList& list, const TStockDataList& other) {
  if (&list == &other) return;  // every entry is already present
  std::size_t n = UsedEntries(other);
  for (std::size_t i = 0; i < n; ++i) AddStockDataRef(list, other.Items[i]);
}

// ---- quote files ----

bool IsFileSafeSymbol(std::string_view symbol) {
  if (symbol.empty()) return false;
  return std::all_of(symbol.begin(), symbol.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '^';
  });
}

std::string StockDataFileName(std::string_view name, int timeframe) {
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return std::string(name);
  if (timeframe < 0 || timeframe >= TimeframeCount || !IsFileSafeSymbol(name)) return "";
  return Paths.Historic + std::string(name) + static_cast<char>('0' + timeframe);
}

std::string StockDataFile(const TStockDataRef& ref) {
  if (!IsStockDataRefInRange(ref)) return "";
  // Checked here as well: a symbol holding "/" would otherwise pass as a caller's path.
  std::string symbol = StockSymbol(*StockDatabase, ref.Stock);
  if (!IsFileSafeSymbol(symbol)) return "";
  return StockDataFileName(symbol, ref.Timeframe);
}

bool HasStockDataFile(const TStockDataRef& ref) {
  std::string file = StockDataFile(ref);
  if (file.empty()) return false;
  // FileSizeOf rounds down to whole 128-byte blocks. A newly listed stock's few bars compress
  // below that, so a short file counts when it decodes to a whole image holding a bar.
  if (FileSizeOf(file) != 0) return true;
  return FileExists(file) && QuoteFileHoldsBars(file);
}

bool DeleteStockDataFile(const TStockDataRef& ref) {
  if (!HasStockDataFile(ref)) return false;
  return DeleteFileAt(StockDataFile(ref));
}

// ---- received days ----

namespace {

std::atomic_ref<std::uint16_t> Entry(TReceivedDays& table, std::size_t index) {
  return std::atomic_ref<std::uint16_t>(table.Days[index]);
}

std::uint16_t ReadEntry(const TReceivedDays& table, std::size_t index) {
  return Entry(const_cast<TReceivedDays&>(table), index).load(std::memory_order_relaxed);
}

std::size_t EntryIndex(const TStockDataRef& ref) {
  return static_cast<std::size_t>(ref.Stock) * ReceivedDaysTimeframes + ref.Timeframe;
}

}  // namespace

std::uint16_t GetReceivedDay(const TStockDataRef& ref) {
  if (!IsStockDataRefInRange(ref)) return 0;
  return ReadEntry(ReceivedDays, EntryIndex(ref));
}

void SetReceivedDay(const TStockDataRef& ref, int day) {
  if (!IsStockDataRefInRange(ref)) return;
  std::uint16_t value = static_cast<std::uint16_t>(std::clamp(day, 0, 65535));
  Entry(ReceivedDays, EntryIndex(ref)).store(value, std::memory_order_relaxed);
}

void ClearReceivedDays(TReceivedDays& table) {
  for (std::size_t i = 0; i < ReceivedDaysEntries; ++i) Entry(table, i).store(0, std::memory_order_relaxed);
}

bool LoadReceivedDays(TReceivedDays& table, const std::string& path, std::string* error) {
  if (!FileExists(path)) {
    ClearReceivedDays(table);
    return true;
  }
  auto image = std::make_unique<TReceivedDays>();
  RecordReadResult r = ReadCompressedRecord(path, image.get(), sizeof(TReceivedDays));
  if (!r.Whole(sizeof(TReceivedDays))) {
    ClearReceivedDays(table);
    if (error != nullptr) {
      if (!r.opened)
        *error = path + ": cannot be opened";
      else if (!r.error.empty())
        *error = path + ": " + r.error;
      else if (r.bytes != sizeof(TReceivedDays))
        *error = path + ": the stream holds " + std::to_string(r.bytes) + " bytes, expected " +
                 std::to_string(sizeof(TReceivedDays));
      else
        *error = path + ": more data follow the table";
    }
    return false;
  }
  for (std::size_t i = 0; i < ReceivedDaysEntries; ++i)
    Entry(table, i).store(image->Days[i], std::memory_order_relaxed);
  return true;
}

void SaveReceivedDays(const TReceivedDays& table, const std::string& path) {
  auto image = std::make_unique<TReceivedDays>();
  for (std::size_t i = 0; i < ReceivedDaysEntries; ++i) image->Days[i] = ReadEntry(table, i);
  WriteCompressedRecord(path, image.get(), sizeof(TReceivedDays));
}

// ---- freshness ----

namespace {

std::uint16_t ClampDay(int day) { return static_cast<std::uint16_t>(std::clamp(day, 0, 65535)); }

}  // namespace

// today is the Eastern day; the market date turns to the next day at 16:00 Eastern.
// 1. gap = today - received, signed: a received day later than today (a clock set back,
//    a table from another computer) gives gap 0 instead of wrapping to a huge count.
// 2. gap >= 4: calendar days, Count = gap, First = market date - gap, Last = market date.
// 3. Otherwise the weekdays from received + 1 to today - 1, then today itself (whatever its
//    weekday) once the market date has moved past it.
// 4. Intraday data with nothing missing are one day behind while the market is open.
TMissingDays MissingTradingDaysAt(std::uint16_t received, int timeframe, double eastern, bool marketOpen) {
  const int today = DayNumberOf(eastern);
  const int marketDate = MarketDateOf(eastern);
  const int gap = std::max(today - static_cast<int>(received), 0);
  TMissingDays result;
  if (gap >= 4) {
    result.Count = ClampDay(gap);
    result.First = ClampDay(marketDate - gap);
    result.Last = ClampDay(marketDate);
  } else {
    int count = 0, first = 0, last = 0;
    auto collect = [&](int day) {
      if (count == 0) first = day;
      last = day;
      ++count;
    };
    for (int day = received + 1; day <= today - 1; ++day)
      if (IsWeekdayDay(day)) collect(day);
    if (marketDate != today) collect(today);
    result.Count = static_cast<std::uint16_t>(count);
    result.First = ClampDay(first);
    result.Last = ClampDay(last);
  }
  if (timeframe != DailyTimeframe && result.Count == 0 && marketOpen) {
    result.Count = 1;
    result.First = result.Last = ClampDay(marketDate);
  }
  return result;
}

TMissingDays MissingTradingDays(const TStockDataRef& ref) {
  TMarketMoment now = MarketNow();
  return MissingTradingDaysAt(GetReceivedDay(ref), ref.Timeframe, now.Eastern, IsMarketOpenAt(now));
}

TDataFreshness DataFreshness(const TStockDataRef& ref) {
  if (!HasStockDataFile(ref)) return dfNoData;
  return MissingTradingDays(ref).Count != 0 ? dfDaysMissing : dfUpToDate;
}

}  // namespace quorin
