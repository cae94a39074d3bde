// The program-wide change events that the data workers raise, and the status and phase
// values they share with the windows. Workers write the status texts and the windows' timers
// read and empty them, so each value is guarded on its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "market_data/stockdataref.h"
#include "platform/events.h"

namespace quorin {

// A text written by one thread and read (and emptied) by another.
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
  // The text, leaving "" behind (the window's timer shows each text once).
  std::string Take() {
    std::lock_guard lock(mutex_);
    std::string t = std::move(text_);
    text_.clear();
    return t;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A stock's stored quotes at one timeframe changed (downloads, the update, paper trading).
inline TEventSlot<const TStockDataRef&> OnStockDataChanged;

// The status line's text, the status window's next activity line ("Clear" ends an activity)
// and the progress of a long operation (0..100; -1 = nothing new).
inline TSharedText StatusText;
inline TSharedText StatusWindowText;
inline std::atomic<int> ProgressPercent{-1};

// Phase flags: the program is closing; the downloads are told to end.
inline std::atomic<bool> Closing{false};
inline std::atomic<bool> DownloadsClosing{false};
// Start-up phases: from the main window's creation until the streaming quotes are set up
// (a close is ignored meanwhile); the caches cleared and the data loaded; start-up part 2 has
// done its work (the splash hands over, settings may be saved); the main table exists.
inline std::atomic<bool> Starting{false};
inline std::atomic<bool> DataInitialised{false};
inline std::atomic<bool> ProgramReady{false};
inline std::atomic<bool> StartupFinished{false};

}  // namespace quorin
