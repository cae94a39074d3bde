/*
 * Checks how a table's column setups are built, edited, written as text and read back. A setup is
 * an ordered list of column kinds plus a row-numbers value and a scheme; in the file it is one
 * line, with the fields name, row numbers, scheme and then the kinds, written as "&value$".
 * SetupOf builds setups in memory, SaveColumnSetup puts them into the file, and ReadColumnSetup
 * takes them out by zero-based line index. The file tests work on a file in a temporary folder,
 * which does not exist until a call creates it.
 */
#include "shell/columnsetups.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Clears the setup before filling it, so unused positions hold -1 and a whole-struct comparison is
// meaningful. The kinds go through AppendColumnKind, which refuses a kind that is already present
// or outside the table, so such a kind would be dropped here without notice.
TColumnSetup SetupOf(std::initializer_list<int> kinds, int rowNumbers = 0, int scheme = 0) {
  TColumnSetup s;
  ClearColumnSetup(s);
  for (int k : kinds) AppendColumnKind(s, k);
  s.RowNumbers = static_cast<std::uint8_t>(rowNumbers);
  s.Scheme = static_cast<std::uint16_t>(scheme);
  return s;
}

// Builds the line expected for a new file: name, row numbers 0, scheme 0 and kind 0, then -1 for
// each remaining kind position. With 38 kinds that makes 4 + 37 = 41 fields.
std::string DefaultLine() {
  std::string line = "&Symbol$&0$&0$&0$";
  for (int i = 1; i < ColumnKindCount; ++i) line += "&-1$";
  return line;
}

class ColumnSetupsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitColumnTitles(); }
  test::TempDir dir;
  // Must stay declared below dir, because its initializer uses dir and members are initialized in
  // declaration order.
  std::string cfg = dir.File("columns.cfg");
};

TEST_F(ColumnSetupsTest, ClearedSetupHoldsNoKinds) {
  TColumnSetup s = SetupOf({3, 5});
  ClearColumnSetup(s);
  EXPECT_EQ(s.Last, -1);
  for (std::int8_t k : s.Kinds) EXPECT_EQ(k, -1);
  EXPECT_EQ(s.RowNumbers, 0);
  EXPECT_EQ(s.Pad, 0);
}

TEST_F(ColumnSetupsTest, TextRoundTripsWithFortyOneFields) {
  TColumnSetup s = SetupOf({0, 17, 4, 37}, 1, 2);
  std::string line = ColumnSetupToText(s, "My View");
  // The 28 characters stop just before the "$" that closes the last used kind; the -1 fields for
  // the empty positions follow it.
  EXPECT_EQ(line.substr(0, 28), "&My View$&1$&2$&0$&17$&4$&37");
  int fields = 0;
  for (char c : line) fields += c == '$';
  EXPECT_EQ(fields, ColumnSetupFieldCount);
  TColumnSetup back;
  TextToColumnSetup(back, line);
  // Compares all bytes, so reading must also set the unused kind positions and Pad, not just the
  // fields named in the text.
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
  EXPECT_EQ(ColumnSetupName(line), "My View");
}

TEST_F(ColumnSetupsTest, MissingFileGetsTheDefaultSetupLine) {
  // Asking for the names is enough to create the file; the read further down then finds the
  // default line at index 0.
  TStringList names = ColumnSetupNames(cfg);
  ASSERT_EQ(names, TStringList{"Symbol"});
  EXPECT_EQ(test::ReadFileBytes(cfg), DefaultLine() + "\r\n");
  int index = 0;
  TColumnSetup s;
  std::string name;
  ASSERT_TRUE(ReadColumnSetup(cfg, index, s, name));
  EXPECT_EQ(s.Last, 0);
  EXPECT_EQ(s.Kinds[0], 0);
  EXPECT_EQ(ColumnPosition(s, 0), 0);
}

