// A surface that records what is drawn on it instead of painting, with fixed text metrics,
// so that the order and coordinates of a paint can be checked (and timed) without pixels.
#pragma once

#include <string>
#include <vector>

#include "charting/surface.h"

namespace quorin {

struct RecordedOp {
  enum Kind { opClear, opFillRect, opLine, opRectangle, opEllipse, opPolygon, opText };
  Kind kind = opClear;
  // Line: from, to; FillRect, Rectangle and Ellipse: the two corners; Polygon: its points;
  // Text: its top left.
  std::vector<TPoint> points;
  std::string text;
  int penStyle = 0, penWidth = 0;
  TColor penColour = 0;
  int brushStyle = 0, hatch = 0;
  TColor brushColour = 0;
  TColor textColour = 0, textBackground = 0;
  TFont font;
  int fontPixelHeight = 0;
};

class RecordingSurface : public Surface {
 public:
  RecordingSurface(int width, int height) : width_(width), height_(height) {}
  // Text extent: CharWidth per character (one more when bold), CharHeight high.
  int CharWidth = 6;
  int CharHeight = 13;
  bool Recording = true;  // off: keep the state, drop the list (for timing)
  std::vector<RecordedOp> Ops;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Clear(TColor colour) override;
  void SetPen(int style, int width, TColor colour) override;
  void SetBrush(int style, int hatch, TColor colour) override;
  void SetTextColour(TColor colour) override { textColour_ = colour; }
  void SetTextBackground(TColor colour) override { textBackground_ = colour; }
  void SelectFont(const TFont& font, int pixelHeight = 0) override;
  void FillRect(const TRect& r) override;
  void MoveTo(int x, int y) override { pos_ = {x, y}; }
  void LineTo(int x, int y) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void Ellipse(int left, int top, int right, int bottom) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void TextOut(int x, int y, std::string_view text) override;
  TPoint TextExtent(std::string_view text) override { return TextExtentOf(font_, text); }
  TPoint TextExtentOf(const TFont& font, std::string_view text) override;
  const TFont& CurrentFont() const override { return font_; }

  // Ops of one kind, in order.
  std::vector<RecordedOp> OfKind(RecordedOp::Kind kind) const;
  // The lines drawn in a pen colour.
  std::vector<RecordedOp> LinesIn(TColor colour) const;
  int OpCount = 0;

 private:
  RecordedOp Make(RecordedOp::Kind kind) const;
  void Add(RecordedOp&& op);
  int width_, height_;
  TPoint pos_{};
  int penStyle_ = 0, penWidth_ = 0;
  TColor penColour_ = 0;
  int brushStyle_ = 0, hatch_ = 0;
  TColor brushColour_ = clWhite;
  TColor textColour_ = 0, textBackground_ = clWhite;
  TFont font_;
  int fontPixelHeight_ = 0;
};

}  // namespace quorin
