// The running program, put together in one place: every window that start-up creates, at the
// step where it belongs, the operators (through shell/startup), and every seam between the
// logic and the windows. The program's main and the integration tests run this same assembly;
// a test may swap a seam after it has run, never stand in for it.
#pragma once

#include "shell/forms/explorerwiring.h"

#include <QApplication>
#include <string>

#include "shell/startup.h"

class QWidget;

namespace quorin {

class Tmaster;
class Tintro;
class Taboutform;
class Tforumsubmit;
class TConformForm;
class Ttransactionform;
class Tsetdata;
class TSource;

// The application object of the program: an exception that escapes an event handler is caught
// here, shown and written to the trace log, and the loop goes on, so that a failing command
// never ends the program without its shutdown saves.
class TQuorinApplication : public QApplication {
 public:
  TQuorinApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
// What the loop does with an escaped exception: a line on standard error, a trace-log line and
// the program's error message.
void ReportEscapedException(const std::string& what);

// The windows the assembly creates itself (the area windows come from their wiring units).
struct TProgramWindows {
  Tmaster* Master = nullptr;
  Tintro* Intro = nullptr;
  Taboutform* About = nullptr;
  Tforumsubmit* IdeaSubmit = nullptr;
  TConformForm* Connection = nullptr;
  Ttransactionform* OrderEntry = nullptr;
  Tsetdata* FilterWindow = nullptr;
};
extern TProgramWindows ProgramWindows;

// Fills every seam and runs the start-up (the main block's steps 2 to 10). The caller has
// made the application, installed the Qt platform pieces and set the program's paths.
TStartupResult AssembleProgram(const TCommandLine& line);
// After the message loop. When the shutdown has not run (the "upd" switch, a failed start) the
// threads and operators are stopped without saving, before the platform pieces go; the
// windows are freed; a program update accepted in the about box starts its launcher now,
// after the shutdown's saves.
void DisassembleProgram();
// True once the shutdown has run to its end (the main window may then be freed).
bool ShutdownDone();

// The closing check of an unattended update ("update" n), one 15 s tick: closes the main
// window once the set-data operator no longer runs.
void closetimerTimer();
bool CloseTimerArmed();

}  // namespace quorin
