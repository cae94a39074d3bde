/*
 * Checks the fixed-size stock database record, the functions that read and write its slots, and
 * its compressed file with backup and recovery; the conversion table and the index lists follow at
 * the end. Most database tests build a small record with NewDb, save it or plant file bytes in a
 * temporary folder, then load into a second record and compare. File tests also look at which
 * files remain and what they hold, because recovery must not lose data. The index list tests work
 * on globals, which their fixture resets.
 */
#include "market_data/_fundamental.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "components/bzstreams.h"
#include "market_data/paths.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using Db = std::unique_ptr<TStockDatabase>;

// Fills the parallel arrays from slot 0, one slot per symbol, and gives each stock a sector equal
// to its slot number. Two symbols thus give slots 0 and 1.
Db NewDb(std::initializer_list<const char*> symbols) {
  Db db(NewStockDatabase());
  int i = 0;
  for (const char* s : symbols) {
    db->Symbols[i].Set(s);
    db->Names[i].Set(std::string(s) + " Corporation");
    db->Sector[i] = static_cast<std::uint8_t>(i);
    ++i;
  }
  // LastIndex is the last used slot, not a count: two symbols give 1, and an empty list would give
  // -1.
  db->LastIndex = i - 1;
  db->Stamp = 77;
  return db;
}

// Sets the four prices apart from each other, so that swapped fields show up: a close of 10 gives
// open 9, high 11 and low 8. The empty braces also zero the reserved bytes.
TPriceBar Bar(float close, double date, bool valid = true) {
  TPriceBar b{};
  b.Open = close - 1;
  b.High = close + 1;
  b.Low = close - 2;
  b.Close = close;
  b.Volume = 1000;
  b.Date = date;
  b.Valid = valid ? 1 : 0;
  return b;
}

// Copies the bytes instead of casting the pointer, because the record is packed and fields may lie
// at odd offsets, such as 1100229 for the close of bar 3. The caller must keep the offset plus the
// size within the image.
template <class T>
T At(const std::string& image, std::size_t offset) {
  T v;
  std::memcpy(&v, image.data() + offset, sizeof(T));
  return v;
}