TEST_F(ColumnSetupsTest, ReadingToleratesBadKindFields) {
  struct Case {
    const char* kinds;  // fields 3.. as written
    std::vector<int> expected;
  };
  // Kinds are taken in order and unusable ones skipped without leaving a hole. In the third case
  // the second 2 is a repeat and 200 and -7 are outside the table, so 2 and 6 remain at positions
  // 0 and 1.
  std::vector<Case> cases = {
      {"&0$&x$&5$", {0, 5}},            // not a number reads as -1; the gap closes
      {"&0$&-1$&-1$&9$", {0, 9}},       // an empty position inside the list
      {"&2$&2$&200$&-7$&6$", {2, 6}},   // repeated and out-of-table kinds
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds);
    TColumnSetup s;
    TextToColumnSetup(s, std::string("&n$&0$&1$") + c.kinds);
    // Last is the index of the last used position, not a count: two kinds give 1 and no kinds give
    // -1.
    ASSERT_EQ(s.Last, static_cast<int>(c.expected.size()) - 1);
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(s.Kinds[i], c.expected[i]);
    for (int i = s.Last + 1; i < ColumnKindCount; ++i) EXPECT_EQ(s.Kinds[i], -1);
  }
  TColumnSetup empty;
  TextToColumnSetup(empty, "");
  EXPECT_EQ(empty.Last, -1);
}

