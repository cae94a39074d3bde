/*
 * Turns the source tree into rows for the explorer and items for its list, and decides what
 * clicks, drops and renames do. AddSubtree builds the tree recursively, guided by the number of
 * child kinds: none makes a leaf, one a varying number of like children, two or more one fixed
 * child per kind. The caption and path functions follow the same distinctions, so that single rows
 * and lookups agree with the built tree. Drops are classified first and carried out by that
 * result. Expanded nodes and window text are stored separately for each root.
 */
#include "shell/explorerlogic.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourcelists.h"
#include "shell/quickactions.h"

namespace quorin {

namespace {

constexpr std::uint8_t kStockKind = 20;
// A line item's index is one address byte: later lines have no address and get no row.
constexpr int kMaxLineRows = 256;

TSourceAddress RootAddress(int root) {
  TSourceAddress a;
  a.Scope = ssUser;
  // Path[0] holds the root and Path[d] the child index at depth d, which is why a path has one
  // entry more than Depth.
  a.Path[0] = static_cast<std::uint8_t>(root);
  return a;
}

bool HasRow(const TSourceNode& kind) { return kind.Kind != InvalidSourceKind && kind.Kind != kStockKind; }

TSourceOperator* LineOperator(const TSourceNode& child, const TSourceNode& parent) {
  // A child kind's own operator takes precedence; without one the parent's operator answers for
  // it.
  return child.Operator ? child.Operator : parent.Operator;
}

std::string LineCaption(const TSourceNode& child, const TSourceNode& parent, const TSourceAddress& parentAddress,
                        int index, bool forTree) {
  std::string caption;
  bool flag = forTree;
  // With no operator on either node the caption stays empty, but the caller still gets its row.
  if (TSourceOperator* op = LineOperator(child, parent)) op->GetChildCaption(parentAddress, index, caption, flag);
  return caption;
}

// Counts the children of a node with a single child kind. Line items are counted by the source's
// data lines, others by its stored children, and both are capped so that an index fits the
// address. 300 lines therefore give 256 rows, with indexes 0 to 255.
int VariableChildCount(const TSourceAddress& address, const TSourceNode& child) {
  // At the greatest depth the address has no place for another index, so the node counts as
  // childless.
  if (address.Depth >= MaxSourceDepth) return 0;
  if (child.LineItem) return std::min(static_cast<int>(SourceDataLines(address).size()), kMaxLineRows);
  return std::min(SourceChildCount(address), MaxSourceChildren);
}

TExplorerRow RowOf(const TSourceAddress& address, std::string caption, const TSourceNode& kind) {
  TExplorerRow row;
  row.Address = address;
  row.Caption = std::move(caption);
  row.Image = kind.Image;
  return row;
}

// A fixed node's stored caption is its kind's caption. Written without notice: the tree is
// being built, and a rename event would send the hub looking for rows that are not there yet.
void StoreFixedCaption(const TSourceAddress& address, const std::string& caption) {
  if (address.Scope != ssUser || address.Depth == 0) return;
  // A source that cannot take the caption is left as it is; its row is still built from the kind's
  // caption.
  try {
    // Comparing first avoids a write when the stored caption is already right.
    if (SourceCaption(address) != caption) SetSourceCaption(address, caption, false);
  } catch (const ESourceError&) {
  }
}

// Appends the rows for the content of address to into. owner is the row whose Children vector is
// being filled, null at the root, and is passed only so that it can be marked as expanded. A node
// without child kinds adds itself, so the recursive calls below are made only for kinds that have
// children.
void AddSubtree(const TSourceAddress& address, std::vector<TExplorerRow>& into, TExplorerRow* owner) {
  const TSourceNode node = SourceNodeOf(address);
  if (node.Kind == InvalidSourceKind) return;
  const int kinds = node.ChildKinds.Count;
  if (kinds == 0) {
    if (HasRow(node)) into.push_back(RowOf(address, SourceCaption(address), node));
    return;
  }
  if (kinds == 1) {
    const TSourceNode child = ChildKindNode(node, 0);
    if (!HasRow(child)) return;  // stocks show in the list, not in the tree
    const int count = VariableChildCount(address, child);
    for (int i = 0; i < count; ++i) {
      const TSourceAddress c = ChildSource(address, i);
      std::string caption = child.LineItem ? LineCaption(child, node, address, i, true) : SourceCaption(c);
      TExplorerRow row = RowOf(c, std::move(caption), child);
      // Children are filled in before the row is moved into the vector; the pointer to the local
      // row is used only during this call.
      if (child.ChildKinds.Count > 0) AddSubtree(c, row.Children, &row);
      into.push_back(std::move(row));
    }
    // The expanded mark belongs to the node but is shown on the row above these children, which is
    // owner.
    if (node.Expanded && owner) owner->Expand = true;
    return;
  }
  // ChildSource needs a free place in the path, so fixed children also end at the greatest depth.
  if (address.Depth >= MaxSourceDepth) return;
  for (int i = 0; i < kinds; ++i) {
    const TSourceNode child = ChildKindNode(node, i);
    const TSourceAddress c = ChildSource(address, i);
    // A hidden level gets no row of its own: its children go into the same vector under the same
    // owner, between the rows of its siblings. ExplorerTreePath leaves such a level out
    // accordingly.
    if (child.NoExplorer) {
      if (child.ChildKinds.Count > 0) AddSubtree(c, into, owner);
      continue;
    }
    if (!HasRow(child)) continue;
    TExplorerRow row = RowOf(c, child.Caption, child);
    StoreFixedCaption(c, child.Caption);
    if (child.ChildKinds.Count > 0) AddSubtree(c, row.Children, &row);
    into.push_back(std::move(row));
  }
}

// True when a lies at or below a sibling that follows the deleted node: the path must agree above
// the deleted level and be greater on it. With 0, 2, 3 deleted, 0, 2, 5, 1 qualifies, while 0, 2,
// 3, 1 lies inside the deleted node and does not.
bool IsLaterSiblingOrBelow(const TSourceAddress& a, const TSourceAddress& deleted) {
  const int level = std::min<int>(deleted.Depth, MaxSourceDepth);
  if (level == 0 || a.Scope != deleted.Scope || a.Depth < level) return false;
  for (int i = 0; i < level; ++i)
    if (a.Path[i] != deleted.Path[i]) return false;
  return a.Path[level] > deleted.Path[level];
}

}  // namespace

std::vector<TExplorerRow> BuildExplorerRows(int root) {
  std::vector<TExplorerRow> rows;
  if (root < 0 || root >= static_cast<int>(RootKinds.size())) return rows;
  AddSubtree(RootAddress(root), rows, nullptr);
  return rows;
}

std::string ExplorerNodeCaption(const TSourceAddress& address, bool forTree) {
  if (address.Depth == 0) return SourceNodeOf(address).Caption;
  const TSourceAddress parentAddress = ParentSource(address);
  const TSourceNode parent = SourceNodeOf(parentAddress);
  const TSourceNode node = SourceNodeOf(address);
  // A parent with several child kinds has fixed children, whose caption comes from the kind rather
  // than from storage, as in AddSubtree.
  if (parent.ChildKinds.Count >= 2) return node.Caption;
  if (node.LineItem) return LineCaption(node, parent, parentAddress, SourceIndex(address), forTree);
  return SourceCaption(address);
}

TExplorerRow MakeExplorerRow(const TSourceAddress& address) {
  const TSourceNode node = SourceNodeOf(address);
  TExplorerRow row = RowOf(address, ExplorerNodeCaption(address), node);
  // A node that belongs in no tree row still carries its address and caption, with image -1 and no
  // children.
  if (!HasRow(node)) {
    row.Image = -1;
    return row;
  }
  // Adds just the next level of fixed children. Children that vary in number are not read here,
  // and the rows added have no children of their own.
  if (node.ChildKinds.Count >= 2 && address.Depth < MaxSourceDepth) {
    for (int i = 0; i < node.ChildKinds.Count; ++i) {
      const TSourceNode child = ChildKindNode(node, i);
      if (child.NoExplorer || !HasRow(child)) continue;
      row.Children.push_back(RowOf(ChildSource(address, i), child.Caption, child));
    }
  }
  return row;
}

std::vector<int> ExplorerTreePath(const TSourceAddress& address) {
  std::vector<int> path;
  if (address.Scope != ssUser || address.Depth == 0 || address.Depth > MaxSourceDepth) return path;
  for (int d = 1; d <= address.Depth; ++d) {
    TSourceAddress partial = address;
    // Shortening Depth turns the copy into the ancestor at depth d; the path bytes beyond it may
    // stay, as d grows to include them.
    partial.Depth = static_cast<std::uint8_t>(d);
    const TSourceNode kind = SourceNodeOf(partial);
    // One unknown ancestor voids the whole path, since a partial one would lead to a different
    // node.
    if (kind.Kind == InvalidSourceKind) return {};
    // With path 1, 2, 0, 5 and the node at depth 2 hidden, the result is 2, 5. The entries are
    // address indexes, not row positions.
    if (kind.NoExplorer) continue;
    path.push_back(address.Path[d]);
  }
  return path;
}

bool ShiftAddressAfterDeletion(TSourceAddress& address, const TSourceAddress& deleted) {
  if (!IsLaterSiblingOrBelow(address, deleted)) return false;
  // The test above requires a greater index than the deleted one, so it is at least 1 and the byte
  // cannot wrap. After deleting 0, 2, 3 the address 0, 2, 5, 1 becomes 0, 2, 4, 1.
  --address.Path[std::min<int>(deleted.Depth, MaxSourceDepth)];
  return true;
}

// ---- the list of a node ----

TListContents ExplorerListContents(const TSourceAddress& address) {
  const TSourceNode node = SourceNodeOf(address);
  if (node.Kind == InvalidSourceKind || node.ChildKinds.Count == 0) return TListContents::None;
  // The first child kind alone decides; a node whose first kind is no line item has no list.
  const TSourceNode child = ChildKindNode(node, 0);
  if (!child.LineItem) return TListContents::None;
  return node.Kind == 0 ? TListContents::Stocks : TListContents::Lines;
}

std::vector<TExplorerListItem> ExplorerLineItems(const TSourceAddress& address) {
  std::vector<TExplorerListItem> items;
  const TSourceNode node = SourceNodeOf(address);
  if (node.ChildKinds.Count == 0) return items;
  const TSourceNode child = ChildKindNode(node, 0);
  const int count = VariableChildCount(address, child);
  // The stock number -1 marks an item that stands for a text line and not for a stock.
  for (int i = 0; i < count; ++i) items.push_back({LineCaption(child, node, address, i, false), child.Image, -1});
  return items;
}

std::vector<TExplorerListItem> ExplorerStockItems(const TWordList& stocks) {
  std::vector<TExplorerListItem> items;
  const int image = SourceKinds[kStockKind].Image;
  // A negative Count would turn into a huge size when cast and make reserve throw, hence the lower
  // limit of 0.
  items.reserve(static_cast<std::size_t>(std::max(0, stocks.Count)));
  for (int i = 0; i < stocks.Count; ++i) {
    const int s = stocks.GetItem(i);
    // Without a database the symbol is empty, but the stock number is kept, so ApplyContentsChange
    // can still find the item.
    items.push_back({StockDatabase ? StockSymbol(*StockDatabase, s) : std::string(), image, s});
  }
  return items;
}

void ApplyContentsChange(std::vector<TExplorerListItem>& items, std::uint8_t flags, const TFixedWordList& stocks) {
  const int count = std::min<int>(stocks.Count, MaxStocks);
  // Items are matched by stock number, because captions can be empty or equal.
  auto has = [&](int s) { return std::any_of(items.begin(), items.end(), [s](const TExplorerListItem& i) { return i.Stock == s; }); };
  // The flags are tested in rank order and one branch runs at most: 64 empties the list, 1 adds, 2
  // removes. Flags 65 thus only empty it, and the stocks passed along are ignored.
  if (flags & 64) {
    items.clear();
  } else if (flags & 1) {
    const int image = SourceKinds[kStockKind].Image;
    for (int p = 0; p < count; ++p) {
      const int s = stocks.Items[p];
      // The check sees items added earlier in this loop, so a stock listed twice in stocks is
      // added once.
      if (!has(s)) items.push_back({StockDatabase ? StockSymbol(*StockDatabase, s) : std::string(), image, s});
    }
  } else if (flags & 2) {
    for (int p = 0; p < count; ++p) {
      const int s = stocks.Items[p];
      items.erase(std::remove_if(items.begin(), items.end(), [s](const TExplorerListItem& i) { return i.Stock == s; }),
                  items.end());
    }
  }
  // Added stocks go to the end first, so the list is sorted again; items with equal captions keep
  // their order.
  std::stable_sort(items.begin(), items.end(),
                   [](const TExplorerListItem& a, const TExplorerListItem& b) { return a.Caption < b.Caption; });
}

std::string FillProgressText(int i, int n) {
  // Text comes only at multiples of 50, so that a long fill does not report every item. With n 120
  // the steps 0, 50 and 100 give text, and an empty string means nothing to show.
  if (i % 50 != 0) return std::string();
  return IntToStr(i) + " of " + IntToStr(n);
}

std::string CountText(int n, int selected) {
  std::string text = IntToStr(n) + " Object(s)";
  if (selected > 0) text += " (" + IntToStr(selected) + " Selected)";
  return text;
}

// ---- quick-action bar and double click ----

std::vector<int> QuickBarItems(const TSourceAddress& address) {
  std::vector<int> shown;
  const TSourceNode kind = SourceNodeOf(address);
  for (int i = 0; i < kind.Actions.Count; ++i) {
    const int k = StartStopPairOf(kind.Actions.GetItem(i));
    if (k < 0) continue;
    // Each start/stop pair k has two bar items, 2k for start and 2k + 1 for stop. Pair 3 shows
    // item 7 while the source runs and item 6 otherwise.
    const int item = SourceRunning(kind, address) ? 2 * k + 1 : 2 * k;
    // Two actions of a kind can belong to the same pair, which must appear in the bar once.
    if (std::find(shown.begin(), shown.end(), item) == shown.end()) shown.push_back(item);
  }
  return shown;
}

int DefaultNodeAction(const TSourceNode& kind) {
  if (kind.ChildKinds.Count > 0 || kind.Actions.Count == 0) return -1;
  const int first = kind.Actions.GetItem(0);
  // Deleting, starting and stopping are never the default. Later actions are not tried instead, so
  // such a node has none.
  if (first == qaListDel || StartStopPairOf(first) >= 0 || IsStopActionOfPair(first)) return -1;
  return first;
}

// ---- drops and renames ----

TExplorerDrop ExplorerDropKind(const TSourceAddress& dragged, const TSourceAddress& target) {
  const TSourceNode kind = SourceNodeOf(target);
  if (kind.Kind != InvalidSourceKind && kind.Operator) {
    // Bit 0 of DropKinds admits built-in and database sources, and bit k a user source of kind k.
    // User sources of kind 0 therefore share bit 0 with the first group.
    if (dragged.Scope == ssBuiltIn || dragged.Scope == ssDatabase) {
      if (kind.DropKinds & 1u) return TExplorerDrop::Operator;
    } else if (dragged.Scope == ssUser) {
      const std::uint8_t k = SourceNodeOf(dragged).Kind;
      // The limit must come before the shift, because shifting by the type's width or more is
      // undefined.
      if (k < 64 && (kind.DropKinds >> k) & 1u) return TExplorerDrop::Operator;
    }
  }
  // This comes after the operator's turn, so an operator may accept a source dropped onto itself,
  // while a plain transfer may not.
  if (SameSource(dragged, target)) return TExplorerDrop::Refused;
  return DropSourceOnto(dragged, target, false) ? TExplorerDrop::Transfer : TExplorerDrop::Refused;
}

bool ExplorerDropAllowed(const TSourceAddress& dragged, const TSourceAddress& target) {
  return ExplorerDropKind(dragged, target) != TExplorerDrop::Refused;
}

bool ExplorerPerformDrop(const TSourceAddress& dragged, const TSourceAddress& target) {
  switch (ExplorerDropKind(dragged, target)) {
    case TExplorerDrop::Operator:
      // The operator is not null here: ExplorerDropKind returns Operator only for a target that
      // has one.
      SourceNodeOf(target).Operator->Drop(target, dragged);
      return true;
    case TExplorerDrop::Transfer:
      // The drop can still fail at this point, so its own result is returned, unlike the operator
      // case, which reports true once Drop returns.
      return DropSourceOnto(dragged, target, true);
    case TExplorerDrop::Refused:
      break;
  }
  return false;
}

bool CanRenameExplorerNode(const TSourceAddress& address) {
  return IsUserSource(address) && !SourceNodeOf(address).Managed;
}

bool RenameExplorerNode(const TSourceAddress& address, const std::string& caption) {
  if (!CanRenameExplorerNode(address)) return false;
  RenameSource(address, caption);
  return true;
}

// ---- stored state ----

std::string ExpandedNodesFile(int root) { return Paths.Environment + IntToStr(root); }

// The number follows without a space, so root 2 uses the section "Active Source2".
std::string ExplorerStateSection(int root) { return "Active Source" + IntToStr(root); }

void SaveExpandedNodes(int root, const std::vector<TSourceAddress>& expanded) {
  TSourceList list;
  for (const TSourceAddress& a : expanded) list.Add(a, 0, "");
  if (list.Count == 0) {
    // An empty list writes no file; the previous one must not come back at the next start.
    std::remove(ExpandedNodesFile(root).c_str());
    return;
  }
  list.SaveToFile(ExpandedNodesFile(root));
}

std::vector<TSourceAddress> LoadExpandedNodes(int root) {
  TSourceList list;
  try {
    list.LoadFromFile(ExpandedNodesFile(root));
  } catch (const EConvertError&) {
    // The entries before the damaged line stay; a window state is no reason to stop a start.
  }
  // Only the first Count entries belong to the list, so the copy ends there and not at the end of
  // Addresses.
  return std::vector<TSourceAddress>(list.Addresses.begin(), list.Addresses.begin() + list.Count);
}

void SaveExplorerWindowText(int root, const std::string& text) {
  if (WindowsIni) WindowsIni->WriteString(ExplorerStateSection(root), "Form", text);
}

std::string LoadExplorerWindowText(int root) {
  // Without an ini file the result is empty, the same as for a window whose text was never saved.
  return WindowsIni ? WindowsIni->ReadString(ExplorerStateSection(root), "Form", "") : std::string();
}

}  // namespace quorin
