// The cache of up to 20 loaded quote records that scans, alerts and trading-system runs read.
// Records are handed out shared and read-only: a reused slot gets a fresh record, and the old
// one lives on until its last reader lets go, so nobody sees a record change under it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "market_data/ohlcdata.h"

namespace quorin {

using TOHLCRecordPtr = std::shared_ptr<const TOHLCData>;

// What a record was built from: the size and modification time of its files.
struct TFileStamp {
  std::int64_t Size = -1;     // -1 when missing
  std::int64_t Modified = 0;  // nanoseconds
  std::int64_t Extra = 0;     // a second file folded in, or a value that never matches
  bool operator==(const TFileStamp&) const = default;
};
// Stat of one file (size -1 when missing).
TFileStamp FileStampOf(const std::string& path);

class TOHLCBuffer {
 public:
  static constexpr int Capacity = 20;
  using Loader = std::function<void(TOHLCData&, const TStockDataRef&)>;
  using Stamper = std::function<TFileStamp(const TStockDataRef&)>;

  TOHLCBuffer(Loader loader, Stamper stamper);

  // The entry for key, loaded into a slot when absent or when its files changed since it was
  // loaded. Load errors reach the caller and leave the cache as it was. The file is read
  // outside the cache's lock: the first reader of a key loads it, later readers of that key
  // wait for that load and share its record (or its error), readers of other keys go on.
  TOHLCRecordPtr Get(const TStockDataRef& key);
  // Slot of key, or -1.
  int Find(const TStockDataRef& key);
  // Forgets every entry of the stock and timeframe whatever its Extra, and every entry relative
  // to that stock.
  void Forget(std::uint16_t stock, std::uint16_t timeframe);
  void Clear();

  int Count() const;
  int ReplacePos() const;
  int SearchPos() const;
  TStockDataRef SlotKey(int slot) const;
  // Readers now waiting for another reader's load of their key.
  int WaitingReaders() const;

 private:
  struct Entry {
    TStockDataRef Key;
    TOHLCRecordPtr Data;
    TFileStamp Stamp;
  };
  // A load in progress; its readers wait on Done.
  struct Loading {
    TStockDataRef Key;
    bool Done = false;
    TOHLCRecordPtr Data;
    std::exception_ptr Error;
    std::condition_variable Finished;
  };
  int FindLocked(const TStockDataRef& key);
  // Files read without the lock; the stamp says what they were.
  TOHLCRecordPtr LoadUnlocked(const TStockDataRef& key, TFileStamp& stamp);
  void StoreLocked(const TStockDataRef& key, TOHLCRecordPtr data, const TFileStamp& stamp);

  Loader loader_;
  Stamper stamper_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<std::shared_ptr<Loading>> loading_;
  // Bumped by Forget and Clear: a load that began before them is handed to its readers but not
  // kept, since the files it read may be the ones just replaced.
  std::uint64_t generation_ = 0;
  int waiting_ = 0;
  int replacePos_ = 0;
  int searchPos_ = 0;
};

}  // namespace quorin
