/*
 * Checks the price bar record, the two stock index lists and the helpers that merge and convert
 * them. TWordList grows freely and is stored as text with one number per line, while
 * TFixedWordList is a fixed-size record stored as a single compressed image. Byte offsets are
 * checked as well as values, because the stored image is the record itself and a moved field would
 * make existing files unreadable. The load tests cover missing, damaged and oversized input, and
 * the merge tests follow which items count as new.
 */
#include "market_data/datatypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "components/bzstreams.h"
#include "market_data/croutines.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The list lives on the heap because the record takes about 40 KB. Init has to come before the
// flag is set, since it resets AllowDuplicates, and the flag before the Add calls, since it
// decides whether a repeated item is taken.
std::unique_ptr<TFixedWordList> NewList(std::initializer_list<std::uint16_t> items, bool duplicates = false) {
  auto l = std::make_unique<TFixedWordList>();
  l->Init();
  l->AllowDuplicates = duplicates ? 1 : 0;
  for (auto v : items) l->Add(v);
  return l;
}

// Only the first Count entries are valid; the array behind them is always full size.
std::vector<std::uint16_t> ItemsOf(const TFixedWordList& l) { return {l.Items, l.Items + l.Count}; }

TEST(PriceBarTest, FieldsSitAtTheirOffsets) {
  TPriceBar bar{};
  bar.Open = 1.5f;
  bar.Volume = 0x01020304;
  bar.Date = 45000.5;
  bar.Valid = 1;
  // 33 bytes reach up to and including Valid at offset 32. Fields are read back with memcpy, which
  // needs no alignment and breaks no aliasing rule.
  unsigned char bytes[33];
  std::memcpy(bytes, &bar, 33);
  float open;
  std::int32_t volume;
  double date;
  std::memcpy(&open, bytes + 0, 4);
  std::memcpy(&volume, bytes + 16, 4);
  std::memcpy(&date, bytes + 24, 8);
  EXPECT_EQ(open, 1.5f);
  EXPECT_EQ(volume, 0x01020304);
  EXPECT_EQ(date, 45000.5);
  EXPECT_EQ(bytes[32], 1);
}

// ---- TWordList ----

TEST(WordListTest, AddRefusesAnIndexAlreadyPresent) {
  TWordList l;
  EXPECT_TRUE(l.Add(4));
  EXPECT_TRUE(l.Add(9));
  EXPECT_FALSE(l.Add(4));
  EXPECT_EQ(l.Count, 2);
  EXPECT_EQ(l.IndexOf(9), 1);
  EXPECT_EQ(l.IndexOf(5), -1);
}

TEST(WordListTest, LoadFromFileReadsLinesAsTheyAre) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::uint16_t> items;
  };
  // Loading skips the duplicate check that Add makes, so 5 may appear twice. Numbers are cut to 16
  // bits: 70000 - 65536 = 4464, and -1 becomes 65535.
  const std::vector<Case> cases = {
      {"duplicates stay", "5\r\n5\r\n7\r\n", {5, 5, 7}},
      {"low 16 bits", "70000\r\n", {4464}},
      {"negative wraps", "-1\r\n", {65535}},
      {"lone LF and no final break", "1\n2", {1, 2}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.File("w.list"), c.text);
    TWordList l;
    // Put in before the load to show that loading replaces the content rather than adding to it.
    l.Add(99);
    l.LoadFromFile(dir.File("w.list"));
    EXPECT_EQ(l.Items, c.items);
    EXPECT_EQ(l.Count, static_cast<int>(c.items.size()));
  }
}

TEST(WordListTest, LoadFromFileOfMissingFileGivesEmptyAndBadLineThrows) {
  TempDir dir;
  TWordList l;
  l.Add(3);
  // A load resets Mark along with the items, even when there is no file.
  l.Mark = 7;
  l.LoadFromFile(dir.File("missing.list"));
  EXPECT_EQ(l.Count, 0);
  EXPECT_EQ(l.Mark, 0);
  WriteFileBytes(dir.File("bad.list"), "1\r\nabc\r\n");
  EXPECT_THROW(l.LoadFromFile(dir.File("bad.list")), EConvertError);
}

