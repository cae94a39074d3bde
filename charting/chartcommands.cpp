/*
 * Carries out the commands of a chart window by changing its state and then calling the redraw,
 * indicator and data functions. Commands that need data first ask whether it is there; if not,
 * they usually note the wanted reference in window.pending, show the loading status and request a
 * download, leaving the chart as it is. Commands that rewrite the stored bars follow one order:
 * remember the edge dates, change the bars, rebuild the displayed points, restore the edges,
 * refresh the indicators. Button states in window.controls are set to match the outcome, not the
 * click.
 */
#include "charting/chartcommands.h"

#include <algorithm>
#include <cmath>

#include "charting/_active_chart_logic.h"
#include "charting/_chartpoints.h"
#include "charting/indicatorengine.h"
#include "market_data/SourceProvider.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/setdataevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/timeframes.h"
#include "platform/dialogs.h"
#include "platform/help.h"

namespace quorin {

// These hooks may be empty; each caller in this file tests its hook before the call.
TSeam<void(TChartWindow&, const std::vector<TTimePopupItem>&, int, int)> ShowTimePopup{"ChartHooks.ShowTimePopup"};
TSeam<std::vector<TMarkerTrade>(const TSourceAddress&, const TStockDataRef&)> SystemMarkerTrades{
    "ChartHooks.SystemMarkerTrades"};
TSeam<void(TChartWindow&)> ShowSystemEvaluationMenu{"ChartHooks.ShowSystemEvaluationMenu"};
TSeam<void(TChartWindow&, const TSourceAddress&)> BuildChartSourcePopup{"ChartHooks.BuildChartSourcePopup"};
TSeam<bool(const TChartAlertRequest&)> InstallChartAlert{"ChartHooks.InstallChartAlert"};

namespace {

// Both the key for finding the marker group and its index in IndicatorDefaults.
constexpr int SystemMarkerKind = 33;

// Callers pass the list as a dereferenced temporary, which dies at the end of the statement, so a
// receiver must copy what it wants to keep.
std::unique_ptr<TFixedWordList> OnlyStock(std::uint16_t stock, int origin) {
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  list->Add(stock);
  list->Origin = origin;
  return list;
}

void ScrollTo(TChartWindowState& w, int position) {
  w.scroll.SetPosition(position);
  // Going through scrollChange applies its rules to the keys too: no redraw while ChangeAttached
  // is off, with RightOnly set, or when skipscroll swallows the change.
  scrollChange(w);
}

// The dates at the left and right edge of the view, and the view put back on them after the
// displayed points were rebuilt.
struct TEdgeDates {
  double Left = 0, Right = 0;
};
TEdgeDates EdgeDates(const TChartWindowState& w) {
  TEdgeDates e;
  const int D = w.DisplayedLast();
  // Without displayed points there are no dates to read, and both edges stay 0.
  if (D < 0) return e;
  e.Left = w.displayed.Dates[std::clamp(w.scroll.Position - w.zoom, 0, D)];
  e.Right = w.displayed.Dates[std::clamp(w.scroll.Position, 0, D)];
  return e;
}
// Call it after adaptprice, as the dates are looked up among the new points. When no point is
// found the edge falls back to point 0.
void RestoreEdges(TChartWindowState& w, const TEdgeDates& e) {
  const int left = std::max(FindNearestDate(w.displayed, e.Left), 0);
  const int right = std::max(FindNearestDate(w.displayed, e.Right), 0);
  // Keeps the moves below from starting redraws on a half-set range; the caller redraws or
  // refreshes later.
  w.scroll.ChangeAttached = false;
  w.scroll.SetMin(0);
  w.scroll.SetMax(w.DisplayedLast());
  w.scroll.SetMin(std::max(std::min(w.zoom, w.scroll.Max - 1), 0));
  w.scroll.SetPosition(right);
  // Edges found at points 60 and 100 give a zoom of 40. At least one point of width is kept when
  // both dates land on the same point.
  w.zoom = std::max(right - left, 1);
  w.scroll.ChangeAttached = true;
}

// Kinds 0 to 2 count as price groups here; the group must be both in use and drawn.
bool DrawnPriceGroupOn(const TChartWindow& window, const TChart* pane) {
  for (const _group& g : window.w.groups.groups)
    if (g.used && g.drawn && g.kind >= 0 && g.kind <= 2 && g.pane == pane) return true;
  return false;
}

}  // namespace

// ---- keys ----

bool FormKeyDown(TChartWindow& window, TChartKey key, bool ctrl) {
  TChartWindowState& w = window.w;
  switch (key) {
    case TChartKey::Left:
    case TChartKey::Right:
      // With RightOnly set the view is pinned to the newest point, so the key is consumed without
      // effect.
      if (!w.RightOnly) ScrollTo(w, w.scroll.Position + (key == TChartKey::Left ? -1 : 1));
      return true;
    case TChartKey::Up:
    case TChartKey::Down:
      // Only arms the repeat: ZoomErTimer does the zooming on its ticks until FormKeyUp switches
      // it off. Up shows fewer points, Down more.
      w.ZoomErStep = key == TChartKey::Up ? -1 : 1;
      w.ZoomErEnabled = true;
      return true;
    case TChartKey::End:
      if (ctrl) {
        // RightOnlyClick reads the flag, so it has to be set first.
        w.RightOnly = true;
        RightOnlyClick(w);
        return true;
      }
      ScrollTo(w, w.scroll.Max);
      return false;
    case TChartKey::Home: ScrollTo(w, w.scroll.Min); return false;
    case TChartKey::NumPad2: StepThroughList(window, 1); return false;
    case TChartKey::NumPad8: StepThroughList(window, -1); return false;
    case TChartKey::Delete:
      if (tslist* list = window.List()) list->ApplyChange(cfRemoved | cfSave, *OnlyStock(window.stock, 1));
      return false;
    case TChartKey::PageUp:
    case TChartKey::PageDown: {
      const int m = w.groups.multiplier;
      const int n = key == TChartKey::PageUp ? std::max(m - 1, 1) : std::min(m + 1, MaxMultiplier);
      // At either limit, 1 or MaxMultiplier, n equals m and the costly rebuild is skipped.
      if (n != m) {
        tus(w, n);
        window.UpdatePointCaption();
      }
      return false;
    }
    case TChartKey::T:
      if (ctrl) ExecuteTimePopup(window, -1, -1);
      return true;
    default: return true;
  }
}

void FormKeyUp(TChartWindow& window, TChartKey key) {
  // Releasing any key ends the zoom repeat, not just Up or Down.
  window.w.ZoomErEnabled = false;
  if (key == TChartKey::F1) ShowHelpTopic("html/2chart.htm");
}

// ---- list stepping ----

void StepThroughList(TChartWindow& window, int step) {
  // Finds the next stock of the list that can be shown. With ChartSkip off, a stock without data
  // becomes pending and the function returns at once. With ChartSkip on, it keeps looping and
  // handling messages until a candidate has data, the window closes or the list gives no position.
  TChartWindowState& w = window.w;
  if (w.loadmode != 0) return;
  // A new step drops whatever stock an earlier command was still waiting for.
  ClearStockDataRef(window.pending);
  tslist* list = window.List();
  if (!list) return;
  TStockDataRef requested;
  for (;;) {
    const int position = list->StepPosition(step);
    if (position < 0) return;
    const TStockDataRef candidate = MakeStockDataRef(list->Stocks().GetItem(position), w.groups.timeframe);
    const bool fresh = DataFreshness(candidate) != dfNoData;
    // Data that exists is shown now and fetched again only if stale; missing data needs a full
    // load.
    const std::uint8_t mode = fresh ? dfFetchIfStale : dfReload;
    if (!ChartSkip && !fresh) {
      if (candidate == window.pending) return;
      window.pending = candidate;
      window.ShowLoadingStatus();
    }
    // Waiting for the same candidate asks for it once, not on every pass of the loop.
    if (!(candidate == requested)) window.RequestDownload(candidate, mode);
    requested = candidate;
    if (!ChartSkip && !fresh) return;
    if (window.ProcessMessages) window.ProcessMessages();
    // Handling messages can run other commands, so the window may be closing or may already stand
    // on this position.
    if (window.Closing() || window.listposition == position) return;
    // Freshness is asked again because the download may have arrived while messages were handled.
    if (fresh || DataFreshness(candidate) != dfNoData) {
      window.SwitchToPosition(position);
      return;
    }
    if (!window.ProcessMessages) return;  // nobody could deliver the data while we wait
  }
}

void ListPluClick(TChartWindow& window) { StepThroughList(window, 1); }
void ListMinClick(TChartWindow& window) { StepThroughList(window, -1); }

// ---- timeframe and multiplier ----

std::vector<TTimePopupItem> TimePopupItems() {
  std::vector<TTimePopupItem> items;
  // Tag is the timeframe's index, in the range PopupTimeframe accepts.
  for (int i = 0; i < TimeframeCount; ++i) items.push_back({i, TimeframeText(i, 1)});
  return items;
}

void ExecuteTimePopup(TChartWindow& window, int x, int y) {
  if (ShowTimePopup) ShowTimePopup(window, TimePopupItems(), x, y);
}

void TimeButtonClick(TChartWindow& window, int timeButtonLeft, int timeButtonHeight, int windowLeft, int mouseY) {
  // The popup opens 100 to the left of the button: a button at 300 in a window at 50 gives x =
  // 250.
  ExecuteTimePopup(window, timeButtonLeft + windowLeft - 100, timeButtonHeight + mouseY);
}

void PopupTimeframe(TChartWindow& window, int timeframe) {
  if (timeframe < 0 || timeframe >= TimeframeCount) return;
  const TStockDataRef ref = MakeStockDataRef(window.stock, timeframe);
  if (DataFreshness(ref) != dfNoData) {
    // Choosing a timeframe resets the multiplier to 1. When data is missing, the code below leaves
    // the groups untouched, so the chart keeps its present timeframe.
    window.w.groups.SetTimeframe(timeframe, 1);
    window._load_chart();
    return;
  }
  window.pending = ref;
  window.ShowLoadingStatus();
  window.RequestDownload(ref, dfReload);
}

void tulabelClick(TChartWindow& window) {
  std::string answer;
  if (!Dialogs().InputBox("Time Extrapolation", "Multiplicator:", IntToStr(window.w.groups.multiplier), answer))
    return;
  int n = 1;
  // Text that is no number counts as 1, and 0 or less is raised to 1; cancelling the box changes
  // nothing. tus may lower the number further to the last stored index.
  if (!TryStrToInt(Trim(answer), n)) n = 1;
  tus(window.w, std::clamp(n, 1, MaxMultiplier));
  window.UpdatePointCaption();
}

void ReloadButtonClick(TChartWindow& window) { window.RequestDownload(window.Reference(), dfReload); }
void RefreshButtonClick(TChartWindow& window) { window.RequestDownload(window.Reference(), dfRefresh); }

// ---- relative performance ----

void relatperClick(TChartWindow& window) {
  // Extra is -1 while the stored bars hold plain prices, which makes this click a toggle.
  if (window.w.stored.Key.Extra == -1) {
    RelativeOn(window, MakeStockDataRef(RelativeSymbol.Stock, window.w.groups.timeframe));
  } else {
    window.w.groups.relativestock = -1;
    RelativeOff(window);
  }
}

void relatperRightClick(TChartWindow& window) {
  // Plain prices come back before the question is asked, so cancelling, an empty answer or an
  // unknown symbol leaves the chart plain with the button up.
  if (window.w.stored.Key.Extra != -1) RelativeOff(window);
  window.controls.relatperDown = false;
  std::string answer;
  const std::string proposed = window.SymbolOf(RelativeSymbol.Stock);
  if (!Dialogs().InputBox("Relative Performance", "Against (Symbol):", proposed, answer)) return;
  answer = Trim(answer);
  if (answer.empty() || !StockDatabase) return;
  const int s = StockIndexOf(*StockDatabase, answer);
  if (s < 0) return;
  // The choice is kept in the shared symbol, so a later left click compares against it as well.
  RelativeSymbol.Stock = static_cast<std::uint16_t>(s);
  RelativeOn(window, MakeStockDataRef(s, window.w.groups.timeframe));
}

bool RelativeOn(TChartWindow& window, const TStockDataRef& reference) {
  TChartWindowState& w = window.w;
  // Takes over only stock and timeframe, so anything else in the caller's reference is dropped.
  const TStockDataRef ref = MakeStockDataRef(reference.Stock, reference.Timeframe);
  // Checked before anything is changed: on failure the stored bars and the view stay as they were.
  if (!HasStockDataFile(ref)) {
    window.controls.relatperDown = false;
    w.groups.relativestock = -1;
    window.Notify();
    return false;
  }
  const int markers = FindGroupByKind(w, SystemMarkerKind);
  if (markers >= 0) RemoveGroup(w, markers);
  // Must come before adaptprice, which replaces the displayed dates.
  const TEdgeDates edges = EdgeDates(w);
  // Rewrites the stored bars in place, which is why RelativeOff has to load them again instead of
  // computing back.
  MakeRelative(w.stored, ref);
  w.groups.relativestock = ref.Stock;
  adaptprice(w, w.groups.multiplier);
  RestoreEdges(w, edges);
  // Comes after the rebuild, because the indicators must match the new bars and points.
  grp_refresh(w, 1);
  window.controls.relatperDown = true;
  window.UpdateChartCaption();
  return true;
}

void RelativeOff(TChartWindow& window) {
  TChartWindowState& w = window.w;
  const TEdgeDates edges = EdgeDates(w);
  w.stored.Key.Extra = -1;
  LoadOHLCData(w.stored, window.Reference());
  w.groups.relativestock = -1;
  adaptprice(w, w.groups.multiplier);
  RestoreEdges(w, edges);
  grp_refresh(w, 1);
  window.controls.relatperDown = false;
  window.UpdateChartCaption();
}

// ---- system markers ----

void sysmarkbutClick(TChartWindow& window) {
  const int markers = FindGroupByKind(window.w, SystemMarkerKind);
  if (markers >= 0) {
    RemoveGroup(window.w, markers);
    window.controls.sysmarkbutDown = false;
    window.Notify();
    return;
  }
  // The button stays up while the user chooses; CreateSystemMarkers puts it down once a group
  // exists.
  window.controls.sysmarkbutDown = false;
  if (ShowSystemEvaluationMenu) ShowSystemEvaluationMenu(window);
  window.Notify();
}

void onsysmarkSelect(TChartWindow& window, const std::string& addressText) {
  CreateSystemMarkers(window, TextToSource(addressText));
}

int CreateSystemMarkers(TChartWindow& window, const TSourceAddress& evaluation) {
  TChartWindowState& w = window.w;
  TChart* pane = nullptr;
  // Panes count from 1, and the first one with a drawn price group takes the markers.
  for (int i = 1; i <= std::clamp(w.panecount, 1, ChartPaneCount) && !pane; ++i)
    if (DrawnPriceGroupOn(window, &w.Pane(i))) pane = &w.Pane(i);
  if (!pane) {
    window.ShowChartStatus("Add a price indicator first");
    return -1;
  }
  TIndicatorParams p = IndicatorDefaults[SystemMarkerKind];
  // The evaluation travels in the group's parameters; FillSystemMarkers reads it from the working
  // group's Source.
  p.Source = evaluation;
  const int slot = grpcreate(w, "sysmark", SystemMarkerKind, pane, p, 0);
  window.controls.sysmarkbutDown = slot >= 0;
  window.Notify();
  return slot;
}

void FillSystemMarkers(TChartWindow& window, std::vector<float>& values) {
  TChartWindowState& w = window.w;
  // Points without a trade keep the value 0.
  std::fill(values.begin(), values.end(), 0.0f);
  if (!SystemMarkerTrades) return;
  const int D = w.DisplayedLast();
  if (D < 0) return;
  for (const TMarkerTrade& t : SystemMarkerTrades(w.working.parameters.Source, window.Reference())) {
    // A trade goes to the displayed point nearest its date. When several trades meet at one point,
    // the last in the list decides its marker.
    const int i = FindNearestDate(w.displayed, t.Date);
    if (i < 0 || i > D || static_cast<std::size_t>(i) >= values.size()) continue;
    // A low of 110 puts a buy marker at 100; a high of 100 puts a sell marker at 110. Zero shares
    // leave no marker.
    if (t.Shares > 0) values[static_cast<std::size_t>(i)] = static_cast<float>(w.displayed.Low[i] / 1.1);
    else if (t.Shares < 0) values[static_cast<std::size_t>(i)] = static_cast<float>(1.1 * w.displayed.High[i]);
  }
}

// ---- panes ----

void OSCPluClick(TChartWindow& window, bool fromMin) {
  TChartWindowState& w = window.w;
  auto& pc = window.percent;
  if (fromMin) {
    if (w.panecount >= ChartPaneCount) return;
    const int count = w.panecount + 1;
    int given = 0;
    for (int i = 0; i < w.panecount; ++i) {
      // Each pane gives up a share of what it holds above 20. A single pane at 100 gives 80 / 2 =
      // 40, leaving 60; the new pane gets 40 + 20 = 60, and normalizing brings both to 50.
      const int d = static_cast<int>(std::nearbyint((pc[static_cast<std::size_t>(i)] - 20) / static_cast<double>(count)));
      pc[static_cast<std::size_t>(i)] -= d;
      given += d;
    }
    pc[static_cast<std::size_t>(count - 1)] = given + 20;
    w.panecount = count;
  } else {
    if (w.panecount <= 1) return;
    const int removed = pc[static_cast<std::size_t>(w.panecount - 1)];
    pc[static_cast<std::size_t>(w.panecount - 1)] = 0;
    w.panecount -= 1;
    // Rounding can miss the total: panes of 40, 27 and 33 lose the last one, each gets 16 (16.5
    // rounds to even), and 56 + 43 = 99 is then brought to 100 by normalizing.
    const int share = static_cast<int>(std::nearbyint(removed / static_cast<double>(w.panecount)));
    for (int i = 0; i < w.panecount; ++i) pc[static_cast<std::size_t>(i)] += share;
  }
  // The percentages must add up to 100 before setmode and the redraw run.
  NormalizePanePercents(window);
  window.setmode();
  ChartRedraw(w);
}

void NormalizePanePercents(TChartWindow& window) {
  auto& pc = window.percent;
  const int count = std::clamp(window.w.panecount, 1, ChartPaneCount);
  auto sum = [&] {
    int s = 0;
    for (int i = 0; i < count; ++i) s += pc[static_cast<std::size_t>(i)];
    return s;
  };
  int turn = 0;
  // Each pass moves the sum one point nearer to 100; a pass over panes of 20 or less that
  // finds none to take from ends the loop.
  for (int guard = 0; sum() != 100 && guard < 100000; ++guard) {
    // Panes take turns, so a correction is spread evenly instead of falling on the first pane.
    const std::size_t i = static_cast<std::size_t>(turn % count);
    turn = (turn + 1) % count;
    if (sum() < 100) {
      ++pc[i];
    } else if (pc[i] > 20) {
      --pc[i];
    } else {
      bool any = false;
      for (int k = 0; k < count; ++k) any = any || pc[static_cast<std::size_t>(k)] > 20;
      if (!any) break;
    }
  }
}

// ---- caption bar ----

void formcaptionAddClick(TChartWindow& window) {
  // Unlike the Delete key, the caption buttons pass no cfSave with their change.
  if (tslist* list = window.List()) list->ApplyChange(cfAdded, *OnlyStock(window.stock, 1));
}

void formcaptionRemoveClick(TChartWindow& window) {
  if (tslist* list = window.List()) list->ApplyChange(cfRemoved, *OnlyStock(window.stock, 1));
}

void formcaptionTableClick(TChartWindow& window) {
  if (tslist* list = window.List()) OnShowSource.Raise(list->Source, smTable, 1, CurrentStockData);
}

void ChartPopupPopup(TChartWindow& window) {
  // Set even for a window without a list, so the selection is always this window's stock.
  SharedSources.Selection = *OnlyStock(window.stock, 1);
  tslist* list = window.List();
  if (!list) return;
  if (BuildChartSourcePopup) BuildChartSourcePopup(window, ChildSource(list->Source, 0));
  SharedSources.CurrentSource = list->Source;
}

// ---- alerts ----

bool InstallAlert1Visible(const TChartWindow& window, int slot) {
  // The range checks come first because slot and kind are used as array indexes.
  if (slot < 0 || slot >= GroupSlots) return false;
  const _group& g = window.w.groups.groups[static_cast<std::size_t>(slot)];
  return g.used && g.kind >= 0 && g.kind < IndicatorKindCount &&
         IndicatorAlertOperands[static_cast<std::size_t>(g.kind)] < NoAlertOperand;
}

void InstallAlert1Click(TChartWindow& window, int slot) {
  if (!InstallAlert1Visible(window, slot)) return;
  const _group& g = window.w.groups.groups[static_cast<std::size_t>(slot)];
  TChartAlertRequest r;
  if (tslist* list = window.List()) r.Source = list->Source;
  r.Name = window.Symbol() + " : " + TimeframeText(window.w.groups.timeframe, 1) + " timeframe";
  r.Stock = window.stock;
  r.Timeframe = window.w.groups.timeframe;
  r.OperandKind = IndicatorAlertOperands[static_cast<std::size_t>(g.kind)];
  // Without a period the average type is not copied either, so the request keeps 0 for none.
  if (g.parameters.AveragePeriod != 0) {
    r.AverageType = g.parameters.AverageType;
    r.AveragePeriod = g.parameters.AveragePeriod;
  }
  // The value is taken from the group's first series at the newest displayed point; without that
  // series it stays 0.
  if (g.series[0]) r.Value = g.series[0]->ValueAt(window.w.DisplayedLast());
  // The status appears only when the hook is installed and reports success.
  if (InstallChartAlert && InstallChartAlert(r)) window.ShowChartStatus("Installed alert for " + window.Symbol());
}

}  // namespace quorin
