/*
 * Checks the decisions behind the source explorer without opening a window: which rows and list
 * items a node gets, which drops, renames and default actions apply, and what is stored between
 * sessions. The fixture supplies a small source tree and recording operators. Nodes are named by
 * addresses made of child indices, so {0, 1, 0} is the first child of the second child of root 0.
 * Drops end either in an operator's call log or in the recorded tree events, and the tests look at
 * both.
 */
#include "shell/explorerlogic.h"

#include <gtest/gtest.h>

#include <functional>

#include "market_data/SourceProvider.h"
#include "market_data/settings.h"
#include "shell/quickactions.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin {
namespace {

using namespace test;
using V = std::vector<std::uint16_t>;
using S = std::vector<std::string>;

// "caption(image)[+]{children}" for a row list: compact enough to compare a whole tree.
std::string Dump(const std::vector<TExplorerRow>& rows) {
  // Calls itself for the children, so nesting shows as nested braces; the "+" of a row to be
  // expanded stands before them.
  std::string s;
  for (const TExplorerRow& r : rows) {
    if (!s.empty()) s += ",";
    s += r.Caption + "(" + IntToStr(r.Image) + ")" + (r.Expand ? "+" : "");
    if (!r.Children.empty()) s += "{" + Dump(r.Children) + "}";
  }
  return s;
}

class ExplorerLogicTest : public ExplorerTreeTest {};

TEST_F(ExplorerLogicTest, RowsOfEachRoot) {
  // A name written over a fixed node's caption comes back as its kind's caption.
  SetSourceCaption(User({1, 0}), "renamed by hand", false);
  struct Case {
    int root;
    const char* rows;
  };
  // Stock lists appear as leaves although they hold stocks, while the two lines in the data file
  // of "Criteria" do become rows. Root 9 does not exist and gives no rows.
  const std::vector<Case> cases = {
      {0, "Tech(11){Chips(0),Soft(0)},Energy(11){Oil(0)}"},
      {1, "Scans(15)+{Breakout(1){Files(11),Criteria(5){line 0(5),line 1(5)}}},Queue(14)"},
      {2, "Basic Filter Configurations(21){Mine(2){Included Sectors, Industries & Indices(6),"
          "Filter Settings(22),Filtered Database(0)}},Download Queue(14)"},
      {3, "Price Events(19),Chart Events(7),Event Log(4)"},
      {9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(Dump(BuildExplorerRows(c.root)), c.rows);
  }
  // Read after the rows were built: the stored caption is right again, not just the text in the
  // row.
  EXPECT_EQ(SourceCaption(User({1, 0})), "Scans");
  EXPECT_EQ(SourceCaption(User({1, 0, 0, 1})), "Criteria");
  const auto rows = BuildExplorerRows(0);
  // A row carries the address of its node, so a click can be resolved without counting rows.
  EXPECT_TRUE(SameSource(rows[0].Children[1].Address, User({0, 0, 1})));
}

// A tree path is the address without its root index, so {0, 1, 0} becomes {1, 0}. A root itself
// and an address that cannot exist both give an empty path.
TEST_F(ExplorerLogicTest, TreePathsAndNewRows) {
  EXPECT_EQ(ExplorerTreePath(User({0, 1, 0})), (std::vector<int>{1, 0}));
  EXPECT_TRUE(ExplorerTreePath(User({0})).empty());
  EXPECT_TRUE(ExplorerTreePath(User({3, 7})).empty()) << "no child kind 7 under the alerts";
  const TExplorerRow scan = MakeExplorerRow(User({1, 0, 0}));
  EXPECT_EQ(scan.Caption, "Breakout");
  // A single new row brings its direct children only; the two lines below "Criteria" are absent
  // here, unlike in the rows of a whole root.
  EXPECT_EQ(Dump(scan.Children), "Files(11),Criteria(5)");
  EXPECT_EQ(MakeExplorerRow(User({1, 0, 0, 1, 1})).Caption, "line 1");
  EXPECT_EQ(MakeExplorerRow(User({0, 0, 0, 1})).Image, -1) << "stocks have no row";
}

// Deleting {0, 1} moves its later siblings up by one, so a stored address must lose one at that
// level or it would point to the wrong node. {0, 2, 4, 1} becomes {0, 1, 4, 1}: deeper indices
// stay. Earlier siblings, other parents and shorter addresses are untouched.
TEST_F(ExplorerLogicTest, AddressCopiesFollowADeletion) {
  const TSourceAddress deleted = User({0, 1});
  struct Case {
    TSourceAddress before, after;
    bool changed;
  };
  const std::vector<Case> cases = {
      {User({0, 2}), User({0, 1}), true},
      {User({0, 2, 4, 1}), User({0, 1, 4, 1}), true},  // below a later sibling too
      {User({0, 0}), User({0, 0}), false},
      {User({0, 0, 3}), User({0, 0, 3}), false},
      {User({1, 2}), User({1, 2}), false},
      {User({0}), User({0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SourceToText(c.before));
    TSourceAddress a = c.before;
    EXPECT_EQ(ShiftAddressAfterDeletion(a, deleted), c.changed);
    EXPECT_TRUE(SameSource(a, c.after));
  }
}

TEST_F(ExplorerLogicTest, ListContentsOfANode) {
  EXPECT_EQ(ExplorerListContents(User({0, 0, 0})), TListContents::Stocks);
  EXPECT_EQ(ExplorerListContents(User({1, 0, 0, 1})), TListContents::Lines);
  EXPECT_EQ(ExplorerListContents(User({0, 0})), TListContents::None);
  EXPECT_EQ(ExplorerListContents(User({1, 0, 0, 0})), TListContents::None);

  const auto lines = ExplorerLineItems(User({1, 0, 0, 1}));
  ASSERT_EQ(lines.size(), 2u);
  // The operator answers "item" here and "line" in the tree for the same entry; the flag passed to
  // GetChildCaption makes the difference.
  EXPECT_EQ(lines[1].Caption, "item 1");
  EXPECT_EQ(lines[1].Image, SourceKinds[4].Image);

  TWordList stocks;
  for (std::uint16_t s : {3, 1}) stocks.Add(s);
  auto items = ExplorerStockItems(stocks);
  ASSERT_EQ(items.size(), 2u);
  // A freshly built list keeps the order of the stocks; sorting happens when a change is applied.
  EXPECT_EQ(items[0].Caption, "S3");
  EXPECT_EQ(items[0].Stock, 3);

  // Stock 3 is already shown and is not added twice. The order is that of the captions as text,
  // which puts S12 before S3.
  ApplyContentsChange(items, cfAdded, *MakeList({12, 3}));
  S captions;
  for (const auto& i : items) captions.push_back(i.Caption);
  EXPECT_EQ(captions, (S{"S1", "S12", "S3"})) << "added once, sorted";
  // Stock 7 is not in the list and is ignored, so only S1 goes.
  ApplyContentsChange(items, cfRemoved, *MakeList({1, 7}));
  EXPECT_EQ(items.size(), 2u);
  // Replace empties the list, and the stock passed along is not put in, even with the added flag
  // set.
  ApplyContentsChange(items, cfReplace | cfAdded, *MakeList({1}));
  EXPECT_TRUE(items.empty());
}

// The text is empty except at every 50th entry, counted from 0, so the caller can test for empty
// and skip the update.
TEST_F(ExplorerLogicTest, FillProgressAndCountTexts) {
  S shown;
  for (int i = 0; i < 120; ++i)
    if (!FillProgressText(i, 120).empty()) shown.push_back(FillProgressText(i, 120));
  EXPECT_EQ(shown, (S{"0 of 120", "50 of 120", "100 of 120"}));
  EXPECT_EQ(CountText(120, 0), "120 Object(s)");
  EXPECT_EQ(CountText(120, 3), "120 Object(s) (3 Selected)");
}

// Items 0 and 1 form the pair for a scan, 2 and 3 the pair for a filter. Which one shows depends
// on GetState: the recording operator reports busy for sources in Running, and that switches 0 to
// 1 and 2 to 3.
TEST_F(ExplorerLogicTest, QuickBarShowsOneItemOfEachPair) {
  const TSourceAddress scan = User({1, 0, 0});
  const TSourceAddress filter = User({2, 0, 0});
  EXPECT_EQ(QuickBarItems(scan), std::vector<int>{0});
  EXPECT_EQ(QuickBarItems(filter), std::vector<int>{2});
  Op(TOperatorKind::Scan).Running = {scan};
  Op(TOperatorKind::SetData).Running = {filter};
  EXPECT_EQ(QuickBarItems(scan), std::vector<int>{1});
  EXPECT_EQ(QuickBarItems(filter), std::vector<int>{3});
  EXPECT_TRUE(QuickBarItems(User({0, 0})).empty());
  EXPECT_EQ(QuickBarWidth(1), 70);
}

// A result of -1 means that a double click runs nothing by default. The numbers in the first
// column are indices into SourceKinds.
TEST_F(ExplorerLogicTest, DefaultActionOfADoubleClick) {
  struct Case {
    int kind;
    int action;
  };
  const std::vector<Case> cases = {
      {20, qaVisChart},       // a stock opens its chart
      {26, -1},               // first action "Remove"
      {29, -1},               // the streamer's start action
      {34, qaDbDesign},
      {6, -1},                // has child kinds
      {38, qaTrnsCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(DefaultNodeAction(SourceKinds[static_cast<std::size_t>(c.kind)]), c.action);
  }
}

// The order of the arguments is dragged, then target. Operator hands the drop to the target's
// operator, Transfer changes the tree or its lists, and Refused does nothing. A list is accepted
// by a scan, but a portfolio holding lists is not.
TEST_F(ExplorerLogicTest, WhichDropsTheExplorerTakes) {
  const TSourceAddress scan = User({1, 0, 0});
  struct Case {
    const char* name;
    TSourceAddress dragged, target;
    TExplorerDrop drop;
  };
  const std::vector<Case> cases = {
      {"stock list onto a scan: the scan operator", User({0, 0, 0}), scan, TExplorerDrop::Operator},
      {"index list onto a scan", Addr(ssBuiltIn, {2}), scan, TExplorerDrop::Operator},
      {"database onto a scan", Addr(ssDatabase, {0}), scan, TExplorerDrop::Operator},
      {"portfolio onto a scan", User({0, 0}), scan, TExplorerDrop::Refused},
      {"stock list onto another list", User({0, 0, 0}), User({0, 1, 0}), TExplorerDrop::Transfer},
      {"stock list onto itself", User({0, 0, 0}), User({0, 0, 0}), TExplorerDrop::Refused},
      {"portfolio onto itself", User({0, 0}), User({0, 0}), TExplorerDrop::Refused},
      {"portfolio onto Portfolios", User({0, 1}), User({0}), TExplorerDrop::Transfer},
      {"stock onto another list", User({0, 0, 0, 1}), User({0, 1, 0}), TExplorerDrop::Transfer},
      {"condition onto criteria", User({1, 0, 0, 1, 0}), User({1, 0, 0, 1}), TExplorerDrop::Transfer},
      {"stock list onto criteria", User({0, 0, 0}), User({1, 0, 0, 1}), TExplorerDrop::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExplorerDropKind(c.dragged, c.target), c.drop);
    // The yes-or-no answer must agree with the drop kind for every pair, or a drop could be
    // offered and then refused.
    EXPECT_EQ(ExplorerDropAllowed(c.dragged, c.target), c.drop != TExplorerDrop::Refused);
  }
}

TEST_F(ExplorerLogicTest, PerformedDropsReachTheOperatorOrTheTree) {
  EXPECT_TRUE(ExplorerPerformDrop(User({0, 0, 0}), User({1, 0, 0})));
  // The log names the target first. In the text form, the leading 1 is followed by two digits for
  // each level, so {1, 0, 0} reads 1 01 00 00.
  EXPECT_EQ(calls, S{"Scan:Drop LOC1010000 LOC1000000"});
  EXPECT_TRUE(added.empty());

  // A stock selected in the list and dragged onto a custom list adds the stock there.
  SharedSources.DragSource = User({0, 0, 0});
  // The source has three stocks, but only those in DragList travel: the target receives stock 2
  // alone.
  SharedSources.DragList = *MakeList({2});
  SharedSources.DragList.Origin = -2;
  EXPECT_TRUE(ExplorerPerformDrop(SharedSources.DragSource, User({0, 1, 0})));
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].Address, "LOC1000100");
  EXPECT_EQ(contents[0].Stocks, V{2});

  // The files are compared as well, because a refused drop must return false and also leave
  // nothing changed on disk.
  const auto before = DynamicFiles();
  EXPECT_FALSE(ExplorerPerformDrop(User({0, 0}), User({0, 0})));
  EXPECT_EQ(DynamicFiles(), before);
}

// Only nodes the user named can be renamed. Fixed nodes, roots, built-in lists and lines of a data
// file refuse, and their caption must stay as it was.
TEST_F(ExplorerLogicTest, RenamingInPlace) {
  struct Case {
    const char* name;
    TSourceAddress at;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"portfolio", User({0, 0}), true},
      {"stock list", User({0, 0, 1}), true},
      {"scan", User({1, 0, 0}), true},
      {"fixed Scans node", User({1, 0}), false},
      {"Files of a scan", User({1, 0, 0, 0}), false},
      {"a condition line", User({1, 0, 0, 1, 0}), false},
      {"a root", User({0}), false},
      {"an index list", Addr(ssBuiltIn, {1}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the attempt, so a refused rename can be compared with the caption that was
    // there.
    const std::string before = SourceCaption(c.at);
    EXPECT_EQ(RenameExplorerNode(c.at, "New name"), c.allowed);
    EXPECT_EQ(SourceCaption(c.at), c.allowed ? "New name" : before);
  }
}

TEST_F(ExplorerLogicTest, ExpandedNodesAndWindowTextRoundTrip) {
  EXPECT_TRUE(LoadExpandedNodes(0).empty()) << "no file yet";
  // The file is named after the root's number and holds one address per line.
  SaveExpandedNodes(0, {User({0, 0}), User({0, 1})});
  EXPECT_EQ(ReadFileBytes(Paths.Environment + "0"), "&LOC10000$&0$&$\r\n&LOC10001$&0$&$\r\n");
  auto back = LoadExpandedNodes(0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(SameSource(back[1], User({0, 1})));
  // An empty set still overwrites the file; otherwise the nodes of the previous save would open
  // again.
  SaveExpandedNodes(0, {});
  EXPECT_TRUE(LoadExpandedNodes(0).empty()) << "collapsed at shutdown stays collapsed";

  WriteFileBytes(Paths.Environment + "2", "&LOC10200$&0$&$\r\n&LOC10201$&zero$&$\r\n");
  // Reading stops at the line whose second field is not a number, but keeps what came before it.
  back = LoadExpandedNodes(2);
  ASSERT_EQ(back.size(), 1u) << "the entries before a damaged line";
  EXPECT_TRUE(SameSource(back[0], User({2, 0})));

  // Moving the pointer out leaves WindowsIni null, so the next line checks that loading without an
  // ini file gives an empty text. The saved object is put back at the end of the test.
  std::unique_ptr<TIniFile> saved = std::move(WindowsIni);
  EXPECT_EQ(LoadExplorerWindowText(2), "");
  WindowsIni = std::make_unique<TIniFile>(Paths.Environment + "windows");
  SaveExplorerWindowText(2, "10,20,300,200");
  EXPECT_EQ(LoadExplorerWindowText(2), "10,20,300,200");
  // Read straight from disk while the ini object is still open, so the save must already have been
  // written out. The root's number is part of the section name.
  EXPECT_NE(ReadFileBytes(Paths.Environment + "windows").find("[Active Source2]"), std::string::npos);
  WindowsIni = std::move(saved);
}

}  // namespace
}  // namespace quorin
