/*
 * Exercises a tree of nodes whose addresses also give the names of their files. A user node can
 * have a data file and a ".chl" file with one caption line per child, so a child's index is its
 * line in that file. Adding, deleting, copying and shifting nodes must keep both kinds of file and
 * the indices in step, and they report changes through three global events. The fixtures redirect
 * the global paths, caption tables and event handlers to test data and restore or unbind them
 * afterwards. The last tests work on a small stock database: which stocks belong to a sector or
 * industry, and which flags a stored filter list sets.
 */
#include "market_data/sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "market_data/_fundamental.h"
#include "market_data/paths.h"
#include "platform/executor.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Depth is the position of the last path entry: {7, 3} gives 1 and ten entries give 9. An empty
// path would wrap Depth to 255, so callers pass at least one entry.
TSourceAddress Addr(std::uint8_t scope, std::vector<std::uint8_t> path) {
  TSourceAddress a;
  a.Scope = scope;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  for (std::size_t i = 0; i < path.size(); ++i) a.Path[i] = path[i];
  return a;
}
TSourceAddress User(std::vector<std::uint8_t> path) { return Addr(ssUser, std::move(path)); }

// A temporary program root for the node files, and empty caption tables and event slots.
class SourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    Paths.Root = root_.Path();
    Paths.Dynamic = root_.Path() + "Dynamic/";
    Paths.Indices = root_.Path() + "Indices/";
    // Node files are written straight into this folder, and DynamicFiles lists it, which would
    // throw if it did not exist.
    fs::create_directories(Paths.Dynamic);
    // The saved members start out empty, so one swap both keeps the real table and leaves an empty
    // one for the test. TearDown swaps them back.
    savedIndexLists_.swap(IndexLists);
    savedSectorNames_.swap(SectorNames);
    savedIndustryNames_.swap(IndustryNames);
    savedCounts_.swap(SectorIndustryCounts);
    // The three handlers record addresses as text, in the order of the calls, so a test can
    // compare the whole sequence of notices. This one also checks the arguments that are the same
    // for every added node.
    OnSourceAdded.Bind(this, [this](const TSourceAddress& a, const std::string& caption, int reserved,
                                    std::uint8_t window) {
      added.push_back(SourceToText(a));
      EXPECT_EQ(caption, "");
      EXPECT_EQ(reserved, 0);
      EXPECT_EQ(window, 255);
    });
    OnSourceDeleted.Bind(this, [this](const TSourceAddress& a) { deleted.push_back(SourceToText(a)); });
    OnSourceRenamed.Bind(this, [this](const TSourceAddress& a) { renamed.push_back(SourceToText(a)); });
  }
  void TearDown() override {
    // The handlers capture this fixture, so they must be gone before it is destroyed; a later
    // event would otherwise call into a dead object.
    OnSourceAdded.Unbind();
    OnSourceDeleted.Unbind();
    OnSourceRenamed.Unbind();
    IndexLists.swap(savedIndexLists_);
    SectorNames.swap(savedSectorNames_);
    IndustryNames.swap(savedIndustryNames_);
    SectorIndustryCounts.swap(savedCounts_);
    Paths = savedPaths_;
  }

  std::string Dyn(const std::string& name) const { return Paths.Dynamic + name; }
  bool Exists(const std::string& name) const { return fs::exists(Dyn(name)); }
  void WriteData(const TSourceAddress& a, const std::string& content) {
    WriteFileBytes(SourceFileName(a, false), content);
  }
  std::string Data(const TSourceAddress& a) const { return ReadFileBytes(SourceFileName(a, false)); }
  // Adds children with data files "<caption>" and returns their addresses.
  std::vector<TSourceAddress> AddChildren(const TSourceAddress& parent, const std::vector<std::string>& captions) {
    std::vector<TSourceAddress> r;
    for (const auto& c : captions) {
      // AddChildSource writes only the caption line, so the data file is made here. With the
      // caption as its content, a test can tell which node's file ended up under which name.
      r.push_back(AddChildSource(parent, c, false));
      WriteData(r.back(), c);
    }
    return r;
  }
  std::vector<std::string> DynamicFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Paths.Dynamic)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir root_;
  TPaths savedPaths_;
  TStringList savedIndexLists_, savedSectorNames_, savedIndustryNames_;
  std::vector<std::uint16_t> savedCounts_;
  std::vector<std::string> added, deleted, renamed;
};

// ---- address arithmetic and text ----

