// What every test of the running program shares: a copy of the shipped program root in a
// temporary folder, the program's globals pointed at it, the real assembly, and its shutdown.
// Timers run on a test scheduler; history requests go to a loopback server.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "shell/forms/_master.h"
#include "shell/forms/assembly.h"
#include "shell/forms/qtplatform.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin::test {

// Message boxes are answered at once and remembered; input boxes are cancelled.
class TAnsweringDialogs : public TDialogs {
 public:
  std::vector<std::string> Messages;
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  int MessageBox(const std::string& text, const std::string&, int) override {
    Messages.push_back(text);
    return mrOK;
  }
};

// The [Services] lines that send every download to one host.
inline std::vector<std::string> ServiceLines(const std::string& host) {
  return {"[Services]",     "HistoryPage=" + host, "HistoryTable=" + host,
          "Quotes=" + host, "Feed1=" + host,       "Feed2=" + host};
}

class ProgramFixture : public ::testing::Test {
 protected:
  // The shipped folders the program reads at start; a test that needs more names them.
  void CopyShippedFolders(std::initializer_list<const char*> folders = {"Data", "Indices", "Groups"}) {
    for (const char* folder : folders)
      std::filesystem::copy(std::string(QUORIN_ROOT_DIR) + "/" + folder, root_.Path() + folder,
                            std::filesystem::copy_options::recursive);
  }
  // The whole shipped root, the default indicator set included.
  void CopyWholeShippedRoot() {
    std::filesystem::copy(QUORIN_ROOT_DIR, root_.Path(), std::filesystem::copy_options::recursive);
  }
  void MakeFolders(std::initializer_list<const char*> folders = {"Bin/html", "Configuration"}) {
    for (const char* folder : folders) std::filesystem::create_directories(root_.Path() + folder);
  }
  void AnswerHistoryNotFound() {
    history_.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{404, "", "text/plain"}; });
  }
  // settings.ini: no introduction, every service on the history server, then the given lines.
  void WriteSettings(const std::vector<std::string>& more = {}) {
    std::vector<std::string> lines = {"[General]", "Tutorial=0"};
    for (const std::string& l : ServiceLines(history_.HostPort())) lines.push_back(l);
    lines.insert(lines.end(), more.begin(), more.end());
    SaveLines(root_.File("Configuration/settings.ini"), lines);
  }
  // The shipped folders, the empty ones, the history server answering nothing, the settings.
  void PrepareRoot() {
    CopyShippedFolders();
    MakeFolders();
    AnswerHistoryNotFound();
    WriteSettings();
  }
  // The program's globals pointed at the copy, the Qt platform, the scheduler and the dialogs.
  void InstallEnvironment() {
    savedPaths_ = Paths;
    SetProgramRoot(root_.Path());
    SetHelpRoot(root_.Path());
    InstallQtPlatform(*qApp);
    SetScheduler(&scheduler_);
    SetDialogs(&dialogs_);
  }
  void ResetEnvironment() {
    SetHelpRoot("");
    UninstallQtPlatform();
    SetScheduler(nullptr);
    SetDialogs(nullptr);
    SettingsIni.reset();
    ResetSettingsGlobals();
    StatusText.Set("");
    SetProgramRoot("");
    Paths = savedPaths_;
  }

  // The assembly main runs; fails the test when it does not come up with its main window.
  void Assemble(const TCommandLine& line = {}) {
    const TStartupResult r = AssembleProgram(line);
    started_ = true;
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_NE(ProgramWindows.Master, nullptr);
  }
  // The half-second restore after start-up.
  void Restore() { Tick(500); }
  // The assembly, then (when it came up) the restore: the program as the user first sees it.
  void StartProgram(const TCommandLine& line = {}) {
    Assemble(line);
    if (!HasFatalFailure()) Restore();
  }
  // The main window's close (unless the shutdown already ran), then the program's end.
  // pumpFirst: what the message loop still delivers before main ends it.
  void Disassemble(bool pumpFirst = false, bool close = true) {
    if (close && ProgramWindows.Master != nullptr && !ShutdownDone()) ProgramWindows.Master->close();
    if (pumpFirst) Pump();
    DisassembleProgram();
    started_ = false;
  }

  // A program that ended in an earlier test asked the application to quit, which ends every
  // modal dialog's loop at once until the application's own loop has run again: run it once,
  // ending at once, as a fresh program start has it.
  static void RunApplicationLoopOnce() {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
  }

  static void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainThreadExecutor::Instance().Drain();
  }
  void Tick(int ms) {
    scheduler_.Advance(ms);
    Pump();
  }
  // Pumps and ticks until done() holds; fails saying what it waited for.
  void WaitFor(const std::function<bool()>& done, const char* what, int tickMs = 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "waited in vain for " << what;
      if (tickMs > 0) scheduler_.Advance(tickMs);
      Pump();
    }
  }

  TempDir root_;
  FakeHttpServer history_;
  TManualScheduler scheduler_;
  TAnsweringDialogs dialogs_;
  TPaths savedPaths_;
  bool started_ = false;
};

}  // namespace quorin::test
