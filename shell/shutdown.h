// The shutdown the main window's close runs: the running operations and the window
// environment are recorded, the closing flags set, the windows closed, the operators halted,
// waited for and freed, and the stock database, the received-day table, the portfolio and the
// ignore list saved. Each step catches its own errors, so a window that fails to close or a
// file that cannot be written never keeps the later steps from saving the rest.
#pragma once

#include <functional>
#include <string>

#include "market_data/sources.h"
#include "platform/seams.h"

namespace quorin {

struct TShutdownHooks {
  TSeam<void()> PumpMessages{"ShutdownHooks.PumpMessages"};
  TSeam<void()> ClearCaptionText{"ShutdownHooks.ClearCaptionText"};  // the caption bar's index quotes and clock
  TSeam<void()> SaveOperations{"ShutdownHooks.SaveOperations"};    // Environment/operations.dat
  // The source of the main table's symbol list; unset when there is no main table.
  TSeam<bool(TSourceAddress&)> MainTableSource{"ShutdownHooks.MainTableSource"};
  TSeam<void()> SaveEnvironment{"ShutdownHooks.SaveEnvironment"};   // explorer states, Environment/sources and tools
  TSeam<void()> ShrinkMainWindow{"ShutdownHooks.ShrinkMainWindow"};  // a 50-pixel strip without its top panel
  TSeam<void()> CloseToolWindows{"ShutdownHooks.CloseToolWindows"};  // the indicator dialog and the drawing palette
  TSeam<void()> FreeExplorers{"ShutdownHooks.FreeExplorers"};
  // Each window in its own trap is the windows' business; an error that escapes still ends
  // only its own step.
  TSeam<void()> CloseChartWindows{"ShutdownHooks.CloseChartWindows"};
  TSeam<void()> CloseTableWindows{"ShutdownHooks.CloseTableWindows"};
  TSeam<void()> HideOtherWindows{"ShutdownHooks.HideOtherWindows"};  // indices panel, about box, filter window, ...
  // Called with each step's error (tests; the program drops them).
  TSeam<void(const std::string& step, const std::string& error)> StepFailed{"ShutdownHooks.StepFailed"};
};
extern TShutdownHooks ShutdownHooks;

enum class TCloseResult {
  Ignored,          // start-up part 1 still runs
  AlreadyClosing,   // "Already shutting down..."
  Closed,           // everything ran: free the main window
};

// FormClose of the main window.
TCloseResult RunShutdown();
// Halts each running operator (streamer, fetcher, scan, set-data, system test) and asks the
// index-quote thread to end.
void HaltOperators();
// Waits (draining the executor) until every operator reports idle, then frees them.
void ReleaseOperators();
// Environment/operations.dat: for each root in root order whose operator runs on its active
// source, an entry (that source, 0, no name). No file when nothing runs.
void SaveOperations();

}  // namespace quorin
