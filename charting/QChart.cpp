/*
 * Paints a chart pane and converts between data and pixels for its series, tools and axes. A paint
 * passes from Redraw or RedrawInto to PaintInto, which draws tools, date axis, value axis and
 * series in that order on the surface held in Surface_. PaintInto does not call ComputeScales, so
 * scales have to be brought up to date before painting when the data or the visible range changes.
 * The date axis sets BottomAxisHeight, which PlotBottom and so every value-to-pixel conversion
 * after it reads. Clicks are resolved against the label rectangles that the value axis stored
 * during painting.
 */
#include "charting/QChart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "charting/chartseries.h"
#include "charting/drawings.h"
#include "charting/pieseries.h"
#include "market_data/checkedmath.h"
#include "market_data/markettime.h"

namespace quorin {

namespace {

// The empty scale is inverted on purpose: the first real value is above this maximum and below the
// minimum, so it replaces both, and a scale nobody filled stays inverted and is seen as empty by
// IsEmpty.
constexpr double EmptyScaleMax = -1e100;
constexpr double EmptyScaleMin = 1e100;

// Shortest text of a double in plain decimals; -0 reads as "0".
std::string PlainText(double v) {
  if (v == 0) return "0";
  // Fixed notation of a very large or very small double runs to more than 300 characters, so a
  // short buffer would make to_chars fail and the text read "0".
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

// Restores "no surface" however the paint ends.
struct SurfaceScope {
  TChart& chart;
  SurfaceScope(TChart& c, Surface& s) : chart(c) { chart.Surface_ = &s; }
  ~SurfaceScope() { chart.Surface_ = nullptr; }
};

}  // namespace

int PixelRound(double v) { return CheckedRound<std::int32_t>(v); }
int PixelTrunc(double v) { return CheckedTrunc<std::int32_t>(v); }
double RoundTo4(double v) { return std::nearbyint(v * 10000.0) / 10000.0; }

// Picks 5 or 10 times the power of ten at or below the raw step, whichever is nearer. A range of 0
// to 800 with 10 steps wanted has raw 80 and power 10; 100 is nearer than 50, so the step is 100
// with 2 subintervals. A raw step of 12 gives 50 with 5 subintervals, hence fewer labels than
// wanted. The larger step is refused when one such step would not fit inside the range.
TNiceStep NiceStep(const TChartScale& scale, int wanted) {
  double raw = CheckedDiv(scale.Max - scale.Min, static_cast<double>(wanted));
  if (raw <= 0) throw EMathError("Invalid floating point operation");
  double e = std::floor(std::log10(raw));
  double b = CheckedFinite(std::pow(10.0, e));
  TNiceStep r{5 * b, 5};
  if (std::fabs(5 * b - raw) > std::fabs(10 * b - raw) && 10 * b + scale.Min < scale.Max) r = {10 * b, 2};
  return r;
}

// Both comparisons are strict and work on the magnitude, so negative values are shortened too.
// With a threshold of 100, 100000 stays in full, 150400 without decimals becomes "150T", 50000000
// is still "50000T" and 250000000 becomes "250M".
std::string AxisValueText(double threshold, bool decimals, double v) {
  auto text = [decimals](double x) {
    return decimals ? PlainText(std::nearbyint(x * 100.0) / 100.0) : PlainText(std::nearbyint(x));
  };
  if (std::fabs(v) / 1000 > threshold) {
    if (std::fabs(v) / 1000000 > threshold) return text(v / 1000000) + "M";
    return text(v / 1000) + "T";
  }
  return text(v);
}

TChartDateParts DecodeDateTime(double dt) {
  TChartDateParts p;
  // Values that are not finite or lie outside this range return the default parts and do not reach
  // the date decoding.
  if (!std::isfinite(dt) || std::fabs(dt) > 2958465) return p;
  TDateParts d = DecodeDate(dt);
  TTimeParts t = DecodeTime(dt);
  p.Year = d.Year;
  p.Month = d.Month;
  p.Day = d.Day;
  p.Hour = t.Hour;
  p.Minute = t.Minute;
  p.DayOfWeek = DayOfWeek(dt);
  return p;
}

std::string MonthText(int year, int month) {
  static const char* const names[] = {"", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // January is labelled with its year, since that is where a new year begins on the axis; a month
  // number outside 1..12 gives the year as well, which keeps the array index in range.
  if (month <= 1 || month > 12) return std::to_string(year);
  return names[month - 1];
}

std::string WeekdayText(int dayOfWeek) {
  static const char* const names[] = {"SU", "MO", "TU", "WD", "TH", "FR", "ST"};
  // Days count from 1 for Sunday to 7 for Saturday; another number gives an empty text instead of
  // an index outside the array.
  if (dayOfWeek < 1 || dayOfWeek > 7) return "";
  return names[dayOfWeek - 1];
}

// ---------------------------------------------------------------------------------------

TChart::TChart() { Scale.Chart = this; }

TChart::~TChart() = default;

void TChart::Paint() {
  // PaintEnabled holds back Paint alone; a direct call of Redraw or RedrawInto ignores it.
  if (PaintEnabled) Redraw();
}

void TChart::Invalidate() {
  if (OnInvalidate) OnInvalidate();
}

void TChart::Redraw() {
  if (Surface_ || !Visible || !SurfaceFactory) return;
  // Declared before the scope guard and therefore destroyed after it, so Surface_ is null again
  // before the surface goes away.
  std::unique_ptr<Surface> surface = SurfaceFactory(Width, Height);
  if (!surface) return;
  // The surface stays in place while it is shown, so a repaint asked for meanwhile returns.
  SurfaceScope scope(*this, *surface);
  PaintInto(*surface);
  if (OnPresent) OnPresent(*surface);
}

// Paints on a surface the caller owns, so neither SurfaceFactory nor OnPresent takes part; the
// check of Surface_ still refuses a nested paint.
void TChart::RedrawInto(Surface& s) {
  if (Surface_ || !Visible) return;
  SurfaceScope scope(*this, s);
  PaintInto(s);
}

void TChart::PaintInto(Surface& s) {
  s.Clear(clWhite);
  bool empty = IsEmpty();
  try {
    // Tools come first and so lie beneath the axes and the series. The date axis must precede the
    // value axis, because it settles the height of the plot that the value axis measures.
    if (!empty)
      for (auto& t : Tools) t->Draw();
    DrawDateAxis(s);
    if (!empty) DrawValueAxis(s);
  } catch (const std::exception&) {
    // The pane keeps what was drawn up to the error.
  }
  // The series have a try block of their own, so an error in a tool or an axis does not keep them
  // from being drawn.
  try {
    DrawSeries(s, empty);
  } catch (const std::exception&) {
  }
}

// Series of group 0 are drawn at once in list order and end up below all numbered groups; a series
// with a negative group is not drawn. On an empty chart a centred pie is the one kind that still
// appears, as it needs no value scale.
void TChart::DrawSeries(Surface&, bool empty) {
  auto drawOne = [&](TChartSeries& series) {
    if (!empty) {
      series.Draw();
      series.DrawLimits();
    } else if (auto* pie = dynamic_cast<TPieSeries*>(&series); pie && pie->Centred) {
      pie->Draw();
    }
  };
  std::vector<int> groups;
  for (auto& series : Series) {
    if (series->AxisGroup == 0) drawOne(*series);
    else if (series->AxisGroup > 0) groups.push_back(series->AxisGroup);
  }
  // From the highest group down, so that group 1 lies on top; only the groups in use are
  // walked, whatever numbers the owner gave them.
  std::sort(groups.begin(), groups.end(), std::greater<int>());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  for (int g : groups)
    for (auto& series : Series)
      if (series->AxisGroup == g) drawOne(*series);
}

bool TChart::IsEmpty() const {
  // A scale left inverted or infinite by series without data counts as no scale, as does a
  // zero range.
  bool scaleOk = std::isfinite(Scale.Max) && std::isfinite(Scale.Min) && Scale.Max > Scale.Min;
  // A single visible point counts as empty too. The test for a null Font is what lets
  // DrawValueAxis dereference it unchecked.
  return FirstVisible == LastVisible || !scaleOk || Font == nullptr || !Visible;
}

void TChart::ResetScale(TChartScale& scale) {
  scale.Max = EmptyScaleMax;
  scale.Min = EmptyScaleMin;
}

// Series of one numbered group share a scale, while each series of group 0 keeps its own range.
// Two members of group 1 ranging over 10..20 and 15..40 both end with 10..40. Without any series
// the previous scales stay as they are.
void TChart::ComputeScales() {
  if (Series.empty()) return;
  for (auto& s : Series) ResetScale(s->Scale);
  MainGroup = 0;
  // The smallest non-zero group number becomes the main group; it stays 0 when no series has a
  // group.
  for (auto& s : Series)
    if (s->AxisGroup != 0 && (MainGroup == 0 || s->AxisGroup < MainGroup)) MainGroup = s->AxisGroup;
  ResetScale(Scale);
  for (auto& s : Series) {
    TSeriesRange r;
    s->GetMinMax(r);
    if (s->AxisGroup == 0) {
      s->Scale.Max = r.Max;
      s->Scale.Min = r.Min;
      continue;
    }
    // The range is widened in every member of the group, including those already visited, so all
    // of them hold the same limits once the outer loop ends.
    for (auto& o : Series) {
      if (o->AxisGroup != s->AxisGroup) continue;
      if (r.Max > o->Scale.Max) o->Scale.Max = r.Max;
      if (r.Min < o->Scale.Min) o->Scale.Min = r.Min;
    }
  }
  for (auto& s : Series)
    if (s->AxisGroup == MainGroup) {
      // The value axis takes its scale from the first series of the main group, or from the first
      // series of group 0 when there are no groups. The whole scale is copied, with its Log
      // setting.
      Scale = s->Scale;
      break;
    }
}

// Erasing the entry gives up the chart's hold on the series, so the pointer must not be used
// afterwards. Scales and MainGroup keep their old values until ComputeScales runs again. An
// unknown pointer changes nothing.
void TChart::RemoveSeries(TChartSeries* series) {
  auto it = std::find_if(Series.begin(), Series.end(), [&](auto& p) { return p.get() == series; });
  if (it == Series.end()) return;
  Series.erase(it);
  SeriesCount = static_cast<int>(Series.size());
}

TChartSeries* TChart::FindSeries(int tag, int tag2) const {
  for (auto& s : Series)
    if (s->Tag == tag && s->Tag2 == tag2) return s.get();
  return nullptr;
}

// This is the index of the first series' last point, which is why NearestDateIndex includes it in
// its loop.
int TChart::PointCount() const { return Series.empty() ? 0 : Series.front()->LastPoint; }

int TChart::ClampedPoint(int i) const { return std::clamp(i, 0, MaxPointIndex); }

void TChart::RemoveTool(TChartTool* tool) {
  auto it = std::find_if(Tools.begin(), Tools.end(), [&](auto& p) { return p.get() == tool; });
  if (it == Tools.end()) return;
  Tools.erase(it);
  ToolCount = static_cast<int>(Tools.size());
}

void TChart::ClearTools() {
  Tools.clear();
  ToolCount = 0;
}

// The rectangles are those stored by DrawValueAxis, with their borders excluded. Where labels
// overlap, the earlier series wins.
int TChart::SeriesAt(int x, int y) const {
  for (std::size_t i = 0; i < Series.size(); ++i) {
    const auto& s = *Series[i];
    const TRect& r = s.LabelRect;
    if (!s.Title.empty() && x > r.left && x < r.right && y > r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

int TChart::ToolAt(int x, int y) {
  // Runs backwards because PaintInto draws the tools in list order: of two overlapping tools the
  // later one lies on top and gets the click.
  for (int i = static_cast<int>(Tools.size()) - 1; i >= 0; --i)
    if (Tools[static_cast<std::size_t>(i)]->HitTest(x, y)) return i;
  return -1;
}

// ---- geometry ----

int TChart::LeftOffset() const { return PixelRound(Margins.left / 100.0 * Width); }

// The right margin is a divisor, not a share of the width: with Width 550, a margin of 10 and an
// axis of 50, the edge is 550 / 1.1 - 50 = 450. PlotBottom treats the bottom margin likewise.
int TChart::RightEdge() const { return PixelRound(Width / (1 + Margins.right / 100.0) - RightAxisWidth); }

int TChart::PlotTop() const { return PixelRound(Height * Margins.top / 100.0); }

int TChart::PlotBottom() const { return PixelRound(Height / (1 + Margins.bottom / 100.0)) - BottomAxisHeight; }

// There is one more gap than visible points, so the first and last points stand a full spacing
// inside the plot. Points 0 to 8 over a plot width of 500 make 10 gaps of 50 pixels, with the
// points at 50 to 450 from the left offset.
float TChart::PointSpacing() const {
  double n = static_cast<double>(LastVisible) - FirstVisible + 2;
  if (n == 0) return 0;
  return static_cast<float>(PlotWidth() / n);
}

int TChart::XOfIndex(double index) const {
  return PixelRound(static_cast<double>(PointSpacing()) * (index - FirstVisible + 1) + LeftOffset());
}

// Inverse of XOfIndex, rounded to the nearest point. The result is not clamped: an x outside the
// plot can give a negative index or one past the data, so check it before using it on an array.
int TChart::IndexAtX(int x) const {
  float sp = PointSpacing();
  if (sp == 0) return 0;
  return PixelRound((x - LeftOffset()) / static_cast<double>(sp) + FirstVisible - 1);
}

// Scans all points, so the dates need not be sorted; of two equally near dates the lower index is
// kept. Without dates the answer is 0, the same as for a match on the first point.
int TChart::NearestDateIndex(double date) const {
  if (!Dates) return 0;
  int n = std::min(PointCount(), MaxPointIndex);
  int best = 0;
  double bestDist = std::fabs(Dates[0] - date);
  for (int i = 1; i <= n; ++i) {
    double d = std::fabs(Dates[i] - date);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

namespace {
// A log scale needs a positive minimum; otherwise the linear mapping serves.
bool UsesLog(const TChartScale& s) { return s.Log && s.Min > 0; }
}  // namespace

// The minimum lies 5 pixels above the plot bottom. With bottom and plot height both 205, a linear
// scale 0..100 has 2 pixels per unit and puts 50 at y 100; a log scale 1..100 has 100 pixels per
// decade and puts 10 there too. A scale without range gives 0.
int TChart::ValueToY(const TChartScale& scale, double value) const {
  if (scale.Max == scale.Min) return 0;
  const TChart& c = scale.Chart ? *scale.Chart : *this;
  int bottom = c.PlotBottom();
  double range = UsesLog(scale) ? std::log10(CheckedDiv(scale.Max, scale.Min)) : scale.Max - scale.Min;
  double perUnit = CheckedDiv(static_cast<double>(c.PlotHeight() - 5), range);
  double d;
  // A log scale cannot place a value below its minimum, so such a value gets y 0, at the top edge
  // rather than below the plot.
  if (UsesLog(scale)) {
    if (value > scale.Min) d = std::log10(value / scale.Min);
    else if (value == scale.Min) return bottom - 5;
    else return 0;
  } else {
    d = value - scale.Min;
  }
  return PixelRound((bottom - 5) - d * perUnit);
}

// Inverse of ValueToY, using the same 5-pixel inset; the two must change together. Since ValueToY
// rounds to whole pixels, a value sent through both comes back only to within a pixel's worth.
double TChart::YToValue(const TChartScale& scale, int y) const {
  if (scale.Max == scale.Min) return 0;
  const TChart& c = scale.Chart ? *scale.Chart : *this;
  double range = UsesLog(scale) ? std::log10(CheckedDiv(scale.Max, scale.Min)) : scale.Max - scale.Min;
  double perUnit = CheckedDiv(static_cast<double>(c.PlotHeight() - 5), range);
  double t = CheckedDiv(static_cast<double>(c.PlotBottom() - 5 - y), perUnit);
  return CheckedFinite(UsesLog(scale) ? std::pow(10.0, t) * scale.Min : t + scale.Min);
}

TPoint TChart::CanvasTextExtent(const TFont& font, std::string_view text) const {
  // While a paint is running the text is measured on its surface; otherwise Canvas serves, and
  // without either the extent is zero.
  if (Surface_) return Surface_->TextExtentOf(font, text);
  return Canvas ? Canvas->TextExtentOf(font, text) : TPoint{};
}

// ---- value axis ----

void TChart::DrawValueAxis(Surface& s) {
  if (Series.empty()) return;
  s.SetBrush(bsSolid, 0, clWhite);
  s.FillRect({RightEdge(), 0, s.Width(), s.Height()});
  s.SelectFont(*Font);
  CanvasFont = *Font;
  int h = s.TextExtent("X").y;
  int half = PixelRound(h / 2.0);
  // The wider text of the two scale limits sets where the titles begin, so that they clear the
  // axis numbers.
  int w = std::max(s.TextExtent(AxisValueText(100, true, Scale.Max)).x,
                   s.TextExtent(AxisValueText(100, true, Scale.Min)).x);
  int gap = w + 15;
  int a = Width - RightAxisWidth;

  // The series whose scale the axis shows draws its connector solid.
  const TChartSeries* firstOfGroup0 = nullptr;
  for (auto& sr : Series)
    if (sr->AxisGroup == 0) {
      firstOfGroup0 = sr.get();
      break;
    }
  for (auto& sp : Series) {
    TChartSeries& sr = *sp;
    if (sr.Title.empty() || !sr.HasValues()) continue;
    // A series that ends before the last visible point has no value there to tie its title to.
    if (LastVisible < 0 || LastVisible > std::min(sr.LastPoint, MaxPointIndex)) continue;
    double v = sr.ValueAt(LastVisible);
    if (v == 0) continue;
    int y = ValueToY(sr.Scale, v);
    TRect r{a + gap + 1, y - 5, Width, y + 5};
    int shift = 0;
    // Moves the title down 13 pixels for each label it overlaps and tests again until a pass finds
    // no overlap. At y 100 the box is 95..105; a label at 98..108 pushes it to 108..118, which
    // merely touches and so stays.
    for (;;) {
      int before = shift;
      for (auto& op : Series) {
        if (op.get() == &sr) continue;
        const TRect& o = op->LabelRect;
        if (r.top < o.bottom && r.bottom > o.top) ++shift;
      }
      if (shift != 0) {
        r.top = y + 13 * shift - 5;
        r.bottom = y + 13 * shift + 5;
      }
      if (shift == before) break;
    }
    sr.LabelRect = r;
    bool main = MainGroup != 0 ? sr.AxisGroup == MainGroup : &sr == firstOfGroup0;
    s.SetPen(main ? psSolid : psDot, 0, sr.Colour);
    s.SetTextColour(sr.Highlight ? clRed : sr.Colour);
    // The connector stays at the true height of the value, even when the title beside it was moved
    // down.
    s.MoveTo(a, y);
    s.LineTo(a + gap + 1, y);
    s.TextOut(a + gap + 5, y + 13 * shift - half, sr.Title);
  }

  // Aims at one number per three text heights, and at least one: a plot of 360 pixels with text 12
  // high asks for 10.
  int n = std::max(PixelRound(PlotHeight() / (3.0 * h)), 1);
  TNiceStep ns = NiceStep(Scale, n);
  double minor = ns.Step / ns.SubIntervals;
  // Starts a step below the truncated multiple, so that the first value lies under the minimum for
  // either sign. With step 50, a minimum of 120 starts at 50 and one of -120 at -150.
  double start = (std::trunc(Scale.Min / ns.Step) - 1) * ns.Step;
  s.SetPen(psSolid, 0, clBlack);
  s.SetTextColour(clBlack);
  int bottom = PlotBottom();
  for (int k = 0; k <= 2 * n; ++k) {
    double v = RoundTo4(k * ns.Step + start);
    int y = ValueToY(Scale, v);
    // A number this near the top would be cut off. On a log scale this also drops values below the
    // minimum, which ValueToY puts at 0.
    if (y < half) continue;
    if (y < bottom) {
      s.MoveTo(a, y);
      s.LineTo(a + 10, y);
      s.TextOut(a + 14, y - half, AxisValueText(100, ns.Step < 1, v));
    }
    // Runs even when the main value is below the plot, because its subdivisions may be in view:
    // with step 50 and minimum 120, the ticks from 120 on belong to 100.
    for (int j = 1; j < ns.SubIntervals; ++j) {
      int y2 = ValueToY(Scale, RoundTo4(v + j * minor));
      if (y2 < bottom) {
        s.MoveTo(a, y2);
        s.LineTo(a + 6, y2);
      }
    }
  }
  s.MoveTo(a, 0);
  s.LineTo(a, s.Height());
  if (Scale.Log) {
    s.SelectFont(*Font, 7);
    // Ten pixels from the right edge, or nearer the axis when the mark would be cut there.
    const int markWidth = s.TextExtent("Log.").x;
    s.TextOut(std::min(s.Width() - 10, s.Width() - markWidth - 1), 5, "Log.");
    s.SelectFont(*Font);
  }
}

// ---- date axis ----

int TChart::DateChangeLevel(int i) const {
  // Returns the largest unit that changed since the previous point, a lower number being a larger
  // unit: 31 January to 1 February gives 1. The first point has no predecessor and gets 9, meaning
  // no label.
  if (!Dates || i < 1 || i > MaxPointIndex) return 9;
  TChartDateParts a = DecodeDateTime(Dates[i]), b = DecodeDateTime(Dates[i - 1]);
  if (a.Year != b.Year) return 0;
  if (a.Month != b.Month) return 1;
  if (a.Day != b.Day) return 2;
  if (a.Hour != b.Hour) return 3;
  // Level 4 asks for a minute divisible by five, not for a changed minute.
  return a.Minute % 5 == 0 ? 4 : 9;
}

std::string TChart::DateLabelText(int i, int level, bool major) const {
  if (!Dates || i < 0 || i > MaxPointIndex) return "";
  TChartDateParts p = DecodeDateTime(Dates[i]);
  switch (level) {
    case 0: return std::to_string(p.Year);
    case 1: return MonthText(p.Year, p.Month);
    // As a major label a day shows its weekday, except Monday, which shows the day of the month.
    case 2:
      if (major && p.DayOfWeek != 2) return WeekdayText(p.DayOfWeek);
      return std::to_string(p.Day);
    case 3: return std::to_string(p.Hour);
    case 4: return std::to_string(p.Minute);
    default: return "";
  }
}

// Labels are placed from the largest date change down to the smallest, and each claims the point
// indices it covers in taken, so smaller units fill the room that is left.
void TChart::DrawDateAxis(Surface& s) {
  if (Height < 5 || Series.empty()) return;
  s.SetBrush(bsSolid, 0, clWhite);
  s.FillRect({0, PlotBottom(), RightEdge(), s.Height()});
  if (!Dates) return;
  TFont normal = Font ? *Font : s.CurrentFont();
  TFont bold = normal;
  bold.Style |= fsBold;
  normal.Style &= static_cast<std::uint8_t>(~fsBold);
  s.SelectFont(normal);
  s.SetPen(psSolid, 0, clBlack);
  s.SetBrush(bsClear, 0, clWhite);
  s.SetTextColour(clBlack);
  const int labelY = Height - 22;
  const int sh = s.Height();

  // Starts at 1 because each level compares a point with the one before it.
  int first = std::max(1, FirstVisible);
  int last = std::min(LastVisible, MaxPointIndex);
  // With no visible points these start values survive, and both labelling loops are skipped.
  int lmin = 10, lmax = -1;
  // Each pass asks for the levels again; working them out once, from each date decoded once,
  // keeps a paint of all 10,001 points cheap.
  std::vector<signed char> levels(static_cast<std::size_t>(std::max(last - first + 1, 0)));
  auto levelOf = [&](int i) { return levels[static_cast<std::size_t>(i - first)]; };
  {
    TChartDateParts previous = first <= last ? DecodeDateTime(Dates[first - 1]) : TChartDateParts{};
    for (int i = first; i <= last; ++i) {
      const TChartDateParts now = DecodeDateTime(Dates[i]);
      int l = now.Year != previous.Year     ? 0
              : now.Month != previous.Month ? 1
              : now.Day != previous.Day     ? 2
              : now.Hour != previous.Hour   ? 3
              : now.Minute % 5 == 0         ? 4
                                            : 9;
      previous = now;
      levels[static_cast<std::size_t>(i - first)] = static_cast<signed char>(l);
      lmin = std::min(lmin, l);
      lmax = std::max(lmax, l);
    }
  }
  // When days are the largest change in view, this makes hours count as the finest level, so their
  // labels are written in normal weight.
  if (lmax == 4 && lmin == 2) lmax = 3;

  std::vector<char> taken(PointCapacity + 2, 0);
  auto mark = [&](int from, int to) {
    for (int k = std::max(from, 0); k <= std::min(to, PointCapacity + 1); ++k) taken[static_cast<std::size_t>(k)] = 1;
  };
  // A label reaching past the last point asks for the last mark there is: marks are clamped to
  // it, and a label must not slip over one just because it ends further out.
  auto isTaken = [&](int k) { return taken[static_cast<std::size_t>(std::clamp(k, 0, PointCapacity + 1))] != 0; };
  // Label widths in the font selected when they are measured: the same few texts (years,
  // months, day numbers) come back thousands of times in a long chart, and measuring a text
  // costs far more than looking it up.
  std::unordered_map<std::string, int> boldWidths, normalWidths;
  auto widthOf = [&](bool inBold, const std::string& text) {
    auto& widths = inBold ? boldWidths : normalWidths;
    auto it = widths.find(text);
    if (it == widths.end()) it = widths.emplace(text, s.TextExtentOf(inBold ? bold : normal, text).x).first;
    return it->second;
  };

  if (!ShowDateLabels) s.SetPen(psDash, 0, clBlack);
  s.SelectFont(bold);
  for (int i = first; i <= last; ++i) {
    if (levelOf(i) != lmin) continue;
    int x = XOfIndex(i);
    // The dividing line falls halfway between the point and its predecessor: with points at 100
    // and 150 it stands at 125.
    int xm = x - PixelRound((x - XOfIndex(i - 1)) / 2.0);
    s.MoveTo(xm, 0);
    if (!ShowDateLabels) {
      if (lmin != lmax) s.LineTo(xm, sh);
      continue;
    }
    s.SetPen(psDash, 0, clBlack);
    // If all visible points share one level, a line would stand at every point, so none is drawn.
    if (lmin != lmax) s.LineTo(xm, sh - 35);
    s.SetPen(psSolid, 0, clBlack);
    s.MoveTo(xm, sh - 25);
    s.LineTo(xm, sh);
    // Major labels keep clear of each other as the minor ones do: with many years on screen
    // only the years that find room are written (their lines and ticks stay).
    if (isTaken(i)) continue;
    std::string text = DateLabelText(i, lmin, true);
    // Turns the label's pixel width into points, with one spare. At a spacing of 10 a text 28 wide
    // at point 20 ends at 22.8, rounded to 23, so points 20 to 24 are taken.
    const int lastTaken = IndexAtX(x + widthOf(true, text)) + 1;
    if (isTaken(lastTaken)) continue;
    s.TextOut(x - 3, labelY, text);
    mark(i, lastTaken);
  }
  s.SelectFont(normal);
  if (ShowDateLabels) {
    for (int l = lmin + 1; l <= 4; ++l) {
      for (int i = first; i <= last; ++i) {
        if (levelOf(i) != l || isTaken(i)) continue;
        // When days are the finest level, Mondays alone are labelled, giving one number per week.
        if (l == 2 && lmax == 2 && DecodeDateTime(Dates[i]).DayOfWeek != 2) continue;
        int x = XOfIndex(i);
        std::string text = DateLabelText(i, l, false);
        // A label written in bold is measured in bold: it is that wide on the strip.
        bool inBold = l != lmax && l == lmin + 1;
        int lastTaken = IndexAtX(x + widthOf(inBold, text)) + 1;
        if (isTaken(lastTaken)) continue;
        // The level just below the major one is written bold, unless it is the finest in view.
        if (inBold) s.SelectFont(bold);
        s.TextOut(x - 3, labelY, text);
        if (inBold) s.SelectFont(normal);
        mark(i, lastTaken);
      }
    }
  }
  s.SetPen(psSolid, 0, clBlack);
  if (ShowDateLabels) {
    s.MoveTo(0, sh - 25);
    s.LineTo(Width, sh - 25);
    // Must match the 25-pixel strip drawn above; the value axis and series of this same paint
    // already use the new height.
    BottomAxisHeight = 25;
  } else {
    BottomAxisHeight = 0;
  }
}

// ---- clicks ----

void TChart::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
  bool hit = false;
  int s = SeriesAt(x, y);
  if (s != -1) {
    hit = true;
    if (OnSeriesClick) OnSeriesClick(*this, s, Series[static_cast<std::size_t>(s)]->Tag, button, shift, x, y);
  }
  // Looked up after the series handler has run, so the index fits the tools as that handler left
  // them. One click can report both a series and a tool.
  int t = ToolAt(x, y);
  if (t != -1) {
    hit = true;
    if (OnToolClick) OnToolClick(*this, t, Tools[static_cast<std::size_t>(t)]->Tag, button, shift, x, y);
  }
  bool pieHit = false;
  bool anyPie = false;
  for (std::size_t i = 0; i < Series.size(); ++i)
    if (auto* pie = dynamic_cast<TPieSeries*>(Series[i].get())) {
      anyPie = true;
      pieHit = pie->MouseUp(button, shift, x, y);
    }
  if (anyPie && pieHit) hit = true;
  if (!hit) {
    // A hit leaves ClickTaken set, so the next click on empty space is not reported and merely
    // clears it; the one after that reaches OnChartClick.
    if (!ClickTaken && OnChartClick) OnChartClick(*this, 0, 0, button, shift, x, y);
    ClickTaken = false;
  } else {
    ClickTaken = true;
  }
}

}  // namespace quorin
