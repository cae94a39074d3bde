// The program: the application object, the single-instance check and the paths, then the one
// assembly (shell/forms/assembly.h) that creates and binds every window and operator, the
// message loop, and the end.
#include <QMessageBox>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "shell/forms/_master.h"
#include "shell/forms/assembly.h"
#include "shell/forms/qtplatform.h"
#include "shell/startup.h"

namespace quorin {
namespace {

// Qt ends the process when no display can be opened; say so plainly instead.
bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string p = platform != nullptr ? platform : "";
  if (!p.empty() && p.rfind("xcb", 0) != 0 && p.rfind("wayland", 0) != 0) return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace
}  // namespace quorin

int main(int argc, char** argv) {
  using namespace quorin;
  if (!DisplayAvailable()) {
    std::fprintf(stderr, "Quorin: no display to show the windows on (DISPLAY is not set).\n");
    return 2;
  }
  TQuorinApplication app(argc, argv);
  // Qt sets the C locale from the environment; every number the program writes uses ".".
  std::setlocale(LC_NUMERIC, "C");
  SetLocaleDefaults();
  SetCommandLine(argc, argv);
  MainThreadExecutor::Instance().SetMainThread();
  InstallQtPlatform(app);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  TCommandLine line = ParseCommandLine(args);
  InstanceMutex = std::make_unique<TInstanceGuard>();
  if (CheckSingleInstance(line, *InstanceMutex, [] {
        Tmaster* m = ProgramWindows.Master;
        if (m == nullptr) return;
        m->showNormal();
        m->raise();
        m->activateWindow();
      }) == TInstanceCheck::EndSecondStart) {
    UninstallQtPlatform();
    return 0;
  }

  int result = 1;
  try {
    SetupPaths(true);
    SetHelpRoot(Paths.Root);
    InitMarketTime();
    TStartupResult started = AssembleProgram(line);
    if (!started.Ok) {
      std::fprintf(stderr, "Quorin: %s\n", started.Error.c_str());
      QMessageBox::critical(nullptr, QStringLiteral("Quorin"), ToQ(started.Error));
    } else if (line.Upd) {
      // "upd": end as soon as the loop starts, without the shutdown.
      result = 0;
    } else {
      result = app.exec();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quorin: %s\n", e.what());
    QMessageBox::critical(nullptr, QStringLiteral("Quorin"), ToQ(e.what()));
  }
  // Threads and operators stop here, before the scheduler and the executor's pump go.
  DisassembleProgram();
  InstanceMutex.reset();
  UninstallQtPlatform();
  return result;
}
