/*
 * Turns mouse clicks on a chart pane into drawings kept in a text file per symbol. A chosen kind
 * waits in PendingDrawingKind, moves to DefaultDrawing on a button release, and the first left
 * release sets the start point and usually adds a provisional tool that mouse moves stretch. The
 * second release appends a line to the file, and LoadDrawings then rebuilds the tools from it.
 * Selecting a drawing reads its line back into DefaultDrawing, and a style change rewrites that
 * same line. The line index links tool and file, so a deletion must be followed by a reload.
 */
#include "charting/chartdrawings.h"

#include <algorithm>
#include <cmath>

#include "charting/_active_chart_logic.h"
#include "charting/_chartpoints.h"
#include "market_data/SourceProvider.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/stockdataref.h"
#include "market_data/timeframes.h"
#include "platform/dialogs.h"

namespace quorin {

// A waiting kind becomes DefaultDrawing.Kind at the next button release; until then it keeps a
// left press from starting a stock drag.
int PendingDrawingKind = -1;
TChartTool* ToolInProgress = nullptr;
TSeam<void()> OnShowDrawingPalette{"ChartHooks.OnShowDrawingPalette"};

namespace {

void Uncheck() {
  OnUncheckDrawingActions.Raise(nullptr);
}

// Kind -1 lies outside the range, so resetting Kind to -1 is what ends the drawing mode.
bool KindSet() { return DefaultDrawing.Kind >= dkTrendLine && DefaultDrawing.Kind <= dkFibTimeZones; }

void FreeToolInProgress() {
  if (ToolInProgress) ToolInProgress->RemoveFromChart();
  ToolInProgress = nullptr;
}

// Resets just the mode; points, style and text stay in DefaultDrawing. Call it after the drawing
// has been written, because the text form needs the kind.
void EndDrawing() {
  DefaultDrawing.Kind = -1;
  DefaultDrawing.Placing = false;
  Uncheck();
}

// The date of the displayed point nearest the index: the last point's beyond it.
double DisplayedDateAt(const TChartWindow& window, int index) {
  const int D = window.w.DisplayedLast();
  // Without displayed points the upper bound would be -1, below the lower bound 0, which
  // std::clamp does not allow.
  if (D < 0) return 0;
  return window.w.displayed.Dates[std::clamp(index, 0, D)];
}

// A cycle's vertical proportion: plot height / (plot height - y). The value and the stored first
// point use this one height; a click below the plot counts as its bottom row, so the
// proportion is never below 1. 0 for a pane without a plot.
double CycleProportion(const TChart& pane, int y) {
  const int h = pane.PlotHeight();
  if (h <= 0) return 0;
  // With h = 200, y = 150 gives 200 / 50 = 4 and y = 0 gives 1; y = 250 becomes row 199 and gives
  // 200, so the divisor stays at least 1.
  const int row = std::clamp(y, 0, h - 1);
  return static_cast<double>(h) / (h - row);
}

// The point under the mouse: its index and its value, or for cycle lines the share of the
// pane's height above the mouse. False when there is no such point.
bool PointAt(const TChart& pane, int x, int y, int& index, double& value) {
  // The index may already be set when the value fails, so callers must go by the result and not by
  // the index.
  if (pane.Series.empty()) return false;
  index = pane.IndexAtX(x);
  if (DefaultDrawing.Kind == dkCycleLines) {
    value = CycleProportion(pane, y);
    return value > 0;
  }
  try {
    value = pane.YToValue(pane.Scale, y);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The new drawing becomes the last line, which leaves the line numbers of the earlier ones
// unchanged. A symbol without a file name stores nothing.
void AppendDrawing(const TChartWindow& window, const TDrawing& d) {
  const std::string file = DrawingsFileName(window.Symbol());
  if (file.empty()) return;
  TStringList lines = LoadLines(file);
  lines.push_back(DrawingText(d));
  ForceDirectories(Paths.Chart);
  SaveLines(file, lines);
}

// The caption loses the placing text, and the reload gives the new drawing a tool tagged with its
// line.
void Stored(TChartWindow& window) {
  window.UpdateChartCaption();
  LoadDrawings(window);
}

}  // namespace

// Does nothing before the first point is set, so a kind still waiting survives.
// DefaultDrawing.Kind is left alone; a caller that also wants to leave the drawing mode calls
// EndDrawing.
void CancelPlacedDrawing() {
  if (!DefaultDrawing.Placing) return;
  FreeToolInProgress();
  DefaultDrawing.Placing = false;
  PendingDrawingKind = -1;
  Uncheck();
}

std::string DrawingsFileName(const std::string& symbol) {
  if (!IsFileSafeSymbol(symbol)) return "";
  return Paths.Chart + symbol + ".lines";
}

int DrawingUnits(const TChartWindow& window) {
  // The clamp keeps the index inside TimeframeMinutes.
  const int t = std::clamp<int>(window.w.groups.timeframe, 0, TimeframeCount - 1);
  return TimeframeMinutes[t] * window.w.groups.multiplier;
}

int PaneIndicatorKind(const TChartWindow& window, const TChart& pane) {
  for (const _group& g : window.w.groups.groups)
    if (g.used && g.drawn && g.pane == &pane) return g.kind;
  return 0;
}

std::string DrawingDescription(const TChartWindow& window, const TDrawing& d) {
  switch (d.Kind) {
    case dkCycleLines: {
      // The direction of the cycle is ignored and its length is at least 1: X1 = 40 and X2 = 28
      // give 12, two equal points give 1.
      const int length = std::max(1, static_cast<int>(std::nearbyint(std::fabs(d.X2 - d.X1))));
      return "Cycle of " + IntToStr(length) + " * " + LowerCase(window.w.groups.pointtext) + ", beginning on " +
             ChartShortDate(d.Date1);
    }
    case dkFibRetracement:
      // The lower value is named first, whichever end was clicked first.
      return "Fibonacci retracements of the price move from " + AxisValueText(100, false, std::min(d.Y1, d.Y2)) +
             " to " + AxisValueText(100, false, std::max(d.Y1, d.Y2));
    case dkFibTimeZones: return "Fibonacci time targets from " + ChartShortDate(d.Date1);
    default: return "";
  }
}

// Rebuilds the tools of all panes from the file, so earlier tool pointers and tool indexes no
// longer hold afterwards.
void LoadDrawings(TChartWindow& window) {
  for (auto& pane : window.w.panes) pane->ClearTools();
  ToolInProgress = nullptr;  // cleared with the tools
  const std::string file = DrawingsFileName(window.Symbol());
  if (!file.empty() && FileExists(file)) {
    TStringList lines = LoadLines(file);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      TDrawing d;
      ReadDrawing(d, lines[i]);
      // One line can appear in several panes: each used group with a matching kind adds a tool,
      // and these tools share the line index as their Tag.
      for (const _group& g : window.w.groups.groups) {
        if (!g.used || window.w.PaneNumber(g.pane) < 0) continue;
        // Kinds 0 to 2 count as one family for a drawing of kind 1 or 2: one made on kind 2 also
        // shows where the group has kind 0. A drawing of kind 0 needs an exact match.
        const bool price = (d.IndicatorKind == 1 || d.IndicatorKind == 2) && g.kind >= 0 && g.kind <= 2;
        if (g.kind == d.IndicatorKind || price) AddTool(*g.pane, d, static_cast<int>(i));
      }
    }
  }
  // Panes that got no tool are redrawn too, since their old tools were just cleared.
  for (auto& pane : window.w.panes) pane->Redraw();
}

bool Chart1MouseDown(TChartWindow& window, TChart& pane, TMouseButton button, int x, int y) {
  TChartWindowState& w = window.w;
  if (button == TMouseButton::mbRight && w.ReleaseHint) w.ReleaseHint();
  window.selectedpane = w.PaneNumber(&pane);
  // The palette's style event is bound again at each press, so it acts on the window pressed last.
  OnApplyDrawingStyle = [&window] { RewriteSelectedDrawing(window); };
  int index = -1;
  double value = 0;
  // PointAt can leave a valid index behind when it fails; -1 marks the press as having no point
  // for the tests below.
  if (!PointAt(pane, x, y, index, value)) index = -1;
  if (button == TMouseButton::mbRight && index >= 0 && KindSet()) {
    // The tool of a half-placed drawing goes too: it would otherwise stay on the pane.
    CancelPlacedDrawing();
    // CancelPlacedDrawing returns early when no first point was set and keeps the kind, so the
    // mode is ended separately.
    EndDrawing();
    pane.Redraw();
  }
  if (!pane.Series.empty() && window.selectedline >= 0) {
    const int tool = window.selectedtool;
    // The remembered tool index can be out of date after a reload, hence the range check.
    if (tool >= 0 && tool < static_cast<int>(pane.Tools.size())) pane.Tools[static_cast<std::size_t>(tool)]->SetSelected(false);
    window.selectedline = -1;
  }
  // A left press drags the stock just when no drawing kind is set or waiting; otherwise it belongs
  // to the drawing.
  if (button == TMouseButton::mbLeft && index >= 0 && !KindSet() && PendingDrawingKind < 0) {
    if (tslist* list = window.List()) SharedSources.DragSource = list->Source;
    SharedSources.DragList.Init();
    SharedSources.DragList.Add(window.stock);
    SharedSources.DragList.Origin = -2;
    return true;
  }
  return false;
}

void Chart1MouseUp(TChartWindow& window, TChart& pane, TMouseButton button, int x, int y) {
  // This comes before the button and series tests, so a release of another button also takes over
  // the waiting kind.
  if (PendingDrawingKind >= 0) {
    DefaultDrawing.Kind = PendingDrawingKind;
    PendingDrawingKind = -1;
  }
  if (pane.Series.empty() || button != TMouseButton::mbLeft || !KindSet()) return;
  int index = 0;
  double value = 0;
  if (!PointAt(pane, x, y, index, value)) return;
  TDrawing& d = DefaultDrawing;
  if (!d.Placing) {
    d.Placing = true;
    d.X1 = index;
    d.Y1 = value;
    // The kind of the first pane is stored, and LoadDrawings later uses it to find the panes to
    // show the drawing on.
    d.IndicatorKind = PaneIndicatorKind(window, pane);
    d.Date1 = DisplayedDateAt(window, index);
    d.Units = DrawingUnits(window);
    // These kinds need one point: the second is a copy of the first, and the drawing is stored at
    // once without a provisional tool.
    if (d.Kind == dkText || d.Kind == dkFibTimeZones) {
      if (d.Kind == dkText) {
        std::string text;
        // A cancelled box leaves the text empty, but the label is still stored.
        if (!Dialogs().InputBox("Add a Label", "Text:", "", text)) text.clear();
        d.Text = text;
      }
      d.X2 = d.X1;
      d.Y2 = d.Y1;
      d.Date2 = d.Date1;
      AppendDrawing(window, d);
      EndDrawing();
      Stored(window);
    } else {
      // Tag -1 says that no file line belongs to this tool yet.
      ToolInProgress = AddTool(pane, d, -1);
    }
    return;
  }
  // The provisional tool served only as a preview. The end point comes from this release, not from
  // the last mouse move, and the reload adds the final tool.
  FreeToolInProgress();
  d.X2 = index;
  d.Y2 = value;
  d.Date2 = DisplayedDateAt(window, index);
  AppendDrawing(window, d);
  EndDrawing();
  window.ShowChartStatus("Object stored (Del:Rightclick)");
  Stored(window);
}

void Chart1MouseMove(TChartWindow& window, TChart& pane, int x, int y, TPoint screen) {
  TChartWindowState& w = window.w;
  if (ChartHideHint) HintMouseMove(w, screen);
  if (window.Closing() || pane.Series.empty()) return;
  int index = 0;
  double value = 0;
  if (!PointAt(pane, x, y, index, value)) return;
  if (ToolInProgress) {
    // At a value of 0.05 or less the preview keeps its previous end point.
    if (value > 0.05) {
      ToolInProgress->Drawing.X2 = index;
      ToolInProgress->Drawing.Y2 = value;
      ToolInProgress->Drawing.Date2 = DisplayedDateAt(window, index);
      window.UpdateChartCaption(DrawingDescription(window, ToolInProgress->Drawing));
      pane.Redraw();
    }
    // Leaving here keeps the data hint from showing while a drawing is stretched.
    return;
  }
  // A window without the IsActive hook counts as active.
  const bool active = !window.IsActive || window.IsActive();
  if (w.showdatahint && !DefaultDrawing.Placing && index >= w.firstshown && index <= w.lastshown && active)
    setinfo(w, index, value, screen);
}

void ToolClick(TChartWindow& window, TChart& pane, int toolIndex, TMouseButton button) {
  // While a kind is set, a click on an existing drawing belongs to the new one and neither selects
  // nor deletes.
  if (DefaultDrawing.Placing || KindSet()) return;
  if (toolIndex < 0 || toolIndex >= static_cast<int>(pane.Tools.size())) return;
  if (window.w.ReleaseHint) window.w.ReleaseHint();
  TChartTool& tool = *pane.Tools[static_cast<std::size_t>(toolIndex)];
  if (button == TMouseButton::mbRight) {
    // The reload inside clears the pane's tools, so the tool reference must not be used after this
    // call.
    DeleteStoredDrawing(window, pane, tool.Tag);
    return;
  }
  window.selectedline = tool.Tag;
  window.selectedpane = window.w.PaneNumber(&pane);
  window.selectedtool = toolIndex;
  SelectStoredDrawing(window, tool.Tag);
  tool.SetSelected(true);
  if (OnShowDrawingPalette) OnShowDrawingPalette();
}

// Loads the stored drawing into DefaultDrawing so that the palette starts from its style. Kind
// goes back to -1, or the next click would begin a new drawing of that kind.
void SelectStoredDrawing(TChartWindow& window, int line) {
  const std::string file = DrawingsFileName(window.Symbol());
  if (file.empty()) return;
  ReadDrawing(DefaultDrawing, ReadFileLine(file, line));
  DefaultDrawing.Kind = -1;
  if (OnSelectDrawingStyle) OnSelectDrawingStyle(DefaultDrawing);
}

// Saves a style change of the selected drawing. Place, kind and dates are taken from the file
// again, so what differs in DefaultDrawing is the style and the text.
void RewriteSelectedDrawing(TChartWindow& window) {
  if (window.selectedline < 0) return;
  const std::string file = DrawingsFileName(window.Symbol());
  if (file.empty()) return;
  TStringList lines = LoadLines(file);
  // The file may have become shorter since the selection.
  if (window.selectedline >= static_cast<int>(lines.size())) return;
  TDrawing stored;
  ReadDrawing(stored, lines[static_cast<std::size_t>(window.selectedline)]);
  TDrawing& d = DefaultDrawing;
  d.Placing = stored.Placing;
  d.Kind = stored.Kind;
  d.Units = stored.Units;
  d.IndicatorKind = stored.IndicatorKind;
  d.X1 = stored.X1;
  d.Y1 = stored.Y1;
  d.X2 = stored.X2;
  d.Y2 = stored.Y2;
  d.Date1 = stored.Date1;
  d.Date2 = stored.Date2;
  lines[static_cast<std::size_t>(window.selectedline)] = DrawingText(d);
  SaveLines(file, lines);
  // PaneNumber gives -1 for an unknown pane; the file is then updated without touching a tool.
  if (window.selectedpane >= 1 && window.selectedpane <= ChartPaneCount) {
    TChart& pane = window.w.Pane(window.selectedpane);
    const int tool = window.selectedtool;
    if (tool >= 0 && tool < static_cast<int>(pane.Tools.size())) {
      TChartTool& t = *pane.Tools[static_cast<std::size_t>(tool)];
      // The tool is changed in place instead of reloading, which keeps the selection and its tool
      // index valid.
      t.Drawing = d;
      t.Drawing.Placing = false;
    }
    // The kind was restored just for writing; left set, it would turn the next click into a
    // placement.
    d.Kind = -1;
    pane.Redraw();
  } else {
    d.Kind = -1;
  }
}

void DeleteStoredDrawing(TChartWindow& window, TChart& pane, int line) {
  if (pane.Series.empty()) return;
  // LoadDrawings frees the tools, so the shared pointer and the selection are dropped first.
  ToolInProgress = nullptr;
  window.selectedline = -1;
  DefaultDrawing.Kind = -1;
  DefaultDrawing.Placing = false;
  const std::string file = DrawingsFileName(window.Symbol());
  if (line != -1 && !file.empty()) DeleteFileLine(file, line);
  LoadDrawings(window);
}

}  // namespace quorin