// Sorted because a directory iterator gives no fixed order and the tests compare whole lists.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Pins the file format: the offsets are written out as numbers, so that a changed field size or
// order fails here even if save and load still agree with each other.
TEST(StockDatabaseTest, FileImageIsTheWholeRecordWithFieldsAtTheirOffsets) {
  TempDir dir;
  Db db = NewDb({"AAA", "BBBBBB", "CC", "DDD"});
  db->Industry[2] = 42;
  db->Sector[3] = 254;
  db->LastBar[3] = Bar(10.5f, 45000.25);
  db->LastBar[3].Reserved[0] = 0x5A;
  db->PreviousBar[1] = Bar(3.25f, 44999);
  db->AverageVolume[2] = 123456;
  db->RSIValue[1] = 55;
  db->StochasticValue[1] = 66;
  db->AverageClose[3] = 1.5f;
  db->High200[3] = 2.5f;
  db->Low200[3] = 0.5f;
  SetFiltered(*db, 2, true);
  SaveStockDatabase(*db, dir.File("fund"));

  std::string image(1950206, '\0');  // one byte of room: the stream must end with the record
  RecordReadResult r = DecompressRecord(ReadFileBytes(dir.File("fund")), image.data(), image.size());
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.bytes, 1950205u);
  ASSERT_TRUE(r.streamEnded);
  EXPECT_EQ(At<std::int32_t>(image, 0), 3);
  EXPECT_EQ(At<std::int32_t>(image, 4), 77);
  // Symbols start after two 4-byte integers and take 7 bytes each, a length byte plus 6
  // characters, so slot 1 is at 15. With 10001 slots the array ends at 8 + 70007 = 70015, where
  // the industries begin.
  EXPECT_EQ(At<std::uint8_t>(image, 8 + 7), 6);
  EXPECT_EQ(image.substr(8 + 7 + 1, 6), "BBBBBB");
  EXPECT_EQ(At<std::uint8_t>(image, 70015 + 2), 42);
  EXPECT_EQ(At<std::uint8_t>(image, 80016 + 3), 254);
  // Names take 101 bytes each, a length byte and 100 characters; "BBBBBB Corporation" has 6 + 12 =
  // 18.
  EXPECT_EQ(At<std::uint8_t>(image, 90017 + 101), 18);
  EXPECT_EQ(image.substr(90017 + 101 + 1, 18), "BBBBBB Corporation");
  // A bar is 33 bytes without padding at its end: the close at 12, volume at 16, four reserved
  // bytes at 20, date at 24 and the valid flag at 32. Bar 3 starts at 1100217.
  const std::size_t bar3 = 1100118 + 3 * 33;
  EXPECT_EQ(At<float>(image, bar3 + 12), 10.5f);
  EXPECT_EQ(At<std::int32_t>(image, bar3 + 16), 1000);
  EXPECT_EQ(At<std::uint8_t>(image, bar3 + 20), 0x5A);
  EXPECT_EQ(At<double>(image, bar3 + 24), 45000.25);
  EXPECT_EQ(At<std::uint8_t>(image, bar3 + 32), 1);
  EXPECT_EQ(At<float>(image, 1430151 + 33 + 12), 3.25f);
  EXPECT_EQ(At<std::int32_t>(image, 1760184 + 8), 123456);
  EXPECT_EQ(At<std::uint8_t>(image, 1800188 + 1), 55);
  EXPECT_EQ(At<std::uint8_t>(image, 1810189 + 1), 66);
  // The one-byte arrays end at 1820190, and two filler bytes bring the following floats to
  // 1820192. They belong to the format and must stay, or all later fields shift.
  EXPECT_EQ(At<std::uint16_t>(image, 1820190), 0);
  EXPECT_EQ(At<float>(image, 1820192 + 12), 1.5f);
  EXPECT_EQ(At<float>(image, 1860196 + 12), 2.5f);
  EXPECT_EQ(At<float>(image, 1900200 + 12), 0.5f);
  EXPECT_EQ(At<std::uint8_t>(image, 1940204 + 2), 1);
  EXPECT_EQ(At<std::uint8_t>(image, 1940204 + 1), 0);

  Db back(NewStockDatabase());
  LoadStockDatabase(*back, dir.File("fund"));
  // Compares every byte, so the reserved and filler bytes have to survive a save and load as well.
  EXPECT_EQ(std::memcmp(back.get(), image.data(), 1950205), 0);
}

