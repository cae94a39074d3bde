/*
 * Drives the custom list and waste basket operators against a source tree on disk, with a scripted
 * dialog in place of a user. Each test builds nodes below a user address, calls one operator, then
 * compares the list files with the notifications collected in contents, added and deleted. Adding
 * stocks goes from the typed text through symbol lookup to the saved list and ends in one
 * announcement. Dropping on the waste basket moves a whole subtree and renumbers the siblings left
 * behind.
 */
#include "market_data/customlists.h"

#include <gtest/gtest.h>

#include "market_data/croutines.h"
#include "platform/dialogs.h"
#include "tests/market_data/sourcetree_fixture.h"

namespace quorin {
namespace {

using namespace test;
using V = std::vector<std::uint16_t>;

// Answers the input box with a fixed text, or cancels it.
class TypedDialogs : public TDialogs {
 public:
  // Each question is logged as caption, prompt and default joined by "|", so a test can check the
  // exact wording. On cancel the caller's text is left untouched.
  bool InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText,
                std::string& text) override {
    asked.push_back(caption + "|" + prompt + "|" + defaultText);
    if (cancel) return false;
    text = typed;
    return true;
  }
  int MessageBox(const std::string&, const std::string&, int) override { return mrOK; }
  std::string typed;
  bool cancel = false;
  std::vector<std::string> asked;
};

class CustomListsTest : public SourceTreeTest {
 protected:
  // The base setup has to run first, since the symbols and the portfolio are put into what it
  // prepares. AAPL becomes stock 3 and MSFT stock 7, the numbers the expected lists use.
  void SetUp() override {
    SourceTreeTest::SetUp();
    db_->Symbols[3].Set("AAPL");
    db_->Symbols[7].Set("MSFT");
    portfolio = Child(User({0}), "Tech");
  }
  TCustomListOperator op;
  TypedDialogs dialogs;
  TSourceAddress portfolio;
};

TEST_F(CustomListsTest, AddStocksTakesTheSymbolsTyped) {
  TScopedDialogs scoped(dialogs);
  const TSourceAddress list = Child(portfolio, "Mine", {}, true);
  // The input mixes lower case, a double blank and an unknown symbol. Blank and unknown parts are
  // skipped, and the rest keeps the order typed, hence 7 before 3.
  dialogs.typed = "msft  nosuch aapl";
  op.NewChild(list);
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Add Stocks|Symbols: (separated by spaces)|"});
  EXPECT_EQ(ReadList(list), (V{7, 3}));
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].Address, SourceToText(list));
  EXPECT_EQ(contents[0].Flags, 1);
  EXPECT_EQ(contents[0].Stocks, (V{7, 3}));

  // A symbol already listed changes nothing, but the list is saved and announced again.
  DeleteFileAt(SourceFileName(list, false));
  WriteList(list, {7, 3});
  dialogs.typed = "AAPL";
  op.NewChild(list);
  EXPECT_EQ(ReadList(list), (V{7, 3}));
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[1].Flags, 1);
  EXPECT_EQ(contents[1].Stocks, (V{7, 3}));
}

TEST_F(CustomListsTest, CancelledInputStillCreatesTheList) {
  TScopedDialogs scoped(dialogs);
  dialogs.cancel = true;
  const TSourceAddress list = Child(portfolio, "New");
  ASSERT_FALSE(FileExists(SourceFileName(list, false)));
  op.NewChild(list);
  EXPECT_TRUE(FileExists(SourceFileName(list, false)));
  EXPECT_EQ(ReadList(list), V{});
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].Flags, 1);
  // Without any dialogs installed the question counts as cancelled.
  SetDialogs(nullptr);
  op.NewChild(list);
  EXPECT_EQ(contents.size(), 2u);
}

TEST_F(CustomListsTest, DamagedListFileStopsAddStocks) {
  TScopedDialogs scoped(dialogs);
  dialogs.typed = "AAPL";
  const TSourceAddress list = Child(portfolio, "Bad");
  WriteFileBytes(SourceFileName(list, false), "not a list");
  // The exception must leave before anything is saved or announced. Treating the unreadable file
  // as an empty list would overwrite its content with the new symbol.
  EXPECT_THROW(op.NewChild(list), ECustomListError);
  EXPECT_EQ(ReadFileBytes(SourceFileName(list, false)), "not a list");
  EXPECT_TRUE(contents.empty());
}

