/*
 * Tests the services that prepare data files for the shell: request headers, small text helpers,
 * the debug log, index and sector lists, and the remapping of stored stock lists after a database
 * change. The file tests work on a copy of the data folders in a temporary directory, reached
 * through the global Paths. Expected results are mostly worked out again from the input files, so
 * the checks cover both the files written and the global tables filled. Remapping reads conversion
 * tables, rewrites the lists they affect and then records the stamp of the loaded database.
 */
#include "shell/shellservices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <cstring>
#include <set>

#include "components/bzstreams.h"
#include "market_data/_fundamental.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "platform/clock.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

// A copy of the shipped program root, so that the services may write into it.
class ShellServicesTest : public ::testing::Test {
 protected:
  // Paths is saved before the root is switched. Swapping with empty members both keeps the old
  // tables and leaves the globals empty, so a test sees only what the service under test has
  // loaded.
  void SetUp() override {
    savedPaths_ = Paths;
    for (const char* folder : {"Data", "Indices", "Groups"})
      fs::copy(std::string(QUORIN_ROOT_DIR) + "/" + folder, root_.Path() + folder, fs::copy_options::recursive);
    SetProgramRoot(root_.Path());
    SetupPaths(true);
    savedIndexLists_.swap(IndexLists);
    savedSectors_.swap(SectorNames);
    savedIndustries_.swap(IndustryNames);
    savedCounts_.swap(SectorIndustryCounts);
    savedSectorCount_ = SectorCount;
    savedDb_ = StockDatabase;
    savedIni_ = std::move(SettingsIni);
    savedOldDBAge_ = UpdateOldDBAge;
    savedTrace_ = TraceFlag;
    FillSourceKinds();
  }
  // Paths goes back after SetProgramRoot, so that the saved values are the ones that remain. The
  // hooks are cleared because they may refer to locals of the finished test.
  void TearDown() override {
    TraceFlag = savedTrace_;
    UpdateOldDBAge = savedOldDBAge_;
    SettingsIni = std::move(savedIni_);
    StockDatabase = savedDb_;
    SectorCount = savedSectorCount_;
    IndexLists.swap(savedIndexLists_);
    SectorNames.swap(savedSectors_);
    IndustryNames.swap(savedIndustries_);
    SectorIndustryCounts.swap(savedCounts_);
    ShellServiceHooks = {};
    SetProgramRoot("");
    Paths = savedPaths_;
  }

  // Path() is joined directly with folder names, so it is expected to end in a separator.
  test::TempDir root_;

 private:
  TPaths savedPaths_;
  TStringList savedIndexLists_, savedSectors_, savedIndustries_;
  std::vector<std::uint16_t> savedCounts_;
  int savedSectorCount_ = 0;
  TStockDatabase* savedDb_ = nullptr;
  std::unique_ptr<TQIniFile> savedIni_;
  int savedOldDBAge_ = 0;
  std::uint8_t savedTrace_ = 1;
};

TEST(ShellServicesTextTest, DefaultRequestHeaders) {
  // The whole list is compared, so order matters and the empty last entry is part of the result.
  EXPECT_EQ(DefaultRequestHeaders(),
            (TStringList{"Accept-Language: en", "Accept: text/html, image/gif, image/jpeg, *; q=.2, */*; q=.2",
                         "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)", "Content-Type: text/html",
                         "Accept-Encoding: gzip", "Cache-Control: no-cache", ""}));
}