TEST(StockDatabaseTest, StockIndexOfMatchesExactlyWithinLastIndex) {
  Db db = NewDb({"IBM", "MSFT", "IBM", "BRK.B"});
  db->Symbols[4].Set("ZZZ");  // beyond LastIndex
  Db empty(NewStockDatabase());
  struct Case {
    const TStockDatabase* db;
    const char* symbol;
    int expected;
  };
  // The match is case-sensitive and covers the whole symbol, neither a prefix nor a longer text.
  // Of the two IBM entries the lower slot wins, and an empty symbol is not found although unused
  // slots exist.
  const std::vector<Case> cases = {
      {db.get(), "MSFT", 1},  {db.get(), "msft", -1},    {db.get(), "IBM", 0},    {db.get(), "BRK.B", 3},
      {db.get(), "ZZZ", -1},  {db.get(), "MSFTXYZ", -1}, {db.get(), "", -1},      {db.get(), "MSF", -1},
      {empty.get(), "IBM", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(StockIndexOf(*c.db, c.symbol), c.expected);
  }
}

TEST(StockDatabaseTest, SetLastBarTakesOnlyALaterValidBarAndKeepsTheFourBytes) {
  struct Case {
    const char* name;
    TPriceBar bar;
    bool replaces;
  };
  // The date must be strictly later; a fraction is enough, as 45000.5 against 45000 shows. A later
  // date does not help a bar that is not valid.
  const std::vector<Case> cases = {
      {"same date", Bar(20, 45000), false},
      {"earlier date", Bar(20, 44999), false},
      {"invalid", Bar(20, 45001, false), false},
      {"later date", Bar(20, 45000.5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Db db = NewDb({"A"});
    db->LastBar[0] = Bar(10, 45000);
    std::memcpy(db->LastBar[0].Reserved, "\x01\x02\x03\x04", 4);
    TPriceBar incoming = c.bar;
    // The incoming bar carries other reserved bytes than the slot, so the last comparison shows
    // that the slot's own bytes are kept even when the bar is replaced.
    std::memcpy(incoming.Reserved, "\x09\x09\x09\x09", 4);
    SetLastBar(*db, 0, incoming);
    TPriceBar stored = GetLastBar(*db, 0);
    EXPECT_EQ(stored.Close, c.replaces ? 20.0f : 10.0f);
    EXPECT_EQ(stored.Date, c.replaces ? c.bar.Date : 45000.0);
    EXPECT_EQ(std::memcmp(stored.Reserved, "\x01\x02\x03\x04", 4), 0);
  }
  Db db = NewDb({"A"});
  SetLastBar(*db, -1, Bar(1, 1));  // outside the record: ignored
  SetLastBar(*db, MaxStocks, Bar(1, 1));
  EXPECT_EQ(GetLastBar(*db, MaxStocks).Valid, 0);
}

TEST(StockDatabaseTest, SummaryAndFilteredRoundTrip) {
  Db db = NewDb({"A", "B"});
  TStockSummary s{};
  s.PreviousBar = Bar(5, 45000);
  s.AverageVolume = 77;
  s.RSIValue = 40;
  s.StochasticValue = 60;
  s.AverageClose = 4.5f;
  s.High200 = 9;
  s.Low200 = 1;
  // The summary is one struct to the caller but is spread over separate arrays in the record, so
  // the checks read it back both as a whole and through single fields.
  SetSummary(*db, 1, s);
  TStockSummary got = GetSummary(*db, 1);
  EXPECT_EQ(got.PreviousBar.Close, 5.0f);
  EXPECT_EQ(got.AverageVolume, 77);
  EXPECT_EQ(got.RSIValue, 40);
  EXPECT_EQ(got.StochasticValue, 60);
  EXPECT_EQ(got.High200, 9.0f);
  EXPECT_EQ(GetPreviousBar(*db, 1).Close, 5.0f);
  EXPECT_EQ(db->AverageClose[1], 4.5f);
  SetFiltered(*db, 1, true);
  EXPECT_TRUE(GetFiltered(*db, 1));
  EXPECT_FALSE(GetFiltered(*db, 0));
  // Reads outside the record return false or an empty string instead of failing.
  EXPECT_FALSE(GetFiltered(*db, 20000));
  EXPECT_EQ(StockSymbol(*db, 1), "B");
  EXPECT_EQ(StockName(*db, 0), "A Corporation");
  EXPECT_EQ(StockSymbol(*db, -1), "");
}

// Every field of one write carries the same number k, so a read that mixes two writes shows up as
// unequal fields. Floats hold whole numbers up to 20000 exactly, which makes the comparisons
// exact.
TEST(StockDatabaseTest, ThreadedSlotWritesAreNeverSeenHalfDone) {
  Db db = NewDb({"A"});
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int k = 1; k <= 20000; ++k) {
      TPriceBar b{};
      b.Open = b.High = b.Low = b.Close = static_cast<float>(k);
      b.Volume = k;
      // The date has to grow with k, since SetLastBar ignores a bar that is not later than the
      // stored one.
      b.Date = k;
      b.Valid = 1;
      SetLastBar(*db, 0, b);
      TStockSummary s{};
      s.PreviousBar = b;
      s.AverageVolume = k;
      s.AverageClose = s.High200 = s.Low200 = static_cast<float>(k);
      SetSummary(*db, 0, s);
      SetFiltered(*db, 0, k % 2 == 0);
    }
    // Set only after the last write, so the reading loop runs alongside the whole series.
    stop = true;
  });
  int torn = 0;
  while (!stop) {
    TPriceBar b = GetLastBar(*db, 0);
    if (b.Valid && (b.Open != b.Close || b.Volume != static_cast<int>(b.Close) || b.Date != b.Close)) ++torn;
    TStockSummary s = GetSummary(*db, 0);
    if (s.AverageVolume != static_cast<int>(s.High200) || s.PreviousBar.Volume != s.AverageVolume) ++torn;
    (void)GetFiltered(*db, 0);
  }
  // Joining before the final check makes sure that the last bar, 20000, is in place and that no
  // thread still uses the record.
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(GetLastBar(*db, 0).Close, 20000.0f);
}

