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

TOHLCRecordPtr TOHLCBuffer::LoadUnlocked(const TStockDataRef& key, TFileStamp& stamp) {
  // A fresh record every time: readers of the slot's old record keep theirs intact.
  auto data = std::make_shared<TOHLCData>();
  TFileStamp before = stamper_(key);
  loader_(*data, key);
  stamp = stamper_(key);
  // The files changed while they were read (or the load itself saved them): let the next
  // request load again rather than trust this copy for the rest of the run.
  if (!(before == stamp)) stamp.Extra = -1;
  return data;
}

void TOHLCBuffer::StoreLocked(const TStockDataRef& key, TOHLCRecordPtr data, const TFileStamp& stamp) {
  Entry entry{key, std::move(data), stamp};
  int slot = FindLocked(key);
  if (slot >= 0) {
    entries_[static_cast<std::size_t>(slot)] = std::move(entry);
    return;
  }
  int count = static_cast<int>(entries_.size());
  if (count < Capacity) {
    entries_.push_back(std::move(entry));
    return;
  }
  // Slot 0 keeps the first record loaded; slots 1..19 are reused in turn.
  entries_[static_cast<std::size_t>(replacePos_ + 1)] = std::move(entry);
  replacePos_ = replacePos_ >= count - 2 ? 0 : replacePos_ + 1;
}

TOHLCRecordPtr TOHLCBuffer::Get(const TStockDataRef& key) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The stale record seen last, so that a second look at the same one goes straight to loading.
  const TOHLCData* stale = nullptr;
  for (;;) {
    int slot = FindLocked(key);
    if (slot >= 0) {
      Entry e = entries_[static_cast<std::size_t>(slot)];
      if (e.Data.get() != stale && e.Stamp.Extra != -1) {
        // The files' stamp is taken without the lock: a stat costs as much as many lookups.
        lock.unlock();
        const bool fresh = stamper_(key) == e.Stamp;
        if (fresh) return e.Data;
        lock.lock();
        stale = e.Data.get();
        continue;  // the slot may have changed meanwhile
      }
    }
    auto pending = std::find_if(loading_.begin(), loading_.end(), [&](const auto& l) { return l->Key == key; });
    if (pending == loading_.end()) break;
    std::shared_ptr<Loading> load = *pending;
    ++waiting_;
    load->Finished.wait(lock, [&] { return load->Done; });
    --waiting_;
    if (load->Error) std::rethrow_exception(load->Error);
    return load->Data;
  }

  auto load = std::make_shared<Loading>();
  load->Key = key;
  loading_.push_back(load);
  const std::uint64_t generation = generation_;
  lock.unlock();
  TFileStamp stamp;
  TOHLCRecordPtr data;
  std::exception_ptr error;
  try {
    data = LoadUnlocked(key, stamp);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  std::erase(loading_, load);
  if (!error && generation == generation_) StoreLocked(key, data, stamp);
  load->Data = data;
  load->Error = error;
  load->Done = true;
  load->Finished.notify_all();
  if (error) std::rethrow_exception(error);
  return data;
}

int TOHLCBuffer::Find(const TStockDataRef& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  return FindLocked(key);
}

void TOHLCBuffer::Forget(std::uint16_t stock, std::uint16_t timeframe) {
  std::lock_guard<std::mutex> guard(mutex_);
  ++generation_;
  std::erase_if(entries_, [&](const Entry& e) {
    return (e.Key.Stock == stock && e.Key.Timeframe == timeframe) || (e.Key.Extra != -1 && e.Key.Extra == stock);
  });
  int count = static_cast<int>(entries_.size());
  if (searchPos_ >= count) searchPos_ = 0;
  if (replacePos_ > std::max(count - 2, 0)) replacePos_ = 0;
}

void TOHLCBuffer::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++generation_;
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

int TOHLCBuffer::WaitingReaders() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return waiting_;
}

TStockDataRef TOHLCBuffer::SlotKey(int slot) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (slot < 0 || slot >= static_cast<int>(entries_.size())) return TStockDataRef{};
  return entries_[static_cast<std::size_t>(slot)].Key;
}

}  // namespace quorin
