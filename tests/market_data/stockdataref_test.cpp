/*
 * Checks how a stock and timeframe pair is written as text, turned into a quote file name, given a
 * received day and judged for freshness. The fixture StockDataTest puts a five-symbol database, a
 * temporary Historic folder and a fake clock into the globals that the tested functions read, and
 * restores them afterwards. Freshness runs through the whole chain: the reference names a file,
 * the file's size decides whether there is data at all, and the received day and the Eastern time
 * decide how many days are missing. The received-day table is shared by the process, so the
 * fixture clears it before and after a test.
 */
#include "market_data/stockdataref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/bzstreams.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "platform/clock.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

double Date(int y, int m, int d) { return EncodeDate(y, m, d); }
// The date is the whole part and the time of day the fraction, so 10:00 adds 10/24, about 0.4167,
// to the day number.
double At(int y, int m, int d, int h, int mi) { return Date(y, m, d) + EncodeTime(h, mi, 0); }
// Received days are stored as 16-bit day numbers; 12 June 2024 is 45455, well below the limit of
// 65535.
std::uint16_t Day(int y, int m, int d) { return static_cast<std::uint16_t>(Date(y, m, d)); }

// ---- references and their text ----

TEST(StockDataRef, MakeClearSame) {
  TStockDataRef r = MakeStockDataRef(12, 9);
  EXPECT_EQ(r.Stock, 12);
  EXPECT_EQ(r.Timeframe, 9);
  EXPECT_EQ(r.Extra, -1);
  TStockDataRef relative = r;
  // Extra takes part in the comparison, so stock 12, timeframe 9 with Extra 0 is a different
  // reference from the same pair with the default -1.
  relative.Extra = 0;
  EXPECT_FALSE(SameStockDataRef(r, relative));
  EXPECT_TRUE(SameStockDataRef(r, MakeStockDataRef(12, 9)));
  ClearStockDataRef(r);
  EXPECT_TRUE(SameStockDataRef(r, TStockDataRef{65535, 65535, -1}));
}

// Two or three numbers make a reference, and Extra becomes -1 when it is left out. A wrong number
// of parts, a missing tag or a value outside the 16-bit range gives the cleared reference without
// an exception.
TEST(StockDataRef, TextForm) {
  struct Case {
    const char* text;
    TStockDataRef ref;
  };
  const TStockDataRef cleared = ClearedStockDataRef();
  const std::vector<Case> cases = {
      {"<SD>12,9,-1</SD>", {12, 9, -1}},
      {"<SD>12,9</SD>", {12, 9, -1}},
      {"<SD>12</SD>", cleared},
      {"<SD>1,2,3,4</SD>", cleared},
      {"<SD></SD>", cleared},
      {"no tags at all", cleared},
      {"<SD>12,9,-1", cleared},
      {"alert &x$<sd>7,0,5</sd> and <SD>8,1</SD>", {7, 0, 5}},  // the first field, tags in any case
      {"<SD> 3 , 4 </SD>", {3, 4, -1}},
      {"<SD>65535,65535,-1</SD>", cleared},
      {"<SD>70000,9</SD>", cleared},  // would wrap into stock 4464
      {"<SD>-1,9</SD>", cleared},
      {"<SD>5,65536</SD>", cleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToStockDataRef(c.text), c.ref);
  }
  EXPECT_EQ(StockDataRefToText(TStockDataRef{12, 9, -1}), "<SD>12,9,-1</SD>");
  EXPECT_EQ(StockDataRefToText(ClearedStockDataRef()), "<SD>65535,65535,-1</SD>");
  // The letters around the field show that the reader finds it inside other text, and a negative
  // Extra other than -1 has to survive the round trip too.
  for (TStockDataRef r : {TStockDataRef{0, 0, 0}, TStockDataRef{10000, 8, 123456}, TStockDataRef{4, 9, -7}})
    EXPECT_EQ(TextToStockDataRef("x" + StockDataRefToText(r) + "y"), r);
  // A part that is no whole number is reported by an exception, unlike a part that is out of
  // range, which quietly gives the cleared reference.
  EXPECT_THROW(TextToStockDataRef("<SD>12,x</SD>"), EConvertError);
  EXPECT_THROW(TextToStockDataRef("<SD>12,9,1.5</SD>"), EConvertError);
}