// ---- load and save ----

TEST(StockDatabaseFileTest, SmallValidDatabaseLoads) {
  TempDir dir;
  Db db = NewDb({"AAA", "BBB"});
  SaveStockDatabase(*db, dir.File("fund"));
  ASSERT_LT(ReadFileBytes(dir.File("fund")).size(), 16u * 1024);  // once judged damaged by its size
  Db back(NewStockDatabase());
  LoadStockDatabase(*back, dir.File("fund"));
  EXPECT_EQ(back->LastIndex, 1);
  EXPECT_EQ(StockSymbol(*back, 1), "BBB");
  // Loading a good file leaves the folder alone: no backup and no set-aside copy appear.
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>({"fund"}));
}

TEST(StockDatabaseFileTest, DamagedFileIsKeptAsideAndTheBackupTakesItsPlace) {
  Db good = NewDb({"GOOD"});
  std::string goodImage = CompressRecord(good.get(), sizeof(TStockDatabase));
  Db other = NewDb({"NEW", "ER"});
  std::string otherImage = CompressRecord(other.get(), sizeof(TStockDatabase));
  std::string shortRecord(1950204, '\0');
  struct Case {
    const char* name;
    std::string damaged;
  };
  // Each case fails differently: a stream cut off before its end, bytes that are no stream, an
  // intact stream holding 1950204 bytes instead of 1950205, and no bytes at all. The third can
  // only be noticed by counting the unpacked bytes.
  const std::vector<Case> cases = {
      {"truncated", otherImage.substr(0, otherImage.size() - 20)},
      {"10,000 bytes of noise", std::string(10000, '\x17')},
      {"stream one byte short", CompressRecord(shortRecord.data(), shortRecord.size())},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.File("fund"), c.damaged);
    WriteFileBytes(dir.File("fund.bak"), goodImage);
    Db db(NewStockDatabase());
    LoadStockDatabase(*db, dir.File("fund"));
    EXPECT_EQ(StockSymbol(*db, 0), "GOOD");
    EXPECT_EQ(db->LastIndex, 0);
    // Both files stay recoverable: the damaged one aside, the backup in place and copied.
    EXPECT_EQ(ReadFileBytes(dir.File("fund")), goodImage);
    EXPECT_EQ(ReadFileBytes(dir.File("fund.bak")), goodImage);
    EXPECT_EQ(ReadFileBytes(dir.File("fund.damaged")), c.damaged);
  }
}