TEST_F(ColumnSetupsTest, BadRowNumbersFieldKeepsTheDefaultAndReports) {
  test::WriteFileBytes(cfg, "&Broken$&yes$&0$&3$\r\n&Good$&0$&9$&4$\r\n");
  int index = 0;
  TColumnSetup s;
  std::string name, error;
  EXPECT_FALSE(ReadColumnSetup(cfg, index, s, name, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_EQ(s.Last, 0);
  EXPECT_EQ(s.Kinds[0], 0);
  index = 1;
  ASSERT_TRUE(ReadColumnSetup(cfg, index, s, name));
  EXPECT_EQ(s.Scheme, 0);  // scheme 9 has no colours
  EXPECT_EQ(s.Kinds[0], 4);
}

// A tag of -1 looks for an identical line and otherwise appends; a tag of 0 or more replaces that
// line. The result is the index of the line, so "Daily" gets 1 because "Symbol" occupies 0, and an
// empty name gives -1.
TEST_F(ColumnSetupsTest, SaveReplacesByTagAndAppendsNewNames) {
  ColumnSetupNames(cfg);
  int tag = SaveColumnSetup(cfg, -1, "Daily", SetupOf({0, 5}));
  EXPECT_EQ(tag, 1);
  EXPECT_EQ(SaveColumnSetup(cfg, -1, "Daily", SetupOf({0, 5})), 1);  // identical line exists
  TStringList names = ColumnSetupNames(cfg);
  int enter = SetupIndexOfName(names, "Daily");
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(SaveColumnSetup(cfg, enter, "Daily", SetupOf({0, 6, 7})), 1);
  // A rename typed without Enter keeps the stored name.
  EXPECT_EQ(SaveColumnSetup(cfg, 1, "Renamed", SetupOf({0, 6, 7, 8})), 1);
  EXPECT_EQ(ColumnSetupNames(cfg), (TStringList{"Symbol", "Daily"}));
  EXPECT_EQ(SaveColumnSetup(cfg, -1, "", SetupOf({1})), -1);
  int index = 1;
  TColumnSetup s;
  std::string name;
  ReadColumnSetup(cfg, index, s, name);
  EXPECT_EQ(s.Last, 3);
  EXPECT_EQ(s.Kinds[3], 8);
}

// "&" and "$" delimit the fields, so they are replaced within a name. Left as they are, the "$" in
// "A&B $5" would end the name early and push the row numbers, scheme and kinds into the wrong
// fields.
TEST_F(ColumnSetupsTest, NameCannotShiftTheFields) {
  std::string line = ColumnSetupToText(SetupOf({2}, 1, 3), "A&B $5");
  TColumnSetup s;
  TextToColumnSetup(s, line);
  EXPECT_EQ(ColumnSetupName(line), "A+B S5");
  EXPECT_EQ(s.RowNumbers, 1);
  EXPECT_EQ(s.Scheme, 3);
  EXPECT_EQ(s.Kinds[0], 2);
}

// The index is passed by reference and corrected to the line actually read. After the deletion two
// lines remain, so both 2 and 40 become 1. The first line may be deleted too, as long as another
// one is left.
TEST_F(ColumnSetupsTest, DeleteKeepsTheLastSetupAndIndexesClamp) {
  ColumnSetupNames(cfg);
  EXPECT_FALSE(DeleteColumnSetup(cfg, 0));
  SaveColumnSetup(cfg, -1, "Two", SetupOf({0, 1}));
  SaveColumnSetup(cfg, -1, "Three", SetupOf({0, 2}));
  ASSERT_TRUE(DeleteColumnSetup(cfg, 2));
  int index = 2;  // the deleted last index: the new last setup is selected
  TColumnSetup s;
  std::string name;
  ReadColumnSetup(cfg, index, s, name);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(name, "Two");
  index = 40;  // a default setup beyond the list
  ReadColumnSetup(cfg, index, s, name);
  EXPECT_EQ(index, 1);
  ASSERT_TRUE(DeleteColumnSetup(cfg, 0));
  EXPECT_EQ(ColumnSetupNames(cfg), TStringList{"Two"});
}

// Removing takes a kind, moving takes two positions. Removing kind 4 from {0, 4, 9, 12} closes the
// gap and resets the freed last position to -1; moving position 2 to 0 then turns {0, 9, 12} into
// {12, 0, 9}.
TEST_F(ColumnSetupsTest, KindListEditing) {
  TColumnSetup s = SetupOf({0, 4, 9, 12});
  EXPECT_FALSE(AppendColumnKind(s, 4));
  EXPECT_FALSE(AppendColumnKind(s, 38));
  ASSERT_TRUE(RemoveColumnKind(s, 4));
  EXPECT_EQ(s.Last, 2);
  EXPECT_EQ(s.Kinds[1], 9);
  EXPECT_EQ(s.Kinds[3], -1);
  ASSERT_TRUE(MoveColumnKind(s, 2, 0));
  EXPECT_EQ((std::vector<int>{s.Kinds[0], s.Kinds[1], s.Kinds[2]}), (std::vector<int>{12, 0, 9}));
  ASSERT_TRUE(MoveColumnKind(s, 0, 2));
  EXPECT_EQ((std::vector<int>{s.Kinds[0], s.Kinds[1], s.Kinds[2]}), (std::vector<int>{0, 9, 12}));
  TColumnSetup full = SetupOf({});
  for (int k = 0; k < ColumnKindCount; ++k) EXPECT_TRUE(AppendColumnKind(full, k));
  EXPECT_EQ(full.Last, ColumnKindCount - 1);
}

// The four groups cover kinds 0 to 37 without gaps. Applying one group's ticks leaves the other
// kinds in place: from {0, 5, 2}, unticking 0 and ticking 3 gives {5, 2, 3}, with the new kind at
// the end.
TEST_F(ColumnSetupsTest, GroupChoicesAndTheirTicks) {
  struct Case {
    int group, first, last;
  };
  for (Case c : {Case{0, 0, 3}, Case{1, 4, 17}, Case{2, 18, 31}, Case{3, 32, 37}}) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(ColumnGroupKinds(c.group), std::make_pair(c.first, c.last));
  }
  EXPECT_TRUE(ColumnGroupChoices(SetupOf({}), 4).empty());
  TColumnSetup s = SetupOf({0, 5, 2});
  std::vector<TColumnChoice> names = ColumnGroupChoices(s, 0);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].Caption, ColumnTitles[0]);
  EXPECT_TRUE(names[0].Ticked);
  EXPECT_FALSE(names[1].Ticked);
  EXPECT_TRUE(names[2].Ticked);
  names[0].Ticked = false;
  names[3].Ticked = true;
  ApplyColumnChoices(s, names);
  EXPECT_EQ(s.Last, 2);
  EXPECT_EQ((std::vector<int>{s.Kinds[0], s.Kinds[1], s.Kinds[2]}), (std::vector<int>{5, 2, 3}));
}

// The box keeps 10 pixels from the mouse. At 970 it ends at 970 + 10 + 300 = 1280 and still fits;
// at 971 it would end at 1281, so its left edge becomes 971 - 10 - 300 = 661.
TEST_F(ColumnSetupsTest, BoxOpensBesideTheMouseWithinTheScreen) {
  EXPECT_EQ(ColumnsBoxLeft(100, 300, 1280), 110);
  EXPECT_EQ(ColumnsBoxLeft(970, 300, 1280), 980);   // ends exactly at the edge
  EXPECT_EQ(ColumnsBoxLeft(971, 300, 1280), 661);   // would pass it: opens to the left
}

}  // namespace
}  // namespace quorin