// The third add repeats (1, 9) and is dropped, while (1, 9) with Extra 3 is new. That leaves three
// entries, the last of them at index 2.
TEST(StockDataList, AddsWithoutDuplicates) {
  TStockDataList list;
  AddStockDataRef(list, MakeStockDataRef(1, 9));
  AddStockDataRef(list, MakeStockDataRef(2, 9));
  AddStockDataRef(list, MakeStockDataRef(1, 9));
  TStockDataRef relative = MakeStockDataRef(1, 9);
  relative.Extra = 3;
  AddStockDataRef(list, relative);
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(IndexOfStockDataRef(list, relative), 2);
  EXPECT_EQ(IndexOfStockDataRef(list, MakeStockDataRef(2, 9)), 1);
  EXPECT_EQ(IndexOfStockDataRef(list, MakeStockDataRef(2, 8)), -1);
  EXPECT_EQ(GetStockDataRef(list, 1), MakeStockDataRef(2, 9));
  // The list holds indexes 0 to 2, so 3 and -1 both give the cleared reference instead of reading
  // beside the entries.
  EXPECT_EQ(GetStockDataRef(list, 3), ClearedStockDataRef());
  EXPECT_EQ(GetStockDataRef(list, -1), ClearedStockDataRef());

  TStockDataList other;
  AddStockDataRef(other, MakeStockDataRef(2, 9));
  AddStockDataRef(other, MakeStockDataRef(5, 0));
  // Merging applies the same rule entry by entry: (2, 9) is already there and (5, 0) is added,
  // which makes 4.
  AddStockDataList(list, other);
  EXPECT_EQ(list.Count, 4);
  EXPECT_EQ(GetStockDataRef(list, 3), MakeStockDataRef(5, 0));
  // Adding a list to itself must end and change nothing, because each entry it reads is already
  // present.
  AddStockDataList(list, list);
  EXPECT_EQ(list.Count, 4);

  // A count that claims more than the array holds reads no further than the array.
  list.Count = 100;
  EXPECT_EQ(GetStockDataRef(list, 50), ClearedStockDataRef());
  EXPECT_EQ(IndexOfStockDataRef(list, MakeStockDataRef(9, 9)), -1);
  ClearStockDataList(list);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(IndexOfStockDataRef(list, MakeStockDataRef(1, 9)), -1);
}

TEST(QuoteFileName, SymbolsThatMayBecomeFileNames) {
  struct Case {
    const char* symbol;
    bool safe;
  };
  // Letters, digits and the signs ^ . - _ pass; separators, blanks, wildcards and bytes above 127
  // do not. ".." passes because the timeframe digit is appended to it later: "..9" is an ordinary
  // file name and not the parent folder.
  const std::vector<Case> cases = {
      {"IBM", true},    {"^TMW", true},   {"BRK.B", true}, {"a-b_c", true}, {"X1", true}, {"..", true},
      {"", false},      {"../x", false},  {"a/b", false},  {"a\\b", false}, {"A B", false}, {"IBM*", false},
      {"\xC4X", false}, {"a:b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(IsFileSafeSymbol(c.symbol), c.safe);
  }
  // The length is given explicitly, since a plain literal would end at the zero byte and only "A"
  // would be tested.
  EXPECT_FALSE(IsFileSafeSymbol(std::string_view("A\0B", 3)));
}

// ---- quote files, received days and freshness on a small database ----

class StockDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    savedDb_ = StockDatabase;
    Paths.Historic = dir_.File("Historic/");
    ForceDirectories(Paths.Historic);
    db_ = std::make_unique<TStockDatabase>();
    // Stocks 0 and 1 have usable symbols, 2 and 3 contain a slash and 4 is empty. The tests below
    // refer to them by these numbers.
    const char* symbols[] = {"IBM", "^TMW", "../x", "a/b", ""};
    for (int i = 0; i < 5; ++i) SetSymbol(i, symbols[i]);
    // LastIndex is inclusive, so stock 5 is the first one out of range.
    db_->LastIndex = 4;
    StockDatabase = db_.get();
    ClearReceivedDays();
    InitMarketTime();
  }
  void TearDown() override {
    ClearReceivedDays();
    StockDatabase = savedDb_;
    Paths = savedPaths_;
  }
  // Fills the length and the characters of the slot directly and zeroes the rest, so a shorter
  // symbol leaves nothing of a longer one behind. The text has to fit into Chars, as it is not cut
  // here.
  void SetSymbol(int index, const std::string& s) {
    auto& slot = db_->Symbols[index];
    std::memset(slot.Chars, 0, sizeof(slot.Chars));
    slot.Length = static_cast<std::uint8_t>(s.size());
    std::memcpy(slot.Chars, s.data(), s.size());
  }
  // The content is only filler: the tests that use it depend on the size of the file and not on
  // quotes inside it.
  void WriteQuoteFile(const std::string& path, std::size_t bytes) { test::WriteFileBytes(path, std::string(bytes, 'q')); }
  // The fake clock runs in UTC, so the Eastern time that a test thinks in is converted first.
  void SetEastern(double eastern) { clock_.SetUtc(EasternToUtc(eastern)); }

  test::TempDir dir_;
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  std::unique_ptr<TStockDatabase> db_;
  // Declared before scope_, which refers to it. Members are destroyed in reverse order, so the
  // scope ends while the clock still exists.
  TFakeClock clock_{0, "America/New_York"};
  TScopedClock scope_{clock_};
};