TEST(StockDatabaseFileTest, NeitherFileLoadsGivesAClearErrorAndLosesNothing) {
  TempDir dir;
  WriteFileBytes(dir.File("fund"), std::string(300, 'a'));
  WriteFileBytes(dir.File("fund.bak"), std::string(200, 'b'));
  // The name for set-aside files is already taken, so the new one must go to fund.damaged1;
  // overwriting would lose the earlier file.
  WriteFileBytes(dir.File("fund.damaged"), "earlier");
  Db db(NewStockDatabase());
  try {
    LoadStockDatabase(*db, dir.File("fund"));
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    // The message must name the file and mention the backup, so the user learns that both were
    // tried.
    EXPECT_NE(std::string(e.what()).find(dir.File("fund")), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("backup"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(dir.File("fund.damaged")), "earlier");
  EXPECT_EQ(ReadFileBytes(dir.File("fund.damaged1")), std::string(300, 'a'));
  EXPECT_EQ(ReadFileBytes(dir.File("fund.bak")), std::string(200, 'b'));

  // With neither file present the error type is the same, so callers need only one handler.
  TempDir none;
  EXPECT_THROW(LoadStockDatabase(*db, none.File("fund")), EDatabaseError);
}

TEST(StockDatabaseFileTest, MissingFileIsRestoredFromItsBackup) {
  TempDir dir;
  Db good = NewDb({"BAK"});
  SaveStockDatabase(*good, dir.File("fund.bak"));
  Db db(NewStockDatabase());
  // The backup is not only read but also put in place as the main file.
  LoadStockDatabase(*db, dir.File("fund"));
  EXPECT_EQ(StockSymbol(*db, 0), "BAK");
  EXPECT_TRUE(FileExists(dir.File("fund")));
}

TEST(StockDatabaseFileTest, ValuesReadFromTheFileAreClamped) {
  struct Case {
    std::int32_t stored, loaded;
  };
  // The record has 10001 slots, so 10000 is the highest index and 20000 is cut to it; anything
  // below -1 becomes -1, the empty database.
  for (const Case c : std::vector<Case>{{20000, 10000}, {-5, -1}, {-1, -1}, {3, 3}}) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    Db db = NewDb({"A"});
    db->LastIndex = c.stored;
    db->Symbols[0].Length = 200;
    db->Names[0].Length = 255;
    // Writes the raw record without SaveStockDatabase, so the bad values reach the file as they
    // are and the load alone has to correct them. Lengths 200 and 255 come back as 6 and 100, the
    // room in each string.
    WriteCompressedRecord(dir.File("fund"), db.get(), sizeof(TStockDatabase));
    Db back(NewStockDatabase());
    LoadStockDatabase(*back, dir.File("fund"));
    EXPECT_EQ(back->LastIndex, c.loaded);
    EXPECT_EQ(back->Symbols[0].Length, 6);
    EXPECT_EQ(back->Names[0].Length, 100);
  }
}

TEST(StockDatabaseFileTest, SavingTwiceKeepsTheFileBeforeTheLastSaveAsBackup) {
  TempDir dir;
  Db db = NewDb({"ONE"});
  SaveStockDatabase(*db, dir.File("fund"));
  // The first save has no earlier file to keep, so no backup appears.
  EXPECT_FALSE(FileExists(dir.File("fund.bak")));
  std::string first = ReadFileBytes(dir.File("fund"));
  db->Symbols[0].Set("TWO");
  SaveStockDatabase(*db, dir.File("fund"));
  EXPECT_EQ(ReadFileBytes(dir.File("fund.bak")), first);
  std::string second = ReadFileBytes(dir.File("fund"));
  db->Symbols[0].Set("THREE");
  SaveStockDatabase(*db, dir.File("fund"));
  // The backup moves one save behind: after the third save it holds the second file, and the first
  // is gone.
  EXPECT_EQ(ReadFileBytes(dir.File("fund.bak")), second);
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>({"fund", "fund.bak"}));  // no temporary left
}

TEST(StockDatabaseFileTest, SavingOverADamagedFileKeepsTheGoodBackup) {
  TempDir dir;
  Db db = NewDb({"OLD"});
  SaveStockDatabase(*db, dir.File("fund.bak"));
  std::string backup = ReadFileBytes(dir.File("fund.bak"));
  // These bytes are no valid database. Saving must check the present file before making it the
  // backup, or the only good copy would be overwritten.
  WriteFileBytes(dir.File("fund"), "garbage");
  SaveStockDatabase(*NewDb({"NEW"}), dir.File("fund"));
  EXPECT_EQ(ReadFileBytes(dir.File("fund.bak")), backup);
  Db back(NewStockDatabase());
  LoadStockDatabase(*back, dir.File("fund"));
  EXPECT_EQ(StockSymbol(*back, 0), "NEW");
}