TEST_F(CustomListsTest, ChildCaptionsAndIdleOperations) {
  const TSourceAddress node = Child(portfolio, "Lines");
  SaveLines(SourceFileName(node, false), {"first", "second"});
  struct Case {
    int index;
    std::string caption;
  };
  // The caption of child n is line n of the node's own file. The text starts as "stale" so that an
  // index outside the file is seen to clear it rather than leave it alone.
  for (const Case& c : std::vector<Case>{{0, "first"}, {1, "second"}, {2, ""}, {-1, ""}}) {
    SCOPED_TRACE(c.index);
    std::string caption = "stale";
    bool flag = true;
    op.GetChildCaption(node, c.index, caption, flag);
    EXPECT_EQ(caption, c.caption);
  }
  std::string caption = "stale";
  bool flag = false;
  op.GetChildCaption(User({0, 5}), 0, caption, flag);
  EXPECT_EQ(caption, "");

  EXPECT_EQ(op.GetState(node), 0);
  EXPECT_EQ(op.GetStatusText(), "");
  TSourceAddress active = node;
  op.GetActiveSource(active);
  EXPECT_TRUE(SameSource(active, node));
  // A snapshot of the files on disk; the calls that follow have to leave it as it is and send no
  // notification.
  const auto before = DynamicFiles();
  op.Drop(node, node);
  op.Start(node);
  op.Halt(node);
  op.ShowSource(node, 1);
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_TRUE(contents.empty() && added.empty() && deleted.empty());
}

TEST_F(CustomListsTest, WasteBasketMovesANodeWithItsSubtree) {
  // Portfolios now: 0,0 Tech, 0,1 .. 0,4; 0,2 has two lists.
  for (const char* name : {"P1", "P2", "P3", "P4"}) Child(User({0}), name, {1}, true);
  Child(User({0, 2}), "A", {5});
  Child(User({0, 2}), "B", {6});
  // Bin is node 3,0 and its child Existing takes 3,0,0, so the dropped portfolio has to arrive as
  // 3,0,1.
  const TSourceAddress target = Child(User({3}), "Bin");
  Child(target, "Existing");
  int changed = 0;
  // Starts as a non-null pointer, so the later check for null proves that the handler really
  // received a null sender.
  const void* sender = this;
  OnWasteBasketChanged.Bind(this, [&](const void* s) {
    ++changed;
    sender = s;
  });

  TWasteBasketOperator basket;
  basket.Drop(target, User({0, 2}));
  EXPECT_EQ(SourceChildCount(target), 2);
  const TSourceAddress moved = User({3, 0, 1});
  EXPECT_EQ(SourceCaption(moved), "P2");
  EXPECT_EQ(ReadList(User({3, 0, 1, 0})), V{5});
  EXPECT_EQ(ReadList(User({3, 0, 1, 1})), V{6});
  // Five portfolios less one leave four. P3 and P4 each move down one index to close the gap, and
  // the file of the former last index 4 must be gone.
  EXPECT_EQ(SourceChildCount(User({0})), 4);
  EXPECT_EQ(SourceCaption(User({0, 2})), "P3");
  EXPECT_EQ(SourceCaption(User({0, 3})), "P4");
  EXPECT_FALSE(FileExists(SourceFileName(User({0, 4}), false)));
  // Additions are announced parent first, so a receiver has the node before its children.
  // Deletions run the other way, children first and from the highest index down, so no announced
  // address has shifted by the time it is used.
  EXPECT_EQ(added, (std::vector<std::string>{"LOC1030001", "LOC103000100", "LOC103000101"}));
  EXPECT_EQ(deleted, (std::vector<std::string>{"LOC1000201", "LOC1000200", "LOC10002"}));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(sender, nullptr);

  // A move into the node's own subtree is refused and changes nothing.
  const auto before = DynamicFiles();
  // The target 3,0,1,0 is a child of the node being moved, so carrying out the move would place
  // the node inside itself.
  basket.Drop(User({3, 0, 1, 0}), User({3, 0, 1}));
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(basket.GetState(target), 0);
}

}  // namespace
}  // namespace quorin