TEST(WordListTest, SaveToFileWritesOneNumberPerCrLfLineAndReadsBack) {
  TempDir dir;
  TWordList l;
  for (std::uint16_t v : {12, 0, 65535}) l.Add(v);
  l.SaveToFile(dir.File("w.list"));
  EXPECT_EQ(ReadFileBytes(dir.File("w.list")), "12\r\n0\r\n65535\r\n");
  TWordList back;
  back.LoadFromFile(dir.File("w.list"));
  EXPECT_EQ(back.Items, l.Items);
}

TEST(WordListTest, RemoveGoesThroughTheOverriddenDelete) {
  // Counts the calls to the virtual Delete. Remove has to go through it so that a derived list can
  // react, and must not call it for 8, which is not in the list.
  struct Counting : TWordList {
    int deletes = 0;
    void Delete(int position) override {
      ++deletes;
      TWordList::Delete(position);
    }
  } l;
  l.Add(1);
  l.Add(2);
  l.Remove(2);
  l.Remove(8);
  EXPECT_EQ(l.deletes, 1);
  EXPECT_EQ(l.Items, std::vector<std::uint16_t>({1}));
}

// ---- TFixedWordList ----

TEST(FixedWordListTest, DuplicatesOnlyWhenAllowed) {
  auto l = NewList({3, 3}, true);
  EXPECT_EQ(l->Count, 2);
  EXPECT_EQ(l->IndexOf(3), 0);
  auto u = NewList({3});
  EXPECT_FALSE(u->Add(3));
  EXPECT_EQ(u->Count, 1);
}

TEST(FixedWordListTest, DeleteMovesItemsAndDataDown) {
  auto l = NewList({10, 11, 12});
  // Each item has a data word at the same index. After item 0 is deleted, 101 must sit beside 11
  // and 102 beside 12, so both arrays have to shift together.
  for (int i = 0; i < 3; ++i) l->SetData(i, static_cast<std::uint16_t>(100 + i));
  l->Delete(0);
  EXPECT_EQ(ItemsOf(*l), std::vector<std::uint16_t>({11, 12}));
  EXPECT_EQ(l->GetData(0), 101);
  EXPECT_EQ(l->GetData(1), 102);
  l->Delete(5);  // out of range: nothing
  l->Delete(-1);
  EXPECT_EQ(l->Count, 2);
  l->Remove(12);
  EXPECT_EQ(ItemsOf(*l), std::vector<std::uint16_t>({11}));
}

TEST(FixedWordListTest, ClearKeepsAllowDuplicatesAndInitResetsIt) {
  // Clear empties the list and sets Origin to -1 but keeps the duplicates setting; Init resets
  // that as well.
  auto l = NewList({1, 2}, true);
  l->Origin = 5;
  l->Clear();
  EXPECT_EQ(l->Count, 0);
  EXPECT_EQ(l->Origin, -1);
  EXPECT_EQ(l->AllowDuplicates, 1);
  l->Init();
  EXPECT_EQ(l->AllowDuplicates, 0);
  EXPECT_EQ(l->Origin, -1);
}

TEST(FixedWordListTest, AddOnAFullListReturnsFalse) {
  // Duplicates are allowed here so that the last Add can fail only for lack of room, not because 1
  // is already present.
  auto l = NewList({}, true);
  for (int i = 0; i < MaxStocks; ++i) ASSERT_TRUE(l->Add(static_cast<std::uint16_t>(i)));
  EXPECT_FALSE(l->Add(1));
  EXPECT_EQ(l->Count, MaxStocks);
}

