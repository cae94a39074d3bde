// Drawings on a chart (trend lines, texts, ellipses, rectangles, cycle lines, Fibonacci
// retracements and time zones), their one-line text form, and the chart tool that draws and
// hit-tests one drawing on a pane. Drawings are anchored to dates and values, so they stay on
// their bars when the chart scrolls or changes its multiplier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charting/QChart.h"
#include "market_data/croutines.h"

namespace quorin {

enum TDrawingKind : std::int32_t {
  dkTrendLine = 1, dkText = 2, dkEllipse = 3, dkRectangle = 4, dkCycleLines = 5, dkFibRetracement = 6,
  dkFibTimeZones = 7
};

struct TDrawing {
  bool Placing = false;  // between the two clicks that place a new drawing; not stored
  std::int32_t Kind = 0;
  std::int32_t Units = 0;  // timeframe minutes x multiplier of the chart it was drawn on
  std::int32_t IndicatorKind = 0;
  std::int32_t PenWidth = 0;
  double X1 = 0, Y1 = 0;
  double X2 = 0, Y2 = 0;
  double Date1 = 0, Date2 = 0;
  TColor Colour1 = 0;
  TColor Colour2 = 0;
  std::uint8_t BrushStyle = 0;  // 0 solid, 1 clear, 2..7 hatch numbers 0..5
  std::uint8_t PenStyle = 0;
  std::string Text;
  std::string FontText;
  bool operator==(const TDrawing&) const = default;
};

// The current drawing style and the drawing being placed; stored as the Chart/Drawtool text.
extern TDrawing DefaultDrawing;

// The 16 fields "(Kind)(X1)(Y1)(X2)(Y2)(Units)(Date1)(Date2)(Colour1)(Colour2)(Text)
// (IndicatorKind)(FontText)(PenStyle)(PenWidth)(BrushStyle)". Floats are written as plain
// decimals that read back exactly; "(" and ")" in the text become "[" and "]".
void WriteDrawing(const TDrawing& drawing, std::string& text);
std::string DrawingText(const TDrawing& drawing);
// Never fails: Placing is cleared; an empty text leaves the rest as it was; a field that does
// not convert ends the reading there (the fields before it keep their new values). Reads the
// old form too (floats written with a sign or an exponent).
void ReadDrawing(TDrawing& drawing, std::string_view text);
// The settings text of DefaultDrawing.
void ReadDefaultDrawing(std::string_view settingsText);
std::string WriteDefaultDrawing();

// Visible on a chart of this timeframe and multiplier.
bool DrawingVisible(const TDrawing& drawing, int timeframeIndex, int multiplier);
// Point-index offsets of the Fibonacci time zones from the first zone: 0, 1, 3, 7, 15, ...
// up to maxOffset.
std::vector<int> TimeZoneOffsets(int maxOffset);

class TChartTool {
 public:
  bool Selected = false;
  TChart* Chart = nullptr;
  std::int32_t Tag = 0;
  TDrawing Drawing;

  // Attaches to the chart, which takes ownership: the tool must have been made with new.
  void AddToChart(TChart& chart);
  void RemoveFromChart();
  void SetSelected(bool selected);
  void Draw();
  bool HitTest(int x, int y);

 private:
  bool Prepare(TDrawing& d, bool forDraw) const;
  bool HitTestUnguarded(int x, int y);
  TFont DrawingFont(bool& has) const;
};

TChartTool* AddTool(TChart& chart, const TDrawing& drawing, int tag = 0);

}  // namespace quorin
