// Transaction histories: the executed transactions of one stock, oldest first. Paper trading
// keeps one history per stock in Transactions/<symbol> and derives the stock's position in the
// paper-trading portfolio from it; the trading-system runs build histories in memory only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/portfolio.h"

namespace quorin {

// States of a transaction item (and of an order, whose item carries its state).
enum TTransactionState : std::uint8_t {
  tsNew = 0,
  tsCanceled = 1,
  tsExecuted = 2,
  tsCancelRequested = 3,
  tsOpen = 4,
};

#pragma pack(push, 1)
// One transaction, 29 bytes. Times are TDateTime values (paper trading: US Eastern time).
struct TTransactionItem {
  double OrderTime = 0;
  double ExecTime = 0;     // executed, or canceled for a canceled order
  std::int32_t Shares = 0;  // positive bought, negative sold
  double Price = 0;        // execution price; in an open order the limit (0 = at market)
  std::uint8_t State = tsNew;
};
#pragma pack(pop)
static_assert(sizeof(TTransactionItem) == 29);
static_assert(offsetof(TTransactionItem, OrderTime) == 0 && offsetof(TTransactionItem, ExecTime) == 8 &&
              offsetof(TTransactionItem, Shares) == 16 && offsetof(TTransactionItem, Price) == 20 &&
              offsetof(TTransactionItem, State) == 28);

// The count is 16-bit: a history holds at most this many items.
constexpr int MaxTransactions = 65535;

struct TTransactionHistory {
  std::vector<TTransactionItem> Items;
  std::uint16_t Count = 0;
};

// A history that cannot take another item, a history file that cannot be read back whole, or
// a stock whose symbol cannot name a file.
class ETransactionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- item text: OrderTime;ExecTime;Price;Shares;State ----
std::string ItemToText(const TTransactionItem& item);
// Converts the first five ";" fields; fewer fields, a field that is no number, shares outside
// 32 bits or a state outside 0..255 throw EConvertError. Later fields are ignored.
TTransactionItem TextToItem(std::string_view text);

// ---- histories ----
// Appends the item; throws ETransactionError (history unchanged) when it holds 65,535.
void AddTransaction(TTransactionHistory& history, const TTransactionItem& item);
void ClearTransactions(TTransactionHistory& history);
// A copy of item index; the caller keeps index below Count (out of range throws std::out_of_range).
TTransactionItem GetTransaction(const TTransactionHistory& history, int index);
// A missing file clears the history. Every non-empty line is one item; a line that does not
// read (EConvertError naming the file and line) or more than 65,535 items (ETransactionError)
// leave the history as it was, so that nobody saves a shortened history over the file.
void LoadTransactions(TTransactionHistory& history, const std::string& fileName);
// Replaces the file (temporary file and rename), creating its folder; throws EStreamError.
void SaveTransactions(const TTransactionHistory& history, const std::string& fileName);

// The position the history builds: net shares, trade count, the cost since the position last
// became flat or changed side (valued at that item's price), and the last execution time.
TPortfolioPosition UpdatePosition(std::uint16_t stock, const TTransactionHistory& history);

// ---- the per-stock history of paper trading ----
struct TStockTransactionHistory {
  std::uint16_t Stock = 0;
  TTransactionHistory History;

  // Paths.Transactions + the stock's symbol; "" when the stock has no symbol that is safe as
  // a file name (no database, an index outside it, or a symbol with path characters).
  std::string HistoryFileName() const;
  // Sets Stock and loads its history (see LoadHistory).
  void SetHistoryStock(std::uint16_t stock);
  // LoadTransactions on HistoryFileName; a stock without a usable file name throws
  // ETransactionError rather than reading or writing anywhere else.
  void LoadHistory();
  void SaveHistory() const;
  void ClearHistory();
  // Appends the item and stores the recomputed position in the paper-trading portfolio.
  void AddStockTransaction(const TTransactionItem& item);
  // Stores the history's position in Portfolio (nothing when there is none).
  void UpdatePortfolio() const;
};

}  // namespace quorin