TEST(FixedWordListTest, FileImageIsTheWholeRecordWithFieldsAtTheirOffsets) {
  TempDir dir;
  auto l = NewList({7, 9, 7}, true);
  l->SetData(1, 0xBEEF);
  l->Origin = 0x11223344;
  l->Padding[0] = 0xAA;  // never stored
  l->SaveToFile(dir.File("list"));
  // Room for one byte more: the stream must yield exactly the record.
  std::string image(sizeof(TFixedWordList) + 1, '\0');
  RecordReadResult r = DecompressRecord(ReadFileBytes(dir.File("list")), image.data(), image.size());
  ASSERT_TRUE(r.error.empty()) << r.error;
  // The layout adds up as two arrays of 20002 bytes, the count at 40004, two padding bytes, the
  // origin at 40008 and the one-byte flag at 40012, which makes 40013 bytes.
  ASSERT_EQ(r.bytes, 40013u);
  ASSERT_TRUE(r.streamEnded);
  auto u16 = [&](std::size_t off) {
    std::uint16_t v;
    std::memcpy(&v, image.data() + off, 2);
    return v;
  };
  std::int32_t origin;
  std::memcpy(&origin, image.data() + 40008, 4);
  EXPECT_EQ(u16(0), 7);
  EXPECT_EQ(u16(2), 9);
  EXPECT_EQ(u16(4), 7);
  // Data starts at 20002, right after the items, and the entry for index 1 lies two bytes further
  // on.
  EXPECT_EQ(u16(20002 + 2), 0xBEEF);
  EXPECT_EQ(u16(40004), 3);
  // The padding was set to 0xAA in memory but is zero in the file, so equal lists do not differ by
  // leftover bytes.
  EXPECT_EQ(u16(40006), 0);
  EXPECT_EQ(origin, 0x11223344);
  EXPECT_EQ(static_cast<unsigned char>(image[40012]), 1);

  TFixedWordList back;
  back.Init();
  std::string error;
  ASSERT_TRUE(back.LoadFromFile(dir.File("list"), &error)) << error;
  EXPECT_EQ(ItemsOf(back), std::vector<std::uint16_t>({7, 9, 7}));
  EXPECT_EQ(back.Origin, 0x11223344);
  EXPECT_EQ(back.AllowDuplicates, 1);
  EXPECT_EQ(back.GetData(1), 0xBEEF);
}

TEST(FixedWordListTest, ASmallListFileUnder128BytesLoads) {
  TempDir dir;
  auto l = NewList({1, 2, 3});
  l->SaveToFile(dir.File("small"));
  // FileSizeOf rounds such a file down to 0, so a loader that took that for an empty file would
  // lose the list.
  ASSERT_LT(ReadFileBytes(dir.File("small")).size(), 128u);
  TFixedWordList back;
  back.Init();
  EXPECT_TRUE(back.LoadFromFile(dir.File("small")));
  EXPECT_EQ(ItemsOf(back), std::vector<std::uint16_t>({1, 2, 3}));
}

TEST(FixedWordListTest, UnreadableFilesLeaveTheListClearedAndReportAnError) {
  TempDir dir;
  auto good = NewList({1, 2, 3});
  std::string goodImage = CompressRecord(good.get(), sizeof(TFixedWordList));
  // The record has 40013 bytes, so these two miss it by one byte on either side. Both decompress
  // without damage and must be refused for their length alone.
  std::string shortRecord(40012, '\0'), longRecord(40014, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"truncated stream", goodImage.substr(0, goodImage.size() / 2)},
      {"stream one byte short", CompressRecord(shortRecord.data(), shortRecord.size())},
      {"stream one byte long", CompressRecord(longRecord.data(), longRecord.size())},
      {"not bzip2", std::string(200, 'x')},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.File("bad"), c.bytes);
    // The list starts filled and with an origin set, so the checks show that a failed load leaves
    // it cleared instead of keeping old or half-read content.
    auto l = NewList({9, 8, 7, 6});
    l->Origin = 4;
    std::string error;
    EXPECT_FALSE(l->LoadFromFile(dir.File("bad"), &error));
    EXPECT_EQ(l->Count, 0);
    EXPECT_EQ(l->Origin, -1);
    EXPECT_NE(error.find(dir.File("bad")), std::string::npos) << error;
  }
}

TEST(FixedWordListTest, MissingFileReadsAsEmptyWithoutError) {
  TempDir dir;
  auto l = NewList({5});
  std::string error;
  // A missing file counts as success with an empty list, unlike a file that exists but has no
  // bytes, which is an error.
  EXPECT_TRUE(l->LoadFromFile(dir.File("none"), &error));
  EXPECT_EQ(l->Count, 0);
  EXPECT_EQ(l->Origin, -1);
  EXPECT_TRUE(error.empty());
}

