// Stock index lists and the price bar record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorin {

constexpr int MaxStocks = 10001;     // stock capacity of the database
constexpr int MaxStockIndex = 10000;

// ---- TPriceBar: 33 bytes, no padding ----
#pragma pack(push, 1)
struct TPriceBar {
  float Open;
  float High;
  float Low;
  float Close;
  std::int32_t Volume;
  std::uint8_t Reserved[4];  // carries no meaning; kept as stored
  double Date;               // days since 1899-12-30, the fraction the time
  std::uint8_t Valid;        // non-zero = the bar holds data
};
#pragma pack(pop)
static_assert(sizeof(TPriceBar) == 33);
static_assert(offsetof(TPriceBar, Volume) == 16 && offsetof(TPriceBar, Date) == 24 &&
              offsetof(TPriceBar, Valid) == 32);

// ---- TWordList: growable list of stock indexes, stored as one number a line ----
class TWordList {
 public:
  TWordList() { Clear(); }
  virtual ~TWordList() = default;
  TWordList(const TWordList&) = default;
  TWordList& operator=(const TWordList&) = default;

  virtual void Clear();
  virtual bool Add(std::uint16_t index);
  virtual void Delete(int position);
  void Remove(std::uint16_t index);
  int IndexOf(std::uint16_t index) const;
  std::uint16_t GetItem(int position) const { return Items[static_cast<std::size_t>(position)]; }
  void SetItem(int position, std::uint16_t index) { Items[static_cast<std::size_t>(position)] = index; }
  // Throws EConvertError for a line that is no integer; a missing file leaves the list empty.
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

  std::vector<std::uint16_t> Items;
  int Count = 0;
  int Mark = 0;
};

// ---- TFixedWordList: 40,013-byte record, stored as one compressed image ----
#pragma pack(push, 1)
struct TFixedWordList {
  std::uint16_t Items[MaxStocks];
  std::uint16_t Data[MaxStocks];
  std::uint16_t Count;
  std::uint8_t Padding[2];
  std::int32_t Origin;
  std::uint8_t AllowDuplicates;

  void Init();
  void Clear();
  // False when the index is present (duplicates not allowed) or the list is full.
  bool Add(std::uint16_t index);
  void Delete(int position);
  void Remove(std::uint16_t index);
  int IndexOf(std::uint16_t index) const;
  std::uint16_t GetItem(int position) const { return Items[position]; }
  void SetItem(int position, std::uint16_t index) { Items[position] = index; }
  std::uint16_t GetData(int position) const { return Data[position]; }
  void SetData(int position, std::uint16_t value) { Data[position] = value; }
  // Writes the image through a temporary file; throws EStreamError on failure.
  void SaveToFile(const std::string& path) const;
  // A missing file reads as empty (true). A stream that does not decode to exactly 40,013
  // bytes is a read error: the list is left cleared and error (when given) says why.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
};
#pragma pack(pop)
static_assert(sizeof(TFixedWordList) == 40013);
static_assert(offsetof(TFixedWordList, Data) == 20002 && offsetof(TFixedWordList, Count) == 40004 &&
              offsetof(TFixedWordList, Origin) == 40008 && offsetof(TFixedWordList, AllowDuplicates) == 40012);

void WordListToFixedList(const TWordList& words, TFixedWordList& fixed);
void SaveWordListAsFixedList(const TWordList& words, const std::string& path);
void MergeWordLists(TWordList& target, const TWordList& source, TFixedWordList& newItems);
void MergeFixedIntoWordList(TWordList& target, const TFixedWordList& source, TFixedWordList& newItems);
void MergeFixedLists(TFixedWordList& target, const TFixedWordList& source, TFixedWordList& newItems);

}  // namespace quorin