TEST(ShellServicesTextTest, OrdinalText) {
  struct Case {
    int n;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{-3, ""}, {0, ""}, {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"},
                                         {11, "11th"}, {21, "21th"}, {22, "22th"}, {23, "23th"}, {101, "101th"}}) {
    SCOPED_TRACE(c.n);
    // A non-empty start value shows that the function clears the text for zero and negative
    // numbers instead of leaving it alone.
    std::string text = "stale";
    OrdinalText(c.n, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(ShellServicesTextTest, TracerInProcessStatus) {
  struct Case {
    const char* status;
    bool attached;
  };
  // Only a process number other than 0 counts as attached. A missing line and a value that is not
  // a number both read as not attached, and a carriage return at the end of the line does no harm.
  for (const Case& c : std::vector<Case>{{"Name:\tquorin\nTracerPid:\t0\nUid:\t1000\n", false},
                                         {"Name:\tquorin\nTracerPid:\t4711\nUid:\t1000\n", true},
                                         {"Name:\tquorin\r\nTracerPid:\t12\r\n", true},
                                         {"Name:\tquorin\n", false},
                                         {"TracerPid:\tx\n", false}}) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(TracerInStatus(c.status), c.attached);
  }
  // Compared with the live process status rather than with false, so the test also holds when it
  // is run under a debugger.
  EXPECT_EQ(DebuggerAttached(), TracerInStatus(ReadFileBytes("/proc/self/status")));
}

TEST_F(ShellServicesTest, DebugLogWritesOnlyWhileADebuggerIsAttached) {
  // A fixed clock makes the time stamps in the log predictable.
  TFakeClock clock(EncodeDate(2024, 7, 5) + EncodeTime(14, 3, 9));
  TScopedClock scoped(clock);
  // The flag works the other way round from its name: 1 keeps the log silent and 0 lets it write.
  TraceFlag = 1;
  DebugLog("not written");
  EXPECT_FALSE(FileExists(Paths.Log));
  TraceFlag = 0;
  DebugLog("Chart.Load");
  DebugLog("Chart.Paint");
  EXPECT_EQ(ReadFileBytes(Paths.Log), "2024-07-05 14:03:09 Chart.Load\r\n2024-07-05 14:03:09 Chart.Paint\r\n");
  // A log that cannot be opened is no error: nothing is thrown, no folder is made, and the
  // log written before keeps its lines.
  const std::string written = Paths.Log;
  Paths.Log = root_.Path() + "missing/folder/log.txt";
  EXPECT_NO_THROW(DebugLog("lost"));
  EXPECT_FALSE(FileExists(Paths.Log));
  EXPECT_FALSE(fs::exists(root_.Path() + "missing"));
  EXPECT_EQ(ReadFileBytes(written), "2024-07-05 14:03:09 Chart.Load\r\n2024-07-05 14:03:09 Chart.Paint\r\n");
}

TEST_F(ShellServicesTest, IndexListsFromTheShippedFiles) {
  std::vector<std::string> status;
  ShellServiceHooks.ShowStatus = [&](const std::string& s) { status.push_back(s); };
  // Index list 0 gets an empty line and a duplicate member.
  TStringList members = LoadLines(Paths.Indices + "0.list");
  // The edits below use members[2], so a short file has to stop the test here.
  ASSERT_GT(members.size(), 3u);
  TStringList edited = members;
  edited.push_back("");
  edited.push_back(members[2]);
  // The same symbol with another name: for the symbol list, duplicates are judged by the part
  // before the "|".
  edited.push_back(members[0].substr(0, members[0].find('|')) + "|another name");
  SaveLines(Paths.Indices + "0.list", edited);

  ASSERT_TRUE(PrepareIndexLists());
  EXPECT_EQ(status, std::vector<std::string>{"Preparing indices lists"});
  EXPECT_EQ(IndexLists, (TStringList{"Dow Jones Industrial Average", "S&P 500", "Nasdaq 100"}));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // A set sorts and drops repeats, which is just what the written "_" files should show.
    std::set<std::string> symbols;
    for (const std::string& line : LoadLines(Paths.Indices + std::to_string(i) + ".list"))
      if (!line.empty()) symbols.insert(line.substr(0, line.find('|')));
    const TStringList written = LoadLines(Paths.Indices + "_" + std::to_string(i) + ".list");
    EXPECT_EQ(written, TStringList(symbols.begin(), symbols.end()));
  }
  // Three lines were added, one empty, one repeated and one with a known symbol, yet the count is
  // that of the untouched file.
  EXPECT_EQ(LoadLines(Paths.Indices + "_0.list").size(), members.size());
  EXPECT_EQ(LoadLines(Paths.Indices + "_1.list").size(), 503u);

  // The combined list: each member file's distinct lines sorted, the index symbols with "|",
  // without its first line.
  TStringList expected;
  for (int i = 0; i < 3; ++i) {
    // Here whole lines are compared, so the "another name" line survives next to the original one,
    // unlike in the symbol list.
    std::set<std::string> lines;
    for (const std::string& l : LoadLines(Paths.Indices + std::to_string(i) + ".list")) lines.insert(l);
    expected.insert(expected.end(), lines.begin(), lines.end());
  }
  for (const std::string& l : LoadLines(Paths.GntList)) expected.push_back(l + "|");
  // The empty line added to list 0 sorts to the front, so in this data it is the line that drops
  // out.
  expected.erase(expected.begin());
  EXPECT_EQ(LoadLines(Paths.TotList), expected);
  EXPECT_EQ(expected.back(), "NDX|");
}

TEST_F(ShellServicesTest, MissingIndexListFileIsReported) {
  DeleteFileAt(Paths.Data + "indices.list");
  std::string error;
  EXPECT_FALSE(PrepareIndexLists(&error));
  EXPECT_NE(error.find("indices.list"), std::string::npos);
  // SetUp left the table empty, and a failed load must not put anything into it.
  EXPECT_TRUE(IndexLists.empty());
}

TEST_F(ShellServicesTest, SectorListsFromTheShippedFiles) {
  ASSERT_TRUE(LoadSectorLists());
  // Read from the file separately, to compare the loaded names with their source.
  const TStringList sectors = LoadLines(Paths.Groups + "0.list");
  EXPECT_EQ(SectorCount, 11);
  EXPECT_EQ(static_cast<int>(SectorIndustryCounts.size()), SectorCount);
  // 254 is the number of the "Index" entry in both tables, so they have to be larger than the 11
  // sectors alone would need.
  EXPECT_EQ(SectorNames.size(), 256u);
  EXPECT_EQ(IndustryNames.size(), 256u);
  EXPECT_EQ(SectorNames[254], "Index");
  EXPECT_EQ(IndustryNames[254], "Index");
  EXPECT_EQ(SectorNames[0], sectors[0]);

  // Every stock of the shipped database lies in its sector's industry range.
  std::unique_ptr<TStockDatabase> db(NewStockDatabase());
  LoadStockDatabase(*db, Paths.Fund);
  int checked = 0;
  for (int i = 0; i <= LastStockIndex(*db); ++i) {
    // Index entries belong to no sector range; they carry 254 in both fields and are not counted.
    if (db->Sector[i] == 254) {
      EXPECT_EQ(db->Industry[i], 254);
      continue;
    }
    const TIndustryRange r = SectorIndustryRange(db->Sector[i]);
    EXPECT_GE(db->Industry[i], r.First);
    EXPECT_LE(db->Industry[i], r.Last);
    ++checked;
  }
  // Fixing the count keeps the loop from passing without having compared anything.
  EXPECT_EQ(checked, 503);
  for (int s = 0; s < SectorCount; ++s) {
    const TIndustryRange r = SectorIndustryRange(s);
    const TStringList file = LoadLines(Paths.Groups + IndexToLetters(s) + ".list");
    // Last is inclusive, hence the + 1 for the end of the slice. The industries of a sector lie
    // side by side in file order.
    EXPECT_EQ(TStringList(IndustryNames.begin() + r.First, IndustryNames.begin() + r.Last + 1), file);
  }
}

TEST_F(ShellServicesTest, ThirtySectorsAndAnOverlongIndustryList) {
  TStringList sectors;
  for (int s = 0; s < 30; ++s) {
    sectors.push_back("Sector " + std::to_string(s));
    TStringList industries;
    // 29 sectors with 3 industries fill 0 to 86, so the last sector starts at 87 and its 300
    // entries end at 386. That takes the table past 256 entries.
    const int count = s == 29 ? 300 : 3;
    for (int i = 0; i < count; ++i) industries.push_back("I" + std::to_string(s) + "." + std::to_string(i));
    SaveLines(Paths.Groups + IndexToLetters(s) + ".list", industries);
  }
  SaveLines(Paths.Groups + "0.list", sectors);
  ASSERT_TRUE(LoadSectorLists());
  EXPECT_EQ(SectorCount, 30);
  const TIndustryRange r = SectorIndustryRange(29);
  EXPECT_EQ(r.First, 87);
  EXPECT_EQ(r.Last, 386);
  EXPECT_EQ(IndustryNames[87], "I29.0");
  EXPECT_EQ(IndustryNames.size(), 387u);
  // By position this slot would hold "I29.167" (254 - 87 = 167), but the reserved "Index" entry
  // wins over the overlong list.
  EXPECT_EQ(IndustryNames[254], "Index");
  EXPECT_EQ(SectorNames[254], "Index");
  EXPECT_EQ(SectorNames[30], "");

  // Number 4 becomes the letters "ae". The load then reports failure, names the file and counts no
  // industries for that sector.
  DeleteFileAt(Paths.Groups + IndexToLetters(4) + ".list");
  std::string error;
  EXPECT_FALSE(LoadSectorLists(&error));
  EXPECT_NE(error.find("ae.list"), std::string::npos);
  EXPECT_EQ(SectorIndustryCounts[4], 0);
}

// Writes a conversion table as the services read it: position by position, OldIndexes[p] becomes
// NewIndexes[p] for databases from fromStamp on.
void WriteConversion(const std::string& path, int fromStamp, const std::vector<std::pair<int, int>>& pairs) {
  auto table = std::make_unique<TConversionTable>();
  // The record is stored as raw bytes, so it is zeroed first to keep undefined memory out of the
  // file.
  std::memset(static_cast<void*>(table.get()), 0, sizeof(*table));
  table->FromStamp = fromStamp;
  table->OldIndexes.Init();
  table->NewIndexes.Init();
  // Set before the first Add, so that a repeated number stays in its list and both lists keep the
  // same positions; otherwise the pairs would slip against each other.
  table->OldIndexes.AllowDuplicates = table->NewIndexes.AllowDuplicates = 1;
  for (auto [from, to] : pairs) {
    table->OldIndexes.Add(static_cast<std::uint16_t>(from));
    table->NewIndexes.Add(static_cast<std::uint16_t>(to));
  }
  WriteCompressedRecord(path, table.get(), sizeof(*table));
}

std::unique_ptr<TFixedWordList> ListOf(const std::vector<std::uint16_t>& stocks) {
  auto l = std::make_unique<TFixedWordList>();
  l->Init();
  for (auto s : stocks) l->Add(s);
  // Each entry gets 100 plus its position as its data word, so a test can tell later where an
  // entry came from.
  for (int p = 0; p < l->Count; ++p) l->Data[p] = static_cast<std::uint16_t>(100 + p);
  return l;
}

// Loads a stored list and returns its stock numbers; a failed load is reported as a test failure.
std::vector<std::uint16_t> Read(const std::string& path) {
  auto l = ListOf({});
  EXPECT_TRUE(l->LoadFromFile(path));
  return std::vector<std::uint16_t>(l->Items, l->Items + l->Count);
}

TEST_F(ShellServicesTest, RemapAppliesTheTablesFromTheOldStampAndRecordsTheNewStamp) {
  WriteConversion(Paths.Data + "conv5", 5, {{1, 50}, {2, 51}});
  // Covers the special cases: 65535 as the new number removes the stock, the second pair for 1 is
  // ignored because the first one wins, and 8 maps to itself.
  WriteConversion(Paths.Data + "conv7", 7, {{1, 2}, {3, 65535}, {1, 9}, {8, 8}});
  SaveLines(Paths.ConversionsList, {"conv5", "conv7"});
  const std::string chips = Paths.Dynamic + "000000";    // a stock list under Portfolios
  const std::string plain = Paths.Dynamic + "000001";    // no converted stock in it
  const std::string results = Paths.Dynamic + "01000000000";  // odd name: not a node file
  const std::string criteria = Paths.Dynamic + "01000001";  // a scan's criteria: not a list kind
  ListOf({3, 1, 4, 3, 8})->SaveToFile(chips);
  ListOf({4, 5})->SaveToFile(plain);
  ListOf({1})->SaveToFile(results);
  ListOf({1})->SaveToFile(criteria);
  WriteFileBytes(Paths.Dynamic + "0000", "not a list");
  WriteFileBytes(Paths.Dynamic + "00.chl", "Tech\r\n");
  // Bytes and write time are both kept, to show that a list without converted stocks is not
  // rewritten at all.
  const std::string plainBefore = ReadFileBytes(plain);
  const auto plainTime = fs::last_write_time(plain);

  StockDatabase = NewStockDatabase();
  // StockDatabase is a plain pointer, so this owner frees the database when the test ends.
  std::unique_ptr<TStockDatabase> owner(StockDatabase);
  StockDatabase->Stamp = 9;
  // The stamp is recorded through SettingsIni, so it has to exist before the remap.
  SettingsIni = std::make_unique<TQIniFile>(Paths.Settings);
  std::vector<std::string> status;
  ShellServiceHooks.ShowStatus = [&](const std::string& s) { status.push_back(s); };

  // An old stamp of 6 skips conv5 and applies conv7. In 3, 1, 4, 3, 8 the 3 is dropped, 1 becomes
  // 2, and 4 and 8 stay, which gives 2, 4, 8.
  EXPECT_TRUE(RemapStoredLists(6));
  EXPECT_EQ(Read(chips), (std::vector<std::uint16_t>{2, 4, 8}));
  auto kept = ListOf({});
  ASSERT_TRUE(kept->LoadFromFile(chips));
  EXPECT_EQ(kept->Data[0], 101);  // data words move with their entries
  EXPECT_EQ(kept->Data[1], 102);
  EXPECT_EQ(ReadFileBytes(plain), plainBefore);
  EXPECT_EQ(fs::last_write_time(plain), plainTime);
  // Both files hold stock 1, which conv7 would change to 2, so an unchanged 1 proves that they
  // were passed over.
  EXPECT_EQ(Read(results), std::vector<std::uint16_t>{1});
  EXPECT_EQ(Read(criteria), std::vector<std::uint16_t>{1});
  EXPECT_EQ(status, std::vector<std::string>{"Shifting coordinates to new database"});
  // The stamp is in the settings file at once, not at the next settings save.
  EXPECT_EQ(TIniFile(Paths.Settings).ReadInteger("Update", "OldDBAge", -1), 9);
  EXPECT_EQ(UpdateOldDBAge, 9);

  // Both tables apply from an old stamp of 5.
  ListOf({1, 2})->SaveToFile(chips);
  EXPECT_TRUE(RemapStoredLists(5));
  // conv5 turns 1 and 2 into 50 and 51, which conv7 does not mention. In the opposite order 1
  // would first become 2 and then 51, so the tables must be applied by rising stamp.
  EXPECT_EQ(Read(chips), (std::vector<std::uint16_t>{50, 51}));
  // No remap without a stored stamp, but the stamp is recorded.
  ListOf({1})->SaveToFile(chips);
  StockDatabase->Stamp = 10;
  EXPECT_TRUE(RemapStoredLists(-1));
  EXPECT_EQ(Read(chips), std::vector<std::uint16_t>{1});
  EXPECT_EQ(TIniFile(Paths.Settings).ReadInteger("Update", "OldDBAge", -1), 10);
}

TEST_F(ShellServicesTest, RemapWithoutConversionList) {
  DeleteFileAt(Paths.ConversionsList);
  ListOf({1})->SaveToFile(Paths.Dynamic + "000000");
  EXPECT_FALSE(RemapStoredLists(3));  // no database loaded: no stamp to record
  // With no conversion list there is nothing to apply, and the stored list keeps its numbers.
  EXPECT_EQ(Read(Paths.Dynamic + "000000"), std::vector<std::uint16_t>{1});
}

}  // namespace
}  // namespace quorin
