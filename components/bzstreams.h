// bzip2 compression and decompression streams, and the whole-record helpers through which
// every compressed file of the program is written and read (one bzip2 stream holding one
// fixed-size record, block size 9).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorin {

// The minimal byte-stream interface the compression streams sit on.
class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes or throws.
  virtual void Write(const void* buffer, std::size_t count) = 0;
};

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream over a string held in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : data_(std::move(data)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }
  void Rewind() { pos_ = 0; }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// A stream over a file, opened for reading or created anew for writing.
class TFileStream : public TStream {
 public:
  enum class Mode { Read, Create };
  TFileStream(const std::string& path, Mode mode);  // throws EStreamError when it cannot open
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  // Flushes and closes; throws when the data did not reach the file.
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

enum TBlockSize { bs1 = 1, bs2, bs3, bs4, bs5, bs6, bs7, bs8, bs9 };

// Compresses everything written to it into the destination stream; the stream is finished
// by Finish() (or the destructor, which swallows errors).
class TBZCompressionStream : public TStream {
 public:
  TBZCompressionStream(TBlockSize blockSize, TStream& destination);
  ~TBZCompressionStream() override;
  TBZCompressionStream(const TBZCompressionStream&) = delete;
  TBZCompressionStream& operator=(const TBZCompressionStream&) = delete;
  std::size_t Read(void* buffer, std::size_t count) override;  // throws: write-only
  void Write(const void* buffer, std::size_t count) override;
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Decompresses one bzip2 stream read from the source stream.
class TBZDecompressionStream : public TStream {
 public:
  explicit TBZDecompressionStream(TStream& source);
  ~TBZDecompressionStream() override;
  TBZDecompressionStream(const TBZDecompressionStream&) = delete;
  TBZDecompressionStream& operator=(const TBZDecompressionStream&) = delete;
  // Returns fewer bytes than asked at the end of the stream; throws EStreamError on damaged data.
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;  // throws: read-only
  // True once the bzip2 end-of-stream mark was reached.
  bool AtStreamEnd() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// What reading a compressed record gave.
struct RecordReadResult {
  bool opened = false;        // the file existed and could be opened
  std::size_t bytes = 0;      // bytes that came out of the stream into the record
  bool streamEnded = false;   // the stream ended cleanly right after the record
  std::string error;          // empty when the stream decoded without error
  // Sound: the stream yielded exactly the record's size and ended cleanly.
  bool Whole(std::size_t size) const { return opened && error.empty() && bytes == size && streamEnded; }
};

// Compresses a record into one bzip2 stream at block size 9.
std::string CompressRecord(const void* record, std::size_t size);
// Decompresses one stream into the record (at most size bytes); the rest of the record is untouched.
RecordReadResult DecompressRecord(const std::string& compressed, void* record, std::size_t size);

// Writes the record as one bzip2 stream (block size 9) to a temporary file beside the path and
// renames it over the path, so a failed write never leaves a half-written file.
// Throws EStreamError with the path when the file cannot be written.
void WriteCompressedRecord(const std::string& path, const void* record, std::size_t size);
// Reads one bzip2 stream from the file into the record; never throws.
RecordReadResult ReadCompressedRecord(const std::string& path, void* record, std::size_t size);

// Writes content to the temporary file of path (TemporaryFileOf) and renames it over path; the
// temporary file is removed and EStreamError thrown when anything fails. Writers of one path,
// in this process or another, take their turns on the temporary file's lock.
void ReplaceFileAtomically(const std::string& path, const std::string& content);

// The temporary file every replacement of path is written through: named after its target, so
// that a write cut short (the process killed mid-write) leaves at most this one file beside the
// target, and the next write of the target takes it over.
inline constexpr const char* kTemporarySuffix = ".writing";
std::string TemporaryFileOf(const std::string& path);
// Removes the temporary files in folder (names ending in kTemporarySuffix) that no writer holds:
// what writes cut short left behind. Safe while other threads or instances write there: a file
// that a live writer holds is left alone. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

}  // namespace quorin