TEST(SourceAddress, ClearedAndSame) {
  TSourceAddress a = User({4, 5, 6});
  // Clearing resets the whole path, not just the entries up to the old Depth, and leaves the user
  // scope, 1.
  ClearSource(a);
  EXPECT_EQ(a.Depth, 0);
  EXPECT_EQ(a.Scope, 1);
  for (auto p : a.Path) EXPECT_EQ(p, 0);

  struct Case {
    const char* name;
    TSourceAddress a, b;
    bool same;
  };
  TSourceAddress pastDepth = User({2, 3});
  pastDepth.Path[2] = 9;  // carries no meaning at depth 1
  std::vector<Case> cases = {
      {"identical", User({2, 3}), User({2, 3}), true},
      {"differs only past Depth", User({2, 3}), pastDepth, true},
      {"differs at Depth", User({2, 3}), User({2, 4}), false},
      {"differs at the root", User({2, 3}), User({1, 3}), false},
      {"differs in depth", User({2}), User({2, 0}), false},
      {"differs in scope", Addr(ssBuiltIn, {2, 3}), User({2, 3}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SameSource(c.a, c.b), c.same);
    // Both argument orders are tried, as the comparison must be symmetric, also when one address
    // is deeper than the other.
    EXPECT_EQ(SameSource(c.b, c.a), c.same);
  }
}

TEST(SourceAddress, ParentChildAndIndex) {
  const TSourceAddress a = User({7, 3});
  EXPECT_EQ(SourceIndex(a), 3);
  const TSourceAddress child = ChildSource(a, 12);
  EXPECT_EQ(child.Depth, 2);
  EXPECT_EQ(SourceIndex(child), 12);
  // The parent is the address without its last step: {7, 3, 12} goes back to {7, 3}.
  EXPECT_TRUE(SameSource(ParentSource(child), a));
  EXPECT_TRUE(SameSource(ParentSource(User({7})), User({7})));  // a root has no parent

  TSourceAddress b = a;
  SetSourceIndex(b, 42);
  EXPECT_TRUE(SameSource(b, User({7, 42})));
  // An index is a single byte, so 256 is refused rather than wrapped to 0.
  EXPECT_THROW(SetSourceIndex(b, 256), ESourceError);

  // Depth 9 is the deepest an address holds; index 255 is still an address.
  TSourceAddress deep = User({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(deep.Depth, 9);
  // Ten path entries are in use at depth 9, so there is no room for a child, whatever its index.
  EXPECT_THROW(ChildSource(deep, 0), ESourceError);
  EXPECT_THROW(ChildSource(a, 256), ESourceError);
  EXPECT_THROW(ChildSource(a, -1), ESourceError);
  EXPECT_EQ(SourceIndex(ChildSource(User({1}), 255)), 255);
}

// The text is "LOC", the scope digit and then each index with at least two digits: scope 0 with
// {3, 12, 45} gives LOC, 0, 03, 12, 45.
TEST(SourceAddress, SourceToText) {
  struct Case {
    TSourceAddress a;
    const char* text;
  };
  std::vector<Case> cases = {
      {User({7}), "LOC107"},
      {User({2, 0, 0}), "LOC1020000"},
      {User({7, 3}), "LOC10703"},
      {Addr(ssBuiltIn, {3, 12, 45}), "LOC0031245"},
      {Addr(ssDatabase, {0}), "LOC300"},
      {Addr(ssFiltered, {0}), "LOC400"},
      {User({1, 255}), "LOC101255"},  // three digits: cannot be read back
      {User({0, 1, 2, 3, 4, 5, 6, 7, 8, 99}), "LOC100010203040506070899"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SourceToText(c.a), c.text);
  }
}

// Bad text fails in two ways. A wrong prefix or less than one full pair quietly gives the cleared
// address, while a character that is no digit, or more than ten pairs, throws EConvertError. Signs
// and blanks count as bad characters too, although "-1" or " 7" could pass as numbers elsewhere.
TEST(SourceAddress, TextToSource) {
  struct Case {
    std::string text;
    bool throws;
    TSourceAddress expected;
  };
  const TSourceAddress cleared;
  std::vector<Case> cases = {
      {"LOC107", false, User({7})},
      {"LOC1020000", false, User({2, 0, 0})},
      {"LOC0031245", false, Addr(ssBuiltIn, {3, 12, 45})},
      {"LOC1", false, cleared},   // no pair after the scope digit
      {"LOC10", false, cleared},  // half a pair
      {"LOC", false, cleared},
      {"", false, cleared},
      {"XLOC107", false, cleared},
      {"Tech", false, cleared},
      {"LOC1070", false, User({7})},  // an odd last character is no pair
      {"LOC100010203040506070809", false, User({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},  // 10 pairs: depth 9
      {"LOC10001020304050607080910", true, cleared},  // 11 pairs: deeper than an address holds
      {"LOC1" + std::string(60, '0'), true, cleared},
      {"LOC1A7", true, cleared},
      {"LOC1-1", true, cleared},
      {"LOC1 7", true, cleared},
      {"LOCX07", true, cleared},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.throws) {
      EXPECT_THROW(TextToSource(c.text), EConvertError);
      continue;
    }
    const TSourceAddress a = TextToSource(c.text);
    EXPECT_TRUE(SameSource(a, c.expected)) << SourceToText(a);
  }
}

TEST(SourceAddress, TextRoundTripAtEveryDepth) {
  TSourceAddress a = Addr(ssUser, {9});
  for (int depth = 0; depth <= MaxSourceDepth; ++depth) {
    SCOPED_TRACE(depth);
    EXPECT_TRUE(SameSource(TextToSource(SourceToText(a)), a));
    // The indices run down from 99, so no two levels added here are equal and all keep two digits.
    // The condition skips the last round, where ChildSource would throw.
    if (depth < MaxSourceDepth) a = ChildSource(a, 99 - depth);
  }
}

TEST(SourceAddress, IndexOfHundredStaysValidButItsTextDoesNotReadBack) {
  const TSourceAddress scratch = User({1, 255});
  EXPECT_EQ(SourceIndex(scratch), 255);
  const TSourceAddress read = TextToSource(SourceToText(scratch));
  EXPECT_FALSE(SameSource(read, scratch));
  EXPECT_TRUE(SameSource(read, User({1, 25})));  // "01" "25", the last digit dropped
}

// The name is the address text without "LOC" and the scope digit: LOC10703 gives 0703. With true
// the result is the ".chl" file that holds the captions of the node's children.
TEST_F(SourcesTest, FileNames) {
  EXPECT_EQ(SourceFileName(User({7, 3}), false), Paths.Dynamic + "0703");
  EXPECT_EQ(SourceFileName(User({7, 3}), true), Paths.Dynamic + "0703.chl");
  EXPECT_EQ(SourceFileName(User({2, 0, 0}), false), Paths.Dynamic + "020000");
  EXPECT_EQ(SourceFileName(User({1, 255}), false), Paths.Dynamic + "01255");
  EXPECT_EQ(SourceFileName(User({1, 100}), true), Paths.Dynamic + "01100.chl");
}

// ---- reading nodes ----

TEST_F(SourcesTest, CaptionsOfEveryScope) {
  // Built-in captions come from these tables: {1} picks index list 1, {0, 1} sector 1 and {0, 1,
  // 2} industry 2. A position past the end of a table gives an empty caption, not an error.
  IndexLists = {"S&P 500", "Nasdaq 100"};
  SectorNames = {"Energy", "Technology"};
  IndustryNames = {"Oil", "Gas", "Software"};
  WriteFileBytes(Dyn("03.chl"), "First\r\nSecond\r\n");
  struct Case {
    TSourceAddress a;
    const char* caption;
  };
  std::vector<Case> cases = {
      {User({3}), ""},  // a root is captioned by its kind
      {User({3, 0}), "First"},
      {User({3, 1}), "Second"},
      {User({3, 2}), ""},  // past the caption file
      {User({4, 0}), ""},  // no caption file
      {Addr(ssBuiltIn, {1}), "Nasdaq 100"},
      {Addr(ssBuiltIn, {2}), ""},
      {Addr(ssBuiltIn, {0, 1}), "Technology"},
      {Addr(ssBuiltIn, {0, 1, 2}), "Software"},
      {Addr(ssBuiltIn, {0, 1, 200}), ""},
      {Addr(ssBuiltIn, {0, 1, 2, 0}), ""},
      {Addr(ssTemp, {0}), "Temp"},
      {Addr(ssDatabase, {0}), "Database"},
      {Addr(ssFiltered, {0}), "Filtered Database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SourceToText(c.a));
    EXPECT_EQ(SourceCaption(c.a), c.caption);
  }
}

TEST_F(SourcesTest, ChildCountFindAndDataLines) {
  const TSourceAddress root = User({2});
  // The count comes from the caption file, so a node without one has no children.
  EXPECT_EQ(SourceChildCount(root), 0);
  EXPECT_EQ(FindChildSource(root, "x"), -1);
  AddChildSource(root, "Tech", false);
  AddChildSource(root, "My List", false);
  AddChildSource(root, "my list", false);
  EXPECT_EQ(SourceChildCount(root), 3);
  // The search ignores case, so children 1 and 2 both match and the lower index wins. The whole
  // caption has to match, which is why "My" finds nothing.
  EXPECT_EQ(FindChildSource(root, "my list"), 1);
  EXPECT_EQ(FindChildSource(root, "MY LIST"), 1);
  EXPECT_EQ(FindChildSource(root, "My"), -1);

  // A node without a data file reads as one with no lines.
  EXPECT_TRUE(SourceDataLines(User({2, 0})).empty());
  WriteData(User({2, 0}), "a\r\nb\r\n");
  EXPECT_EQ(SourceDataLines(User({2, 0})), (TStringList{"a", "b"}));
}

TEST_F(SourcesTest, OldestChild) {
  const TSourceAddress root = User({7});
  // With no children the answer is still the address of child 0, so a caller cannot take it as
  // proof that the child exists.
  EXPECT_TRUE(SameSource(OldestChildSource(root), User({7, 0})));  // no children
  auto kids = AddChildren(root, {"a", "b", "c", "d"});
  // One base time serves all stamps. Reading the clock for each would give children 1 and 2
  // slightly different times and undo the tie.
  const auto now = fs::file_time_type::clock::now();
  auto stamp = [&](int child, int minutesAgo) {
    fs::last_write_time(SourceFileName(kids[static_cast<std::size_t>(child)], false),
                        now - std::chrono::minutes(minutesAgo));
  };
  stamp(0, 5);
  stamp(1, 30);
  stamp(2, 30);
  stamp(3, 10);
  EXPECT_TRUE(SameSource(OldestChildSource(root), kids[1]));  // tie 1/2: the lower index
  stamp(3, 60);
  EXPECT_TRUE(SameSource(OldestChildSource(root), kids[3]));
  fs::remove(SourceFileName(kids[2], false));
  EXPECT_TRUE(SameSource(OldestChildSource(root), kids[2]));  // a missing list is the first to reuse
}

// ---- changing nodes ----

TEST_F(SourcesTest, AddChildWritesCaptionsAndNotifies) {
  const TSourceAddress root = User({2});
  const TSourceAddress a = AddChildSource(root, "Tech", true);
  const TSourceAddress b = AddChildSource(root, "Banks", false);
  EXPECT_TRUE(SameSource(a, User({2, 0})));
  EXPECT_TRUE(SameSource(b, User({2, 1})));
  EXPECT_EQ(ReadFileBytes(Dyn("02.chl")), "Tech\r\nBanks\r\n");
  EXPECT_FALSE(Exists("0200"));  // no data file is written
  // Only "Tech" was added with the notice flag set, so "Banks" is in the file but not in this
  // list.
  EXPECT_EQ(added, (std::vector<std::string>{"LOC10200"}));

  // A line break would add a phantom child to the caption file.
  const TSourceAddress c = AddChildSource(root, "two\r\nlines", false);
  EXPECT_EQ(SourceChildCount(root), 3);
  // CR and LF each turn into a space, hence the two spaces.
  EXPECT_EQ(SourceCaption(c), "two  lines");
}

TEST_F(SourcesTest, AddChildOnAWorkerThreadNotifiesOnTheMainThread) {
  // Scans and alerts add result nodes on their own threads; the handler still runs on the main thread.
  std::thread::id handlerThread;
  // This binding takes the place of the fixture's handler; if both ran, added would hold two
  // entries below.
  OnSourceAdded.Bind(this, [&](const TSourceAddress& a, const std::string&, int, std::uint8_t) {
    handlerThread = std::this_thread::get_id();
    added.push_back(SourceToText(a));
  });
  std::atomic<bool> done{false};
  TSourceAddress child;
  std::thread worker([&] {
    child = AddChildSource(User({3}), "Result", true);
    done = true;
  });
  // The main thread has to keep running the work handed to it while the worker is busy. Joining at
  // once would leave nobody to run the handler.
  MainThreadExecutor::Instance().WaitUntil([&] { return done.load(); });
  // The worker writes child, so it is joined before child is read.
  worker.join();
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  EXPECT_EQ(added, (std::vector<std::string>{"LOC10300"}));
  EXPECT_EQ(SourceCaption(child), "Result");
}

TEST_F(SourcesTest, AddChildRefusesTheHundredAndFirstAndDepthTen) {
  const TSourceAddress root = User({5});
  std::string captions;
  // These lines are children 0 to 98, so the next one gets index 99, the last that still takes two
  // digits in a file name.
  for (int i = 0; i < 99; ++i) captions += "n" + std::to_string(i) + "\r\n";
  WriteFileBytes(Dyn("05.chl"), captions);
  EXPECT_TRUE(SameSource(AddChildSource(root, "last", false), User({5, 99})));
  const std::string before = ReadFileBytes(Dyn("05.chl"));
  EXPECT_THROW(AddChildSource(root, "one too many", true), ESourceError);
  // The limit is checked before anything is written: the caption file is unchanged, and no notice
  // went out although one was asked for.
  EXPECT_EQ(ReadFileBytes(Dyn("05.chl")), before);
  EXPECT_TRUE(added.empty());

  const TSourceAddress deep = User({5, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_THROW(AddChildSource(deep, "too deep", false), ESourceError);
  // The refused child must not leave a caption file behind either.
  EXPECT_FALSE(fs::exists(SourceFileName(deep, true)));
}

TEST_F(SourcesTest, WritesOutsideTheUserTreeAreRefused) {
  // Built-in nodes share the user tree's file names; writing them would overwrite user nodes.
  WriteFileBytes(Dyn("03.chl"), "Mine\r\n");
  TSourceAddress builtIn = Addr(ssBuiltIn, {3});
  EXPECT_THROW(AddChildSource(builtIn, "x", false), ESourceError);
  EXPECT_THROW(SetSourceCaption(Addr(ssBuiltIn, {3, 0}), "x", false), ESourceError);
  EXPECT_THROW(DeleteSource(builtIn, false), ESourceError);
  // The target comes first and the source second, so here the built-in node is the one that would
  // be written to.
  EXPECT_THROW(CopySourceTree(builtIn, User({4}), false), ESourceError);
  EXPECT_EQ(ReadFileBytes(Dyn("03.chl")), "Mine\r\n");
}

TEST_F(SourcesTest, RenameWritesTheParentsLine) {
  const TSourceAddress root = User({1});
  AddChildren(root, {"a", "b"});
  RenameSource(User({1, 1}), "B2");
  SetSourceCaption(User({1, 0}), "A2", false);
  SetSourceCaption(User({1, 7}), "appended", false);  // past the end: appended as the next line
  // The index 7 is not kept: "appended" became the third line and is now child {1, 2}.
  EXPECT_EQ(ReadFileBytes(Dyn("01.chl")), "A2\r\nB2\r\nappended\r\n");
  // RenameSource sends the notice itself, while the two SetSourceCaption calls passed false and
  // stayed silent.
  EXPECT_EQ(renamed, (std::vector<std::string>{"LOC10101"}));

  OnSourceRenamed.Unbind();
  RenameSource(User({1, 0}), "A3");  // an unbound event is skipped
  EXPECT_EQ(SourceCaption(User({1, 0})), "A3");
}

// Children 0..3 of root 4; 1 has a subtree of two levels, 2 and 3 have one child each.
class SourceTreeTest : public SourcesTest {
 protected:
  void SetUp() override {
    // The base must run first, as it points Paths.Dynamic at the temporary folder the nodes are
    // written to.
    SourcesTest::SetUp();
    // Captions spell out the original position, and AddChildren copies them into the data files,
    // so a moved node can still be recognised: "c2.0" began as {4, 2, 0}.
    AddChildren(root, {"c0", "c1", "c2", "c3"});
    AddChildren(User({4, 1}), {"c1.0", "c1.1"});
    AddChildren(User({4, 1, 0}), {"c1.0.0"});
    AddChildren(User({4, 2}), {"c2.0"});
    AddChildren(User({4, 3}), {"c3.0"});
  }
  const TSourceAddress root = User({4});
};

TEST_F(SourceTreeTest, DeleteRenumbersLaterSiblingsWithTheirSubtrees) {
  TSourceAddress victim = User({4, 1});
  DeleteSource(victim, true);

  // DeleteSource changes its argument to the parent, because the old address now belongs to the
  // next sibling.
  EXPECT_TRUE(SameSource(victim, root));
  EXPECT_EQ(ReadFileBytes(Dyn("04.chl")), "c0\r\nc2\r\nc3\r\n");
  // c2 moves from index 2 to 1 and c3 from 3 to 2. Their files, and those of everything below
  // them, are renamed along with them.
  EXPECT_EQ(Data(User({4, 1})), "c2");
  EXPECT_EQ(Data(User({4, 2})), "c3");
  EXPECT_EQ(Data(User({4, 1, 0})), "c2.0");
  EXPECT_EQ(Data(User({4, 2, 0})), "c3.0");
  EXPECT_EQ(SourceCaption(User({4, 1, 0})), "c2.0");
  EXPECT_EQ(SourceCaption(User({4, 2, 0})), "c3.0");
  // Nothing of the deleted subtree is left, and nothing under the old last index.
  EXPECT_EQ(DynamicFiles(), (std::vector<std::string>{"04.chl", "0400", "0401", "0401.chl", "040100", "0402",
                                                       "0402.chl", "040200"}));
  // Every node of the subtree was announced, deepest first, the node itself last.
  EXPECT_EQ(deleted,
            (std::vector<std::string>{"LOC1040101", "LOC104010000", "LOC1040100", "LOC10401"}));
}

TEST_F(SourceTreeTest, DeleteWithoutNoticeStillAnnouncesTheSubtree) {
  DeleteChildSource(root, 3, false);
  // The false flag silences only the node named in the call; its child {4, 3, 0} is still
  // announced.
  EXPECT_EQ(deleted, (std::vector<std::string>{"LOC1040300"}));
  EXPECT_EQ(SourceChildCount(root), 3);
  EXPECT_FALSE(Exists("0403"));
  EXPECT_FALSE(Exists("0403.chl"));
  EXPECT_FALSE(Exists("040300"));
}

TEST_F(SourceTreeTest, DeletedParentLeavesNoCaptionFileForTheNextSibling) {
  // c2 has a child; after deleting it, c3 (with a child too) takes its names.
  DeleteChildSource(root, 2, true);
  // This name held "c2.0" before; c3's own caption file has replaced it.
  EXPECT_EQ(ReadFileBytes(Dyn("0402.chl")), "c3.0\r\n");
  // Index 2 now means the former c3. It is the last child, so no later sibling takes over its
  // names and they must disappear.
  DeleteChildSource(root, 2, true);
  EXPECT_FALSE(Exists("0402.chl"));
  EXPECT_FALSE(Exists("0402"));
  EXPECT_EQ(SourceChildCount(root), 2);
}

TEST_F(SourceTreeTest, DeletingARootOnlyRemovesItsFiles) {
  WriteData(root, "root data");
  TSourceAddress a = root;
  DeleteSource(a, true);
  // A root has no parent to move to, so the address stays as it was.
  EXPECT_TRUE(SameSource(a, root));
  EXPECT_TRUE(DynamicFiles().empty());
  // The children announce themselves; the root does not.
  EXPECT_EQ(deleted.size(), 9u);
  // The nine are 4 children, 2 under c1, and one each under c1.0, c2 and c3. Child 0 comes last,
  // so the children go from the highest index down, which leaves no later sibling to renumber.
  EXPECT_EQ(deleted.back(), "LOC10400");
}

TEST_F(SourceTreeTest, CopyIntoAnotherNode) {
  const TSourceAddress target = User({6});
  AddChildren(target, {"existing"});
  const TSourceAddress copy = CopySourceTree(target, User({4, 1}), true);

  // The copy is appended behind "existing", so it becomes child 1 and not the source's old index.
  EXPECT_TRUE(SameSource(copy, User({6, 1})));
  EXPECT_EQ(ReadFileBytes(Dyn("06.chl")), "existing\r\nc1\r\n");
  EXPECT_EQ(Data(copy), "c1");
  EXPECT_EQ(ReadFileBytes(Dyn("0601.chl")), "c1.0\r\nc1.1\r\n");
  EXPECT_EQ(Data(User({6, 1, 0, 0})), "c1.0.0");
  EXPECT_EQ(SourceCaption(User({6, 1, 0, 0})), "c1.0.0");
  // The source is untouched.
  EXPECT_EQ(ReadFileBytes(Dyn("0401.chl")), "c1.0\r\nc1.1\r\n");
  // A node is announced before its children, the reverse of a deletion, so a listener already
  // knows the parent when a child arrives.
  EXPECT_EQ(added, (std::vector<std::string>{"LOC10601", "LOC1060100", "LOC106010000", "LOC1060101"}));
}

TEST_F(SourceTreeTest, CopyIntoItsOwnParentMakesASibling) {
  const TSourceAddress copy = CopySourceTree(root, User({4, 2}), false);
  // Children 0 to 3 exist, so the copy becomes child 4. Copying into the source's own parent is
  // allowed, as the parent lies outside the copied subtree.
  EXPECT_TRUE(SameSource(copy, User({4, 4})));
  EXPECT_EQ(SourceCaption(copy), "c2");
  EXPECT_EQ(Data(User({4, 4, 0})), "c2.0");
  EXPECT_EQ(SourceChildCount(copy), 1);
  EXPECT_TRUE(added.empty());
}

TEST_F(SourceTreeTest, CopyWithoutDataFileWritesNone) {
  fs::remove(SourceFileName(User({4, 0}), false));
  const TSourceAddress copy = CopySourceTree(User({6}), User({4, 0}), false);
  EXPECT_EQ(SourceCaption(copy), "c0");
  EXPECT_FALSE(fs::exists(SourceFileName(copy, false)));
}

TEST_F(SourceTreeTest, CopyIntoItsOwnSubtreeIsRefused) {
  // The files are listed before the refused copies, to show that the check comes before the first
  // write.
  const std::vector<std::string> before = DynamicFiles();
  const std::string captions = ReadFileBytes(Dyn("0401.chl"));
  struct Case {
    const char* name;
    TSourceAddress target, source;
  };
  // In each case the new child would lie inside the source, so the tree being copied would grow
  // while it is read.
  std::vector<Case> cases = {
      {"onto itself", User({4, 1}), User({4, 1})},
      {"into its own child", User({4, 1, 0}), User({4, 1})},
      {"into its own grandchild", User({4, 1, 0, 0}), User({4, 1})},
      {"a root into its child", User({4, 3}), root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(CopySourceTree(c.target, c.source, true), ESourceError);
  }
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_EQ(ReadFileBytes(Dyn("0401.chl")), captions);
  EXPECT_TRUE(added.empty());

  // Nodes that only look alike are no subtree: 4,1 is not below 4,10, nor 4 below 1.
  AddChildren(root, {"c4", "c5", "c6", "c7", "c8", "c9", "c10"});
  // The seven nodes added above are children 4 to 10, so {4, 10} exists. The check has to compare
  // path steps, not the look of the digits.
  EXPECT_NO_THROW(CopySourceTree(User({4, 10}), User({4, 1}), false));
  EXPECT_NO_THROW(CopySourceTree(User({1}), User({4, 3}), false));
}

TEST_F(SourceTreeTest, CopyThatWouldBeTooDeepOrTooManyIsRefused) {
  // c1 has two levels below it; under a node of depth 7 its deepest copy would be depth 10.
  TSourceAddress deep = User({6});
  // Seven steps below {6} reach depth 7. The copy of c1 would sit at 8, c1.0 at 9 and c1.0.0 at
  // 10, one too deep.
  for (int i = 0; i < 7; ++i) deep = AddChildSource(deep, "d", false);
  const std::vector<std::string> before = DynamicFiles();
  EXPECT_THROW(CopySourceTree(deep, User({4, 1}), false), ESourceError);
  EXPECT_EQ(DynamicFiles(), before);
  // One level higher the same copy ends at 7, 8 and 9, which just fits.
  EXPECT_NO_THROW(CopySourceTree(ParentSource(deep), User({4, 1}), false));  // exactly depth 9

  std::string captions;
  for (int i = 0; i < 100; ++i) captions += "n\r\n";
  WriteFileBytes(Dyn("08.chl"), captions);
  EXPECT_THROW(CopySourceTree(User({8}), User({4, 0}), false), ESourceError);
  // A full parent refuses a copied child just as it refuses an added one, and keeps its 100 lines.
  EXPECT_EQ(SourceChildCount(User({8})), 100);
}

TEST_F(SourceTreeTest, NotifyWalksTheSubtreeInOrder) {
  NotifySourceTree(User({4, 1}));
  EXPECT_EQ(added, (std::vector<std::string>{"LOC10401", "LOC1040100", "LOC104010000", "LOC1040101"}));
}

TEST_F(SourceTreeTest, ShiftMovesAWholeSubtree) {
  // Free the names of child 0 first, as a deletion does.
  fs::remove(SourceFileName(User({4, 0}), false));
  // The second argument is how far the index goes down: {4, 1} becomes {4, 0}, and the nodes below
  // it follow.
  ShiftSourceFiles(User({4, 1}), 1);
  EXPECT_EQ(Data(User({4, 0})), "c1");
  EXPECT_EQ(ReadFileBytes(Dyn("0400.chl")), "c1.0\r\nc1.1\r\n");
  EXPECT_EQ(Data(User({4, 0, 0, 0})), "c1.0.0");
  EXPECT_FALSE(Exists("0401"));
  EXPECT_FALSE(Exists("0401.chl"));
  EXPECT_THROW(ShiftSourceFiles(User({4, 0}), 1), ESourceError);  // would wrap below index 0
}

// ---- built-in sectors and industries; filter flags ----

class SourceStocksTest : public SourcesTest {
 protected:
  void SetUp() override {
    SourcesTest::SetUp();
    db_.reset(NewStockDatabase());
    // LastIndex is the last valid stock, not a count: 7 means eight stocks, 0 to 7.
    db_->LastIndex = 7;
    // stock:    0  1  2  3  4  5  6  7
    const std::uint8_t industries[] = {2, 0, 1, 2, 3, 0, 254, 2};
    for (int i = 0; i < 8; ++i) db_->Industry[i] = industries[i];
    db_->Industry[8] = 2;  // above LastIndex
    SectorIndustryCounts = {2, 0, 3};  // sector 0: 0..1, sector 1: none, sector 2: 2..4
  }
  std::vector<int> Items(const TFixedWordList& l) { return std::vector<int>(l.Items, l.Items + l.Count); }
  std::vector<int> FlaggedStocks() {
    std::vector<int> r;
    // The scan covers all MaxStocks entries and not just those up to LastIndex, so a flag set
    // beyond the valid stocks would show up.
    for (int i = 0; i < MaxStocks; ++i)
      if (GetFiltered(*db_, i)) r.push_back(i);
    return r;
  }
  std::unique_ptr<TStockDatabase> db_;
};

TEST_F(SourceStocksTest, SectorIndustryRanges) {
  struct Case {
    int sector, first, last;
  };
  // First is the sum of the counts before the sector and Last is First + count - 1: sector 2
  // starts at 2 + 0 = 2 and ends at 2 + 3 - 1 = 4. Sector 1 has no industries, so Last falls below
  // First and a loop over the range does nothing. Sectors outside the table give 0 to -1, which is
  // empty as well.
  std::vector<Case> cases = {{0, 0, 1}, {1, 2, 1}, {2, 2, 4}, {3, 0, -1}, {-1, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sector);
    const TIndustryRange r = SectorIndustryRange(c.sector);
    EXPECT_EQ(r.First, c.first);
    EXPECT_EQ(r.Last, c.last);
  }
}

TEST_F(SourceStocksTest, IndustryAndSectorStocks) {
  auto list = std::make_unique<TFixedWordList>();
  IndustryStocks(*db_, 2, *list);
  EXPECT_EQ(Items(*list), (std::vector<int>{0, 3, 7}));  // stock 8 is past LastIndex
  EXPECT_EQ(list->AllowDuplicates, 0);
  IndustryStocks(*db_, 254, *list);
  EXPECT_EQ(Items(*list), (std::vector<int>{6}));
  // No stock has industry 300. The same list object is reused throughout, so this also shows that
  // a call drops the earlier result.
  IndustryStocks(*db_, 300, *list);
  EXPECT_EQ(list->Count, 0);

  SectorStocks(*db_, 2, *list);  // industries 2, 3, 4 in that order
  // Stock 7 comes before 4 because the order follows the industries: industry 2 gives 0, 3 and 7,
  // then industry 3 gives 4.
  EXPECT_EQ(Items(*list), (std::vector<int>{0, 3, 7, 4}));
  SectorStocks(*db_, 0, *list);
  EXPECT_EQ(Items(*list), (std::vector<int>{1, 5, 2}));
  SectorStocks(*db_, 1, *list);
  EXPECT_EQ(list->Count, 0);

  // The overloads without a database argument use this global. It only borrows the fixture's
  // database, so the old pointer has to be put back before db_ is destroyed.
  TStockDatabase* saved = StockDatabase;
  StockDatabase = db_.get();
  SectorStocks(2, *list);
  EXPECT_EQ(list->Count, 4);
  StockDatabase = nullptr;
  IndustryStocks(2, *list);
  // With no database the result is an empty list and not a crash.
  EXPECT_EQ(list->Count, 0);
  StockDatabase = saved;
}

TEST_F(SourceStocksTest, FilteredFlagsFollowTheList) {
  const TSourceAddress filter = User({3, 0});
  // The flags are set beforehand, because clearing could not be told from doing nothing if they
  // started out false.
  for (int i : {0, 1, 2}) SetFiltered(*db_, i, true);
  // A missing list clears every flag.
  EXPECT_TRUE(SetFilteredFlags(*db_, filter));
  EXPECT_TRUE(FlaggedStocks().empty());

  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  for (std::uint16_t s : {5, 2, 9000, 8, 65535, 7}) list->Add(s);
  list->SaveToFile(SourceFileName(filter, false));
  // Stock 1 is not in the list, so its flag must go: the call replaces the old flags and does not
  // add to them.
  SetFiltered(*db_, 1, true);
  EXPECT_TRUE(SetFilteredFlags(*db_, filter));
  EXPECT_EQ(FlaggedStocks(), (std::vector<int>{2, 5, 7}));  // 8, 9000 and 65535 lie above LastIndex
}

TEST_F(SourceStocksTest, DamagedFilterListClearsTheFlagsAndSaysSo) {
  const TSourceAddress filter = User({3, 0});
  // These 300 bytes do not form a valid list. The call returns false and fills in the message, and
  // the flags end up cleared, so stock 4 does not keep a mark from an earlier filter.
  WriteFileBytes(SourceFileName(filter, false), std::string(300, 'x'));
  SetFiltered(*db_, 4, true);
  std::string error;
  EXPECT_FALSE(SetFilteredFlags(*db_, filter, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(FlaggedStocks().empty());
}

}  // namespace
}  // namespace quorin
