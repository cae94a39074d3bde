// The chart windows' tool windows (indicator dialog, drawing-style palette, timeframe dialog)
// and the chart hooks they and the chart windows need. The program's assembly creates the tool
// windows at their start-up step and installs the wiring once the operators exist.
#pragma once

namespace quorin {

class Tindicators;
class Tdrawtoolform;
class Ttimeframedialog;

extern Tindicators* IndicatorDialog;
extern Tdrawtoolform* DrawingPalette;
extern Ttimeframedialog* TimeframeDialog;

void CreateChartToolWindows();
void InstallChartWiring();
void FreeChartToolWindows();

}  // namespace quorin
