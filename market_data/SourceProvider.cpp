#include "market_data/SourceProvider.h"

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <memory>

#include "market_data/_fundamental.h"
#include "market_data/_tslist.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"

namespace quorin {

TSourceSharedState SharedSources;

namespace {

constexpr std::uint8_t kRootExplorer = 255;
constexpr std::uint8_t kStockKind = 20;

TSourceAddress UserRoot(int root) {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Path[0] = static_cast<std::uint8_t>(root);
  return a;
}

int DepthOf(const TSourceAddress& a) { return std::min<int>(a.Depth, MaxSourceDepth); }

// True when node is a or lies below it.
bool IsWithin(const TSourceAddress& node, const TSourceAddress& a) {
  if (node.Scope != a.Scope || DepthOf(node) < DepthOf(a)) return false;
  for (int i = 0; i <= DepthOf(a); ++i)
    if (node.Path[i] != a.Path[i]) return false;
  return true;
}

std::unique_ptr<TFixedWordList> NewList() {
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  return list;
}

void FillWholeDatabase(TFixedWordList& list, bool filteredOnly) {
  if (!StockDatabase) return;
  const TStockDatabase& db = *StockDatabase;
  const int last = LastStockIndex(db);
  // Each index occurs once by construction, so no duplicate search is needed.
  int count = 0;
  for (int i = 0; i <= last; ++i)
    if (!filteredOnly || GetFiltered(db, i)) list.Items[count++] = static_cast<std::uint16_t>(i);
  list.Count = static_cast<std::uint16_t>(count);
}

// A stock inside a list stands for that one stock: the entry at its position.
bool ResolveListedStock(const TSourceAddress& address, TFixedWordList& list, std::string* error) {
  auto parent = NewList();
  if (!parent->LoadFromFile(SourceFileName(ParentSource(address), false), error)) return false;
  const int position = SourceIndex(address);
  if (position < parent->Count) list.Add(parent->Items[position]);
  return true;
}

// What a transfer of S copies: the stocks it stands for, or the node O itself.
struct TTransferPlan {
  TSourceAddress Origin;
  bool StockMode = false;
  enum class Stocks { None, DragResolved, DragNameless, DragEntries, Clipboard, Resolve } From = Stocks::None;
  TSourceAddress ResolveFrom;  // for Resolve
};

TTransferPlan PlanTransfer(const TSourceAddress& s, TTransferMode mode) {
  const TSourceSharedState& st = SharedSources;
  TTransferPlan plan;
  plan.Origin = s;
  const bool stockList = IsStockListSource(s);
  using From = TTransferPlan::Stocks;
  if (mode == TTransferMode::Drop && SameSource(s, st.DragSource)) {
    if (stockList) {
      plan.StockMode = true;
      if (st.DragList.Origin >= 0 || s.Scope == ssBuiltIn) plan.From = From::DragResolved;
      else if (st.DragList.Origin == -1) plan.From = From::DragNameless;
      else plan.From = From::DragEntries;
    }
  } else if (SameSource(s, st.ClipboardSource)) {
    // A cut source is gone from its address: its copy under the clipboard root stands for it.
    if (s.Scope == ssUser) plan.Origin = ClipboardCopy();
    if (st.SourceClipboard.Origin == 1) {
      plan.StockMode = true;
      plan.From = From::Clipboard;
    } else if (stockList) {
      plan.StockMode = true;
      plan.From = From::Resolve;
      plan.ResolveFrom = plan.Origin;
    }
  } else if (stockList) {
    plan.StockMode = true;
    plan.From = From::Resolve;
    plan.ResolveFrom = s;
  }
  return plan;
}

void TakeEntriesOnce(const TFixedWordList& from, TFixedWordList& to) {
  auto seen = std::make_unique<std::bitset<65536>>();
  const int count = std::min<int>(from.Count, MaxStocks);
  for (int p = 0; p < count; ++p) {
    const std::uint16_t s = from.Items[p];
    if (seen->test(s)) continue;
    seen->set(s);
    to.Items[to.Count++] = s;
  }
}

// The receiving node of a stock transfer: a stock inside a list gives its list.
TSourceAddress StockTarget(const TSourceAddress& t) {
  if (t.Depth > 0 && SourceNodeOf(t).Kind == kStockKind) return ParentSource(t);
  return t;
}

bool DropAllowed(const TSourceAddress& s, const TSourceAddress& t) {
  // Only nodes of the user tree have files to receive anything.
  if (t.Scope != ssUser) return false;
  TSourceNode target = SourceNodeOf(t);
  if (target.Kind == InvalidSourceKind) return false;
  if (target.Kind == kStockKind) {
    if (t.Depth == 0) return false;
    target = SourceNodeOf(ParentSource(t));
  }
  if (target.ChildKinds.Count != 1) return false;
  const TSourceNode child = ChildKindNode(target, 0);
  if (s.Scope == ssBuiltIn) return target.Kind == 0 || child.Kind == 0;
  const TSourceNode dragged = SourceNodeOf(s);
  if (dragged.Kind == InvalidSourceKind) return false;
  if (dragged.Kind == 0 && target.Kind == 0) return true;
  // The child kind must match in shape too: a criteria node shares its Kind with the condition
  // lines it holds, and copying it there would leave node files where lines belong.
  return child.Kind == dragged.Kind && child.LineItem == dragged.LineItem;
}

}  // namespace

void TSourceSharedState::Reset() {
  ClearSource(CurrentSource);
  Selection.Init();
  ClearSource(DragSource);
  DragList.Init();
  ClearSource(ClipboardSource);
  SourceClipboard.Init();
  ClipboardCaption.clear();
  TempRoot = UserRoot(7);
}

TSourceAddress ClipboardRoot() { return UserRoot(9); }

TSourceAddress ClipboardCopy() { return ChildSource(ChildSource(ClipboardRoot(), 0), 0); }

bool ResolveSourceStocks(const TSourceAddress& address, TFixedWordList& list, std::string* error) {
  const std::uint8_t allowDuplicates = list.AllowDuplicates;
  list.Clear();
  bool ok = true;
  switch (address.Scope) {
    case ssBuiltIn:
      if (address.Depth == 0)
        ok = list.LoadFromFile(Paths.Indices + "_" + IntToStr(address.Path[0]), error);
      else if (address.Depth == 1)
        SectorStocks(address.Path[1], list);
      else if (address.Depth == 2)
        IndustryStocks(address.Path[2], list);
      break;
    case ssUser:
      if (address.Depth > 0 && SourceNodeOf(address).Kind == kStockKind)
        ok = ResolveListedStock(address, list, error);
      else
        ok = list.LoadFromFile(SourceFileName(address, false), error);
      break;
    case ssDatabase:
      FillWholeDatabase(list, false);
      break;
    case ssFiltered:
      FillWholeDatabase(list, true);
      break;
    default:
      break;
  }
  if (!ok) list.Count = 0;
  list.Origin = -1;
  list.AllowDuplicates = allowDuplicates;
  return ok;
}

void ResolveDraggedSource() {
  TSourceSharedState& st = SharedSources;
  if (st.DragList.Origin == -1) ResolveSourceStocks(st.DragSource, st.DragList);
}

bool DropSourceOnto(const TSourceAddress& dragged, const TSourceAddress& target, bool perform, TTransferMode mode) {
  if (!DropAllowed(dragged, target)) return false;
  const TTransferPlan plan = PlanTransfer(dragged, mode);
  if (!plan.StockMode && !SourceNodeOf(dragged).LineItem && IsWithin(target, plan.Origin)) return false;
  if (!perform) return true;
  return TransferSource(dragged, target, mode);
}

bool TransferSource(const TSourceAddress& dragged, const TSourceAddress& target, TTransferMode mode) {
  const TSourceSharedState& st = SharedSources;
  const TTransferPlan plan = PlanTransfer(dragged, mode);
  if (plan.StockMode) {
    auto stocks = NewList();
    std::string name;
    using From = TTransferPlan::Stocks;
    switch (plan.From) {
      case From::DragResolved:
        ResolveSourceStocks(st.DragSource, *stocks);
        name = SourceCaption(st.DragSource);
        break;
      case From::DragNameless:
        ResolveSourceStocks(st.DragSource, *stocks);
        break;
      case From::DragEntries:
        TakeEntriesOnce(st.DragList, *stocks);
        break;
      case From::Clipboard:
        *stocks = st.SourceClipboard;
        name = st.ClipboardCaption;
        break;
      case From::Resolve:
      case From::None:
        ResolveSourceStocks(plan.ResolveFrom, *stocks);
        name = SourceCaption(plan.ResolveFrom);
        break;
    }
    const TSourceAddress receiver = StockTarget(target);
    if (SourceNodeOf(receiver).Kind == 0) {
      OnSourceContentsChanged.Raise(receiver, static_cast<std::uint8_t>(cfAdded | cfApply), *stocks);
      return true;
    }
    TSourceAddress child;
    try {
      child = AddChildSource(receiver, name, false);
    } catch (const ESourceError&) {
      return false;
    }
    // The list is on disk before anyone hears of the node.
    stocks->SaveToFile(SourceFileName(child, false));
    OnSourceAdded.Raise(child, std::string(), 0, kRootExplorer);
    return true;
  }

  if (SourceNodeOf(dragged).LineItem) {
    if (dragged.Depth == 0) return false;
    TSourceAddress receiver = target;
    if (target.Depth > 0 && SourceNodeOf(target).LineItem) receiver = ParentSource(target);
    const std::string line = ReadFileLine(SourceFileName(ParentSource(plan.Origin), false), SourceIndex(dragged));
    const int index = AddFileLine(SourceFileName(receiver, false), line, true);
    if (receiver.Depth < MaxSourceDepth && index >= 0 && index < MaxSourceChildren)
      OnSourceAdded.Raise(ChildSource(receiver, index), std::string(), 0, kRootExplorer);
    return true;
  }

  try {
    CopySourceTree(target, plan.Origin, true);
  } catch (const ESourceError&) {
    return false;
  }
  return true;
}

bool RemoveSource(const TSourceAddress& address) {
  if (address.Scope != ssUser) return false;
  const TSourceNode node = SourceNodeOf(address);
  if (node.LineItem && address.Depth > 0) {
    const TSourceAddress parent = ParentSource(address);
    const int position = SourceIndex(address);
    if (node.Kind == kStockKind) {
      // The parent's data file is a list image, not text lines: remove the entry itself.
      auto list = NewList();
      if (!list->LoadFromFile(SourceFileName(parent, false))) return false;
      if (position >= list->Count) return false;
      auto removed = NewList();
      removed->Add(list->Items[position]);
      list->Delete(position);
      list->SaveToFile(SourceFileName(parent, false));
      OnSourceContentsChanged.Raise(parent, static_cast<std::uint8_t>(cfRemoved), *removed);
    } else {
      DeleteFileLine(SourceFileName(parent, false), position);
    }
    OnSourceDeleted.Raise(address);
    return true;
  }
  TSourceAddress doomed = address;
  DeleteSource(doomed, true);
  return true;
}

namespace {

bool ShownByBoundList(const TSourceAddress& address) {
  for (const tslist* list : SymbolLists)
    if (list && list->Bound && SameSource(list->Source, address)) return true;
  return false;
}

std::filesystem::file_time_type DataFileTimeOf(const TSourceAddress& address) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(SourceFileName(address, false), ec);
  return ec ? std::filesystem::file_time_type::min() : t;
}

}  // namespace

TSourceAddress NewTempSource() {
  const TSourceAddress root = SharedSources.TempRoot;
  const int count = SourceChildCount(root);
  if (count < MaxTempSources) return ChildSource(root, count);
  // A temporary list that a bound symbol list still shows is never handed out again: the
  // window showing it would later save its stocks over the new list. Of the others the oldest
  // data file goes (a missing one counts as oldest; ties go to the lower index).
  const int addressable = std::min(count, 256);
  int oldest = -1;
  auto oldestTime = std::filesystem::file_time_type::max();
  for (int i = 0; i < addressable; ++i) {
    const TSourceAddress child = ChildSource(root, i);
    if (ShownByBoundList(child)) continue;
    const auto t = DataFileTimeOf(child);
    if (oldest < 0 || t < oldestTime) {
      oldest = i;
      oldestTime = t;
    }
  }
  // With 21 symbol lists and at least 90 children some child is always free.
  return ChildSource(root, oldest < 0 ? 0 : oldest);
}

}  // namespace quorin
