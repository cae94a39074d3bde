/*
 * Lays out a pie's slices as angles clockwise from 12 o'clock, paints them and finds the slice
 * under a mouse release. Draw turns each value into its share of the total and stores the centre,
 * the radius and the end angle of each slice; MouseUp reads these back, so it answers for the pie
 * as last drawn. Painting takes two passes over the slices, fills first, then dividing lines and
 * labels, so that no fill covers a line or a label.
 */
#include "charting/pieseries.h"

#include <cmath>
#include <numbers>

#include "charting/CPointRoutines.h"
#include "market_data/checkedmath.h"
#include "market_data/pricetext.h"

namespace quorin {

namespace {
constexpr double Pi = std::numbers::pi;
constexpr double Degree = Pi / 180;
// Five levels of halving give 1 + 2 + 4 + 8 + 16 = 31 triangles, so the edge of an arc is made of
// 32 chords.
constexpr int ArcDepth = 5;
}  // namespace

TPieSeries::TPieSeries() {
  Centred = true;
  AutoColour = true;
  RadiusPercent = 95;
  Clear();
  PenWidth = 2;
}

TPieSeries::~TPieSeries() { Clear(); }

void TPieSeries::GetMinMax(TSeriesRange& r) {
  r.Min = r.Max = 0;
  r.MinIndex = r.MaxIndex = 0;
}

void TPieSeries::Clear() {
  TChartSeries::Clear();
  SelectedSlice = -1;
  Slices.clear();
  SliceCount = 0;
  added_ = 0;
}

void TPieSeries::AddSlice(const TPieSlice& slice) {
  TPieSlice copy = slice;
  ++added_;
  // Counts the slices added since the last Clear: the seventh gets palette entry 0 again. The
  // colour passed in survives only with AutoColour off.
  if (AutoColour) copy.Colour = PiePalette[(added_ - 1) % 6];
  Slices.push_back(copy);
  SliceCount = static_cast<int>(Slices.size());
}

// The index is not checked; Draw compares it with each slice, so one out of range hatches nothing.
// OnSliceClick is not called.
void TPieSeries::SelectSlice(int index) {
  SelectedSlice = index;
  if (Chart) Chart->Invalidate();
}

TPoint TPieSeries::CirclePoint(double angle, double radius) const {
  // y grows downwards, hence the minus: angle 0 lies straight above the centre, Pi / 2 to its
  // right.
  return {CentreX + PixelRound(radius * std::sin(angle)), CentreY - PixelRound(radius * std::cos(angle))};
}

// The arc between the circle points at two angles: the triangle to the point at the middle
// angle, then both halves. Working by angles keeps a half-pie arc, whose ends lie opposite
// each other, on its own side.
void TPieSeries::FillArc(Surface& s, double from, double to, int depth) {
  if (depth <= 0) return;
  double mid = (from + to) / 2;
  s.Polygon({CirclePoint(from), CirclePoint(mid), CirclePoint(to)});
  FillArc(s, from, mid, depth - 1);
  FillArc(s, mid, to, depth - 1);
}

std::string TPieSeries::LabelText(const TPieSlice& slice) const {
  std::string t = slice.Name;
  if (ShowValues) {
    if (!t.empty()) t += ": ";
    t += FormatPrice(false, true, slice.Value);
  }
  return t;
}

void TPieSeries::Draw() {
  if (!Chart || !Chart->Surface_) return;
  Surface& s = *Chart->Surface_;
  int w = Chart->Width, h = Chart->Height;
  // The radius follows the shorter side: a 400 x 200 chart at 95 percent gives 95.
  Radius = PixelRound(std::min(w, h) / 2.0 * RadiusPercent / 100);
  if (Centred) {
    CentreX = PixelRound(w / 2.0);
    CentreY = PixelRound(h / 2.0);
  } else {
    CentreX = Chart->XOfIndex(PixelRound(CentreIndex));
    CentreY = Chart->ValueToY(Scale, CentreValue);
  }
  const TPoint centre{CentreX, CentreY};
  double total = 0;
  for (auto& sl : Slices) total += sl.Value;

  for (int pass = 1; pass <= 2; ++pass) {
    double running = 0;
    for (int k = 0; k < static_cast<int>(Slices.size()); ++k) {
      TPieSlice& sl = Slices[static_cast<std::size_t>(k)];
      if (sl.Value == 0) {
        // Keeps the hit test's slice numbering: an empty slice ends where it starts.
        sl.EndAngle = static_cast<float>(running);
        continue;
      }
      double fraction = CheckedDiv(static_cast<double>(sl.Value), total);
      double a0 = running, a1 = a0 + fraction * 2 * Pi;
      running = a1;
      bool whole = fraction == 1;
      // One triangle to the centre cannot fill more than half a turn. Such a slice first gets two
      // quarter turns, and a marks where the rest begins: 75 percent from angle 0 gives quarters
      // up to Pi, then a last piece from Pi to 1.5 Pi.
      bool large = a1 - a0 > Pi;
      double a = large ? a0 + Pi : a0;
      TPoint p3 = CirclePoint(a), p4 = CirclePoint(a1);
      if (pass == 1) {
        // Without a pen the triangles of a slice join with no outlines between them.
        s.SetPen(psClear, 0, sl.Colour);
        if (k == SelectedSlice) s.SetBrush(bsHatched, hsFDiagonal, sl.Colour);
        else s.SetBrush(bsSolid, 0, sl.Colour);
        if (whole) {
          s.Ellipse(CentreX - Radius, CentreY - Radius, CentreX + Radius, CentreY + Radius);
        } else {
          if (large) {
            TPoint p1 = CirclePoint(a0), p2 = CirclePoint(a0 + Pi / 2);
            s.Polygon({p1, centre, p2});
            s.Polygon({p3, centre, p2});
            FillArc(s, a0, a0 + Pi / 2, ArcDepth);
            FillArc(s, a0 + Pi / 2, a0 + Pi, ArcDepth);
          }
          s.Polygon({p3, centre, p4});
          FillArc(s, a, a1, ArcDepth);
        }
        sl.EndAngle = static_cast<float>(a1);
        continue;
      }
      if (Highlight) s.SetPen(psDot, 1, Colour);
      else s.SetPen(PenStyle, PenWidth, Colour);
      if (!whole) {
        s.MoveTo(CentreX, CentreY);
        s.LineTo(p4.x, p4.y);
      }
      double m = (a0 + a1) / 2;
      // Near the bottom and the top, labels of neighbouring slices would sit side by side at the
      // same height, so they move off the middle angle: a slice from 150 to 210 degrees is
      // labelled at 190, one from 0 to 30 at 10.
      if (m > 150 * Degree && m < 210 * Degree) m = 2.0 / 3 * a1 + 1.0 / 3 * a;
      if (m < 30 * Degree || m > 330 * Degree) m = 1.0 / 3 * a1 + 2.0 / 3 * a;
      TPoint at = CirclePoint(m, Radius / 4.0);
      s.SetTextBackground(sl.Colour);
      s.TextOut(at.x, at.y, LabelText(sl));
    }
  }
  if (Highlight) s.SetPen(psDot, 1, Colour);
  else s.SetPen(PenStyle, PenWidth, Colour);
  // The hollow brush keeps the rim from painting over slices and labels.
  s.SetBrush(bsClear, 0, Colour);
  s.Ellipse(CentreX - Radius, CentreY - Radius, CentreX + Radius, CentreY + Radius);
}

bool TPieSeries::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  int old = SelectedSlice;
  SelectedSlice = -1;
  bool hit = false;
  int found = -1;
  // The same half-open square that Draw gives the ellipse. Before the first draw Radius is 0 and
  // no point is inside.
  bool inside = x >= CentreX - Radius && x < CentreX + Radius && y >= CentreY - Radius && y < CentreY + Radius;
  if (inside) {
    TPoint d = PointSub({x, y}, {CentreX, CentreY});
    if (PointLength(d) > Radius) {
      if (OnSliceClick && Chart) OnSliceClick(*Chart, button, shift, x, y, -1);
    } else {
      hit = true;
      double g = PointAngle(d, {0, -1});
      // Left of the centre the angle is taken from a full turn: 9 o'clock measures Pi / 2 and
      // becomes 1.5 Pi.
      if (d.x < 0) g = 2 * Pi - g;
      // The first end angle at or past g decides: with ends at Pi / 2 and 2 Pi, 6 o'clock gives
      // slice 1. With no slices found stays -1, yet the release still counts as a hit.
      for (int k = 0; k < SliceCount; ++k)
        if (static_cast<double>(Slices[static_cast<std::size_t>(k)].EndAngle) >= g) {
          found = k;
          break;
        }
      // Rounding can leave the last end angle a hair short of a full turn.
      if (found == -1) found = SliceCount - 1;
    }
  }
  if (found != old && button == TMouseButton::mbLeft) {
    SelectedSlice = found;
    if (Chart) Chart->Invalidate();
  }
  if (hit && OnSliceClick && Chart) OnSliceClick(*Chart, button, shift, x, y, found);
  return hit;
}

}  // namespace quorin
