/*
 * Holds the text form of a drawing and the tool that paints it and finds it under the mouse.
 * Writing puts bracketed fields into one string, and reading takes them back by position, so the
 * two orders must stay in step. For painting and hit-testing, Prepare first filters by timeframe
 * and turns the stored dates into point indexes on a working copy; the chart's scale then turns
 * indexes and values into pixels. DefaultDrawing is shared state: it is read from and written to
 * the settings text here and changed by the style palette.
 */
#include "charting/drawings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "charting/chartseries.h"
#include "market_data/checkedmath.h"
#include "market_data/timeframes.h"

namespace quorin {

// The chart window also tests its Kind: a value above 0 at a mouse press marks the click as one
// that belongs to a drawing.
TDrawing DefaultDrawing;

namespace {

// Changes the ASCII letters a to z and leaves other bytes alone, so the result does not depend on
// the locale.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Strips every byte up to the space character, which covers tabs and line ends. The cast to
// unsigned keeps bytes from 0x80 up from counting as negative and being stripped too.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Plain decimals that read back to the same double: no exponent, "0" for both zeros.
std::string FloatField(double v) {
  if (v == 0 || !std::isfinite(v)) return "0";
  // In fixed notation the largest double has 309 digits before the point, and the smallest ones
  // need fewer than 330 characters in all, so 400 leaves room for the sign as well.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
}

// Signed decimals with an optional exponent; a lone "+" in front is allowed.
bool ParseFloatField(std::string_view s, double& v) {
  s = TrimBlanks(s);
  // std::from_chars takes a minus sign but no plus sign, so one plus is removed by hand; a second
  // one makes the field invalid.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  double r = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), r, std::chars_format::general);
  // The whole field must be used up, so "1.5x" fails. from_chars also reads "inf" and "nan", which
  // the finite test turns away. v is written only on success, and ReadDrawing relies on that to
  // keep the old value.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(r)) return false;
  v = r;
  return true;
}

bool ParseInt64Field(std::string_view s, std::int64_t& v) {
  s = TrimBlanks(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  std::int64_t r = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), r);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  v = r;
  return true;
}

bool ParseInt32Field(std::string_view s, std::int32_t& v) {
  std::int64_t r;
  // r has no value until ParseInt64Field succeeds; the short-circuit keeps the range tests from
  // reading it before that.
  if (!ParseInt64Field(s, r) || r < INT32_MIN || r > INT32_MAX) return false;
  v = static_cast<std::int32_t>(r);
  return true;
}

// Colours are stored as signed 32-bit numbers; unsigned texts are read too.
bool ParseColourField(std::string_view s, TColor& v) {
  std::int64_t r;
  // Both "-1" and "4294967295" pass and give the same 32 bits, 0xFFFFFFFF.
  if (!ParseInt64Field(s, r) || r < INT32_MIN || r > static_cast<std::int64_t>(UINT32_MAX)) return false;
  v = static_cast<TColor>(static_cast<std::uint32_t>(r));
  return true;
}

bool ParseByteField(std::string_view s, std::uint8_t& v) {
  std::int64_t r;
  if (!ParseInt64Field(s, r) || r < 0 || r > 255) return false;
  v = static_cast<std::uint8_t>(r);
  return true;
}

// Field k: the text between the (k + 1)-th "(" and the next ")"; "" when either is missing.
std::string_view FieldAt(std::string_view text, int k) {
  std::size_t pos = 0;
  // k counts from 0. In "(1)(2.5)" with k = 1 the loop stops behind the second "(" and the result
  // is "2.5". The view points into the caller's text, so it must not outlive it.
  for (int n = 0; n <= k; ++n) {
    pos = text.find('(', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  std::size_t end = text.find(')', pos);
  if (end == std::string_view::npos) return {};
  return text.substr(pos, end - pos);
}

// FieldAt finds fields by counting "(", so a bracket inside a text would shift the fields after
// it. The change is one-way: "a(b)" is read back as "a[b]".
std::string SafeText(std::string_view t) {
  std::string r(t);
  for (char& c : r) {
    if (c == '(') c = '[';
    else if (c == ')') c = ']';
  }
  return r;
}

}  // namespace

// The order of the calls is the stored format, and ReadDrawing picks fields by these positions
// from 0 to 15. The result is built apart and moved over at the end, so text changes in one step.
void WriteDrawing(const TDrawing& d, std::string& text) {
  std::string t;
  auto field = [&t](const std::string& s) {
    t.push_back('(');
    t.append(s);
    t.push_back(')');
  };
  field(std::to_string(d.Kind));
  field(FloatField(d.X1));
  field(FloatField(d.Y1));
  field(FloatField(d.X2));
  field(FloatField(d.Y2));
  field(std::to_string(d.Units));
  field(FloatField(d.Date1));
  field(FloatField(d.Date2));
  // Written as signed numbers: a colour of 0xFFFFFFFF becomes "-1", which ParseColourField turns
  // back into the same bits.
  field(std::to_string(static_cast<std::int32_t>(d.Colour1)));
  field(std::to_string(static_cast<std::int32_t>(d.Colour2)));
  field(SafeText(d.Text));
  field(std::to_string(d.IndicatorKind));
  field(SafeText(d.FontText));
  field(std::to_string(d.PenStyle));
  field(std::to_string(d.PenWidth));
  field(std::to_string(d.BrushStyle));
  text = std::move(t);
}

std::string DrawingText(const TDrawing& d) {
  std::string t;
  WriteDrawing(d, t);
  return t;
}

// A missing field comes back empty from FieldAt and fails the number parsers, so a short text
// stops the reading. For example, "(1)(2)" sets Kind to 1 and X1 to 2, then ends at Y1.
void ReadDrawing(TDrawing& d, std::string_view text) {
  d.Placing = false;
  if (text.empty()) return;
  auto upper = [&](int k) { return Upper(FieldAt(text, k)); };
  if (!ParseInt32Field(upper(0), d.Kind)) return;
  if (!ParseFloatField(upper(1), d.X1)) return;
  if (!ParseFloatField(upper(2), d.Y1)) return;
  if (!ParseFloatField(upper(3), d.X2)) return;
  if (!ParseFloatField(upper(4), d.Y2)) return;
  if (!ParseInt32Field(upper(5), d.Units)) return;
  if (!ParseFloatField(upper(6), d.Date1)) return;
  if (!ParseFloatField(upper(7), d.Date2)) return;
  if (!ParseColourField(upper(8), d.Colour1)) return;
  if (!ParseColourField(upper(9), d.Colour2)) return;
  // Texts have no invalid form, so this field never ends the reading; if it is missing, Text
  // becomes empty and the next number field stops. It skips the upper-casing to keep the user's
  // letters.
  d.Text = std::string(FieldAt(text, 10));
  if (!ParseInt32Field(upper(11), d.IndicatorKind)) return;
  // The font text is kept in upper case, unlike Text.
  d.FontText = upper(12);
  if (!ParseByteField(upper(13), d.PenStyle)) return;
  if (!ParseInt32Field(upper(14), d.PenWidth)) return;
  // The result is ignored because no field follows; a bad value just leaves BrushStyle as it was.
  ParseByteField(upper(15), d.BrushStyle);
}

void ReadDefaultDrawing(std::string_view settingsText) { ReadDrawing(DefaultDrawing, settingsText); }

std::string WriteDefaultDrawing() { return DrawingText(DefaultDrawing); }

bool DrawingVisible(const TDrawing& d, int timeframeIndex, int multiplier) {
  if (timeframeIndex < 0 || timeframeIndex >= TimeframeCount) return false;
  // Units is the largest minutes-times-multiplier product that still shows the drawing. With Units
  // 15, a 5-minute chart shows it at multiplier 3 (15) but not at 4 (20). The product is taken in
  // 64 bits so that it cannot overflow an int.
  return static_cast<std::int64_t>(TimeframeMinutes[timeframeIndex]) * multiplier <= d.Units;
}

std::vector<int> TimeZoneOffsets(int maxOffset) {
  std::vector<int> r;
  // The gap doubles each round, so the offsets are one less than the powers of two. The 64-bit
  // sums matter near the top: after 2147483647 the next offset is 4294967295, which ends the loop
  // instead of wrapping. A negative maxOffset gives an empty list.
  std::int64_t off = 0, gap = 1;
  while (off <= maxOffset) {
    r.push_back(static_cast<int>(off));
    off += gap;
    gap *= 2;
  }
  return r;
}

// ---- TChartTool ----

namespace {
constexpr double FibLevels[3] = {0.38, 0.5, 0.62};
const char* const FibLabels[3] = {"38%", "50%", "62%"};
}  // namespace

// ToolCount repeats the size of Tools and has to be brought up to date with every append.
void TChartTool::AddToChart(TChart& chart) {
  Chart = &chart;
  chart.Tools.emplace_back(this);
  chart.ToolCount = static_cast<int>(chart.Tools.size());
}

void TChartTool::RemoveFromChart() {
  if (Chart) Chart->RemoveTool(this);
}

void TChartTool::SetSelected(bool selected) {
  Selected = selected;
  if (Chart) Chart->Redraw();
}

// The drawing is copied into the tool before it joins the chart. The returned pointer does not own
// the tool; the chart does.
TChartTool* AddTool(TChart& chart, const TDrawing& drawing, int tag) {
  auto* t = new TChartTool();
  t->Drawing = drawing;
  t->Tag = tag;
  t->AddToChart(chart);
  return t;
}

// The drawing's own font; a font text that does not read counts as no font.
TFont TChartTool::DrawingFont(bool& has) const {
  TFont f = Chart->CanvasFont;
  has = false;
  if (Drawing.FontText.empty()) return f;
  try {
    StringToFont(Drawing.FontText, f);
    has = true;
  } catch (const std::exception&) {
    // Taken afresh, so nothing that a failed read may have left in f is used.
    f = Chart->CanvasFont;
  }
  // Italics mark a selected drawing, but only one that has a readable font of its own.
  if (has && Selected) f.Style |= fsItalic;
  return f;
}

// Visibility and the anchor points as indexes.
bool TChartTool::Prepare(TDrawing& d, bool forDraw) const {
  if (!Chart || !Chart->Dates) return false;
  if (!DrawingVisible(Drawing, Chart->TimeframeIndex, Chart->Multiplier)) return false;
  // When painting, a drawing whose first date lies beyond the last visible bar is skipped.
  // ClampedPoint is applied before the date array is indexed.
  if (forDraw && Drawing.Date1 > Chart->Dates[Chart->ClampedPoint(Chart->LastVisible)]) return false;
  // The caller gets a copy and may swap or change its points freely. X1 and X2 are replaced by the
  // indexes nearest to the dates, so the stored X values do not decide the position.
  d = Drawing;
  d.X1 = Chart->NearestDateIndex(d.Date1);
  d.X2 = Chart->NearestDateIndex(d.Date2);
  return true;
}

void TChartTool::Draw() {
  if (!Chart || !Chart->Surface_) return;
  TDrawing d;
  if (!Prepare(d, true)) return;
  Surface& s = *Chart->Surface_;
  // Orders the two points from left to right, values included: (40, 7) and (10, 3) become (10, 3)
  // and (40, 7). The cycle lines below rely on Y2 being the right-hand value.
  if (d.X2 < d.X1 && d.Kind != dkRectangle) {
    std::swap(d.X1, d.X2);
    std::swap(d.Y1, d.Y2);
  }
  if (Selected) s.SetPen(psDot, 0, d.Colour1);
  else s.SetPen(d.PenStyle <= 5 ? static_cast<int>(d.PenStyle) : 0, d.PenWidth, d.Colour1);
  if (d.BrushStyle == 0) s.SetBrush(bsSolid, 0, d.Colour2);
  else if (d.BrushStyle >= 2 && d.BrushStyle <= 7) s.SetBrush(bsHatched, d.BrushStyle - 2, d.Colour2);
  else s.SetBrush(bsClear, 0, d.Colour2);
  bool hasFont = false;
  TFont font = DrawingFont(hasFont);
  if (hasFont) {
    Chart->CanvasFont = font;
    s.SelectFont(font);
    s.SetTextColour(font.Color);
  }
  const TChartScale& sc = Chart->Scale;
  const int points = std::min(Chart->PointCount(), MaxPointIndex);
  const int bottom = Chart->PlotBottom();
  switch (d.Kind) {
    case dkTrendLine:
    case dkText:
    case dkEllipse:
    case dkRectangle: {
      int x1 = Chart->XOfIndex(PixelRound(d.X1)), y1 = Chart->ValueToY(sc, d.Y1);
      int x2 = Chart->XOfIndex(PixelRound(d.X2)), y2 = Chart->ValueToY(sc, d.Y2);
      if (d.Kind == dkTrendLine) {
        s.MoveTo(x1, y1);
        s.LineTo(x2, y2);
      } else if (d.Kind == dkText) {
        s.TextOut(x1, y1, d.Text);
      } else if (d.Kind == dkEllipse) {
        s.Ellipse(x1, y1, x2, y2);
      } else {
        s.Rectangle(x1, y1, x2, y2);
      }
      break;
    }
    case dkCycleLines: {
      // At least 1, because two points on the same bar would otherwise give a step of 0 and a loop
      // that never ends. Points at 10 and 30 give lines at 10, 30, 50 and so on.
      int p = std::max(1, PixelTrunc(std::fabs(d.X2 - d.X1)));
      // The right-hand point's value sets the arc height; without a positive value only the
      // period lines are drawn.
      bool arcs = d.Y2 > 0;
      int r = 0;
      if (arcs) {
        // A value so small that the arc height has no pixel count draws no arcs either,
        // rather than stopping the tools after it and the axes.
        double height = static_cast<double>(s.Height()) / d.Y2;
        arcs = std::isfinite(height) && std::fabs(height) < 1e9;
        if (arcs) r = PixelRound(height);
      }
      for (int st = PixelTrunc(std::min(d.X1, d.X2)); st <= points; st += p) {
        int x = Chart->XOfIndex(st);
        // The ellipse is centred on the plot's bottom edge, so its upper half forms the arc over
        // one period. A surface 300 pixels high and a value of 2 give r = 150.
        if (arcs) s.Ellipse(x, bottom - r, Chart->XOfIndex(st + p), bottom + r);
        s.MoveTo(x, bottom);
        s.LineTo(x, 0);
      }
      break;
    }
    case dkFibRetracement: {
      // Puts the higher value in Y1 so that the levels run downwards: 100 and 50 give lines at
      // 100, 81, 75 and 69.
      if (d.Y1 < d.Y2) std::swap(d.Y1, d.Y2);
      double w = std::fabs(d.X2 - d.X1);
      // The lines reach w to both sides of X1: points at 20 and 30 give lines from 10 to 30.
      int xa = Chart->XOfIndex(PixelRound(d.X1 - w)), xb = Chart->XOfIndex(PixelRound(d.X1 + w));
      int y = Chart->ValueToY(sc, d.Y1);
      s.MoveTo(xa, y);
      s.LineTo(xb, y);
      for (int k = 0; k < 3; ++k) {
        int ly = Chart->ValueToY(sc, d.Y1 - (d.Y1 - d.Y2) * FibLevels[k]);
        s.MoveTo(xa, ly);
        s.LineTo(xb, ly);
        if (hasFont) s.TextOut(Chart->XOfIndex(PixelRound(d.X1)), ly - s.TextExtent("T").y, FibLabels[k]);
      }
      break;
    }
    case dkFibTimeZones: {
      int start = PixelRound(d.X1);
      for (int off : TimeZoneOffsets(points - start)) {
        int x = Chart->XOfIndex(start + off);
        s.MoveTo(x, 0);
        s.LineTo(x, bottom);
      }
      break;
    }
    default:
      break;
  }
}

// Pixel conversion and CheckedDiv may throw for extreme values; catching it here keeps one such
// drawing from breaking the mouse handling of its pane.
bool TChartTool::HitTest(int x, int y) {
  try {
    return HitTestUnguarded(x, y);
  } catch (const std::exception&) {
    // A drawing that does not map to pixels on this pane cannot be hit.
    return false;
  }
}

bool TChartTool::HitTestUnguarded(int mx, int my) {
  TDrawing d;
  if (!Prepare(d, false)) return false;
  const TChartScale& sc = Chart->Scale;
  const int points = std::min(Chart->PointCount(), MaxPointIndex);
  const int bottom = Chart->PlotBottom();
  auto px = [&](double index) { return Chart->XOfIndex(PixelRound(index)); };
  switch (d.Kind) {
    case dkTrendLine: {
      int x1 = px(d.X1), y1 = Chart->ValueToY(sc, d.Y1);
      int x2 = px(d.X2), y2 = Chart->ValueToY(sc, d.Y2);
      if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
      }
      if (mx < x1 || mx > x2) return false;
      // A vertical line has x1 equal to x2; the divisor of 1 avoids a division by zero.
      double slope = static_cast<double>(y2 - y1) / std::max(x2 - x1, 1);
      for (int c = x1; c <= x2; ++c)
        if (std::abs(PixelRound((c - x1) * slope + y1) - my) < 5) return true;
      return false;
    }
    case dkText: {
      int x1 = px(d.X1), y1 = Chart->ValueToY(sc, d.Y1);
      bool has;
      TPoint e = Chart->CanvasTextExtent(DrawingFont(has), d.Text);
      return x1 < mx && mx < x1 + e.x && y1 < my && my < y1 + e.y;
    }
    case dkEllipse:
    case dkRectangle: {
      int x1 = px(d.X1), y1 = Chart->ValueToY(sc, d.Y1);
      int x2 = px(d.X2), y2 = Chart->ValueToY(sc, d.Y2);
      return std::min(x1, x2) < mx && mx < std::max(x1, x2) && std::min(y1, y2) < my && my < std::max(y1, y2);
    }
    case dkCycleLines: {
      double right = d.X2 < d.X1 ? d.Y1 : d.Y2;  // the point Draw takes as the right-hand one
      // Without a positive value there are no arcs, and the period lines alone cannot be hit. The
      // negated form also turns away a NaN.
      if (!(right > 0)) return false;
      int i = Chart->IndexAtX(mx);
      int p = std::max(1, PixelTrunc(std::fabs(d.X2 - d.X1)));
      int r = PixelRound(CheckedDiv(static_cast<double>(Chart->Height), right));
      for (int st = PixelTrunc(std::min(d.X1, d.X2)); st <= points; st += p)
        if (st < i && i < st + p && bottom - r < my && my < bottom + r) return true;
      return false;
    }
    case dkFibRetracement: {
      if (d.Y1 < d.Y2) std::swap(d.Y1, d.Y2);
      int x1 = px(d.X1), y1 = Chart->ValueToY(sc, d.Y1);
      int x2 = px(d.X2), y2 = Chart->ValueToY(sc, d.Y2);
      int w = std::abs(x2 - x1);
      if (!(x1 - w < mx && mx < x1 + w)) return false;
      double levels[4] = {0, FibLevels[0], FibLevels[1], FibLevels[2]};
      for (double f : levels) {
        double l = y1 + (y2 - y1) * f;
        // The band is one percent of the pixel row, so it widens towards the bottom of the pane:
        // for l = 200 it covers the rows 199 to 201.
        if (l / 1.01 < my && my < l * 1.01) return true;
      }
      bool has;
      // Stands for the width of the three-character labels such as "38%". The loop starts at 1
      // because the line at level 0 has no label.
      TPoint e = Chart->CanvasTextExtent(DrawingFont(has), "%%%");
      for (int k = 1; k < 4; ++k) {
        double l = y1 + (y2 - y1) * levels[k];
        if (x1 < mx && mx < x1 + e.x && l - e.y < my && my < l) return true;
      }
      return false;
    }
    case dkFibTimeZones: {
      int i = Chart->IndexAtX(mx);
      int start = PixelRound(d.X1);
      // Compares point indexes, not pixels, so the whole width of a zone's bar counts as a hit.
      for (int off : TimeZoneOffsets(points - start))
        if (i == start + off) return true;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace quorin
