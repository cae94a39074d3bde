// The program: the Qt application around the windows. Start-up loads the stored data the
// windows need, opens the main window with the main table docked into it and runs the loop.
#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/_tslist.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "shell/_active_grid_logic.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_master.h"
#include "shell/forms/qtplatform.h"
#include "shell/shellservices.h"

namespace {

// Qt ends the process when no display can be opened; say so plainly instead.
bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0' && std::string(platform).rfind("xcb", 0) != 0 &&
      std::string(platform).rfind("wayland", 0) != 0)
    return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool gStartupFinished = false;

void LoadData() {
  using namespace quorin;
  SetupPaths(true);
  SetHelpRoot(Paths.Root);
  InitMarketTime();
  InitIndicatorNames();
  InitColumnTitles();
  StockDatabase = NewStockDatabase();
  LoadStockDatabase(*StockDatabase, Paths.Fund);
  LoadIndexLists();
  std::string error;
  if (!PrepareIndexLists(&error)) std::fprintf(stderr, "Quorin: %s\n", error.c_str());
  if (!LoadSectorLists(&error)) std::fprintf(stderr, "Quorin: %s\n", error.c_str());
  LoadSettings(IndexStocks);
  FillSourceKinds();
  CreateSymbolLists();
  QuotesBuffer = new TQuotesBuffer();
  Portfolio = new TStockPortfolio();
  Portfolio->LoadFromFile(Paths.PortfolioPrefix);
}

}  // namespace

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
  int result = 1;
  try {
    LoadData();
    SettingsHooks.ProgramReady = [] { return gStartupFinished; };
    ShowSourceHooks.StartupFinished = [] { return gStartupFinished; };
    InstallTableHooks();
    OnShowSource.Bind(nullptr, ShowSourceHandler);

    auto master = std::make_unique<Tmaster>();
    master->show();
    // The main table: the first table window, docked into the main window.
    TSourceAddress source = OpenSource;
    if (source.Scope == ssUser && source.Depth == 0 && source.Path[0] == 0) {
      source = ClearedSource();
      source.Scope = ssDatabase;
    }
    OnShowSource.Raise(source, smTable, 1, ClearedStockDataRef());
    if (MainTableWindow != nullptr) master->DockTable(MainTableWindow);
    TableWindowsChanged = [m = master.get()] { m->UpdateOpenButtons(); };
    gStartupFinished = true;
    master->StartTimers();
    master->clockTimer();
    StatusText.Set("Program Ready");
    result = app.exec();
    TableWindowsChanged = nullptr;
    master.reset();
    CloseTableWindows();
    OnShowSource.Unbind();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quorin: %s\n", e.what());
    QMessageBox::critical(nullptr, QStringLiteral("Quorin"), QString::fromLocal8Bit(e.what()));
  }
  FreeSymbolLists();
  UninstallQtPlatform();
  return result;
}
