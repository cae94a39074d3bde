/*
 * Turns a finished evaluation into the figures of the summary window. SystemSummary reads the
 * trade log and the summary portfolio, takes the timeframe from the definition, and passes
 * SummarizeEvaluation a function that values open shares through NewestClose. Trade counts and
 * money flows come from the log, while results, winners and losers come from the positions.
 * SummaryFigureTexts then formats the figures.
 */
#include "analysis/systemsum.h"

#include "analysis/systemdef.h"
#include "market_data/_charting.h"
#include "market_data/croutines.h"
#include "market_data/pricetext.h"

namespace quorin {

double NewestClose(std::uint16_t stock, int timeframe) {
  const TStockDataRef ref = MakeStockDataRef(stock, timeframe);
  // A stock out of range, without a file, without bars or with a damaged quote file is valued at
  // 0, so it does not stop the summary of the others.
  if (!IsStockDataRefInRange(ref) || !HasStockDataFile(ref)) return 0;
  try {
    TOHLCRecordPtr data = GetCachedOHLCData(ref);
    if (!data || !data->Allocated || data->SafeLast() < 0) return 0;
    return BarPrice(data->Close[static_cast<std::size_t>(data->SafeLast())]);
  } catch (const EQuoteFileError&) {
    return 0;
  }
}

TSystemSummary SummarizeEvaluation(const TStockPortfolio& summary, const TTransactionHistory& log,
                                   const TValuationPrice& price) {
  TSystemSummary s;
  s.Trades = log.Count;
  for (int i = 0; i < log.Count && i < static_cast<int>(log.Items.size()); ++i) {
    const TTransactionItem& item = log.Items[static_cast<std::size_t>(i)];
    const double amount = item.Price * item.Shares;
    if (item.Shares > 0) {
      ++s.Buys;
      s.Bought += amount;
    } else if (item.Shares < 0) {
      ++s.Sells;
      // The amount of a sell is negative, so subtracting it adds to Sold: 100 sold at 12 is an
      // amount of -1200 and raises Sold by 1200.
      s.Sold -= amount;
    }
  }
  const TWordList stocks = summary.Stocks();
  bool first = true;
  for (int k = 0; k < stocks.Count; ++k) {
    const TPortfolioPosition p = summary.GetPosition(stocks.GetItem(k));
    ++s.Stocks;
    double value = 0;
    if (p.Shares != 0) {
      value = p.Shares * (price ? price(p.Stock) : 0.0);
      s.OpenValue += value;
      ++(p.Shares > 0 ? s.OpenLong : s.OpenShort);
    }
    // Works for shorts as well: 100 sold short at 12 cost -1200, and at a price of 10 they are
    // worth -1000, so the result is 200.
    const double result = value - p.Cost;
    s.NetResult += result;
    if (result > 0) ++s.Winners;
    if (result < 0) ++s.Losers;
    // The first position sets both extremes; starting from 0 would hide a best result below 0 or a
    // worst one above it.
    if (first || result > s.BestResult) s.BestResult = result;
    if (first || result < s.WorstResult) s.WorstResult = result;
    first = false;
  }
  return s;
}

void LoadEvaluationResults(const TSourceAddress& system, TStockPortfolio& summary, TTransactionHistory& log) {
  LoadTransactions(log, SourceFileName(TradeLogNode(system), false));
  summary.Clear();
  summary.LoadFromFile(SourceFileName(SummaryNode(system), false));
}

TSystemSummary SystemSummary(const TSourceAddress& system) {
  TStockPortfolio summary;
  TTransactionHistory log;
  LoadEvaluationResults(system, summary, log);
  TSystemDefinition definition;
  // Only the timeframe is needed, so the criteria lists are not loaded. An unreadable definition
  // leaves the default, daily.
  ReadDefinition(definition, SourceFileName(DefinitionNode(system), false));
  const int timeframe = definition.Timeframe;
  return SummarizeEvaluation(summary, log, [timeframe](std::uint16_t stock) { return NewestClose(stock, timeframe); });
}

std::vector<std::pair<std::string, std::string>> SummaryFigureTexts(const TSystemSummary& s) {
  auto money = [](double v) { return "$" + FormatPrice(false, true, v); };
  return {
      {"Stocks traded", IntToStr(s.Stocks)},
      {"Trades", IntToStr(s.Trades)},
      {"Buys", IntToStr(s.Buys)},
      {"Sells", IntToStr(s.Sells)},
      {"Open long positions", IntToStr(s.OpenLong)},
      {"Open short positions", IntToStr(s.OpenShort)},
      {"Winning stocks", IntToStr(s.Winners)},
      {"Losing stocks", IntToStr(s.Losers)},
      {"Bought", money(s.Bought)},
      {"Sold", money(s.Sold)},
      {"Open positions' value", money(s.OpenValue)},
      {"Net result", money(s.NetResult)},
      {"Best stock", money(s.BestResult)},
      {"Worst stock", money(s.WorstResult)},
  };
}

}  // namespace quorin
