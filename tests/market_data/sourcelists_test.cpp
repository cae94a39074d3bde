/*
 * Exercises a list of source addresses, each held with a number and a name, and its round trip
 * through a text file. The fixture points the global Paths at a temporary folder, and the tests
 * then save a list, compare the raw bytes or load them into a second list. Loading hands its lines
 * to the virtual Add, and Remove ends in the virtual Delete, so the duplicate rule and subclass
 * overrides apply there too. Names keep their case in memory and in the file, but come back in
 * upper case.
 */
#include "market_data/sourcelists.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "market_data/paths.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Depth is the position of the last path entry, so {2, 3} gives Depth 1. The path needs at least
// one entry: for an empty one, size() - 1 would wrap and Depth become 255.
TSourceAddress User(std::vector<std::uint8_t> path) {
  TSourceAddress a;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  for (std::size_t i = 0; i < path.size(); ++i) a.Path[i] = path[i];
  return a;
}

// The lists live in Environment/ of a temporary program root.
class SourceListTest : public ::testing::Test {
 protected:
  // Paths is global, so the whole struct is saved here and put back in TearDown, before dir_ is
  // destroyed.
  void SetUp() override {
    saved_ = Paths;
    Paths.Root = dir_.Path();
    Paths.Environment = dir_.Path() + "Environment/";
    file_ = Paths.Environment + "sources";
  }
  void TearDown() override { Paths = saved_; }

  test::TempDir dir_;
  TPaths saved_;
  std::string file_;
};

TEST_F(SourceListTest, AddDeleteRemoveIndexOf) {
  TSourceList list;
  EXPECT_TRUE(list.AllowDuplicates);
  EXPECT_EQ(list.Add(User({4}), 1, "Tech"), 0);
  EXPECT_EQ(list.Add(User({2, 3}), 2, "Banks"), 1);
  EXPECT_EQ(list.Add(User({4}), 3, "Again"), 2);  // duplicates allowed
  EXPECT_EQ(list.Count, 3);
  // Positions 0 and 2 both hold this address; the search stops at the first.
  EXPECT_EQ(list.IndexOf(User({4})), 0);
  EXPECT_EQ(list.IndexOf(User({2, 4})), -1);

  list.Remove(User({4}));  // the first only
  EXPECT_EQ(list.Count, 2);
  // The gap closes: "Banks" moves from position 1 to 0 and "Again", with value 3, from 2 to 1.
  EXPECT_EQ(list.GetName(0), "Banks");
  EXPECT_EQ(list.GetValue(1), 3);
  // Removing an address that is not held changes nothing and does not throw.
  list.Remove(User({9}));
  EXPECT_EQ(list.Count, 2);
  list.Delete(0);
  EXPECT_EQ(list.Count, 1);
  EXPECT_TRUE(SameSource(list.GetAddress(0), User({4})));
  // An entry is spread over three parallel vectors, so Delete has to shorten all of them together
  // with Count.
  EXPECT_EQ(list.Addresses.size(), 1u);
  EXPECT_EQ(list.Values.size(), 1u);
  EXPECT_EQ(list.Names.size(), 1u);

  EXPECT_THROW(list.GetName(1), std::out_of_range);
  EXPECT_THROW(list.GetValue(-1), std::out_of_range);
  EXPECT_THROW(list.Delete(1), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.Count, 0);
  EXPECT_TRUE(list.Names.empty());
}

TEST_F(SourceListTest, WithoutDuplicatesAPresentAddressKeepsItsEntry) {
  TSourceList list;
  list.AllowDuplicates = false;
  list.Add(User({1}), 5, "first");
  list.Add(User({4}), 6, "second");
  // Add returns the position of the held entry and drops the new value and name.
  EXPECT_EQ(list.Add(User({4}), 99, "changed"), 1);
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list.GetValue(1), 6);
  EXPECT_EQ(list.GetName(1), "second");
}

TEST_F(SourceListTest, FileFormat) {
  TSourceList list;
  list.Add(User({4}), 1, "Tech");
  list.Add(User({2, 0, 0}), -7, "Mixed Case");
  list.SaveToFile(file_);
  // {2, 0, 0} is written with its trailing zeros, since the number of pairs is what carries the
  // depth.
  EXPECT_EQ(ReadFileBytes(file_), "&LOC104$&1$&Tech$\r\n&LOC1020000$&-7$&Mixed Case$\r\n");
  EXPECT_EQ(SourceListLine(User({7, 3}), 0, "x"), "&LOC10703$&0$&x$");

  // An empty list leaves no file behind.
  TSourceList().SaveToFile(file_);
  // The file existed from the save above, so an empty list removes an old file instead of just
  // skipping the write.
  EXPECT_FALSE(FileExists(file_));
}

TEST_F(SourceListTest, SaveAndLoadGivesUpperCaseNames) {
  TSourceList list;
  list.Add(User({4}), 1, "Tech");
  list.Add(User({0, 12}), 2147483647, "banks");
  list.SaveToFile(file_);

  TSourceList loaded;
  loaded.LoadFromFile(file_);
  ASSERT_EQ(loaded.Count, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameSource(loaded.GetAddress(i), list.GetAddress(i)));
    EXPECT_EQ(loaded.GetValue(i), list.GetValue(i));
  }
  EXPECT_EQ(loaded.GetName(0), "TECH");
  EXPECT_EQ(loaded.GetName(1), "BANKS");
}

