// The order entry's fields: validation, the order they make and the refusal of bad prices.
#include "analysis/orderentrylogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "analysis/tradeevents.h"
#include "market_data/_fundamental.h"
#include "market_data/quotes.h"

namespace quorin {
namespace {

// Swaps a three-symbol database and an empty quote buffer into the globals, and collects the
// orders announced through OnOrderEntered.
class OrderEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDb_ = StockDatabase;
    savedQuotes_ = QuotesBuffer;
    savedStock_ = OrderStock;
    db_.reset(NewStockDatabase());
    db_->Symbols[0].Set("AAA");
    db_->Symbols[1].Set("IBM");
    db_->Symbols[2].Set("QQQ");
    // This is the index of the last symbol, not the number of symbols.
    db_->LastIndex = 2;
    StockDatabase = db_.get();
    quotes_ = std::make_unique<TQuotesBuffer>();
    QuotesBuffer = quotes_.get();
    OnOrderEntered.Bind(this, [this](std::uint16_t stock, std::int32_t shares, double limit, double stop) {
      orders.push_back({stock, shares, limit, stop});
    });
  }
  void TearDown() override {
    OnOrderEntered.Unbind();
    // The globals point at objects this fixture owns, so they must be restored before its members
    // are destroyed.
    StockDatabase = savedDb_;
    QuotesBuffer = savedQuotes_;
    OrderStock = savedStock_;
  }
  // Gives a stock a valid last price. A stock without this call has no quote, and TradeStock then
  // leaves the limit off.
  void Quote(std::uint16_t stock, float last) {
    TQuoteRecord quote;
    ClearQuote(quote);
    quote.Valid = 1;
    quote.Last = last;
    TIntradayBuffer buffer;
    quotes_->AddQuote(stock, quote, buffer);
  }
  std::vector<TEnteredOrder> orders;
  TOrderEntry entry;

 private:
  std::unique_ptr<TStockDatabase> db_;
  std::unique_ptr<TQuotesBuffer> quotes_;
  TStockDatabase* savedDb_ = nullptr;
  TQuotesBuffer* savedQuotes_ = nullptr;
  std::uint16_t savedStock_ = 0;
};

TEST_F(OrderEntryTest, TradeStockWithQuoteSetsLimitAtLastPrice) {
  Quote(1, 12.125f);
  // A stop left from an earlier entry must not carry over: TradeStock clears both the box and its
  // text.
  entry.Fields.Stop = true;
  entry.Fields.StopPrice = "3";
  entry.TradeStock(1);
  EXPECT_EQ(entry.Fields.Symbol, "IBM");
  EXPECT_EQ(entry.Fields.Shares, "100");
  EXPECT_FALSE(entry.Fields.Stop);
  EXPECT_EQ(entry.Fields.StopPrice, "");
  EXPECT_TRUE(entry.Fields.Limit);
  // The limit text has two decimals, and 12.125, which a float holds exactly, is rounded up at the
  // tie.
  EXPECT_EQ(entry.Fields.LimitPrice, "12.13");
  EXPECT_TRUE(entry.Valid());
  EXPECT_EQ(OrderStock, 1);
}

TEST_F(OrderEntryTest, TradeStockWithoutQuoteIsAMarketOrder) {
  entry.TradeStock(2);
  EXPECT_EQ(entry.Fields.Symbol, "QQQ");
  EXPECT_FALSE(entry.Fields.Limit);
  EXPECT_EQ(entry.Fields.LimitPrice, "");
  ASSERT_TRUE(entry.Enter(false));
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].Stock, 2);
  EXPECT_EQ(orders[0].Shares, 100);
  // A price of 0 in the order means that no limit or stop was set.
  EXPECT_EQ(orders[0].Limit, 0);
  EXPECT_EQ(orders[0].Stop, 0);
}

TEST_F(OrderEntryTest, FieldsReachOrderEnteredWithTheirValues) {
  // The symbol is matched without regard to case or surrounding blanks, and the limit below may
  // use a comma as its decimal sign.
  entry.Fields.Symbol = "  ibm ";
  entry.Fields.Shares = "250";
  entry.Fields.Limit = true;
  entry.Fields.LimitPrice = "12,5";
  entry.Fields.Stop = true;
  entry.Fields.StopPrice = "11.25";
  ASSERT_TRUE(entry.Enter(true));
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].Stock, 1);
  // The order carries the side in the sign of its shares: Enter(true) sells, so 250 becomes -250.
  EXPECT_EQ(orders[0].Shares, -250);
  EXPECT_DOUBLE_EQ(orders[0].Limit, 12.5);
  EXPECT_DOUBLE_EQ(orders[0].Stop, 11.25);
  EXPECT_EQ(OrderStock, 1);
}

