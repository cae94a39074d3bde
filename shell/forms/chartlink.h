// The shell's side of the chart windows: their form class, the main window's list of open
// charts, and the table windows' chart requests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorin {

class Tmaster;

// Chart windows are Tactive_chart forms, opened by ShowSourceHooks.ShowListChart.
void InstallChartWindows();
// (symbol of the chart's current stock, bring it to the front) for each open chart window.
std::vector<std::pair<std::string, std::function<void()>>> OpenChartMenuItems();
// The main window's drawing actions choose the charts' drawing tool, and a placed drawing
// unchecks them.
void ConnectDrawingActions(Tmaster& master);
// Closes every chart window (shutdown).
void CloseChartWindows();

}  // namespace quorin
