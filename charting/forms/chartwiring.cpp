#include "charting/forms/chartwiring.h"

#include "charting/forms/drawtoolform.h"
#include "charting/forms/indicatorform.h"
#include "charting/forms/timeframedialog.h"

namespace quorin {

Tindicators* IndicatorDialog = nullptr;
Tdrawtoolform* DrawingPalette = nullptr;
Ttimeframedialog* TimeframeDialog = nullptr;

void CreateChartToolWindows() {
  if (IndicatorDialog == nullptr) IndicatorDialog = new Tindicators();
  if (DrawingPalette == nullptr) DrawingPalette = new Tdrawtoolform();
  if (TimeframeDialog == nullptr) TimeframeDialog = new Ttimeframedialog();
}

void InstallChartWiring() {}

void FreeChartToolWindows() {
  delete IndicatorDialog;
  IndicatorDialog = nullptr;
  delete DrawingPalette;
  DrawingPalette = nullptr;
  delete TimeframeDialog;
  TimeframeDialog = nullptr;
}

}  // namespace quorin
