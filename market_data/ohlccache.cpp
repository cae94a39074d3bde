#include "market_data/ohlccache.h"

#include <sys/stat.h>

#include <algorithm>

namespace quorin {

TFileStamp FileStampOf(const std::string& path) {
  TFileStamp s;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return s;
  s.Size = static_cast<std::int64_t>(st.st_size);
  s.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

TOHLCBuffer::TOHLCBuffer(Loader loader, Stamper stamper) : loader_(std::move(loader)), stamper_(std::move(stamper)) {}

int TOHLCBuffer::FindLocked(const TStockDataRef& key) {
  int count = static_cast<int>(entries_.size());
  if (count == 0) return -1;
  if (searchPos_ >= count || searchPos_ < 0) searchPos_ = 0;
  int start = searchPos_;
  do {
    if (entries_[searchPos_].Key == key) return searchPos_;
    searchPos_ = searchPos_ + 1 >= count ? 0 : searchPos_ + 1;
  } while (searchPos_ != start);
  return -1;
}

TOHLCRecordPtr TOHLCBuffer::LoadLocked(const TStockDataRef& key, int slot) {
  // A fresh record every time: readers of the slot's old record keep theirs intact.
  auto data = std::make_shared<TOHLCData>();
  TFileStamp before = stamper_(key);
  loader_(*data, key);
  TFileStamp after = stamper_(key);
  // The files changed while they were read (or the load itself saved them): let the next
  // request load again rather than trust this copy for the rest of the run.
  if (!(before == after)) after.Extra = -1;
  Entry entry{key, std::move(data), after};
  if (slot == static_cast<int>(entries_.size())) entries_.push_back(std::move(entry));
  else entries_[static_cast<std::size_t>(slot)] = std::move(entry);
  return entries_[static_cast<std::size_t>(slot)].Data;
}

TOHLCRecordPtr TOHLCBuffer::Get(const TStockDataRef& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  int slot = FindLocked(key);
  if (slot >= 0) {
    Entry& e = entries_[static_cast<std::size_t>(slot)];
    if (e.Stamp.Extra != -1 && stamper_(key) == e.Stamp) return e.Data;
    return LoadLocked(key, slot);
  }
  int count = static_cast<int>(entries_.size());
  if (count < Capacity) return LoadLocked(key, count);
  // Slot 0 keeps the first record loaded; slots 1..19 are reused in turn.
  slot = replacePos_ + 1;
  TOHLCRecordPtr data = LoadLocked(key, slot);
  replacePos_ = replacePos_ >= count - 2 ? 0 : replacePos_ + 1;
  return data;
}

int TOHLCBuffer::Find(const TStockDataRef& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  return FindLocked(key);
}

void TOHLCBuffer::Forget(std::uint16_t stock, std::uint16_t timeframe) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::erase_if(entries_, [&](const Entry& e) {
    return (e.Key.Stock == stock && e.Key.Timeframe == timeframe) || (e.Key.Extra != -1 && e.Key.Extra == stock);
  });
  int count = static_cast<int>(entries_.size());
  if (searchPos_ >= count) searchPos_ = 0;
  if (replacePos_ > std::max(count - 2, 0)) replacePos_ = 0;
}

void TOHLCBuffer::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  entries_.clear();
  replacePos_ = 0;
  searchPos_ = 0;
}

int TOHLCBuffer::Count() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(entries_.size());
}

int TOHLCBuffer::ReplacePos() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return replacePos_;
}

int TOHLCBuffer::SearchPos() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return searchPos_;
}

TStockDataRef TOHLCBuffer::SlotKey(int slot) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (slot < 0 || slot >= static_cast<int>(entries_.size())) return TStockDataRef{};
  return entries_[static_cast<std::size_t>(slot)].Key;
}

}  // namespace quorin
