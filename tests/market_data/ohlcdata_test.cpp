/*
 * Tests the price record in memory, its fixed binary image on disk and the steps that bring a
 * loaded record up to date. A record goes through ImageFromData and WriteHistoricFile to a file,
 * and back through ReadHistoricFile and DataFromImage, which answer damaged input with
 * EQuoteFileError. The record operations run on small records, mainly at the edges: empty, full,
 * or with Last outside the arrays. The merge, clean-up and relative steps run from case tables
 * that compare the dates and closes left afterwards. Last is the index of the newest point, so -1
 * means an empty record.
 */
#include "market_data/ohlcdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::Bar;
using test::MakeCloses;
using test::MakeRecord;
using test::PriceBar;

// 2024-01-04 Thursday .. 2024-01-08 Monday as day numbers.
constexpr double Thu = 45295, Fri = 45296, Mon = 45299, Tue = 45300;
// Dates are day numbers whose fraction is the time of day, so times are written as a day plus a
// number of minutes since midnight.
constexpr double Minute = 1.0 / 1440;

// Last is an index, hence the + 1 for the end pointer; with Last at -1 the vector is empty. Last
// has to lie inside the arrays, since nothing here clamps it.
std::vector<double> DatesOf(const TOHLCData& d) { return std::vector<double>(d.Dates.get(), d.Dates.get() + d.Last + 1); }
std::vector<float> ClosesOf(const TOHLCData& d) { return std::vector<float>(d.Close.get(), d.Close.get() + d.Last + 1); }