// The count must be positive as typed, and only the argument of Enter sets the sign. So "-100" is
// refused for both sides instead of a sell turning it into +100.
TEST_F(OrderEntryTest, TheButtonDecidesTheSide) {
  struct Case {
    const char* shares;
    bool sell;
    bool entered;
    std::int32_t orderShares;
  };
  const std::vector<Case> cases = {
      {"100", false, true, 100},  {"100", true, true, -100},
      {"-100", false, false, 0},  {"-100", true, false, 0},  // a negative count never flips the side
      {" 7 ", false, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shares) + (c.sell ? " sell" : " buy"));
    orders.clear();
    entry.Fields = {"IBM", c.shares, false, false, "", ""};
    EXPECT_EQ(entry.Enter(c.sell), c.entered);
    // Checked with ASSERT because orders[0] is read next, and a refused entry must leave the list
    // empty.
    ASSERT_EQ(orders.size(), c.entered ? 1u : 0u);
    if (c.entered) EXPECT_EQ(orders[0].Shares, c.orderShares);
  }
}

TEST_F(OrderEntryTest, InvalidEntriesAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    TOrderEntryFields fields;
    const char* message;
  };
  // The fields are symbol, shares, stop box, limit box, stop price and limit price, in that order.
  // The lowest int has no positive counterpart in 32 bits, so it must be refused by its sign and
  // not by negating it first. Prices must be readable as a whole: "12x" is not taken as 12.
  const std::vector<Case> cases = {
      {"unknown symbol", {"XYZ", "100", false, false, "", ""}, "Unknown symbol XYZ"},
      {"bad symbol", {"IB.M", "100", false, false, "", ""}, "Unknown symbol IB.M"},
      {"no symbol", {" ", "100", false, false, "", ""}, "Enter a symbol"},
      {"zero shares", {"IBM", "0", false, false, "", ""}, "Enter the number of shares"},
      {"text shares", {"IBM", "ten", false, false, "", ""}, "Enter the number of shares"},
      {"lowest int", {"IBM", "-2147483648", false, false, "", ""}, "The number of shares must be positive"},
      {"negative shares", {"IBM", "-100", false, false, "", ""}, "The number of shares must be positive"},
      {"empty limit", {"IBM", "100", false, true, "", ""}, "Enter a limit price"},
      {"unreadable limit", {"IBM", "100", false, true, "", "12x"}, "The limit price \"12x\" is no price"},
      {"zero limit", {"IBM", "100", false, true, "", "0"}, "The limit price must be above 0"},
      {"unreadable stop", {"IBM", "100", true, false, "1.2.3", ""}, "The stop price \"1.2.3\" is no price"},
      {"empty stop", {"IBM", "100", true, false, "", ""}, "Enter a stop price"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entry.Fields = c.fields;
    EXPECT_FALSE(entry.Validate());
    EXPECT_EQ(entry.Message(), c.message);
    // Both sides are tried, since neither button may let an invalid entry through.
    EXPECT_FALSE(entry.Enter(false));
    EXPECT_FALSE(entry.Enter(true));
  }
  EXPECT_TRUE(orders.empty());
}

TEST_F(OrderEntryTest, CheckingLimitWithoutPriceBlocksUntilUncheckedOrTyped) {
  entry.Fields = {"AAA", "100", false, false, "", ""};
  EXPECT_TRUE(entry.Validate());
  entry.SetLimit(true);
  // SetLimit is followed by Valid alone, so it has to redo the check itself. After a direct write
  // to Fields the test calls Validate to bring the result up to date.
  EXPECT_FALSE(entry.Valid());
  entry.Fields.LimitPrice = "4.5";
  EXPECT_TRUE(entry.Validate());
  entry.SetLimit(false);
  EXPECT_TRUE(entry.Valid());
  // Clearing the box also removes the typed 4.5, so checking it again would need a new price.
  EXPECT_EQ(entry.Fields.LimitPrice, "");
  // An unchecked box's leftover text never reaches the order.
  entry.Fields.StopPrice = "junk";
  ASSERT_TRUE(entry.Enter(false));
  // The stop box is off, so "junk" is neither parsed nor a reason to refuse, and the order gets a
  // stop of 0.
  EXPECT_EQ(orders.back().Stop, 0);
}

}  // namespace
}  // namespace quorin
