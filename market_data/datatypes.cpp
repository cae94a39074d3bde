/*
 * Keeps lists of stock indexes in two forms and merges them. TWordList grows freely and is stored
 * as text, while TFixedWordList is a flat record of fixed capacity, stored as a compressed memory
 * image. The merge helpers put one list into another through the target's own Add, and collect in
 * newItems what the target accepted.
 */
#include "market_data/datatypes.h"

#include <algorithm>
#include <cstring>

#include "components/bzstreams.h"
#include "market_data/croutines.h"

namespace quorin {

// ---- TWordList ----

void TWordList::Clear() {
  Items.clear();
  Count = 0;
  Mark = 0;
}

bool TWordList::Add(std::uint16_t index) {
  if (IndexOf(index) != -1) return false;
  Items.push_back(index);
  // Count mirrors Items.size(), so code that changes Items directly must update it as well.
  Count = static_cast<int>(Items.size());
  return true;
}

void TWordList::Delete(int position) {
  if (position < 0 || position >= static_cast<int>(Items.size())) return;
  Items.erase(Items.begin() + position);
  Count = static_cast<int>(Items.size());
}

void TWordList::Remove(std::uint16_t index) {
  int position = IndexOf(index);
  if (position >= 0) Delete(position);  // dynamic, so a descendant's Delete runs
}

int TWordList::IndexOf(std::uint16_t index) const {
  int found = -1;
  // Scanning from the end lets the lowest match win: for 5 in {5, 9, 5}, found becomes 2, then 0,
  // and 0 is returned.
  for (int i = static_cast<int>(Items.size()) - 1; i >= 0; --i)
    if (Items[static_cast<std::size_t>(i)] == index) found = i;
  return found;
}

void TWordList::LoadFromFile(const std::string& path) {
  Clear();
  if (!FileExists(path)) return;
  // Lines go in as they are (duplicates kept), each as the low 16 bits of its number.
  for (const std::string& line : LoadLines(path)) Items.push_back(static_cast<std::uint16_t>(StrToInt64(line)));
  Count = static_cast<int>(Items.size());
}

void TWordList::SaveToFile(const std::string& path) const {
  std::string text;
  text.reserve(Items.size() * 6);
  for (std::uint16_t v : Items) {
    text += IntToStr(v);
    text += "\r\n";
  }
  ReplaceFileAtomically(path, text);
}

// ---- TFixedWordList ----

namespace {
// Count is a 16-bit field that can hold more than MaxStocks, so loops use this clamped value to
// stay inside the arrays.
int UsedCount(const TFixedWordList& l) { return std::min<int>(l.Count, MaxStocks); }
}  // namespace

void TFixedWordList::Init() {
  // Zeroing the unused entries too keeps every stored image free of stale memory.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  // Clear comes after the zeroing because an empty list has Origin -1, not 0.
  Clear();
}

void TFixedWordList::Clear() {
  // Entries and AllowDuplicates stay as they are; only Init resets them.
  Count = 0;
  Origin = -1;
}

bool TFixedWordList::Add(std::uint16_t index) {
  if (!AllowDuplicates && IndexOf(index) != -1) return false;
  if (Count >= MaxStocks) return false;
  Items[Count] = index;
  ++Count;
  return true;
}

void TFixedWordList::Delete(int position) {
  int n = UsedCount(*this);
  if (position < 0 || position >= n) return;
  // Items and Data shift together so that each value stays with its stock. With n = 5 and position
  // = 1, three entries (6 bytes) move down; deleting the last entry moves none.
  std::size_t tail = static_cast<std::size_t>(n - position - 1) * sizeof(std::uint16_t);
  std::memmove(&Items[position], &Items[position + 1], tail);
  std::memmove(&Data[position], &Data[position + 1], tail);
  Count = static_cast<std::uint16_t>(n - 1);
}

void TFixedWordList::Remove(std::uint16_t index) {
  int position = IndexOf(index);
  if (position >= 0) Delete(position);
}

int TFixedWordList::IndexOf(std::uint16_t index) const {
  int found = -1;
  for (int i = UsedCount(*this) - 1; i >= 0; --i)
    if (Items[i] == index) found = i;
  return found;
}

void TFixedWordList::SaveToFile(const std::string& path) const {
  // Working on a copy lets a const list be written with its padding zeroed.
  TFixedWordList image = *this;
  image.Padding[0] = image.Padding[1] = 0;
  WriteCompressedRecord(path, &image, sizeof(image));
}

bool TFixedWordList::LoadFromFile(const std::string& path, std::string* error) {
  if (!FileExists(path)) {
    Clear();
    return true;
  }
  // Decode into a scratch record so that a damaged file leaves nothing half-read behind.
  TFixedWordList image;
  std::memset(static_cast<void*>(&image), 0, sizeof(image));
  RecordReadResult r = ReadCompressedRecord(path, &image, sizeof(image));
  if (!r.Whole(sizeof(image))) {
    Clear();
    if (error) {
      if (!r.error.empty())
        *error = path + ": " + r.error;
      else
        *error = path + ": the stream holds " + std::to_string(r.bytes) + " bytes, expected " +
                 std::to_string(sizeof(image));
    }
    return false;
  }
  // The size check says nothing about the contents, so a stored Count above capacity is cut before
  // the image is taken over.
  if (image.Count > MaxStocks) image.Count = MaxStocks;
  *this = image;
  return true;
}

// ---- merge helpers ----

void WordListToFixedList(const TWordList& words, TFixedWordList& fixed) {
  // Init turns duplicates off, so repeated stocks are dropped, as is whatever exceeds MaxStocks.
  fixed.Init();
  for (std::uint16_t v : words.Items) fixed.Add(v);
}

void SaveWordListAsFixedList(const TWordList& words, const std::string& path) {
  TFixedWordList fixed;
  WordListToFixedList(words, fixed);
  fixed.SaveToFile(path);
}

void MergeWordLists(TWordList& target, const TWordList& source, TFixedWordList& newItems) {
  const std::vector<std::uint16_t> items = source.Items;  // the target may be the source
  newItems.Init();
  // Merging {2, 3, 3} into {1, 2} gives {1, 2, 3} with newItems {3}.
  for (std::uint16_t v : items)
    if (target.Add(v)) newItems.Add(v);
}

void MergeFixedIntoWordList(TWordList& target, const TFixedWordList& source, TFixedWordList& newItems) {
  const TFixedWordList from = source;  // by value: newItems may be the source
  newItems.Init();
  for (int i = 0; i < UsedCount(from); ++i)
    if (target.Add(from.Items[i])) newItems.Add(from.Items[i]);
}

void MergeFixedLists(TFixedWordList& target, const TFixedWordList& source, TFixedWordList& newItems) {
  // Copied first, since Init on newItems would empty the source if both are the same list.
  const TFixedWordList from = source;
  newItems.Init();
  // A full target refuses the stock, which then stays out of newItems too. If the target allows
  // duplicates, newItems still lists each stock once.
  for (int i = 0; i < UsedCount(from); ++i)
    if (target.Add(from.Items[i])) newItems.Add(from.Items[i]);
}

}  // namespace quorin
