// Operands of wizard conditions: the operand record and its text, the value of an operand for a
// stock at a bar (the series engine over the 30 series kinds), the process-wide cache of
// computed series, the stock-field values that formulas bind as variables, and two helpers on
// the data of several stocks.
//
// Values are scaled: OperandValue gives the value times 10,000, rounded halves to even. The
// no-value mark is the scaled value OperandNoValue, compared by value; a condition with it does
// not hold.
//
// Picking a value never reads outside the bars the data hold. The bar index I (position p > 0
// is bar p - 1, p <= 0 is Last + p) must lie in 0..Last, and so must I - X for the value X bars
// earlier; a window [I - X, I - Y] has its start raised to 0 and its end lowered to Last, and a
// window starting past Last has no value. A custom number needs no bar.
//
// A failed series (an arithmetic fault such as a bar whose high equals its low in On Balance
// Volume, a damaged quote file) gives the value 0 and is not cached.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/ohlcdata.h"
#include "market_data/quotes.h"
#include "market_data/stockdataref.h"

namespace quorin {

constexpr int SeriesKindCount = 30;
constexpr int TimeSelectionCount = 4;
constexpr double OperandNoValue = -100000000000000.0;  // scaled; the value -10,000,000,000
constexpr double FieldNoValue = -10000000000.0;       // a stock field without a value

// ---- TOperand: 32 bytes ----
#pragma pack(push, 1)
struct TOperand {
  std::int32_t SmoothType;     // 0 none, 1 SMA, 2 EMA of the series
  std::int32_t SmoothPeriod;
  std::int32_t SeriesKind;     // 0..29; 0 is the custom number
  std::int32_t TimeSelection;  // 0 at the bar, 1 X bars earlier, 2 highest / 3 lowest in [X, Y] bars earlier
  std::int32_t X;
  std::int32_t Y;
  double Number;  // the custom number
};
#pragma pack(pop)
static_assert(sizeof(TOperand) == 32);
static_assert(offsetof(TOperand, SmoothPeriod) == 4 && offsetof(TOperand, SeriesKind) == 8 &&
              offsetof(TOperand, TimeSelection) == 12 && offsetof(TOperand, X) == 16 &&
              offsetof(TOperand, Y) == 20 && offsetof(TOperand, Number) == 24);

// Everything 0, SeriesKind 4 (the close).
void InitOperand(TOperand& op);
TOperand InitialOperand();
// "&SmoothType$&SmoothPeriod$&SeriesKind$&Number$&TimeSelection$&X$&Y$"; the number in plain
// fixed notation (up to 15 significant digits, never an exponent) so that it reads back.
std::string WriteOperand(const TOperand& op);
// Throws EConvertError when SmoothType, SmoothPeriod, SeriesKind or TimeSelection is not an
// integer; X and Y become 0 when missing or not integers; Number 0 when empty, else ParsePrice.
TOperand ReadOperand(std::string_view text);
// True when SeriesKind is 0..29 and TimeSelection 0..3; any other operand has no value.
bool OperandInRange(const TOperand& op);

// ---- series ----
// Computes the series of kind 1..29 of the record into out (OHLCPoints values, zero outside the
// bars a kind fills), then the smoothing. Throws EMathError (or another std::exception) when the
// computation fails.
void ComputeOperandSeries(const TOHLCData& data, int seriesKind, int smoothType, int smoothPeriod, float* out);

struct TWindowRange {
  double Lowest = 0;
  double Highest = 0;
  bool Valid = false;  // false for a window that starts past last
};
// The lowest and highest of s over [from, to], from raised to 0 and to lowered to last; a from
// past to gives s[from] for both.
TWindowRange OperandWindowRange(const float* s, int from, int to, int last);
// The scaled value of the series s (bars 0..last) for the operand's time selection at the
// position; OperandNoValue where no bar answers.
double PickOperandValue(const TOperand& op, const float* s, int last, int position);

// The scaled value of the operand for the stock and timeframe of ref at the position.
double OperandValue(const TOperand& op, const TStockDataRef& ref, int position);

// ---- the series cache ----
using TSeriesValues = std::shared_ptr<const float[]>;  // OHLCPoints values, never changed

struct TCachedSeries {
  TStockDataRef Key;
  std::int32_t Last = -1;  // the newest bar of the data the series was computed on
  std::int32_t SeriesKind = 0;
  std::int32_t SmoothPeriod = 0;
  std::int32_t SmoothType = 0;
  TSeriesValues Values;
};

// At most ten series. The first entry stays until it is dropped or the cache is emptied;
// entries 2 to 10 are reused in turn. Every call takes the cache's lock; series are computed
// outside it and handed out shared, so a reused slot never changes a series under its reader.
class TIndicatorValueBuffer {
 public:
  static constexpr int Capacity = 10;

  // The slot of the entry with the same key (SameStockDataRef) and the same kind and smoothing
  // (Last is not part of the key), or -1.
  int FindCachedSeries(const TCachedSeries& key);
  // FindCachedSeries and a copy of the entry found.
  bool Lookup(const TCachedSeries& key, TCachedSeries& found);
  void AddCachedSeries(const TCachedSeries& entry);
  void DeleteCachedSeries(int index);
  // Deletes every entry of the stock and timeframe (whatever its Extra).
  void DropCachedSeries(const TStockDataRef& ref);
  void ClearSeriesCache();

  int Count() const;
  int ReplacePos() const;
  int SearchPos() const;
  TCachedSeries Entry(int index) const;
  // How many series OperandValue has computed since the program started.
  std::int64_t ComputedSeries() const { return computed_.load(); }
  void CountComputation() { ++computed_; }

 private:
  int FindLocked(const TCachedSeries& key);

  mutable std::mutex mutex_;
  std::vector<TCachedSeries> entries_;
  int replacePos_ = 0;
  int searchPos_ = 0;
  std::atomic<std::int64_t> computed_{0};
};

// The one instance of the program.
TIndicatorValueBuffer& IndicatorValueBuffer();
int FindCachedSeries(const TCachedSeries& key);
void AddCachedSeries(const TCachedSeries& entry);
void DeleteCachedSeries(int index);
// New data of a stock and timeframe were stored: its series go, and so does its record in the
// quote cache, so that the next evaluation reads the new bars.
void DropCachedSeries(const TStockDataRef& ref);
void ClearSeriesCache();

// ---- stock fields ----
#pragma pack(push, 1)
struct TFieldRequest {
  const TQuoteRecord* Quote;  // the live quote, or null for the quotes buffer's
  std::uint8_t Field;         // a column kind; 255 returns Value
  double Value;
  std::uint16_t Stock;
};
#pragma pack(pop)

// The value of a table column of the stock (fields 4..37, 255). Fields 18 and above need a valid
// live quote and give FieldNoValue without one; 31..37 have none. A stock outside the database
// and any other field give FieldNoValue.
double StockFieldValue(const TFieldRequest& request);

// ---- several stocks ----
// False as soon as one reference has no quote file.
bool AllDataPresent(const TStockDataList& list);
struct TDateRange {
  double First = 0;
  double Last = 0;
};
// The latest first date and the earliest last date over the quote data of all references;
// both 0 unless AllDataPresent (and every record holds bars).
TDateRange CommonDateRange(const TStockDataList& list);

}  // namespace quorin
