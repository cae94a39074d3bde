// The shutdown the main window's close runs: the running operations and the window
// environment are recorded, the closing flags set, the windows closed, the operators halted,
// waited for and freed, and the stock database, the received-day table, the portfolio and the
// ignore list saved. Each step catches its own errors, so a window that fails to close or a
// file that cannot be written never keeps the later steps from saving the rest.
#pragma once

#include <functional>
#include <string>

#include "market_data/sources.h"

namespace quorin {

struct TShutdownHooks {
  std::function<void()> PumpMessages;
  std::function<void()> ClearCaptionText;  // the caption bar's index quotes and clock
  std::function<void()> SaveOperations;    // Environment/operations.dat
  // The source of the main table's symbol list; unset when there is no main table.
  std::function<bool(TSourceAddress&)> MainTableSource;
  std::function<void()> SaveEnvironment;   // explorer states, Environment/sources and tools
  std::function<void()> ShrinkMainWindow;  // a 50-pixel strip without its top panel
  std::function<void()> CloseToolWindows;  // the indicator dialog and the drawing palette
  std::function<void()> FreeExplorers;
  // Each window in its own trap is the windows' business; an error that escapes still ends
  // only its own step.
  std::function<void()> CloseChartWindows;
  std::function<void()> CloseTableWindows;
  std::function<void()> HideOtherWindows;  // indices panel, about box, filter window, ...
  // Called with each step's error (tests; the program drops them).
  std::function<void(const std::string& step, const std::string& error)> StepFailed;
};
extern TShutdownHooks ShutdownHooks;

enum class TCloseResult {
  Ignored,          // start-up part 1 still runs
  AlreadyClosing,   // "Already shutting down..."
  Closed,           // everything ran: free the main window
};

// FormClose of the main window.
TCloseResult RunShutdown();
// Waits (draining the executor) until every operator reports idle, then frees them.
void ReleaseOperators();

}  // namespace quorin
