// The commands of a chart window: keys, list stepping, the timeframe popup and the multiplier,
// reload and refresh, relative performance, system markers, the pane count, the caption
// bar's buttons and the alert installed from an indicator's label. What belongs to other
// subsystems (the alert operator, the trading-system runs, the source menus) comes in through
// the hooks below, which the shell installs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/seams.h"

namespace quorin {

class TChartWindow;

enum class TChartKey { Left, Right, Up, Down, End, Home, NumPad2, NumPad8, Delete, PageUp, PageDown, T, F1, Other };

// Returns true when the key is consumed (not passed on).
bool FormKeyDown(TChartWindow& window, TChartKey key, bool ctrl);
void FormKeyUp(TChartWindow& window, TChartKey key);

void StepThroughList(TChartWindow& window, int step);
void ListPluClick(TChartWindow& window);
void ListMinClick(TChartWindow& window);

struct TTimePopupItem {
  int Tag = 0;
  std::string Caption;
};
// The timeframe popup's items; the form shows them at (x, y), or at the mouse for -1, -1.
std::vector<TTimePopupItem> TimePopupItems();
extern TSeam<void(TChartWindow& window, const std::vector<TTimePopupItem>& items, int x, int y)> ShowTimePopup;
void ExecuteTimePopup(TChartWindow& window, int x, int y);
void TimeButtonClick(TChartWindow& window, int timeButtonLeft, int timeButtonHeight, int windowLeft, int mouseY);
void PopupTimeframe(TChartWindow& window, int timeframe);
void tulabelClick(TChartWindow& window);
void ReloadButtonClick(TChartWindow& window);
void RefreshButtonClick(TChartWindow& window);

// ---- relative performance ----
void relatperClick(TChartWindow& window);
void relatperRightClick(TChartWindow& window);
// False (button up, no relative stock) when the reference has no data.
bool RelativeOn(TChartWindow& window, const TStockDataRef& reference);
void RelativeOff(TChartWindow& window);

// ---- system markers ----
struct TMarkerTrade {
  double Date = 0;
  int Shares = 0;  // positive a buy, negative a sell
};
// The trades of the trading-system test of the evaluation node over the stock (the analysis
// layer runs it with marking on).
extern TSeam<std::vector<TMarkerTrade>(const TSourceAddress& evaluation, const TStockDataRef& stock)>
    SystemMarkerTrades;
// The evaluations to choose from (children of "System Evaluations"): the form fills its popup.
extern TSeam<void(TChartWindow& window)> ShowSystemEvaluationMenu;
void sysmarkbutClick(TChartWindow& window);
void onsysmarkSelect(TChartWindow& window, const std::string& addressText);
// -1 without a drawn price group on a visible pane.
int CreateSystemMarkers(TChartWindow& window, const TSourceAddress& evaluation);
// Kind 33's values per displayed point: buy markers below the low, sell markers above the high.
void FillSystemMarkers(TChartWindow& window, std::vector<float>& values);

// ---- panes ----
// fromMin: the OSCMin button (adds a pane), else OSCPlu (removes the last one).
void OSCPluClick(TChartWindow& window, bool fromMin);
void NormalizePanePercents(TChartWindow& window);

// ---- caption bar ----
void formcaptionAddClick(TChartWindow& window);
void formcaptionRemoveClick(TChartWindow& window);
void formcaptionTableClick(TChartWindow& window);
// The source popup of the list's first child (the shell builds it).
extern TSeam<void(TChartWindow& window, const TSourceAddress& source)> BuildChartSourcePopup;
void ChartPopupPopup(TChartWindow& window);

// ---- alerts ----
// What an alert installed from an indicator's label watches: the kind's alert operand, its
// smoothing, the value of the indicator at the newest point and the window's stock.
struct TChartAlertRequest {
  TSourceAddress Source;  // the window's list
  std::string Name;       // symbol + " : " + timeframe + " timeframe"
  std::uint16_t Stock = 0;
  int Timeframe = 9;
  int OperandKind = 0;
  int AverageType = 0;    // 0 none
  int AveragePeriod = 0;
  double Value = 0;
};
// The alert operator creates the alert node, its criteria and its stock list; false when it
// could not.
extern TSeam<bool(const TChartAlertRequest& request)> InstallChartAlert;
bool InstallAlert1Visible(const TChartWindow& window, int slot);
void InstallAlert1Click(TChartWindow& window, int slot);

}  // namespace quorin
