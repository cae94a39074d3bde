// Checks the generated program root (build/root) against the tables it was made from
// (dist/source), reading it back the way the program reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "tests/support/tempdir.h"
#include "tools/distcsv.h"

namespace quorin {
namespace {

// Both folders come from macros that the build has to define as string literals. The closing slash
// lets the tests append relative names directly.
const std::string kRoot = std::string(QUORIN_ROOT_DIR) + "/";
const std::string kSource = std::string(QUORIN_SOURCE_DIR) + "/dist/source/";

// The tables and the database are loaded once for the suite, and the tests just read them. What a
// test may change is global: the paths and the index lists, which TearDown puts back or empties.
class DistTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stocks_ = dist::ReadCsvTable(kSource + "stocks.csv", {"Symbol", "Name", "Sector", "Industry"});
    indices_ = dist::ReadCsvTable(kSource + "indices.csv", {"Symbol", "QuoteSymbol", "Name"});
    members_ = dist::ReadCsvTable(kSource + "members.csv", {"Index", "Symbol"});
    // Loaded from a copy, so that nothing here can touch the generated root.
    test::TempDir dir;
    // The temporary folder ends with this function, so the database must not need its file after
    // loading.
    std::filesystem::copy_file(kRoot + "Data/fund", dir.File("fund"));
    db_ = NewStockDatabase();
    LoadStockDatabase(*db_, dir.File("fund"));
  }
  static void TearDownTestSuite() {
    // The suite owns the database through a raw pointer; it is set to null so that nothing can
    // delete or read it afterwards.
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override { savedPaths_ = Paths; }
  void TearDown() override {
    // IndexTablesLoadAndNameTheLastSlots sets the program root and fills the index lists. Without
    // this cleanup, later tests in the same program would find them.
    Paths = savedPaths_;
    SetProgramRoot("");
    IndexNames.clear();
    IndexSymbols.clear();
    IndexQuoteSymbols.clear();
    IndexChanges.clear();
    IndexStocks.Clear();
  }

  static int IndexCount() { return static_cast<int>(indices_.size()); }

  static inline std::vector<dist::CsvRow> stocks_, indices_, members_;
  static inline TStockDatabase* db_ = nullptr;
  TPaths savedPaths_;
};

// The sector and industry captions as the shell builds them: Groups/0.list, then one industry
// file per sector whose lines follow each other in the industry numbering.
struct SectorLists {
  TStringList sectors, industries;
  // Per sector, the number of its first industry and how many it has. Files with 3 and 2 lines
  // give first numbers 0 and 3, so the second sector owns industries 3 and 4.
  std::vector<int> firstIndustry, industryCount;
};
SectorLists LoadGroups() {
  SectorLists g;
  g.sectors = LoadLines(kRoot + "Groups/0.list");
  for (std::size_t s = 0; s < g.sectors.size(); ++s) {
    TStringList lines = LoadLines(kRoot + "Groups/" + IndexToLetters(static_cast<int>(s)) + ".list");
    // Taken before the lines are appended: the size of the list so far is the number that the
    // sector's first industry gets.
    g.firstIndustry.push_back(static_cast<int>(g.industries.size()));
    g.industryCount.push_back(static_cast<int>(lines.size()));
    g.industries.insert(g.industries.end(), lines.begin(), lines.end());
  }
  return g;
}

TEST_F(DistTest, DatabaseHoldsTheStocksInFileOrderThenTheIndexStocks) {
  // With 500 stocks and 3 indices LastIndex is 502: stocks fill 0 to 499, index symbols 500 to
  // 502. A mismatch ends the test, since the loops below index by these counts.
  ASSERT_EQ(db_->LastIndex, static_cast<int>(stocks_.size()) + IndexCount() - 1);
  EXPECT_EQ(db_->Stamp, StrToInt(LoadLines(kSource + "stamp.txt").at(0)));
  SectorLists g = LoadGroups();
  for (std::size_t i = 0; i < stocks_.size(); ++i) {
    SCOPED_TRACE(stocks_[i]["Symbol"]);
    const int s = db_->Sector[i], k = db_->Industry[i];
    EXPECT_EQ(StockSymbol(*db_, static_cast<int>(i)), stocks_[i]["Symbol"]);
    EXPECT_EQ(StockName(*db_, static_cast<int>(i)), stocks_[i]["Name"]);
    // These two stop the test before a bad code is used as a vector index below.
    ASSERT_LT(s, static_cast<int>(g.sectors.size()));
    ASSERT_LT(k, static_cast<int>(g.industries.size()));
    EXPECT_EQ(g.sectors[static_cast<std::size_t>(s)], stocks_[i]["Sector"]);
    EXPECT_EQ(g.industries[static_cast<std::size_t>(k)], stocks_[i]["Industry"]);
    // A matching caption is not enough, because two sectors may have an industry of the same name;
    // the number has to lie in the range of the stock's own sector.
    EXPECT_GE(k, g.firstIndustry[static_cast<std::size_t>(s)]);  // inside its sector's range
    EXPECT_LT(k, g.firstIndustry[static_cast<std::size_t>(s)] + g.industryCount[static_cast<std::size_t>(s)]);
    EXPECT_EQ(db_->LastBar[i].Valid, 0);
  }
  TStringList indexSymbols = LoadLines(kRoot + "Indices/ismbs.list");
  ASSERT_EQ(static_cast<int>(indexSymbols.size()), IndexCount());
  for (int n = 0; n < IndexCount(); ++n) {
    // The index symbols take the last slots in table order: with LastIndex 502 and 3 indices, n =
    // 0 gives 500.
    const int slot = db_->LastIndex - IndexCount() + 1 + n;
    SCOPED_TRACE(indexSymbols[static_cast<std::size_t>(n)]);
    EXPECT_EQ(StockSymbol(*db_, slot), indexSymbols[static_cast<std::size_t>(n)]);
    EXPECT_EQ(StockName(*db_, slot), indices_[static_cast<std::size_t>(n)]["Name"]);
    // Index symbols belong to no sector or industry and carry 254 in both fields, which is why
    // real industry numbers have to stay below it.
    EXPECT_EQ(db_->Sector[slot], 254);
    EXPECT_EQ(db_->Industry[slot], 254);
  }
}

TEST_F(DistTest, KnownFactsOfTheSourceTables) {
  // Literal values on purpose: the other tests take their expected side from ReadCsvTable, so a
  // misread column could agree with itself there. The rows cover the first line, a symbol with a
  // dot and a quoted name.
  EXPECT_EQ(StockSymbol(*db_, 0), "MMM");
  EXPECT_EQ(StockName(*db_, 0), "3M");
  int brk = StockIndexOf(*db_, "BRK.B");
  ASSERT_GE(brk, 0);
  EXPECT_EQ(StockName(*db_, brk), "Berkshire Hathaway");
  int bbwi = StockIndexOf(*db_, "BBWI");
  ASSERT_GE(bbwi, 0);
  EXPECT_EQ(StockName(*db_, bbwi), "Bath & Body Works, Inc.");  // a quoted field with a comma
}

TEST_F(DistTest, IndexTablesLoadAndNameTheLastSlots) {
  // The root has to be set before SetupPaths, and the paths before LoadIndexLists, which reads the
  // index files through them.
  SetProgramRoot(kRoot);
  SetupPaths(false);
  LoadIndexLists();
  ASSERT_EQ(static_cast<int>(IndexSymbols.size()), IndexCount());
  for (int n = 0; n < IndexCount(); ++n) {
    const auto& row = indices_[static_cast<std::size_t>(n)];
    EXPECT_EQ(IndexSymbols[static_cast<std::size_t>(n)], row.at("Symbol"));
    EXPECT_EQ(IndexQuoteSymbols[static_cast<std::size_t>(n)], row.at("QuoteSymbol"));
    EXPECT_EQ(IndexNames[static_cast<std::size_t>(n)], row.at("Name"));
    // Ties the position in the lists to the slot in the database: index n must be found at the
    // n-th of the last slots.
    EXPECT_EQ(StockIndexOf(*db_, IndexSymbols[static_cast<std::size_t>(n)]), db_->LastIndex - IndexCount() + 1 + n);
  }
  EXPECT_EQ(LoadLines(kRoot + "Data/indices.list"), IndexNames);  // the captions of the built-in lists
}

TEST_F(DistTest, IndexMemberListsMatchTheMembershipTable) {
  TStringList captions = LoadLines(kRoot + "Data/indices.list");
  ASSERT_EQ(static_cast<int>(captions.size()), IndexCount());
  for (int n = 0; n < IndexCount(); ++n) {
    const std::string index = indices_[static_cast<std::size_t>(n)]["Symbol"];
    SCOPED_TRACE(index);
    // The member symbols in table order; both files of the index have to keep that order.
    std::vector<std::string> expected;
    for (auto& m : members_)
      if (m["Index"] == index) expected.push_back(m["Symbol"]);
    // Without this, an index missing from the table would agree with empty files.
    ASSERT_FALSE(expected.empty());

    // Each index has two files with the same members: a text list named by its number, and a
    // binary list of stock numbers whose name starts with an underscore.
    TStringList lines = LoadLines(kRoot + "Indices/" + IntToStr(n) + ".list");
    ASSERT_EQ(lines.size(), expected.size());
    auto list = std::make_unique<TFixedWordList>();
    std::string error;
    // Asserted apart from the loading, so that a missing file is reported differently from an
    // unreadable one.
    ASSERT_TRUE(FileExists(kRoot + "Indices/_" + IntToStr(n)));
    ASSERT_TRUE(list->LoadFromFile(kRoot + "Indices/_" + IntToStr(n), &error)) << error;
    ASSERT_EQ(list->Count, expected.size());
    EXPECT_EQ(list->Origin, -1);
    EXPECT_EQ(list->AllowDuplicates, 0);
    for (std::size_t j = 0; j < expected.size(); ++j) {
      // A text line starts with the symbol, followed by further fields after a bar.
      EXPECT_EQ(SplitString(lines[j], "|").at(0), expected[j]);
      EXPECT_EQ(StockSymbol(*db_, list->GetItem(static_cast<int>(j))), expected[j]);
      EXPECT_LE(list->GetItem(static_cast<int>(j)), db_->LastIndex - IndexCount());  // no index stock
    }
  }
}

TEST_F(DistTest, SectorListsHoldEveryCaptionOnceInCodeOrder) {
  SectorLists g = LoadGroups();
  // Industries are counted together with their sector, since the same caption under two sectors
  // gets two numbers.
  std::set<std::string> sectors, pairs;
  for (auto& r : stocks_) {
    sectors.insert(r["Sector"]);
    pairs.insert(r["Sector"] + "|" + r["Industry"]);
  }
  EXPECT_EQ(g.sectors.size(), sectors.size());
  EXPECT_EQ(g.industries.size(), pairs.size());
  EXPECT_LT(g.industries.size(), 254u);  // below the index code
  EXPECT_TRUE(std::is_sorted(g.sectors.begin(), g.sectors.end()));
  // N sectors use the file names for 0 to N - 1, so a file for N would be a leftover that belongs
  // to no sector.
  EXPECT_FALSE(FileExists(kRoot + "Groups/" + IndexToLetters(static_cast<int>(g.sectors.size())) + ".list"));
}

TEST_F(DistTest, FurtherShippedListsExist) {
  // The file has to be there and be empty; these are two facts, so each has its own check.
  EXPECT_TRUE(FileExists(kRoot + "Data/dbcconversions.list"));
  EXPECT_TRUE(LoadLines(kRoot + "Data/dbcconversions.list").empty());
  EXPECT_EQ(LoadLines(kRoot + "Data/gnt.list"), LoadLines(kRoot + "Indices/ismbs.list"));
}

}  // namespace
}  // namespace quorin