TEST_F(StockDataTest, QuoteFileNames) {
  struct Case {
    const char* name;
    int timeframe;
    std::string file;
  };
  // The file name is the symbol followed by the timeframe digit, and timeframes 0 to 9 are
  // accepted. A name that is already a full path comes back unchanged, without another digit.
  const std::vector<Case> cases = {
      {"IBM", 9, Paths.Historic + "IBM9"},  {"IBM", 0, Paths.Historic + "IBM0"},
      {"^TMW", 3, Paths.Historic + "^TMW3"}, {"IBM", 10, ""},
      {"IBM", -1, ""},                      {"", 9, ""},
      {"A B", 9, ""},                       {"/data/q/Historic/IBM9", 9, "/data/q/Historic/IBM9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StockDataFileName(c.name, c.timeframe), c.file);
  }
  EXPECT_EQ(StockDataFile(MakeStockDataRef(0, 9)), Paths.Historic + "IBM9");
  EXPECT_EQ(StockDataFile(MakeStockDataRef(1, 2)), Paths.Historic + "^TMW2");
  // Stored symbols that would leave Historic/ name no file, even through the path rule.
  EXPECT_EQ(StockDataFile(MakeStockDataRef(2, 9)), "");
  EXPECT_EQ(StockDataFile(MakeStockDataRef(3, 9)), "");
  EXPECT_EQ(StockDataFile(MakeStockDataRef(4, 9)), "");
  EXPECT_EQ(StockDataFile(MakeStockDataRef(5, 9)), "");   // above LastIndex
  EXPECT_EQ(StockDataFile(MakeStockDataRef(0, 10)), "");  // no such timeframe
}

TEST_F(StockDataTest, FileSizeRuleAndDeletion) {
  struct Case {
    std::size_t bytes;
    bool present;
  };
  // The limit is 128 bytes: a file of 127 bytes counts as no data, one of 128 as present.
  const std::vector<Case> cases = {{0, false}, {100, false}, {127, false}, {128, true}, {5000, true}};
  const TStockDataRef ibm = MakeStockDataRef(0, 9);
  // Received today and asked at 10:00, before today's day is due, so no day is missing and the
  // size of the file alone decides the freshness.
  SetReceivedDay(ibm, Day(2024, 6, 12));
  SetEastern(At(2024, 6, 12, 10, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string file = Paths.Historic + "IBM9";
    WriteQuoteFile(file, c.bytes);
    EXPECT_EQ(HasStockDataFile(ibm), c.present);
    EXPECT_EQ(DataFreshness(ibm), c.present ? dfUpToDate : dfNoData);
    // Deletion comes after the other two checks because it removes a present file. A file that is
    // too small stays and is overwritten in the next round.
    EXPECT_EQ(DeleteStockDataFile(ibm), c.present);
    EXPECT_EQ(FileExists(file), !c.present);  // a file that counts as missing stays in place
  }
  EXPECT_FALSE(HasStockDataFile(MakeStockDataRef(0, 8)));
  EXPECT_FALSE(DeleteStockDataFile(MakeStockDataRef(0, 8)));
}

TEST_F(StockDataTest, UnsafeSymbolsNeverReachAFile) {
  // Stock 2's symbol "../x" with timeframe 9 would name <temp>/x9 beside Historic/.
  const std::string outside = dir_.File("x9");
  // The file exists and is far above the size limit, so the false results below can only come from
  // the symbol being refused.
  WriteQuoteFile(outside, 1000);
  const TStockDataRef bad = MakeStockDataRef(2, 9);
  EXPECT_FALSE(HasStockDataFile(bad));
  EXPECT_FALSE(DeleteStockDataFile(bad));
  EXPECT_TRUE(FileExists(outside));
  EXPECT_EQ(DataFreshness(bad), dfNoData);
}

TEST_F(StockDataTest, ReferencesOutOfRangeTouchNoTable) {
  const std::vector<TStockDataRef> outOfRange = {
      MakeStockDataRef(5, 9),          // above LastIndex
      MakeStockDataRef(10001, 0),      // past the table
      MakeStockDataRef(1, 10),         // would be entry (2, 0)
      MakeStockDataRef(0, 65535),      // would be entry (6553, 5)
      ClearedStockDataRef(),
  };
  for (const TStockDataRef& r : outOfRange) {
    SCOPED_TRACE(StockDataRefToText(r));
    EXPECT_FALSE(IsStockDataRefInRange(r));
    // The write has to be ignored. If it landed in another stock's entry, the 40000 would turn up
    // in the scan of the whole table after the loop.
    SetReceivedDay(r, 40000);
    EXPECT_EQ(GetReceivedDay(r), 0);
    EXPECT_EQ(DataFreshness(r), dfNoData);
    EXPECT_FALSE(HasStockDataFile(r));
  }
  // This relies on SetUp having cleared the table, so an entry other than 0 must come from the
  // loop.
  EXPECT_TRUE(std::all_of(std::begin(ReceivedDays.Days), std::end(ReceivedDays.Days), [](auto d) { return d == 0; }));
  StockDatabase = nullptr;  // before the database is loaded nothing is in range
  EXPECT_FALSE(IsStockDataRefInRange(MakeStockDataRef(0, 9)));
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(0, 9)), 0);
}

