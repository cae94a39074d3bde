// The program: the Qt application around the windows. The start-up and shutdown sequences
// (shell/startup.h, shell/shutdown.h) create and reach the windows through their hooks.
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "market_data/connection.h"
#include "market_data/croutines.h"
#include "market_data/forms/conformform.h"
#include "market_data/forms/logonform.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/sourceevents.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "shell/_active_grid_logic.h"
#include "shell/forms/_about.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_master.h"
#include "shell/forms/_submitform.h"
#include "shell/forms/intro.h"
#include "shell/forms/chartlink.h"
#include "charting/chartdrawings.h"
#include "shell/forms/qtplatform.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "shell/updateprovider.h"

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

Tmaster* Master = nullptr;
Tintro* Intro = nullptr;
Tforumsubmit* ForumSubmit = nullptr;
Taboutform* AboutForm = nullptr;
TConformForm* ConformForm = nullptr;

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

void CreateWindows(TWindowGroup group) {
  if (group == TWindowGroup::MainWindow && Master == nullptr) {
    Master = new Tmaster();
    Master->setAttribute(Qt::WA_DeleteOnClose, false);
    Master->OpenChartItems = OpenChartMenuItems;
    ConnectDrawingActions(*Master);
    Master->CloseRequested = [] {
      TCloseResult r = RunShutdown();
      return r == TCloseResult::Closed;
    };
  }
  if (group == TWindowGroup::Splash && Intro == nullptr) {
    Intro = new Tintro();
    Intro->show();
    ForumSubmit = new Tforumsubmit();
  }
  if (group == TWindowGroup::AfterSettings && AboutForm == nullptr) {
    AboutForm = new Taboutform();
    if (Master != nullptr) {
      Master->ActionHooks["Action5"] = [] { AboutForm->show(); };
      Master->ActionHooks["Action15"] = [] {
        if (ForumSubmit != nullptr) ForumSubmit->show();
      };
    }
  }
  if (group == TWindowGroup::Splash && ConformForm == nullptr) {
    // The connection question and the account logon are windows of their own.
    ConformForm = new TConformForm();
    conform().SetView(ConformForm);
    InstallLogonForm();
  }
  if (group == TWindowGroup::AfterSettings && TableWindows[0] == nullptr) {
    // Slot 0: the hidden table window that stays in creation and listens to no list.
    TableWindows[0] = new Tactive_grid();
    TableWindows[0]->State = 1;
  }
}

void BindWindowEvents() {
  ShowSourceHooks.StartupFinished = [] { return StartupFinished.load(); };
  ShowSourceHooks.SourceVisited = [](const TSourceAddress& a, const std::string& caption) {
    OnSourceVisited.Raise(a, caption);
  };
  ShowSourceHooks.ListShown = [](const TSourceAddress& a) { OnListShown.Raise(a); };
  InstallTableHooks();
  InstallChartWindows();
  OnShowSource.Bind(nullptr, ShowSourceHandler);
  TableWindowsChanged = [] {
    if (Master != nullptr) Master->UpdateOpenButtons();
    OnWindowsChanged.Raise(nullptr);
  };
}

void InstallStartupHooks() {
  StartupHooks.CreateWindows = CreateWindows;
  StartupHooks.PumpMessages = Pump;
  StartupHooks.Pause = [](int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
    Pump();
  };
  StartupHooks.BindWindowEvents = BindWindowEvents;
  StartupHooks.SetMainTitle = [] {
    if (Master != nullptr) Master->setWindowTitle(QStringLiteral("Quorin"));
  };
  StartupHooks.ShowHelp = [](const std::string& topic) { ShowHelpTopic(topic); };
  StartupHooks.ShowMessage = [](const std::string& text, const std::string& caption) {
    QMessageBox::information(Master, ToQ(caption), ToQ(text));
  };
  StartupHooks.ShowMainWindow = [] {
    if (Intro != nullptr) Intro->hide();
    if (Master == nullptr) return;
    Master->show();
    Master->StartTimers();
    Master->clockTimer();
  };
  StartupHooks.DockMainTable = [] {
    if (Master != nullptr && MainTableWindow != nullptr) Master->DockTable(MainTableWindow);
  };
  StartupHooks.StartRestoreTimer = [] { QTimer::singleShot(500, [] { ActiveSecondTimerTimer(); }); };
  StartupHooks.IndexCaptionUpdate = [](const void*) {
    MainThreadExecutor::Instance().Post([] {
      if (Master != nullptr) Master->ShowIndicesText();
    });
  };
  StartupHooks.RestoreEnvironment = [] {
    if (Master != nullptr) Master->RestoreEnvironment(Paths.ToolsEnv);
  };
  ShutdownHooks.PumpMessages = Pump;
  ShutdownHooks.ClearCaptionText = [] {
    if (Master == nullptr) return;
    Master->IndicesText.clear();
    Master->ClockText.clear();
    Master->ShowClockText();
  };
  ShutdownHooks.SaveEnvironment = [] {
    if (Master != nullptr) Master->SaveEnvironment(Paths.ToolsEnv);
  };
  ShutdownHooks.MainTableSource = [](TSourceAddress& a) {
    tslist* l = MainTableWindow != nullptr ? MainTableWindow->List() : nullptr;
    if (l == nullptr || !l->Bound) return false;
    a = l->Source;
    return true;
  };
  ShutdownHooks.CloseTableWindows = [] { CloseTableWindows(); };
  ShutdownHooks.CloseChartWindows = [] { CloseChartWindows(); };
}

}  // namespace
}  // namespace quorin

int main(int argc, char** argv) {
  using namespace quorin;
  if (!DisplayAvailable()) {
    std::fprintf(stderr, "Quorin: no display to show the windows on (DISPLAY is not set).\n");
    return 2;
  }
  QApplication app(argc, argv);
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
        if (Master == nullptr) return;
        Master->showNormal();
        Master->raise();
        Master->activateWindow();
      }) == TInstanceCheck::EndSecondStart) {
    UninstallQtPlatform();
    return 0;
  }

  int result = 1;
  try {
    SetupPaths(true);
    SetHelpRoot(Paths.Root);
    InitMarketTime();
    InstallStartupHooks();
    TStartupResult started = RunStartup(line);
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
  TableWindowsChanged = nullptr;
  OnUncheckDrawingActions.Unbind();
  delete Master;
  Master = nullptr;
  CloseTableWindows();
  delete TableWindows[0];
  TableWindows[0] = nullptr;
  OnShowSource.Unbind();
  InstanceMutex.reset();
  UninstallQtPlatform();
  return result;
}
