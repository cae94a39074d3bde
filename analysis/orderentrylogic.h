// The order entry strip's data: the typed fields, their validation and the order they make.
// The window (shell/forms/_transactionform) only mirrors these fields into its controls.
#pragma once

#include <cstdint>
#include <string>

namespace quorin {

// The stock of the symbol last validated in the order entry; the order is placed for it.
extern std::uint16_t OrderStock;

struct TOrderEntryFields {
  std::string Symbol;
  std::string Shares = "0";
  bool Stop = false;
  bool Limit = false;
  std::string StopPrice;
  std::string LimitPrice;
};

// The order as handed to paper trading.
struct TEnteredOrder {
  std::uint16_t Stock = 0;
  std::int32_t Shares = 0;  // negative = sell
  double Limit = 0;         // 0 = at market
  double Stop = 0;          // 0 = none
};

class TOrderEntry {
 public:
  TOrderEntryFields Fields;

  // Resets the fields, then the stock's symbol, 100 shares and, when the stock's intraday
  // buffer holds a valid quote, a limit at the last price (two decimals); validates.
  void TradeStock(std::uint16_t stock);
  // Checking a box keeps its price; unchecking empties it. Both validate.
  void SetStop(bool checked);
  void SetLimit(bool checked);
  // Sets OrderStock when the symbol is found. The message says why an entry is refused
  // (empty when valid).
  bool Validate();
  bool Valid() const { return valid_; }
  const std::string& Message() const { return message_; }
  // The order of the fields (re-validated); false, with the message, when refused. Sell
  // negates the shares.
  bool MakeOrder(bool sell, TEnteredOrder& order);
  // MakeOrder, then raises OnOrderEntered with the order. False when nothing was entered.
  bool Enter(bool sell);

 private:
  bool valid_ = false;
  std::string message_;
};

}  // namespace quorin
