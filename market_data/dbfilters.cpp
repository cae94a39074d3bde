#include "market_data/dbfilters.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "components/bzstreams.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/setdataevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "platform/executor.h"

namespace quorin {

TFilterHooks FilterHooks;
std::uint8_t FilterWriteState = fwIdle;
TSourceAddress ActiveFilter;

namespace {

constexpr int FilterTimerMs = 10;
// The stock database's key in the file-version list, relative to the program root.
constexpr const char* StockDatabaseFileKey = "Data/fund";

std::string NodeFile(const TSourceAddress& a) { return SourceFileName(a, false); }

void ProcessMessages() {
  if (FilterHooks.ProcessMessages) FilterHooks.ProcessMessages();
  else if (MainThreadExecutor::Instance().IsMainThread()) MainThreadExecutor::Instance().Drain();
}

bool ProgramIsReady() { return SettingsHooks.ProgramReady && SettingsHooks.ProgramReady(); }

bool StockPassesFormula(const std::string& formula, int stock) {
  if (IsEmptyFormula(formula)) return true;
  try {
    return FilterHooks.FormulaIsTrue(formula, stock);
  } catch (...) {
    return false;  // an error makes the stock fail; the write goes on
  }
}

// The union of the selected index lists' members, each stock once, in list order.
TWordList SelectedIndexStocks(const TFilterSelection& s) {
  TWordList all;
  const int n = std::min<int>(s.Indices.Count, MaxStocks);
  auto members = std::make_unique<TFixedWordList>();
  for (int i = 0; i < n; ++i) {
    members->Init();
    // A missing or unreadable member file contributes nothing.
    members->LoadFromFile(Paths.Indices + "_" + IntToStr(s.Indices.Items[i]));
    const int m = std::min<int>(members->Count, MaxStocks);
    for (int k = 0; k < m; ++k) all.Add(members->Items[k]);
  }
  return all;
}

// Resets FilterWriteState however the write leaves.
// Puts back the state a write found: idle for the outermost write; for one started inside
// another, the outer one's state, or the rewrite asked during the inner one, so that the
// outer write stops too instead of saving a result the change has overtaken.
struct TWriteStateGuard {
  std::uint8_t outer = FilterWriteState;
  ~TWriteStateGuard() {
    if (outer == fwIdle) FilterWriteState = fwIdle;
    else if (FilterWriteState != fwRewriteAsked) FilterWriteState = outer;
  }
};

}  // namespace

// ---- the settings record ----

void ClearFilterSelection(TFilterSelection& selection) {
  std::memset(static_cast<void*>(&selection), 0, sizeof(selection));
  selection.Indices.Init();
  selection.Industries.Init();
  selection.Indices.AllowDuplicates = 0;
  selection.Industries.AllowDuplicates = 0;
}

bool LoadFilterSelection(TFilterSelection& selection, const std::string& fileName, std::string* error) {
  ClearFilterSelection(selection);
  if (!FileExists(fileName)) return true;
  auto image = std::make_unique<TFilterSelection>();
  std::memset(static_cast<void*>(image.get()), 0, sizeof(TFilterSelection));
  RecordReadResult r = ReadCompressedRecord(fileName, image.get(), sizeof(TFilterSelection));
  if (!r.Whole(sizeof(TFilterSelection))) {
    if (error) {
      if (!r.error.empty()) *error = fileName + ": " + r.error;
      else
        *error = fileName + ": the stream holds " + std::to_string(r.bytes) + " bytes, expected " +
                 std::to_string(sizeof(TFilterSelection));
    }
    return false;
  }
  if (image->Indices.Count > MaxStocks) image->Indices.Count = MaxStocks;
  if (image->Industries.Count > MaxStocks) image->Industries.Count = MaxStocks;
  selection = *image;
  return true;
}

void SaveFilterSelection(const TFilterSelection& selection, const std::string& fileName) {
  auto image = std::make_unique<TFilterSelection>(selection);
  std::memset(image->Padding, 0, sizeof(image->Padding));
  WriteCompressedRecord(fileName, image.get(), sizeof(TFilterSelection));
}

// ---- nodes ----

TSourceAddress FilterSettingsNode(const TSourceAddress& filter) { return ChildSource(filter, 0); }
TSourceAddress FilterFormulaNode(const TSourceAddress& filter) { return ChildSource(filter, 1); }
TSourceAddress FilterResultNode(const TSourceAddress& filter) { return ChildSource(filter, 2); }

TSourceAddress DatabaseManagementRoot() {
  TSourceAddress a;
  a.Depth = 0;
  a.Scope = ssUser;
  a.Path[0] = 2;
  return a;
}

TSourceAddress FiltersRoot() { return ChildSource(DatabaseManagementRoot(), 0); }

bool IsDatabaseFilter(const TSourceAddress& a) {
  return a.Scope == ssUser && a.Depth == 2 && a.Path[0] == 2 && a.Path[1] == 0;
}

bool IsEmptyFormula(const std::string& formula) {
  return std::all_of(formula.begin(), formula.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// ---- the writer ----

// 1. The union of the selected index lists is built once, before the loop.
// 2. Stocks 0 .. LastIndex - K (K the index symbols, which sit at the top of the database,
//    LastIndex - K + 1 .. LastIndex) are tested; the last stock below the indices is one of
//    them; a stock passes the index test when no list contributed a stock,
//    the industry test when no industry is selected.
// 3. Window messages run after every stock; Closing or a rewrite asked meanwhile stops the
//    write before anything is saved.
bool WriteFilter(const TSourceAddress& filter) {
  if (Closing.load()) return false;
  TWriteStateGuard guard;
  FilterWriteState = fwWriting;
  auto selection = std::make_unique<TFilterSelection>();
  LoadFilterSelection(*selection, NodeFile(FilterSettingsNode(filter)));  // damaged: a cleared selection
  selection->IncludeIndices = 0;
  const std::string formula = ReadTextFile(NodeFile(FilterFormulaNode(filter)));
  auto result = std::make_unique<TFixedWordList>();
  result->Init();
  result->AllowDuplicates = 0;
  ProcessMessages();

  const TWordList indexed = SelectedIndexStocks(*selection);
  const TStockDatabase* db = StockDatabase;
  const int last = db ? std::min(LastStockIndex(*db), MaxStockIndex) - IndexStocks.Count : -1;
  const int industries = std::min<int>(selection->Industries.Count, MaxStocks);
  for (int s = 0; s <= last; ++s) {
    if (Closing.load()) return false;
    const auto stock = static_cast<std::uint16_t>(s);
    bool pass = indexed.Count == 0 || indexed.IndexOf(stock) >= 0;
    if (pass && industries > 0) {
      db = StockDatabase;
      pass = db && selection->Industries.IndexOf(db->Industry[s]) >= 0;
    }
    if (pass) pass = StockPassesFormula(formula, s);
    if (pass) result->Add(stock);
    ProcessMessages();
    if (FilterWriteState == fwRewriteAsked) return false;
  }

  selection->StockCount = result->Count;
  SaveFilterSelection(*selection, NodeFile(FilterSettingsNode(filter)));
  result->SaveToFile(NodeFile(FilterResultNode(filter)));
  if (ProgramIsReady()) {
    OnSourceContentsChanged.Raise(FilterResultNode(filter), cfReplace, *result);
    OnSourceContentsChanged.Raise(FilterResultNode(filter), cfAdded, *result);
  }
  if (SameSource(filter, ActiveFilter)) ActivateFilter(ActiveFilter);
  if (FilterHooks.WindowShowsFilter && FilterHooks.WindowShowsFilter(filter) && FilterHooks.RefreshFilterStatus)
    FilterHooks.RefreshFilterStatus();
  StatusText.Set(ShortenText(SourceCaption(filter), 17) + ": " + IntToStr(selection->StockCount) + " Stocks");
  return true;
}

void EnsureFilterFiles(const TSourceAddress& filter) {
  const std::string settings = NodeFile(FilterSettingsNode(filter));
  if (!FileExists(settings)) {
    auto cleared = std::make_unique<TFilterSelection>();
    ClearFilterSelection(*cleared);
    SaveFilterSelection(*cleared, settings);
  }
  if (!FileExists(NodeFile(FilterResultNode(filter)))) WriteFilter(filter);
}

void ActivateFilter(const TSourceAddress& filter) {
  const TSourceAddress f = filter;  // the argument may be ActiveFilter itself
  EnsureFilterFiles(f);
  ActiveFilter = f;
  if (StockDatabase) SetFilteredFlags(*StockDatabase, FilterResultNode(f));
  OnActiveFilterChanged.Raise(ActiveFilter);
  auto selection = std::make_unique<TFilterSelection>();
  LoadFilterSelection(*selection, NodeFile(FilterSettingsNode(f)));
  StatusText.Set(ShortenText(SourceCaption(f), 9) + " selected (" + IntToStr(selection->StockCount) + " St.)");
}

void ActivateDefaultFilter() {
  const bool valid = DefaultFilter.Scope == ssUser && DefaultFilter.Path[0] == 2 &&
                     FileExists(NodeFile(FilterSettingsNode(DefaultFilter)));
  if (!valid) {
    DefaultFilter = ChildSource(FiltersRoot(), 0);
    EnsureFilterFiles(DefaultFilter);
    if (SourceCaption(DefaultFilter).empty()) RenameSource(DefaultFilter, "Database Filter");
  }
  ActivateFilter(DefaultFilter);
}

bool RewriteFiltersWhenDatabaseChanged() {
  if (FileVersionDate(StockDatabaseFileKey) == DatabaseRecognized) return false;
  StatusText.Set("Writing Database Filters");
  const TSourceAddress parent = FiltersRoot();
  const int n = std::min(SourceChildCount(parent), MaxSourceChildren);
  for (int i = 0; i < n; ++i) WriteFilter(ChildSource(parent, i));
  DatabaseRecognized = FileVersionDate(StockDatabaseFileKey);
  StatusText.Set("Updated Database Filters");
  return true;
}

// ---- the rewriter ----

void TFilterRewriter::FilterChanged(const TSourceAddress& filter) {
  changed_ = filter;
  if (!timer_.Running()) timer_.Start(FilterTimerMs, [this] { Tick(); });
}

void TFilterRewriter::Tick() {
  if (FilterWriteState == fwWriting) FilterWriteState = fwRewriteAsked;
  if (FilterWriteState == fwIdle) {
    timer_.Stop();
    WriteFilter(changed_);
  }
}

}  // namespace quorin
