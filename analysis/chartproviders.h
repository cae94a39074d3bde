// What the chart windows need from the analysis layer: the alert a chart installs from an
// indicator's label (its alert node, criteria, stock list and editor), and the trades of a
// trading-system evaluation that the system markers show. Charting cannot link this layer;
// the program's assembly installs these into the chart hooks.
#pragma once

#include <vector>

#include "charting/chartcommands.h"

namespace quorin {

// The alert of a chart: a new chart event under "Alerts" named after the request, its
// reaction record (open the chart, no sound, no popup, the window's list as source), one
// condition "the indicator is higher than its value now" at the window's timeframe as
// criteria, the chart's stock as its stock list; then the scan condition editor opens on the
// condition. False when no event node could be made.
bool InstallAlertFromChart(const TChartAlertRequest& request);
// The trades of the evaluation's definition (its child 0) over the stock, dated at their
// signal bars.
std::vector<TMarkerTrade> SystemTradesForChart(const TSourceAddress& evaluation, const TStockDataRef& stock);

// InstallChartAlert and SystemMarkerTrades.
void InstallChartProviders();

}  // namespace quorin
