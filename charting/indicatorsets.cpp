/*
 * Saves the groups of a chart window as lines of text, loads such a set back, and carries out the
 * drag, copy, paste and axis commands. A set is a header line followed by a line per used group;
 * Fld writes the fields and FieldText reads them by position, so writer and reader have to change
 * together. Loading clears the window, applies the timeframe, lets grpcreate build the groups and
 * ends with a full refresh. The commands that add or remove a group go through grpcreate and
 * RemoveGroup and report through TellGroupsChanged.
 */
#include "charting/indicatorsets.h"

#include <algorithm>
#include <cmath>

#include "charting/_active_chart_logic.h"
#include "charting/_chartpoints.h"
#include "charting/chartcommands.h"
#include "charting/indicatorengine.h"
#include "market_data/SourceProvider.h"
#include "market_data/_consts.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "market_data/setdataevents.h"
#include "market_data/stockdataref.h"

namespace quorin {

// Shared by the chart windows, so a group copied in one can be pasted in another. Configured in
// its parameters tells whether there is something to paste.
TIndicatorClipboard IndicatorClipboard;

namespace {

constexpr int SystemMarkerKind = 33;

std::string Fld(const std::string& v) { return "&" + v + "$"; }

_group& GroupAt(TChartWindow& window, int slot) { return window.w.groups.groups[static_cast<std::size_t>(slot)]; }
bool ValidSlot(int slot) { return slot >= 0 && slot < GroupSlots; }

void TellGroupsChanged() {
  if (OnChartGroupsChanged) OnChartGroupsChanged();
}

// Percentages outside 0..100 would lay panes out beyond the window.
int Percentage(std::string_view field) {
  int v = 0;
  if (!TryStrToInt(field, v)) return 0;
  return std::clamp(v, 0, 100);
}

void SetPaint(TChartWindow& window, bool on) {
  for (auto& pane : window.w.panes) pane->PaintEnabled = on;
}

// The set's timeframe and multiplier: the multiplier alone keeps the view's dates; another
// timeframe reloads the stock.
bool ApplyTimeframe(TChartWindow& window, int timeframe, int multiplier) {
  const int old = window.w.groups.timeframe;
  if (timeframe == old) {
    window.w.groups.SetTimeframe(timeframe, 1);
    tus(window.w, std::max(multiplier, 1));
    // tus sets the scroll position itself; the change event that would have cleared its skip
    // flag is not raised for the logic's own moves, so the user's next scroll must not be lost.
    window.w.skipscroll = 0;
    return true;
  }
  window.w.groups.SetTimeframe(timeframe, multiplier);
  return window._load_chart();
}

}  // namespace

std::string IndicatorSetFile(int number) { return Paths.Chart + IntToStr(number) + ".gfx"; }

// Field 0 is the group header and the pane percentages follow from field 1, so 60 and 40 with two
// unused panes end in &60$&40$&0$&0$. grp_load recognises this form by the leading V2.
std::string SetHeaderLine(const TChartWindow& window) {
  std::string line = "V2" + Fld(GroupsHeaderText(window.w.groups));
  for (int p : window.percent) line += Fld(IntToStr(p));
  return line;
}

// Fields 0 to 4 are name, kind, pane name, drawn and parameters. The pane is stored by name,
// PaneNumber being counted from 1; slot and selection are not stored.
std::string SetGroupLine(const TChartWindow& window, int slot) {
  const _group& g = window.w.groups.groups[static_cast<std::size_t>(slot)];
  const int pane = window.w.PaneNumber(g.pane);
  const std::string paneName = pane > 0 ? window.w.panenames[static_cast<std::size_t>(pane - 1)] : "";
  return Fld(g.name) + Fld(IntToStr(g.kind)) + Fld(paneName) + Fld(g.drawn ? "1" : "0") +
         Fld(FormatIndicatorParams(g.parameters));
}

void grp_saveall(TChartWindow& window, const std::string& fileName) {
  // A window rolled down to its minimum height has no room for its panes: their heights say
  // nothing then, and the percentages the window holds are stored as they are.
  const int room = window.Height - BottomBarHeight;
  if (room > 0)
    for (int i = 0; i < ChartPaneCount; ++i) {
      const TPaneLayout& l = window.layout[static_cast<std::size_t>(i)];
      // A pane 300 high in a room of 480 gives 62.5, which nearbyint rounds to the even 62 in the
      // default rounding mode. A hidden pane stores 0, and the sum need not be 100.
      window.percent[static_cast<std::size_t>(i)] =
          l.Visible ? static_cast<int>(std::nearbyint(l.Height * 100.0 / room)) : 0;
    }
  TStringList lines;
  lines.push_back(SetHeaderLine(window));
  for (int slot = 0; slot < GroupSlots; ++slot)
    if (window.w.groups.groups[static_cast<std::size_t>(slot)].used) lines.push_back(SetGroupLine(window, slot));
  // One write through a temporary file: a failed save leaves the old set whole.
  SaveLines(fileName, lines);
}

bool grp_load(TChartWindow& window, const std::string& fileName) {
  // No file means nothing to load: the window keeps its groups and the result is still true.
  if (!FileExists(fileName)) return true;
  TStringList lines = LoadLines(fileName);
  TChartWindowState& w = window.w;
  SetPaint(window, false);
  w.panecount = 1;
  for (int slot = 0; slot < GroupSlots; ++slot)
    if (GroupAt(window, slot).used) RemoveGroup(w, slot);
  window.percent = {100, 0, 0, 0};
  window.setmode();
  const std::string first = lines.empty() ? std::string() : lines[0];
  if (first.size() >= 2 && UpperCase(first.substr(0, 2)) == "V2") {
    tgroups header;
    header.SetTimeframe(w.groups.timeframe, w.groups.multiplier);
    if (ReadGroupsHeaderText(header, FieldText(first, 0))) {
      w.groups.logaxis = header.logaxis;
      w.groups.relativestock = header.relativestock;
      int t = header.timeframe;
      const TStockDataRef wanted = MakeStockDataRef(window.stock, t);
      // Without the data of the wanted timeframe a download is asked for, and the set opens in the
      // present one.
      if (!HasStockDataFile(wanted)) {
        window.RequestDownload(wanted, dfWaitAlert);
        t = w.groups.timeframe;
      }
      if (!ApplyTimeframe(window, t, header.multiplier)) return false;
      // This comes after ApplyTimeframe so that the second stock is taken in the timeframe now in
      // force.
      if (header.relativestock >= 0) RelativeOn(window, MakeStockDataRef(header.relativestock, w.groups.timeframe));
    }
    for (int i = 0; i < ChartPaneCount; ++i)
      window.percent[static_cast<std::size_t>(i)] = Percentage(FieldText(first, i + 1));
  } else if (!first.empty()) {
    // The form without V2 has timeframe, multiplier and logarithmic flag in fields 0 to 2 and the
    // percentages from field 3. If one of the first two is unusable, timeframe and multiplier stay
    // as they are, yet the rest is still read.
    int t = 0, m = 1, log = 0;
    if (TryStrToInt(FieldText(first, 0), t) && t >= 0 && t < 10 && TryStrToInt(FieldText(first, 1), m)) {
      if (t != w.groups.timeframe && !HasStockDataFile(MakeStockDataRef(window.stock, t))) t = w.groups.timeframe;
      if (!ApplyTimeframe(window, t, m)) return false;
    }
    if (TryStrToInt(FieldText(first, 2), log)) w.groups.logaxis = log != 0 ? 1 : 0;
    for (int i = 0; i < ChartPaneCount; ++i)
      window.percent[static_cast<std::size_t>(i)] = Percentage(FieldText(first, i + 3));
  }
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    TChart* pane = findchart(w, FieldText(line, 2));
    if (!pane) continue;
    int kind = 0;
    TIndicatorParams p = ClearedIndicatorParams();
    // A damaged line is left out; the set's other groups still load.
    if (!TryStrToInt(FieldText(line, 1), kind) || !TryParseIndicatorParams(p, FieldText(line, 4))) continue;
    const std::uint8_t drawn = FieldText(line, 3) != "0" ? 1 : 0;
    // Order counts: the old groups were removed above, so a line of kind 17 needs an earlier line
    // with a price group on the same pane, or grpcreate refuses it.
    grpcreate(w, LowerCase(FieldText(line, 0)), kind, pane, p, 0, drawn);
    // findchart put the pane's number in foundpane, so panecount ends as the highest pane named:
    // groups on panes 1 and 3 give 3.
    w.panecount = std::max(w.panecount, w.foundpane);
  }
  window.setmode();
  w.working.drawn = 1;
  SetPaint(window, true);
  grp_refresh(w, 1);
  // Has to follow the refresh: it sets the scale on the series that exist by then, which were
  // created with the pane's earlier setting.
  ApplyLogarithmicAxis(window);
  return true;
}

