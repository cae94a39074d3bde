// The cache of up to 20 loaded quote records that scans, alerts and trading-system runs read.
// Records are handed out shared and read-only: a reused slot gets a fresh record, and the old
// one lives on until its last reader lets go, so nobody sees a record change under it.
#pragma once

#include <cstdint>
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
  // loaded. Load errors reach the caller and leave the cache as it was. One lock covers the
  // whole call, so no caller sees an entry that another thread is still loading.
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

 private:
  struct Entry {
    TStockDataRef Key;
    TOHLCRecordPtr Data;
    TFileStamp Stamp;
  };
  int FindLocked(const TStockDataRef& key);
  TOHLCRecordPtr LoadLocked(const TStockDataRef& key, int slot);

  Loader loader_;
  Stamper stamper_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int replacePos_ = 0;
  int searchPos_ = 0;
};

}  // namespace quorin
