/*
 * Stores a tree of sources as files named after each node's path and provides the address
 * arithmetic, reading, editing and copying on top of it. A node's caption file has one line per
 * child, so the line count is the child count and a line's position is the child's index. Adding
 * therefore appends a line, while deleting must also rename the files of all later siblings. File
 * changes come first and events after, so listeners see the finished state. File names leave out
 * the scope, which is why the editing calls accept only the user tree.
 */
#include "market_data/sources.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "market_data/_fundamental.h"
#include "market_data/paths.h"

namespace quorin {

// These three tables caption built-in sources at depth 0, 1 and 2.
TStringList IndexLists;
TStringList SectorNames;
TStringList IndustryNames;
// Entry s is the number of industries in sector s. Industry codes run on from sector to sector, so
// the order of the entries matters.
std::vector<std::uint16_t> SectorIndustryCounts;

TEventSlot<const TSourceAddress&, const std::string&, int, std::uint8_t> OnSourceAdded;
TEventSlot<const TSourceAddress&> OnSourceRenamed;
TEventSlot<const TSourceAddress&> OnSourceDeleted;

namespace {

constexpr std::uint8_t kRootExplorer = 255;

// An address read from a damaged record may claim any depth; never look past Path.
int DepthOf(const TSourceAddress& a) { return std::min<int>(a.Depth, MaxSourceDepth); }

// Indexes up to 99 take exactly two digits, which TextToSource relies on: path 4, 12 gives "0412".
// The same digits name the node's files.
std::string PathDigits(const TSourceAddress& a) {
  std::string s;
  for (int i = 0; i <= DepthOf(a); ++i) {
    if (a.Path[i] < 10) s += '0';
    s += std::to_string(a.Path[i]);
  }
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Children that can be addressed: none below the deepest level, and a byte's worth at most
// (a damaged caption file may claim more).
int AddressableChildren(const TSourceAddress& a) {
  // ChildSource throws at the deepest level, so loops over children must see none there.
  if (DepthOf(a) >= MaxSourceDepth) return 0;
  return std::min(SourceChildCount(a), 256);
}

// Node files exist only for the user tree; the other scopes share its file names and would
// overwrite user nodes.
void RequireUserScope(const TSourceAddress& a, const char* operation) {
  if (a.Scope != ssUser)
    throw ESourceError(std::string(operation) + ": " + SourceToText(a) + " is not a node of the user tree");
}

// One caption per line: a line break inside a caption would add a phantom child.
std::string CaptionLine(std::string_view caption) {
  std::string s(caption);
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

std::string FolderOf(const std::string& file) {
  return std::filesystem::path(file).parent_path().string();
}

// True when node is a or lies below it.
bool IsWithin(const TSourceAddress& node, const TSourceAddress& a) {
  if (node.Scope != a.Scope || DepthOf(node) < DepthOf(a)) return false;
  for (int i = 0; i <= DepthOf(a); ++i)
    if (node.Path[i] != a.Path[i]) return false;
  return true;
}

// Levels below the node (0 for a leaf); throws when a node of the subtree cannot be copied.
int SubtreeHeight(const TSourceAddress& node) {
  // The limit is tested on the real line count, before AddressableChildren caps it, so an
  // oversized node is refused rather than copied in part.
  const int count = SourceChildCount(node);
  if (count > MaxSourceChildren)
    throw ESourceError("CopySourceTree: " + SourceToText(node) + " has more than 100 children");
  int height = 0;
  for (int i = 0; i < AddressableChildren(node); ++i)
    height = std::max(height, 1 + SubtreeHeight(ChildSource(node, i)));
  return height;
}

TSourceAddress CopyTree(const TSourceAddress& targetParent, const TSourceAddress& source) {
  // Counted before the copy is added, so that no copy can ever be copied again.
  const int count = AddressableChildren(source);
  // Added silently, because listeners should hear of the copy only when the whole tree is in
  // place; CopySourceTree raises the events afterwards.
  TSourceAddress copy = AddChildSource(targetParent, SourceCaption(source), false);
  const std::string from = SourceFileName(source, false);
  if (FileExists(from)) CopyFileAt(from, SourceFileName(copy, false));
  // AddChildSource appends, so going through the children in index order keeps their order in the
  // copy.
  for (int i = 0; i < count; ++i) CopyTree(copy, ChildSource(source, i));
  return copy;
}

std::filesystem::file_time_type DataFileTime(const TSourceAddress& a) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(SourceFileName(a, false), ec);
  // A missing or unreadable data file counts as the earliest possible time, so OldestChildSource
  // prefers such a child.
  return ec ? std::filesystem::file_time_type::min() : t;
}

// The pointer refers into the table and is null for an index outside it.
const std::string* TableEntry(const TStringList& table, int index) {
  return index >= 0 && index < static_cast<int>(table.size()) ? &table[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace

// ---- address arithmetic ----

void ClearSource(TSourceAddress& address) { address = TSourceAddress{}; }

TSourceAddress ClearedSource() { return TSourceAddress{}; }

// Path bytes beyond Depth are ignored. They may hold leftovers, since ParentSource lowers Depth
// without clearing them.
bool SameSource(const TSourceAddress& a, const TSourceAddress& b) {
  if (a.Depth != b.Depth || a.Scope != b.Scope) return false;
  for (int i = 0; i <= DepthOf(a); ++i)
    if (a.Path[i] != b.Path[i]) return false;
  return true;
}

int SourceIndex(const TSourceAddress& address) { return address.Path[DepthOf(address)]; }

void SetSourceIndex(TSourceAddress& address, int index) {
  // The index is stored in a byte, so a larger one would wrap round to another child.
  if (index < 0 || index > 255) throw ESourceError("SetSourceIndex: index " + std::to_string(index) + " out of range");
  address.Path[DepthOf(address)] = static_cast<std::uint8_t>(index);
}

// A root is its own parent, so a loop climbing the tree must stop on Depth 0.
TSourceAddress ParentSource(const TSourceAddress& address) {
  TSourceAddress parent = address;
  if (parent.Depth > 0) parent.Depth = static_cast<std::uint8_t>(DepthOf(parent) - 1);
  return parent;
}

TSourceAddress ChildSource(const TSourceAddress& address, int index) {
  // Tests the raw Depth rather than the clamped one, so a damaged depth throws here before
  // anything is written past Path.
  if (address.Depth >= MaxSourceDepth)
    throw ESourceError("ChildSource: " + SourceToText(address) + " is at the deepest level");
  if (index < 0 || index > 255) throw ESourceError("ChildSource: index " + std::to_string(index) + " out of range");
  TSourceAddress child = address;
  child.Depth = static_cast<std::uint8_t>(address.Depth + 1);
  child.Path[child.Depth] = static_cast<std::uint8_t>(index);
  return child;
}

std::string SourceToText(const TSourceAddress& address) {
  return "LOC" + std::to_string(address.Scope) + PathDigits(address);
}

// Reads "LOC", one scope digit, then two digits per level: "LOC10412" gives scope 1, path 4, 12
// and depth 1. Text without the prefix or without a full pair gives a cleared address, while bad
// digits or too many levels throw. An odd digit at the end is ignored.
TSourceAddress TextToSource(std::string_view text) {
  TSourceAddress address;
  if (text.size() < 4 || text.substr(0, 3) != "LOC") return address;
  const std::string_view rest = text.substr(4);
  const std::size_t pairs = rest.size() / 2;
  if (pairs == 0) return address;
  if (pairs > 10) throw EConvertError("'" + std::string(text) + "' is not a source address: more than 10 levels");
  if (!IsDigit(text[3])) throw EConvertError("'" + std::string(text) + "' is not a source address: bad scope");
  for (std::size_t i = 0; i < pairs; ++i) {
    const char hi = rest[2 * i], lo = rest[2 * i + 1];
    if (!IsDigit(hi) || !IsDigit(lo))
      throw EConvertError("'" + std::string(rest.substr(2 * i, 2)) + "' is not a valid integer value");
    address.Path[i] = static_cast<std::uint8_t>((hi - '0') * 10 + (lo - '0'));
  }
  address.Scope = static_cast<std::uint8_t>(text[3] - '0');
  // The first pair is the root at depth 0, so the depth is one less than the number of pairs.
  address.Depth = static_cast<std::uint8_t>(pairs - 1);
  return address;
}

// Path 1, 0, 2 gives "010002" in the dynamic folder for the data and "010002.chl" for the
// captions. The caption file holds the captions of the node's children; its own caption is a line
// in its parent's file.
std::string SourceFileName(const TSourceAddress& address, bool captionFile) {
  return Paths.Dynamic + PathDigits(address) + (captionFile ? ".chl" : "");
}

// ---- reading nodes ----

int SourceChildCount(const TSourceAddress& address) { return CountFileLines(SourceFileName(address, true)); }

std::string SourceCaption(const TSourceAddress& address) {
  const int depth = DepthOf(address);
  const int index = address.Path[depth];
  switch (address.Scope) {
    case ssUser:
      // A user root has no parent file to read from, so its caption comes back empty.
      return depth == 0 ? std::string() : ReadFileLine(SourceFileName(ParentSource(address), true), index);
    case ssBuiltIn: {
      // Only the last index picks the entry, so at depth 2 it counts through the whole
      // IndustryNames table, not from the start of the sector.
      const TStringList* table = depth == 0 ? &IndexLists : depth == 1 ? &SectorNames : depth == 2 ? &IndustryNames : nullptr;
      const std::string* entry = table ? TableEntry(*table, index) : nullptr;
      return entry ? *entry : std::string();
    }
    case ssTemp:
      return "Temp";
    case ssDatabase:
      return "Database";
    case ssFiltered:
      return "Filtered Database";
    default:
      return std::string();
  }
}

// Returns the first match as an index for ChildSource. Check for -1 first, since ChildSource
// throws on it.
int FindChildSource(const TSourceAddress& address, std::string_view caption) {
  const TStringList lines = LoadLines(SourceFileName(address, true));
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (SameText(lines[i], caption)) return static_cast<int>(i);
  return -1;
}

TStringList SourceDataLines(const TSourceAddress& address) { return LoadLines(SourceFileName(address, false)); }

TSourceAddress OldestChildSource(const TSourceAddress& address) {
  const int count = AddressableChildren(address);
  int oldest = 0;
  auto oldestTime = std::filesystem::file_time_type::max();
  for (int i = 0; i < count; ++i) {
    const auto t = DataFileTime(ChildSource(address, i));
    // The strict comparison lets the lowest index win a tie. With no children the loop is skipped
    // and the result is child 0, which does not exist.
    if (i == 0 || t < oldestTime) {
      oldest = i;
      oldestTime = t;
    }
  }
  return ChildSource(address, oldest);
}

// Adds up the counts of the sectors before this one: with counts 3, 2, 4, sector 1 covers codes 3
// to 4 and sector 2 covers 5 to 8. A sector without industries gets Last = First - 1, which
// SectorStocks reads as empty.
TIndustryRange SectorIndustryRange(int sector) {
  TIndustryRange range;
  if (sector < 0 || sector >= static_cast<int>(SectorIndustryCounts.size())) return range;
  int first = 0;
  for (int s = 0; s < sector; ++s) first += SectorIndustryCounts[static_cast<std::size_t>(s)];
  range.First = first;
  range.Last = first + SectorIndustryCounts[static_cast<std::size_t>(sector)] - 1;
  return range;
}

void IndustryStocks(const TStockDatabase& db, int industry, TFixedWordList& list) {
  list.Init();
  list.AllowDuplicates = 0;
  const int last = LastStockIndex(db);
  for (int i = 0; i <= last; ++i)
    if (db.Industry[i] == industry) list.Add(static_cast<std::uint16_t>(i));
}

void SectorStocks(const TStockDatabase& db, int sector, TFixedWordList& list) {
  list.Init();
  list.AllowDuplicates = 0;
  const TIndustryRange range = SectorIndustryRange(sector);
  // Without this return, an empty range could give a negative size for the vector below.
  if (range.Last < range.First) return;
  // One pass over the database, then the industries in code order.
  std::vector<std::vector<std::uint16_t>> byIndustry(static_cast<std::size_t>(range.Last - range.First + 1));
  const int last = LastStockIndex(db);
  for (int i = 0; i <= last; ++i) {
    const int code = db.Industry[i];
    if (code >= range.First && code <= range.Last)
      byIndustry[static_cast<std::size_t>(code - range.First)].push_back(static_cast<std::uint16_t>(i));
  }
  // The result is ordered by industry first and stock index second. For range 3 to 4, with stocks
  // 0, 1, 2 in industries 4, 3, 4, the list is 1, 0, 2.
  for (const auto& stocks : byIndustry)
    for (std::uint16_t s : stocks) list.Add(s);
}

void IndustryStocks(int industry, TFixedWordList& list) {
  if (StockDatabase) {
    IndustryStocks(*StockDatabase, industry, list);
  } else {
    // With no database loaded the caller still gets a freshly initialised list, not its earlier
    // contents.
    list.Init();
    list.AllowDuplicates = 0;
  }
}

void SectorStocks(int sector, TFixedWordList& list) {
  if (StockDatabase) {
    SectorStocks(*StockDatabase, sector, list);
  } else {
    list.Init();
    list.AllowDuplicates = 0;
  }
}

// ---- changing nodes ----

TSourceAddress AddChildSource(const TSourceAddress& parent, std::string_view caption, bool notify) {
  RequireUserScope(parent, "AddChildSource");
  // The current child count is the index of the new last line, so existing children keep their
  // addresses.
  const int index = SourceChildCount(parent);
  if (index >= MaxSourceChildren)
    throw ESourceError("AddChildSource: " + SourceToText(parent) + " already has 100 children");
  const TSourceAddress child = ChildSource(parent, index);
  const std::string captionFile = SourceFileName(parent, true);
  ForceDirectories(FolderOf(captionFile));
  SetFileLine(captionFile, CaptionLine(caption), index);
  if (notify) OnSourceAdded.Raise(child, std::string(), 0, kRootExplorer);
  return child;
}

void SetSourceCaption(const TSourceAddress& address, std::string_view caption, bool notify) {
  RequireUserScope(address, "SetSourceCaption");
  if (address.Depth == 0) return;  // a root is captioned by its kind
  const std::string captionFile = SourceFileName(ParentSource(address), true);
  ForceDirectories(FolderOf(captionFile));
  // Only the line in the parent's file changes; the node's own files are named by position and
  // stay as they are.
  SetFileLine(captionFile, CaptionLine(caption), SourceIndex(address));
  if (notify && OnSourceRenamed.Bound()) OnSourceRenamed.Raise(address);
}

void RenameSource(const TSourceAddress& address, std::string_view caption) { SetSourceCaption(address, caption, true); }

// Removes the subtree, closes the gap among the siblings and sets address to the parent. Deleting
// child 1 of four moves child 2 to 1 and then 3 to 2. A root loses its contents but stays, and
// raises no event for itself.
void DeleteSource(TSourceAddress& address, bool notify) {
  RequireUserScope(address, "DeleteSource");
  // Going from the last child to the first means no sibling files have to be shifted on the way.
  // Descendants raise their events even when notify is false.
  for (int i = AddressableChildren(address) - 1; i >= 0; --i) {
    TSourceAddress child = ChildSource(address, i);
    DeleteSource(child, true);
  }
  DeleteFileAt(SourceFileName(address, false));
  DeleteFileAt(SourceFileName(address, true));
  if (address.Depth == 0) return;

  const int depth = DepthOf(address);
  const int index = SourceIndex(address);
  const TSourceAddress parent = ParentSource(address);
  const int siblings = std::min(SourceChildCount(parent), 256);
  // Ascending order matters: each sibling moves into the place just freed by the one before it.
  for (int j = index + 1; j < siblings; ++j) ShiftSourceFiles(ChildSource(parent, j), depth);
  // The caption line goes last, because the sibling count above is read from this same file.
  DeleteFileLine(SourceFileName(parent, true), index);
  // Listeners get the old address, which by now belongs to the next sibling if there was one, so
  // they must not use it to read the deleted node.
  if (notify && OnSourceDeleted.Bound()) OnSourceDeleted.Raise(address);
  address = parent;
}

void DeleteChildSource(const TSourceAddress& parent, int index, bool notify) {
  TSourceAddress child = ChildSource(parent, index);
  DeleteSource(child, notify);
}

// Lowers the index at one level by one for a node and everything below it: path 1, 0, 3, 2 at
// level 2 becomes 1, 0, 2, 2. The place it moves to must already be free. An index of 0 is refused
// because the byte would wrap to 255.
void ShiftSourceFiles(const TSourceAddress& address, int level) {
  if (level < 0 || level > DepthOf(address) || address.Path[level] == 0)
    throw ESourceError("ShiftSourceFiles: " + SourceToText(address) + " cannot move down at level " +
                       std::to_string(level));
  TSourceAddress moved = address;
  --moved.Path[level];
  const std::string data = SourceFileName(address, false);
  if (FileExists(data)) RenameFileAt(data, SourceFileName(moved, false));
  for (int i = 0; i < AddressableChildren(address); ++i) ShiftSourceFiles(ChildSource(address, i), level);
  // Renamed after the children, since the loop above counts them from this file under its old
  // name.
  const std::string captions = SourceFileName(address, true);
  if (FileExists(captions)) RenameFileAt(captions, SourceFileName(moved, true));
}

TSourceAddress CopySourceTree(const TSourceAddress& targetParent, const TSourceAddress& source, bool notify) {
  RequireUserScope(targetParent, "CopySourceTree");
  RequireUserScope(source, "CopySourceTree");
  // All checks run before the first write, so a refused copy leaves the tree unchanged. Copying a
  // node below itself is refused, but its own parent is a valid target.
  if (IsWithin(targetParent, source))
    throw ESourceError("CopySourceTree: cannot copy " + SourceToText(source) + " into its own subtree " +
                       SourceToText(targetParent));
  if (SourceChildCount(targetParent) >= MaxSourceChildren)
    throw ESourceError("CopySourceTree: " + SourceToText(targetParent) + " already has 100 children");
  // The copy's top node sits one level below the target: a target at depth 3 and a source of
  // height 2 reach depth 6.
  if (DepthOf(targetParent) + 1 + SubtreeHeight(source) > MaxSourceDepth)
    throw ESourceError("CopySourceTree: the copy of " + SourceToText(source) + " under " +
                       SourceToText(targetParent) + " would be deeper than 9 levels");
  const TSourceAddress copy = CopyTree(targetParent, source);
  if (notify) NotifySourceTree(copy);
  return copy;
}

void NotifySourceTree(const TSourceAddress& address) {
  // A parent is announced before its children, so a listener building a view has somewhere to put
  // them.
  OnSourceAdded.Raise(address, std::string(), 0, kRootExplorer);
  for (int i = 0; i < AddressableChildren(address); ++i) NotifySourceTree(ChildSource(address, i));
}

// ---- filter flags ----

bool SetFilteredFlags(TStockDatabase& db, const TSourceAddress& source, std::string* error) {
  auto list = std::make_unique<TFixedWordList>();
  std::string why;
  const bool loaded = list->LoadFromFile(SourceFileName(source, false), &why);
  const int last = LastStockIndex(db);
  // Old flags are cleared even when loading failed, so a false result leaves no stock marked as
  // filtered.
  for (int i = 0; i <= last; ++i) SetFiltered(db, i, false);
  if (!loaded) {
    if (error) *error = why;
    return false;
  }
  const int count = std::min<int>(list->Count, MaxStocks);
  for (int p = 0; p < count; ++p) {
    const int stock = list->Items[p];
    // The list may name stocks beyond the end of this database; those are skipped.
    if (stock <= last) SetFiltered(db, stock, true);
  }
  return true;
}

}  // namespace quorin
