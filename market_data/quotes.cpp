#include "market_data/quotes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "market_data/markettime.h"
#include "market_data/timeframes.h"
#include "platform/clock.h"

namespace quorin {

std::mutex QuotesBufferLock;
TQuotesBuffer* QuotesBuffer = nullptr;

namespace {

constexpr std::int64_t MsPerMinute = 60000;
constexpr int OpeningMinute = 9 * 60 + 30;
// The latest date-time a quote may carry (9999-12-31 ends before this day).
constexpr double LastDateTime = 2958466.0;

// NaN, negative or absurd times come only from damaged input; they would make the minute
// arithmetic overflow, so such quotes are refused.
bool IsUsableTime(double t) { return t >= 0.0 && t < LastDateTime; }

std::int8_t Direction(float now, float before) {
  if (now > before) return 1;
  if (now < before) return -1;
  return 0;
}

// Bar volumes are 32-bit; a runaway sum sticks at the limit instead of wrapping.
std::int32_t AddVolume(std::int32_t a, std::int64_t b) {
  std::int64_t sum = static_cast<std::int64_t>(a) + b;
  sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(sum);
}

int ClampedBarCount(const TIntradayBuffer& b) { return std::min<int>(b.BarCount, MaxBufferBars); }

// By value: the fields of the packed records may not be bound to references.
float Larger(float a, float b) { return a < b ? b : a; }
float Smaller(float a, float b) { return b < a ? b : a; }

double MinuteToDateTime(std::int64_t minute) { return static_cast<double>(minute) / 1440.0; }

}  // namespace

std::int64_t MinuteNumber(double dateTime) {
  // Rounded to the millisecond first, like every decoded time.
  std::int64_t ms = DateTimeToMilliseconds(dateTime);
  std::int64_t m = ms / MsPerMinute;
  if (ms % MsPerMinute < 0) --m;  // floor for the (unused) dates before 1899-12-30
  return m;
}

void ClearPriceBar(TPriceBar& bar) { std::memset(&bar, 0, sizeof bar); }
void ClearQuote(TQuoteRecord& quote) { std::memset(&quote, 0, sizeof quote); }
void ClearBuffer(TIntradayBuffer& buffer) { std::memset(&buffer, 0, sizeof buffer); }

TPriceBar QuoteToBar(const TQuoteRecord& quote) {
  TPriceBar bar;
  ClearPriceBar(bar);
  bar.Open = quote.Open;
  bar.High = quote.High;
  bar.Low = quote.Low;
  bar.Close = quote.Last;
  bar.Volume = quote.Volume;
  bar.Date = std::isfinite(quote.Time) ? std::trunc(quote.Time) : 0.0;
  bar.Valid = quote.Valid;
  return bar;
}

void ClearBufferBars(TIntradayBuffer& buffer) {
  buffer.BarCount = 0;
  for (auto& bar : buffer.Bars) ClearPriceBar(bar);
}

void PushBufferBar(TIntradayBuffer& buffer, const TQuoteRecord& quote) {
  int count = ClampedBarCount(buffer);
  bool hadBar = count > 0;
  if (count < MaxBufferBars) ++count;
  std::memmove(&buffer.Bars[1], &buffer.Bars[0], sizeof(TPriceBar) * static_cast<std::size_t>(count - 1));
  buffer.BarCount = static_cast<std::uint8_t>(count);
  if (hadBar) buffer.Bars[1].Close = quote.Last;
  TPriceBar& bar = buffer.Bars[0];
  ClearPriceBar(bar);
  // The new bar opens, and until the next trade closes, at this quote's price: a close left
  // over from the previous bar would lie outside the new bar's own high and low.
  bar.Open = bar.High = bar.Low = bar.Close = quote.Last;
  bar.Volume = quote.LastSize;
  bar.Date = quote.Time;
  bar.Valid = 1;
}

namespace {

void MergeQuoteFields(TQuoteRecord& b, TQuoteRecord& q) {
  if (b.Open == 0 && q.Open == 0 && q.Last != 0 && q.Time != 0 && IsOpeningTime(q.Time)) q.Open = q.Last;
  if (q.Time == 0) q.Time = b.Time;
  if (q.Open != 0) b.Open = q.Open;
  b.BidDirection = b.AskDirection = b.HighDirection = b.LowDirection = 0;
  if (q.High != 0) {
    b.HighDirection = Direction(q.High, b.High);
    b.High = q.High;
  }
  if (q.Low != 0) {
    b.LowDirection = Direction(q.Low, b.Low);
    b.Low = q.Low;
  }
  if (q.PrevClose != 0) b.PrevClose = q.PrevClose;
  if (q.Volume != 0) b.Volume = q.Volume;
  if (q.Bid != 0) {
    b.BidDirection = Direction(q.Bid, b.Bid);
    b.Bid = q.Bid;
    b.BidTrend = q.BidTrend;
  }
  if (q.Ask != 0) {
    b.AskDirection = Direction(q.Ask, b.Ask);
    b.Ask = q.Ask;
  }
  if (q.BidSize != 0) b.BidSize = q.BidSize;
  if (q.AskSize != 0) b.AskSize = q.AskSize;
  if (q.LastSize != 0) b.LastSize = q.LastSize;
  if (q.Time != 0) b.Time = q.Time;
  if (q.Last != 0) {
    b.Last = q.Last;
    if (b.High != 0 && b.Last > b.High) b.High = b.Last;
    if (b.Low != 0 && b.Last < b.Low) b.Low = b.Last;
  }
  b.Valid = 1;
  b.Traded = (q.Time != 0 || q.Last != 0 || q.LastSize != 0) ? 1 : 0;
}

}  // namespace

void MergeQuote(TIntradayBuffer& buffer, const TQuoteRecord& quote) {
  if (!quote.Valid) return;
  if (!IsUsableTime(quote.Time)) return;
  TQuoteRecord& b = buffer.Quote;
  if (quote.Time != 0 && quote.Time < b.Time) return;  // a late quote
  TQuoteRecord q = quote;
  MergeQuoteFields(b, q);

  float price = q.Last != 0 ? q.Last : b.Last;
  if (price == 0 || q.Time == 0) return;
  std::int64_t minute = MinuteNumber(q.Time);
  int count = ClampedBarCount(buffer);
  if (count > 0) {
    TPriceBar& bar0 = buffer.Bars[0];
    std::int64_t barMinute = MinuteNumber(bar0.Date);
    if (barMinute == minute) {
      bar0.Close = price;
      bar0.High = Larger(bar0.High, price);
      bar0.Low = Smaller(bar0.Low, price);
      bar0.Volume = AddVolume(bar0.Volume, q.LastSize);
      return;
    }
    // Minutes without trades become flat bars at the last close. Only the newest 29 of them
    // can survive beside the new bar, so older ones are never pushed: a quote after a weekend
    // costs no more than one that is 29 minutes late, while the lock is held.
    std::int64_t first = std::max(barMinute + 1, minute - (MaxBufferBars - 1));
    TQuoteRecord flat;
    ClearQuote(flat);
    flat.Valid = 1;
    flat.Last = bar0.Close;
    for (std::int64_t m = first; m < minute; ++m) {
      flat.Time = MinuteToDateTime(m);
      PushBufferBar(buffer, flat);
    }
  }
  q.Last = price;
  PushBufferBar(buffer, q);
}

namespace {

// The first minute (since 1899-12-30) of the timeframe period holding a minute: periods run
// from 9:30 in steps of the timeframe's length, also before the open and after the close,
// and a minute bar (its trades from that minute on) belongs to the period it falls in. This
// is how stored intraday bars are dated, so a compressed bar meets the stored bar of its own
// period whatever minute the buffer started on.
std::int64_t PeriodStart(std::int64_t minute, int length) {
  std::int64_t day = minute / 1440;
  if (minute % 1440 < 0) --day;
  std::int64_t offset = minute - day * 1440 - OpeningMinute;
  std::int64_t steps = offset / length;
  if (offset % length < 0) --steps;
  return day * 1440 + OpeningMinute + steps * length;
}

// The date-time of a whole minute, the day and its fraction built apart like decoded times.
double PeriodDate(std::int64_t minute) { return MillisecondsToDateTime(minute * MsPerMinute); }

}  // namespace

void CompressBufferBars(const TIntradayBuffer& sourceBuffer, int timeframe, TIntradayBuffer& result) {
  const TIntradayBuffer source = sourceBuffer;  // the result may be the source itself
  ClearBufferBars(result);
  if (timeframe < 0 || timeframe >= DailyTimeframe) return;
  const int length = TimeframeMinutes[timeframe];
  const int count = ClampedBarCount(source);
  int k = 0;
  std::int64_t period = 0;
  for (int i = count - 1; i >= 0; --i) {
    const TPriceBar& bar = source.Bars[i];
    const std::int64_t barPeriod = PeriodStart(MinuteNumber(bar.Date), length);
    if (result.Bars[k].Valid && barPeriod != period) ++k;
    TPriceBar& out = result.Bars[k];
    if (!out.Valid) {
      period = barPeriod;
      out.Open = bar.Open;
      out.High = bar.High;
      out.Low = bar.Low;
      out.Close = bar.Close;
      out.Volume = bar.Volume;
      // One minute keeps its own time; a longer bar takes its period's start.
      out.Date = length == 1 ? bar.Date : PeriodDate(barPeriod);
      out.Valid = 1;
    } else {
      out.High = Larger(out.High, bar.High);
      out.Low = Smaller(out.Low, bar.Low);
      out.Close = bar.Close;
      out.Volume = AddVolume(out.Volume, bar.Volume);
    }
  }
  result.BarCount = static_cast<std::uint8_t>(k + 1);
  std::reverse(result.Bars, result.Bars + k + 1);
}

// ---- TBufferList ----

bool TBufferList::Add(std::uint16_t index) {
  if (positions_.empty()) positions_.assign(65536, -1);
  if (positions_[index] >= 0) return false;
  auto buffer = std::make_unique<TIntradayBuffer>();
  ClearBuffer(*buffer);
  Items.push_back(index);
  Count = static_cast<int>(Items.size());
  Buffers.push_back(std::move(buffer));
  positions_[index] = Count - 1;
  return true;
}

void TBufferList::Clear() {
  TWordList::Clear();
  Buffers.clear();
  positions_.clear();
}

void TBufferList::Delete(int position) {
  if (position < 0 || position >= Count) return;
  positions_[Items[static_cast<std::size_t>(position)]] = -1;
  TWordList::Delete(position);
  Buffers.erase(Buffers.begin() + position);
  // The entries after it moved down by one (deleting is rare: the buffers live for the run).
  for (int p = position; p < Count; ++p) positions_[Items[static_cast<std::size_t>(p)]] = p;
}

// ---- TQuotesBuffer ----

void TQuotesBuffer::AddQuote(std::uint16_t stock, const TQuoteRecord& quote, TIntradayBuffer& buffer) {
  std::lock_guard lock(QuotesBufferLock);
  int position = list_.PositionOf(stock);
  if (position < 0) {
    list_.Add(stock);
    position = list_.Count - 1;
  }
  TIntradayBuffer& target = *list_.BufferAt(position);
  MergeQuote(target, quote);
  buffer = target;
}

void TQuotesBuffer::GetBuffer(std::uint16_t stock, TIntradayBuffer& buffer) const {
  std::lock_guard lock(QuotesBufferLock);
  int position = list_.PositionOf(stock);
  if (position < 0) {
    ClearBuffer(buffer);
    return;
  }
  buffer = *list_.Buffers[static_cast<std::size_t>(position)];
}

int TQuotesBuffer::BufferCount() const {
  std::lock_guard lock(QuotesBufferLock);
  return list_.Count;
}

}  // namespace quorin
