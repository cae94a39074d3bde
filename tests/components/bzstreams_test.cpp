#include "components/bzstreams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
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

std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A folder in memory where there is one (the kills below wait for each writer's disk flush
// otherwise), else in the temporary folder; removed afterwards.
class KillDir {
 public:
  KillDir() {
    std::error_code ec;
    std::string base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string tmpl = base + "/quorin-kill-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl + "/";
  }
  ~KillDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// A process that saves a large file and a compressed record over and over is killed at a
// random moment, many times. Every kill leaves the stored files whole and nothing beside them
// but their own temporary files; the next write of a target, or the sweep at start-up, leaves
// nothing at all.
TEST(RecordHelpers, KilledWritersLeaveNoStrayFiles) {
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  const std::vector<char> record = Pattern(4096);
  std::mt19937 random(18);
  for (bool sweep : {false, true}) {
    SCOPED_TRACE(sweep ? "swept at start" : "written again");
    KillDir dir;
    const std::string big = dir.File("fund"), list = dir.File("LOC1000");
    ReplaceFileAtomically(big, a);
    WriteCompressedRecord(list, record.data(), record.size());
    int cutShort = 0;
    for (int kill = 0; kill < 100; ++kill) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (unsigned n = 0;; ++n) {
          ReplaceFileAtomically(big, n % 2 ? a : b);
          WriteCompressedRecord(list, record.data(), record.size());
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const std::set<std::string> names = FolderEntries(dir.Path());
      for (const std::string& name : names)
        ASSERT_TRUE(name == "fund" || name == "LOC1000" || name == "fund.writing" || name == "LOC1000.writing") << name;
      if (names.count("fund.writing") || names.count("LOC1000.writing")) ++cutShort;
      if (names.count("fund")) {
        const std::string stored = test::ReadFileBytes(big);
        ASSERT_TRUE(stored == a || stored == b) << "a torn file of " << stored.size() << " bytes";
      }
      if (names.count("LOC1000")) {
        std::vector<char> back(record.size());
        ASSERT_TRUE(ReadCompressedRecord(list, back.data(), back.size()).Whole(record.size()));
        ASSERT_EQ(back, record);
      }
    }
    EXPECT_GT(cutShort, 0) << "no kill landed inside a write";
    if (sweep) {
      RemoveStaleTemporaryFiles(dir.Path());
    } else {
      ReplaceFileAtomically(big, a);
      WriteCompressedRecord(list, record.data(), record.size());
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::set<std::string>{"fund", "LOC1000"}));
  }
}

// The sweep removes only files of the temporary pattern that no writer holds.
TEST(RecordHelpers, SweepLeavesHeldTemporaryFilesAndOtherFiles) {
  test::TempDir dir;
  for (const char* name : {"a.writing", "b.writing", "c", "c.writing.txt", "writing", ".writing"})
    test::WriteFileBytes(dir.File(name), "x");
  const int held = ::open(dir.File("b.writing").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a writer in another instance holds it
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Path()), 1);
  EXPECT_EQ(FolderEntries(dir.Path()), (std::set<std::string>{"b.writing", "c", "c.writing.txt", "writing", ".writing"}));
  ::close(held);
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Path()), 1);
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.File("missing")), 0);
  EXPECT_EQ(TemporaryFileOf(dir.File("c")), dir.File("c.writing"));
}

// Writers of one target take turns on its temporary file: the target always ends as one
// writer's whole content, and no temporary file is left.
TEST(RecordHelpers, ConcurrentWritersOfOneTargetTakeTurns) {
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  std::vector<std::string> contents;
  for (char c : std::string("pqrs")) contents.emplace_back(200000, c);
  std::vector<std::thread> writers;
  for (const std::string& content : contents)
    writers.emplace_back([&path, &content] {
      for (int i = 0; i < 20; ++i) ReplaceFileAtomically(path, content);
    });
  for (std::thread& t : writers) t.join();
  const std::string stored = test::ReadFileBytes(path);
  EXPECT_NE(std::find(contents.begin(), contents.end(), stored), contents.end());
  EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"settings.ini"});
}

}  // namespace
}  // namespace quorin
