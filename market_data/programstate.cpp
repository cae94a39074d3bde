/*
 * Holds the single definitions of the process-wide status texts and phase flags; texts start empty
 * and flags false.
 */
#include "market_data/programstate.h"

namespace quorin {

TSharedText StatusText;
TSharedText StatusWindowText;
std::atomic<int> ProgressPercent{0};

std::atomic<bool> Starting{false};
std::atomic<bool> DataInitialised{false};
std::atomic<bool> ProgramReady{false};
std::atomic<bool> StartupFinished{false};
std::atomic<bool> Closing{false};
std::atomic<bool> DownloadsClosing{false};

}  // namespace quorin
