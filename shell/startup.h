// Program start: the single-instance check, the command line, and the two start-up parts of
// the main window (loading the stock database and the other stored data, binding the change
// events, creating the operators), with the status texts the splash shows meanwhile. The
// windows themselves are created by the forms layer through TStartupHooks, at the points of
// the sequence where they belong.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/sources.h"
#include "platform/instance.h"
#include "platform/seams.h"

namespace quorin {

class TCustomListOperator;
class TScanOperator;
class TSetDataOperator;
class TWasteBasketOperator;
class TReactionOperator;
class TStreamOperator;
class TFetchOperator;
class TTransactionOperator;
class TSystemOperator;

// ---- command line ----
struct TCommandLine {
  bool Indirect = false;   // "indirect": a second instance may run beside a running one
  bool Update = false;     // "update" n: update database filter n, then close
  int UpdateFilter = 0;    // n; 0 when missing or no number
  bool Upd = false;        // "upd": end as soon as the message loop starts
};
// Switches are whole parameters, matched without regard to letter case; args exclude the
// program's own name.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
extern TCommandLine CommandLine;

// ---- single instance ----
enum class TInstanceCheck { Run, EndSecondStart };
// Takes the guard unless another instance holds it. A second start without "indirect" asks the
// running instance to come to the front and is told to end; with "indirect" it runs. A guard
// that cannot be had is no reason not to start.
TInstanceCheck CheckSingleInstance(const TCommandLine& line, TInstanceGuard& guard,
                                   std::function<void()> onBringToFront);
// The running program's guard (held from the check until the program ends).
extern std::unique_ptr<TInstanceGuard> InstanceMutex;

// ---- long-lived objects start-up creates ----
// The nine operators, created in part 2 in this order and freed by the shutdown.
struct TProgramOperators {
  std::unique_ptr<TCustomListOperator> CustomList;
  std::unique_ptr<TScanOperator> Scan;
  std::unique_ptr<TSetDataOperator> SetData;
  std::unique_ptr<TWasteBasketOperator> WasteBasket;
  std::unique_ptr<TReactionOperator> Reaction;
  std::unique_ptr<TStreamOperator> Stream;
  std::unique_ptr<TFetchOperator> Fetch;
  std::unique_ptr<TTransactionOperator> Transaction;
  std::unique_ptr<TSystemOperator> System;
  TProgramOperators();
  ~TProgramOperators();
};
extern TProgramOperators Operators;

// Data/ign.list, loaded in part 1 and written back by the shutdown.
extern TStringList IgnoreList;
// Which stored files loaded whole, so that the shutdown never writes an empty table over a
// file it could not read (a damaged received-day table is kept aside as "<file>.damaged").
struct TLoadedData {
  bool Database = false;
  bool ReceivedDays = false;
  bool Portfolio = false;
};
extern TLoadedData LoadedData;

// ---- what the windows provide ----
enum class TWindowGroup {
  MainWindow,    // Tmaster, then Tsavedialog, Tstatusform, Timagecont, the system windows
  Splash,        // Tintro (visible at once), Tconform, TForm2, TTutor, the order entry, ...
  AfterData,     // Tdefs, Tupdprovider, TConstForm, TLogonForm, Treactiondesigner
  AfterSettings  // Tdrawtoolform, Tpieform, Tactive_grid (table slot 0), Tsetdata, ...
};

struct TStartupHooks {
  TSeam<void(TWindowGroup)> CreateWindows{"StartupHooks.CreateWindows"};
  // Lets the windows show what changed (the splash its status line); tests take StatusText.
  TSeam<void()> PumpMessages{"StartupHooks.PumpMessages"};
  // The pause between the pumps while the splash shows "Program Ready" (10 ms a time).
  TSeam<void(int ms)> Pause{"StartupHooks.Pause"};
  // Binds the change events whose handlers are windows: the main window's, the save dialog's
  // OnSaveListAs and the table window's OnShowSource (start-up part 1).
  TSeam<void()> BindWindowEvents{"StartupHooks.BindWindowEvents"};
  // Fills TReactionOperator's, TScanOperator's ... window hooks and binds OnTradeStock to the
  // order entry window, right after the operators are created.
  TSeam<void()> ConnectOperatorWindows{"StartupHooks.ConnectOperatorWindows"};
  TSeam<void()> CreateExplorers{"StartupHooks.CreateExplorers"};
  TSeam<void()> SetMainTitle{"StartupHooks.SetMainTitle"};
  TSeam<void(const std::string& topic)> ShowHelp{"StartupHooks.ShowHelp"};
  TSeam<void(const std::string& text, const std::string& caption)> ShowMessage{"StartupHooks.ShowMessage"};
  // The splash hands over: hide it, show the main window.
  TSeam<void()> ShowMainWindow{"StartupHooks.ShowMainWindow"};
  // Docks the main table (the table window OnShowSource just opened) into the main window,
  // and moves the main window back on screen when the restore has not moved it.
  TSeam<void()> DockMainTable{"StartupHooks.DockMainTable"};
  // Whether OnShowSource opened the main table (a list of 10,000 stocks or more opens none).
  TSeam<bool()> MainTableOpened{"StartupHooks.MainTableOpened"};
  TSeam<void()> StartRestoreTimer{"StartupHooks.StartRestoreTimer"};  // the one-shot ActiveSecondTimer, 500 ms
  // The index captions of the main window, called after each index-quote cycle.
  TSeam<void(const void* sender)> IndexCaptionUpdate{"StartupHooks.IndexCaptionUpdate"};
  bool RunIndexThread = true;
  // The half-second restore: Environment/sources and tools, Environment/operations.dat.
  TSeam<void()> RestoreEnvironment{"StartupHooks.RestoreEnvironment"};
  TSeam<void()> RestartOperations{"StartupHooks.RestartOperations"};
  TSeam<void()> ArmCloseTimer{"StartupHooks.ArmCloseTimer"};  // 15 s checks that close after an unattended update
};
extern TStartupHooks StartupHooks;

struct TStartupResult {
  bool Ok = true;
  std::string Error;  // why start-up ended (the program then ends without saving)
};

// Status text then a pump, so that the splash shows each step.
void ShowStartupStatus(const std::string& text);

// Start-up part 1. Fails, with Closing set and nothing written, when the stock database or the
// index tables cannot be loaded.
TStartupResult InitializeProgram();
void InitializeEvents();
void InitializeStreaming();
// Start-up part 2.
void FinishStartup();
void InitializeSources();
// Main-block steps 2 to 10 (the instance check before, the message loop after).
TStartupResult RunStartup(const TCommandLine& line);
// The half-second restore (ActiveSecondTimerTimer).
void ActiveSecondTimerTimer();
// Starts the operator of each entry's root on the entry's address (Environment/operations.dat);
// an entry whose root has no operator is skipped, a missing file starts nothing.
void RestartOperations();

}  // namespace quorin
