// The figures of a system evaluation, read from the system's Trade-Log and Summary: how many
// stocks and trades, the money that went in and out, and the result with the positions still
// open valued at a price per stock (the newest close of the system's timeframe by default).
// The summary window shows these; nothing here draws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/transactions.h"
#include "market_data/portfolio.h"
#include "market_data/sources.h"

namespace quorin {

struct TSystemSummary {
  int Stocks = 0;          // positions in the Summary: stocks that traded
  int Trades = 0;          // items of the Trade-Log
  int Buys = 0, Sells = 0;
  int OpenLong = 0, OpenShort = 0;  // positions still held at the end
  int Winners = 0, Losers = 0;      // positions whose result is above / below 0
  double Bought = 0;       // dollars paid for every buy of the log
  double Sold = 0;         // dollars received for every sell of the log
  double OpenValue = 0;    // the open positions at their valuation prices (shorts negative)
  double NetResult = 0;    // over the positions: shares x valuation price - cost
  double BestResult = 0, WorstResult = 0;  // of one position; 0 without positions
  bool operator==(const TSystemSummary&) const = default;
};

// The price an open position of the stock is valued at; 0 when none is known.
using TValuationPrice = std::function<double(std::uint16_t stock)>;

// The newest close of the stock at the timeframe from the quote cache; 0 without data.
double NewestClose(std::uint16_t stock, int timeframe);

// The figures of a log and its summary portfolio. A position without a valuation price counts
// its open shares at 0 (so a long shows its whole cost as loss until a price is known).
TSystemSummary SummarizeEvaluation(const TStockPortfolio& summary, const TTransactionHistory& log,
                                   const TValuationPrice& price);

// Reads the system's Trade-Log and Summary files (missing files read empty; a damaged log
// throws EConvertError, a damaged summary line EConvertError or EPositionTextError).
void LoadEvaluationResults(const TSourceAddress& system, TStockPortfolio& summary, TTransactionHistory& log);
// LoadEvaluationResults and SummarizeEvaluation, the open positions valued at the newest close
// of the definition's timeframe.
TSystemSummary SystemSummary(const TSourceAddress& system);

// The figures as the lines the summary window lists: caption and text, money with two
// decimals ("$1234.50").
std::vector<std::pair<std::string, std::string>> SummaryFigureTexts(const TSystemSummary& summary);

}  // namespace quorin
