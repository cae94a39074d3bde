// Displayed points of a chart window: the displayed quotes built from the stored ones at the
// window's multiplier, values per stored bar brought to the displayed points, the visible
// window with its scroll bar and zoom, the redraw pipeline, the multiplier change that keeps
// the visible dates, and the data hint of one point.
#pragma once

#include <string>

#include "charting/chartstate.h"

namespace quorin {

// Rebuilds the displayed quotes and the stored record's BarMap; groups of m stored bars end at
// the newest bar, older bars that fill no group are left out. m is held to 1..1000.
void adaptprice(TChartWindowState& w, int multiplier);
// One value per displayed point into w.adapttimeout (returned): the first bar of a point's
// group seeds the value and every later bar pulls it by 1/m, so later bars weigh more.
const float* adapttime(TChartWindowState& w, const float* values);

void VisibleWindow(TChartWindowState& w, bool withDates);
// Nothing while the window is being built or closes.
void ChartRedraw(TChartWindowState& w);
// Positive steps show more points, negative ones fewer; 0 only clamps. Then redraws.
void ChartZoom(TChartWindowState& w, int step);
// Changes the multiplier keeping the dates at the edges of the view.
void tus(TChartWindowState& w, int multiplier);

// The data hint's text of displayed point i with the value under the mouse; "" when i is
// outside 1..D.
std::string DataHintText(const TChartWindowState& w, int index, double mouseValue);
// Shows (or, with the pointer on the last hint, hides) the hint of point i next to the mouse
// (screen coordinates).
void setinfo(TChartWindowState& w, int index, double mouseValue, TPoint mouse);
// A mouse move with ChartHideHint set: a move outside the mouse rectangle hides the hint.
void HintMouseMove(TChartWindowState& w, TPoint mouse);
// The pane's click: the data hint on a left click in the plot, else the axis popup. mouse is
// the screen position of the click (for the hint), x and y the pane's pixels.
void ChartClick(TChartWindowState& w, TChart& pane, TMouseButton button, int index, int x, int y, TPoint mouse);

// ---- handlers of the controls ----
void FormMouseWheelDown(TChartWindowState& w);
void FormMouseWheelUp(TChartWindowState& w);
void scrollChange(TChartWindowState& w);
void ZoomInMouseDown(TChartWindowState& w);
void ZoomOutMouseDown(TChartWindowState& w);
void ZoomInMouseUp(TChartWindowState& w);
void ZoomErTimer(TChartWindowState& w);
void RightOnlyClick(TChartWindowState& w);
void EndLeftClick(TChartWindowState& w);
void EndRightClick(TChartWindowState& w);
void htimerTimer(TChartWindowState& w);

}  // namespace quorin
