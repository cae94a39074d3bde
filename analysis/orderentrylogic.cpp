#include "analysis/orderentrylogic.h"

#include <limits>

#include "analysis/tradeevents.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/pricetext.h"
#include "market_data/quotes.h"

namespace quorin {

std::uint16_t OrderStock = 0;

namespace {

// A checked price box must hold a readable price other than 0; an unreadable text must not
// pass as "no price" (it would turn a limit order into a market order).
bool CheckPrice(bool checked, const std::string& text, const char* name, std::string& message) {
  if (!checked) return true;
  TPriceTextStatus status;
  double value = ParsePriceText(text, status);
  if (status == TPriceTextStatus::Empty) {
    message = std::string("Enter a ") + name + " price";
    return false;
  }
  if (status == TPriceTextStatus::Unreadable) {
    message = std::string("The ") + name + " price \"" + Trim(text) + "\" is no price";
    return false;
  }
  if (!(value > 0)) {
    message = std::string("The ") + name + " price must be above 0";
    return false;
  }
  return true;
}

// A box left unchecked gives 0; a checked one its price (MakeOrder validated it).
double PriceOf(bool checked, const std::string& text) {
  if (!checked) return 0;
  TPriceTextStatus status;
  return ParsePriceText(text, status);
}

int SharesOf(const std::string& text) {
  int value = 0;
  if (!TryStrToInt(Trim(text), value)) return 0;
  return value;
}

}  // namespace

void TOrderEntry::TradeStock(std::uint16_t stock) {
  Fields = TOrderEntryFields{};
  if (StockDatabase != nullptr && IsStockIndex(*StockDatabase, stock))
    Fields.Symbol = StockSymbol(*StockDatabase, stock);
  Fields.Shares = "100";
  if (QuotesBuffer != nullptr) {
    TIntradayBuffer buffer;
    QuotesBuffer->GetBuffer(stock, buffer);
    if (buffer.Quote.Valid != 0) {
      Fields.Limit = true;
      Fields.LimitPrice = FormatPrice(false, true, buffer.Quote.Last);
    }
  }
  Validate();
}

void TOrderEntry::SetStop(bool checked) {
  Fields.Stop = checked;
  if (!checked) Fields.StopPrice.clear();
  Validate();
}

void TOrderEntry::SetLimit(bool checked) {
  Fields.Limit = checked;
  if (!checked) Fields.LimitPrice.clear();
  Validate();
}

bool TOrderEntry::Validate() {
  valid_ = false;
  message_.clear();
  std::string symbol = UpperCase(Trim(Fields.Symbol));
  int stock = -1;
  if (IsValidSymbol(symbol) && StockDatabase != nullptr) stock = StockIndexOf(*StockDatabase, symbol);
  if (stock < 0 || stock > std::numeric_limits<std::uint16_t>::max()) {
    message_ = symbol.empty() ? "Enter a symbol" : "Unknown symbol " + symbol;
    return false;
  }
  OrderStock = static_cast<std::uint16_t>(stock);
  int shares = SharesOf(Fields.Shares);
  // The count is a number of shares; the button decides the side. A negative count would
  // turn Buy into a sale (and Sell into a purchase).
  if (shares <= 0) {
    message_ = shares == 0 ? "Enter the number of shares" : "The number of shares must be positive";
    return false;
  }
  if (!CheckPrice(Fields.Limit, Fields.LimitPrice, "limit", message_)) return false;
  if (!CheckPrice(Fields.Stop, Fields.StopPrice, "stop", message_)) return false;
  valid_ = true;
  return true;
}

bool TOrderEntry::MakeOrder(bool sell, TEnteredOrder& order) {
  if (!Validate()) return false;
  order.Stock = OrderStock;
  int shares = SharesOf(Fields.Shares);
  order.Shares = sell ? -shares : shares;
  order.Limit = PriceOf(Fields.Limit, Fields.LimitPrice);
  order.Stop = PriceOf(Fields.Stop, Fields.StopPrice);
  return true;
}

bool TOrderEntry::Enter(bool sell) {
  TEnteredOrder order;
  if (!MakeOrder(sell, order)) return false;
  OnOrderEntered.Raise(order.Stock, order.Shares, order.Limit, order.Stop);
  return true;
}

}  // namespace quorin
