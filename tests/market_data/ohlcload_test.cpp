/*
 * Tests loading, saving, summarising and caching of quote records against real files in a
 * temporary directory. The fixture points the global paths, database and quotes buffer at its own
 * objects, and puts the former values back after each test. Most tests write a file with
 * WriteQuotes, call LoadOHLCData, and check which bars the database or the quotes buffer added and
 * which were cleaned away. Others start at SaveOHLCData and look at what it leaves behind: the
 * file, the received day, the database's last bar and the summary. The cache outlives a single
 * test, so it is emptied before and after each one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "market_data/_charting.h"
#include "market_data/indicatorparams.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/stockdataref.h"
#include "market_data/technical.h"
#include "platform/clock.h"
#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::Bar;
using test::MakeRecord;
using test::PriceBar;

constexpr double Thu = 45295, Fri = 45296, Mon = 45299;
constexpr double Minute = 1.0 / 1440;
// Indexes into the database's symbols, used as the stock part of a record key. The symbol behind
// EVIL contains a path separator and would name a file outside the Historic directory.
constexpr std::uint16_t IBM = 0, TMW = 1, REF = 2, EVIL = 3;

// Quote files in a temporary Historic/, a small database, a quotes buffer and the indicator
// table, all restored afterwards.
class QuoteFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    Paths.Historic = dir_.Path();
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    db_->Symbols[IBM].Set("IBM");
    db_->Symbols[TMW].Set("^TMW");
    db_->Symbols[REF].Set("REF");
    db_->Symbols[EVIL].Set("../x");
    db_->LastIndex = 3;
    StockDatabase = db_.get();
    savedQuotes_ = QuotesBuffer;
    quotes_ = std::make_unique<TQuotesBuffer>();
    QuotesBuffer = quotes_.get();
    savedRelative_ = RelativeSymbol;
    savedDays_ = std::make_unique<TReceivedDays>(ReceivedDays);
    savedIndicators_ = IndicatorDefaults;
    // Entry 12 supplies the periods of the summary's RSI and entry 3 those of its stochastic
    // value. The summary tests calculate their expected numbers from these settings, so they must
    // not depend on the table's defaults.
    IndicatorDefaults[12].Datapoints = 14;
    IndicatorDefaults[12].AveragePeriod = 3;
    IndicatorDefaults[3].Datapoints = 5;
    IndicatorDefaults[3].AveragePeriod = 3;
    ClearOHLCCache();
  }
  // Runs before the members are destroyed, so the global pointers are turned away from db_ and
  // quotes_ while both still exist.
  void TearDown() override {
    ClearOHLCCache();
    Paths = savedPaths_;
    StockDatabase = savedDb_;
    QuotesBuffer = savedQuotes_;
    RelativeSymbol = savedRelative_;
    ReceivedDays = *savedDays_;
    IndicatorDefaults = savedIndicators_;
  }

  // Writes the image straight to the file without SaveOHLCData, so a test can store bars that
  // still need cleaning and decide for itself what the database knows about the stock.
  void WriteQuotes(std::uint16_t stock, int timeframe, const std::vector<Bar>& bars) {
    TOHLCData d = MakeRecord(bars, {stock, static_cast<std::uint16_t>(timeframe), -1});
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
  }
  // Bar i closes at 10 + i, with its high one above and its low one below. The steady rise makes
  // the expected averages, RSI and ranges easy to work out by hand.
  static std::vector<Bar> DailyBars(int n, double firstDay = 40000) {
    std::vector<Bar> bars;
    for (int i = 0; i < n; ++i) {
      float c = 10.0f + static_cast<float>(i);
      bars.push_back({firstDay + i, c, c + 1, c - 1, c, 1000});
    }
    return bars;
  }
  static std::vector<double> DatesOf(const TOHLCData& d) {
    return std::vector<double>(d.Dates.get(), d.Dates.get() + d.Last + 1);
  }

  test::TempDir dir_;
  std::unique_ptr<TStockDatabase> db_;
  std::unique_ptr<TQuotesBuffer> quotes_;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  TQuotesBuffer* savedQuotes_ = nullptr;
  TStockDataRef savedRelative_;
  std::unique_ptr<TReceivedDays> savedDays_;
  std::array<TIndicatorParams, IndicatorParamKinds> savedIndicators_;
};

TEST_F(QuoteFilesTest, MissingFileLoadsEmpty) {
  TOHLCData d;
  LoadOHLCData(d, {IBM, 9, -1});
  EXPECT_EQ(d.Last, -1);
  EXPECT_TRUE(d.Full());
  EXPECT_EQ(d.Key, (TStockDataRef{IBM, 9, -1}));
}

TEST_F(QuoteFilesTest, FridayFileTakesMondayFromTheDatabaseAndIsSaved) {
  WriteQuotes(IBM, 9, {{Thu, 1, 2, 1, 1.5f, 10}, {Fri, 1, 2, 1, 1.6f, 10}});
  db_->PreviousBar[IBM] = PriceBar(Fri, 1, 2, 1, 1.6f);
  db_->LastBar[IBM] = PriceBar(Mon, 2, 3, 2, 2.5f);
  TOHLCData d;
  LoadOHLCData(d, {IBM, 9, -1});
  EXPECT_EQ(DatesOf(d), (std::vector<double>{Thu, Fri, Mon}));
  EXPECT_EQ(d.Close[2], 2.5f);
  EXPECT_EQ(d.Median[2], 2.5f);
  TOHLCData again;
  // The cache is emptied and both database bars are blanked, so the Monday bar found by the second
  // load can only come from the file.
  ClearOHLCCache();
  db_->LastBar[IBM] = TPriceBar{};
  db_->PreviousBar[IBM] = TPriceBar{};
  LoadOHLCData(again, {IBM, 9, -1});
  EXPECT_EQ(DatesOf(again), (std::vector<double>{Thu, Fri, Mon}));  // written back
  EXPECT_EQ(GetReceivedDay({IBM, 9, -1}), static_cast<std::uint16_t>(Mon));
}

TEST_F(QuoteFilesTest, CleanUpKeepsBarsAfterARepeatedDateAndZeroOpens) {
  // Of the seven bars, the second one dated 2 goes for its repeated date and the one dated 5 for
  // its zero close. The bars dated 3 and 4 have a zero open and must survive, although they follow
  // a deletion.
  WriteQuotes(IBM, 9, {{1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 2, 1}, {2, 1, 1, 1, 2, 1}, {3, 0, 3, 3, 3, 1},
                       {4, 0, 4, 4, 4, 1}, {5, 1, 5, 5, 0, 1}, {6, 1, 6, 6, 6, 1}});
  TOHLCData d;
  LoadOHLCData(d, {IBM, 9, -1});
  EXPECT_EQ(DatesOf(d), (std::vector<double>{1, 2, 3, 4, 6}));
}

TEST_F(QuoteFilesTest, DamagedLastFailsTheLoad) {
  auto image = std::make_unique<TOHLCFileImage>();
  std::memset(image.get(), 0, sizeof *image);
  // Enough varied content that the file is not one of the short ones that count as no data.
  for (int i = 0; i < 2000; ++i) image->Close[i] = static_cast<float>((i * 7919) % 1000) / 7;
  image->Last = 10001;
  WriteHistoricFile(*image, StockDataFile({IBM, 9, -1}));
  TOHLCData d;
  EXPECT_THROW(LoadOHLCData(d, {IBM, 9, -1}), EQuoteFileError);
  // The failed load leaves the record empty and not half filled, so a caller that catches the
  // exception finds no bars in it.
  EXPECT_EQ(d.Last, -1);
}

TEST_F(QuoteFilesTest, SmallFileOfANewStockCountsAsData) {
  WriteQuotes(TMW, 9, {{Thu, 1, 2, 1, 1.5f, 10}, {Fri, 1, 2, 1, 1.6f, 10}});
  std::string file = StockDataFile({TMW, 9, -1});
  // Makes sure the file really is a small one; with a larger file the checks below would prove
  // nothing about the size.
  ASSERT_LT(std::filesystem::file_size(file), 128u);
  EXPECT_TRUE(HasStockDataFile({TMW, 9, -1}));
  TOHLCData d;
  LoadOHLCData(d, {TMW, 9, -1});
  EXPECT_EQ(d.Last, 1);
  // An empty image of the same small size still counts as no data.
  WriteQuotes(TMW, 8, {});
  EXPECT_FALSE(HasStockDataFile({TMW, 8, -1}));
}

TEST_F(QuoteFilesTest, IntradayMergeReplacesAndAppends) {
  struct Case {
    const char* name;
    double storedLast;
    std::vector<double> quoteTimes;
    std::vector<double> expectedDates;
    float expectedLastClose;
  };
  // Five-minute bars carry the start of their period, 9:30 + n x 5: 10:00 holds 10:00-10:04.
  const double bar = Fri + 600 * Minute;
  const std::vector<Case> cases = {
      {"a quote in the stored bar's period replaces it", bar, {bar, bar + 0.5 * Minute}, {bar - 5 * Minute, bar}, 21},
      {"the stored bar is replaced and the next period's bar appended", bar, {bar, bar + 5 * Minute},
       {bar - 5 * Minute, bar, bar + 5 * Minute}, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh buffer, or the quotes of the case before would be merged as well.
    // Assigning the new buffer destroys the old one, so the global pointer has to follow before
    // anything uses it.
    quotes_ = std::make_unique<TQuotesBuffer>();
    QuotesBuffer = quotes_.get();
    WriteQuotes(IBM, 1, {{c.storedLast - 5 * Minute, 1, 1, 1, 1, 1}, {c.storedLast, 1, 1, 1, 1, 1}});
    // Prices run 20, 21, so both cases end with a close of 21: once as the later quote within the
    // 10:00 bar, once as the only quote of the 10:05 bar.
    float price = 20;
    for (double t : c.quoteTimes) {
      TQuoteRecord q;
      ClearQuote(q);
      q.Valid = 1;
      q.Last = price;
      q.LastSize = 100;
      q.Time = t;
      TIntradayBuffer out;
      quotes_->AddQuote(IBM, q, out);
      price += 1;
    }
    TOHLCData d;
    LoadOHLCData(d, {IBM, 1, -1});
    // To the millisecond: a merged bar is dated from whole minutes, the expected dates by sums.
    auto ms = [](const std::vector<double>& dates) {
      std::vector<long long> out;
      for (double t : dates) out.push_back(DateTimeToMilliseconds(t));
      return out;
    };
    EXPECT_EQ(ms(DatesOf(d)), ms(c.expectedDates));
    EXPECT_EQ(d.Close[d.Last], c.expectedLastClose);
  }
}

TEST_F(QuoteFilesTest, DailyRecordsTakeNoIntradayBars) {
  WriteQuotes(IBM, 9, {{Thu, 1, 1, 1, 1, 1}});
  TQuoteRecord q;
  ClearQuote(q);
  q.Valid = 1;
  q.Last = 5;
  // The quote is newer than the stored Thursday bar, so only the record's daily timeframe keeps it
  // out.
  q.Time = Fri + 600 * Minute;
  TIntradayBuffer out;
  quotes_->AddQuote(IBM, q, out);
  TOHLCData d;
  LoadOHLCData(d, {IBM, 9, -1});
  EXPECT_EQ(d.Last, 0);
}

TEST_F(QuoteFilesTest, RelativeRecordWithAndWithoutCommonDates) {
  WriteQuotes(IBM, 9, {{1, 10, 10, 10, 10, 5}, {2, 11, 11, 11, 11, 5}, {3, 12.1f, 12.1f, 12.1f, 12.1f, 5}});
  WriteQuotes(REF, 9, {{1, 100, 100, 100, 100, 1}, {2, 110, 110, 110, 110, 1}, {3, 110, 110, 110, 110, 1}});
  WriteQuotes(TMW, 9, {{1.5, 1, 1, 1, 1, 1}, {2.5, 1, 1, 1, 1, 1}});
  RelativeSymbol = {REF, 9, -1};
  TOHLCData d;
  // The three common dates give two points, because the first one only supplies the starting
  // closes. The 12345 in the key is replaced by the index of the reference stock.
  LoadOHLCData(d, {IBM, 9, 12345});  // whatever the Extra, the reference is the setting
  EXPECT_EQ(d.Key, (TStockDataRef{IBM, 9, REF}));
  ASSERT_EQ(d.Last, 1);
  EXPECT_FLOAT_EQ(d.Close[0], 1.0f);
  EXPECT_FLOAT_EQ(d.Close[1], 1.1f);
  // The dates 1.5 and 2.5 match none of the stock's dates, so the relative record comes out empty
  // and no exception is thrown.
  RelativeSymbol = {TMW, 9, -1};
  LoadOHLCData(d, {IBM, 9, 0});
  EXPECT_EQ(d.Last, -1);
  // A relative record is never saved.
  std::string file = StockDataFile({IBM, 9, -1});
  // Taken after the loads above, so a changed time could only come from the save below.
  auto before = std::filesystem::last_write_time(file);
  TOHLCData rel = MakeRecord({{9, 1, 1, 1, 1, 1}}, {IBM, 9, REF});
  SaveOHLCData(rel);
  EXPECT_EQ(std::filesystem::last_write_time(file), before);
}

TEST_F(QuoteFilesTest, SaveReplacesTheFileAndLeavesNoTemporaryFiles) {
  TOHLCData d = MakeRecord(DailyBars(3), {IBM, 9, -1});
  SaveOHLCData(d);
  AppendBar(d, PriceBar(40003, 5, 6, 4, 5));
  SaveOHLCData(d);
  TOHLCData back;
  LoadOHLCData(back, {IBM, 9, -1});
  EXPECT_EQ(back.Last, 3);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    ++files;
    // The second save must replace the first file under the same name; a leftover temporary file
    // would fail both this check and the count.
    EXPECT_EQ(entry.path().filename(), "IBM9");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(QuoteFilesTest, UnsafeSymbolNamesNoFile) {
  TOHLCData d = MakeRecord(DailyBars(3), {EVIL, 9, -1});
  EXPECT_THROW(SaveOHLCData(d), EStreamError);
  // The record still holds three bars here, so the load has to clear it even though the symbol
  // yields no file to read.
  LoadOHLCData(d, {EVIL, 9, -1});
  EXPECT_EQ(d.Last, -1);
}

TEST_F(QuoteFilesTest, ThreadReadersAlwaysFindAWholeFileWhileItIsSaved) {
  TOHLCData d = MakeRecord(DailyBars(50), {IBM, 9, -1});
  SaveOHLCData(d);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      TOHLCData r;
      // An exception that left the thread function would end the whole program, so it is counted
      // as a failure instead. A half-written file would show up here or as a Last other than 49.
      try {
        LoadOHLCData(r, {IBM, 9, -1});
        if (r.Last != 49) ++failures;
      } catch (...) {
        ++failures;
      }
      ++reads;
    }
  });
  // The saves can be over before the reader has started, which is why the main thread then waits
  // for three finished reads; otherwise the test could pass without a single load.
  for (int i = 0; i < 20; ++i) SaveOHLCData(d);
  while (reads < 3) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(QuoteFilesTest, OnlyDailyDataSetTheDatabasesLastBar) {
  // The Thursday bar is put in first so that an intraday save overwriting it would show. The
  // received day is kept per timeframe and does move with intraday data, as the whole day number
  // without the time.
  SetLastBar(*db_, IBM, PriceBar(Thu, 1, 1, 1, 1));
  TOHLCData intraday = MakeRecord({{Fri + 600 * Minute, 2, 2, 2, 2, 1}}, {IBM, 1, -1});
  SaveOHLCData(intraday);
  EXPECT_EQ(GetLastBar(*db_, IBM).Date, Thu);
  EXPECT_EQ(GetReceivedDay({IBM, 1, -1}), static_cast<std::uint16_t>(Fri));
  TOHLCData daily = MakeRecord({{Fri, 3, 3, 3, 3, 1}}, {IBM, 9, -1});
  SaveOHLCData(daily);
  EXPECT_EQ(GetLastBar(*db_, IBM).Date, Fri);
}

TEST_F(QuoteFilesTest, SummaryAt31_32And201Bars) {
  struct Case {
    const char* name;
    int bars;
    int volume15Bars;  // of the last 30, this many carry 15, the rest 0
    bool averages;
    bool range;
    std::int32_t averageVolume;
  };
  // The average volume covers 30 bars: 5 * 15 / 30 = 2.5 and 7 * 15 / 30 = 3.5. The two halves
  // become 2 and 4, so a half is rounded to the even neighbour. With 31 bars the summary is not
  // computed and the old 777 stays.
  const std::vector<Case> cases = {
      {"31 bars: last bar and received day only", 31, 5, false, false, 777},
      {"32 bars: 2.5 rounds to 2", 32, 5, true, false, 2},
      {"32 bars: 3.5 rounds to 4", 32, 7, true, false, 4},
      {"201 bars: the 200-bar range too", 201, 5, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These start values could not result from the bars used here, so a field that still holds one
    // was left untouched.
    TStockSummary old{};
    old.AverageVolume = 777;
    old.High200 = -1;
    old.Low200 = -1;
    old.RSIValue = 7;
    SetSummary(*db_, IBM, old);
    std::vector<Bar> bars = DailyBars(c.bars);
    for (int k = 0; k < 30; ++k) bars[bars.size() - 1 - k].volume = k < c.volume15Bars ? 15.0f : 0.0f;
    TOHLCData d = MakeRecord(bars, {IBM, 9, -1});
    SaveOHLCData(d);
    TStockSummary s = GetSummary(*db_, IBM);
    EXPECT_EQ(GetLastBar(*db_, IBM).Date, bars.back().date);
    EXPECT_EQ(GetReceivedDay({IBM, 9, -1}), static_cast<std::uint16_t>(bars.back().date));
    EXPECT_EQ(s.AverageVolume, c.averageVolume);
    if (c.averages) {
      int last = c.bars - 1;
      float expectedClose = 0;
      long double sum = 0;
      // Each close is divided before it is added, in long double, and the sum is narrowed once at
      // the end. The comparison below is exact, so a different order of operations could fail in
      // the last bit.
      for (int k = 0; k < 20; ++k) sum += static_cast<long double>(d.Close[last - k]) / 20;
      expectedClose = static_cast<float>(sum);
      EXPECT_EQ(s.AverageClose, expectedClose);
      EXPECT_EQ(s.PreviousBar.Date, bars[last - 1].date);
      EXPECT_EQ(s.RSIValue, 93);           // rising by 1: 100 - 100 / 15 at each of the 3 bars
      EXPECT_EQ(s.StochasticValue, 100);   // every close is the window's high
    } else {
      EXPECT_EQ(s.RSIValue, 7);
    }
    EXPECT_EQ(s.High200, c.range ? bars.back().high : -1.0f);
    // With 201 bars the window starts at index 1, whose low is 11 - 1 = 10; bar 0 with its low of
    // 9 lies outside. In the shorter cases the index would be negative, but it is not evaluated
    // when range is false.
    EXPECT_EQ(s.Low200, c.range ? bars[c.bars - 200].low : -1.0f);
  }
}

TEST_F(QuoteFilesTest, SummaryAveragesOverAtMostTheBarsThereAre) {
  // A smoothing of 500 is far more than the 32 bars available, so the mean has to run over indexes
  // 0 to 31 and divide by 32, not by 500.
  IndicatorDefaults[12].AveragePeriod = 500;
  IndicatorDefaults[3].AveragePeriod = 1;
  TOHLCData d = MakeRecord(DailyBars(32), {IBM, 9, -1});
  TStockSummary s{};
  ASSERT_TRUE(ComputeStockSummary(d, SummaryPeriodsFromTable(), s));
  long double sum = 0;
  for (int i = 0; i <= 31; ++i) sum += RSIAt(d, d.Close.get(), 14, i) / 32;
  EXPECT_EQ(s.RSIValue, static_cast<int>(std::nearbyint(sum)));
  EXPECT_EQ(s.StochasticValue, 100);
}

// A smoothing of 0 or less averages over no bars: the summary byte is 0, while the values'
// own periods below 1 still count as 1.
TEST_F(QuoteFilesTest, SummarySmoothingOfZeroOrLessGivesZero) {
  TOHLCData d = MakeRecord(DailyBars(32), {IBM, 9, -1});
  struct Case {
    int rsiSmoothing, stochasticSmoothing, stochasticPeriod;
    int rsi, stochastic;
  };
  // In the second case the stochastic period of 0 counts as 1 and the smoothing of 1 averages one
  // value, giving 100, while the RSI smoothing of -1 gives 0. The third case shows that one value
  // can be 0 while the other is computed normally.
  for (const Case& c : std::vector<Case>{{0, -2, 14, 0, 0}, {-1, 1, 0, 0, 100}, {3, 0, 14, 93, 0}}) {
    SCOPED_TRACE(testing::Message() << c.rsiSmoothing << " " << c.stochasticSmoothing);
    IndicatorDefaults[12].AveragePeriod = c.rsiSmoothing;
    IndicatorDefaults[3].AveragePeriod = c.stochasticSmoothing;
    IndicatorDefaults[3].Datapoints = c.stochasticPeriod;
    TStockSummary s{};
    // Seeded with 7 so that an expected 0 must have been written and is not just left over.
    s.RSIValue = s.StochasticValue = 7;
    ASSERT_TRUE(ComputeStockSummary(d, SummaryPeriodsFromTable(), s));
    EXPECT_EQ(s.RSIValue, c.rsi);
    EXPECT_EQ(s.StochasticValue, c.stochastic);
  }
}

TEST_F(QuoteFilesTest, CacheReloadsARewrittenFile) {
  WriteQuotes(IBM, 9, DailyBars(3));
  TOHLCRecordPtr a = GetCachedOHLCData({IBM, 9, -1});
  ASSERT_EQ(a->Last, 2);
  // While the file is unchanged, the same record is handed out again, so the pointers themselves
  // are compared and not just the contents.
  EXPECT_EQ(GetCachedOHLCData({IBM, 9, -1}).get(), a.get());
  WriteQuotes(IBM, 9, DailyBars(5));
  TOHLCRecordPtr b = GetCachedOHLCData({IBM, 9, -1});
  EXPECT_EQ(b->Last, 4);
  // The pointer held in a keeps the old record alive, and the reload builds a new one instead of
  // changing the record in place. Readers can therefore go on using what they hold.
  EXPECT_EQ(a->Last, 2);  // the earlier reader's record is untouched
  ForgetCachedOHLCData(IBM, 9);
  // Find gives -1 when no entry matches the key.
  EXPECT_EQ(OHLCCache().Find({IBM, 9, -1}), -1);
}

}  // namespace
}  // namespace quorin
