// Symbol lists: the live list of stocks behind the windows that show one source. One table
// window, the explorer of the source's root and up to 50 chart windows can listen to the same
// list; the list tells them about position and state changes, content changes, new data and
// live quotes. Twenty-one lists exist for the whole run and windows borrow them.
//
// A list keeps a presence set beside its stocks, so that binding the whole database and the
// per-quote and per-data notices cost no search through the list.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "market_data/datatypes.h"
#include "market_data/quotes.h"
#include "market_data/sourcelists.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"

namespace quorin {

// The formula filter a filtered list shows its source through: out = the stocks of in that
// satisfy formula, in the filter's order. The formula engine provides it.
using TFormulaFilter = std::function<void(const TFixedWordList& in, const std::string& formula, TFixedWordList& out)>;
// The filter every list uses unless it was bound with its own; none lets every stock through.
extern TFormulaFilter SymbolListFormulaFilter;

// The sources the streamer follows (Environment/buffer + "q"); the fetcher's FetcherSources,
// guarded by FetcherSourcesLock, is declared with the fetch operator.
extern TSourceList StreamerSources;

using TStateCallback = std::function<void(std::uint8_t code, int value)>;
using TContentCallback = std::function<void(std::uint8_t flags, const TFixedWordList& list)>;
using TQuoteCallback = std::function<void(std::uint16_t stock, const TIntradayBuffer& buffer)>;
using TDataCallback = std::function<void(const TStockDataRef& ref)>;
// Tells a chart the slot it was moved to when the list renumbered its charts.
using TRenumberCallback = std::function<void(int newSlot)>;

struct TChartListener {
  TStateCallback State;
  TQuoteCallback Quote;
  TDataCallback Data;
  TContentCallback Content;
  TRenumberCallback Renumbered;
};

struct TTableListener {
  TStateCallback State;
  TContentCallback Content;
  TQuoteCallback Quote;
  TDataCallback Data;
};

constexpr int SymbolListCount = 21;
constexpr int MaxChartSlots = 50;
constexpr std::uint8_t FreeListenerSlot = 255;

enum TListenerKind : int { lkChart = 1, lkTable = 2, lkExplorer = 4 };
enum TNotifyTargets : std::uint8_t { ntCharts = 1, ntTable = 2 };
// Notice codes of the state callbacks.
enum TNoticeCode : std::uint8_t { ncPosition = 1, ncNameOrContent = 2, ncReloaded = 4, ncResync = 16, ncSorted = 24 };
// Flags of SetState.
enum TListStateFlags : std::uint8_t {
  lsPosition = 1, lsReloaded = 4, lsSorted = 8, lsResync = 16, lsShowTable = 32, lsShowChart = 64, lsStreaming = 128
};

class tslist {
 public:
  tslist();

  TSourceAddress Source;
  std::string Name;
  std::string Formula;
  bool Bound = false;
  bool Filtered = false;
  int Index = 0;
  std::uint8_t State = 0;  // 2 while the list is being reset

  // Listener slots: a listener is called when its slot value, read as a signed byte, is > 0;
  // 255 marks a free slot. Chart slots are 1..50 (entry 0 is unused).
  std::uint8_t TableSlot = FreeListenerSlot;
  std::uint8_t ExplorerSlot = FreeListenerSlot;
  std::array<std::uint8_t, MaxChartSlots + 1> ChartSlots{};
  TTableListener Table;
  TContentCallback Explorer;
  std::array<TChartListener, MaxChartSlots + 1> Charts;
  // This list's own filter; empty = SymbolListFormulaFilter.
  TFormulaFilter FormulaFilter;

  const TWordList& Stocks() const { return stocks_; }
  bool Contains(std::uint16_t stock) const { return present_.test(stock); }
  // -1 exactly when the list is empty; otherwise within 0..Count-1.
  int Position() const { return position_; }

  void Reset();
  // stock: the stock to position on, or -1. filter, when given, becomes the list's own.
  void Bind(int ownNumber, const TSourceAddress& source, bool reset, bool filtered, int stock,
            TFormulaFilter filter = {});
  void Refill(const std::string& formula);
  // Stocks emptied, then each entry added once (indexes above the database's LastIndex skipped).
  void LoadStocks(const TFixedWordList& list);
  // Position + n, wrapped: past the last entry 0, before the first the last; -1 when empty.
  int StepPosition(int n) const;
  // The stock at Position; 65535 when there is none.
  std::uint16_t CurrentStock() const;
  void SetState(std::uint8_t flags, int value);
  void ApplyChange(std::uint8_t flags, const TFixedWordList& list);
  void AddDraggedStocks();

  void NotifyState(std::uint8_t targets, std::uint8_t code, int value);
  void NotifyContent(std::uint8_t flags, const TFixedWordList& list);
  void NotifyName();
  void NotifyData(const TStockDataRef& ref);
  void NotifyQuote(std::uint16_t stock, const TIntradayBuffer& buffer);

  int LastListenerSlot() const;
  // Takes slot LastListenerSlot() + 1. When that would pass 50, the charts listening are first
  // moved down to slots 1, 2, ... in their order, each told its new slot. -1 when 50 charts
  // listen already. marker is the slot value stored (1..127).
  int AttachChart(TChartListener listener, std::uint8_t marker = 1);
  void AttachTable(TTableListener listener, std::uint8_t marker = 1);
  void AttachExplorer(TContentCallback callback, std::uint8_t marker = 1);
  void RemoveListener(int kind, int slot);
  void ReleaseIfUnused();
  void Release();
  void SaveToSource();
  void UpdateName();

  // The node deleted had files renumbered: a list on it or below it moves to the temporary
  // address of its parent's path (and announces its name), a list on a later sibling or below
  // one follows its files down by one. True when the list's source changed.
  bool SourceDeleted(const TSourceAddress& deleted);

 private:
  void ClearStocks();
  bool AppendStock(std::uint16_t stock);
  void RemoveStocks(const TFixedWordList& list, TFixedWordList& positions);
  void RefillFrom(const TFixedWordList& resolved);
  void Filter(const TFixedWordList& in, TFixedWordList& out) const;
  bool ResolveSource(TFixedWordList& list);
  bool SourceWritable() const;
  void WriteToSource(const TFixedWordList& list) const;
  void KeepPosition(std::uint16_t previous, int previousPosition);

  TWordList stocks_;
  // A temporary list (a search result, a saved-away node) is its own source: its stocks are
  // kept here when a filter first narrows it, so that the filter can be changed or released.
  std::unique_ptr<TFixedWordList> ownStocks_;
  std::bitset<65536> present_;
  int position_ = -1;
  bool sourceUnreadable_ = false;
};

// The 21 lists, created at start-up and freed at shutdown.
extern std::array<tslist*, SymbolListCount> SymbolLists;
void CreateSymbolLists();
void FreeSymbolLists();
// The lowest number of a list that is not bound, or -1.
int FindFreeSymbolList();
// For the change-event hub on OnSourceDeleted: every bound list follows the renumbered files.
void ShiftSymbolListsAfterDeletion(const TSourceAddress& deleted);

}  // namespace quorin
