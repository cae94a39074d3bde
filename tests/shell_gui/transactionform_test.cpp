// The order entry strip offscreen: opened for a quoted stock, the boxes greying their
// prices, an unreadable price refused, and Sell handing a negative order on.
#include "shell/forms/_transactionform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "analysis/tradeevents.h"
#include "market_data/_fundamental.h"
#include "market_data/quotes.h"
#include "shell/updateprovider.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorin {
namespace {

// The strip's controls, found by their names.
struct TStrip {
  // The pointers belong to the form, so the strip must not outlive it. A name that is not found
  // leaves a null pointer; the tests assert StatusLabel before they use the strip.
  explicit TStrip(QWidget& form)
      : Symbol(form.findChild<QLineEdit*>("Symbol")),
        Shares(form.findChild<QLineEdit*>("Shares")),
        StopPrice(form.findChild<QLineEdit*>("StopPrice")),
        LimitPrice(form.findChild<QLineEdit*>("LimitPrice")),
        Stop(form.findChild<QCheckBox*>("Stop")),
        Limit(form.findChild<QCheckBox*>("Limit")),
        Buy(form.findChild<QPushButton*>("Buy")),
        Sell(form.findChild<QPushButton*>("Sell")),
        StatusLabel(form.findChild<QLabel*>("StatusLabel")) {}
  QLineEdit *Symbol, *Shares, *StopPrice, *LimitPrice;
  QCheckBox *Stop, *Limit;
  QPushButton *Buy, *Sell;
  QLabel* StatusLabel;
};

class TransactionFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals are saved before they are pointed at the fixture's own database and quotes,
    // which leaves later tests with what was there before.
    savedDb_ = StockDatabase;
    savedQuotes_ = QuotesBuffer;
    db_.reset(NewStockDatabase());
    db_->Symbols[0].Set("AAA");
    db_->Symbols[1].Set("IBM");
    // LastIndex is the highest index in use, not a count: two symbols, AAA at 0 and IBM at 1, give
    // 1.
    db_->LastIndex = 1;
    StockDatabase = db_.get();
    quotes_ = std::make_unique<TQuotesBuffer>();
    QuotesBuffer = quotes_.get();
    TQuoteRecord quote;
    ClearQuote(quote);
    quote.Valid = 1;
    quote.Last = 20.5f;
    TIntradayBuffer buffer;
    // Stock 1 alone gets a quote, 20.5. Stock 0 stays without one, which the second test needs for
    // its market order.
    quotes_->AddQuote(1, quote, buffer);
    // Orders end in this vector instead of going further, so a test can count them and check their
    // fields.
    OnOrderEntered.Bind(this, [this](std::uint16_t stock, std::int32_t shares, double limit, double stop) {
      orders.push_back({stock, shares, limit, stop});
    });
  }
  void TearDown() override {
    // The handler captures the fixture, and the form bound to OnTradeStock was a local of the test
    // body, so both events are unbound here. The globals are restored before the fixture's
    // database and quotes are destroyed.
    OnOrderEntered.Unbind();
    OnTradeStock.Unbind();
    StockDatabase = savedDb_;
    QuotesBuffer = savedQuotes_;
  }
  std::vector<TEnteredOrder> orders;

 private:
  std::unique_ptr<TStockDatabase> db_;
  std::unique_ptr<TQuotesBuffer> quotes_;
  TStockDatabase* savedDb_ = nullptr;
  TQuotesBuffer* savedQuotes_ = nullptr;
};

TEST_F(TransactionFormTest, TradeStockFillsTheStripAndSellEntersTheOrder) {
  Ttransactionform form;
  // Without this binding, raising OnTradeStock below would not reach the form.
  form.BindTradeStock();
  TStrip strip(form);
  TStrip* ui = &strip;
  ASSERT_NE(ui->StatusLabel, nullptr);
  EXPECT_EQ(form.size(), QSize(445, 80));
  EXPECT_FALSE(ui->Buy->isEnabled());
  // Stock 1 fills the strip from its quote: the last price 20.5 becomes a checked limit of
  // "20.50", with 100 shares and the stop left off.
  OnTradeStock.Raise(1);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(ui->Symbol->text(), "IBM");
  EXPECT_EQ(ui->Shares->text(), "100");
  EXPECT_TRUE(ui->Limit->isChecked());
  EXPECT_EQ(ui->LimitPrice->text(), "20.50");
  EXPECT_TRUE(ui->LimitPrice->isEnabled());
  EXPECT_FALSE(ui->StopPrice->isEnabled());
  EXPECT_TRUE(ui->Sell->isEnabled());

  // An unreadable price blocks both buttons with a message, and a click cannot slip through.
  ui->LimitPrice->setText("2O.5");
  // The price holds the letter O in place of a zero, so it does not parse as a number.
  EXPECT_FALSE(ui->Buy->isEnabled());
  EXPECT_EQ(ui->StatusLabel->text(), "The limit price \"2O.5\" is no price");
  // The handler is called directly because a disabled button ignores click(). It must check the
  // input itself and enter no order.
  form.SellClick();
  EXPECT_TRUE(orders.empty());
  ui->LimitPrice->setText("20.25");
  EXPECT_TRUE(ui->Buy->isEnabled());
  EXPECT_EQ(ui->StatusLabel->text(), "");

  ui->Stop->click();
  EXPECT_TRUE(ui->StopPrice->isEnabled());
  // A checked stop with no price yet blocks the order, until "19" is typed.
  EXPECT_FALSE(ui->Sell->isEnabled());
  ui->StopPrice->setText("19");
  ui->Sell->click();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].Stock, 1);
  // Selling is told by the sign: 100 shares in the box are handed on as -100.
  EXPECT_EQ(orders[0].Shares, -100);
  EXPECT_DOUBLE_EQ(orders[0].Limit, 20.25);
  EXPECT_DOUBLE_EQ(orders[0].Stop, 19);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TransactionFormTest, UncheckingEmptiesThePriceAndLowerCaseSymbolPasses) {
  Ttransactionform form;
  form.TradeStock(0);  // no quote: a market order
  TStrip strip(form);
  TStrip* ui = &strip;
  ASSERT_NE(ui->StatusLabel, nullptr);
  EXPECT_FALSE(ui->Limit->isChecked());
  ui->Limit->click();
  // Checking the limit leaves its price empty, as there is no quote to fill it from, so Buy is
  // blocked until a price is typed or the box is unchecked.
  EXPECT_FALSE(ui->Buy->isEnabled());
  ui->LimitPrice->setText("3");
  ui->Limit->click();
  // The typed 3 must go with the check mark, or an old price could return when the box is checked
  // again.
  EXPECT_EQ(ui->LimitPrice->text(), "");
  EXPECT_FALSE(ui->LimitPrice->isEnabled());
  ui->Symbol->setText(" ibm ");
  ui->Shares->setText("7");
  ui->Buy->click();
  ASSERT_EQ(orders.size(), 1u);
  // " ibm " must find IBM at index 1, so blanks around the symbol and its case do not count. The
  // order follows the typed symbol, not stock 0 the form was opened with.
  EXPECT_EQ(orders[0].Stock, 1);
  EXPECT_EQ(orders[0].Shares, 7);
  // A limit of 0 stands for no limit, since the box is unchecked.
  EXPECT_EQ(orders[0].Limit, 0);
}

}  // namespace
}  // namespace quorin
