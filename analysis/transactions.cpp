/*
 * Keeps a stock's transactions as text, one line per item, and derives its portfolio position from
 * them. TStockTransactionHistory ties a history to a stock: the stock's symbol names the file, and
 * adding a transaction recomputes the position from the whole history and hands it to the
 * portfolio. Saving is a separate call, so an added transaction reaches the file only through
 * SaveHistory. The free functions below do the work and also serve histories that belong to no
 * single stock.
 */
#include "analysis/transactions.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "market_data/stockdataref.h"

namespace quorin {

// ---- item text ----

std::string ItemToText(const TTransactionItem& item) {
  return FloatToText(item.OrderTime) + ";" + FloatToText(item.ExecTime) + ";" + FloatToText(item.Price) + ";" +
         IntToStr(item.Shares) + ";" + IntToStr(item.State);
}

TTransactionItem TextToItem(std::string_view text) {
  const TStringList parts = SplitString(text, ";");
  // Fields after the fifth are ignored; fewer than five are an error.
  if (parts.size() < 5)
    throw EConvertError("'" + std::string(text) + "' is not a transaction (five fields expected, " +
                        IntToStr(static_cast<std::int64_t>(parts.size())) + " found)");
  TTransactionItem item;
  item.OrderTime = StrToFloat(parts[0]);
  item.ExecTime = StrToFloat(parts[1]);
  item.Price = StrToFloat(parts[2]);
  item.Shares = StrToInt(parts[3]);
  const int state = StrToInt(parts[4]);
  // Checked before the cast, which would otherwise wrap a value such as 256 to state 0.
  if (state < 0 || state > 255) throw EConvertError("'" + parts[4] + "' is not a transaction state");
  item.State = static_cast<std::uint8_t>(state);
  return item;
}

// ---- histories ----

void AddTransaction(TTransactionHistory& history, const TTransactionItem& item) {
  if (history.Count >= MaxTransactions) throw ETransactionError("The transaction history is full");
  // Brings Items to exactly Count entries first, so the new item lands at index Count even if the
  // two had drifted apart.
  history.Items.resize(history.Count);
  history.Items.push_back(item);
  ++history.Count;
}

void ClearTransactions(TTransactionHistory& history) {
  history.Count = 0;
  history.Items.clear();
}

TTransactionItem GetTransaction(const TTransactionHistory& history, int index) {
  if (index < 0 || index >= history.Count || index >= static_cast<int>(history.Items.size()))
    throw std::out_of_range("Transaction index out of range (" + IntToStr(index) + ")");
  return history.Items[static_cast<std::size_t>(index)];
}

void LoadTransactions(TTransactionHistory& history, const std::string& fileName) {
  if (!FileExists(fileName)) {
    ClearTransactions(history);
    return;
  }
  // Read into a local history, so a bad line or too many lines throws with the caller's history
  // unchanged.
  TTransactionHistory loaded;
  const TStringList lines = LoadLines(fileName);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;  // a blank line holds no transaction
    if (loaded.Count >= MaxTransactions)
      throw ETransactionError(fileName + ": more than " + IntToStr(MaxTransactions) + " transactions");
    try {
      loaded.Items.push_back(TextToItem(lines[i]));
    } catch (const EConvertError& e) {
      // The line number counts blank lines as well, so it matches what a text editor shows.
      throw EConvertError(fileName + ", line " + IntToStr(static_cast<std::int64_t>(i) + 1) + ": " + e.what());
    }
    ++loaded.Count;
  }
  history = std::move(loaded);
}

void SaveTransactions(const TTransactionHistory& history, const std::string& fileName) {
  std::string content;
  // The smaller of the two counts keeps the loop inside Items when Count claims more than is
  // stored.
  const std::size_t n = std::min<std::size_t>(history.Count, history.Items.size());
  for (std::size_t i = 0; i < n; ++i) {
    content += ItemToText(history.Items[i]);
    content += "\r\n";
  }
  const std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
  if (!parent.empty()) ForceDirectories(parent.string());
  WriteTextFile(fileName, content);
}

namespace {
int SignOf(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
}  // namespace

TPortfolioPosition UpdatePosition(std::uint16_t stock, const TTransactionHistory& history) {
  TPortfolioPosition position;
  position.Stock = stock;
  ClearPosition(position);
  const int count = static_cast<int>(std::min<std::size_t>(history.Count, history.Items.size()));
  // 64 bits on the way: a hand-edited history must not overflow into a wrong sign.
  std::int64_t shares = 0;
  int previousSign = 0;
  int restart = 0;
  for (int i = 0; i < count; ++i) {
    const TTransactionItem& item = history.Items[static_cast<std::size_t>(i)];
    shares += item.Shares;
    if (i != count - 1) {
      const int sign = SignOf(shares);
      // Cost restarts at a trade that flattens the position or changes its sign, so earlier closed
      // trades drop out of it. The last trade is left out of this test, so one that closes the
      // position keeps its result in Cost.
      if (shares == 0 || sign != previousSign) restart = i;
      previousSign = sign;
    }
    double quantity = item.Shares;
    if (i == restart) {
      position.Cost = 0;
      // At a restart only the shares left over count. For +100 at 10, -150 at 12 and +20 at 11,
      // the second trade restarts the cost at -50 x 12 = -600, and the third adds 220, giving -30
      // shares at a cost of -380.
      quantity = static_cast<double>(shares);
    }
    position.Cost += item.Price * quantity;
    position.Date = item.ExecTime;
  }
  // Clamped, so a sum beyond 32 bits stays at the limit with the right sign.
  position.Shares = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(shares, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  position.TradeCount = count;
  return position;
}

// ---- TStockTransactionHistory ----

std::string TStockTransactionHistory::HistoryFileName() const {
  if (StockDatabase == nullptr) return "";
  const std::string symbol = StockSymbol(*StockDatabase, Stock);
  // The symbol becomes part of a path, so one that cannot serve as a file name gives an empty
  // name, which CheckedFileName turns into an exception for loading and saving.
  if (!IsFileSafeSymbol(symbol)) return "";
  return Paths.Transactions + symbol;
}

void TStockTransactionHistory::SetHistoryStock(std::uint16_t stock) {
  // Set before loading, because the file name is derived from Stock.
  Stock = stock;
  LoadHistory();
}

namespace {
std::string CheckedFileName(const TStockTransactionHistory& h) {
  std::string name = h.HistoryFileName();
  if (name.empty()) throw ETransactionError("Stock " + IntToStr(h.Stock) + " has no symbol usable as a file name");
  return name;
}
}  // namespace

void TStockTransactionHistory::LoadHistory() { LoadTransactions(History, CheckedFileName(*this)); }

void TStockTransactionHistory::SaveHistory() const { SaveTransactions(History, CheckedFileName(*this)); }

void TStockTransactionHistory::ClearHistory() { ClearTransactions(History); }

void TStockTransactionHistory::AddStockTransaction(const TTransactionItem& item) {
  // A full history throws here, before the portfolio is touched.
  AddTransaction(History, item);
  UpdatePortfolio();
}

void TStockTransactionHistory::UpdatePortfolio() const {
  // Without a portfolio the history still works alone; with one, the position is replaced as a
  // whole rather than adjusted.
  if (Portfolio != nullptr) Portfolio->SetPosition(Stock, UpdatePosition(Stock, History));
}

}  // namespace quorin
