/*
 * Keeps the stocks shown for one source in step with the windows attached to it, and writes them
 * back to the source's list file where that is allowed. Binding, refilling and changing a list all
 * first resolve the source, then pass the result through the formula filter when the list is
 * filtered, load it, settle the position and finally notify the listeners. The ordered stocks and
 * the presence set describe the same content, so they must be changed together. When the last
 * listener leaves, the list saves itself, resets and becomes free for another window. The
 * streamer's source list is used without a lock here, while the fetcher's is touched only under
 * its own lock.
 */
#include "market_data/_tslist.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "market_data/SourceProvider.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"

namespace quorin {

TFormulaFilter SymbolListFormulaFilter;
TSourceList StreamerSources;
std::array<tslist*, SymbolListCount> SymbolLists{};

namespace {

constexpr std::uint16_t kNoStock = 65535;

// Values 128 to 254 read as negative and 0 is not above zero, so such a slot is taken but never
// called. 255 is -1 and fails the same test.
bool Listening(std::uint8_t slot) { return static_cast<std::int8_t>(slot) > 0; }

// A marker that would not be called is replaced by 1: 0, 200 and 255 all become 1. Without this,
// attaching with 255 would leave the slot looking free.
std::uint8_t Marker(std::uint8_t marker) { return Listening(marker) ? marker : 1; }

std::unique_ptr<TFixedWordList> NewList() {
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  return list;
}

// A stock the windows may look up in the database: none above LastIndex. Without a loaded
// database there is nothing to look up and every index is kept.
bool Admissible(std::uint16_t stock) { return !StockDatabase || stock <= LastStockIndex(*StockDatabase); }

// The cap keeps path comparisons within MaxSourceDepth levels, whatever depth the address carries.
int DepthOf(const TSourceAddress& a) { return std::min<int>(a.Depth, MaxSourceDepth); }

bool SamePrefix(const TSourceAddress& a, const TSourceAddress& b, int levels) {
  for (int i = 0; i < levels; ++i)
    if (a.Path[i] != b.Path[i]) return false;
  return true;
}

// Fenwick tree over original positions: how many were removed before a position.
class TRemovedCounter {
 public:
  explicit TRemovedCounter(int n) : tree_(static_cast<std::size_t>(n) + 1, 0) {}
  // Tree entries are numbered from 1, so position p is counted at p + 1. Each position may be
  // marked once only, or later results come out too high.
  void Mark(int position) {
    for (int i = position + 1; i < static_cast<int>(tree_.size()); i += i & -i) ++tree_[static_cast<std::size_t>(i)];
  }
  // Sums entries 1 to position, which are the original positions 0 to position - 1; the position
  // itself is not counted. After Mark(2), Before(2) is 0 and Before(5) is 1.
  int Before(int position) const {
    int sum = 0;
    for (int i = position; i > 0; i -= i & -i) sum += tree_[static_cast<std::size_t>(i)];
    return sum;
  }

