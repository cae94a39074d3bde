// The indicator groups of a chart window: creating, removing and re-creating a group, the
// dispatcher that computes every group and creates or refills its series, the series
// factories the kind routines hand their values to, selection, and the width of the value
// axis labels.
#pragma once

#include <string>
#include <string_view>

#include "charting/chartstate.h"

namespace quorin {

// Short name of the kind, with " (SMA n)" or " (EMA n)" for an average type of 1 or 2.
std::string GroupCaption(int kind, const TIndicatorParams& p);

// drawn: 1 unless an indicator set says otherwise.
// -1 when refused (kind outside 0..33, no pane of this window, a volume profile without a
// price group in the pane) or when all 21 slots are used; then nothing changes.
int grpcreate(TChartWindowState& w, const std::string& name, int kind, TChart* pane, const TIndicatorParams& p,
              std::uint8_t selected, std::uint8_t drawn = 1);
// full = 1 frees and recreates every series; 0 creates series only for groups without any,
// and in load mode 2 refills the existing ones. Computes nothing below 12 stored bars.
void grp_refresh(TChartWindowState& w, std::uint8_t full);
void RemoveGroup(TChartWindowState& w, int slot);
void RecreateGroup(TChartWindowState& w, int slot);
void SelectGroup(TChartWindowState& w, int slot, std::uint8_t select, std::uint8_t notify);
int FindGroupByKind(const TChartWindowState& w, int kind);
// The pane whose upper-cased name equals name (the last match), nil when none; records the
// pane number in w.foundpane.
TChart* findchart(TChartWindowState& w, std::string_view name);
// A click on a group's series label (OnSeriesClick of a pane).
void SeriesLabelClick(TChartWindowState& w, int slot, TMouseButton button, int x, int y);
void FitValueAxisWidth(TChartWindowState& w);

// ---- series factories: they read w.working and add to the pane, or in load mode 2 refill
// the series the group made before (found by slot and series number) ----
// values are indexed by stored bar and pass through adapttime.
TFastLineSeries* createfast(TChartWindowState& w, const float* values, int penStyle, TColor colour, TChart& pane);
TBarSeries* createbar(TChartWindowState& w, const float* values, TColor colour, TChart& pane);
// values are per displayed point.
TVolumeSeries* createvolume(TChartWindowState& w, const float* values, TChart& pane);
TCandleSeries* createprice(TChartWindowState& w, TChart& pane, bool candles);
TPointSeries* createpoints(TChartWindowState& w, const float* values, TChart& pane);
THorizBarSeries* createhorizbar(TChartWindowState& w, TChart& pane);
// The group's average (AverageType, AveragePeriod) over values indexed by stored bar, drawn as
// a line or as bars by DrawingType, with the group's band limits.
TChartSeries* smoothedline(TChartWindowState& w, const float* values, int penStyle, TColor colour, TChart& pane);

}  // namespace quorin
