/*
 * Loads and stores a trading system's rules and simulates them over one stock's bars. RunSystem
 * loads the definition with its two criteria lists and hands it to RunDefinition, which clears the
 * position and enters the bar loop. For a bar, the loop takes a signal from SignalDecision, a
 * price from FillPrice and a signed quantity from TradeQuantity, then books the trade in the
 * history and the position. The position feeds the next decision, so bars must run from oldest to
 * newest.
 */
#include "analysis/systemdef.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include "components/bzstreams.h"
#include "market_data/_charting.h"
#include "market_data/croutines.h"
#include "platform/executor.h"

namespace quorin {

TSimulationHooks SimulationHooks;

// Indexed by TSystemMode, so the order of the texts must follow the enum.
const char* const SystemModeTexts[SystemModeCount] = {"Bi - Directional", "Bi - Directional Reversal", "Long Only",
                                                      "Short Only"};
// Indexed by the entry style FillPrice switches on: moving a text here would caption a different
// fill rule.
const char* const BuyStyleTexts[EntryStyleCount] = {
    "Enter next Open-Price", "Enter next Open-Price if it is higher than previous Closing-Price",
    "Enter when this days High is broken tomorrow", "Enter on next Closing Price",
    "Enter on next Closing Price if it is higher"};
const char* const SellStyleTexts[EntryStyleCount] = {
    "Enter next Open-Price", "Enter next Open-Price if it is lower than previous Closing-Price",
    "Enter when this days Low is broken tomorrow", "Enter on next Closing Price",
    "Enter on next Closing Price if it is lower"};

// ---- nodes ----

TSourceAddress DefinitionNode(const TSourceAddress& system) { return ChildSource(system, 0); }
TSourceAddress TradeLogNode(const TSourceAddress& system) { return ChildSource(system, 1); }
TSourceAddress SummaryNode(const TSourceAddress& system) { return ChildSource(system, 2); }
// Takes the definition node, not the system node: from a system, the path is
// BuyCriteriaNode(DefinitionNode(system)).
TSourceAddress BuyCriteriaNode(const TSourceAddress& definition) { return ChildSource(definition, 0); }
TSourceAddress SellCriteriaNode(const TSourceAddress& definition) { return ChildSource(definition, 1); }

// ---- the definition ----

void InitDefinition(TSystemDefinition& definition) {
  // WriteDefinition stores the raw bytes of the record, so reserved and padding bytes must be
  // zeroed too, not just the named fields.
  std::memset(&definition, 0, sizeof definition);
  definition.Timeframe = 9;
  definition.Shares = 100;
  ClearCriteria(definition.BuyCriteria);
  ClearCriteria(definition.SellCriteria);
}

TSystemDefinition InitialDefinition() {
  TSystemDefinition d;
  InitDefinition(d);
  return d;
}

bool ReadDefinition(TSystemDefinition& definition, const std::string& fileName, std::string* error) {
  if (!FileExists(fileName)) {
    InitDefinition(definition);
    return true;
  }
  // Decoded into a local image, so a short or broken file never leaves a half-filled definition
  // with the caller.
  TSystemDefinition image;
  RecordReadResult r = ReadCompressedRecord(fileName, &image, sizeof image);
  if (!r.Whole(sizeof image)) {
    InitDefinition(definition);
    if (error) {
      *error = fileName + ": not a system definition (" + std::to_string(r.bytes) + " of " +
               std::to_string(sizeof image) + " bytes" + (r.error.empty() ? "" : ", " + r.error) + ")";
    }
    return false;
  }
  definition = image;
  return true;
}

void LoadDefinition(TSystemDefinition& definition, const TSourceAddress& definitionNode) {
  // The result is ignored on purpose of the flow: a damaged file simply continues with the
  // defaults. The criteria lists must be loaded after this call, because it overwrites the whole
  // record, lists included.
  ReadDefinition(definition, SourceFileName(definitionNode, false));
  LoadCriteria(definition.BuyCriteria, SourceFileName(BuyCriteriaNode(definitionNode), false));
  LoadCriteria(definition.SellCriteria, SourceFileName(SellCriteriaNode(definitionNode), false));
}

void WriteDefinition(const TSystemDefinition& definition, const std::string& fileName) {
  WriteCompressedRecord(fileName, &definition, sizeof definition);
}

TSystemDefinition DefinitionRulesImage(const TSystemDefinition& definition) {
  TSystemDefinition image;
  std::memset(&image, 0, sizeof image);
  image.Mode = definition.Mode;
  image.BuyStyle = definition.BuyStyle;
  image.SellStyle = definition.SellStyle;
  image.Timeframe = definition.Timeframe;
  image.StopLoss = definition.StopLoss;
  image.WorsePrice = definition.WorsePrice;
  image.Commission = definition.Commission;
  image.Shares = definition.Shares;
  return image;
}

// ---- the pieces ----

double FillPrice(int style, bool buy, const TBarPrices& bar, const TBarPrices& next) {
  // Comparisons are strict, so an unchanged price gives no fill. Style 1 with a close of 10 and a
  // next open of 10.2 fills a buy at 10.2 and gives a sell 0. With an all-zero next bar the sell
  // comparisons can hold, but the price returned is then still 0, which means no fill.
  switch (style) {
    case 0:
      return next.Open;
    case 1:
      return (buy ? next.Open > bar.Close : next.Open < bar.Close) ? next.Open : 0;
    case 2:
      if (buy) return next.High > bar.High ? next.High : 0;
      return next.Low < bar.Low ? next.Low : 0;
    case 3:
      return next.Close;
    case 4:
      return (buy ? next.Close > bar.Close : next.Close < bar.Close) ? next.Close : 0;
    default:
      return 0;
  }
}

TSystemSignal SignalDecision(int mode, std::int32_t pos, bool marking, const std::function<bool()>& buyHolds,
                             const std::function<bool()>& sellHolds) {
  // Marking ignores both the mode and the position, so a signal can repeat on bar after bar; buy
  // wins when both lists hold.
  if (marking) {
    if (buyHolds()) return sigBuy;
    return sellHolds() ? sigSell : sigNone;
  }
  // The position test comes first so that && skips the costly criteria check when its answer
  // cannot matter.
  const bool b = pos <= 0 && buyHolds();
  const bool s = pos >= 0 && sellHolds();
  if (!b && !s) return sigNone;
  switch (mode) {
    case smdBiDirectional:
    case smdReversal:
      // Both can be true only when flat, since a long position rules out b and a short one rules
      // out s. Contradicting signals then cancel out.
      if (b && s) return sigNone;
      return b ? sigBuy : sigSell;
    case smdLongOnly:
      if (b && pos == 0) return sigBuy;
      return s && pos > 0 ? sigSell : sigNone;
    case smdShortOnly:
      if (s && pos == 0) return sigSell;
      return b && pos < 0 ? sigBuy : sigNone;
    default:
      return sigNone;
  }
}

std::int32_t TradeQuantity(int mode, TSystemSignal signal, std::uint16_t shares, std::int32_t pos) {
  if (signal == sigNone) return 0;
  std::int32_t q = signal == sigBuy ? shares : -static_cast<std::int32_t>(shares);
  // The closing trade of a one-sided mode takes the whole position, whatever its size: holding 200
  // with 100 shares per trade, a sell gives -200.
  if (mode == smdLongOnly && signal == sigSell && pos != 0) q = -pos;
  if (mode == smdShortOnly && signal == sigBuy && pos != 0) q = -pos;
  // One half closes the position and the other opens the opposite one: long 100, a sell of 100
  // becomes -200 and leaves -100.
  if (mode == smdReversal && pos != 0) q *= 2;
  return q;
}

// ---- the simulation ----

double BarPrice(float value) {
  // to_chars writes the shortest decimal that reads back as the same float, and parsing that as a
  // double drops the float's binary tail. If either step fails, the plainly widened value is used.
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return value;
  double d = 0;
  if (std::from_chars(text, end, d).ec != std::errc()) return value;
  return d;
}

namespace {

TBarPrices PricesAt(const TOHLCData& data, int index) {
  TBarPrices p;
  if (index < 0 || index > data.SafeLast()) return p;
  const auto i = static_cast<std::size_t>(index);
  p.Close = BarPrice(data.Close[i]);
  // Without full bars only the close is known. Open, high and low stay 0, so entry styles 0 to 2
  // find no fill and only the closing-price styles can trade.
  if (data.Full()) {
    p.Open = BarPrice(data.Open[i]);
    p.High = BarPrice(data.High[i]);
    p.Low = BarPrice(data.Low[i]);
  }
  return p;
}

bool ListHolds(const TCriteriaList& list, std::uint16_t stock, int bar) {
  // An empty list never holds, so a side without criteria gives no signals. Criteria positions
  // count from 1, hence bar 0 is asked as position 1.
  return list.Count > 0 && CriteriaAreTrue(list, stock, bar + 1, false);
}

void Simulate(const TSystemDefinition& def, std::uint16_t stock, TPortfolioPosition& position,
              TTransactionHistory& history, bool marking) {
  if (!HasDataForCriteria(def.BuyCriteria, stock) || !HasDataForCriteria(def.SellCriteria, stock)) return;
  TStockDataList refs = CriteriaDataRefs(def.BuyCriteria, stock);
  AddStockDataList(refs, CriteriaDataRefs(def.SellCriteria, stock));
  const TStockDataRef own = MakeStockDataRef(stock, def.Timeframe);
  // The trading timeframe must be among the data the criteria use; otherwise the run ends without
  // trades.
  if (IndexOfStockDataRef(refs, own) < 0) return;
  const TDateRange range = CommonDateRange(refs);
  // Dates are limited to the span all referenced data share, and a span below 10 in date units is
  // too short to run.
  if (range.Last - range.First < 10) return;
  TOHLCRecordPtr data = GetCachedOHLCData(own);
  if (!data || !data->Allocated) return;
  const int i0 = FindNearestDate(*data, range.First);
  const int i1 = FindNearestDate(*data, range.Last);
  if (i0 < 0 || i1 < 0) return;
  const int newest = data->SafeLast();
  MainThreadExecutor& executor = MainThreadExecutor::Instance();
  const bool onMainThread = executor.IsMainThread();

  for (int i = i0; i <= i1; ++i) {
    if (onMainThread) {
      // Only the main thread may serve posted work and window events; a run on another thread
      // skips both.
      executor.Drain();
      if (SimulationHooks.ProcessWindowEvents) SimulationHooks.ProcessWindowEvents();
    }
    const TSystemSignal signal = SignalDecision(
        def.Mode, position.Shares, marking, [&] { return ListHolds(def.BuyCriteria, stock, i); },
        [&] { return ListHolds(def.SellCriteria, stock, i); });
    if (signal == sigNone) continue;
    const bool buy = signal == sigBuy;
    const int style = buy ? def.BuyStyle : def.SellStyle;
    const TBarPrices next = i < newest ? PricesAt(*data, i + 1) : TBarPrices{};
    double price = FillPrice(style, buy, PricesAt(*data, i), next);
    // The newest bar has no bar after it: no style fills there (and no fill date exists).
    if (price == 0 || i >= newest) continue;
    // Worse execution moves the price against the trade: at 1 percent, a fill of 50 becomes 50.5
    // for a buy and 49.5 for a sell.
    const double worse = def.WorsePrice / 100.0;
    price = buy ? price * (1 + worse) : price * (1 - worse);
    const std::int32_t q = TradeQuantity(def.Mode, signal, def.Shares, position.Shares);
    const double date = data->Dates[static_cast<std::size_t>(marking ? i : i + 1)];

    TTransactionItem item;
    item.OrderTime = date;
    item.ExecTime = date;
    item.Shares = q;
    item.Price = price;
    item.State = tsExecuted;
    // A full history keeps what it holds; the position below still counts the trade.
    if (history.Count < MaxTransactions) AddTransaction(history, item);

    position.Date = date;
    position.Shares += q;
    position.TradeCount += 1;
    // Cost is signed like the quantity. Buying 100 at 10 and selling them at 12 gives 1000 - 1200
    // = -200, so a closed position's gain is its negated cost.
    position.Cost += q * price;
  }
}

}  // namespace

void RunDefinition(const TSystemDefinition& definition, std::uint16_t stock, TPortfolioPosition& position,
                   TTransactionHistory& history, bool marking) {
  position = TPortfolioPosition{};
  position.Stock = stock;
  try {
    Simulate(definition, stock, position, history, marking);
  } catch (const EQuoteFileError&) {
    // The stock's data cannot be read: it trades no further, like a stock without data.
  }
}

void RunSystem(const TSourceAddress& definitionNode, std::uint16_t stock, TPortfolioPosition& position,
               TTransactionHistory& history, bool marking) {
  // Cleared before loading, so the caller has an empty position for this stock even when a
  // criteria file throws.
  position = TPortfolioPosition{};
  position.Stock = stock;
  TSystemDefinition definition;
  LoadDefinition(definition, definitionNode);
  RunDefinition(definition, stock, position, history, marking);
}

}  // namespace quorin
