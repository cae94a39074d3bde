// Live quotes and the intraday buffers built from them: each stock that receives quotes keeps
// its merged latest quote and its last 30 one-minute bars. All buffers live in one quotes
// buffer guarded by QuotesBufferLock; readers always get a private copy of a whole buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "market_data/datatypes.h"

namespace quorin {

constexpr int MaxBufferBars = 30;

#pragma pack(push, 1)
// One quote, or a stock's merged latest state: 64 bytes. A zero in a price, size, volume or
// time field means the quote does not carry that field.
struct TQuoteRecord {
  std::uint8_t Valid;   // non-zero = the record holds a quote
  std::uint8_t Traded;  // 1 when the last merged quote carried a trade (time, last or last size)
  std::uint8_t Reserved1[2];
  float Bid;
  float Ask;
  float Last;  // last trade price
  float High;  // the day's high
  float Low;   // the day's low
  float Open;  // the day's open
  float PrevClose;
  std::uint16_t BidSize;
  std::uint16_t AskSize;
  std::uint16_t LastSize;  // size of the last trade
  std::uint8_t Reserved2[2];
  std::int32_t Volume;  // the day's volume
  // +1 rose, -1 fell, 0 unchanged with the last merged quote
  std::int8_t BidDirection;
  std::int8_t AskDirection;
  std::int8_t HighDirection;
  std::int8_t LowDirection;
  char BidTrend;  // the stream's bid tick marker ('U' or 'D'), shown as "Bid Trend"
  std::uint8_t Reserved3[7];
  double Time;  // date and time of the quote, market time
};

// A stock's intraday buffer: 1,055 bytes, copied out whole to every reader.
struct TIntradayBuffer {
  TQuoteRecord Quote;
  std::uint8_t BarCount;            // 0..30
  TPriceBar Bars[MaxBufferBars];    // bar 0 is the newest minute
};
#pragma pack(pop)

static_assert(sizeof(TQuoteRecord) == 64);
static_assert(offsetof(TQuoteRecord, Traded) == 1 && offsetof(TQuoteRecord, Bid) == 4 &&
              offsetof(TQuoteRecord, Ask) == 8 && offsetof(TQuoteRecord, Last) == 12 &&
              offsetof(TQuoteRecord, High) == 16 && offsetof(TQuoteRecord, Low) == 20 &&
              offsetof(TQuoteRecord, Open) == 24 && offsetof(TQuoteRecord, PrevClose) == 28 &&
              offsetof(TQuoteRecord, BidSize) == 32 && offsetof(TQuoteRecord, AskSize) == 34 &&
              offsetof(TQuoteRecord, LastSize) == 36 && offsetof(TQuoteRecord, Volume) == 40 &&
              offsetof(TQuoteRecord, BidDirection) == 44 && offsetof(TQuoteRecord, AskDirection) == 45 &&
              offsetof(TQuoteRecord, HighDirection) == 46 && offsetof(TQuoteRecord, LowDirection) == 47 &&
              offsetof(TQuoteRecord, BidTrend) == 48 && offsetof(TQuoteRecord, Time) == 56);
static_assert(sizeof(TIntradayBuffer) == 1055);
static_assert(offsetof(TIntradayBuffer, BarCount) == 64 && offsetof(TIntradayBuffer, Bars) == 65);

// ---- bars and quotes ----
void ClearPriceBar(TPriceBar& bar);
void ClearQuote(TQuoteRecord& quote);
void ClearBuffer(TIntradayBuffer& buffer);  // quote and bars
// Open, High, Low from the quote, Close = Last, Volume, Date = the quote's day, Valid.
TPriceBar QuoteToBar(const TQuoteRecord& quote);
void ClearBufferBars(TIntradayBuffer& buffer);
// Starts a new newest bar at the quote's Last and Time; the previous bar closes at that Last.
void PushBufferBar(TIntradayBuffer& buffer, const TQuoteRecord& quote);
// Merges one quote into the buffer's latest state and its minute bars. A quote without a
// valid time range (NaN, negative, past the year 9999) is refused like an invalid one.
void MergeQuote(TIntradayBuffer& buffer, const TQuoteRecord& quote);
// The buffer's minute bars combined into bars of the timeframe (0..9, 9 daily), newest first.
// Periods start on 9:30 + n * the timeframe's minutes; each bar holds the minutes of one
// period and carries the period's start, as stored intraday bars do, also when the buffer
// began inside the period (one-minute bars keep their own time).
// Only the result's bars and BarCount are written; its quote is left as it is.
void CompressBufferBars(const TIntradayBuffer& source, int timeframe, TIntradayBuffer& result);

// Whole minutes since 1899-12-30 of a date-time, taken after rounding to the millisecond so
// that a whole-minute time stored as 599.9999999 minutes still lands in minute 600. Bars
// share a minute when their minute numbers are equal.
std::int64_t MinuteNumber(double dateTime);

// ---- the buffer list ----
// The stock indexes that have a buffer, with the buffers at the same positions, and an index
// from stock to position: with every stock of a full database buffered, a quote costs one
// look-up under the lock, not a walk through 10,001 entries.
class TBufferList : public TWordList {
 public:
  TBufferList() = default;
  ~TBufferList() override = default;
  TBufferList(const TBufferList&) = delete;
  TBufferList& operator=(const TBufferList&) = delete;

  // Appends the stock with a cleared buffer; false (nothing added) when it is present.
  bool Add(std::uint16_t index) override;
  // Frees every buffer and empties the list.
  void Clear() override;
  // Keeps the buffers in step with the indexes.
  void Delete(int position) override;
  TIntradayBuffer* BufferAt(int position) { return Buffers[static_cast<std::size_t>(position)].get(); }
  // The stock's position, or -1; the same answer as IndexOf, without the walk.
  int PositionOf(std::uint16_t stock) const {
    return positions_.empty() ? -1 : positions_[stock];
  }

  std::vector<std::unique_ptr<TIntradayBuffer>> Buffers;

 private:
  std::vector<std::int32_t> positions_;  // 65,536 entries once a stock was added
};

// ---- the quotes buffer ----
// The one lock of the program: held only for a lookup (constant time) plus a merge or a copy.
extern std::mutex QuotesBufferLock;

class TQuotesBuffer {
 public:
  TQuotesBuffer() = default;
  TQuotesBuffer(const TQuotesBuffer&) = delete;
  TQuotesBuffer& operator=(const TQuotesBuffer&) = delete;

  // Merges the quote into the stock's buffer (added when missing) and copies the result out.
  void AddQuote(std::uint16_t stock, const TQuoteRecord& quote, TIntradayBuffer& buffer);
  // A copy of the stock's buffer; a cleared one (Valid 0, no bars) for a stock never quoted.
  void GetBuffer(std::uint16_t stock, TIntradayBuffer& buffer) const;
  int BufferCount() const;

 private:
  TBufferList list_;
};

// The process-wide quotes buffer, created by start-up and freed at shutdown; null before.
extern TQuotesBuffer* QuotesBuffer;

}  // namespace quorin
