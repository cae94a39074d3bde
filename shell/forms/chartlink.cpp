/*
 * Links the chart slots to the shell through function objects, scanning slots 1 to
 * ChartWindowSlots wherever open charts are needed. The pending drawing kind is passed both ways
 * between the main window and the charts.
 */
#include "shell/forms/chartlink.h"

#include "charting/chartdrawings.h"
#include "charting/forms/_active_chart.h"
#include "shell/forms/_master.h"
#include "shell/_active_grid_logic.h"

namespace quorin {

void InstallChartWindows() {
  Tactive_chart::InstallFactory();
  ShowSourceHooks.ShowListChart = [](int list, int timeframe) { return ShowListChart(list, timeframe); };
}

std::vector<std::pair<std::string, std::function<void()>>> OpenChartMenuItems() {
  std::vector<std::pair<std::string, std::function<void()>>> items;
  for (int s = 1; s <= ChartWindowSlots; ++s) {
    TChartWindow* w = ChartWindows[static_cast<std::size_t>(s)];
    if (w == nullptr || w->Closing()) continue;
    // The handler keeps the slot number instead of the window pointer and looks the slot up again
    // when clicked, so a slot emptied since the menu was built does nothing.
    items.emplace_back(w->Symbol(), [s] {
      if (TChartWindow* c = ChartWindows[static_cast<std::size_t>(s)]) c->OpenMenuFrontClick();
    });
  }
  return items;
}

void ConnectDrawingActions(Tmaster& master) {
  master.DrawingKind = PendingDrawingKind;
  master.DrawingKindChanged = [](int kind) { PendingDrawingKind = kind; };
  Tmaster* m = &master;
  OnUncheckDrawingActions.Bind(m, [m](const void*) {
    m->releaseall();
    // Copied after releaseall, so DrawingKind ends up equal to the charts' pending kind.
    m->DrawingKind = PendingDrawingKind;
  });
}

void CloseChartWindows() {
  for (int s = 1; s <= ChartWindowSlots; ++s)
    if (TChartWindow* w = ChartWindows[static_cast<std::size_t>(s)]) w->Close();
}

}  // namespace quorin
