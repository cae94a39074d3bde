// Source addresses and the source tree. Every node the user organises (lists, portfolios,
// filters, scans, alerts, ...) is named by a 12-byte address stored through its "LOC" text;
// the user tree lives as files in Dynamic/: a data file per node and, for a node with
// children, a caption file (".chl") holding the children's captions one per line.
//
// Which kind a node has and which operator serves it is decided elsewhere; this unit only
// knows addresses, file names and the tree's shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "platform/events.h"

namespace quorin {

struct TStockDatabase;

// Deepest level an address can hold (Path has ten entries, Path[Depth] the node's own).
constexpr int MaxSourceDepth = 9;
// A child index is written as two digits in the "LOC" text, so a node holds at most 100.
constexpr int MaxSourceChildren = 100;

enum TSourceScope : std::uint8_t {
  ssBuiltIn = 0,   // index lists, their sectors and industries
  ssUser = 1,      // the nine user roots and everything below them
  ssTemp = 2,      // name only; the temporary lists themselves live under user root 7
  ssDatabase = 3,  // the whole stock database
  ssFiltered = 4,  // the stocks of the active database filter
};

// ---- TSourceAddress: 12 bytes, copied by value ----
#pragma pack(push, 1)
struct TSourceAddress {
  std::uint8_t Depth = 0;
  std::uint8_t Scope = ssUser;
  std::uint8_t Path[10] = {};
};
#pragma pack(pop)
static_assert(sizeof(TSourceAddress) == 12);
static_assert(offsetof(TSourceAddress, Depth) == 0 && offsetof(TSourceAddress, Scope) == 1 &&
              offsetof(TSourceAddress, Path) == 2);

// Refused tree operations: too deep, too many children, a copy into its own subtree.
class ESourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- process-wide caption tables of the built-in lists (filled at start-up) ----
extern TStringList IndexLists;                      // captions of the index lists (depth 0)
extern TStringList SectorNames;                     // sector captions (depth 1)
extern TStringList IndustryNames;                   // industry captions (depth 2), sector by sector
extern std::vector<std::uint16_t> SectorIndustryCounts;  // industries of each sector, in sector order

// ---- change events raised by the tree operations ----
// Address, caption (always empty here), reserved (0), window (255 = the explorer of the root).
extern TEventSlot<const TSourceAddress&, const std::string&, int, std::uint8_t> OnSourceAdded;
extern TEventSlot<const TSourceAddress&> OnSourceRenamed;
extern TEventSlot<const TSourceAddress&> OnSourceDeleted;

// ---- address arithmetic ----
void ClearSource(TSourceAddress& address);
TSourceAddress ClearedSource();
// Depth, Scope and Path[0..Depth] equal; entries past Depth are ignored.
bool SameSource(const TSourceAddress& a, const TSourceAddress& b);
int SourceIndex(const TSourceAddress& address);
void SetSourceIndex(TSourceAddress& address, int index);  // index is stored as a byte
// The address one level up; a root is returned unchanged.
TSourceAddress ParentSource(const TSourceAddress& address);
// Throws ESourceError past depth 9 or for an index outside 0..255.
TSourceAddress ChildSource(const TSourceAddress& address, int index);

// "LOC", the scope digit, then Path[0..Depth] with at least two digits each (LOC1020000).
// An index of 100 or more gives three digits, which TextToSource cannot read back.
std::string SourceToText(const TSourceAddress& address);
// A text not starting with "LOC", or without a complete pair after the scope digit, gives a
// cleared address. Throws EConvertError for a scope or pair that is not digits and for more
// than ten pairs (deeper than an address can be).
TSourceAddress TextToSource(std::string_view text);

// Dynamic/ + the path digits, + ".chl" for the caption file.
std::string SourceFileName(const TSourceAddress& address, bool captionFile);

// ---- reading nodes ----
int SourceChildCount(const TSourceAddress& address);
std::string SourceCaption(const TSourceAddress& address);
// The first child whose caption equals the text, letter case ignored; -1 when none.
int FindChildSource(const TSourceAddress& address, std::string_view caption);
TStringList SourceDataLines(const TSourceAddress& address);
// The child with the oldest data file (a missing file counts as oldest); ties go to the lower
// index; child 0 when there are no children.
TSourceAddress OldestChildSource(const TSourceAddress& address);

struct TIndustryRange {
  int First = 0;
  int Last = -1;  // First - 1 when the sector has no industries or is unknown
};
TIndustryRange SectorIndustryRange(int sector);
// Stocks 0..LastIndex of the database with the industry code (or in the sector's industry
// range), in index order; the list is initialised first (no duplicates).
void IndustryStocks(const TStockDatabase& db, int industry, TFixedWordList& list);
void SectorStocks(const TStockDatabase& db, int sector, TFixedWordList& list);
// The same on the process-wide StockDatabase (an empty list when there is none).
void IndustryStocks(int industry, TFixedWordList& list);
void SectorStocks(int sector, TFixedWordList& list);

// ---- changing nodes ----
// Appends a child captioned caption; throws ESourceError when the parent already has 100
// children or is at depth 9.
TSourceAddress AddChildSource(const TSourceAddress& parent, std::string_view caption, bool notify);
void SetSourceCaption(const TSourceAddress& address, std::string_view caption, bool notify);
void RenameSource(const TSourceAddress& address, std::string_view caption);
// Deletes the node with its subtree and renumbers the later siblings; address becomes the
// parent's unless it was a root.
void DeleteSource(TSourceAddress& address, bool notify);
void DeleteChildSource(const TSourceAddress& parent, int index, bool notify);
// Renames the files of the node and its subtree to Path[level] - 1.
void ShiftSourceFiles(const TSourceAddress& address, int level);
// Copies source with its subtree as the new last child of targetParent and returns the copy's
// address. Throws ESourceError, before anything is written, when targetParent is source or lies
// below it, when targetParent is full, or when the copy would be deeper than depth 9.
TSourceAddress CopySourceTree(const TSourceAddress& targetParent, const TSourceAddress& source, bool notify);
// Raises OnSourceAdded for the node, then for its subtree in child order.
void NotifySourceTree(const TSourceAddress& address);

// ---- the active filter's flags in the stock database ----
// Clears Filtered of every stock, then sets it for each stock of the source's stock list
// (its data file); listed indexes above LastIndex are skipped. A missing file clears every
// flag. A damaged file also leaves every flag clear and gives false (error says why).
bool SetFilteredFlags(TStockDatabase& db, const TSourceAddress& source, std::string* error = nullptr);

}  // namespace quorin
