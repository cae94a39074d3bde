// The program's phase flags and status texts. Worker loops and timer handlers test Closing;
// the main window reads the status texts on its timers. Flags are atomics because workers
// read them while the main thread sets them; the texts are copied under a small lock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace quorin {

// A text one thread writes and others read whole.
class TSharedText {
 public:
  void Set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::string Get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  TSharedText& operator=(std::string text) {
    Set(std::move(text));
    return *this;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

extern TSharedText StatusText;
// "Clear" ends an activity (the status window shows it as "Completed").
extern TSharedText StatusWindowText;
// 0..100; -1 means nothing new.
extern std::atomic<int> ProgressPercent;

extern std::atomic<bool> Starting;
extern std::atomic<bool> DataInitialised;
extern std::atomic<bool> ProgramReady;
extern std::atomic<bool> StartupFinished;
extern std::atomic<bool> Closing;
extern std::atomic<bool> DownloadsClosing;

}  // namespace quorin
