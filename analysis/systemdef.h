// Trading systems: the definition record (the rules, with the buy and sell criteria read from
// the definition node's two children) and the simulation that runs a definition over one
// stock's stored bars into transactions and a final position.
//
// The simulation reads bars only through the shared quote cache, so a back-test over many
// stocks loads each quote file once. Bar positions follow the criteria: p > 0 is bar p - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "analysis/_conditionals.h"
#include "analysis/transactions.h"
#include "market_data/portfolio.h"
#include "market_data/sources.h"
#include "platform/seams.h"

namespace quorin {

enum TSystemMode : std::uint8_t {
  smdBiDirectional = 0,  // buy signals buy, sell signals sell, one step at a time
  smdReversal = 1,       // a signal against an open position closes and reverses it
  smdLongOnly = 2,
  smdShortOnly = 3,
};
constexpr int SystemModeCount = 4;
constexpr int EntryStyleCount = 5;
// The editor's captions of the modes and the entry styles.
extern const char* const SystemModeTexts[SystemModeCount];
extern const char* const BuyStyleTexts[EntryStyleCount];
extern const char* const SellStyleTexts[EntryStyleCount];

// The limits the editor offers.
constexpr int MaxStopLoss = 20, MaxWorsePrice = 3, MaxCommission = 50, MinShares = 1, MaxShares = 5000;

#pragma pack(push, 1)
// The definition file's image, 3,388 bytes, stored as one bzip2 stream. Each criteria list
// takes 1,688 bytes in the image: the 1,684-byte list and 4 bytes of padding.
struct TSystemDefinition {
  std::uint8_t Mode;        // TSystemMode
  std::uint8_t BuyStyle;    // entry style of buys, 0..4
  std::uint8_t SellStyle;   // entry style of sells, 0..4
  std::uint8_t Timeframe;   // trading timeframe 0..9 (9 daily)
  std::uint8_t StopLoss;    // percent, 0 none; kept for the editor, the run ignores it
  std::uint8_t WorsePrice;  // percent, 0 ideal execution
  std::uint8_t Commission;  // dollars per trade; kept for the editor, the run ignores it
  std::uint8_t Reserved1;
  std::uint16_t Shares;     // per trade
  std::uint16_t Reserved2;
  TCriteriaList BuyCriteria;
  std::uint8_t BuyPadding[4];
  TCriteriaList SellCriteria;
  std::uint8_t SellPadding[4];
};
#pragma pack(pop)
static_assert(sizeof(TSystemDefinition) == 3388);
static_assert(offsetof(TSystemDefinition, BuyStyle) == 1 && offsetof(TSystemDefinition, SellStyle) == 2 &&
              offsetof(TSystemDefinition, Timeframe) == 3 && offsetof(TSystemDefinition, StopLoss) == 4 &&
              offsetof(TSystemDefinition, WorsePrice) == 5 && offsetof(TSystemDefinition, Commission) == 6 &&
              offsetof(TSystemDefinition, Shares) == 8 && offsetof(TSystemDefinition, Reserved2) == 10 &&
              offsetof(TSystemDefinition, BuyCriteria) == 12 && offsetof(TSystemDefinition, SellCriteria) == 1700);

// ---- the nodes of a system ----
TSourceAddress DefinitionNode(const TSourceAddress& system);    // child 0
TSourceAddress TradeLogNode(const TSourceAddress& system);      // child 1
TSourceAddress SummaryNode(const TSourceAddress& system);       // child 2
TSourceAddress BuyCriteriaNode(const TSourceAddress& definition);   // child 0 of the definition
TSourceAddress SellCriteriaNode(const TSourceAddress& definition);  // child 1 of the definition

// ---- the definition ----
// Mode 0, both styles 0, daily, no stop loss, ideal execution, no commission, 100 shares, both
// lists empty, every reserved and padding byte zero.
void InitDefinition(TSystemDefinition& definition);
TSystemDefinition InitialDefinition();
// The image of the file. A missing file gives the defaults (true). A file that does not decode
// to exactly the image also gives the defaults, with false and error (when given) saying why;
// the file itself is left alone.
bool ReadDefinition(TSystemDefinition& definition, const std::string& fileName, std::string* error = nullptr);
// ReadDefinition from the node's data file, then the two criteria lists from the node's
// children (a missing file is an empty list; a line that does not read throws EConvertError).
void LoadDefinition(TSystemDefinition& definition, const TSourceAddress& definitionNode);
// Writes the image (temporary file and rename); throws EStreamError.
void WriteDefinition(const TSystemDefinition& definition, const std::string& fileName);
// A fresh image holding only the rules of definition: the lists, reserved and padding bytes
// zero. What the editor saves, so that the stored lists never go stale beside the children.
TSystemDefinition DefinitionRulesImage(const TSystemDefinition& definition);

// ---- the pieces of the simulation ----
enum TSystemSignal : int { sigNone = 0, sigBuy = 1, sigSell = -1 };

struct TBarPrices {
  double Open = 0, High = 0, Low = 0, Close = 0;
};
// A bar's single-precision price as the decimal it stands for (10.1f gives 10.1, not
// 10.1000003814697), so fills, costs and the trade log carry the price the bar shows.
double BarPrice(float value);
// The fill price of a signal on a bar for the side's entry style, next being the bar after it
// (all 0 when there is none); 0 means no fill. A style above 4 never fills.
double FillPrice(int style, bool buy, const TBarPrices& bar, const TBarPrices& next);
// The signal for the position's shares. Each list is asked only when its answer counts: the
// buy list while pos <= 0 and the sell list while pos >= 0 (with marking, buy first, then sell).
TSystemSignal SignalDecision(int mode, std::int32_t pos, bool marking, const std::function<bool()>& buyHolds,
                             const std::function<bool()>& sellHolds);
// The signed quantity of a signal's trade for the position held.
std::int32_t TradeQuantity(int mode, TSystemSignal signal, std::uint16_t shares, std::int32_t pos);

// ---- the simulation ----
struct TSimulationHooks {
  // On the main thread a run lets messages through at every bar: the executor's posted work
  // and the window events, so the program keeps painting and answering during a long run.
  TSeam<void()> ProcessWindowEvents{"SimulationHooks.ProcessWindowEvents"};
};
extern TSimulationHooks SimulationHooks;

// Runs the definition (its lists already loaded) over the stock's bars at its timeframe:
// position is cleared for the stock first, every trade is appended to history (the caller
// clears it). A history that already holds 65,535 items takes no more, while the position
// still counts every trade. With marking, a trade is dated at its signal bar, else at its fill
// bar. A stock whose quote file is damaged makes no trades.
void RunDefinition(const TSystemDefinition& definition, std::uint16_t stock, TPortfolioPosition& position,
                   TTransactionHistory& history, bool marking);
// LoadDefinition from the node, then RunDefinition.
void RunSystem(const TSourceAddress& definitionNode, std::uint16_t stock, TPortfolioPosition& position,
               TTransactionHistory& history, bool marking);

}  // namespace quorin
