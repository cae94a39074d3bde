/*
 * Checks how the program's folder and file names are derived from one root, and what the start
 * does to the folders on disk. RootFromProgramPath turns the running program's path into a root,
 * SetProgramRoot takes that root and SetupPaths then fills the global Paths from it, so they are
 * called in that order. SetupPaths(true) also works on the disk, and those tests point the root at
 * a temporary folder first.
 */
#include "market_data/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Paths and the program root are process-wide, so a test that changed them would leak into the
// next one. The copy is taken before the test body and put back after it.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Paths; }
  void TearDown() override {
    Paths = saved_;
    SetProgramRoot("");
  }
  TPaths saved_;
};

// The program's folder is dropped whatever its name, be it Bin, Programs or T, and the root ends
// in a separator. A doubled separator before that folder collapses to one, and the relative
// Bin/quorin gives ./ rather than an empty root.
TEST(RootFromProgramPathTest, RootIsTheParentOfTheProgramsFolder) {
  struct Case {
    const char* program;
    const char* root;
  };
  const std::vector<Case> cases = {
      {"C:\\Apps\\Trader\\Bin\\prog.exe", "C:\\Apps\\Trader\\"},
      {"C:\\Apps\\T\\prog.exe", "C:\\Apps\\"},  // a folder not three letters long
      {"/opt/quorin/Bin/quorin", "/opt/quorin/"},
      {"/opt/quorin/Programs/quorin", "/opt/quorin/"},
      {"/opt/quorin//Bin/quorin", "/opt/quorin/"},
      {"/Bin/quorin", "/"},
      {"Bin/quorin", "./"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(RootFromProgramPath(c.program), c.root);
  }
}

TEST(RootFromProgramPathTest, RunningProgramHasARoot) {
  std::string program = ProgramPath();
  ASSERT_FALSE(program.empty());
  std::string root = RootFromProgramPath(program);
  // A search that may only start at position 0 is a prefix test: 0 means that the program path
  // begins with the root.
  EXPECT_EQ(program.rfind(root, 0), 0u);
  EXPECT_EQ(root.back(), '/');
}

TEST_F(PathsTest, ValuesAreBuiltFromTheRoot) {
  // The root is given without a trailing separator, yet Paths.Root must end in one, because the
  // other values are that root with a name appended.
  SetProgramRoot("/Apps/Trader");
  SetupPaths(false);
  struct Case {
    const std::string& value;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {Paths.Root, "/Apps/Trader/"},
      {Paths.Settings, "/Apps/Trader/Configuration/settings.ini"},
      {Paths.Fund, "/Apps/Trader/Data/fund"},
      {Paths.Drawings, "/Apps/Trader/Chart/"},
      {Paths.ConversionsList, "/Apps/Trader/Data/dbcconversions.list"},
      {Paths.IndexQuoteSymbolsList, "/Apps/Trader/Indices/ismbsqc.list"},
      {Paths.PortfolioPrefix, "/Apps/Trader/Configuration/portfolio_"},
      {Paths.BufferStem, "/Apps/Trader/Environment/buffer"},
      {Paths.ChartIndex, "/Apps/Trader/Chart/index.list"},
      {Paths.ReceivedDays, "/Apps/Trader/Configuration/hisrece.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.value, c.expected);
  }
}

TEST_F(PathsTest, FreshRootGetsEveryFolderAndTheIndicatorConfiguration) {
  TempDir dir;
  WriteFileBytes(dir.File("Bin/quorin"), "x");
  WriteFileBytes(dir.File("Data/indicators.cfg"), "shipped");
  SetProgramRoot(dir.Path());
  SetupPaths(true);
  // The empty name checks the root itself.
  for (const char* folder : {"", "Bin", "Configuration", "Environment", "Chart", "Historic", "Groups", "Dynamic",
                             "Indices", "Data", "Transactions"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(DirectoryExists(dir.File(folder)));
  }
  EXPECT_EQ(ReadFileBytes(dir.File("Configuration/indicators.cfg")), "shipped");

  // An existing configuration is never overwritten.
  WriteFileBytes(dir.File("Configuration/indicators.cfg"), "mine");
  SetupPaths(true);
  EXPECT_EQ(ReadFileBytes(dir.File("Configuration/indicators.cfg")), "mine");
}

// The start removes what writes cut short by an earlier run left, and nothing else.
TEST_F(PathsTest, StartRemovesTemporaryFilesOfWritesCutShort) {
  TempDir dir;
  const std::vector<std::string> stray = {"Historic/IBM9.writing", "Dynamic/LOC1000.writing", "Data/fund.writing",
                                          "Configuration/settings.ini.writing", "Environment/sources.writing"};
  // The last name has .writing in its middle: only names that end in it may go.
  const std::vector<std::string> kept = {"Historic/IBM9", "Data/fund", "Data/fund.bak", "Dynamic/notes.writing.txt"};
  for (const std::string& f : stray) WriteFileBytes(dir.File(f), "cut short");
  for (const std::string& f : kept) WriteFileBytes(dir.File(f), "kept");
  SetProgramRoot(dir.Path());
  SetupPaths(true);
  for (const std::string& f : stray) EXPECT_FALSE(FileExists(dir.File(f))) << f;
  for (const std::string& f : kept) EXPECT_EQ(ReadFileBytes(dir.File(f)), "kept") << f;
  SetupPaths(false);  // a setup that makes no folders removes nothing either
  WriteFileBytes(dir.File(stray[0]), "cut short");
  SetupPaths(false);
  EXPECT_TRUE(FileExists(dir.File(stray[0])));
}

TEST_F(PathsTest, WithoutCreateNoFolderIsMadeAndAMissingDefaultIsNoError) {
  TempDir dir;
  SetProgramRoot(dir.Path());
  SetupPaths(false);
  EXPECT_FALSE(DirectoryExists(dir.File("Historic")));
  EXPECT_FALSE(FileExists(dir.File("Configuration/indicators.cfg")));
  // The names are filled in although the folder is absent, so a path in Paths is no proof that it
  // exists.
  EXPECT_EQ(Paths.Historic, dir.File("Historic/"));
}

}  // namespace
}  // namespace quorin
