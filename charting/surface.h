// The off-screen drawing surface the chart control paints into, and the text measurer it
// asks for label sizes outside a paint. Coordinates are surface pixels, origin top left.
// Implementations keep the rules the chart's geometry is built on:
//   - a line leaves out its end pixel;
//   - a rectangle or ellipse through (l, t) and (r, b) covers columns l..r-1 and rows t..b-1,
//     outlined with the pen and filled with the brush;
//   - text is drawn opaque, on a box of the text background colour (white until set);
//   - colours are 0x00BBGGRR values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/croutines.h"

namespace quorin {

// Pen styles as stored: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none.
enum TPenStyle : int { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4, psClear = 5 };
// Brush styles: 0 solid, 1 hollow, 2 hatched (hatch numbers below).
enum TBrushKind : int { bsSolid = 0, bsClear = 1, bsHatched = 2 };
// Hatch numbers 0..5.
enum THatch : int {
  hsHorizontal = 0, hsVertical = 1, hsFDiagonal = 2, hsBDiagonal = 3, hsCross = 4, hsDiagCross = 5
};

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;

// Font weights the chart asks for.
constexpr int FontWeightNormal = 400;
constexpr int FontWeightBold = 700;

// Measures texts in a given font; the chart uses it where the control's canvas measures.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // x = width, y = height of the text's box, in pixels.
  virtual TPoint TextExtentOf(const TFont& font, std::string_view text) = 0;
};

class Surface : public TextMeasurer {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void Clear(TColor colour) = 0;
  // Replaces the selected pen; width 0 draws one pixel wide.
  virtual void SetPen(int style, int width, TColor colour) = 0;
  virtual void SetBrush(int style, int hatch, TColor colour) = 0;
  virtual void SetTextColour(TColor colour) = 0;
  virtual void SetTextBackground(TColor colour) = 0;
  // The font; the style bits give bold and italic. pixelHeight > 0 replaces the point size
  // by a character height in pixels.
  virtual void SelectFont(const TFont& font, int pixelHeight = 0) = 0;
  virtual void FillRect(const TRect& r) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  virtual void Ellipse(int left, int top, int right, int bottom) = 0;
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // Extent in the selected font.
  virtual TPoint TextExtent(std::string_view text) = 0;
  virtual const TFont& CurrentFont() const = 0;
};

}  // namespace quorin