TEST(FixedWordListTest, CountBeyondCapacityIsClamped) {
  TempDir dir;
  auto l = NewList({1});
  std::string image(reinterpret_cast<const char*>(l.get()), sizeof(TFixedWordList));
  std::uint16_t huge = 60000;
  // Overwrites the count at offset 40004 with 60000, far more than the arrays hold. Taken as it
  // is, that count would send IndexOf past their end.
  std::memcpy(image.data() + 40004, &huge, 2);
  WriteCompressedRecord(dir.File("l"), image.data(), image.size());
  TFixedWordList back;
  back.Init();
  ASSERT_TRUE(back.LoadFromFile(dir.File("l")));
  EXPECT_EQ(back.Count, MaxStocks);
  EXPECT_EQ(back.IndexOf(1), 0);  // the scan stays inside the arrays
}

// ---- merge helpers ----

TEST(ListMergeTest, MergeWordListsAddsWhatIsNew) {
  TWordList target, source;
  target.Add(4);
  for (std::uint16_t v : {3, 4, 5}) source.Add(v);
  auto fresh = std::make_unique<TFixedWordList>();
  // Source items are taken in order: 3 is appended, 4 is already there, 5 is appended. The third
  // list receives just the items that were added.
  MergeWordLists(target, source, *fresh);
  EXPECT_EQ(target.Items, std::vector<std::uint16_t>({4, 3, 5}));
  EXPECT_EQ(ItemsOf(*fresh), std::vector<std::uint16_t>({3, 5}));
}

TEST(ListMergeTest, FixedSourcesMergeTheSameWay) {
  auto source = NewList({3, 4, 5});
  TWordList words;
  words.Add(4);
  auto fresh = std::make_unique<TFixedWordList>();
  MergeFixedIntoWordList(words, *source, *fresh);
  EXPECT_EQ(words.Items, std::vector<std::uint16_t>({4, 3, 5}));
  EXPECT_EQ(ItemsOf(*fresh), std::vector<std::uint16_t>({3, 5}));

  auto target = NewList({5});
  // fresh still holds 3 and 5 from the merge above; the result 3, 4 shows that it is emptied
  // before use.
  MergeFixedLists(*target, *source, *fresh);
  EXPECT_EQ(ItemsOf(*target), std::vector<std::uint16_t>({5, 3, 4}));
  EXPECT_EQ(ItemsOf(*fresh), std::vector<std::uint16_t>({3, 4}));

  // The new-items list may be the source itself: the source is taken by value.
  auto self = NewList({1, 2});
  auto into = NewList({2});
  // The source holds 1 and 2 and is also the list for new items. It is cleared and refilled during
  // the merge, which works because the loop reads from a copy.
  MergeFixedLists(*into, *self, *self);
  EXPECT_EQ(ItemsOf(*into), std::vector<std::uint16_t>({2, 1}));
  EXPECT_EQ(ItemsOf(*self), std::vector<std::uint16_t>({1}));
}

TEST(ListMergeTest, WordListBecomesAFixedListWithoutDuplicates) {
  TempDir dir;
  TWordList words;
  // The duplicate 8 has to come from a file, because Add would refuse it.
  WriteFileBytes(dir.File("w"), "8\r\n8\r\n2\r\n");
  words.LoadFromFile(dir.File("w"));
  // Starts with old items and duplicates allowed, to show that the conversion resets both before
  // it adds 8 and 2.
  auto fixed = NewList({1, 1}, true);
  WordListToFixedList(words, *fixed);
  EXPECT_EQ(ItemsOf(*fixed), std::vector<std::uint16_t>({8, 2}));
  EXPECT_EQ(fixed->AllowDuplicates, 0);
  SaveWordListAsFixedList(words, dir.File("f"));
  auto back = NewList({});
  ASSERT_TRUE(back->LoadFromFile(dir.File("f")));
  EXPECT_EQ(ItemsOf(*back), std::vector<std::uint16_t>({8, 2}));
  EXPECT_EQ(back->Origin, -1);
}

}  // namespace
}  // namespace quorin
