/*
 * Streams that compress and decompress bzip2 data, and helpers that store one fixed-size record
 * per compressed file. Writing compresses the record in memory, puts the result in a locked
 * temporary file and renames that over the target, so a failure before the rename leaves the old
 * file in place. Reading decodes from a file or from memory and reports how far it got. Writers
 * throw EStreamError, while the record readers catch it and return its text in the result.
 */
#include "components/bzstreams.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quorin {

namespace {
constexpr std::size_t kChunk = 64 * 1024;

std::string BzErrorText(int code) {
  switch (code) {
    case BZ_DATA_ERROR: return "damaged compressed data";
    case BZ_DATA_ERROR_MAGIC: return "not a bzip2 stream";
    case BZ_MEM_ERROR: return "out of memory";
    case BZ_UNEXPECTED_EOF: return "compressed stream ends early";
    case BZ_PARAM_ERROR: return "invalid bzip2 parameter";
    default: return "bzip2 error " + std::to_string(code);
  }
}
}  // namespace

// ---- memory and file streams ----

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // The inner min keeps the subtraction from wrapping when the position is past the end. With 10
  // bytes, position 8 and count 5, n is 2; at the end it is 0.
  std::size_t n = std::min(count, data_.size() - std::min(pos_, data_.size()));
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
  // Appends at the end and leaves the read position alone.
  data_.append(static_cast<const char*>(buffer), count);
}

