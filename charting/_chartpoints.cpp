/*
 * Turns a window's stored bars into displayed points and keeps the view over them. adaptprice
 * builds the points and records in BarMap where each group starts; adapttime uses that map to
 * bring values per bar to the same points. User actions change position, zoom or multiplier in the
 * shared window state and then go through ChartRedraw, which settles scroll range, visible range
 * and scales before the panes repaint. ChartRedraw turns ChangeAttached off while it moves the
 * scroll bar, so that scrollChange does not start another redraw.
 */
#include "charting/_chartpoints.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "charting/indicatorcalc.h"
#include "charting/indicatorengine.h"
#include "market_data/checkedmath.h"
#include "market_data/pricetext.h"
#include "market_data/settings.h"
#include "market_data/timeframes.h"

namespace quorin {

namespace {

int ClampMultiplier(int m) { return std::clamp(m, 1, MaxMultiplier); }

bool Busy(const TChartWindowState& w) { return w.busy == 1 || w.busy == 2; }

bool HoldsSeries(const TChart& pane) { return !pane.Series.empty(); }

}  // namespace

// ---- displayed quotes ----

void adaptprice(TChartWindowState& w, int multiplier) {
  const int m = ClampMultiplier(multiplier);
  const int L = w.StoredLast();
  TOHLCData& shown = w.displayed;
  ClearOHLCData(shown);
  shown.Key = w.stored.Key;
  w.aggregationdone = 1;

  // Finds the end of the oldest group so that the newest one ends exactly at L. With L = 10 and m
  // = 3 the fraction of 8/3 times 3 rounds to 2 and e starts at 4: groups end at 4, 7 and 10, and
  // bars 0 and 1 are left out.
  const double groups = static_cast<double>(L - (m - 1)) / m;
  const double q = std::trunc(groups);
  int e = static_cast<int>(std::nearbyint((groups - q) * m)) + (m - 1);

  auto& map = w.stored.BarMap;
  map.assign(OHLCPoints, 0);
  int d = -1;
  bool valid = true;
  // The first bar that is not valid ends the build, as does a full set of points. With L = -1, e
  // starts at m - 1, so nothing is built and Last becomes -1.
  while (e <= L && valid && d < OHLCMaxIndex) {
    TPriceBar bar{};
    try {
      AggregateBars(w.stored, std::min(L, e), m, bar, w.fullbar != 0);
      valid = bar.Valid == 1;
    } catch (const std::exception&) {
      // The group keeps its place as a valid point with what the bar holds.
      bar.Valid = 1;
    }
    if (valid) {
      ++d;
      shown.Open[d] = bar.Open;
      shown.High[d] = bar.High;
      shown.Low[d] = bar.Low;
      shown.Close[d] = bar.Close;
      shown.Volume[d] = static_cast<float>(bar.Volume);
      shown.Dates[d] = bar.Date;
      shown.Valid[d] = 1;
      // The group's first stored bar: 2, 5 and 8 in the example above. It can be negative when
      // fewer than m bars are stored (L = 1, m = 3 gives -1), which adapttime clamps to 0.
      map[static_cast<std::size_t>(d)] = e - m + 1;
    }
    e += m;
  }
  shown.Last = d;
}

// BarMap must come from an adaptprice run with the multiplier now in groups, since the map gives a
// group's start and the multiplier its length. The next call overwrites the result.
const float* adapttime(TChartWindowState& w, const float* v) {
  const int m = ClampMultiplier(w.groups.multiplier);
  const double share = (100.0 / m) / 100;
  auto& out = w.adapttimeout;
  std::fill(out.begin(), out.end(), 0.0f);
  const int D = w.DisplayedLast();
  for (int d = 0; d <= D; ++d) {
    const int r = std::clamp(w.stored.BarMap[static_cast<std::size_t>(d)], 0, OHLCMaxIndex);
    double acc = v[r];
    const int end = std::min(r + m - 1, OHLCMaxIndex);
    // With m = 2, values 10 and 20 give 0.5 * 10 + 0.5 * 20 = 15. With m = 1 the value passes
    // unchanged.
    for (int j = r + 1; j <= end; ++j) acc = (1 - share) * acc + share * v[j];
    out[static_cast<std::size_t>(d)] = static_cast<float>(acc);
  }
  return out.data();
}

// ---- the view ----

void VisibleWindow(TChartWindowState& w, bool withDates) {
  // Without dates the function returns with this still off; ChartRedraw turns it on again at its
  // end.
  w.scroll.ChangeAttached = false;
  const int D = w.DisplayedLast();
  if (D < w.zoom && D > 0) w.zoom = D;
  const int P = w.scroll.Position;
  // Position is the right edge: 100 with zoom 40 shows 60 to 100. Position 20 shows 0 to 40,
  // because the last point is then taken from F + zoom.
  const int F = std::max(P - w.zoom, 0);
  if (F >= P) w.scroll.SetPosition(F + 1);
  const int last = std::max(w.scroll.Position, F + w.zoom);
  w.firstshown = F;
  w.lastshown = last;
  for (auto& pane : w.panes) {
    pane->FirstVisible = std::max(F - 1, 0);
    pane->LastVisible = last;
  }
  if (!withDates) return;
  for (auto& pane : w.panes) {
    if (!HoldsSeries(*pane)) continue;
    pane->Dates = w.displayed.Dates.get();
    pane->Font = &ChartFont;
    pane->Redraw();
  }
  w.scroll.ChangeAttached = true;
}

void ChartRedraw(TChartWindowState& w) {
  if (w.busy == 1) return;
  ++w.redrawcount;
  w.scroll.ChangeAttached = false;
  // Must be read before SetMax: a bar that had no range yet starts at the newest point.
  const bool wasEmpty = w.scroll.Max == 0;
  const int D = w.DisplayedLast();
  w.scroll.SetMin(0);
  w.scroll.SetPosition(std::min(w.scroll.Position, std::max(D, 0)));
  w.scroll.SetMax(std::max(D, 0));
  // The lowest position is the one whose view begins at point 0: zoom 40 gives 40 with Max 200,
  // but 9 with Max 10, as it stays below Max.
  w.scroll.SetMin(std::max(std::min(w.zoom, w.scroll.Max - 1), 0));
  if (wasEmpty) w.scroll.SetPosition(w.scroll.Max);

  if (w.DisplayedLast() < 1) adaptprice(w, w.groups.multiplier);
  FitValueAxisWidth(w);
  // This pass only sets the visible range, ahead of the scales; the second one follows a possible
  // rebuild and repaints.
  VisibleWindow(w, false);
  for (auto& pane : w.panes) {
    if (!pane->Visible || !HoldsSeries(*pane)) continue;
    pane->ComputeScales();
  }
  if (!w.aggregationdone) adaptprice(w, w.groups.multiplier);
  VisibleWindow(w, true);
  FillVolumePerPrice(w);
  if (w.LayoutBottomBar) w.LayoutBottomBar();
  w.scroll.ChangeAttached = true;
}

void ChartZoom(TChartWindowState& w, int step) {
  if (Busy(w)) return;
  const int D = w.DisplayedLast();
  const int largest = std::min(ChartMaxShown, D - 1);
  if (w.StoredLast() > 0) {
    if (step > 0) w.zoom = std::min(w.zoom + step, largest);
    else if (step < 0) w.zoom = w.zoom + step;
    // MinZoom wins over the cap above when there are few points; VisibleWindow then cuts the zoom
    // to the last displayed index.
    w.zoom = std::max(std::min(ChartMaxShown, w.zoom), MinZoom);
    ChartRedraw(w);
  }
  if (w.RightOnly) {
    w.scroll.SetPosition(w.scroll.Max);
    w.scroll.Enabled = false;
  }
}

void tus(TChartWindowState& w, int n) {
  // The cap is the stored last index: a multiplier may grow up to the bars there are, whatever
  // the current multiplier makes of them. Without two stored bars there is nothing to cap
  // against, and the user's multiplier stays as it is.
  const int L = w.StoredLast();
  const int m = L >= 1 ? std::min(ClampMultiplier(n), L) : ClampMultiplier(w.groups.multiplier);
  w.groups.SetTimeframe(w.groups.timeframe, m);
  w.skipscroll = 1;
  ChartRedraw(w);

  // The edges of the view before the change; an edge left of the first point is that point.
  const int Dnow = w.DisplayedLast();
  const auto DateAt = [&](int i) { return w.displayed.Dates[static_cast<std::size_t>(std::clamp(i, 0, std::max(Dnow, 0)))]; };
  const double leftDate = DateAt(w.scroll.Position - w.zoom);
  const double rightDate = DateAt(w.scroll.Position);

  // The edge dates had to be read before this call, which overwrites the displayed dates.
  adaptprice(w, m);
  w.scroll.SetMin(0);
  w.scroll.SetMax(std::max(w.DisplayedLast(), 0));
  w.scroll.SetMin(std::max(std::min(w.zoom, w.scroll.Max - 1), 0));

  const int right = std::max(FindNearestDate(w.displayed, rightDate), 0);
  const int left = std::max(FindNearestDate(w.displayed, leftDate), 0);
  w.zoom = std::max(right - left, 1);
  // The minimum follows the new zoom first: held at the old one it would push the right edge
  // off its date whenever the view shrinks to fewer points.
  w.scroll.SetMin(std::max(std::min(w.zoom, w.scroll.Max - 1), 0));
  w.scroll.SetPosition(right);

  grp_refresh(w, 1);
  ChartRedraw(w);
  ChartRedraw(w);
  if (w.UpdatePointCaption) w.UpdatePointCaption();
}

// ---- the data hint ----

namespace {

const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// "0.00"; an infinite change reads "INF" or "-INF" (a zero base), no number "NAN".
std::string TwoDecimals(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s(buf, r.ptr);
  // A tiny loss such as -0.004 rounds to a negative zero.
  if (s == "-0.00") s = "0.00";
  return s;
}

// Percent change: 55 against 50 gives 10. Zero against zero has no answer and yields NaN.
double ChangeOf(double now, double base) {
  if (base == 0) return now == 0 ? std::nan("") : (now > 0 ? HUGE_VAL : -HUGE_VAL);
  return now / base * 100 - 100;
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The right and bottom edges are outside, so a cleared rectangle contains no point.
bool Inside(const TRect& r, TPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

std::string DataHintText(const TChartWindowState& w, int i, double mouseValue) {
  const int D = w.DisplayedLast();
  // Point 0 has no previous close to compare with, so it gets no hint.
  if (i < 1 || i > D) return "";
  const TOHLCData& d = w.displayed;
  const double close = d.Close[i], prev = d.Close[i - 1], open = d.Open[i];
  TChartDateParts p = DecodeDateTime(d.Dates[i]);
  std::string date;
  if (p.Month >= 1 && p.Month <= 12 && p.DayOfWeek >= 1 && p.DayOfWeek <= 7)
    date = std::string(MonthNames[p.Month - 1]) + " " + std::to_string(p.Day) + ", " + DayNames[p.DayOfWeek - 1];
  if (w.groups.timeframe != DailyTimeframe) date += " - " + TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute);
  const std::string crlf = "\r\n";
  return date + crlf + "Close: " + PriceText(close) + " " + TwoDecimals(ChangeOf(close, prev)) + "%" + crlf +
         "High: " + PriceText(d.High[i]) + crlf + "Low: " + PriceText(d.Low[i]) + crlf + "Open: " + PriceText(open) +
         " " + TwoDecimals(ChangeOf(close, open)) + "% (O.Chg)" + crlf + "Mouse@" + PriceText(mouseValue);
}

void setinfo(TChartWindowState& w, int index, double mouseValue, TPoint mouse) {
  std::string text = DataHintText(w, index, mouseValue);
  if (text.empty()) return;
  // Only the size of this rectangle is used; the place comes from the mouse.
  TRect r = w.CalcHintRect ? w.CalcHintRect(text, 200) : TRect{0, 0, 200, 80};
  const int width = r.right - r.left, height = r.bottom - r.top;
  r = {mouse.x + 10, mouse.y, mouse.x + 10 + width, mouse.y + height};
  w.mouserect = {mouse.x - 5, mouse.y - 5, mouse.x + 5, mouse.y + 5};
  const bool showing = w.HintShowing && w.HintShowing();
  // hintrect is where the last hint was put, so a click on a hint still showing closes it and
  // clears the rectangle.
  if (showing && Inside(w.hintrect, mouse)) {
    if (w.ReleaseHint) w.ReleaseHint();
    w.hintrect = {};
    return;
  }
  w.hinttext = text;
  if (w.ActivateHint) w.ActivateHint(r, text);
  w.htimerEnabled = true;
  w.hintrect = r;
}

void HintMouseMove(TChartWindowState& w, TPoint mouse) {
  if (!ChartHideHint || Inside(w.mouserect, mouse)) return;
  // Runs on each move outside the rectangle, whether or not a hint is showing.
  if (w.ReleaseHint) w.ReleaseHint();
}

void ChartClick(TChartWindowState& w, TChart& pane, TMouseButton button, int index, int x, int y, TPoint mouse) {
  const int number = w.PaneNumber(&pane);
  if (number < 0) return;
  const bool series = HoldsSeries(pane);
  const bool overAxis = x >= pane.RightEdge();
  // With a series, a left click over the axis and a right click in the plot do nothing. A pane
  // without one opens the popup for any button anywhere.
  if (series && button == TMouseButton::mbLeft && !overAxis) {
    setinfo(w, index, pane.YToValue(pane.Scale, y), mouse);
  } else if (!series || (button == TMouseButton::mbRight && overAxis)) {
    if (w.AxisPopup) w.AxisPopup(number, mouse.x, mouse.y);
  }
}

// ---- handlers ----

void FormMouseWheelDown(TChartWindowState& w) {
  ChartZoom(w, 5);
  w.skipscroll = 1;
}

void FormMouseWheelUp(TChartWindowState& w) {
  if (w.skipscroll) {
    w.skipscroll = 0;
    return;
  }
  ChartZoom(w, -5);
}

void scrollChange(TChartWindowState& w) {
  if (!w.scroll.ChangeAttached) return;
  if (w.RightOnly) {
    w.scroll.Enabled = false;
    return;
  }
  // One-shot flag shared with tus and the wheel handlers: it swallows a single change and is then
  // cleared.
  if (w.skipscroll) {
    w.skipscroll = 0;
    return;
  }
  ChartRedraw(w);
}

void ZoomInMouseDown(TChartWindowState& w) {
  w.ZoomErStep = -1;
  w.ZoomErEnabled = true;
}

void ZoomOutMouseDown(TChartWindowState& w) {
  w.ZoomErStep = 1;
  w.ZoomErEnabled = true;
}

void ZoomInMouseUp(TChartWindowState& w) { w.ZoomErEnabled = false; }

void ZoomErTimer(TChartWindowState& w) {
  if (w.ZoomErEnabled) ChartZoom(w, w.ZoomErStep);
}

void RightOnlyClick(TChartWindowState& w) {
  // Expects RightOnly to hold the new state already.
  w.scroll.Enabled = !w.RightOnly;
  if (w.RightOnly) EndRightClick(w);
}

void EndRightClick(TChartWindowState& w) {
  w.scroll.SetPosition(w.scroll.Max);
  ChartRedraw(w);
}

void EndLeftClick(TChartWindowState& w) {
  // At Min the view begins at the oldest displayed point.
  w.scroll.SetPosition(w.scroll.Min);
  ChartRedraw(w);
}

void htimerTimer(TChartWindowState& w) {
  // Works as a one-shot: setinfo arms the timer again for the next hint.
  w.htimerEnabled = false;
  if (w.busy != 2 && w.ReleaseHint) w.ReleaseHint();
}

}  // namespace quorin