 private:
  std::vector<int> tree_;
};

// Callbacks are copied before the call: a listener may leave (and clear its slot) from inside.
template <class F, class... A>
void Call(const F& callback, A&&... args) {
  if (!callback) return;
  F copy = callback;
  copy(std::forward<A>(args)...);
}

}  // namespace

tslist::tslist() { Reset(); }

// Frees the listener slots without telling the listeners, and saves nothing; Release does the
// saving first. Name and Index are not touched here, since Bind writes them anew.
void tslist::Reset() {
  State = 2;
  TableSlot = FreeListenerSlot;
  ExplorerSlot = FreeListenerSlot;
  ChartSlots.fill(FreeListenerSlot);
  Table = TTableListener{};
  Explorer = nullptr;
  for (auto& c : Charts) c = TChartListener{};
  position_ = -1;
  ClearSource(Source);
  ClearStocks();
  Bound = false;
  Formula.clear();
  sourceUnreadable_ = false;
  ownStocks_.reset();
  State = 0;
}

void tslist::ClearStocks() {
  // Only the bits of listed stocks are cleared, so the cost follows the list's length and not the
  // set's 65536 bits. This must run before Items is emptied, or stale bits would make Contains
  // answer true for stocks that are gone.
  for (std::uint16_t s : stocks_.Items) present_.reset(s);
  stocks_.Items.clear();
  stocks_.Count = 0;
}

// The one place where a stock enters the list, which keeps set, items and Count in agreement.
// False means it was inadmissible or already present, and ApplyChange uses that to report only
// real additions.
bool tslist::AppendStock(std::uint16_t stock) {
  if (!Admissible(stock) || present_.test(stock)) return false;
  present_.set(stock);
  stocks_.Items.push_back(stock);
  stocks_.Count = static_cast<int>(stocks_.Items.size());
  return true;
}

void tslist::LoadStocks(const TFixedWordList& list) {
  ClearStocks();
  const int count = std::min<int>(list.Count, MaxStocks);
  stocks_.Items.reserve(static_cast<std::size_t>(count));
  for (int p = 0; p < count; ++p) AppendStock(list.Items[p]);
  // The position number survives a reload where it can: 7 with five stocks left becomes 4, and an
  // emptied list gives -1. A list that had no position starts at 0.
  if (position_ >= stocks_.Count) position_ = stocks_.Count - 1;
  if (position_ < 0 && stocks_.Count > 0) position_ = 0;
}

// A temporary list with kept stocks answers from those and leaves the unreadable mark alone.
// Otherwise the source is read, and failure sets the mark that makes SourceWritable refuse.
bool tslist::ResolveSource(TFixedWordList& list) {
  if (ownStocks_ && Source.Scope == ssTemp) {
    list = *ownStocks_;
    return true;
  }
  const bool ok = ResolveSourceStocks(Source, list);
  // A list file that exists but cannot be read is never overwritten by what was shown instead.
  sourceUnreadable_ = !ok;
  return ok;
}

void tslist::Filter(const TFixedWordList& in, TFixedWordList& out) const {
  // The list's own filter wins over the shared one. With neither set, the input is copied whole,
  // so a filtered list then shows its entire source.
  const TFormulaFilter& filter = FormulaFilter ? FormulaFilter : SymbolListFormulaFilter;
  if (!filter) {
    out = in;
    return;
  }
  out.Init();
  filter(in, Formula, out);
}

// Takes the full content from the caller, so that ApplyChange can show a list it has just extended
// without resolving the source again. LoadStocks also drops duplicates and inadmissible stocks
// from what the filter returns.
void tslist::RefillFrom(const TFixedWordList& resolved) {
  if (Filtered) {
    auto out = NewList();
    Filter(resolved, *out);
    LoadStocks(*out);
  } else {
    LoadStocks(resolved);
  }
  SetState(lsReloaded, 0);
}

void tslist::Refill(const std::string& formula) {
  // An empty formula keeps the former one, so a plain refill repeats the last filter.
  if (!formula.empty()) Formula = formula;
  // The copy is made once and must come before ResolveSource, which then serves it. Later refills
  // start from this copy, so a second, wider formula can bring back stocks that the first one hid.
  if (Source.Scope == ssTemp && !ownStocks_) {
    // Nothing on disk stands behind a temporary list: what it shows now is its whole content.
    ownStocks_ = NewList();
    const int count = std::min(stocks_.Count, MaxStocks);
    for (int p = 0; p < count; ++p) ownStocks_->Items[p] = stocks_.Items[static_cast<std::size_t>(p)];
    ownStocks_->Count = static_cast<std::uint16_t>(count);
  }
  auto resolved = NewList();
  ResolveSource(*resolved);
  RefillFrom(*resolved);
}

void tslist::Bind(int ownNumber, const TSourceAddress& source, bool reset, bool filtered, int stock,
                  TFormulaFilter filter) {
  if (reset) Reset();
  if (filter) FormulaFilter = std::move(filter);
  Bound = true;
  Source = source;
  // Stocks kept for the former source must go before resolving, or a new temporary source would be
  // answered with them.
  ownStocks_.reset();
  auto resolved = NewList();
  ResolveSource(*resolved);
  LoadStocks(*resolved);
  if (reset) Filtered = filtered;
  RefillFrom(*resolved);
  // The range test comes before the cast to 16 bits, where 65536 would turn into stock 0. -1 asks
  // for no particular stock.
  const bool askedFor = stock >= 0 && stock <= 65535;
  const std::uint16_t asked = static_cast<std::uint16_t>(askedFor ? stock : 0);
  // Rather than hide everything, or the stock asked for, the filter is dropped.
  if (stocks_.Count == 0 || (askedFor && !Contains(asked))) {
    LoadStocks(*resolved);
    Filtered = false;
  }
  UpdateName();
  Index = ownNumber;
  if (stocks_.Count == 0)
    position_ = -1;
  else
    position_ = askedFor && Contains(asked) ? stocks_.IndexOf(asked) : 0;
  // RefillFrom has already sent a reload notice, but before the name, number and position were
  // settled. Listeners are told again now that those are final.
  NotifyState(ntTable, ncReloaded, -1);
  NotifyState(ntCharts, ncNameOrContent, -1);
}

// Only computes the new position and does not move there. Overshoot is not carried over: from
// position 8 of ten stocks, a step of 5 gives 0, not 3.
int tslist::StepPosition(int n) const {
  if (stocks_.Count == 0) return -1;
  // The sum is made in 64 bits so that a very large n cannot overflow.
  const long long p = static_cast<long long>(position_) + n;
  if (p > stocks_.Count - 1) return 0;
  if (p < 0) return stocks_.Count - 1;
  return static_cast<int>(p);
}

std::uint16_t tslist::CurrentStock() const {
  if (position_ < 0 || position_ >= stocks_.Count) return kNoStock;
  return stocks_.GetItem(position_);
}

// Flags may be combined and are handled in the order below. The position and streaming flags read
// the same value, so a call that sets both uses one number for two purposes.
void tslist::SetState(std::uint8_t flags, int value) {
  if (flags & lsReloaded) {
    NotifyState(ntTable, ncReloaded, -1);
    NotifyState(ntCharts, ncNameOrContent, -1);
  }
  if (flags & lsStreaming) {
    // 1 and -1 add the source to the streamer's list or remove it; 2 and -2 do the same for the
    // fetcher's. Other values change neither and raise no event.
    if (value == 1 || value == -1) {
      if (value == 1) StreamerSources.Add(Source, 0, "");
      else StreamerSources.Remove(Source);
      OnStreamListChanged.Raise(this);
    } else if (value == 2 || value == -2) {
      {
        // The polling thread copies the list under this lock; no event is raised holding it.
        std::lock_guard lock(FetcherSourcesLock);
        if (value == 2) FetcherSources.Add(Source, 0, "");
        else FetcherSources.Remove(Source);
      }
      OnFetchListChanged.Raise(this);
    }
  }
  if (flags & lsPosition) {
    // The empty case is split off because clamp needs an upper bound no lower than the lower one,
    // and Count - 1 would be -1.
    position_ = stocks_.Count == 0 ? -1 : std::clamp(value, 0, stocks_.Count - 1);
    NotifyState(ntCharts | ntTable, ncPosition, position_);
  }
  // Sorting takes precedence over resync: the ncSorted code, 24, already contains the ncResync
  // bit, 16.
  if (flags & lsSorted) {
    NotifyState(ntTable, ncSorted, -1);
    NotifyState(ntCharts, ncNameOrContent, -1);
  } else if (flags & lsResync) {
    NotifyState(ntTable, ncResync, -1);
    NotifyState(ntCharts, ncNameOrContent, -1);
  }
  if (flags & lsShowTable) OnShowSource.Raise(Source, smTable, 1, CurrentStockData);
  if (stocks_.Count > 0 && (flags & lsShowChart)) {
    TStockDataRef ref;
    ref.Stock = CurrentStock();
    OnShowSource.Raise(Source, smChart, 1, ref);
  }
}

// Each reported position is the one the stock held at the moment it was removed, so a window can
// repeat the deletions in the order given. position_ is left as it was; ApplyChange repairs it
// through KeepPosition.
void tslist::RemoveStocks(const TFixedWordList& list, TFixedWordList& positions) {
  const int count = std::min<int>(list.Count, MaxStocks);
  const int n = stocks_.Count;
  // Few stocks: delete them one by one. Many: one pass, with each former position computed
  // from how many were removed before it, so that the positions reported are the same.
  if (static_cast<long long>(count) * n <= 65536) {
    for (int p = count - 1; p >= 0; --p) {
      const std::uint16_t s = list.Items[p];
      // Skips stocks that are not shown. It also skips the second mention of a stock listed twice,
      // since its bit was cleared at the first.
      if (!present_.test(s)) continue;
      const int at = stocks_.IndexOf(s);
      stocks_.Delete(at);
      present_.reset(s);
      if (positions.Count < MaxStocks) positions.Items[positions.Count++] = static_cast<std::uint16_t>(at);
    }
    return;
  }
  std::vector<int> original(65536, -1);
  for (int i = 0; i < n; ++i) original[stocks_.Items[static_cast<std::size_t>(i)]] = i;
  std::vector<bool> removed(static_cast<std::size_t>(n), false);
  TRemovedCounter counter(n);
  for (int p = count - 1; p >= 0; --p) {
    const std::uint16_t s = list.Items[p];
    if (!present_.test(s)) continue;
    const int o = original[s];
    // If the stock at original position 2 has gone already, the one at original position 5 now
    // stands at 4, and 4 is reported.
    const int at = o - counter.Before(o);
    counter.Mark(o);
    removed[static_cast<std::size_t>(o)] = true;
    present_.reset(s);
    if (positions.Count < MaxStocks) positions.Items[positions.Count++] = static_cast<std::uint16_t>(at);
  }
  std::size_t w = 0;
  for (int i = 0; i < n; ++i)
    if (!removed[static_cast<std::size_t>(i)]) stocks_.Items[w++] = stocks_.Items[static_cast<std::size_t>(i)];
  stocks_.Items.resize(w);
  stocks_.Count = static_cast<int>(w);
}

// The selection follows the stock, not the number. If the stock is gone, the old number is
// clamped: position 4 of five stocks becomes 3 once the last one is removed.
void tslist::KeepPosition(std::uint16_t previous, int previousPosition) {
  if (stocks_.Count == 0) {
    position_ = -1;
  } else if (previous != kNoStock && Contains(previous)) {
    position_ = stocks_.IndexOf(previous);
  } else {
    position_ = std::clamp(previousPosition, 0, stocks_.Count - 1);
  }
}

// Changes the shown stocks and, depending on the flags, the source behind them, then tells the
// listeners and the streaming and fetching sides. The table and charts receive what really
// changed: stocks for an addition, positions for a removal. The explorer receives the list as it
// was passed in.
void tslist::ApplyChange(std::uint8_t flags, const TFixedWordList& list) {
  auto changed = NewList();
  // Removal positions can repeat: if the stock at 3 goes first and its neighbour at 4 next, both
  // are reported as 3.
  changed->AllowDuplicates = 1;
  // Stock and position are noted before any change, because the reload in the filtered branch
  // moves position_ itself.
  const std::uint16_t previous = CurrentStock();
  const int previousPosition = position_;
  const int count = std::min<int>(list.Count, MaxStocks);
  if (flags & cfReplace) ClearStocks();
  if (flags & cfAdded) {
    if (!Filtered) {
      for (int p = 0; p < count; ++p)
        if (AppendStock(list.Items[p])) changed->Items[changed->Count++] = list.Items[p];
    } else {
      // The list shows a part of its source: the stocks go into the source's full list.
      auto full = NewList();
      ResolveSource(*full);
      auto inFull = std::make_unique<std::bitset<65536>>();
      for (int p = 0; p < full->Count; ++p) inFull->set(full->Items[p]);
      for (int p = 0; p < count && full->Count < MaxStocks; ++p) {
        const std::uint16_t s = list.Items[p];
        if (!Admissible(s) || inFull->test(s)) continue;
        inFull->set(s);
        full->Items[full->Count++] = s;
        changed->Items[changed->Count++] = s;
      }
      WriteToSource(*full);
      if (ownStocks_ && Source.Scope == ssTemp) *ownStocks_ = *full;
      RefillFrom(*full);
    }
  }
  if (flags & cfRemoved) {
    RemoveStocks(list, *changed);
    // Without cfSave a filtered list loses the stocks only on screen, and the next refill brings
    // them back from the source.
    if (Filtered && (flags & cfSave)) {
      auto full = NewList();
      ResolveSource(*full);
      auto gone = std::make_unique<std::bitset<65536>>();
      for (int p = 0; p < count; ++p) gone->set(list.Items[p]);
      int w = 0;
      for (int p = 0; p < full->Count; ++p)
        if (!gone->test(full->Items[p])) {
          // The write index never passes the read index, so closing the gaps in place loses
          // nothing. Data moves along with its stock.
          full->Items[w] = full->Items[p];
          full->Data[w] = full->Data[p];
          ++w;
        }
      full->Count = static_cast<std::uint16_t>(w);
      WriteToSource(*full);
      if (ownStocks_ && Source.Scope == ssTemp) *ownStocks_ = *full;
    }
  }
  // Filtered lists have already written the source's full list above where that was called for.
  if ((flags & cfSave) && !Filtered) SaveToSource();
  KeepPosition(previous, previousPosition);
  if (Listening(ExplorerSlot)) Call(Explorer, flags, list);
  NotifyContent(flags, *changed);
  if (StreamerSources.IndexOf(Source) >= 0) OnStreamListChanged.Raise(this);
  // The lock covers only the lookup, so that handlers of the event may take it themselves.
  bool fetched;
  {
    std::lock_guard lock(FetcherSourcesLock);
    fetched = FetcherSources.IndexOf(Source) >= 0;
  }
  if (fetched) OnFetchListChanged.Raise(this);
}

void tslist::AddDraggedStocks() {
  // The drag list has to be filled first, as the event hands it on. This list is not changed here
  // directly.
  ResolveDraggedSource();
  OnSourceContentsChanged.Raise(Source, static_cast<std::uint8_t>(cfAdded | cfApply), SharedSources.DragList);
}

void tslist::NotifyState(std::uint8_t targets, std::uint8_t code, int value) {
  if (targets & ntCharts) {
    // A position notice goes to the chart in the highest taken slot alone. If that slot is taken
    // but not listening, no chart hears of it; the search does not go on to a lower one.
    if (code & ncPosition) {
      const int last = LastListenerSlot();
      if (last > 0 && Listening(ChartSlots[static_cast<std::size_t>(last)]))
        Call(Charts[static_cast<std::size_t>(last)].State, code, value);
    } else {
      // Each slot is tested just before its own call, so a chart removed by an earlier callback is
      // not called.
      for (std::size_t s = 1; s <= MaxChartSlots; ++s)
        if (Listening(ChartSlots[s])) Call(Charts[s].State, code, value);
    }
  }
  if ((targets & ntTable) && Listening(TableSlot)) Call(Table.State, code, value);
}

void tslist::NotifyContent(std::uint8_t flags, const TFixedWordList& list) {
  if (Listening(TableSlot)) Call(Table.Content, flags, list);
  for (std::size_t s = 1; s <= MaxChartSlots; ++s)
    if (Listening(ChartSlots[s])) Call(Charts[s].Content, flags, list);
}

void tslist::NotifyName() { NotifyState(ntCharts | ntTable, ncNameOrContent, -1); }

void tslist::NotifyData(const TStockDataRef& ref) {
  // Most notices concern stocks outside this list, and the set test drops them before any slot is
  // visited.
  if (!Contains(ref.Stock)) return;
  for (std::size_t s = 1; s <= MaxChartSlots; ++s)
    if (Listening(ChartSlots[s])) Call(Charts[s].Data, ref);
  if (Listening(TableSlot)) Call(Table.Data, ref);
}

void tslist::NotifyQuote(std::uint16_t stock, const TIntradayBuffer& buffer) {
  if (!Contains(stock)) return;
  for (std::size_t s = 1; s <= MaxChartSlots; ++s)
    if (Listening(ChartSlots[s])) Call(Charts[s].Quote, stock, buffer);
  if (Listening(TableSlot)) Call(Table.Quote, stock, buffer);
}

// Counts taken slots, whether they listen or not, so a new chart never displaces one that is
// merely silent.
int tslist::LastListenerSlot() const {
  for (int s = MaxChartSlots; s >= 1; --s)
    if (ChartSlots[static_cast<std::size_t>(s)] != FreeListenerSlot) return s;
  return 0;
}

// Free slots below the last taken one are used only after the charts are moved down. With 1, 3 and
// 50 taken, the three become 1, 2 and 3 and the new chart gets 4.
int tslist::AttachChart(TChartListener listener, std::uint8_t marker) {
  int slot = LastListenerSlot() + 1;
  if (slot > MaxChartSlots) {
    std::vector<std::pair<TRenumberCallback, int>> moved;
    std::size_t next = 1;
    for (std::size_t s = 1; s <= MaxChartSlots; ++s) {
      if (ChartSlots[s] == FreeListenerSlot) continue;
      if (s != next) {
        // next is never above s, so the target slot is either free or has already been moved from.
        ChartSlots[next] = ChartSlots[s];
        Charts[next] = std::move(Charts[s]);
        ChartSlots[s] = FreeListenerSlot;
        // A moved-from callback has no defined content, so the old entry is emptied explicitly.
        Charts[s] = TChartListener{};
        moved.emplace_back(Charts[next].Renumbered, static_cast<int>(next));
      }
      ++next;
    }
    // Charts are told only once all moves are done, so a callback that uses its new slot finds the
    // final numbering. Those that kept their slot are not told.
    for (auto& [renumbered, newSlot] : moved)
      if (renumbered) renumbered(newSlot);
    slot = LastListenerSlot() + 1;
    if (slot > MaxChartSlots) return -1;
  }
  ChartSlots[static_cast<std::size_t>(slot)] = Marker(marker);
  Charts[static_cast<std::size_t>(slot)] = std::move(listener);
  return slot;
}

void tslist::AttachTable(TTableListener listener, std::uint8_t marker) {
  TableSlot = Marker(marker);
  Table = std::move(listener);
}

void tslist::AttachExplorer(TContentCallback callback, std::uint8_t marker) {
  ExplorerSlot = Marker(marker);
  Explorer = std::move(callback);
}

// kind is compared as a single value, not as a mask, so a combination such as 3 removes nothing.
// Any removal may release the whole list, so the caller must not count on its content afterwards.
void tslist::RemoveListener(int kind, int slot) {
  if (kind == lkChart) {
    if (slot < 1 || slot > MaxChartSlots) return;
    ChartSlots[static_cast<std::size_t>(slot)] = FreeListenerSlot;
    Charts[static_cast<std::size_t>(slot)] = TChartListener{};
  } else if (kind == lkTable) {
    TableSlot = FreeListenerSlot;
    Table = TTableListener{};
  } else if (kind == lkExplorer) {
    ExplorerSlot = FreeListenerSlot;
    Explorer = nullptr;
  } else {
    return;
  }
  ReleaseIfUnused();
}

void tslist::ReleaseIfUnused() {
  if (TableSlot == FreeListenerSlot && ExplorerSlot == FreeListenerSlot && LastListenerSlot() == 0) Release();
}

void tslist::Release() {
  // The list is reset even when saving fails. Otherwise it would stay bound with no listener and
  // FindFreeSymbolList would never offer it again.
  try {
    SaveToSource();
  } catch (...) {
    Reset();
    throw;
  }
  Reset();
}

bool tslist::SourceWritable() const {
  // Temporary sources, the user root and sources whose last read failed are ruled out before the
  // node is looked up.
  if (!Bound || Source.Scope != ssUser || Source.Depth == 0 || sourceUnreadable_) return false;
  // Only a node that holds a plain stock list has a list file to write; other kinds keep their
  // own content (criteria, settings, log lines) in the data file.
  const TSourceNode node = SourceNodeOf(Source);
  return node.Kind == 0 && !node.Managed && !node.LineItem;
}

void tslist::WriteToSource(const TFixedWordList& list) const {
  if (SourceWritable()) list.SaveToFile(SourceFileName(Source, false));
}

void tslist::SaveToSource() {
  // A filtered list shows only part of its source, and saving that part would cut the file down to
  // it.
  if (Filtered || !SourceWritable()) return;
  auto list = NewList();
  const int count = std::min(stocks_.Count, MaxStocks);
  for (int p = 0; p < count; ++p) list->Items[p] = stocks_.Items[static_cast<std::size_t>(p)];
  list->Count = static_cast<std::uint16_t>(count);
  list->SaveToFile(SourceFileName(Source, false));
}

// A user node is named after its parent as well, as in "Parent: Node", with the parent's caption
// passed through ShortenText with a limit of 50.
void tslist::UpdateName() {
  Name = SourceCaption(Source);
  if (Source.Scope == ssUser && Source.Depth > 0) {
    const std::string parent = SourceCaption(ParentSource(Source));
    if (!parent.empty()) Name = ShortenText(parent, 50) + ": " + Name;
  }
  NotifyName();
}

bool tslist::SourceDeleted(const TSourceAddress& deleted) {
  if (!Bound || Source.Scope != ssUser || deleted.Scope != ssUser || deleted.Depth == 0) return false;
  const int level = DepthOf(deleted);
  // The source must reach the deleted node's level and share the path above it; lists in other
  // branches keep their address.
  if (DepthOf(Source) < level || !SamePrefix(Source, deleted, level)) return false;
  const std::uint8_t own = Source.Path[level];
  const std::uint8_t gone = deleted.Path[level];
  if (own == gone) {
    // The node's files are gone: the list keeps showing its stocks under a name of its own.
    Source.Scope = ssTemp;
    // The depth drops to that of the parent. No stocks are copied here; the next Refill takes what
    // is shown as the list's own content.
    Source.Depth = static_cast<std::uint8_t>(level - 1);
    UpdateName();
    return true;
  }
  // Only the number at the deleted level changes. If entry 3 of a folder is deleted, a source at
  // 5, or anywhere below 5, moves to 4 there and keeps its deeper path.
  if (own > gone) {
    Source.Path[level] = static_cast<std::uint8_t>(own - 1);
    return true;
  }
  return false;
}

void CreateSymbolLists() {
  // Only empty places are filled, so a repeated call leaves existing lists and their listeners
  // alone.
  for (auto& list : SymbolLists)
    if (!list) list = new tslist();
}

void FreeSymbolLists() {
  for (auto& list : SymbolLists) {
    delete list;
    // The cleared pointer lets the other functions skip this place and lets CreateSymbolLists fill
    // it again.
    list = nullptr;
  }
}

// The list found is not reserved: until Bind marks it bound, another call returns the same number.
int FindFreeSymbolList() {
  for (int i = 0; i < SymbolListCount; ++i)
    if (SymbolLists[static_cast<std::size_t>(i)] && !SymbolLists[static_cast<std::size_t>(i)]->Bound) return i;
  return -1;
}

// Lists that are not bound are turned away by SourceDeleted itself, so only missing ones are
// skipped here.
void ShiftSymbolListsAfterDeletion(const TSourceAddress& deleted) {
  for (tslist* list : SymbolLists)
    if (list) list->SourceDeleted(deleted);
}

}  // namespace quorin