template <class T>
T At(const std::string& bytes, std::size_t offset) {
  // Copying the bytes avoids reading a T through a char pointer, which would break the aliasing
  // rules and perhaps the alignment. The caller keeps offset + sizeof(T) within the string.
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Pins the file layout, since a shifted field would misread files written before the shift. With
// 10001 points a float array takes 40004 bytes, so the dates start at 4 * 40004 = 160016, Last at
// 160016 + 80008 = 240024 and the flags at 240028. The flags end at 250029, and three padding
// bytes align the 32-bit volumes at 250032.
TEST(QuoteFile, GoldenOffsetsOfTheImage) {
  test::TempDir dir;
  TOHLCData d = MakeRecord({{45296.5, 1.5f, 2.5f, 0.5f, 1.25f, 123456.9f}});
  std::string path = dir.File("IBM9");
  auto image = std::make_unique<TOHLCFileImage>();
  ImageFromData(d, *image);
  WriteHistoricFile(*image, path);

  // Filled with 0xff so that the zeros expected below, in Valid[1] and in the padding, can only
  // have come from the file.
  std::string bytes(sizeof(TOHLCFileImage), '\xff');
  RecordReadResult r = ReadCompressedRecord(path, bytes.data(), bytes.size());
  ASSERT_TRUE(r.Whole(290036));
  EXPECT_EQ(At<float>(bytes, 0), 1.5f);            // Open[0]
  EXPECT_EQ(At<float>(bytes, 40004), 2.5f);        // High[0]
  EXPECT_EQ(At<float>(bytes, 80008), 0.5f);        // Low[0]
  EXPECT_EQ(At<float>(bytes, 120012), 1.25f);      // Close[0]
  EXPECT_EQ(At<double>(bytes, 160016), 45296.5);   // Date[0]
  EXPECT_EQ(At<std::int32_t>(bytes, 240024), 0);   // Last
  EXPECT_EQ(At<std::uint8_t>(bytes, 240028), 1);   // Valid[0]
  EXPECT_EQ(At<std::uint8_t>(bytes, 240029), 0);   // Valid[1]
  EXPECT_EQ(std::string(bytes, 250029, 3), std::string(3, '\0'));  // padding zeroed
  EXPECT_EQ(At<std::int32_t>(bytes, 250032), 123456);  // Volume[0], truncated
}

TEST(QuoteFile, RoundTrip) {
  test::TempDir dir;
  // The volumes are chosen for the 32-bit integers of the image: 1000.7 loses its fraction, and
  // 3e9 lies above the largest value, 2147483647. Prices and dates keep their floating-point types
  // and must come back bit for bit.
  TOHLCData d = MakeRecord({{Thu, 10, 12, 9, 11, 1000.7f}, {Fri, 11, 13, 10, 12, 2000}, {Mon, 12, 14, 11, 13, 3e9f}});
  auto image = std::make_unique<TOHLCFileImage>();
  ImageFromData(d, *image);
  WriteHistoricFile(*image, dir.File("X9"));

  auto back = std::make_unique<TOHLCFileImage>();
  ReadHistoricFile(*back, dir.File("X9"));
  TOHLCData e;
  DataFromImage(*back, e, "X9");
  EXPECT_EQ(e.Last, 2);
  EXPECT_EQ(DatesOf(e), DatesOf(d));
  EXPECT_EQ(ClosesOf(e), ClosesOf(d));
  for (int i = 0; i <= 2; ++i) {
    EXPECT_EQ(e.Open[i], d.Open[i]);
    EXPECT_EQ(e.High[i], d.High[i]);
    EXPECT_EQ(e.Low[i], d.Low[i]);
    EXPECT_EQ(e.Valid[i], 1);
  }
  EXPECT_EQ(e.Volume[0], 1000);                                       // truncated
  EXPECT_EQ(e.Volume[2], static_cast<float>(std::numeric_limits<std::int32_t>::max()));  // clamped
  EXPECT_EQ(e.Valid[3], 0);
}

TEST(QuoteFile, DamagedFilesAreErrors) {
  test::TempDir dir;
  auto image = std::make_unique<TOHLCFileImage>();
  std::memset(image.get(), 0, sizeof *image);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string good = CompressRecord(image.get(), sizeof *image);
  // Each case fails at a different stage: no stream at all, a stream that breaks off, and a
  // complete stream that unpacks to 1000 bytes instead of a whole image.
  const std::vector<Case> cases = {
      {"not bzip2", "this is no compressed file at all"},
      {"truncated stream", good.substr(0, good.size() / 2)},
      {"stream shorter than the image", CompressRecord(image.get(), 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(dir.File("BAD9"), c.bytes);
    EXPECT_THROW(ReadHistoricFile(*image, dir.File("BAD9")), EQuoteFileError);
  }
  EXPECT_THROW(ReadHistoricFile(*image, dir.File("MISSING9")), EQuoteFileError);

  // These values lie just outside the accepted range on both sides, plus one far beyond it. -2 is
  // one below the empty mark -1, and 10001 is one past the last index, 10000. Last has to be
  // checked before it serves as a loop bound or an index.
  for (std::int32_t last : {-2, 10001, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(last);
    image->Last = last;
    TOHLCData d;
    EXPECT_THROW(DataFromImage(*image, d, "BAD9"), EQuoteFileError);
  }
}

// An image that is nearly all zeros packs into very few bytes, so a small file may still hold
// bars. The answer has to depend on the content, and an empty, unreadable or absent file gives
// false instead of an exception.
TEST(QuoteFile, SmallFileWithBarsCountsAsHoldingBars) {
  test::TempDir dir;
  TOHLCData d = MakeRecord({{Fri, 10, 12, 9, 11, 1000}, {Mon, 11, 13, 10, 12, 2000}});
  auto image = std::make_unique<TOHLCFileImage>();
  ImageFromData(d, *image);
  WriteHistoricFile(*image, dir.File("NEW9"));
  EXPECT_TRUE(QuoteFileHoldsBars(dir.File("NEW9")));

  TOHLCData empty;
  ClearOHLCData(empty);
  ImageFromData(empty, *image);
  WriteHistoricFile(*image, dir.File("EMPTY9"));
  EXPECT_FALSE(QuoteFileHoldsBars(dir.File("EMPTY9")));
  test::WriteFileBytes(dir.File("JUNK9"), "junk");
  EXPECT_FALSE(QuoteFileHoldsBars(dir.File("JUNK9")));
  EXPECT_FALSE(QuoteFileHoldsBars(dir.File("NONE9")));
}

TEST(RecordOperations, SetBarIgnoresIncompleteBars) {
  struct Case {
    const char* name;
    TPriceBar bar;
    std::int32_t extra;
    bool stored;
  };
  TPriceBar good = PriceBar(Fri, 1, 2, 0.5f, 1.5f);
  // Copies the good bar and changes one field, so that each rejected case has exactly one reason
  // for being rejected.
  auto with = [&](auto change) {
    TPriceBar b = good;
    change(b);
    return b;
  };
  const std::vector<Case> cases = {
      {"complete bar", good, -1, true},
      {"relative record", good, 5, false},
      {"not valid", with([](TPriceBar& b) { b.Valid = 0; }), -1, false},
      {"zero open", with([](TPriceBar& b) { b.Open = 0; }), -1, false},
      {"zero close", with([](TPriceBar& b) { b.Close = 0; }), -1, false},
      {"zero date", with([](TPriceBar& b) { b.Date = 0; }), -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOHLCData d;
    ClearOHLCData(d);
    d.Key.Extra = c.extra;
    // SetBar writes the point but leaves Last alone, even when the bar is stored. Extending the
    // record is the job of AppendBar, so here slot 3 is filled while Last stays -1.
    SetBar(d, 3, c.bar);
    EXPECT_EQ(d.Valid[3], c.stored ? 1 : 0);
    EXPECT_EQ(d.Close[3], c.stored ? 1.5f : 0.0f);
    EXPECT_EQ(d.Last, -1);
  }
  TOHLCData d;
  ClearOHLCData(d);
  SetBar(d, -1, good);  // outside the arrays: ignored, nothing written
  SetBar(d, OHLCPoints, good);
  EXPECT_EQ(d.Last, -1);
}

TEST(RecordOperations, AppendToAFullRecordDropsTheOldestPoint) {
  TOHLCData d;
  ClearOHLCData(d);
  // Point i gets the date 1000 + i and the close i + 1, so a shift shows at once: after one more
  // append, Close[0] is 2 instead of 1.
  for (int i = 0; i <= OHLCMaxIndex; ++i) AppendBar(d, PriceBar(1000.0 + i, 1, 1, 1, static_cast<float>(i + 1)));
  ASSERT_EQ(d.Last, OHLCMaxIndex);
  AppendBar(d, PriceBar(99999, 7, 7, 7, 7));
  EXPECT_EQ(d.Last, OHLCMaxIndex);
  EXPECT_EQ(d.Close[0], 2);  // the former point 1
  EXPECT_EQ(d.Dates[OHLCMaxIndex - 1], 1000.0 + OHLCMaxIndex);
  EXPECT_EQ(d.Close[OHLCMaxIndex], 7);
  // A damaged Last is clamped before anything is written.
  d.Last = 50000;
  AppendBar(d, PriceBar(100000, 8, 8, 8, 8));
  EXPECT_EQ(d.Last, OHLCMaxIndex);
  EXPECT_EQ(d.Close[OHLCMaxIndex], 8);
}

TEST(RecordOperations, DeleteBarMovesRawPoints) {
  // Later bars with a zero open still move down (SetBar would have dropped them).
  TOHLCData d = MakeRecord({{1, 1, 1, 1, 1, 1}, {2, 0, 2, 2, 2, 2}, {3, 0, 3, 3, 3, 3}});
  d.Valid[2] = 1;
  DeleteBar(d, 0);
  EXPECT_EQ(d.Last, 1);
  EXPECT_EQ(DatesOf(d), (std::vector<double>{2, 3}));
  EXPECT_EQ(d.Open[0], 0);
  EXPECT_EQ(d.Volume[1], 3);
  // Moving the points down overwrites slots 0 and 1 only, so slot 2 keeps its old flag. Code that
  // walks the record after a deletion must stop at Last and not rely on Valid alone.
  EXPECT_EQ(d.Valid[2], 1);  // the former last point keeps its flag
  DeleteBar(d, 5);           // outside: nothing
  EXPECT_EQ(d.Last, 1);
}

TEST(RecordOperations, FindNearestDate) {
  TOHLCData d = MakeRecord({{10, 1, 1, 1, 1, 1}, {12, 1, 1, 1, 1, 1}, {14, 1, 1, 1, 1, 1}, {20, 1, 1, 1, 1, 1}});
  struct Case {
    double date;
    int expected;
  };
  // A tie goes to the earlier point: 13 is as far from 12 as from 14 and gives index 1. 19 is
  // nearer to 20 than to 14 and gives index 3, and a date past the end gives the last point.
  for (const Case& c : std::vector<Case>{{12, 1}, {13, 1}, {11, 0}, {19, 3}, {100, 3}}) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(FindNearestDate(d, c.date), c.expected);
  }
  d.Valid[2] = 0;  // the scan stops at the first point without a bar
  EXPECT_EQ(FindNearestDate(d, 19), 1);
  d.Last = -1;
  EXPECT_EQ(FindNearestDate(d, 12), -1);
  d.Last = 1000000;  // damaged: the scan still ends inside the arrays
  d.Valid[2] = 1;
  // With every flag set, no point without a bar can stop the scan, so only the array bound is left
  // to end it.
  std::memset(d.Valid.get(), 1, OHLCPoints);
  EXPECT_EQ(FindNearestDate(d, 12), 1);
}

TEST(RecordOperations, AggregateBars) {
  TOHLCData d = MakeRecord({{1, 10, 15, 8, 12, 2e9f}, {2, 12, 18, 11, 17, 2e9f}, {3, 17, 19, 14, 15, 2e9f}});
  struct Case {
    const char* name;
    int end, count;
    bool full;
    TPriceBar expected;
  };
  // Points 0 and 1 give the first open 10, the highest high 18, the lowest low 8, and the close 17
  // and date 2 of the end point. With full false only the closes 12, 17 and 15 count, so the open
  // and low are 12 and the high is 17.
  const std::vector<Case> cases = {
      {"two full bars", 1, 2, true, PriceBar(2, 10, 18, 8, 17, 2147483647)},
      {"closes only", 2, 3, false, PriceBar(3, 12, 17, 12, 15, 2147483647)},
      {"one bar", 0, 1, true, PriceBar(1, 10, 15, 8, 12, 2000000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPriceBar b{};
    AggregateBars(d, c.end, c.count, b, c.full);
    // The unary plus hands EXPECT_EQ a promoted copy instead of a reference to the field itself.
    EXPECT_EQ(+b.Valid, 1);
    EXPECT_EQ(+b.Open, +c.expected.Open);
    EXPECT_EQ(+b.High, +c.expected.High);
    EXPECT_EQ(+b.Low, +c.expected.Low);
    EXPECT_EQ(+b.Close, +c.expected.Close);
    EXPECT_EQ(+b.Date, +c.expected.Date);
    EXPECT_EQ(+b.Volume, +c.expected.Volume);  // summed in 64 bits, clamped
  }
  TPriceBar b{};
  b.Valid = 1;
  // Three bars ending at index 1 would have to start at index -1. Valid is set beforehand to show
  // that the call clears it and does not just leave the bar alone.
  AggregateBars(d, 1, 3, b, true);  // more bars than exist
  EXPECT_EQ(+b.Valid, 0);
}

TEST(LoadingSteps, DailyMergeOfTheDatabaseBars) {
  struct Case {
    const char* name;
    double fileLast;
    TPriceBar previous, last;
    std::vector<double> expectedDates;
    bool appended;
  };
  const TPriceBar friBar = PriceBar(Fri, 1, 2, 1, 2), monBar = PriceBar(Mon, 2, 3, 2, 3);
  TPriceBar invalidMon = monBar;
  invalidMon.Valid = 0;
  // A database bar is appended only if it is valid and falls on the trading day after the record's
  // last date. The previous bar is tried first, which is how a Thursday file can reach Monday; a
  // gap, such as Friday to Tuesday, is left open.
  const std::vector<Case> cases = {
      {"Friday file, database Friday and Monday: only Monday", Fri, friBar, monBar, {Thu, Fri, Mon}, true},
      {"Thursday file: Friday, then Monday", Thu, friBar, monBar, {Thu, Fri, Mon}, true},
      {"Monday file: nothing", Mon, friBar, monBar, {Thu, Mon}, false},
      {"Friday file, invalid Monday bar: nothing", Fri, friBar, invalidMon, {Thu, Fri}, false},
      {"Friday file, Tuesday bar: not the next trading day", Fri, friBar, PriceBar(Tue, 1, 1, 1, 1), {Thu, Fri}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bar> bars = {{Thu, 1, 1, 1, 1, 1}};
    // The Thursday bar is already there, so it is not added twice when the file ends on Thursday.
    if (c.fileLast != Thu) bars.push_back({c.fileLast, 1, 1, 1, 1, 1});
    TOHLCData d = MakeRecord(bars);
    EXPECT_EQ(MergeDatabaseBars(d, c.previous, c.last), c.appended);
    EXPECT_EQ(DatesOf(d), c.expectedDates);
  }
  TOHLCData empty;
  ClearOHLCData(empty);
  // An empty record has no last date to continue from, so even valid bars are refused.
  EXPECT_FALSE(MergeDatabaseBars(empty, friBar, monBar));
  EXPECT_EQ(empty.Last, -1);
}

TEST(LoadingSteps, CleanUpPass) {
  struct Case {
    const char* name;
    std::vector<Bar> bars;
    std::vector<double> expectedDates;
  };
  // A bar goes if its date is not later than that of the bar kept before it, or if its close is
  // zero; a zero open is no reason. Two bad bars in a row matter because a deletion moves the next
  // bar into the same slot, which must then be checked again.
  const std::vector<Case> cases = {
      {"sound bars stay", {{1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 2, 1}, {3, 1, 1, 1, 3, 1}}, {1, 2, 3}},
      {"a repeated date goes", {{1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 2, 1}, {2, 1, 1, 1, 2, 1}, {3, 1, 1, 1, 3, 1}}, {1, 2, 3}},
      {"an earlier date goes", {{1, 1, 1, 1, 1, 1}, {5, 1, 1, 1, 2, 1}, {4, 1, 1, 1, 2, 1}, {6, 1, 1, 1, 3, 1}}, {1, 5, 6}},
      {"a zero close goes", {{1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 0, 1}, {3, 1, 1, 1, 3, 1}}, {1, 3}},
      {"two bad bars in a row", {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 0, 1}, {3, 1, 1, 1, 3, 1}}, {1, 3}},
      {"a repeated date followed by zero-open bars keeps the rest",
       {{1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 2, 1}, {2, 1, 1, 1, 2, 1}, {3, 0, 3, 3, 3, 1}, {4, 0, 4, 4, 4, 1}, {5, 0, 5, 5, 5, 1}},
       {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOHLCData d = MakeRecord(c.bars);
    CleanUpBars(d);
    EXPECT_EQ(DatesOf(d), c.expectedDates);
  }
}

TEST(LoadingSteps, IntradayMerge) {
  const double ten = Fri + 600 * Minute;  // 10:00
  struct Case {
    const char* name;
    std::vector<TPriceBar> newestFirst;
    std::vector<double> expectedDates;
    std::vector<float> expectedCloses;
  };
  // The stored record ends with the bars of 9:55 and 10:00. On the same day merging starts at the
  // stored 10:00 bar; on a later day it starts at the 9:30 bar (minute 570), so the 9:25 bar
  // (minute 565) is left out. Without a 9:30 bar in the buffer there is no starting point and the
  // record stays as it was.
  const std::vector<Case> cases = {
      {"the bar in progress is replaced, the next aligned bar appended",
       {PriceBar(ten + 5 * Minute, 2, 3, 2, 2.5f), PriceBar(ten, 1, 2, 1, 1.8f)},
       {ten - 5 * Minute, ten, ten + 5 * Minute},
       {1, 1.8f, 2.5f}},
      {"older buffer bars are skipped",
       {PriceBar(ten, 1, 2, 1, 1.9f), PriceBar(ten - 20 * Minute, 1, 2, 1, 9)},
       {ten - 5 * Minute, ten},
       {1, 1.9f}},
      {"newer bars without a 9:30 bar on a later day merge nothing",
       {PriceBar(Mon + 600 * Minute, 1, 2, 1, 3), PriceBar(Mon + 595 * Minute, 1, 2, 1, 3)},
       {ten - 5 * Minute, ten},
       {1, 1}},
      {"a later day merges from its 9:30 bar",
       {PriceBar(Mon + 575 * Minute, 1, 2, 1, 4), PriceBar(Mon + 570 * Minute, 1, 2, 1, 3),
        PriceBar(Mon + 565 * Minute, 1, 2, 1, 9)},
       {ten - 5 * Minute, ten, Mon + 570 * Minute, Mon + 575 * Minute},
       {1, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOHLCData d = MakeRecord({{ten - 5 * Minute, 1, 1, 1, 1, 1}, {ten, 1, 1, 1, 1, 1}}, {0, 1, -1});
    MergeIntradayBars(d, c.newestFirst.data(), static_cast<int>(c.newestFirst.size()), 5);
    EXPECT_EQ(DatesOf(d), c.expectedDates);
    EXPECT_EQ(ClosesOf(d), c.expectedCloses);
  }
  TOHLCData empty;
  ClearOHLCData(empty);
  TPriceBar one = PriceBar(ten, 1, 1, 1, 1);
  // With no stored bar to line up with, nothing is merged, not even a valid bar.
  MergeIntradayBars(empty, &one, 1, 5);
  EXPECT_EQ(empty.Last, -1);
}

TEST(LoadingSteps, RelativePerformance) {
  struct Case {
    const char* name;
    std::vector<float> ownCloses, refCloses;
    std::vector<double> ownDates, refDates;
    std::vector<double> expectedDates;
    std::vector<float> expectedCloses;
  };
  // The first common date only supplies the starting closes, so it yields no point. In the first
  // case the next point is 1.0, as both sides gain 10 percent; then the stock gains 12.1 / 11 =
  // 1.1 while the reference stands still, giving 1.1. In the last case the zero close at date 2
  // costs two points, its own and the one at date 3.
  const std::vector<Case> cases = {
      {"common dates chain the ratio", {10, 11, 12.1f}, {100, 110, 110}, {1, 2, 3}, {1, 2, 3}, {2, 3}, {1.0f, 1.1f}},
      {"a date the reference lacks is left out", {10, 20, 40}, {100, 200}, {1, 2, 3}, {1, 3}, {3}, {1.0f}},
      {"no common dates", {10, 11, 12}, {1, 2, 3}, {1, 2, 3}, {1.5, 2.5, 3.5}, {}, {}},
      {"pairing ends with the reference", {10, 11, 12, 13}, {100, 110}, {1, 2, 3, 4}, {1, 2}, {2}, {1.0f}},
      {"a zero reference close leaves its pair out", {10, 11, 12.1f}, {100, 0, 110}, {1, 2, 3}, {1, 2, 3}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [](const std::vector<float>& closes, const std::vector<double>& dates) {
      std::vector<Bar> bars;
      for (std::size_t i = 0; i < closes.size(); ++i) bars.push_back({dates[i], closes[i], closes[i] * 1.1f, closes[i] * 0.9f, closes[i], 5});
      return MakeRecord(bars, {3, 9, -1});
    };
    TOHLCData own = make(c.ownCloses, c.ownDates), ref = make(c.refCloses, c.refDates);
    TOHLCData out;
    BuildRelative(out, own, ref, 7);
    EXPECT_EQ(out.Key, (TStockDataRef{3, 9, 7}));
    EXPECT_EQ(DatesOf(out), c.expectedDates);
    // An assertion that stops the test, because the loop below indexes the record by the expected
    // count.
    ASSERT_EQ(ClosesOf(out).size(), c.expectedCloses.size());
    for (std::size_t k = 0; k < c.expectedCloses.size(); ++k) {
      EXPECT_FLOAT_EQ(out.Close[k], c.expectedCloses[k]);
      EXPECT_FLOAT_EQ(out.High[k], out.Close[k] * 1.1f);
      EXPECT_EQ(out.Valid[k], 1);
      EXPECT_EQ(out.Volume[k], 5);
    }
  }
}

}  // namespace
}  // namespace quorin