TEST_F(SourceListTest, LoadingAppends) {
  TSourceList stored;
  stored.Add(User({4}), 1, "a");
  stored.Add(User({5}), 2, "b");
  stored.SaveToFile(file_);

  TSourceList list;
  list.Add(User({4}), 10, "held");
  list.LoadFromFile(file_);
  ASSERT_EQ(list.Count, 3);
  EXPECT_EQ(list.GetValue(0), 10);
  EXPECT_TRUE(SameSource(list.GetAddress(1), User({4})));  // added again
  EXPECT_EQ(list.GetValue(2), 2);

  TSourceList unique;
  unique.AllowDuplicates = false;
  unique.Add(User({4}), 10, "held");
  unique.LoadFromFile(file_);
  // The stored {4} meets the held one and is dropped, so only {5} is appended: 1 + 1 = 2.
  ASSERT_EQ(unique.Count, 2);
  EXPECT_EQ(unique.GetName(0), "held");
  EXPECT_EQ(unique.GetName(1), "B");

  TSourceList none;
  // A missing file loads as an empty one, without an exception.
  none.LoadFromFile(file_ + ".missing");
  EXPECT_EQ(none.Count, 0);
}

// The name is the last field: only "$" ends it early; every "&" stays part of it.
TEST_F(SourceListTest, WhatANameKeepsThroughTheFile) {
  struct Case {
    std::string name, loaded;
  };
  // "R&D$ costs" is stored as "&R&D$ costs$", and reading stops at the first "$". CR and LF each
  // become a space, which keeps an entry on one line.
  std::vector<Case> cases = {
      {"Tech", "TECH"},
      {"", ""},
      {"AT&T", "AT&T"},
      {"a & b & c", "A & B & C"},
      {"&lead", "&LEAD"},
      {"R&D$ costs", "R&D"},
      {"price$", "PRICE"},
      {"x &amp; y", "X & Y"},  // the line writer unescapes "&amp;"
      {"two\r\nlines", "TWO  LINES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSourceList list;
    list.Add(User({3, 1}), 42, c.name);
    // A second entry shows that an odd name does not spill into the line after it.
    list.Add(User({3, 2}), 43, "next");
    list.SaveToFile(file_);
    TSourceList loaded;
    loaded.LoadFromFile(file_);
    ASSERT_EQ(loaded.Count, 2);
    EXPECT_EQ(loaded.GetName(0), c.loaded);
    EXPECT_EQ(loaded.GetValue(0), 42);
    EXPECT_TRUE(SameSource(loaded.GetAddress(0), User({3, 1})));
    EXPECT_EQ(loaded.GetName(1), "NEXT");
  }
}

// Loading adds entry by entry and undoes nothing: the good first line stays, and the line after
// the bad one is not reached.
TEST_F(SourceListTest, UnreadableLinesRaiseAfterTheEntriesBeforeThem) {
  struct Case {
    const char* name;
    std::string badLine;
  };
  std::vector<Case> cases = {
      {"value no integer", "&LOC105$&x$&N$"},
      {"value empty", "&LOC105$&$&N$"},
      {"line without fields", "just text"},
      {"empty line", ""},
      {"address too deep", "&LOC10001020304050607080910$&1$&N$"},
      {"address not digits", "&LOC1AB$&1$&N$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(file_, "&LOC104$&1$&Tech$\r\n" + c.badLine + "\r\n&LOC106$&3$&Late$\r\n");
    TSourceList list;
    EXPECT_THROW(list.LoadFromFile(file_), EConvertError);
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.GetName(0), "TECH");
  }
}

TEST_F(SourceListTest, AddressesThatCannotBeReadBack) {
  // A three-digit index is written as it is; the reader splits it into other pairs.
  TSourceList list;
  list.Add(User({1, 255}), 0, "scratch");
  list.SaveToFile(file_);
  EXPECT_EQ(ReadFileBytes(file_), "&LOC101255$&0$&scratch$\r\n");
  TSourceList loaded;
  // Loading raises no error here: "01255" is read as the pairs 01 and 25.
  loaded.LoadFromFile(file_);
  ASSERT_EQ(loaded.Count, 1);
  EXPECT_FALSE(SameSource(loaded.GetAddress(0), User({1, 255})));
}

// Owners that refine Add and Delete see every entry of a load and every removal.
class CountingList : public TSourceList {
 public:
  int Add(const TSourceAddress& address, std::int32_t value, std::string_view name) override {
    ++adds;
    // Doubling the value shows that loaded entries are stored through this override, not merely
    // counted.
    return TSourceList::Add(address, value * 2, name);
  }
  void Delete(int position) override {
    deletes.push_back(position);
    TSourceList::Delete(position);
  }
  int adds = 0;
  std::vector<int> deletes;
};

TEST_F(SourceListTest, LoadAndRemoveGoThroughTheOverrides) {
  WriteFileBytes(file_, "&LOC104$&1$&a$\r\n&LOC105$&2$&b$\r\n");
  CountingList list;
  list.LoadFromFile(file_);
  EXPECT_EQ(list.adds, 2);
  EXPECT_EQ(list.GetValue(1), 4);
  list.Remove(User({5}));
  // {5} sits at position 1, and Remove passes that position to Delete.
  EXPECT_EQ(list.deletes, (std::vector<int>{1}));
}

}  // namespace
}  // namespace quorin
