// Drawings in a chart window: placing one with the mouse, the per-stock drawings file
// Chart/<symbol>.lines (one drawing's text form a line, line i = drawing i = the tools' Tag),
// showing the stored drawings on the panes whose indicator matches, restyling the selected
// one and deleting one with a right click.
#pragma once

#include <functional>
#include <string>

#include "charting/QChart.h"
#include "charting/drawings.h"
#include "charting/drawtool.h"  // OnApplyDrawingStyle, OnSelectDrawingStyle: the palette's events
#include "market_data/windowevents.h"
#include "platform/seams.h"

namespace quorin {

class TChartWindow;

// Shared by every chart window and the main window's drawing actions: one drawing at a time.
extern int PendingDrawingKind;                     // kind 1..7 chosen, -1 none
extern TChartTool* ToolInProgress;                 // owned by its pane
extern TSeam<void()> OnShowDrawingPalette;  // shows the palette when hidden

// A drawing still being placed is given up (every load, and the right button).
void CancelPlacedDrawing();

// Chart/<symbol>.lines; "" for a symbol that could name a path outside the folder.
std::string DrawingsFileName(const std::string& symbol);
// Units of a drawing placed now: timeframe minutes x multiplier.
int DrawingUnits(const TChartWindow& window);
// The kind of the lowest-numbered drawn group in the pane; 0 when none.
int PaneIndicatorKind(const TChartWindow& window, const TChart& pane);
// The extra caption text while a drawing is placed.
std::string DrawingDescription(const TChartWindow& window, const TDrawing& drawing);

void LoadDrawings(TChartWindow& window);
// True when the shown stock is to be dragged out of the chart (the form begins the drag).
bool Chart1MouseDown(TChartWindow& window, TChart& pane, TMouseButton button, int x, int y);
void Chart1MouseMove(TChartWindow& window, TChart& pane, int x, int y, TPoint screen);
void Chart1MouseUp(TChartWindow& window, TChart& pane, TMouseButton button, int x, int y);
// A click on the stored drawing at toolIndex of the pane's tools.
void ToolClick(TChartWindow& window, TChart& pane, int toolIndex, TMouseButton button);
void SelectStoredDrawing(TChartWindow& window, int line);
void RewriteSelectedDrawing(TChartWindow& window);
void DeleteStoredDrawing(TChartWindow& window, TChart& pane, int line);

}  // namespace quorin
