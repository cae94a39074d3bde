/*
 * Keeps positions by stock as lines of text and values them at current prices. stocks_ and lines_
 * are parallel lists: a line belongs to the stock at the same place, and mutex_ guards both.
 * SetPosition turns a position into text, GetPosition parses it back, and the two saved files
 * carry the same pairing. Valuation prefers a valid live quote and falls back to the last close in
 * the database.
 */
#include "market_data/portfolio.h"

#include "market_data/markettime.h"

#include <chrono>
#include <cmath>

#include "market_data/_fundamental.h"
#include "market_data/pricetext.h"
#include "market_data/quotes.h"

namespace quorin {

TStockPortfolio* Portfolio = nullptr;

namespace {

// Gives one part more than there are semicolons, so empty text yields one empty part. The parts
// are views into text, which has to outlive them.
std::vector<std::string_view> SplitAtSemicolons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

TIntradayBuffer LiveBuffer(std::uint16_t stock) {
  TIntradayBuffer buffer;
  ClearBuffer(buffer);
  if (QuotesBuffer) QuotesBuffer->GetBuffer(stock, buffer);
  return buffer;
}

// Returns 0 when no price can be looked up; callers calculate with it as it is.
double DatabaseClose(std::uint16_t stock) {
  if (!StockDatabase || !IsStockIndex(*StockDatabase, stock)) return 0;
  return GetLastBar(*StockDatabase, stock).Close;
}

// v (0 <= v) in decimal with leading zeros to width digits.
std::string Digits(long long v, std::size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

}  // namespace

void ClearPosition(TPortfolioPosition& position) {
  std::uint16_t stock = position.Stock;
  position = TPortfolioPosition{};
  position.Stock = stock;
}

// TextToPosition expects this order of shares, cost and date. Stock is not in the text, so whoever
// reads it back has to supply it.
std::string PositionToText(const TPortfolioPosition& position) {
  return IntToStr(position.Shares) + ";" + FloatToText(position.Cost) + ";" + FloatToText(position.Date);
}

void TextToPosition(TPortfolioPosition& position, std::string_view text) {
  std::vector<std::string_view> parts = SplitAtSemicolons(text);
  // Counted before position is touched, so too few parts leave it unchanged. Parts beyond the
  // third are ignored.
  if (parts.size() < 3)
    throw EPositionTextError("List index out of bounds (" + std::to_string(parts.size()) + ")");
  position.Shares = StrToInt(parts[0]);
  position.Cost = ParsePrice(parts[1]);
  position.Date = ParsePrice(parts[2]);
}

// Cost is the total for the position, so 100 shares with a cost of 2500 average 25.
double AveragePrice(const TPortfolioPosition& position) {
  if (position.Shares == 0) return 0;
  return position.Cost / position.Shares;
}

double PriceDifference(const TPortfolioPosition& position) {
  double average = AveragePrice(position);
  // Zero shares or zero cost leaves nothing to compare with, and the quote lookup is skipped.
  if (average == 0) return 0;
  TIntradayBuffer live = LiveBuffer(position.Stock);
  double current = live.Quote.Valid ? live.Quote.Last : DatabaseClose(position.Stock);
  return current - average;
}

// Values the position at the price that would close it: the bid for shares held, the ask for a
// short position. 100 shares costing 2500 at a bid of 27 give 200; -100 shares with a cost of
// -2500 at an ask of 24 give 100.
double NetResult(const TPortfolioPosition& position) {
  TIntradayBuffer live = LiveBuffer(position.Stock);
  double current;
  if (live.Quote.Valid)
    current = position.Shares >= 1 ? live.Quote.Bid : live.Quote.Ask;
  else
    current = DatabaseClose(position.Stock);
  return position.Shares * current - position.Cost;
}

std::string AveragePriceText(const TPortfolioPosition& position) {
  return FormatPrice(false, true, AveragePrice(position));
}
std::string TotalCostText(const TPortfolioPosition& position) { return "$" + FormatPrice(false, true, position.Cost); }
std::string PriceDifferenceText(const TPortfolioPosition& position) {
  return FormatPrice(false, true, PriceDifference(position));
}
std::string NetResultText(const TPortfolioPosition& position) {
  return "$" + FormatPrice(false, true, NetResult(position));
}
std::string SharesText(const TPortfolioPosition& position) { return IntToStr(position.Shares); }

// The range test is negated so that NaN, which fails both comparisons, also gives N/A. At midnight
// the date stands alone.
std::string PositionDateText(const TPortfolioPosition& position) {
  // 0001-01-01 .. 9999-12-31; anything else comes from a damaged file.
  if (position.Date == 0 || !(position.Date >= -693593.0 && position.Date < 2958466.0)) return "N/A";
  // The shared decoders round to the millisecond first, so a whole-second time is not shown a second early.
  std::string text = DateToText(position.Date);
  TTimeParts t = DecodeTime(position.Date);
  if (t.Hour != 0 || t.Minute != 0 || t.Second != 0)
    text += " " + Digits(t.Hour, 2) + ":" + Digits(t.Minute, 2) + ":" + Digits(t.Second, 2);
  return text;
}

// ---- TStockPortfolio ----

void TStockPortfolio::Clear() {
  std::lock_guard lock(mutex_);
  stocks_.Clear();
  lines_.clear();
}

TPortfolioPosition TStockPortfolio::GetPosition(std::uint16_t stock) const {
  TPortfolioPosition position;
  position.Stock = stock;
  std::string line;
  {
    // Held only for the lookup and the copy of the line; parsing, which throws on a line with too
    // few parts, runs after it is released.
    std::lock_guard lock(mutex_);
    int at = stocks_.IndexOf(stock);
    if (at < 0) return position;
    line = lines_[static_cast<std::size_t>(at)];
  }
  TextToPosition(position, line);
  return position;
}

void TStockPortfolio::SetPosition(std::uint16_t stock, const TPortfolioPosition& position) {
  std::string line = PositionToText(position);
  std::lock_guard lock(mutex_);
  int at = stocks_.IndexOf(stock);
  if (at >= 0) {
    lines_[static_cast<std::size_t>(at)] = std::move(line);
    return;
  }
  // Both lists grow under the same lock, which keeps each stock paired with its line.
  stocks_.Add(stock);
  lines_.push_back(std::move(line));
}

void TStockPortfolio::LoadFromFile(const std::string& prefix) {
  const std::string refPath = prefix + "ref", sumPath = prefix + "sum";
  // If either file is missing, the present content stays. Reading goes into local lists, so an
  // exception there also leaves the portfolio unchanged.
  if (!FileExists(refPath) || !FileExists(sumPath)) return;
  TWordList stocks;
  stocks.LoadFromFile(refPath);
  TStringList lines = LoadLines(sumPath);
  // Every lookup pairs a stock with the line at its place, so both keep the common length.
  while (stocks.Count > static_cast<int>(lines.size())) stocks.Delete(stocks.Count - 1);
  if (static_cast<int>(lines.size()) > stocks.Count) lines.resize(static_cast<std::size_t>(stocks.Count));
  std::lock_guard lock(mutex_);
  stocks_ = std::move(stocks);
  lines_ = std::move(lines);
}

void TStockPortfolio::SaveToFile(const std::string& prefix) const {
  TWordList stocks;
  TStringList lines;
  {
    std::lock_guard lock(mutex_);
    // Copying both lists under one lock gives a matching pair and keeps the file writing outside
    // it.
    stocks = stocks_;
    lines = lines_;
  }
  stocks.SaveToFile(prefix + "ref");
  SaveLines(prefix + "sum", lines);
}

int TStockPortfolio::Count() const {
  std::lock_guard lock(mutex_);
  return stocks_.Count;
}

// Returns a copy. Stocks and Lines lock separately, so after a change between the two calls their
// places may no longer correspond.
TWordList TStockPortfolio::Stocks() const {
  std::lock_guard lock(mutex_);
  return stocks_;
}

TStringList TStockPortfolio::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace quorin
