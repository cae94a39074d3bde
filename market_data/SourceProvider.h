// Turning any source into its stocks, deciding and carrying out drops of sources and stock
// selections onto nodes, removing sources, and handing out temporary-list addresses. Also the
// drag, clipboard and selection state that the explorer, the windows and the quick actions
// share, kept together in one object.
#pragma once

#include <cstdint>
#include <string>

#include "market_data/datatypes.h"
#include "market_data/sources.h"

namespace quorin {

// Where a transfer takes its stocks from. A drop reads the drag state when the dragged source
// is DragSource; a paste never does, so a paste cannot add the stocks of an earlier drag.
enum class TTransferMode : std::uint8_t { Drop, Paste };

// The process-wide drag, clipboard and selection state (main thread).
struct TSourceSharedState {
  TSourceAddress CurrentSource;     // selected in the active window; the quick actions' target
  TFixedWordList Selection;         // stocks selected in the active window; Origin 1 = stocks
  TSourceAddress DragSource;        // the source being dragged
  // Its stocks. Origin: 0..20 the symbol list they were dragged from, -1 a whole source (resolved
  // on demand), -2 the list itself holds the dragged stocks.
  TFixedWordList DragList;
  TSourceAddress ClipboardSource;   // the source on the clipboard
  // Origin 1: the stocks copied to the clipboard (a list made from them is captioned
  // ClipboardCaption); Origin 0: the clipboard stands for the copied source itself, whose copy
  // lives under ClipboardRoot at path 0, 0.
  TFixedWordList SourceClipboard;
  std::string ClipboardCaption;
  TSourceAddress TempRoot;          // user root 7: the temporary lists are its children

  TSourceSharedState() { Reset(); }
  // Cleared addresses and lists, TempRoot on root 7 (start-up, and tests).
  void Reset();
};
extern TSourceSharedState SharedSources;

// User root 9: the clipboard's copy of a cut or copied source is its subtree at path 0, 0.
TSourceAddress ClipboardRoot();
TSourceAddress ClipboardCopy();
// At most this many temporary lists; then the oldest is reused.
constexpr int MaxTempSources = 90;

// Fills list with the stocks the source stands for; the list is cleared first (Count 0, Origin
// -1, AllowDuplicates as it was). Built-in: the index list's Indices/_<n>, the sector's or the
// industry's stocks; user node: its data file (a stock inside a list: that one stock);
// database: 0..LastIndex; filtered database: the stocks whose Filtered byte is set; temporary:
// empty. A missing file gives an empty list; a damaged one too, with false and error set.
bool ResolveSourceStocks(const TSourceAddress& address, TFixedWordList& list, std::string* error = nullptr);
// When DragList's Origin is -1, replaces DragList by the stocks of DragSource.
void ResolveDraggedSource();

// Whether dragged may be dropped onto target; when perform is set and it may, carries the drop
// out (TransferSource). False, and nothing written, for a drop the tree cannot take (a copy
// into the dragged node's own subtree, a full or too deep target). The popup asks it for the
// clipboard's source with TTransferMode::Paste.
bool DropSourceOnto(const TSourceAddress& dragged, const TSourceAddress& target, bool perform,
                    TTransferMode mode = TTransferMode::Drop);
// Copies dragged onto target: stocks into a list (OnSourceContentsChanged, flags 5) or as a new
// child list, a line item into the receiving data file, or the whole subtree. False when the
// tree refused the copy (nothing was written then).
bool TransferSource(const TSourceAddress& dragged, const TSourceAddress& target,
                    TTransferMode mode = TTransferMode::Drop);
// A line item loses its line in the parent's data file (a stock its entry in the parent's
// list, which OnSourceContentsChanged with flag 2 tells the lists showing it) and
// OnSourceDeleted is raised; any other user node is deleted with its subtree. Sources outside
// the user tree are left alone (false).
bool RemoveSource(const TSourceAddress& address);
// The address for a new temporary list: the next child of TempRoot while it has fewer than 90,
// otherwise the child with the oldest data file that no bound symbol list shows. The caller
// writes the list and the caption.
TSourceAddress NewTempSource();

}  // namespace quorin