TEST(StockDatabaseFileTest, SaveIntoAMissingFolderThrowsAndLeavesNothing) {
  TempDir dir;
  // A failed write raises the stream error, not the database error used for loading, and the
  // missing folder is not created.
  EXPECT_THROW(SaveStockDatabase(*NewDb({"A"}), dir.File("no/fund")), EStreamError);
  EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

// ---- conversion tables ----

TEST(ConversionTableTest, ReadsExactly80034Bytes) {
  TempDir dir;
  auto table = std::make_unique<TConversionTable>();
  // Clears the unused entries too, so the written bytes do not depend on what the memory held
  // before.
  std::memset(static_cast<void*>(table.get()), 0, sizeof(TConversionTable));
  table->FromStamp = 12;
  table->OldIndexes.Init();
  table->NewIndexes.Init();
  table->OldIndexes.Add(4);
  // 65535 is the largest unsigned 16-bit value; it must come back as such and not as -1.
  table->NewIndexes.Add(65535);
  WriteCompressedRecord(dir.File("conv"), table.get(), sizeof(TConversionTable));
  auto back = std::make_unique<TConversionTable>();
  std::string error;
  ASSERT_TRUE(LoadConversionTable(*back, dir.File("conv"), &error)) << error;
  EXPECT_EQ(back->FromStamp, 12);
  EXPECT_EQ(back->OldIndexes.Count, 1);
  EXPECT_EQ(back->OldIndexes.GetItem(0), 4);
  EXPECT_EQ(back->NewIndexes.GetItem(0), 65535);

  // One byte less than the table needs. The load reports this through its return value and the
  // error text, without an exception, and the text gives the expected size.
  std::string shorter(reinterpret_cast<const char*>(table.get()), 80033);
  WriteCompressedRecord(dir.File("short"), shorter.data(), shorter.size());
  EXPECT_FALSE(LoadConversionTable(*back, dir.File("short"), &error));
  EXPECT_NE(error.find("80034"), std::string::npos) << error;
  EXPECT_FALSE(LoadConversionTable(*back, dir.File("missing"), &error));
  EXPECT_EQ(back->FromStamp, 12);  // a failed read leaves the table as it was
}

// ---- index tables ----

class IndexListsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Paths; }
  // Paths, program root and index lists are globals shared with other tests in the same process,
  // so all of them are reset here.
  void TearDown() override {
    Paths = saved_;
    SetProgramRoot("");
    IndexNames.clear();
    IndexSymbols.clear();
    IndexQuoteSymbols.clear();
    IndexChanges.clear();
    IndexStocks.Clear();
  }
  TPaths saved_;
};

TEST_F(IndexListsTest, LoadsTheThreeListsAndClearsTheChanges) {
  TempDir dir;
  WriteFileBytes(dir.File("Indices/inames.list"), "Dow\r\nNasdaq\r\n");
  WriteFileBytes(dir.File("Indices/ismbs.list"), "DJI\r\nNDX\r\n");
  WriteFileBytes(dir.File("Indices/ismbsqc.list"), "^DJI\r\n^NDX\r\n");
  // The root comes first because SetupPaths is given no folder of its own.
  SetProgramRoot(dir.Path());
  SetupPaths(false);
  // A leftover entry, so that the zero count at the end proves the load cleared the list.
  IndexStocks.Add(3);
  LoadIndexLists();
  EXPECT_EQ(IndexNames, TStringList({"Dow", "Nasdaq"}));
  EXPECT_EQ(IndexSymbols, TStringList({"DJI", "NDX"}));
  EXPECT_EQ(IndexQuoteSymbols, TStringList({"^DJI", "^NDX"}));
  // One zero per index: the changes get the same length as the names, ready to be filled by
  // position.
  EXPECT_EQ(IndexChanges, std::vector<double>({0, 0}));
  EXPECT_EQ(IndexStocks.Count, 0);
}

TEST_F(IndexListsTest, AMissingListIsAnErrorNamingIt) {
  TempDir dir;
  // Two of the three lists exist, so the error has to name the one that is really absent.
  WriteFileBytes(dir.File("Indices/inames.list"), "Dow\r\n");
  WriteFileBytes(dir.File("Indices/ismbs.list"), "DJI\r\n");
  SetProgramRoot(dir.Path());
  SetupPaths(false);
  try {
    LoadIndexLists();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("ismbsqc.list"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace quorin
