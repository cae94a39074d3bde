// The chart's drawing surface on a 16-bit QImage. Antialiasing is off everywhere; one-pixel
// lines are set pixel by pixel so that they keep the surface rules (end pixel left out, the
// dash patterns of styled pens).
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include "charting/surface.h"

namespace quorin {

// Text bytes (Windows-1252) to a QString.
QString TextToQString(std::string_view text);
// A chart font as a Qt font: point sizes at 96 pixels an inch, so that a paint does not
// depend on the screen; pixelHeight > 0 gives the character height directly.
QFont ToQFont(const TFont& font, int pixelHeight = 0);
QColor ToQColor(TColor c);

// Text measured with Qt's font metrics (the control's canvas outside a paint).
class QtTextMeasurer : public TextMeasurer {
 public:
  TPoint TextExtentOf(const TFont& font, std::string_view text) override;
};

class QImageSurface : public Surface {
 public:
  QImageSurface(int width, int height);
  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }

  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  void Clear(TColor colour) override;
  void SetPen(int style, int width, TColor colour) override;
  void SetBrush(int style, int hatch, TColor colour) override;
  void SetTextColour(TColor colour) override { textColour_ = colour; }
  void SetTextBackground(TColor colour) override { textBackground_ = colour; }
  void SelectFont(const TFont& font, int pixelHeight = 0) override;
  void FillRect(const TRect& r) override;
  void MoveTo(int x, int y) override {
    x_ = x;
    y_ = y;
  }
  void LineTo(int x, int y) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void Ellipse(int left, int top, int right, int bottom) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void TextOut(int x, int y, std::string_view text) override;
  TPoint TextExtent(std::string_view text) override;
  TPoint TextExtentOf(const TFont& font, std::string_view text) override;
  const TFont& CurrentFont() const override { return font_; }

 private:
  bool ThinPen() const { return penWidth_ <= 1; }
  void ThinLine(int x0, int y0, int x1, int y1, bool withEnd);
  void SetPixel(int x, int y);
  void FillWithBrush(int left, int top, int right, int bottom);
  QBrush Brush() const;
  QPen WidePen() const;

  QImage image_;
  int x_ = 0, y_ = 0;
  int penStyle_ = 0, penWidth_ = 0;
  TColor penColour_ = 0;
  quint16 penPixel_ = 0;
  int brushStyle_ = 0, hatch_ = 0;
  TColor brushColour_ = 0xFFFFFF;
  TColor textColour_ = 0, textBackground_ = 0xFFFFFF;
  TFont font_;
  QFont qfont_;
  int patternPos_ = 0;
};

}  // namespace quorin
