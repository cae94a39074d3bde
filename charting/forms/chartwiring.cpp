/*
 * Creates the tool windows shared by the charts and fills the hooks through which chart logic
 * reaches its forms. A hook that receives a TChartWindow looks up its form with FormOf and does
 * nothing when there is none. CreateChartToolWindows has to run before InstallChartWiring, because
 * the palette gets its drawing actions only if it exists by then.
 */
#include "charting/forms/chartwiring.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include "charting/chartcommands.h"
#include "charting/chartdrawings.h"
#include "charting/drawings.h"
#include "charting/forms/_active_chart.h"
#include "charting/forms/drawtoolform.h"
#include "charting/forms/indicatorform.h"
#include "charting/forms/timeframedialog.h"
#include "market_data/settings.h"

namespace quorin {

Tindicators* IndicatorDialog = nullptr;
Tdrawtoolform* DrawingPalette = nullptr;
Ttimeframedialog* TimeframeDialog = nullptr;

TSeam<void(QMenu*, const TSourceAddress&)> ChartSourceMenu{"ChartForms.ChartSourceMenu"};

void ReadStartDrawingStyle() {
  if (DefaultDrawingText.empty()) {
    DefaultDrawing = TDrawing{};
    DefaultDrawing.Colour1 = 0xFF0000;  // blue (0x00BBGGRR)
    DefaultDrawing.Colour2 = 0xFFFFFF;
    DefaultDrawing.BrushStyle = 1;      // clear
    DefaultDrawing.PenStyle = 0;
    DefaultDrawing.PenWidth = 1;
  } else {
    ReadDefaultDrawing(DefaultDrawingText);
    // A stored width of 0 or less is raised to one pixel.
    if (DefaultDrawing.PenWidth < 1) DefaultDrawing.PenWidth = 1;
  }
  DefaultDrawing.Kind = -1;
  DefaultDrawing.Placing = false;
}

void CreateChartToolWindows() {
  ReadStartDrawingStyle();
  // The null tests let a second call keep the windows that already exist.
  if (IndicatorDialog == nullptr) IndicatorDialog = new Tindicators();
  if (DrawingPalette == nullptr) DrawingPalette = new Tdrawtoolform();
  if (TimeframeDialog == nullptr) TimeframeDialog = new Ttimeframedialog();
  Tactive_chart::InstallFactory();
}

// At most one action per number, in ascending order. A missing one leaves no gap: without dka3,
// dka4 stands at index 2, so an index does not prove the number.
QList<QAction*> FindDrawingActions() {
  QList<QAction*> actions;
  for (int kind = 1; kind <= 7; ++kind) {
    const QString name = QString("dka%1").arg(kind);
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top == DrawingPalette) continue;
      if (QAction* a = top->findChild<QAction*>(name)) {
        actions.push_back(a);
        break;
      }
    }
  }
  return actions;
}

void InstallChartWiring() {
  Tactive_chart::InstallFactory();
  // The palette writes its style into DefaultDrawing; the settings store it as Chart/Drawtool.
  SettingsHooks.DrawingText = [] {
    // Works on a copy, so saving in the middle of a placement neither stores it nor disturbs it.
    TDrawing style = DefaultDrawing;
    style.Kind = -1;
    style.Placing = false;
    return DrawingText(style);
  };
  OnShowDrawingPalette = [] {
    if (DrawingPalette && DrawingPalette->isHidden()) DrawingPalette->VisibleTop();
  };
  if (DrawingPalette) DrawingPalette->SetDrawingActions(FindDrawingActions());
  ShowTimePopup = [](TChartWindow& window, const std::vector<TTimePopupItem>& items, int x, int y) {
    if (Tactive_chart* form = Tactive_chart::FormOf(window)) form->ExecuteTimePopup(items, x, y);
  };
  ShowSystemEvaluationMenu = [](TChartWindow& window) {
    if (Tactive_chart* form = Tactive_chart::FormOf(window)) form->ShowSystemEvaluations();
  };
  BuildChartSourcePopup = [](TChartWindow& window, const TSourceAddress& source) {
    Tactive_chart* form = Tactive_chart::FormOf(window);
    if (!form) return;
    // Emptied first, or each opening would add the source's entries to the previous ones.
    form->ChartPopup->clear();
    ChartSourceMenu(form->ChartPopup, source);
    // The menu's first item (the list's own entry) is not offered on a chart.
    if (!form->ChartPopup->actions().isEmpty()) form->ChartPopup->removeAction(form->ChartPopup->actions().first());
  };
}

// The pointers go back to null because the hooks stay installed: the palette hook tests its
// pointer before using it, and CreateChartToolWindows can build the windows again.
void FreeChartToolWindows() {
  delete IndicatorDialog;
  IndicatorDialog = nullptr;
  delete DrawingPalette;
  DrawingPalette = nullptr;
  delete TimeframeDialog;
  TimeframeDialog = nullptr;
}

}  // namespace quorin
