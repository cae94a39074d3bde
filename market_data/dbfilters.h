// Database filters: user nodes under "Basic Filter Configurations" (child 0 of the
// "Database Management" root) that name a subset of the stock database. A filter's child 0
// holds its settings (TFilterSelection), child 1 its formula text, child 2 its result list.
// The writer computes the result on the main thread and lets window messages run after
// every stock, so a change arriving meanwhile stops the write; the rewriter turns such
// changes into one fresh write about 10 ms later.
//
// The formula criterion is evaluated by the analysis library, which links after this one:
// the shell installs the evaluation in FilterHooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "market_data/datatypes.h"
#include "market_data/sources.h"
#include "platform/scheduler.h"
#include "platform/seams.h"

namespace quorin {

// ---- TFilterSelection: 80,033 bytes, stored whole as one bzip2 stream ----
#pragma pack(push, 1)
struct TFilterSelection {
  TFixedWordList Indices;     // numbers of the selected index lists
  TFixedWordList Industries;  // selected industry codes
  std::uint8_t Padding[2];
  std::int32_t StockCount;      // size of the result when it was last written
  std::uint8_t IncludeIndices;  // always written as 0
};
#pragma pack(pop)
static_assert(sizeof(TFilterSelection) == 80033);
static_assert(offsetof(TFilterSelection, Industries) == 40013 && offsetof(TFilterSelection, Padding) == 80026 &&
              offsetof(TFilterSelection, StockCount) == 80028 && offsetof(TFilterSelection, IncludeIndices) == 80032);

// Both lists emptied (no duplicates), StockCount and IncludeIndices 0, padding zeroed.
void ClearFilterSelection(TFilterSelection& selection);
// A missing file gives a cleared selection (true). A stream that does not decode to exactly
// the record also gives a cleared selection, with false and error saying why. Counts read
// from the file are clamped to the lists' capacity.
bool LoadFilterSelection(TFilterSelection& selection, const std::string& fileName, std::string* error = nullptr);
// Replaces the file (temporary file + rename); throws EStreamError.
void SaveFilterSelection(const TFilterSelection& selection, const std::string& fileName);

// ---- a filter's nodes ----
TSourceAddress FilterSettingsNode(const TSourceAddress& filter);  // child 0
TSourceAddress FilterFormulaNode(const TSourceAddress& filter);   // child 1
TSourceAddress FilterResultNode(const TSourceAddress& filter);    // child 2
// "Database Management" (user root 2) and its child 0, the parent of the filters.
TSourceAddress DatabaseManagementRoot();
TSourceAddress FiltersRoot();
// A node at depth 2 below FiltersRoot.
bool IsDatabaseFilter(const TSourceAddress& address);

// ---- what the filters need from the rest of the program ----
struct TFilterHooks {
  // The formula criterion for one stock over the database fields (an error counts as false).
  // An empty formula never reaches it: every stock passes that.
  TSeam<bool(const std::string& formula, int stock)> FormulaIsTrue{"FilterHooks.FormulaIsTrue"};
  // Lets the pending window messages run during a write (the shell's event loop). Unset:
  // the main-thread executor is drained.
  TSeam<void()> ProcessMessages{"FilterHooks.ProcessMessages",
                                TSeamOptional{"without windows the executor alone carries the messages"}};
  // The filter window: whether it shows the filter, and its status refresh after a write.
  TSeam<bool(const TSourceAddress& filter)> WindowShowsFilter{
      "FilterHooks.WindowShowsFilter", TSeamOptional{"bound while the filter window exists"}};
  TSeam<void()> RefreshFilterStatus{"FilterHooks.RefreshFilterStatus",
                                    TSeamOptional{"bound while the filter window exists"}};
};
extern TFilterHooks FilterHooks;

// ---- process-wide state (main thread) ----
enum : std::uint8_t { fwIdle = 0, fwWriting = 1, fwRewriteAsked = 2 };
extern std::uint8_t FilterWriteState;
// Set only by ActivateFilter.
extern TSourceAddress ActiveFilter;

// True for an empty or blank formula, which every stock passes.
bool IsEmptyFormula(const std::string& formula);

// Computes the filter's result and stores it with its settings; a write that is stopped
// (Closing, or a rewrite asked for) leaves both files as they were. False when stopped. A
// write started inside another (from the messages it lets through) hands the outer one its
// state back when it returns, with a rewrite asked meanwhile kept.
bool WriteFilter(const TSourceAddress& filter);
// Creates a cleared settings file when missing, then writes the result when it is missing.
void EnsureFilterFiles(const TSourceAddress& filter);
// Makes the filter the active one: its files ensured, the Filtered flags of the stock
// database set from its result, OnActiveFilterChanged raised, a status text.
void ActivateFilter(const TSourceAddress& filter);

// The start-up work: DefaultFilter validated (replaced by the first filter when it lies
// elsewhere or lacks its settings file) and activated.
void ActivateDefaultFilter();
// Rewrites every filter in child order when the stock database's recorded date differs
// from DatabaseRecognized, and stores the new date. True when it rewrote.
bool RewriteFiltersWhenDatabaseChanged();

// The delayed rewrite after a change: FilterChanged remembers the filter and starts the
// 10 ms timer; Tick (the timer's handler) stops a running write, or starts the write once
// none runs.
class TFilterRewriter {
 public:
  void FilterChanged(const TSourceAddress& filter);
  void Tick();
  bool TimerOn() const { return timer_.Running(); }
  const TSourceAddress& ChangedFilter() const { return changed_; }

 private:
  TSourceAddress changed_;
  TSchedulerTimer timer_;
};

}  // namespace quorin
