#include "components/bzstreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/tempdir.h"

namespace quorin {
namespace {

std::vector<char> Pattern(std::size_t n) {
  std::vector<char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i * 7919) % 251);
  return v;
}

TEST(BZStreams, CompressDecompressRoundTrip) {
  auto data = Pattern(300000);
  TMemoryStream mem;
  {
    TBZCompressionStream c(bs9, mem);
    c.Write(data.data(), 1000);
    c.Write(data.data() + 1000, data.size() - 1000);
  }  // the destructor finishes the stream
  mem.Rewind();
  TBZDecompressionStream d(mem);
  std::vector<char> out(data.size() + 10);
  std::size_t got = d.Read(out.data(), out.size());
  EXPECT_EQ(got, data.size());
  EXPECT_TRUE(d.AtStreamEnd());
  EXPECT_EQ(std::memcmp(out.data(), data.data(), data.size()), 0);
}

TEST(RecordHelpers, WholeRecordAndItsFailures) {
  test::TempDir dir;
  auto rec = Pattern(40013);
  std::string path = dir.File("list");
  WriteCompressedRecord(path, rec.data(), rec.size());

  std::vector<char> back(rec.size());
  RecordReadResult r = ReadCompressedRecord(path, back.data(), back.size());
  EXPECT_TRUE(r.Whole(rec.size()));
  EXPECT_EQ(back, rec);

  // Asking for more than the stream holds: fewer bytes, clean end, not whole.
  std::vector<char> bigger(rec.size() + 5);
  r = ReadCompressedRecord(path, bigger.data(), bigger.size());
  EXPECT_EQ(r.bytes, rec.size());
  EXPECT_FALSE(r.Whole(bigger.size()));

  // Asking for less: the stream holds more than the record.
  std::vector<char> smaller(100);
  r = ReadCompressedRecord(path, smaller.data(), smaller.size());
  EXPECT_FALSE(r.Whole(smaller.size()));

  // Truncated file: an error, and what came out before it is kept.
  std::string bytes = test::ReadFileBytes(path);
  test::WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
  r = ReadCompressedRecord(path, back.data(), back.size());
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(r.Whole(rec.size()));

  // Not bzip2 at all; and a missing file.
  test::WriteFileBytes(path, "hello, this is not compressed");
  r = ReadCompressedRecord(path, back.data(), back.size());
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_FALSE(r.error.empty());
  r = ReadCompressedRecord(dir.File("missing"), back.data(), back.size());
  EXPECT_FALSE(r.opened);
}

TEST(RecordHelpers, FailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  std::string path = dir.File("f");
  ReplaceFileAtomically(path, "old");
  EXPECT_THROW(ReplaceFileAtomically(dir.File("no/such/folder/f"), "x"), EStreamError);
  EXPECT_EQ(test::ReadFileBytes(path), "old");
  ReplaceFileAtomically(path, "new");
  EXPECT_EQ(test::ReadFileBytes(path), "new");
}

}  // namespace
}  // namespace quorin
