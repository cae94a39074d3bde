// The chart windows' tool windows (indicator dialog, drawing-style palette, timeframe dialog)
// and the chart hooks they and the chart windows need. The program's assembly creates the tool
// windows at their start-up step (after the settings are loaded) and installs the wiring once
// the main window and the operators exist.
#pragma once

#include <QList>

#include "market_data/sources.h"
#include "platform/seams.h"

class QAction;
class QMenu;

namespace quorin {

class Tindicators;
class Tdrawtoolform;
class Ttimeframedialog;

extern Tindicators* IndicatorDialog;
extern Tdrawtoolform* DrawingPalette;
extern Ttimeframedialog* TimeframeDialog;

// Fills a chart window's caption popup with the source menu of a source (the quick actions'
// source popup). The shell's assembly sets it; charting cannot reach the quick actions.
extern TSeam<void(QMenu* menu, const TSourceAddress& source)> ChartSourceMenu;

// The drawing style of the settings (Chart/Drawtool) into DefaultDrawing, nothing being placed;
// a root without a stored style starts with a blue one-pixel pen and a clear brush, so a new
// rectangle or ellipse does not hide the bars.
void ReadStartDrawingStyle();

// Reads the drawing style, creates the three tool windows and makes new chart windows forms.
void CreateChartToolWindows();
// The chart hooks: the timeframe popup, the system-evaluation popup, the caption's source
// popup, the palette's showing and tool bar (the main window's actions dka1..dka7, found by
// name), and the settings' drawing text. Every chart window binds its own popups and data hint.
void InstallChartWiring();
void FreeChartToolWindows();

// The main window's drawing actions dka1..dka7, found by name among the top-level windows.
QList<QAction*> FindDrawingActions();

}  // namespace quorin