TEST_F(StockDataTest, ReceivedDayEntries) {
  SetReceivedDay(MakeStockDataRef(1, 2), 45455);
  // An entry lies at stock * 10 + timeframe, here 1 * 10 + 2 = 12.
  EXPECT_EQ(ReceivedDays.Days[1 * 10 + 2], 45455);
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(1, 2)), 45455);
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(1, 3)), 0);
  // Values outside 16 bits are clamped and not wrapped: -5 is stored as 0 and 70000 as 65535,
  // where wrapping would give 4464.
  SetReceivedDay(MakeStockDataRef(1, 2), -5);
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(1, 2)), 0);
  SetReceivedDay(MakeStockDataRef(1, 2), 70000);
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(1, 2)), 65535);
  ClearReceivedDays();
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(1, 2)), 0);
}

// ---- hisrece.dat ----

TEST_F(StockDataTest, ReceivedDaysFileRoundTrip) {
  // The table is 200020 bytes long, so it is kept on the heap and not on the stack.
  auto table = std::make_unique<TReceivedDays>();
  ClearReceivedDays(*table);
  table->Days[0] = 45455;
  table->Days[12345] = 1;
  table->Days[ReceivedDaysEntries - 1] = 65535;
  const std::string path = dir_.File("Configuration/hisrece.dat");
  ForceDirectories(dir_.File("Configuration"));
  SaveReceivedDays(*table, path);
  // A mostly empty table compresses far below 128 bytes: judged by its stream, not its size.
  EXPECT_LT(test::ReadFileBytes(path).size(), 128u);

  auto loaded = std::make_unique<TReceivedDays>();
  // Filled with a pattern first, so an entry that the load failed to write would differ in the
  // comparison below.
  std::memset(loaded.get(), 0xAB, sizeof(TReceivedDays));
  std::string error;
  ASSERT_TRUE(LoadReceivedDays(*loaded, path, &error)) << error;
  EXPECT_EQ(std::memcmp(loaded.get(), table.get(), sizeof(TReceivedDays)), 0);

  // The file is the bare little-endian table in one stream.
  auto raw = std::make_unique<TReceivedDays>();
  RecordReadResult r = ReadCompressedRecord(path, raw.get(), sizeof(TReceivedDays));
  EXPECT_TRUE(r.Whole(sizeof(TReceivedDays)));
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.get());
  // The low byte comes first: 45455 is 0xB18F, stored as 8F B1. Byte 200018 is the low byte of the
  // last entry, which was set to 65535.
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), 45455);
  EXPECT_EQ(bytes[200018], 0xFF);
}

