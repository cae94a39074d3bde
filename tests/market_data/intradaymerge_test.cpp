// The live intraday buffer merged into a stored intraday record: the compressed bars must be
// dated by the start of the timeframe period they belong to, the way stored intraday bars are
// dated, so that the bar in progress is updated with the live price whatever minute the
// buffer happened to start on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "market_data/_charting.h"
#include "market_data/ohlcdata.h"
#include "market_data/quotes.h"
#include "market_data/timeframes.h"
#include "tests/market_data/ohlc_fixture.h"

namespace quorin {
namespace {

using test::Bar;
using test::MakeRecord;

constexpr double Day = 45644;  // a Wednesday

// Built the way the stream's decoder builds times (day + hours / 24 + minutes / 1440), which
// need not be the same double as a bar date built from whole minutes.
double At(int minuteOfDay) { return Day + (minuteOfDay / 60) / 24.0 + (minuteOfDay % 60) / 1440.0; }

int DayMinute(double t) { return static_cast<int>(MinuteNumber(t) % 1440); }

constexpr int HM(int h, int m) { return h * 60 + m; }

TQuoteRecord Trade(int minuteOfDay, float last, int second = 0) {
  TQuoteRecord q;
  ClearQuote(q);
  q.Valid = 1;
  q.Time = At(minuteOfDay) + second / 86400.0;
  q.Last = last;
  q.LastSize = 100;
  return q;
}

int TimeframeOf(int minutes) {
  for (int t = 1; t < DailyTimeframe; ++t)
    if (TimeframeMinutes[t] == minutes) return t;
  return -1;
}

struct Case {
  int start;                  // the snapshot's minute: the buffer's first bar
  int live;                   // the stream quote's minute, carrying the live price
  int minutes;                // the chart's timeframe
  std::vector<int> expected;  // compressed bar start minutes, newest first
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {HM(9, 30), HM(10, 0), 5, {HM(10, 0), HM(9, 55), HM(9, 50), HM(9, 45), HM(9, 40), HM(9, 35), HM(9, 30)}},
      {HM(9, 30), HM(10, 0), 10, {HM(10, 0), HM(9, 50), HM(9, 40), HM(9, 30)}},
      {HM(9, 30), HM(10, 0), 15, {HM(10, 0), HM(9, 45), HM(9, 30)}},
      {HM(9, 30), HM(10, 0), 30, {HM(10, 0), HM(9, 30)}},
      {HM(9, 30), HM(10, 0), 60, {HM(9, 30)}},
      {HM(9, 47), HM(10, 3), 5, {HM(10, 0), HM(9, 55), HM(9, 50), HM(9, 45)}},
      {HM(9, 47), HM(10, 3), 15, {HM(10, 0), HM(9, 45)}},
      {HM(13, 58), HM(14, 7), 10, {HM(14, 0), HM(13, 50)}},
      {HM(10, 12), HM(10, 41), 30, {HM(10, 30), HM(10, 0)}},
      {HM(10, 12), HM(10, 41), 60, {HM(10, 30), HM(9, 30)}},
      {HM(11, 2), HM(11, 29), 60, {HM(10, 30)}},
      {HM(15, 31), HM(15, 59), 5, {HM(15, 55), HM(15, 50), HM(15, 45), HM(15, 40), HM(15, 35), HM(15, 30)}},
  };
  return cases;
}

TIntradayBuffer SnapshotThenLive(const Case& c, float livePrice) {
  TIntradayBuffer b;
  ClearBuffer(b);
  MergeQuote(b, Trade(c.start, 20));
  MergeQuote(b, Trade(c.live, livePrice, 12));
  return b;
}

TEST(IntradayMerge, CompressedBarsStartOnTheirPeriod) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " live " << c.live << " every " << c.minutes);
    const int timeframe = TimeframeOf(c.minutes);
    ASSERT_GT(timeframe, 0);
    TIntradayBuffer r;
    ClearBuffer(r);
    CompressBufferBars(SnapshotThenLive(c, 21.5f), timeframe, r);
    ASSERT_EQ(r.BarCount, c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r.Bars[i].Valid, 1);
      EXPECT_EQ(DayMinute(r.Bars[i].Date), c.expected[i]);
      EXPECT_EQ(static_cast<int>(r.Bars[i].Date), static_cast<int>(Day));
    }
    EXPECT_FLOAT_EQ(+r.Bars[0].Close, 21.5f);
    EXPECT_FLOAT_EQ(+r.Bars[0].High, 21.5f);
  }
}

TEST(IntradayMerge, LivePriceUpdatesTheStoredBarOfItsPeriod) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " live " << c.live << " every " << c.minutes);
    const int timeframe = TimeframeOf(c.minutes);
    ASSERT_GT(timeframe, 0);
    // Stored bars up to the period in progress, dated from whole minutes.
    const int current = c.expected.front();
    std::vector<Bar> stored;
    for (int m = current - 3 * c.minutes; m <= current; m += c.minutes)
      stored.push_back({Day + m / 1440.0, 19, 19.5f, 18.5f, 19, 1000});
    TOHLCData d = MakeRecord(stored, {0, timeframe, -1});
    const int last = d.Last;

    MergeIntradayBuffer(d, SnapshotThenLive(c, 21.5f));
    ASSERT_EQ(d.Last, last) << "the live bar must update the bar in progress, not add one";
    EXPECT_EQ(DayMinute(d.Dates[last]), current);
    EXPECT_FLOAT_EQ(d.Close[last], 21.5f);
    EXPECT_FLOAT_EQ(d.High[last], 21.5f);
    EXPECT_FLOAT_EQ(d.Close[last - 1], 19);  // older stored bars keep their values

    // The next quote opens the following period: a new bar is appended at its start.
    TIntradayBuffer next = SnapshotThenLive(c, 21.5f);
    MergeQuote(next, Trade(current + c.minutes, 22));
    MergeIntradayBuffer(d, next);
    ASSERT_EQ(d.Last, last + 1);
    EXPECT_EQ(DayMinute(d.Dates[last + 1]), current + c.minutes);
    EXPECT_FLOAT_EQ(d.Close[last + 1], 22);
    EXPECT_EQ(DayMinute(d.Dates[last]), current);
  }
}

// Stored dates come from many parsers: one a last bit off the whole minute is still the bar
// of that period, neither skipped as older nor taken for a newer one.
TEST(IntradayMerge, StoredDateALastBitOffStillMeetsItsPeriod) {
  struct Nudge {
    const char* what;
    double towards;
  };
  const Case single{HM(9, 30), HM(10, 0), 60, {HM(9, 30)}};
  const Case several{HM(9, 47), HM(10, 3), 5, {HM(10, 0), HM(9, 55), HM(9, 50), HM(9, 45)}};
  for (const Case* c : {&single, &several}) {
    for (const Nudge& n : {Nudge{"below", 0.0}, Nudge{"above", 1e9}}) {
      SCOPED_TRACE(testing::Message() << n.what << ", every " << c->minutes);
      const double current = Day + c->expected.front() / 1440.0;
      TOHLCData d = MakeRecord({{current - c->minutes / 1440.0, 19, 19, 19, 19, 1000},
                                {std::nextafter(current, n.towards), 19, 19, 19, 19, 1000}},
                               {0, TimeframeOf(c->minutes), -1});
      MergeIntradayBuffer(d, SnapshotThenLive(*c, 21.5f));
      ASSERT_EQ(d.Last, 1);
      EXPECT_FLOAT_EQ(d.Close[1], 21.5f);
    }
  }
}

}  // namespace
}  // namespace quorin
