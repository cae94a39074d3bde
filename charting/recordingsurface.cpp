/*
 * Keeps the current pen, brush, text colours, font and position, and turns each drawing call into
 * a record that carries a copy of that state. The setters only change the state; the drawing calls
 * take a snapshot through Make, add their coordinates and hand it to Add. OfKind and LinesIn then
 * pick records out of the list in drawing order.
 */
#include "charting/recordingsurface.h"

namespace quorin {

// Copies the state by value, so a later SetPen or SelectFont leaves earlier records as they were.
RecordedOp RecordingSurface::Make(RecordedOp::Kind kind) const {
  RecordedOp op;
  op.kind = kind;
  op.penStyle = penStyle_;
  op.penWidth = penWidth_;
  op.penColour = penColour_;
  op.brushStyle = brushStyle_;
  op.hatch = hatch_;
  op.brushColour = brushColour_;
  op.textColour = textColour_;
  op.textBackground = textBackground_;
  op.font = font_;
  op.fontPixelHeight = fontPixelHeight_;
  return op;
}

void RecordingSurface::Add(RecordedOp&& op) {
  // Counted even with Recording off, when the list stays as it is.
  ++OpCount;
  if (Recording) Ops.push_back(std::move(op));
}

void RecordingSurface::Clear(TColor colour) {
  RecordedOp op = Make(RecordedOp::opClear);
  // The clearing colour goes into this record only; the selected brush is unchanged.
  op.brushColour = colour;
  Add(std::move(op));
}

void RecordingSurface::SetPen(int style, int width, TColor colour) {
  penStyle_ = style;
  penWidth_ = width;
  penColour_ = colour;
}

void RecordingSurface::SetBrush(int style, int hatch, TColor colour) {
  brushStyle_ = style;
  hatch_ = hatch;
  brushColour_ = colour;
}

void RecordingSurface::SelectFont(const TFont& font, int pixelHeight) {
  font_ = font;
  fontPixelHeight_ = pixelHeight;
}

void RecordingSurface::FillRect(const TRect& r) {
  RecordedOp op = Make(RecordedOp::opFillRect);
  op.points = {{r.left, r.top}, {r.right, r.bottom}};
  Add(std::move(op));
}

void RecordingSurface::LineTo(int x, int y) {
  RecordedOp op = Make(RecordedOp::opLine);
  op.points = {pos_, {x, y}};
  // The end becomes the next start, so MoveTo(0, 0), LineTo(5, 0), LineTo(5, 5) records two joined
  // lines.
  pos_ = {x, y};
  Add(std::move(op));
}

void RecordingSurface::Rectangle(int left, int top, int right, int bottom) {
  RecordedOp op = Make(RecordedOp::opRectangle);
  op.points = {{left, top}, {right, bottom}};
  Add(std::move(op));
}

void RecordingSurface::Ellipse(int left, int top, int right, int bottom) {
  RecordedOp op = Make(RecordedOp::opEllipse);
  op.points = {{left, top}, {right, bottom}};
  Add(std::move(op));
}

void RecordingSurface::Polygon(const std::vector<TPoint>& points) {
  RecordedOp op = Make(RecordedOp::opPolygon);
  op.points = points;
  Add(std::move(op));
}

void RecordingSurface::TextOut(int x, int y, std::string_view text) {
  RecordedOp op = Make(RecordedOp::opText);
  op.points = {{x, y}};
  // The view may point to text that is gone by the time the record is read, so the record owns a
  // copy.
  op.text = std::string(text);
  Add(std::move(op));
}

TPoint RecordingSurface::TextExtentOf(const TFont& font, std::string_view text) {
  // Depends on the byte count and the bold bit, not on the font's size: with the default metrics a
  // bold "abc" is 21 x 13. Empty text has width 0 but full height.
  int per = CharWidth + ((font.Style & fsBold) ? 1 : 0);
  return {per * static_cast<int>(text.size()), CharHeight};
}

std::vector<RecordedOp> RecordingSurface::OfKind(RecordedOp::Kind kind) const {
  std::vector<RecordedOp> r;
  for (auto& op : Ops)
    if (op.kind == kind) r.push_back(op);
  return r;
}

std::vector<RecordedOp> RecordingSurface::LinesIn(TColor colour) const {
  std::vector<RecordedOp> r;
  // Only the colour is compared, so lines drawn with the psClear style are included.
  for (auto& op : Ops)
    if (op.kind == RecordedOp::opLine && op.penColour == colour) r.push_back(op);
  return r;
}

}  // namespace quorin
