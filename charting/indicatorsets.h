// Indicator sets of a chart window (Chart/<n>.gfx: the window's timeframe, multiplier, log axis,
// relative stock and pane heights, then one line per group), the program's one indicator
// clipboard, dropping indicators onto a pane, and the logarithmic price axis.
#pragma once

#include <string>

#include "charting/QChart.h"
#include "market_data/indicatorparams.h"

namespace quorin {

class TChartWindow;

// Shared by every chart window for the whole run.
struct TIndicatorClipboard {
  int Kind = 0;
  TIndicatorParams Params = ClearedIndicatorParams();
};
extern TIndicatorClipboard IndicatorClipboard;

// The set file n in the Chart folder.
std::string IndicatorSetFile(int number);
// The first line of a set file of the window as it is now.
std::string SetHeaderLine(const TChartWindow& window);
// One group's line: name, kind, pane name, drawn flag, parameter text.
std::string SetGroupLine(const TChartWindow& window, int slot);

// Writes the set (replacing the file). Throws EStreamError when it cannot be written.
void grp_saveall(TChartWindow& window, const std::string& fileName);
// Loads a set; a missing file changes nothing. False when the window's reload for the set's
// timeframe failed (the window then closes).
bool grp_load(TChartWindow& window, const std::string& fileName);

// The set list of the indicator dialog (Chart/index.list): line n names set n.
TStringList LoadIndicatorSetNames();
// Appends a name and returns the number of its set file.
int AddIndicatorSetName(const std::string& name);

// ---- dragging an indicator name from the indicator dialog ----
// Whether a drag is accepted: an indicator list box ("_box" in its name) or a program window.
bool Chart1DragOver(const std::string& sourceName, bool fromProgramWindow);
// An indicator's long name dropped on a pane; -1 when refused (system markers, unknown name).
int DropIndicator(TChartWindow& window, TChart& pane, const std::string& longName);
// Stocks dragged from another window of the program (SharedSources' drag state).
void DropStocks(TChartWindow& window);

// ---- indicator and axis popups ----
void Remove1Click(TChartWindow& window, int slot);
void CopyIndicator1Click(TChartWindow& window, int slot);
void CutIndicator1Click(TChartWindow& window, int slot);
struct TAxisPopupItems {
  bool PasteVisible = false;
  bool LogVisible = false;
  bool LogChecked = false;
};
TAxisPopupItems axispopPopup(const TChartWindow& window, int paneNumber);
int PasteIndicator1Click(TChartWindow& window, int paneNumber);
void LogarithmicAxis1Click(TChartWindow& window, bool checked);
void ApplyLogarithmicAxis(TChartWindow& window);

}  // namespace quorin
