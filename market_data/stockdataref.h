// The stock-data reference: the key of quote files, caches and download requests. Also its
// text form, lists of references, the names of the per-stock quote files, the received-days
// table (the day of the newest stored bar per stock and timeframe) and the freshness test
// built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

#pragma pack(push, 1)
struct TStockDataRef {
  std::uint16_t Stock = 65535;      // stock index; 65535 = none
  std::uint16_t Timeframe = 65535;  // 0..8 intraday, 9 daily; 65535 = none
  std::int32_t Extra = -1;          // -1 = the stock's own quotes; else relative quotes
  bool operator==(const TStockDataRef&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TStockDataRef) == 8);
static_assert(offsetof(TStockDataRef, Timeframe) == 2 && offsetof(TStockDataRef, Extra) == 4);

inline TStockDataRef ClearedStockDataRef() { return TStockDataRef{}; }

// ---- references ----
TStockDataRef MakeStockDataRef(int stock, int timeframe);
void ClearStockDataRef(TStockDataRef& ref);
bool SameStockDataRef(const TStockDataRef& a, const TStockDataRef& b);
// True when the stock is one of the database (0..LastIndex) and the timeframe 0..9. Every
// routine below treats any other reference as "no data", so none indexes past a table.
bool IsStockDataRefInRange(const TStockDataRef& ref);

// "<SD>stock,timeframe,extra</SD>", embedded in other texts.
std::string StockDataRefToText(const TStockDataRef& ref);
// Reads the first <SD>...</SD> field of the text: two or three decimal integers (extra -1
// when absent). No field, another number of parts, or a stock or timeframe outside 0..65535
// give a cleared reference; a part that is no integer throws EConvertError.
TStockDataRef TextToStockDataRef(std::string_view text);

// The reference a window passes along when it opens a list (main thread only).
extern TStockDataRef CurrentStockData;

// ---- lists of references ----
struct TStockDataList {
  std::vector<TStockDataRef> Items;
  std::int32_t Count = 0;
};
// Appends unless an equal reference is in the list.
void AddStockDataRef(TStockDataList& list, const TStockDataRef& ref);
void ClearStockDataList(TStockDataList& list);
int IndexOfStockDataRef(const TStockDataList& list, const TStockDataRef& ref);
// The entry at the position; a cleared reference for a position outside the list.
TStockDataRef GetStockDataRef(const TStockDataList& list, int position);
void AddStockDataList(TStockDataList& list, const TStockDataList& other);

// ---- quote files ----
// A symbol that may become part of a file name: letters, digits, ".", "-", "_" and "^", never
// empty. Anything else could name a path outside Historic/.
bool IsFileSafeSymbol(std::string_view symbol);
// Historic/ + name + the timeframe digit. A name holding "/" or "\" is a path the caller
// built and comes back unchanged. "" for an unsafe name or a timeframe outside 0..9.
std::string StockDataFileName(std::string_view name, int timeframe);
// The quote file of the reference's stock and timeframe; "" when the reference is out of
// range or the stock's symbol is unsafe.
std::string StockDataFile(const TStockDataRef& ref);
// Whether the reference has a quote file. The one place where "has data" is decided.
bool HasStockDataFile(const TStockDataRef& ref);
// Deletes the quote file when HasStockDataFile holds; true when a file was deleted.
bool DeleteStockDataFile(const TStockDataRef& ref);

// ---- received days ----
constexpr int ReceivedDaysStocks = 10001;
constexpr int ReceivedDaysTimeframes = 10;
constexpr int ReceivedDaysEntries = ReceivedDaysStocks * ReceivedDaysTimeframes;  // 100,010

// Configuration/hisrece.dat: 200,020 bytes, entry (stock, timeframe) at stock * 10 + timeframe,
// little-endian day numbers; 0 = nothing received. Entries are read and written from several
// threads without a lock, one 16-bit entry at a time (atomically).
struct TReceivedDays {
  std::uint16_t Days[ReceivedDaysEntries];
};
static_assert(sizeof(TReceivedDays) == 200020);

// The process-wide table.
extern TReceivedDays ReceivedDays;

std::uint16_t GetReceivedDay(const TStockDataRef& ref);  // 0 for a reference out of range
// Clamps the day to 0..65535; does nothing for a reference out of range.
void SetReceivedDay(const TStockDataRef& ref, int day);
void ClearReceivedDays(TReceivedDays& table = ReceivedDays);
// A missing file clears the table (true). A file whose stream does not decompress to exactly
// the table is damaged: the table is cleared, false is returned and error (when given) says
// what was wrong.
bool LoadReceivedDays(TReceivedDays& table, const std::string& path, std::string* error = nullptr);
// Writes the table as one bzip2 stream through a temporary file; throws EStreamError.
void SaveReceivedDays(const TReceivedDays& table, const std::string& path);

// ---- freshness ----
struct TMissingDays {
  std::uint16_t Count = 0;
  std::uint16_t First = 0;
  std::uint16_t Last = 0;
  bool operator==(const TMissingDays&) const = default;
};
enum TDataFreshness : int { dfNoData = 0, dfDaysMissing = 1, dfUpToDate = 2 };

// The trading days missing after the received day, in market time (see the .cpp for the
// rules). The pure form takes one reading of the clock.
TMissingDays MissingTradingDaysAt(std::uint16_t received, int timeframe, double eastern, bool marketOpen);
TMissingDays MissingTradingDays(const TStockDataRef& ref);
TDataFreshness DataFreshness(const TStockDataRef& ref);

}  // namespace quorin
