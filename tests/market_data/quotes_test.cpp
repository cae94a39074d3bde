/*
 * Checks how single quotes are merged into a stock's intraday buffer: the current quote plus up to
 * 30 minute bars, newest first. MergeQuote updates the quote fields and either widens the bar of
 * the running minute or pushes new ones with PushBufferBar, filling skipped minutes with flat
 * bars. CompressBufferBars joins these bars into longer periods. TBufferList keeps one buffer per
 * stock and TQuotesBuffer merges and copies them for several threads. The threaded test compares
 * each copy with states merged beforehand on one thread.
 */
#include "market_data/quotes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace quorin {
namespace {

// A Wednesday; whole-minute times are built the way the stream's decoder builds them
// (day + hours / 24 + ...), which is where truncating the day fraction went wrong.
constexpr double Day = 45644;

// The parts are divided and added separately, so the sum can fall a hair short of the exact
// minute, and the tests need just such values.
double At(int h, int m, int s = 0) { return Day + h / 24.0 + m / 1440.0 + s / 86400.0; }

// MinuteNumber counts minutes from day 0, so the remainder by 1440 is the minute of the day: 10:00
// is 600.
int DayMinute(double t) { return static_cast<int>(MinuteNumber(t) % 1440); }

// A quote in short form for the tables. A field left at 0 counts as not carried by the quote, and
// this includes the time. Designated initializers must name the fields in the order declared here.
struct Q {
  double time = 0;
  float last = 0;
  std::uint16_t lastSize = 0;
  float bid = 0, ask = 0, high = 0, low = 0, open = 0;
  std::int32_t volume = 0;
  char bidTrend = 0;
  TQuoteRecord Record() const {
    TQuoteRecord q;
    ClearQuote(q);
    q.Valid = 1;
    q.Time = time;
    q.Last = last;
    q.LastSize = lastSize;
    q.Bid = bid;
    q.Ask = ask;
    q.High = high;
    q.Low = low;
    q.Open = open;
    q.Volume = volume;
    q.BidTrend = bidTrend;
    return q;
  }
};

TIntradayBuffer EmptyBuffer() {
  TIntradayBuffer b;
  ClearBuffer(b);
  return b;
}

// Compares the whole structure, also the slots beyond BarCount, so stale data in an unused bar
// counts as a difference.
bool SameBytes(const TIntradayBuffer& a, const TIntradayBuffer& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Only the minute of the day is checked, not the day; a test that spans several days must compare
// MinuteNumber as well.
void ExpectBar(const TPriceBar& bar, float open, float high, float low, float close, int volume, int minuteOfDay) {
  EXPECT_EQ(bar.Valid, 1);
  EXPECT_FLOAT_EQ(+bar.Open, open);
  EXPECT_FLOAT_EQ(+bar.High, high);
  EXPECT_FLOAT_EQ(+bar.Low, low);
  EXPECT_FLOAT_EQ(+bar.Close, close);
  EXPECT_EQ(+bar.Volume, volume);
  EXPECT_EQ(DayMinute(bar.Date), minuteOfDay);
}

TEST(QuoteRecords, LayoutAndClearing) {
  TIntradayBuffer b;
  // Filled with a pattern so that the bytes ClearBufferBars leaves alone can be told from those it
  // resets.
  std::memset(&b, 0xAB, sizeof b);
  ClearBufferBars(b);
  EXPECT_EQ(b.BarCount, 0);
  for (const auto& bar : b.Bars) EXPECT_EQ(bar.Valid, 0);
  EXPECT_EQ(b.Quote.Valid, 0xAB);  // the quote is not part of the bars

  TQuoteRecord q = Q{.time = At(10, 0, 30), .last = 12.5f, .high = 13, .low = 12, .open = 12.25f, .volume = 900}.Record();
  TPriceBar bar = QuoteToBar(q);
  EXPECT_FLOAT_EQ(+bar.Open, 12.25f);
  EXPECT_FLOAT_EQ(+bar.High, 13);
  EXPECT_FLOAT_EQ(+bar.Low, 12);
  EXPECT_FLOAT_EQ(+bar.Close, 12.5f);
  EXPECT_EQ(+bar.Volume, 900);
  // QuoteToBar makes a bar for the day, so the time of 10:00:30 is cut off and only the whole day
  // stays.
  EXPECT_EQ(+bar.Date, Day);
  EXPECT_EQ(bar.Valid, 1);
}

TEST(MinuteDecoding, WholeMinuteTimesLandInTheirOwnMinute) {
  // 45644 + 10/24 is 599.99999999650754 minutes into the day when taken as it is.
  EXPECT_LT((At(10, 0) - Day) * 1440, 600.0);
  EXPECT_EQ(DayMinute(At(10, 0)), 600);
  for (int m = 0; m < 1440; ++m) {
    SCOPED_TRACE(m);
    ASSERT_EQ(DayMinute(At(m / 60, m % 60)), m);
    ASSERT_EQ(DayMinute(Day + m / 1440.0), m);
    // The allowance that lifts 599.9999 to 600 must stay below a second, or the last second of a
    // minute would slip into the next.
    ASSERT_EQ(DayMinute(At(m / 60, m % 60, 59)), m);
    // The full number is checked too: 45644 x 1440 + 600 = 65727960 for 10:00.
    ASSERT_EQ(MinuteNumber(At(m / 60, m % 60)), static_cast<std::int64_t>(Day) * 1440 + m);
  }
}

// The merge as a script: each step merges one quote and checks the bars it leaves.
TEST(MergeQuote, ScriptedMinuteBars) {
  struct Step {
    const char* what;
    Q quote;
    int barCount;
    float o, h, l, c;
    int volume, minute;
    float bar1Close;  // 0 = no bar 1
  };
  // The volume of a bar adds up the trade sizes, 100 + 50 + 10 = 160 in the first minute, and not
  // the day's volume. The trade at 10:01:05 closes the bar before it at 10.25, though the last
  // trade in that minute was 9.75. The final quote has no time, takes over 10:04:10 and so adds
  // its 3 to the 7 already there.
  const std::vector<Step> script = {
      {"first trade opens bar 10:00", {.time = At(10, 0), .last = 10, .lastSize = 100}, 1, 10, 10, 10, 10, 100, 600, 0},
      {"10:00:20 widens up", {.time = At(10, 0, 20), .last = 10.5f, .lastSize = 50}, 1, 10, 10.5f, 10, 10.5f, 150, 600, 0},
      {"10:00:40 widens down", {.time = At(10, 0, 40), .last = 9.75f, .lastSize = 10}, 1, 10, 10.5f, 9.75f, 9.75f, 160, 600, 0},
      {"10:01:05 starts a bar", {.time = At(10, 1, 5), .last = 10.25f, .lastSize = 5}, 2, 10.25f, 10.25f, 10.25f, 10.25f, 5, 601, 10.25f},
      {"bid only keeps the bar", {.time = At(10, 1, 30), .bid = 10.1f}, 2, 10.25f, 10.25f, 10.25f, 10.25f, 5, 601, 10.25f},
      {"10:04 fills 10:02 and 10:03", {.time = At(10, 4, 10), .last = 11, .lastSize = 7}, 5, 11, 11, 11, 11, 7, 604, 11},
      {"a quote without time stays in the minute", {.last = 11.5f, .lastSize = 3}, 5, 11, 11.5f, 11, 11.5f, 10, 604, 11},
  };
  TIntradayBuffer b = EmptyBuffer();
  for (const Step& step : script) {
    SCOPED_TRACE(step.what);
    MergeQuote(b, step.quote.Record());
    ASSERT_EQ(b.BarCount, step.barCount);
    ExpectBar(b.Bars[0], step.o, step.h, step.l, step.c, step.volume, step.minute);
    // Bar 1 is checked on its own because starting a new bar also rewrites the close of the one
    // before it.
    if (step.bar1Close != 0) {
      EXPECT_FLOAT_EQ(+b.Bars[1].Close, step.bar1Close);
    }
  }
  // The two flat minutes sit at the 10:01 close; the 10:03 one closes at the 10:04 price.
  ExpectBar(b.Bars[1], 10.25f, 10.25f, 10.25f, 11, 0, 603);
  ExpectBar(b.Bars[2], 10.25f, 10.25f, 10.25f, 10.25f, 0, 602);
  ExpectBar(b.Bars[3], 10.25f, 10.25f, 10.25f, 10.25f, 5, 601);
  ExpectBar(b.Bars[4], 10, 10.5f, 9.75f, 10.25f, 160, 600);
  EXPECT_FLOAT_EQ(+b.Quote.Last, 11.5f);
  EXPECT_EQ(+b.Quote.Time, At(10, 4, 10));

  TIntradayBuffer before = b;
  // 10:03 lies before the buffer's 10:04:10. The quote is dropped as a whole, its bid included,
  // since an older bid must not replace a newer one.
  MergeQuote(b, Q{.time = At(10, 3), .last = 50, .lastSize = 1, .bid = 49}.Record());
  EXPECT_TRUE(SameBytes(b, before)) << "a late quote changes nothing";
  TQuoteRecord invalid = Q{.time = At(10, 5), .last = 50}.Record();
  // The time is newer than the buffer's, so nothing but the Valid field can keep this quote out.
  invalid.Valid = 0;
  MergeQuote(b, invalid);
  EXPECT_TRUE(SameBytes(b, before)) << "an invalid quote changes nothing";
}

TEST(MergeQuote, QuoteFieldEdgeCases) {
  struct Case {
    const char* what;
    std::vector<Q> quotes;
    // A plain function pointer is enough, as the checks capture nothing; they see only the buffer
    // left by the last quote.
    void (*check)(const TIntradayBuffer&);
  };
  const std::vector<Case> cases = {
      {"bid only: bid, direction and trend, no last, no bar",
       {{.time = At(10, 0), .bid = 20, .bidTrend = 'U'}},
       [](const TIntradayBuffer& b) {
         EXPECT_FLOAT_EQ(+b.Quote.Bid, 20);
         // Compared with the 0 of an empty buffer a first bid counts as rising, so its direction
         // is 1.
         EXPECT_EQ(b.Quote.BidDirection, 1);
         EXPECT_EQ(b.Quote.BidTrend, 'U');
         EXPECT_EQ(+b.Quote.Last, 0);
         EXPECT_EQ(b.BarCount, 0);
         EXPECT_EQ(b.Quote.Valid, 1);
       }},
      {"falling bid and ask, then a quote without them resets the directions",
       {{.time = At(10, 0), .bid = 20, .ask = 21}, {.time = At(10, 0, 1), .bid = 19, .ask = 20.5f, .bidTrend = 'D'}},
       [](const TIntradayBuffer& b) {
         EXPECT_EQ(b.Quote.BidDirection, -1);
         EXPECT_EQ(b.Quote.AskDirection, -1);
         EXPECT_EQ(b.Quote.BidTrend, 'D');
       }},
      {"directions are only for the last merged quote",
       {{.time = At(10, 0), .bid = 20, .high = 22}, {.time = At(10, 0, 1), .ask = 21}},
       [](const TIntradayBuffer& b) {
         // The second quote carries an ask only. Bid and high go back to direction 0, but the high
         // of 22 itself stays.
         EXPECT_EQ(b.Quote.BidDirection, 0);
         EXPECT_EQ(b.Quote.HighDirection, 0);
         EXPECT_EQ(b.Quote.AskDirection, 1);
         EXPECT_FLOAT_EQ(+b.Quote.High, 22);
       }},
      {"first trade at exactly 9:30 without an open sets the open",
       {{.time = At(9, 30, 40), .last = 20.5f}},
       [](const TIntradayBuffer& b) { EXPECT_FLOAT_EQ(+b.Quote.Open, 20.5f); }},
      {"a trade at 9:31 sets no open",
       {{.time = At(9, 31), .last = 20.5f}},
       [](const TIntradayBuffer& b) { EXPECT_EQ(+b.Quote.Open, 0); }},
      {"an open the quote carries wins at 9:30",
       {{.time = At(9, 30), .last = 20.5f, .open = 20}},
       [](const TIntradayBuffer& b) { EXPECT_FLOAT_EQ(+b.Quote.Open, 20); }},
      {"the last trade widens the day's high and low",
       {{.time = At(10, 0), .high = 21, .low = 19}, {.time = At(10, 1), .last = 22}, {.time = At(10, 2), .last = 18}},
       [](const TIntradayBuffer& b) {
         // Neither trade carries a high or low of its own: 22 exceeds the high of 21 and 18
         // undercuts the low of 19.
         EXPECT_FLOAT_EQ(+b.Quote.High, 22);
         EXPECT_FLOAT_EQ(+b.Quote.Low, 18);
         EXPECT_EQ(b.Quote.HighDirection, 0);
       }},
      {"traded flag follows the last quote",
       {{.time = At(10, 0), .last = 20}, {.bid = 19}},
       [](const TIntradayBuffer& b) {
         EXPECT_EQ(b.Quote.Traded, 1);  // it took the buffer's time
         EXPECT_EQ(b.BarCount, 1);
       }},
      {"no trade without any time",
       {{.bid = 19}},
       [](const TIntradayBuffer& b) {
         // There is no earlier time in the buffer to take over, so the flag stays 0, although the
         // buffer becomes valid.
         EXPECT_EQ(b.Quote.Traded, 0);
         EXPECT_EQ(b.Quote.Valid, 1);
       }},
      {"a damaged time is refused",
       {{.time = At(10, 0), .last = 20}, {.time = std::numeric_limits<double>::quiet_NaN(), .last = 30},
        {.time = -5, .last = 30}, {.time = 1e300, .last = 30}},
       [](const TIntradayBuffer& b) {
         // NaN compares false with any time, and 1e300 is later than any other, so a test for late
         // quotes alone would let both through. Neither can be converted to a minute number.
         EXPECT_FLOAT_EQ(+b.Quote.Last, 20);
         EXPECT_EQ(b.BarCount, 1);
       }},
      {"exact-minute quotes share their minute's bar",
       {{.time = At(10, 0), .last = 20, .lastSize = 1}, {.time = At(10, 0, 59), .last = 21, .lastSize = 1}},
       [](const TIntradayBuffer& b) {
         EXPECT_EQ(b.BarCount, 1);
         EXPECT_EQ(+b.Bars[0].Volume, 2);
       }},
      {"the 31st minute drops the oldest bar",
       [] {
         std::vector<Q> qs;
         // 31 trades from 10:00 at 20 to 10:30 at 50, one more than the buffer has bars.
         for (int m = 0; m < 31; ++m) qs.push_back({.time = At(10, m), .last = 20.0f + m});
         return qs;
       }(),
       [](const TIntradayBuffer& b) {
         EXPECT_EQ(b.BarCount, 30);
         // The bar of 10:00 has fallen off the end, so the oldest is now 10:01, which opened at
         // 21.
         EXPECT_EQ(DayMinute(b.Bars[29].Date), 601);
         EXPECT_FLOAT_EQ(+b.Bars[29].Open, 21);
         EXPECT_FLOAT_EQ(+b.Bars[0].Open, 50);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIntradayBuffer b = EmptyBuffer();
    for (const Q& q : c.quotes) MergeQuote(b, q.Record());
    c.check(b);
  }
}

// A push does not look at the minute: it moves the bars back one slot, fills slot 0 from the quote
// and sets the close of the former newest bar to the new price, here from 20 to 21. A quote
// without a trade size gives a bar of volume 0.
TEST(PushBufferBar, NewBarClosesAtItsOwnPrice) {
  TIntradayBuffer b = EmptyBuffer();
  PushBufferBar(b, Q{.time = At(10, 0), .last = 20, .lastSize = 4}.Record());
  ExpectBar(b.Bars[0], 20, 20, 20, 20, 4, 600);
  PushBufferBar(b, Q{.time = At(10, 1), .last = 21}.Record());
  ExpectBar(b.Bars[0], 21, 21, 21, 21, 0, 601);
  EXPECT_FLOAT_EQ(+b.Bars[1].Close, 21);
  EXPECT_EQ(b.BarCount, 2);
}

// The flat-bar fill as it reads without a bound: one push per missing minute.
TIntradayBuffer MergeWithUnboundedFill(const TIntradayBuffer& start, const TQuoteRecord& q) {
  TIntradayBuffer merged = start;
  MergeQuote(merged, q);  // for the quote fields, which the fill does not touch
  TIntradayBuffer b = start;
  // Has to be a copy: the first push puts another bar into slot 0, while the loop still needs the
  // old close and minute.
  const TPriceBar bar0 = b.Bars[0];
  TQuoteRecord flat;
  ClearQuote(flat);
  flat.Valid = 1;
  flat.Last = bar0.Close;
  // Both ends are left out: the old bar's minute exists already and the quote's own minute is
  // pushed after the loop. For adjacent minutes the loop does not run.
  for (std::int64_t m = MinuteNumber(bar0.Date) + 1; m < MinuteNumber(q.Time); ++m) {
    flat.Time = m / 1440.0;
    PushBufferBar(b, flat);
  }
  PushBufferBar(b, q);
  b.Quote = merged.Quote;
  return b;
}

// Checks the bounded fill against the unbounded one, byte for byte. Twelve bars from 15:40 to
// 15:51 come first, the last trade at 30 + 11 x 0.25 = 32.75.
TEST(MergeQuote, LongGapPushesOnlyTheFlatBarsThatSurvive) {
  TIntradayBuffer start = EmptyBuffer();
  for (int m = 0; m < 12; ++m)
    MergeQuote(start, Q{.time = At(15, 40 + m, 10), .last = 30.0f + m * 0.25f, .lastSize = 10}.Record());
  ASSERT_EQ(start.BarCount, 12);
  struct Case {
    const char* what;
    double time;
  };
  // The names count the missing minutes, so 16:20 leaves 28 between itself and 15:51. With 29 flat
  // bars the new one fills the last of the 30 slots; 28 and 30 test either side of that limit,
  // where one old bar survives or one flat bar must be left out.
  const std::vector<Case> cases = {
      {"three days later", At(15, 51) + 3}, {"28 minutes", At(16, 20)}, {"29 minutes", At(16, 21)},
      {"30 minutes", At(16, 22)},           {"31 minutes", At(16, 23)}, {"next minute", At(15, 52)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQuoteRecord q = Q{.time = c.time, .last = 31, .lastSize = 3}.Record();
    TIntradayBuffer capped = start;
    MergeQuote(capped, q);
    EXPECT_TRUE(SameBytes(capped, MergeWithUnboundedFill(start, q)));
  }
  // Three days on: the new bar and 29 flat minutes before it at the old close.
  TIntradayBuffer b = start;
  MergeQuote(b, Q{.time = At(15, 51) + 3, .last = 31, .lastSize = 3}.Record());
  ASSERT_EQ(b.BarCount, 30);
  ExpectBar(b.Bars[0], 31, 31, 31, 31, 3, 15 * 60 + 51);
  // The newest flat bar lies at 32.75 but closes at 31, because the push of the trade's own bar
  // sets the close before it.
  ExpectBar(b.Bars[1], 32.75f, 32.75f, 32.75f, 31, 0, 15 * 60 + 50);
  for (int i = 2; i < 30; ++i) {
    SCOPED_TRACE(i);
    ExpectBar(b.Bars[i], 32.75f, 32.75f, 32.75f, 32.75f, 0, 15 * 60 + 51 - i);
    // ExpectBar ignores the day, so this makes sure that the flat minutes follow each other
    // without a gap.
    EXPECT_EQ(MinuteNumber(b.Bars[i - 1].Date) - MinuteNumber(b.Bars[i].Date), 1);
  }
  // Centuries later still costs at most 29 pushes.
  TIntradayBuffer far = start;
  // Two million days are 2.88 billion minutes: too many to push one by one, and more than a signed
  // 32-bit minute number could count.
  MergeQuote(far, Q{.time = At(15, 51) + 2000000, .last = 31}.Record());
  EXPECT_EQ(far.BarCount, 30);
  EXPECT_EQ(MinuteNumber(far.Bars[0].Date) - MinuteNumber(far.Bars[29].Date), 29);
}

// Minute bars from three scripted trades a minute. A bar that is not the newest closes at the
// next bar's first trade.
TIntradayBuffer MinuteBars(int fromMinute, int toMinute) {
  // For a base price p a minute opens at p, reaches p + 0.5 and falls to p - 0.25. The sizes 100,
  // 10 and 1 make 111 a minute, so a joined volume tells how many minutes went in: 555 is five.
  // Both end minutes are included, and more than 30 would push out the first.
  TIntradayBuffer b = EmptyBuffer();
  for (int m = fromMinute; m <= toMinute; ++m) {
    float base = 10.0f + (m - fromMinute);
    MergeQuote(b, Q{.time = Day + m / 1440.0, .last = base, .lastSize = 100}.Record());
    MergeQuote(b, Q{.time = Day + m / 1440.0 + 20 / 86400.0, .last = base + 0.5f, .lastSize = 10}.Record());
    MergeQuote(b, Q{.time = Day + m / 1440.0 + 40 / 86400.0, .last = base - 0.25f, .lastSize = 1}.Record());
  }
  return b;
}

// The timeframe is an index, not a number of minutes: 1, 2, 3 and 6 stand for 5, 10, 15 and 60
// minutes. Periods are counted from 9:30, so the hour splits at 10:30 and not at 10:00.
TEST(CompressBufferBars, ScriptedTimeframes) {
  struct Bar {
    int periodStart;  // minute of day: 9:30 + n x the timeframe, also before the open
    float o, h, l, c;
    int volume;
  };
  struct Case {
    const char* what;
    int from, to, timeframe;
    std::vector<Bar> expected;  // newest first
  };
  const int m930 = 9 * 60 + 30;
  // In the first case minutes 9:30 to 9:34 have bases 10 to 14, which gives open 10, high 14.5 and
  // low 9.75; the close is 15, the first trade of 9:35. The newest bar has no successor and closes
  // at its own last trade, 19 - 0.25 = 18.75. A bar is dated at the start of its period even where
  // the source begins later.
  const std::vector<Case> cases = {
      {"9:30..9:39 to 5 minutes", m930, m930 + 9, 1,
       {{m930 + 5, 15, 19.5f, 14.75f, 18.75f, 555}, {m930, 10, 14.5f, 9.75f, 15, 555}}},
      {"9:31..9:40 to 5 minutes: the first bar starts inside its period", m930 + 1, m930 + 10, 1,
       {{m930 + 10, 19, 19.5f, 18.75f, 18.75f, 111},
        {m930 + 5, 14, 18.5f, 13.75f, 19, 555},
        {m930, 10, 13.5f, 9.75f, 14, 444}}},
      {"9:30..9:39 to 10 minutes", m930, m930 + 9, 2, {{m930, 10, 19.5f, 9.75f, 18.75f, 1110}}},
      {"9:30..9:49 to 15 minutes", m930, m930 + 19, 3,
       {{m930 + 15, 25, 29.5f, 24.75f, 28.75f, 555}, {m930, 10, 24.5f, 9.75f, 25, 1665}}},
      {"10:25..10:35 to 60 minutes splits at 10:30", 625, 635, 6,
       {{630, 15, 20.5f, 14.75f, 19.75f, 666}, {570, 10, 14.5f, 9.75f, 15, 555}}},
      {"8:01..8:05 to 5 minutes splits at 8:05 before the open", 481, 485, 1,
       {{485, 14, 14.5f, 13.75f, 13.75f, 111}, {480, 10, 13.5f, 9.75f, 14, 444}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIntradayBuffer source = MinuteBars(c.from, c.to);
    TIntradayBuffer r = EmptyBuffer();
    CompressBufferBars(source, c.timeframe, r);
    ASSERT_EQ(r.BarCount, c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      const Bar& e = c.expected[i];
      ExpectBar(r.Bars[i], e.o, e.h, e.l, e.c, e.volume, e.periodStart);
    }
    // The slot after the last bar must be marked invalid, so a reader may also stop at the first
    // bar that is not valid.
    EXPECT_EQ(r.Bars[c.expected.size()].Valid, 0);
  }
}

TEST(CompressBufferBars, OneMinuteDailyAndEmpty) {
  TIntradayBuffer source = MinuteBars(600, 611);
  TIntradayBuffer r = EmptyBuffer();
  CompressBufferBars(source, 0, r);
  ASSERT_EQ(r.BarCount, source.BarCount);
  EXPECT_EQ(std::memcmp(r.Bars, source.Bars, sizeof r.Bars), 0);

  // The result still holds the bars of the call before, so an index without minute bars has to
  // clear it and not just return.
  CompressBufferBars(source, 9, r);
  EXPECT_EQ(r.BarCount, 0);
  EXPECT_EQ(r.Bars[0].Valid, 0);
  CompressBufferBars(source, 42, r);
  EXPECT_EQ(r.BarCount, 0);

  // BarCount is 1 even for an empty source, so a reader has to look at Valid and not at the count
  // alone.
  CompressBufferBars(EmptyBuffer(), 1, r);
  EXPECT_EQ(r.BarCount, 1);  // one bar, not valid
  EXPECT_EQ(r.Bars[0].Valid, 0);

  TIntradayBuffer inPlace = source;  // the result may be the source
  // Source and result are the same object here, so bars must not be overwritten before they have
  // been read.
  CompressBufferBars(inPlace, 2, inPlace);
  TIntradayBuffer apart = EmptyBuffer();
  CompressBufferBars(source, 2, apart);
  EXPECT_EQ(inPlace.BarCount, apart.BarCount);
  EXPECT_EQ(std::memcmp(inPlace.Bars, apart.Bars, sizeof apart.Bars), 0);
}

// A stock and its buffer share one position, and removing a stock must take out the buffer at that
// place. The 5 written for stock 3 at position 1 has to turn up at position 0 once stock 7 is
// gone.
TEST(BufferList, BuffersStayInStepWithStocks) {
  TBufferList list;
  EXPECT_TRUE(list.Add(7));
  EXPECT_TRUE(list.Add(3));
  EXPECT_FALSE(list.Add(7));
  ASSERT_EQ(+list.Count, 2);
  ASSERT_EQ(list.Buffers.size(), 2u);
  EXPECT_EQ(list.BufferAt(1)->BarCount, 0);
  EXPECT_EQ(list.BufferAt(1)->Quote.Valid, 0);
  list.BufferAt(1)->Quote.Last = 5;
  list.Remove(7);
  ASSERT_EQ(list.Buffers.size(), 1u);
  EXPECT_EQ(list.GetItem(0), 3);
  EXPECT_FLOAT_EQ(list.BufferAt(0)->Quote.Last, 5);
  list.Clear();
  EXPECT_EQ(+list.Count, 0);
  EXPECT_TRUE(list.Buffers.empty());
}

// The index from stock to position answers as the list itself does through adds, deletes and
// clears.
TEST(BufferList, PositionsFollowAddsDeletesAndClears) {
  TBufferList list;
  EXPECT_EQ(list.PositionOf(5), -1);
  struct Step {
    char op;  // a add, d delete at position, r remove stock, c clear
    int value;
  };
  // Deleting position 1 from 5, 65535, 0, 9 moves 0 and 9 forward, so their index entries must
  // change too. Position 99 does not exist, stocks 0 and 65535 are the ends of the 16-bit range,
  // and the adds after the clear show that no old entry is left behind.
  const std::vector<Step> steps = {{'a', 5},  {'a', 65535}, {'a', 0},  {'a', 9},  {'d', 1}, {'a', 65535},
                                   {'r', 5},  {'a', 5},     {'d', 0},  {'d', 99}, {'c', 0}, {'a', 9},
                                   {'a', 12}, {'r', 12},    {'a', 300}};
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(1, st.op) + std::to_string(st.value));
    if (st.op == 'a') list.Add(static_cast<std::uint16_t>(st.value));
    if (st.op == 'd') list.Delete(st.value);
    if (st.op == 'r') list.Remove(static_cast<std::uint16_t>(st.value));
    if (st.op == 'c') list.Clear();
    ASSERT_EQ(list.Buffers.size(), static_cast<std::size_t>(list.Count));
    for (int stock : {0, 5, 9, 12, 300, 65535}) {
      SCOPED_TRACE(stock);
      // IndexOf serves as the reference, also for stocks that are not in the list.
      EXPECT_EQ(list.PositionOf(static_cast<std::uint16_t>(stock)), list.IndexOf(static_cast<std::uint16_t>(stock)));
    }
  }
}

// Every stock of a full database buffered (as saving each one's data does): each quote reaches
// its own stock's buffer.
TEST(QuotesBuffer, EveryStockBufferedKeepsEachQuoteWithItsStock) {
  TQuotesBuffer quotes;
  TIntradayBuffer out;
  for (int s = 0; s < MaxStocks; ++s)
    quotes.AddQuote(static_cast<std::uint16_t>(s), Q{.time = At(10, 0), .last = 1.0f + static_cast<float>(s)}.Record(), out);
  EXPECT_EQ(quotes.BufferCount(), MaxStocks);
  for (int s : {0, 1, 5000, MaxStocks - 1}) {
    SCOPED_TRACE(s);
    // A quote with a bid only leaves the last price alone, so it still identifies the stock after
    // the second merge.
    quotes.AddQuote(static_cast<std::uint16_t>(s), Q{.time = At(10, 1), .bid = 0.5f}.Record(), out);
    EXPECT_FLOAT_EQ(out.Quote.Last, 1.0f + static_cast<float>(s));
    EXPECT_FLOAT_EQ(out.Quote.Bid, 0.5f);
    quotes.GetBuffer(static_cast<std::uint16_t>(s), out);
    EXPECT_FLOAT_EQ(out.Quote.Last, 1.0f + static_cast<float>(s));
  }
  quotes.GetBuffer(MaxStocks, out);
  EXPECT_EQ(out.Quote.Valid, 0);
}

TEST(QuotesBuffer, AddQuoteAndGetBuffer) {
  TQuotesBuffer quotes;
  TIntradayBuffer out;
  // Filled with a pattern because GetBuffer has to overwrite the whole structure, even for a stock
  // without a buffer.
  std::memset(&out, 0x5A, sizeof out);
  quotes.GetBuffer(12, out);
  EXPECT_TRUE(SameBytes(out, EmptyBuffer())) << "a stock never quoted: Valid 0, no bars";

  TIntradayBuffer added = EmptyBuffer();
  quotes.AddQuote(12, Q{.time = At(10, 0), .last = 20, .lastSize = 5}.Record(), added);
  quotes.AddQuote(12, Q{.time = At(10, 1), .last = 21}.Record(), added);
  quotes.AddQuote(40, Q{.time = At(10, 1), .bid = 3}.Record(), out);
  EXPECT_EQ(quotes.BufferCount(), 2);
  TIntradayBuffer expected = EmptyBuffer();
  MergeQuote(expected, Q{.time = At(10, 0), .last = 20, .lastSize = 5}.Record());
  MergeQuote(expected, Q{.time = At(10, 1), .last = 21}.Record());
  // AddQuote hands back the buffer as it is after the merge, the same as merging the two quotes by
  // hand.
  EXPECT_TRUE(SameBytes(added, expected));
  quotes.GetBuffer(12, out);
  EXPECT_TRUE(SameBytes(out, expected));
}

// Quote n of a writer's script: trades mostly, some bid-only quotes, some minutes skipped,
// one long gap. Volume carries n so that a reader can tell which merge a copy shows.
TQuoteRecord ScriptQuote(int stock, int n) {
  // The time grows by 23 seconds with each n, so no quote is late and none is refused: the buffer
  // passes through one state per n.
  double t = At(9, 30) + (n * 23 + stock * 7) / 86400.0;
  if (n > 900) t += 2.0 / 24;  // a gap of two hours mid-script
  // Starts at 1, because a volume of 0 would count as not carried and leave the number of the
  // quote before.
  Q q{.time = t, .volume = n + 1};
  if (n % 5 == 3)
    q.bid = 20.0f + n % 17;
  else {
    // The remainder is taken first and then divided by 8; eighths up to 32.5 are exact in a float,
    // so the byte comparison is not troubled by rounding.
    q.last = 20.0f + (n * 37 + stock) % 101 / 8.0f;
    q.lastSize = static_cast<std::uint16_t>(1 + n % 9);
  }
  return q.Record();
}

TEST(QuotesBuffer, ThreadedWritersAndReadersSeeWholeBuffers) {
  constexpr int Writers = 3;
  constexpr int QuotesPerWriter = 1500;
  // Every state each stock's buffer passes through, merged on this thread.
  std::vector<std::vector<TIntradayBuffer>> states(Writers);
  for (int w = 0; w < Writers; ++w) {
    TIntradayBuffer b = EmptyBuffer();
    for (int n = 0; n < QuotesPerWriter; ++n) {
      MergeQuote(b, ScriptQuote(w, n));
      states[w].push_back(b);
    }
  }

  TQuotesBuffer quotes;
  std::atomic<int> running{Writers};
  std::atomic<int> bad{0}, copies{0}, readers{0};
  // Accepts a copy only if it equals, byte for byte, the state after quote n, with n read from the
  // volume. The range is checked before n is used as an index. A stock's n may not fall below the
  // one seen last, nor may the buffer turn invalid again once a quote was seen.
  auto checkCopy = [&](int w, const TIntradayBuffer& b, int& lastSeen) {
    if (b.BarCount > MaxBufferBars) return false;
    if (!b.Quote.Valid) return lastSeen < 0;  // not quoted yet
    int n = b.Quote.Volume - 1;
    if (n < 0 || n >= QuotesPerWriter || n < lastSeen) return false;
    lastSeen = n;
    return SameBytes(b, states[w][n]);
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < Writers; ++w)
    threads.emplace_back([&, w] {
      TIntradayBuffer out;
      int lastSeen = -1;
      // On a busy machine the readers may start late: the writers wait for them, so that
      // reading goes on while the buffers change.
      test::WaitUntil("the readers to start", [&] { return readers.load() == 2; });
      for (int n = 0; n < QuotesPerWriter; ++n) {
        quotes.AddQuote(static_cast<std::uint16_t>(100 + w), ScriptQuote(w, n), out);
        // Each stock has one writer, so the copy handed back must show this very quote and not
        // merely a valid state.
        if (!checkCopy(w, out, lastSeen) || lastSeen != n) ++bad;
      }
      --running;
    });
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      // One entry per stock, as the writers advance independently; -1 stands for not quoted yet.
      std::vector<int> lastSeen(Writers, -1);
      TIntradayBuffer out;
      ++readers;
      // The body runs at least once, even if the writers were already done.
      do {
        for (int w = 0; w < Writers; ++w) {
          quotes.GetBuffer(static_cast<std::uint16_t>(100 + w), out);
          if (!checkCopy(w, out, lastSeen[w])) ++bad;
          ++copies;
        }
      } while (running.load() > 0);
    });
  for (auto& t : threads) t.join();

  // The threads only count failures in atomics; they are judged here, after all have been joined.
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(copies.load(), 0);
  for (int w = 0; w < Writers; ++w) {
    SCOPED_TRACE(w);
    TIntradayBuffer final;
    quotes.GetBuffer(static_cast<std::uint16_t>(100 + w), final);
    EXPECT_TRUE(SameBytes(final, states[w].back()));
    // The quotes after the two-hour gap span far more than 30 minutes, so the buffer must be full.
    EXPECT_EQ(final.BarCount, 30);
  }
}

}  // namespace
}  // namespace quorin
