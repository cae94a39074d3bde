/*
 * Checks how one stock's trades are kept as text lines, gathered in a history and summed into a
 * portfolio position. Plain tests cover the conversion, the counting and the cost rules in memory;
 * the fixture adds a temporary folder, a small stock database and a portfolio for what goes
 * through files. A history takes its file name from its stock's symbol, so the database must be in
 * place before a load or save. Adding a trade through the stock's history also updates the
 * process-wide portfolio, which is why the fixture restores it.
 */
#include "analysis/transactions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Execution time comes before order time here, the reverse of the text form, so that tests can
// leave out the order time.
TTransactionItem Item(int shares, double price, double exec = 0, double order = 0) {
  TTransactionItem item;
  item.OrderTime = order;
  item.ExecTime = exec;
  item.Shares = shares;
  item.Price = price;
  item.State = tsExecuted;
  return item;
}

// Goes through AddTransaction, so Count and Items stay in step.
TTransactionHistory History(const std::vector<TTransactionItem>& items) {
  TTransactionHistory h;
  for (const auto& item : items) AddTransaction(h, item);
  return h;
}

// A program root with a transactions folder, a stock database of a few symbols and an empty
// paper-trading portfolio; the process-wide values come back afterwards.
class TransactionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    savedDatabase_ = StockDatabase;
    savedPortfolio_ = Portfolio;
    Paths.Transactions = dir_.Path() + "Transactions/";
    database_.reset(NewStockDatabase());
    // Index 2 is a symbol that cannot serve as a file name, and index 3 has a dot that must still
    // be accepted. LastIndex includes the last symbol, so 4 and above are unknown stocks.
    const char* symbols[] = {"IBM", "MSFT", "../x", "BRK.B"};
    for (int i = 0; i < 4; ++i) database_->Symbols[i].Set(symbols[i]);
    database_->LastIndex = 3;
    StockDatabase = database_.get();
    Portfolio = &portfolio_;
  }
  void TearDown() override {
    Paths = savedPaths_;
    StockDatabase = savedDatabase_;
    Portfolio = savedPortfolio_;
  }

  test::TempDir dir_;
  std::unique_ptr<TStockDatabase> database_;
  TStockPortfolio portfolio_;
  TPaths savedPaths_;
  TStockDatabase* savedDatabase_ = nullptr;
  TStockPortfolio* savedPortfolio_ = nullptr;
};