TStringList LoadIndicatorSetNames() { return LoadLines(Paths.ChartIndex); }

int AddIndicatorSetName(const std::string& name) {
  TStringList names = LoadIndicatorSetNames();
  names.push_back(name);
  SaveLines(Paths.ChartIndex, names);
  // The position returned is also the number for IndicatorSetFile; the set itself is not written
  // here. A name already in the list is added again.
  return static_cast<int>(names.size()) - 1;
}

// ---- dragging ----

bool Chart1DragOver(const std::string& sourceName, bool fromProgramWindow) {
  return sourceName.find("_box") != std::string::npos || fromProgramWindow;
}

int DropIndicator(TChartWindow& window, TChart& pane, const std::string& longName) {
  std::string bare = longName;
  // The exclamation marks are dropped for the lookup alone; the group keeps the name as it was
  // dragged.
  std::erase(bare, '!');
  const int kind = IndicatorKindByName(bare, IndicatorLongNames);
  if (kind == SystemMarkerKind) {
    window.ShowChartStatus("Add System-Markation by clicking on the Robot in the toolbar below");
    return -1;
  }
  if (kind < 0 || kind >= IndicatorKindCount) return -1;
  const int slot = grpcreate(window.w, longName, kind, &pane, IndicatorDefaults[static_cast<std::size_t>(kind)], 0);
  TellGroupsChanged();
  return slot;
}