TEST_F(StockDataTest, ReceivedDaysFileMissingOrDamaged) {
  auto table = std::make_unique<TReceivedDays>();
  const std::string missing = dir_.File("none.dat");
  // A missing file is a normal start and no error: the load succeeds and must replace the old
  // content with zeros.
  std::memset(table.get(), 0x11, sizeof(TReceivedDays));
  EXPECT_TRUE(LoadReceivedDays(*table, missing));
  EXPECT_EQ(table->Days[500], 0);

  std::vector<std::uint16_t> shortTable(1000, 7);
  struct Case {
    const char* what;
    std::string content;
  };
  // The contents fail in different ways: no valid stream, a valid stream of only 2000 bytes, a
  // stream cut after 40 bytes, and nothing at all. Each must return false, name the path in the
  // error and leave the table zeroed.
  const std::vector<Case> cases = {
      {"not bzip2", std::string(300, 'x')},
      {"too short", CompressRecord(shortTable.data(), shortTable.size() * 2)},
      {"truncated", CompressRecord(table.get(), sizeof(TReceivedDays)).substr(0, 40)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File(std::string("bad-") + c.what);
    test::WriteFileBytes(path, c.content);
    std::memset(table.get(), 0x11, sizeof(TReceivedDays));
    std::string error;
    EXPECT_FALSE(LoadReceivedDays(*table, path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(table->Days[0], 0);
    EXPECT_EQ(table->Days[ReceivedDaysEntries - 1], 0);
    EXPECT_EQ(test::ReadFileBytes(path), c.content);  // left as found
  }
  std::string error;
  // One byte more than the table holds is refused as well, so the unpacked size has to match
  // exactly.
  test::WriteFileBytes(dir_.File("bad-long"), CompressRecord(std::string(200021, '\0').data(), 200021));
  EXPECT_FALSE(LoadReceivedDays(*table, dir_.File("bad-long"), &error));
}

// ---- missing trading days ----

TEST(MissingTradingDays, RulesOfTheGap) {
  // June 2024: 6 Thursday, 7 Friday, 8 Saturday, 9 Sunday, 10 Monday, 12 Wednesday.
  const std::uint16_t thu = Day(2024, 6, 6), fri = Day(2024, 6, 7), sat = Day(2024, 6, 8), sun = Day(2024, 6, 9),
                      mon = Day(2024, 6, 10), tue = Day(2024, 6, 11), wed = Day(2024, 6, 12);
  // The open flag is passed apart from the time. For a daily reference 16:00 decides whether today
  // counts, whatever the flag says; an intraday one received today also misses today while the
  // flag is set. The result lists the count, the first day and the last day.
  struct Case {
    const char* what;
    std::uint16_t received;
    int timeframe;
    double eastern;
    bool open;
    TMissingDays result;
  };
  // From Monday to Wednesday at 10:00 only Tuesday is missing, because Wednesday is not over. A
  // received day of 0 means nothing was ever received, so the count is the day number itself,
  // 45455 on 12 June.
  const std::vector<Case> cases = {
      {"Thursday to Monday 10:00: calendar days", thu, 9, At(2024, 6, 10, 10, 0), true, {4, thu, mon}},
      {"Thursday to Monday 17:00", thu, 9, At(2024, 6, 10, 17, 0), false, {4, static_cast<std::uint16_t>(tue - 4), tue}},
      {"Friday to Monday 10:00: weekend skipped", fri, 9, At(2024, 6, 10, 10, 0), true, {0, 0, 0}},
      {"Friday to Monday 17:00: Monday added", fri, 9, At(2024, 6, 10, 17, 0), false, {1, mon, mon}},
      {"today, Saturday 16:30: today added", sat, 9, At(2024, 6, 8, 16, 30), false, {1, sat, sat}},
      {"today, Wednesday 15:59", wed, 9, At(2024, 6, 12, 15, 59), true, {0, 0, 0}},
      {"today, Wednesday 16:00", wed, 9, At(2024, 6, 12, 16, 0), true, {1, wed, wed}},
      {"Monday to Wednesday 10:00", mon, 9, At(2024, 6, 12, 10, 0), true, {1, tue, tue}},
      {"Friday to Sunday", fri, 9, At(2024, 6, 9, 12, 0), false, {0, 0, 0}},
      {"Thursday to Sunday 17:00", thu, 9, At(2024, 6, 9, 17, 0), false, {2, fri, sun}},
      {"intraday today, market open", wed, 2, At(2024, 6, 12, 10, 0), true, {1, wed, wed}},
      {"intraday today, evening open", wed, 2, At(2024, 6, 12, 18, 0), true, {1, wed, wed}},
      {"intraday Friday, Sunday", fri, 0, At(2024, 6, 9, 12, 0), false, {0, 0, 0}},
      {"never received", 0, 9, At(2024, 6, 12, 10, 0), true, {wed, 0, wed}},
      // A received day after today (clock set back) is a gap of 0, never a wrapped 65,000.
      {"tomorrow, 10:00", static_cast<std::uint16_t>(wed + 1), 9, At(2024, 6, 12, 10, 0), true, {0, 0, 0}},
      {"tomorrow, 17:00", static_cast<std::uint16_t>(wed + 1), 9, At(2024, 6, 12, 17, 0), false, {1, wed, wed}},
      {"far future", static_cast<std::uint16_t>(wed + 400), 9, At(2024, 6, 12, 10, 0), true, {0, 0, 0}},
      {"far future, intraday open", static_cast<std::uint16_t>(wed + 400), 3, At(2024, 6, 12, 10, 0), true, {1, wed, wed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MissingTradingDaysAt(c.received, c.timeframe, c.eastern, c.open), c.result);
  }
}

TEST_F(StockDataTest, FreshnessThroughTheClock) {
  const TStockDataRef daily = MakeStockDataRef(0, 9), intraday = MakeStockDataRef(0, 1);
  // 256 bytes is above the size limit, so both files count as present and only the days decide.
  WriteQuoteFile(Paths.Historic + "IBM9", 256);
  WriteQuoteFile(Paths.Historic + "IBM1", 256);
  SetReceivedDay(daily, Day(2024, 6, 7));     // Friday
  SetReceivedDay(intraday, Day(2024, 6, 10));  // Monday
  struct Case {
    double eastern;
    TDataFreshness daily, intraday;
    std::uint16_t dailyCount;
  };
  // The first row has a Friday day on Monday morning: the weekend is skipped and the daily data is
  // current, while the intraday data is behind because the market is open. In the last row 7 to 14
  // June is a gap of 7 calendar days.
  const std::vector<Case> cases = {
      {At(2024, 6, 10, 10, 0), dfUpToDate, dfDaysMissing, 0},     // Monday, market open
      {At(2024, 6, 10, 17, 0), dfDaysMissing, dfDaysMissing, 1},  // after 16:00, open until 21:00
      {At(2024, 6, 10, 21, 30), dfDaysMissing, dfDaysMissing, 1},  // intraday: today counts after 16:00
      {At(2024, 6, 10, 7, 30), dfUpToDate, dfUpToDate, 0},        // before the market opens
      {At(2024, 6, 14, 10, 0), dfDaysMissing, dfDaysMissing, 7},  // Friday a week later: calendar days
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DateToText(c.eastern) + " minute " + std::to_string(MinuteOfDay(c.eastern)));
    SetEastern(c.eastern);
    EXPECT_EQ(DataFreshness(daily), c.daily);
    EXPECT_EQ(DataFreshness(intraday), c.intraday);
    EXPECT_EQ(MissingTradingDays(daily).Count, c.dailyCount);
  }
}

// Each of the four threads writes the entries of its own stock and reads those of the next stock
// while that one's thread writes them.
TEST_F(StockDataTest, ReceivedDaysThreadedAccessIsPerEntry) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int k = 0; k < 2000; ++k) {
        SetReceivedDay(MakeStockDataRef(t, k % 10), 40000 + k);
        (void)GetReceivedDay(MakeStockDataRef((t + 1) % 4, k % 10));
      }
    });
  for (auto& th : threads) th.join();
  // Timeframe 9 is written whenever k ends in 9, the last time at k = 1999, so 41999 has to
  // remain.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(GetReceivedDay(MakeStockDataRef(t, 9)), 40000 + 1999);
}

}  // namespace
}  // namespace quorin
