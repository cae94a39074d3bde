// The paper-trading account: one position per stock held, kept as position texts beside a
// list of stock indexes, and the texts the table window shows for a position.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"

namespace quorin {

struct TPortfolioPosition {
  std::uint16_t Stock = 0;
  std::int32_t Shares = 0;      // negative = a short position
  std::int32_t TradeCount = 0;  // transactions that built the position; never stored
  double Cost = 0;              // total cost of the shares held, in dollars
  double Date = 0;              // last transaction; 0 = none
  bool operator==(const TPortfolioPosition&) const = default;
};

// A position text with fewer than three ";" parts.
class EPositionTextError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Everything but Stock set to 0.
void ClearPosition(TPortfolioPosition& position);
// "shares;cost;date", for instance "100;2537.5;37988.6".
std::string PositionToText(const TPortfolioPosition& position);
// Reads the text form into Shares, Cost and Date (Stock and TradeCount are left alone). The
// shares must be an integer (EConvertError); cost and date read as 0 when they are no plain
// decimal number; fewer than three parts throw EPositionTextError.
void TextToPosition(TPortfolioPosition& position, std::string_view text);

// Cost / Shares; 0 without shares.
double AveragePrice(const TPortfolioPosition& position);
// The live Last (or the database's last close) minus the average price; 0 without an average.
double PriceDifference(const TPortfolioPosition& position);
// Shares valued at the live Bid (long) or Ask (short or flat), else at the database's last
// close, minus the cost.
double NetResult(const TPortfolioPosition& position);
std::string AveragePriceText(const TPortfolioPosition& position);
std::string TotalCostText(const TPortfolioPosition& position);  // "$2537.50"
std::string PriceDifferenceText(const TPortfolioPosition& position);
std::string NetResultText(const TPortfolioPosition& position);  // "$62.50"
std::string SharesText(const TPortfolioPosition& position);
// "yyyy-mm-dd hh:nn:ss" ("yyyy-mm-dd" alone at midnight), or "N/A" when never traded.
std::string PositionDateText(const TPortfolioPosition& position);

// The positions held. Written from the order thread while windows read it, so every member
// takes the portfolio's own lock; readers get copies.
class TStockPortfolio {
 public:
  TStockPortfolio() = default;
  TStockPortfolio(const TStockPortfolio&) = delete;
  TStockPortfolio& operator=(const TStockPortfolio&) = delete;

  void Clear();
  // The stock's position from its line, or a cleared one when not held; Stock is set either
  // way. A line changed by hand into something unreadable throws (see TextToPosition).
  TPortfolioPosition GetPosition(std::uint16_t stock) const;
  // Replaces the stock's line, or appends the stock and its line. Positions are never
  // removed: a stock sold out keeps a line with 0 shares.
  void SetPosition(std::uint16_t stock, const TPortfolioPosition& position);
  // Only when both <prefix>ref and <prefix>sum exist; otherwise the content stays as it is.
  // Files of different lengths keep their common length. A ref line that is no number throws
  // EConvertError and leaves the content as it was.
  void LoadFromFile(const std::string& prefix);
  // Writes <prefix>ref and <prefix>sum.
  void SaveToFile(const std::string& prefix) const;

  int Count() const;
  TWordList Stocks() const;
  TStringList Lines() const;

 private:
  mutable std::mutex mutex_;
  TWordList stocks_;
  TStringList lines_;  // the position text of stocks_ at the same place
};

// The program's portfolio, created and loaded at start-up, saved and freed at shutdown.
extern TStockPortfolio* Portfolio;

}  // namespace quorin