void DropStocks(TChartWindow& window) {
  tslist* list = window.List();
  if (!list) return;
  const TFixedWordList& dragged = SharedSources.DragList;
  // Stocks from another list are added to this window's list first, so that the lookup below can
  // find a single one and show it. With two or more, no switch is made.
  if (dragged.Origin != list->Index) list->AddDraggedStocks();
  if (dragged.Count == 1) {
    const int p = list->Stocks().IndexOf(dragged.Items[0]);
    if (p >= 0) window.SwitchToPosition(p);
  }
}

// ---- popups ----

void Remove1Click(TChartWindow& window, int slot) {
  if (!ValidSlot(slot)) return;
  RemoveGroup(window.w, slot);
  TellGroupsChanged();
}

void CopyIndicator1Click(TChartWindow& window, int slot) {
  if (!ValidSlot(slot) || !GroupAt(window, slot).used) return;
  const _group& g = GroupAt(window, slot);
  IndicatorClipboard.Kind = g.kind;
  // Only what the text form carries goes onto the clipboard.
  TIndicatorParams p = ClearedIndicatorParams();
  if (TryParseIndicatorParams(p, FormatIndicatorParams(g.parameters))) IndicatorClipboard.Params = p;
}

void CutIndicator1Click(TChartWindow& window, int slot) {
  if (!ValidSlot(slot) || !GroupAt(window, slot).used) return;
  // Copying comes first, since CopyIndicator1Click returns at once for a slot that is no longer
  // used.
  CopyIndicator1Click(window, slot);
  RemoveGroup(window.w, slot);
  TellGroupsChanged();
}

TAxisPopupItems axispopPopup(const TChartWindow& window, int paneNumber) {
  TAxisPopupItems items;
  items.PasteVisible = IndicatorClipboard.Params.Configured != 0;
  if (paneNumber >= 1 && paneNumber <= ChartPaneCount) {
    const TChart* pane = window.w.panes[static_cast<std::size_t>(paneNumber - 1)].get();
    // The logarithmic entry depends on a drawn price group, kinds 0 to 2, in this pane, while its
    // tick shows a setting of the whole window.
    for (const _group& g : window.w.groups.groups)
      if (g.used && g.drawn && g.kind >= 0 && g.kind <= 2 && g.pane == pane) items.LogVisible = true;
  }
  items.LogChecked = window.w.groups.logaxis != 0;
  return items;
}

int PasteIndicator1Click(TChartWindow& window, int paneNumber) {
  if (paneNumber < 1 || paneNumber > ChartPaneCount) return -1;
  const int kind = IndicatorClipboard.Kind;
  if (kind < 0 || kind >= IndicatorKindCount) return -1;
  const int slot = grpcreate(window.w, LowerCase(IndicatorLongNames[static_cast<std::size_t>(kind)]), kind,
                             &window.w.Pane(paneNumber), IndicatorClipboard.Params, 0);
  TellGroupsChanged();
  return slot;
}

void LogarithmicAxis1Click(TChartWindow& window, bool checked) {
  window.w.groups.logaxis = checked ? 1 : 0;
  ApplyLogarithmicAxis(window);
}

// Series on axis groups other than 1 keep their scale. The flag is also set on the pane, where
// LogScaleFor reads it for series made later, and the scales are recomputed before the redraw.
void ApplyLogarithmicAxis(TChartWindow& window) {
  const bool log = window.w.groups.logaxis != 0;
  for (auto& pane : window.w.panes) {
    for (auto& s : pane->Series)
      if (s->AxisGroup == 1) s->Scale.Log = log;
    pane->Scale.Log = log;
    pane->ComputeScales();
    pane->Redraw();
  }
}

}  // namespace quorin