TEST(TransactionItemText, WriteAndRead) {
  struct Case {
    TTransactionItem item;
    const char* text;
  };
  TTransactionItem canceled = Item(-250, 0, 45644.5, 45644.25);
  canceled.State = tsCanceled;
  // Times are written with 15 significant digits, so 45644.395844907405 loses its tail and is
  // compared with a tolerance below, while price and shares must come back exactly. The small
  // price must be written out in full, not as an exponent.
  const std::vector<Case> cases = {
      {Item(100, 10.1, 45644.395844907405, 45644.39), "45644.39;45644.3958449074;10.1;100;2"},
      {canceled, "45644.25;45644.5;0;-250;1"},
      {Item(0, 0.000001), "0;0;0.000001;0;2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ItemToText(c.item), c.text);
    const TTransactionItem back = TextToItem(c.text);
    // Packed fields are compared as values: a reference to one would be misaligned.
    EXPECT_NEAR(double{back.OrderTime}, double{c.item.OrderTime}, 1e-9);
    EXPECT_NEAR(double{back.ExecTime}, double{c.item.ExecTime}, 1e-9);
    EXPECT_EQ(double{back.Price}, double{c.item.Price});
    EXPECT_EQ(std::int32_t{back.Shares}, std::int32_t{c.item.Shares});
    EXPECT_EQ(int{back.State}, int{c.item.State});
  }
}

TEST(TransactionItemText, DamagedTextIsAnError) {
  // In order: no text, a field missing, a price that is no number, a fraction of a share, shares
  // beyond 32 bits, a state above 255, a negative state, and a decimal comma.
  for (const char* text : {"", "1;2;3;4", "1;2;x;4;2", "1;2;3;4.5;2", "1;2;3;99999999999;2", "1;2;3;4;256",
                           "1;2;3;4;-1", "1,5;2;3;4;2"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(TextToItem(text), EConvertError);
  }
  EXPECT_EQ(std::int32_t{TextToItem("1;2;3;4;2;more").Shares}, 4) << "fields past the fifth are ignored";
}

TEST(TransactionHistory, AddGetClear) {
  TTransactionHistory h;
  AddTransaction(h, Item(100, 10));
  AddTransaction(h, Item(-50, 11));
  EXPECT_EQ(h.Count, 2);
  EXPECT_EQ(std::int32_t{GetTransaction(h, 1).Shares}, -50);
  EXPECT_THROW(GetTransaction(h, 2), std::out_of_range);
  ClearTransactions(h);
  EXPECT_EQ(h.Count, 0);
  EXPECT_TRUE(h.Items.empty());
}

TEST(TransactionHistory, CountStopsAt65535) {
  TTransactionHistory h;
  // Filled directly, since only the step past the limit matters. Items and Count are set together
  // because AddTransaction must leave both unchanged when it throws.
  h.Items.resize(MaxTransactions);
  h.Count = MaxTransactions;
  EXPECT_THROW(AddTransaction(h, Item(1, 1)), ETransactionError);
  EXPECT_EQ(h.Count, MaxTransactions) << "a full history keeps its count rather than wrapping to 0";
  EXPECT_EQ(h.Items.size(), static_cast<std::size_t>(MaxTransactions));
}

TEST(TransactionPosition, CostRestartsWhereThePositionTurns) {
  struct Case {
    const char* name;
    std::vector<TTransactionItem> items;
    int shares;
    double cost;
  };
  // Cost is the sum of shares x price since the position last reached zero or changed sign. In the
  // flip to short, 100 - 300 leaves -200, so the cost restarts at -200 x 12 = -2400 and the last
  // 10 x 11 brings it to -2290. A turn on the last item does not restart it: 1000 - 1200 = -200
  // remains as the result of the closed trade.
  const std::vector<Case> cases = {
      {"two buys", {Item(100, 10), Item(100, 12)}, 200, 2200},
      {"closed by the last sale", {Item(100, 10), Item(-100, 12)}, 0, -200},
      {"flat, then bought again", {Item(100, 10), Item(-100, 12), Item(50, 11)}, 50, 550},
      {"sale flips to short", {Item(100, 10), Item(-300, 12), Item(10, 11)}, -190, -2290},
      {"one item", {Item(-40, 5)}, -40, -200},
      {"empty", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPortfolioPosition p = UpdatePosition(7, History(c.items));
    EXPECT_EQ(p.Stock, 7);
    EXPECT_EQ(p.Shares, c.shares);
    EXPECT_DOUBLE_EQ(p.Cost, c.cost);
    // The trade count covers the whole history, including trades from before the cost restarted.
    EXPECT_EQ(p.TradeCount, static_cast<int>(c.items.size()));
  }
  const TPortfolioPosition dated = UpdatePosition(1, History({Item(10, 1, 45000.5), Item(10, 1, 45001.25)}));
  EXPECT_EQ(dated.Date, 45001.25) << "the date of the last execution";
}

TEST_F(TransactionsTest, FileRoundTrip) {
  TStockTransactionHistory h;
  // Setting the field only selects the stock. SetHistoryStock, used for the second object, also
  // loads the file.
  h.Stock = 0;
  ASSERT_EQ(h.HistoryFileName(), Paths.Transactions + "IBM");
  AddTransaction(h.History, Item(100, 10.25, 45644.5, 45644.4));
  AddTransaction(h.History, Item(-60, 11.5, 45645.5, 45645.4));
  h.SaveHistory();
  EXPECT_EQ(test::ReadFileBytes(Paths.Transactions + "IBM"),
            "45644.4;45644.5;10.25;100;2\r\n45645.4;45645.5;11.5;-60;2\r\n");

  TStockTransactionHistory back;
  back.SetHistoryStock(0);
  ASSERT_EQ(back.History.Count, 2);
  EXPECT_EQ(ItemToText(GetTransaction(back.History, 0)), ItemToText(GetTransaction(h.History, 0)));
  EXPECT_EQ(ItemToText(GetTransaction(back.History, 1)), ItemToText(GetTransaction(h.History, 1)));
}

TEST_F(TransactionsTest, MissingFileLoadsEmptyAndEmptyHistorySavesEmptyFile) {
  TStockTransactionHistory h;
  AddTransaction(h.History, Item(1, 1));
  // Choosing a stock replaces what was in memory even when its file is missing, so the item added
  // before must not be carried over to the new stock.
  h.SetHistoryStock(1);
  EXPECT_EQ(h.Stock, 1);
  EXPECT_EQ(h.History.Count, 0);
  h.SaveHistory();
  EXPECT_TRUE(FileExists(Paths.Transactions + "MSFT"));
  EXPECT_EQ(test::ReadFileBytes(Paths.Transactions + "MSFT"), "");
}

TEST_F(TransactionsTest, DamagedFileIsAnErrorAndLeavesHistoryAndFile) {
  const std::string file = Paths.Transactions + "IBM";
  const std::string damaged = "45644.4;45644.5;10.25;100;2\r\n45645.4;45645.5;eleven;-60;2\r\n";
  test::WriteFileBytes(file, damaged);
  TStockTransactionHistory h;
  AddTransaction(h.History, Item(5, 5));
  h.Stock = 0;
  try {
    h.LoadHistory();
    FAIL() << "a damaged line must not load";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(h.History.Count, 1) << "the history in memory is kept";
  EXPECT_EQ(test::ReadFileBytes(file), damaged);

  test::WriteFileBytes(file, "45644.4;45644.5;10.25;100;2\r\n\r\n");
  h.LoadHistory();
  EXPECT_EQ(h.History.Count, 1) << "a blank line holds no transaction";
}

TEST_F(TransactionsTest, UnsafeSymbolNamesNoFile) {
  TStockTransactionHistory h;
  // The name would lead out of the transactions folder, so it gives an empty file name, and both
  // load and save throw instead of using it.
  h.Stock = 2;  // "../x"
  EXPECT_EQ(h.HistoryFileName(), "");
  EXPECT_THROW(h.LoadHistory(), ETransactionError);
  EXPECT_THROW(h.SaveHistory(), ETransactionError);
  h.Stock = 9;  // not in the database
  EXPECT_EQ(h.HistoryFileName(), "");
  h.Stock = 3;
  EXPECT_EQ(h.HistoryFileName(), Paths.Transactions + "BRK.B");
}

TEST_F(TransactionsTest, AddStockTransactionSetsThePortfolioPosition) {
  TStockTransactionHistory h;
  h.SetHistoryStock(1);
  h.AddStockTransaction(Item(100, 10, 45644.5));
  h.AddStockTransaction(Item(-300, 12, 45645.5));
  TPortfolioPosition p = portfolio_.GetPosition(1);
  EXPECT_EQ(p.Shares, -200);
  EXPECT_DOUBLE_EQ(p.Cost, -2600) << "the last item never restarts the cost";
  EXPECT_EQ(p.Date, 45645.5);
  // The sale to -200 is no longer the last item, so the cost now restarts there: -200 x 12 + 200 x
  // 11 = -200. Before this trade it was 100 x 10 - 300 x 12 = -2600.
  h.AddStockTransaction(Item(200, 11, 45646.5));
  p = portfolio_.GetPosition(1);
  EXPECT_EQ(p.Shares, 0);
  EXPECT_DOUBLE_EQ(p.Cost, -200) << "closed by the last item: the cost keeps the realized result";
  // Three trades update one position, which stays in the portfolio even with no shares left.
  EXPECT_EQ(portfolio_.Count(), 1);
}

}  // namespace
}  // namespace quorin
