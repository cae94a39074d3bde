/*
 * Finds the value range of each kind of series over the chart's visible points and draws it into
 * the chart's surface. A series must be attached to a chart first; the range is gathered into a
 * TSeriesRange that a call only extends, and Draw turns values into pixels through the series' own
 * Scale. Drawing returns at once when the chart has no surface. In line and point series a zero
 * can mean "no value", while bars treat it as an ordinary value.
 */
#include "charting/chartseries.h"

#include <algorithm>
#include <cstring>

#include "market_data/checkedmath.h"

namespace quorin {

// ---- TChartSeries ----

TChartSeries::TChartSeries() {
  TChart::ResetScale(Scale);
  Scale.Chart = nullptr;
  Scale.Log = false;
}

void TChartSeries::Clear() {
  LastPoint = 0;
  Highlight = false;
}

// The chart takes ownership through its Series list, so the object must not be deleted elsewhere.
// SeriesCount has to follow the size of the list, and the scale is copied, not shared.
void TChartSeries::AddToChart(TChart& chart) {
  Chart = &chart;
  chart.Series.emplace_back(this);
  chart.SeriesCount = static_cast<int>(chart.Series.size());
  Scale = chart.Scale;
}

void TChartSeries::RemoveFromChart() {
  if (Chart) Chart->RemoveSeries(this);
}

void TChartSeries::SetValue(int index, double value) {
  // An index outside the array is ignored. LastPoint does not move, so the caller sets it for new
  // points to be drawn.
  if (Values && index >= 0 && index <= MaxPointIndex) Values[index] = static_cast<float>(value);
}

// Finds where the leading zeros end: 0, 0, 5, 0 with LastPoint 3 gives 2. When all are zero it
// gives the last point, so a range from there still holds one point.
int TChartSeries::FirstNonZero() const {
  if (LastPoint < 0) return 0;
  int last = std::min(LastPoint, MaxPointIndex);
  if (!Values) return last;
  for (int i = 0; i < last; ++i)
    if (Values[i] != 0) return i;
  return last;
}

float TChartSeries::ValueAt(int i) const {
  if (!Values || i < 0 || i > MaxPointIndex) return 0;
  return Values[i];
}

// Needs an attached chart. A view of -3 to 120 on a series with LastPoint 99 gives 0 to 99; a view
// beyond the data gives lo > hi, and the callers' loops then do not run.
void TChartSeries::VisibleSpan(int& lo, int& hi) const {
  lo = std::max(Chart->FirstVisible, 0);
  hi = std::min({Chart->LastVisible, LastPoint, MaxPointIndex});
}

void TChartSeries::SelectLinePen(Surface& s) const {
  if (Highlight) s.SetPen(psDot, 1, Colour);
  else s.SetPen(PenStyle, PenWidth, Colour);
}

void TChartSeries::DrawLimits() {
  if (!ShowLimits || !Chart || !Chart->Surface_) return;
  Surface& s = *Chart->Surface_;
  s.SetPen(psSolid, 2, LimitColour);
  int w = Chart->PlotWidth();
  int yu = Y(UpperLimit), yl = Y(LowerLimit);
  s.MoveTo(0, yu);
  s.LineTo(w, yu);
  s.MoveTo(0, yl);
  s.LineTo(w, yl);
}

// ---- TValueSeries ----

TValueSeries::TValueSeries() : storage_(new float[PointCapacity]) {
  Values = storage_.get();
  // In a constructor the call reaches this class's Clear, not an override of a derived class; it
  // zeroes the new array.
  Clear();
}

TValueSeries::~TValueSeries() { Values = nullptr; }

void TValueSeries::Clear() {
  TChartSeries::Clear();
  std::fill(Values, Values + PointCapacity, 0.0f);
}

// Widens the given range instead of starting a new one, so one range can pass through several
// series.
void TValueSeries::GetMinMax(TSeriesRange& r) {
  if (Chart) {
    int lo, hi;
    VisibleSpan(lo, hi);
    // Leading zeros are left out, as they would pull the minimum of a price line down to 0.
    lo = std::max(lo, FirstNonZero());
    for (int i = lo; i <= hi; ++i) {
      double v = Values[i];
      if (v > r.Max) {
        r.Max = v;
        r.MaxIndex = i;
      }
      if (v < r.Min) {
        r.Min = v;
        r.MinIndex = i;
      }
    }
  }
  // The limit lines have to fit in the pane as well. The indexes stay, since a limit belongs to no
  // point.
  if (ShowLimits) {
    if (UpperLimit > r.Max) r.Max = UpperLimit;
    if (LowerLimit < r.Min) r.Min = LowerLimit;
  }
  // The start value is still there, so nothing was found; 0 replaces it to keep the scale from
  // running to 1e10.
  if (r.Max == -1e10) {
    r.Max = 0;
    r.MaxIndex = 0;
  }
  if (r.Min == 1e10) {
    r.Min = 0;
    r.MinIndex = 0;
  }
}

// ---- TFastLineSeries ----

void TFastLineSeries::Draw() {
  if (!Chart || !Chart->Surface_) return;
  Surface& s = *Chart->Surface_;
  SelectLinePen(s);
  int lo, hi;
  VisibleSpan(lo, hi);
  lo = std::max(lo, FirstNonZero());
  for (int i = lo; i <= hi; ++i) {
    int x = Chart->XOfIndex(i), y = Y(Values[i]);
    // The first point only places the pen. MoveTo after each LineTo makes the next segment start
    // exactly at this point.
    if (i > lo) s.LineTo(x, y);
    s.MoveTo(x, y);
  }
}

// ---- TBarSeries ----

void TBarSeries::GetMinMax(TSeriesRange& r) {
  TValueSeries::GetMinMax(r);
  if (r.Max > 0 && r.Min > 0) r.Min = 0;
  if (r.Max < 0 && r.Min < 0) r.Max = 0;
}

void TBarSeries::DrawBar(Surface& s, int i) {
  int x = Chart->XOfIndex(i);
  s.MoveTo(x, Y(0));
  s.LineTo(x, Y(Values[i]));
}

void TBarSeries::Draw() {
  if (!Chart || !Chart->Surface_) return;
  Surface& s = *Chart->Surface_;
  SelectLinePen(s);
  int lo, hi;
  VisibleSpan(lo, hi);
  for (int i = lo; i <= hi; ++i) DrawBar(s, i);
}

// ---- TVolumeSeries ----

void TVolumeSeries::Draw() {
  // Without the price bars the direction of a bar is unknown: nothing is drawn.
  if (!Chart || !Chart->Surface_ || !OpenRef || !CloseRef) return;
  Surface& s = *Chart->Surface_;
  int lo, hi;
  VisibleSpan(lo, hi);
  const TColor colours[3] = {Colour, UpColour, DownColour};
  // One pass for each colour sets the pen three times instead of once a bar: unchanged bars first,
  // then rising, then falling.
  for (int pass = 0; pass < 3; ++pass) {
    if (Highlight) s.SetPen(psDot, 1, Colour);
    else s.SetPen(PenStyle, PenWidth, colours[pass]);
    for (int i = lo; i <= hi; ++i) {
      float o = OpenRef[i], c = CloseRef[i];
      bool take = pass == 0 ? c == o : pass == 1 ? c > o : c < o;
      if (take) DrawBar(s, i);
    }
  }
}

// ---- THorizBarSeries ----

void THorizBarSeries::Draw() {
  // LastPoint is the divisor of the row height below, so it must be above 0.
  if (!Chart || !Chart->Surface_ || LastPoint <= 0) return;
  Surface& s = *Chart->Surface_;
  if (Highlight) s.SetBrush(bsHatched, hsVertical, Colour);
  else s.SetBrush(bsSolid, 0, Colour);
  s.SetPen(psSolid, 0, clBlack);
  int last = std::min(LastPoint, MaxPointIndex);
  int r = PixelRound(CheckedDiv(static_cast<double>(Chart->PlotHeight()), static_cast<double>(LastPoint)));
  int top = Chart->PlotTop(), left = Chart->LeftOffset(), width = Chart->PlotWidth();
  for (int k = 0; k <= last; ++k) {
    // Rows run from the last value at the top to the first at the bottom. A value is a percentage
    // of the plot width: 25 with left 10 and width 400 ends at 110.
    int right = PixelRound(left + width * static_cast<double>(Values[last - k]) / 100);
    s.Rectangle(left, top + r * k, right, top + r * k + r);
  }
}

// ---- TPointSeries ----

TPointSeries::TPointSeries() {
  Filled = false;
  BelowColour = AboveColour = 0;
  UpperRef = LowerRef = nullptr;
}

// A zero is a gap wherever it stands, not just at the start. With no points the range keeps its
// start values, unlike in TValueSeries.
void TPointSeries::GetMinMax(TSeriesRange& r) {
  if (!Chart) return;
  int lo, hi;
  VisibleSpan(lo, hi);
  for (int i = lo; i <= hi; ++i) {
    double v = Values[i];
    if (v == 0) continue;
    if (v > r.Max) {
      r.Max = v;
      r.MaxIndex = i;
    }
    if (v < r.Min) {
      r.Min = v;
      r.MinIndex = i;
    }
  }
}

void TPointSeries::Draw() {
  if (!Chart || !Chart->Surface_) return;
  Surface& s = *Chart->Surface_;
  int lo, hi;
  VisibleSpan(lo, hi);
  // Colour 0 counts as not set, so both colours and both reference arrays are needed before a
  // point is coloured by its band.
  bool bands = BelowColour && AboveColour && UpperRef && LowerRef;
  double d = PenWidth;
  for (int i = lo; i <= hi; ++i) {
    double v = Values[i];
    if (v == 0) continue;
    TColor c = Colour;
    if (bands) {
      // With references 30 and 70, 72 takes AboveColour, 25 takes BelowColour, and 70 itself keeps
      // Colour.
      if (v > UpperRef[i]) c = AboveColour;
      else if (v < LowerRef[i]) c = BelowColour;
    }
    if (Filled) s.SetBrush(bsSolid, 0, c);
    else s.SetBrush(bsClear, 0, c);
    if (Highlight) s.SetPen(psDash, 0, Colour);
    else s.SetPen(psSolid, 0, Filled ? Colour : c);
    double x = Chart->XOfIndex(i), y = Y(v);
    // PenWidth is the diameter here: 6 at x = 100 spans 97 to 103.
    s.Ellipse(PixelRound(x - d / 2), PixelRound(y - d / 2), PixelRound(x + d / 2), PixelRound(y + d / 2));
  }
}

// ---- TCandleSeries ----

void TCandleSeries::GetMinMax(TSeriesRange& r) {
  if (!Chart || !High || !Low) return;
  int lo, hi;
  VisibleSpan(lo, hi);
  for (int i = lo; i <= hi; ++i) {
    if (High[i] > r.Max) {
      r.Max = High[i];
      r.MaxIndex = i;
    }
    if (Low[i] < r.Min) {
      r.Min = Low[i];
      r.MinIndex = i;
    }
  }
}

void TCandleSeries::DrawCandle(Surface& s, int i) {
  int x = Chart->XOfIndex(i);
  // This is half the body's width: a spacing of 12 gives 4, so the body runs from x - 4 to x + 4.
  int w = PixelRound(Chart->PointSpacing() / 3.0);
  int hy = Y(High[i]), ly = Y(Low[i]);
  int top = Y(std::max(Open[i], Close[i])), bottom = Y(std::min(Open[i], Close[i]));
  s.FillRect({x - w, top, x + w, bottom});
  // At w = 1 or less an outline would cover the fill and hide the colour, so the body stays plain.
  if (2 * w > 2) s.Rectangle(x - w, top, x + w, bottom);
  // The wicks start at the edges of the body and do not cross it.
  s.MoveTo(x, top);
  s.LineTo(x, hy);
  s.MoveTo(x, bottom);
  s.LineTo(x, ly);
}

void TCandleSeries::DrawBar(Surface& s, int i) {
  int x = Chart->XOfIndex(i);
  int w = PixelRound(Chart->PointSpacing() / 3.0);
  int hy = Y(High[i]), ly = Y(Low[i]);
  int top = Y(std::max(Open[i], Close[i])), bottom = Y(std::min(Open[i], Close[i]));
  bool rising = Close[i] > Open[i];
  s.MoveTo(x, hy);
  s.LineTo(x, ly);
  s.MoveTo(x, top);
  // The open is the left tick and the close the right one. A rising bar closes at its top, so the
  // top tick points right; otherwise the top is the open and points left.
  s.LineTo(rising ? x + w : x - w, top);
  s.MoveTo(x, bottom);
  s.LineTo(rising ? x - w : x + w, bottom);
}

void TCandleSeries::Draw() {
  if (!Chart || !Chart->Surface_ || !HasArrays()) return;
  Surface& s = *Chart->Surface_;
  int lo, hi;
  VisibleSpan(lo, hi);
  if (Candles) {
    // Pen and brush are set once for each group of candles, which is why rising and falling ones
    // are drawn in separate loops.
    s.SetPen(psSolid, 0, Colour);
    s.SetBrush(bsSolid, 0, UpColour);
    for (int i = lo; i <= hi; ++i)
      if (Close[i] > Open[i]) DrawCandle(s, i);
    s.SetBrush(bsSolid, 0, DownColour);
    for (int i = lo; i <= hi; ++i)
      if (Close[i] < Open[i]) DrawCandle(s, i);
    // An unchanged candle has a body without height, so it is drawn as a bar with the outline pen.
    for (int i = lo; i <= hi; ++i)
      if (Close[i] == Open[i]) DrawBar(s, i);
    return;
  }
  s.SetPen(psSolid, 0, UpColour);
  for (int i = lo; i <= hi; ++i)
    if (Close[i] > Open[i]) DrawBar(s, i);
  s.SetPen(psSolid, 0, DownColour);
  for (int i = lo; i <= hi; ++i)
    if (Close[i] < Open[i]) DrawBar(s, i);
  // A bar without change has no direction; it is drawn in the outline colour, as candles do.
  s.SetPen(psSolid, 0, Colour);
  for (int i = lo; i <= hi; ++i)
    if (Close[i] == Open[i]) DrawBar(s, i);
}

}  // namespace quorin
