// What the source explorer decides without a window: the rows of a root's tree built from the
// kind table and the node files, where an address sits in that tree, the list of a node's
// contents, drop and rename decisions, the quick-action bar's items, and the stored state
// (the expanded nodes and the window text). The explorer window only mirrors these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "market_data/datatypes.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"

namespace quorin {

struct TExplorerRow {
  TSourceAddress Address;
  std::string Caption;
  int Image = 0;
  bool Expand = false;  // expanded once its children are added (the kind's Expanded flag)
  std::vector<TExplorerRow> Children;
};

// The top-level rows of a root's tree (the root itself has no row). Nodes of the invalid kind
// and stocks get no row; a fixed node's stored caption is set to its kind's caption.
std::vector<TExplorerRow> BuildExplorerRows(int root);
// The row FindNode creates for a missing node: its caption and, unless it is a line item, the
// rows of its fixed children (no further levels). Image -1 for a node that gets no row.
TExplorerRow MakeExplorerRow(const TSourceAddress& address);
// Caption of a node's tree row: the kind's caption under a fixed structure, the operator's
// child caption for a line item, else the node's stored caption. forTree selects the
// operator's tree or list wording.
std::string ExplorerNodeCaption(const TSourceAddress& address, bool forTree = true);
// The positions to walk from the top to the node's row: one entry per level 1..Depth whose kind
// has a row of its own. Empty for a root or an address outside the kind table.
std::vector<int> ExplorerTreePath(const TSourceAddress& address);
// A row's address copy after its node's sibling deleted was deleted: a later sibling, and
// everything below one, moves down by one at deleted's level. True when it changed.
bool ShiftAddressAfterDeletion(TSourceAddress& address, const TSourceAddress& deleted);

// ---- the list of a node ----
enum class TListContents { None, Stocks, Lines };
// Stocks: a plain stock list (Kind 0) shows its stocks; Lines: a node whose child kind is a
// line item shows its data file's lines; None: its children are tree rows (or it has none).
TListContents ExplorerListContents(const TSourceAddress& address);

struct TExplorerListItem {
  std::string Caption;
  int Image = 0;
  int Stock = -1;  // the stock number of an item of a stock list
};
// One item per line of the node's data file, captioned by the child kind's operator.
std::vector<TExplorerListItem> ExplorerLineItems(const TSourceAddress& address);
// One item per stock (captioned with its symbol), in list order.
std::vector<TExplorerListItem> ExplorerStockItems(const TWordList& stocks);
// Flags 64 empties the list; else 1 adds the stocks without an item, else 2 removes the items
// of the stocks; then the items are sorted by caption.
void ApplyContentsChange(std::vector<TExplorerListItem>& items, std::uint8_t flags, const TFixedWordList& stocks);
// "50 of 120" for the item counted i (from 0) when i is a multiple of 50; "" otherwise.
std::string FillProgressText(int i, int n);
// "120 Object(s)", with " (3 Selected)" when items are selected.
std::string CountText(int n, int selected);

// ---- quick-action bar and double click ----
// The explorer bar's items to show for the node: item 2k (start) or 2k + 1 (stop, while the
// operator reports the source running) for each start action of pair k in the kind's actions.
std::vector<int> QuickBarItems(const TSourceAddress& address);
inline int QuickBarWidth(int shownItems) { return 30 * shownItems + 40; }
// The action a double click or Enter runs on a node of this kind: its first action when the
// kind has no child kinds and that action is neither "Remove" nor part of a start/stop pair.
int DefaultNodeAction(const TSourceNode& kind);

// ---- drops and renames ----
enum class TExplorerDrop { Refused, Operator, Transfer };
// How a drop of dragged onto target is handled: the target kind's operator takes a built-in or
// database source when the kind accepts kind 0, and a user node whose kind it accepts; a drop
// onto the dragged source itself is refused; the rest is DropSourceOnto's to decide.
TExplorerDrop ExplorerDropKind(const TSourceAddress& dragged, const TSourceAddress& target);
// The decision alone (drag over).
bool ExplorerDropAllowed(const TSourceAddress& dragged, const TSourceAddress& target);
// Carries the drop out; false when it was refused.
bool ExplorerPerformDrop(const TSourceAddress& dragged, const TSourceAddress& target);

// A user node whose kind is not Managed may be renamed in place.
bool CanRenameExplorerNode(const TSourceAddress& address);
// Stores the new caption; false (nothing written) when renaming is refused.
bool RenameExplorerNode(const TSourceAddress& address, const std::string& caption);

// ---- stored state ----
std::string ExpandedNodesFile(int root);     // Environment/<root>
std::string ExplorerStateSection(int root);  // "Active Source<root>"
void SaveExpandedNodes(int root, const std::vector<TSourceAddress>& expanded);
// The addresses stored; a missing file gives none, a damaged line ends the list there.
std::vector<TSourceAddress> LoadExpandedNodes(int root);
// The caption bar's window text in Environment/windows ("" without the file object).
void SaveExplorerWindowText(int root, const std::string& text);
std::string LoadExplorerWindowText(int root);

}  // namespace quorin
