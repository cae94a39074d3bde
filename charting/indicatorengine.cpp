/*
 * Creates, removes, selects and refreshes indicator groups and builds the series they are drawn
 * with. A group lives in a slot of w.groups; grp_refresh copies it into w.working and calls
 * RunKindRoutine, whose values come back through the factories. These read axis and highlight from
 * the working copy instead of taking them as arguments, so MakeWorkingCopy has to have run for the
 * group. Creating and re-creating both go through grp_refresh, and a set series[0] is what tells
 * it that a group is already computed.
 */
#include "charting/indicatorengine.h"

#include <algorithm>
#include <cmath>

#include "charting/_chartpoints.h"
#include "charting/indicatorcalc.h"
#include "market_data/_consts.h"
#include "market_data/croutines.h"
#include "market_data/settings.h"
#include "market_data/technical.h"

namespace quorin {

namespace {

constexpr TColor SelectedPriceColour = 8421504;  // grey

bool ValidSlot(int slot) { return slot >= 0 && slot < GroupSlots; }
bool ValidKind(int kind) { return kind >= 0 && kind < IndicatorKindCount; }

_group& GroupAt(TChartWindowState& w, int slot) { return w.groups.groups[static_cast<std::size_t>(slot)]; }

// The argument 1 stands for the group's Color1; another value is used as it is. Passing a result
// through again changes nothing, so smoothedline can resolve the colour before createfast or
// createbar does.
TColor ColourOf(const TChartWindowState& w, TColor argument) {
  return argument == 1 ? w.working.parameters.Color1 : argument;
}

bool LogScaleFor(const TChart& pane, int axisGroup) { return pane.Scale.Log && axisGroup == 1; }

// A new series of the working group on the pane, or in load mode 2 the one it made before.
template <class T>
T* MakeSeries(TChartWindowState& w, TChart& pane) {
  // The number counts from 1 within a group, as MakeWorkingCopy sets it to 0. In load mode 2 it
  // identifies the series, so a kind routine has to call its factories in the same order each
  // time. If the series found is of another type, the cast gives null and a new one is added.
  ++w.working.seriesnumber;
  T* s = nullptr;
  if (w.loadmode == 2) s = dynamic_cast<T*>(pane.FindSeries(w.working.slot, w.working.seriesnumber));
  if (!s) {
    s = AddSeries<T>(pane);
    s->Tag = w.working.slot;
    s->Tag2 = w.working.seriesnumber;
  }
  s->LastPoint = w.DisplayedLast();
  return s;
}

void CopyValues(TChartSeries& s, const float* values) {
  if (s.Values) std::copy(values, values + PointCapacity, s.Values);
}

void FreeGroupSeries(_group& g) {
  for (auto& s : g.series) {
    if (s) s->RemoveFromChart();
    s = nullptr;
  }
}

void MakeWorkingCopy(TChartWindowState& w, const _group& g) {
  w.working.slot = g.slot;
  w.working.seriesnumber = 0;
  w.working.drawn = g.drawn;
  w.working.parameters = g.parameters;
  // Unstored6 carries the selection to the factories, which read it as the highlight.
  w.working.parameters.Unstored6 = g.selected;
  // An axis group of 0 means an axis of the group's own: slot 0 gets 10, slot 3 gets 13, which
  // keeps clear of 1, the axis of the price. Only the copy is changed, so the group and a saved
  // set keep the 0.
  if (w.working.parameters.AxisGroup == 0) w.working.parameters.AxisGroup = g.slot + 10;
}

// busy := 0 however grp_refresh ends, so that a failed refresh does not leave the window
// ignoring its redraws.
struct TBusyScope {
  TChartWindowState& w;
  ~TBusyScope() { w.busy = 0; }
};

}  // namespace

std::string GroupCaption(int kind, const TIndicatorParams& p) {
  std::string caption = ValidKind(kind) ? IndicatorShortNames[static_cast<std::size_t>(kind)] : "";
  if (p.AverageType == 1) caption += " (SMA " + IntToStr(p.AveragePeriod) + ")";
  else if (p.AverageType == 2) caption += " (EMA " + IntToStr(p.AveragePeriod) + ")";
  return caption;
}

// ---- groups ----

int grpcreate(TChartWindowState& w, const std::string& name, int kind, TChart* pane, const TIndicatorParams& p,
              std::uint8_t selected, std::uint8_t drawn) {
  if (!ValidKind(kind) || w.PaneNumber(pane) < 0) return -1;
  if (kind == 17) {
    bool price = false;
    for (const _group& g : w.groups.groups)
      if (g.used && g.pane == pane && g.kind >= 0 && g.kind <= 2) price = true;
    if (!price) {
      if (w.ShowChartStatus) w.ShowChartStatus("Add a price indicator first");
      return -1;
    }
    ReleaseVolumePerPriceGuard();
  }
  int slot = -1;
  try {
    for (int i = 0; i < GroupSlots && slot < 0; ++i)
      if (!GroupAt(w, i).used) slot = i;
    if (slot >= 0) {
      _group& g = GroupAt(w, slot);
      g.slot = slot;
      g.used = 1;
      g.selected = selected;
      g.series = {};
      g.parameters = p;
      g.drawn = drawn;
      g.kind = kind;
      g.name = name;
      g.caption = GroupCaption(kind, p);
      g.pane = pane;
    }
    // The slot has to be filled before this call, which computes the groups whose series[0] is
    // empty; groups that have their series are not computed again unless load mode 2 is on.
    grp_refresh(w, 0);
  } catch (const std::exception&) {
    // The group stays as far as it got; the window goes on.
  }
  pane->ComputeScales();
  return slot;
}

void grp_refresh(TChartWindowState& w, std::uint8_t full) {
  w.busy = 3;
  TBusyScope scope{w};
  // StoredLast is an index, so more than 10 means at least 12 bars. With fewer, or with norefresh
  // set, the redraw at the end still takes place, and so does the loading of drawings in a full
  // refresh.
  if (w.StoredLast() > 10 && !w.norefresh) {
    adaptprice(w, w.groups.multiplier);
    if (full)
      for (auto& pane : w.panes) {
        pane->Multiplier = w.groups.multiplier;
        pane->TimeframeIndex = w.groups.timeframe;
      }
    for (int slot = 0; slot < GroupSlots; ++slot) {
      _group& g = GroupAt(w, slot);
      if (!g.used) continue;
      g.slot = slot;
      // Freeing clears the references, and the empty series[0] then makes the kind routine run
      // below.
      if (full) FreeGroupSeries(g);
      // A group whose pane is not one of this window's (a damaged record) is left alone.
      if (w.PaneNumber(g.pane) < 0 || !ValidKind(g.kind)) continue;
      MakeWorkingCopy(w, g);
      if (!g.series[0] || w.loadmode == 2) RunKindRoutine(w, g.kind, *g.pane, g.series);
      if (g.series[0]) g.series[0]->Title = g.caption;
    }
    ChartZoom(w, 0);
    // MakeWorkingCopy left the drawn flag of the last group here; 1 keeps it from reaching
    // whatever uses the working copy next.
    w.working.drawn = 1;
  }
  if (full && w.LoadDrawings) w.LoadDrawings();
  ChartRedraw(w);
}

void RemoveGroup(TChartWindowState& w, int slot) {
  if (!ValidSlot(slot)) return;
  _group& g = GroupAt(w, slot);
  g.used = 0;
  g.drawn = 0;
  g.name.clear();
  FreeGroupSeries(g);
  if (w.PaneNumber(g.pane) > 0) {
    g.pane->ComputeScales();
    g.pane->Redraw();
  }
}

void RecreateGroup(TChartWindowState& w, int slot) {
  if (!ValidSlot(slot)) return;
  _group& g = GroupAt(w, slot);
  // Copies are needed because RemoveGroup clears the name and grpcreate writes into a slot that
  // may be this very one. The new group is unselected and, by grpcreate's default, drawn.
  std::string name = g.name;
  int kind = g.kind;
  TChart* pane = g.pane;
  TIndicatorParams p = g.parameters;
  RemoveGroup(w, slot);
  grpcreate(w, name, kind, pane, p, 0);
}

void SelectGroup(TChartWindowState& w, int slot, std::uint8_t select, std::uint8_t notify) {
  auto mark = [&](_group& g, std::uint8_t on) {
    g.selected = on;
    for (auto* s : g.series)
      if (s) s->Highlight = on != 0;
    if (w.PaneNumber(g.pane) > 0) g.pane->Redraw();
  };
  // Selecting clears the other groups first, even if slot is outside the range, so slot -1 with
  // select 1 deselects everything. With select 0 the others are not touched.
  if (select)
    for (int i = 0; i < GroupSlots; ++i)
      if (i != slot && GroupAt(w, i).used && GroupAt(w, i).selected) mark(GroupAt(w, i), 0);
  if (!ValidSlot(slot)) return;
  mark(GroupAt(w, slot), select);
  if (notify && select && w.GroupSelected) w.GroupSelected(slot);
}

int FindGroupByKind(const TChartWindowState& w, int kind) {
  for (int i = 0; i < GroupSlots; ++i) {
    const _group& g = w.groups.groups[static_cast<std::size_t>(i)];
    if (g.used && g.kind == kind) return i;
  }
  return -1;
}

TChart* findchart(TChartWindowState& w, std::string_view name) {
  TChart* found = nullptr;
  w.foundpane = -1;
  for (int i = 0; i < ChartPaneCount; ++i)
    if (UpperCase(w.panenames[static_cast<std::size_t>(i)]) == name) {
      found = w.panes[static_cast<std::size_t>(i)].get();
      w.foundpane = i + 1;
    }
  return found;
}

void SeriesLabelClick(TChartWindowState& w, int slot, TMouseButton button, int x, int y) {
  if (!ValidSlot(slot) || !GroupAt(w, slot).used) return;
  _group& g = GroupAt(w, slot);
  if (button == TMouseButton::mbRight) {
    bool alert = ValidKind(g.kind) && IndicatorAlertOperands[static_cast<std::size_t>(g.kind)] < NoAlertOperand;
    if (w.IndicatorPopup) w.IndicatorPopup(slot, alert, x, y);
  } else if (button == TMouseButton::mbLeft) {
    SelectGroup(w, slot, g.selected ? 0 : 1, 1);
  }
}

void FitValueAxisWidth(TChartWindowState& w) {
  auto width = [&](const std::string& text) { return w.Canvas ? w.Canvas->TextExtentOf(ChartFont, text).x : 0; };
  int captions = 0, values = 0;
  for (const _group& g : w.groups.groups) {
    if (!g.used) continue;
    captions = std::max(captions, width(g.caption + " "));
    if (!g.series[0]) continue;
    for (double v : {g.series[0]->Scale.Max, g.series[0]->Scale.Min})
      if (std::isfinite(v)) values = std::max(values, width(AxisValueText(100, true, v)));
  }
  // Every pane gets the same width: a widest caption of 80, a widest value of 45 and the fixed 30
  // make 155. Without a canvas both texts count as 0 and 30 remains.
  for (auto& pane : w.panes) pane->RightAxisWidth = captions + 30 + values;
}

// ---- factories ----

TFastLineSeries* createfast(TChartWindowState& w, const float* values, int penStyle, TColor colour, TChart& pane) {
  auto* s = MakeSeries<TFastLineSeries>(w, pane);
  CopyValues(*s, adapttime(w, values));
  const TIndicatorParams& p = w.working.parameters;
  s->AxisGroup = p.AxisGroup;
  s->Scale.Log = LogScaleFor(pane, s->AxisGroup);
  s->PenStyle = penStyle;
  s->Highlight = p.Unstored6 != 0;
  s->PenWidth = p.DrawingType == 1 ? 3 : 1;
  s->Colour = ColourOf(w, colour);
  return s;
}

TBarSeries* createbar(TChartWindowState& w, const float* values, TColor colour, TChart& pane) {
  auto* s = MakeSeries<TBarSeries>(w, pane);
  const float* mapped = adapttime(w, values);
  for (int i = 0; i < PointCapacity; ++i) s->SetValue(i, mapped[i]);
  const TIndicatorParams& p = w.working.parameters;
  s->AxisGroup = p.AxisGroup;
  s->Scale.Log = LogScaleFor(pane, s->AxisGroup);
  s->Highlight = p.Unstored6 != 0;
  s->Colour = ColourOf(w, colour);
  return s;
}

TVolumeSeries* createvolume(TChartWindowState& w, const float* values, TChart& pane) {
  auto* s = MakeSeries<TVolumeSeries>(w, pane);
  CopyValues(*s, values);
  const TIndicatorParams& p = w.working.parameters;
  s->AxisGroup = p.AxisGroup;
  s->Scale.Log = LogScaleFor(pane, s->AxisGroup);
  s->Highlight = p.Unstored6 != 0;
  s->Colour = 0;
  s->UpColour = p.Color1;
  s->DownColour = p.Color2;
  // Borrowed pointers into the displayed record: the series refers to the window's own arrays, so
  // these must stay in place as long as the series does.
  s->OpenRef = w.displayed.Open.get();
  s->CloseRef = w.displayed.Close.get();
  return s;
}

TCandleSeries* createprice(TChartWindowState& w, TChart& pane, bool candles) {
  auto* s = MakeSeries<TCandleSeries>(w, pane);
  const TIndicatorParams& p = w.working.parameters;
  const bool selected = p.Unstored6 != 0;
  // The price sits on axis group 1 whatever the parameters say, the one group for which
  // LogScaleFor allows a logarithmic scale.
  s->AxisGroup = 1;
  s->Scale.Log = LogScaleFor(pane, 1);
  s->Candles = candles;
  s->Highlight = selected;
  s->Colour = 0;
  s->UpColour = selected ? SelectedPriceColour : p.Color1;
  s->DownColour = selected ? SelectedPriceColour : p.Color2;
  s->Open = w.displayed.Open.get();
  s->High = w.displayed.High.get();
  s->Low = w.displayed.Low.get();
  s->Close = w.displayed.Close.get();
  CopyValues(*s, w.displayed.Close.get());
  return s;
}

TPointSeries* createpoints(TChartWindowState& w, const float* values, TChart& pane) {
  auto* s = MakeSeries<TPointSeries>(w, pane);
  CopyValues(*s, values);
  const TIndicatorParams& p = w.working.parameters;
  s->AxisGroup = 1;
  s->Scale.Log = LogScaleFor(pane, 1);
  s->Highlight = p.Unstored6 != 0;
  s->PenWidth = 4;
  s->Colour = p.Color1;
  return s;
}

// No values are set here; FillVolumePerPrice fills the histogram for the view.
THorizBarSeries* createhorizbar(TChartWindowState& w, TChart& pane) {
  auto* s = MakeSeries<THorizBarSeries>(w, pane);
  const TIndicatorParams& p = w.working.parameters;
  s->Highlight = p.Unstored6 != 0;
  s->Colour = p.Color1;
  s->PenWidth = 5;
  s->AxisGroup = 0;
  return s;
}

TChartSeries* smoothedline(TChartWindowState& w, const float* values, int penStyle, TColor colour, TChart& pane) {
  const TIndicatorParams& p = w.working.parameters;
  const TColor c = ColourOf(w, colour);
  // Averaging works in place on a copy, which leaves the caller's array alone; values must hold
  // OHLCPoints entries. The average is taken before adapttime is applied, so its period counts
  // stored bars, not displayed points.
  std::vector<float> line(values, values + OHLCPoints);
  const int period = EffectivePeriod(p.AveragePeriod);
  if (p.AverageType == 1) CalcSMA(w.stored, line.data(), period, line.data());
  else if (p.AverageType == 2) CalcEMA(w.stored, line.data(), period, line.data());
  // Drawing types 0 and 1 give a line, 1 with a pen width of 3, and 2 gives bars, for which
  // penStyle has no effect.
  TChartSeries* s = p.DrawingType < 2 ? static_cast<TChartSeries*>(createfast(w, line.data(), penStyle, c, pane))
                                      : static_cast<TChartSeries*>(createbar(w, line.data(), c, pane));
  s->AxisGroup = p.AxisGroup;
  s->ShowLimits = p.ShowBands != 0;
  s->LimitColour = p.BandsColor;
  s->UpperLimit = p.UpperBand;
  s->LowerLimit = p.LowerBand;
  return s;
}

}  // namespace quorin
