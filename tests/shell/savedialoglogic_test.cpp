/*
 * Checks saving the stocks of an open table as a new list: when the command is offered, what a
 * save creates and which requests are refused. TSaveAsState first has to remember a table by its
 * slot in SymbolLists; Save then creates the list under a portfolio, fills it, and binds the table
 * to it.
 */
#include "shell/savedialoglogic.h"

#include <gtest/gtest.h>

#include "market_data/_tslist.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin {
namespace {

using namespace test;
using V = std::vector<std::uint16_t>;

class SaveDialogLogicTest : public ExplorerTreeTest {
 protected:
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    savedFilter_ = SymbolListFormulaFilter;
    // Tables are created with no formula filter set; the earlier one returns in TearDown after
    // they are freed.
    SymbolListFormulaFilter = nullptr;
    CreateSymbolLists();
    // The slot exists only after CreateSymbolLists; the tests pass the same number 3 to Remember.
    table = SymbolLists[3];
    table->Bind(3, User({0, 0, 0}), true, false, -1);  // "Chips" [1, 2, 3]
    table->Name = "Tech: Chips";
  }
  void TearDown() override {
    FreeSymbolLists();
    SymbolListFormulaFilter = savedFilter_;
    ExplorerTreeTest::TearDown();
  }
  tslist* table = nullptr;

 private:
  TFormulaFilter savedFilter_;
};

TEST_F(SaveDialogLogicTest, SaveIsOfferedForAListPortfolioAndAName) {
  struct Case {
    const char* what;
    TSourceAddress target;
    const char* name;
    bool enabled;
  };
  // Only a list portfolio combined with a non-empty name enables the command; the rows spoil one
  // condition at a time.
  const std::vector<Case> cases = {
      {"portfolio and name", User({0, 1}), "Picks", true},
      {"portfolio, name cleared", User({0, 1}), "", false},
      {"the Portfolios root", User({0}), "Picks", false},
      {"a stock list", User({0, 0, 0}), "Picks", false},
      {"no node chosen", ClearedSource(), "Picks", false},
      {"an index list", Addr(ssBuiltIn, {1}), "Picks", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SaveAsEnabled(c.target, c.name), c.enabled);
  }
}

TEST_F(SaveDialogLogicTest, SavingMakesANewListAndMovesTheTableOntoIt) {
  TSaveAsState state;
  std::vector<std::string> shown;
  state.Hooks.ListShown = [&](const TSourceAddress& a) { shown.push_back(SourceToText(a)); };
  ASSERT_TRUE(state.Remember(3));
  EXPECT_EQ(state.ListName(), "Tech: Chips");
  TSourceAddress created;
  ASSERT_TRUE(state.Save(User({0, 1}), "Picks", &created));
  // "Energy" has one list already, so the new one lands at position 1.
  EXPECT_TRUE(SameSource(created, User({0, 1, 1})));
  EXPECT_EQ(SourceCaption(created), "Picks");
  EXPECT_EQ(ReadList(created), (V{1, 2, 3}));
  EXPECT_EQ(added, std::vector<std::string>{"LOC1000101"});
  EXPECT_EQ(shown, std::vector<std::string>{"LOC1000101"});
  EXPECT_TRUE(SameSource(table->Source, created));
  EXPECT_EQ(table->Name, "Picks");
  EXPECT_FALSE(table->Filtered);

  // A later change of the old list no longer reaches the table.
  WriteList(User({0, 0, 0}), {9});
  // Refill reads from the table's source. That is now "Picks", so the 9 written to "Chips" must
  // not show up.
  table->Refill("");
  EXPECT_EQ(table->Stocks().Items, (V{1, 2, 3}));
}

TEST_F(SaveDialogLogicTest, RefusedSavesWriteNothing) {
  TSaveAsState state;
  // Numbers outside the table slots are refused and leave nothing remembered, which is why the
  // first Save below fails even with a good target and name.
  EXPECT_FALSE(state.Remember(21));
  EXPECT_FALSE(state.Remember(-1));
  const auto before = DynamicFiles();
  EXPECT_FALSE(state.Save(User({0, 1}), "Picks")) << "nothing remembered";
  ASSERT_TRUE(state.Remember(3));
  EXPECT_FALSE(state.Save(User({0, 0, 0}), "Picks"));
  EXPECT_FALSE(state.Save(User({0, 1}), ""));
  // Comparing the files shows that a refused save does not leave a half-made node behind.
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_TRUE(SameSource(table->Source, User({0, 0, 0})));
}

}  // namespace
}  // namespace quorin
