// The chart control: plot geometry, value scales, the value and date axes, the painting
// pipeline and the click logic of one chart pane. It draws through an abstract Surface and
// knows nothing about stocks or indicators; its owner fills the series, points it at the
// dates of the shown bars and sets the visible window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charting/surface.h"
#include "market_data/croutines.h"

namespace quorin {

class TChart;
class TChartSeries;
class TChartTool;

// Points 0..MaxPointIndex of a chart's series can be shown.
constexpr int MaxPointIndex = 10000;
constexpr int PointCapacity = MaxPointIndex + 1;

// The range a value axis shows and the chart whose geometry maps it to pixels. It lives only
// in memory, so it is not packed: packing would leave the doubles misaligned.
struct TChartScale {
  double Max;
  double Min;
  TChart* Chart;
  bool Log;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = std::uint32_t;  // ssShift 1, ssAlt 2, ssCtrl 4, ...

using TChartClickEvent =
    std::function<void(TChart& sender, int index, int tag, TMouseButton button, TShiftState shift, int x, int y)>;
using TChartMouseEvent =
    std::function<void(TChart& sender, TMouseButton button, TShiftState shift, int x, int y)>;

// Pixel conversions: Round halves to even and Trunc toward zero; NaN, infinity and values
// beyond 32 bits throw EMathError, which the drawing's guarded blocks catch.
int PixelRound(double v);
int PixelTrunc(double v);
// Value rounded to 4 decimals (halves to even).
double RoundTo4(double v);

struct TNiceStep {
  double Step;
  int SubIntervals;
};
TNiceStep NiceStep(const TChartScale& scale, int wanted);

// Axis text of a value: plain up to threshold x 1000, then thousands "T", then millions "M".
std::string AxisValueText(double threshold, bool decimals, double v);

// The parts of a date-time (days since 1899-12-30) the date axis labels; a value that is no
// date (not finite, or beyond year 9999) gives all zeros.
struct TChartDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, DayOfWeek = 0;  // 1 = Sunday .. 7 = Saturday
};
TChartDateParts DecodeDateTime(double dt);
std::string MonthText(int year, int month);
std::string WeekdayText(int dayOfWeek);  // 1 = Sunday

class TChart {
 public:
  TChart();
  ~TChart();
  TChart(const TChart&) = delete;
  TChart& operator=(const TChart&) = delete;

  // ---- state as the owner sets it ----
  bool ClickTaken = false;
  std::int32_t FirstVisible = 0;
  std::int32_t LastVisible = 0;
  struct TMargins {
    std::int32_t left = 0, top = 5, bottom = 0, right = 0;
  } Margins;
  TChartScale Scale{};
  const double* Dates = nullptr;  // PointCapacity date-times, not owned; nil: no date labels
  std::int32_t MainGroup = 0;
  std::int32_t SeriesCount = 0;
  std::int32_t ToolCount = 0;
  std::int32_t Multiplier = 1;
  std::int32_t TimeframeIndex = 9;
  std::int32_t BottomAxisHeight = 0;
  std::int32_t RightAxisWidth = 0;
  std::vector<std::unique_ptr<TChartSeries>> Series;
  std::vector<std::unique_ptr<TChartTool>> Tools;
  bool PaintEnabled = false;
  bool ShowDateLabels = false;
  const TFont* Font = nullptr;  // not owned; nil disables drawing
  Surface* Surface_ = nullptr;  // only while a redraw runs
  TChartClickEvent OnChartClick, OnSeriesClick, OnToolClick;
  TChartMouseEvent OnMouseUp;  // the control's ordinary mouse-up event, raised first

  // The control: size, visibility, where the canvas measures text, and how a paint gets its
  // surface and shows it (the window sets these; tests and benchmarks paint into their own).
  int Width = 0;
  int Height = 0;
  bool Visible = true;
  TextMeasurer* Canvas = nullptr;
  TFont CanvasFont;
  std::function<std::unique_ptr<Surface>(int width, int height)> SurfaceFactory;
  std::function<void(Surface&)> OnPresent;
  std::function<void()> OnInvalidate;

  // ---- operations ----
  void Paint();
  void Redraw();
  // The painting pipeline into a given surface of the control's size.
  void RedrawInto(Surface& surface);
  void Invalidate();
  void ComputeScales();
  void RemoveSeries(TChartSeries* series);
  TChartSeries* FindSeries(int tag, int tag2) const;
  int PointCount() const;
  void RemoveTool(TChartTool* tool);
  void ClearTools();
  int SeriesAt(int x, int y) const;
  int ToolAt(int x, int y);
  int XOfIndex(double index) const;
  int IndexAtX(int x) const;
  float PointSpacing() const;
  int NearestDateIndex(double date) const;
  int ValueToY(const TChartScale& scale, double value) const;
  double YToValue(const TChartScale& scale, int y) const;
  int PlotTop() const;
  int PlotBottom() const;
  int PlotHeight() const { return PlotBottom() - PlotTop(); }
  int LeftOffset() const;
  int RightEdge() const;
  int PlotWidth() const { return RightEdge() - LeftOffset(); }
  static void ResetScale(TChartScale& scale);
  bool IsEmpty() const;
  // Date change level of point i (>= 1) against point i - 1: 0 year .. 3 hour, 4 a minute
  // that is a multiple of 5, else 9.
  int DateChangeLevel(int i) const;
  std::string DateLabelText(int i, int level, bool major) const;
  // The release: the owner's mouse-up event, then the chart's click tests.
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

  // Text extent in a font as the control's canvas measures it (0 without a canvas).
  TPoint CanvasTextExtent(const TFont& font, std::string_view text) const;
  // The last visible point clamped to the points that exist.
  int ClampedPoint(int i) const;

 private:
  void PaintInto(Surface& s);
  void DrawValueAxis(Surface& s);
  void DrawDateAxis(Surface& s);
  void DrawSeries(Surface& s, bool empty);
};

}  // namespace quorin