TFileStream::TFileStream(const std::string& path, Mode mode) : path_(path) {
  // Write mode empties an existing file at once.
  file_ = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb");
  if (!file_) throw EStreamError("cannot open " + path + ": " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  // A failure to flush goes unnoticed here; a writer that must know calls Close first.
  if (file_) std::fclose(file_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (!file_) return 0;
  std::size_t n = std::fread(buffer, 1, count, file_);
  // A short count alone means the end of the file and is returned; only a real read error throws.
  if (n < count && std::ferror(file_)) throw EStreamError("cannot read " + path_);
  return n;
}

void TFileStream::Write(const void* buffer, std::size_t count) {
  if (!file_ || std::fwrite(buffer, 1, count, file_) != count)
    throw EStreamError("cannot write " + path_);
}

void TFileStream::Close() {
  if (!file_) return;
  // fflush hands the buffered bytes to the system and fsync asks for them to reach the disk, so
  // the order matters.
  bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
  ok = (std::fclose(file_) == 0) && ok;
  // Cleared before the throw, so that the destructor does not close the file a second time.
  file_ = nullptr;
  if (!ok) throw EStreamError("cannot write " + path_);
}

// ---- compression ----

struct TBZCompressionStream::State {
  bz_stream bz{};
  TStream* dest = nullptr;
  bool finished = false;
  std::vector<char> out = std::vector<char>(kChunk);

  // The caller sets next_in and avail_in first. Each round offers an empty output buffer and
  // passes on what was produced. BZ_RUN is done when the input is used up, though the library may
  // still hold data back; BZ_FINISH goes on until the library reports the end of the stream.
  void Pump(int action) {
    for (;;) {
      bz.next_out = out.data();
      bz.avail_out = static_cast<unsigned>(out.size());
      int rc = BZ2_bzCompress(&bz, action);
      if (rc < 0) throw EStreamError(BzErrorText(rc));
      std::size_t produced = out.size() - bz.avail_out;
      if (produced) dest->Write(out.data(), produced);
      if (action == BZ_RUN && bz.avail_in == 0) return;
      if (action == BZ_FINISH && rc == BZ_STREAM_END) return;
    }
  }
};

TBZCompressionStream::TBZCompressionStream(TBlockSize blockSize, TStream& destination)
    : s_(std::make_unique<State>()) {
  // Only the address is kept: the destination must outlive this stream, whose destructor may still
  // write to it.
  s_->dest = &destination;
  int rc = BZ2_bzCompressInit(&s_->bz, static_cast<int>(blockSize), 0, 0);
  if (rc != BZ_OK) throw EStreamError(BzErrorText(rc));
}

TBZCompressionStream::~TBZCompressionStream() {
  // A destructor must not throw, so a failure here is lost. Call Finish beforehand to hear of it.
  try {
    Finish();
  } catch (...) {
  }
  BZ2_bzCompressEnd(&s_->bz);
}

std::size_t TBZCompressionStream::Read(void*, std::size_t) {
  throw EStreamError("a compression stream cannot be read");
}

void TBZCompressionStream::Write(const void* buffer, std::size_t count) {
  if (s_->finished) throw EStreamError("compression stream already finished");
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    // avail_in is an unsigned int, so large buffers go in pieces of at most 1 GiB: 2.5 GiB takes
    // three rounds.
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
    // The library's input pointer is not const, but it only reads through it.
    s_->bz.next_in = const_cast<char*>(p);
    s_->bz.avail_in = n;
    s_->Pump(BZ_RUN);
    p += n;
    count -= n;
  }
}

void TBZCompressionStream::Finish() {
  if (s_->finished) return;
  // Set before pumping, so that the destructor does not try again after a failed finish.
  s_->finished = true;
  s_->bz.next_in = nullptr;
  s_->bz.avail_in = 0;
  s_->Pump(BZ_FINISH);
}

// ---- decompression ----

struct TBZDecompressionStream::State {
  bz_stream bz{};
  TStream* src = nullptr;
  bool ended = false;
  std::vector<char> in = std::vector<char>(kChunk);
};

TBZDecompressionStream::TBZDecompressionStream(TStream& source) : s_(std::make_unique<State>()) {
  s_->src = &source;
  int rc = BZ2_bzDecompressInit(&s_->bz, 0, 0);
  if (rc != BZ_OK) throw EStreamError(BzErrorText(rc));
}

TBZDecompressionStream::~TBZDecompressionStream() { BZ2_bzDecompressEnd(&s_->bz); }

// Returns fewer bytes than asked only at the end of the compressed stream. A source that runs dry
// before that throws, and the bytes this call had already decoded are then not reported.
std::size_t TBZDecompressionStream::Read(void* buffer, std::size_t count) {
  std::size_t total = 0;
  char* p = static_cast<char*>(buffer);
  while (total < count && !s_->ended) {
    // Input left from the last call is used up first. Refills read ahead by up to 64 KiB, so the
    // source may end up positioned past the compressed data.
    if (s_->bz.avail_in == 0) {
      std::size_t got = s_->src->Read(s_->in.data(), s_->in.size());
      if (got == 0) throw EStreamError(BzErrorText(BZ_UNEXPECTED_EOF));
      s_->bz.next_in = s_->in.data();
      s_->bz.avail_in = static_cast<unsigned>(got);
    }
    std::size_t want = std::min<std::size_t>(count - total, 1u << 30);
    s_->bz.next_out = p + total;
    s_->bz.avail_out = static_cast<unsigned>(want);
    int rc = BZ2_bzDecompress(&s_->bz);
    total += want - s_->bz.avail_out;
    if (rc == BZ_STREAM_END) {
      s_->ended = true;
    } else if (rc != BZ_OK) {
      throw EStreamError(BzErrorText(rc));
    }
  }
  return total;
}

void TBZDecompressionStream::Write(const void*, std::size_t) {
  throw EStreamError("a decompression stream cannot be written");
}

bool TBZDecompressionStream::AtStreamEnd() const { return s_->ended; }

// ---- whole-record helpers ----

namespace {
RecordReadResult ReadRecordFrom(TStream& source, void* record, std::size_t size) {
  RecordReadResult r;
  r.opened = true;
  try {
    TBZDecompressionStream bz(source);
    char* p = static_cast<char*>(record);
    // Decode in chunks so that a damaged tail still leaves what came out before it.
    while (r.bytes < size) {
      // Only completed chunks are counted. A record of 150000 bytes is read as 65536, 65536 and
      // 18928; damage in the third leaves bytes at 131072.
      std::size_t n = bz.Read(p + r.bytes, std::min(kChunk, size - r.bytes));
      r.bytes += n;
      if (n == 0 || bz.AtStreamEnd()) break;
    }
    if (!bz.AtStreamEnd()) {
      // The record is full: the stream must end right here, with nothing more in it.
      char extra;
      // This read also makes the decoder work through the end of the stream, where a checksum
      // mismatch shows up as an exception.
      if (bz.Read(&extra, 1) != 0) r.error = "stream holds more than the record";
    }
    // A stream that ends before the record is full also counts as ended, with no error, so callers
    // must compare bytes with the size they expect.
    r.streamEnded = bz.AtStreamEnd() && r.error.empty();
  } catch (const EStreamError& e) {
    r.error = e.what();
  }
  return r;
}
}  // namespace

std::string CompressRecord(const void* record, std::size_t size) {
  TMemoryStream mem;
  {
    TBZCompressionStream bz(bs9, mem);
    bz.Write(record, size);
    // Called explicitly so that an error throws instead of being swallowed by the destructor.
    bz.Finish();
  }
  return std::move(mem.Data());
}

RecordReadResult DecompressRecord(const std::string& compressed, void* record, std::size_t size) {
  TMemoryStream mem(compressed);
  return ReadRecordFrom(mem, record, size);
}

// The name stays in the target's folder because rename cannot move a file between file systems.
std::string TemporaryFileOf(const std::string& path) { return path + kTemporarySuffix; }

namespace {

// Compares device and inode, since a name may have come to mean another file after the open. False
// as well when nothing has that name any more.
bool SameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Opens the temporary file of a target and locks it for this writer alone. The lock keeps
// writers of one target apart, in this process and in others, and tells a sweep which files a
// live writer holds. A writer that waited for the lock may find that the file it opened was
// renamed over the target (or swept) meanwhile: it lets go and opens the new one.
int LockedTemporaryFile(const std::string& temp) {
  for (;;) {
    // No O_TRUNC here: another writer may hold the lock and be halfway through this file. It is
    // emptied only once the lock is held.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw EStreamError("cannot open " + temp + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX) != 0) {
      // Saved because close may change errno.
      const int error = errno;
      ::close(fd);
      if (error == EINTR) continue;
      throw EStreamError("cannot lock " + temp + ": " + std::strerror(error));
    }
    if (SameFile(fd, temp)) return fd;
    ::close(fd);
  }
}

// write may take only part of the data, so the rest is offered again: if 4096 of 10000 bytes are
// taken, 5904 remain. On failure errno is left for the caller.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The order carries the guarantee: lock, empty, write, fsync, rename, close. Syncing before the
// rename keeps the target's name from pointing at content that has not been written out, and
// whoever opens the target finds either the old content or the whole new one.
void ReplaceFileAtomically(const std::string& path, const std::string& content) {
  const std::string temp = TemporaryFileOf(path);
  const int fd = LockedTemporaryFile(temp);
  // A write that was cut short left its bytes here; they go first.
  if (::ftruncate(fd, 0) != 0 || !WriteAll(fd, content.data(), content.size()) || ::fsync(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    throw EStreamError("cannot write " + temp + ": " + std::strerror(error));
  }
  // The lock is held across the rename, so a waiting writer gets it only when the temporary name
  // no longer leads to this file, and SameFile sends it round again.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    throw EStreamError("cannot replace " + path + ": " + std::strerror(error));
  }
  ::close(fd);
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  const std::string_view suffix = kTemporarySuffix;
  // A folder that cannot be opened sets ec, and the result is 0.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test comes first, as the subtraction would wrap on a shorter name; a file named
    // by the suffix alone is left in place.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string path = it->path().string();
    // O_NOFOLLOW makes the open fail on a symbolic link, which is then skipped.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A live writer holds its lock from opening to renaming; only a file no one holds is stale.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path) && ::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

void WriteCompressedRecord(const std::string& path, const void* record, std::size_t size) {
  // Compression finishes before any file is touched, so an error there leaves both the target and
  // the temporary file alone.
  ReplaceFileAtomically(path, CompressRecord(record, size));
}

RecordReadResult ReadCompressedRecord(const std::string& path, void* record, std::size_t size) {
  try {
    TFileStream f(path, TFileStream::Mode::Read);
    return ReadRecordFrom(f, record, size);
  } catch (const EStreamError& e) {
    // Reached when the file cannot be opened: bytes and opened keep their initial values and error
    // tells why.
    RecordReadResult r;
    r.error = e.what();
    return r;
  }
}

}  // namespace quorin
