/*
 * Paints lines, shapes and text into an RGB16 image. The setters only store pen, brush, colours
 * and font, and the drawing methods read that state when called, so it must be set first. Pens of
 * width 1 or less normally have their pixels written straight into the image rows, as do solid
 * fills; wider pens, hatched fills, ellipses, polygons and text go through a short-lived QPainter
 * on the same image. Lines start at a current point which LineTo moves along.
 */
#include "charting/forms/qimagesurface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorin {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1.
const char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Red sits in the lowest byte of a TColor and blue in the third, while 565 keeps red on top. For
// 0xFF8040, r = 0x40, g = 0x80 and b = 0xFF give 0x4000 + 0x0400 + 0x1F = 0x441F.
quint16 To565(TColor c) {
  unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<quint16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// On/off runs of the styled one-pixel pens (dash, dot, dash-dot, dash-dot-dot).
const std::vector<int>& Pattern(int style) {
  static const std::vector<int> solid{};
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    // An empty pattern means an unbroken line; psSolid and unknown styles both end up here.
    default: return solid;
  }
}

// Says whether pixel number pos of a line is lit, repeating the runs endlessly; even entries are
// lit, odd ones are gaps. For {18, 6}, pos 20 passes the first run with k = 2 and falls in the
// gap, while pos 24 wraps to 0 and is lit. pos must not be negative.
bool PatternOn(const std::vector<int>& p, int pos) {
  if (p.empty()) return true;
  int total = 0;
  for (int n : p) total += n;
  int k = pos % total;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (k < p[i]) return i % 2 == 0;
    k -= p[i];
  }
  return true;
}

}  // namespace

QString TextToQString(std::string_view text) {
  QString r;
  r.reserve(static_cast<qsizetype>(text.size()));
  for (char ch : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
    // the range test.
    auto c = static_cast<unsigned char>(ch);
    r.append(c >= 0x80 && c <= 0x9F ? QChar(Cp1252High[c - 0x80]) : QChar(c));
  }
  return r;
}

QFont ToQFont(const TFont& font, int pixelHeight) {
  QFont f(TextToQString(font.Name));
  // Ten points give 10 * 96 / 72 = 13.3, so 13 pixels. The minimum of 1 matters because Qt refuses
  // a pixel size of zero or less.
  f.setPixelSize(pixelHeight > 0 ? pixelHeight : std::max(1, static_cast<int>(std::lround(font.Size * 96.0 / 72.0))));
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The height is that of the font's line, whatever the text, so an empty string measures 0 wide but
// still has a height.
TPoint QtTextMeasurer::TextExtentOf(const TFont& font, std::string_view text) {
  QFontMetrics fm(ToQFont(font));
  return {fm.horizontalAdvance(TextToQString(text)), fm.height()};
}

// ---- QImageSurface ----

QImageSurface::QImageSurface(int width, int height)
    : image_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB16) {
  // A new QImage holds uninitialised pixels until it is filled.
  image_.fill(Qt::white);
  qfont_ = ToQFont(font_);
}

void QImageSurface::Clear(TColor colour) { image_.fill(ToQColor(colour)); }

void QImageSurface::SetPen(int style, int width, TColor colour) {
  penStyle_ = style;
  penWidth_ = width;
  penColour_ = colour;
  // Kept ready in 565 form so that ThinLine need not convert the colour for each line.
  penPixel_ = To565(colour);
  patternPos_ = 0;
}

void QImageSurface::SetBrush(int style, int hatch, TColor colour) {
  brushStyle_ = style;
  hatch_ = hatch;
  brushColour_ = colour;
}

// pixelHeight only reaches qfont_; CurrentFont still returns the chart font as it was passed in.
void QImageSurface::SelectFont(const TFont& font, int pixelHeight) {
  font_ = font;
  qfont_ = ToQFont(font, pixelHeight);
}

QBrush QImageSurface::Brush() const {
  if (brushStyle_ == bsClear) return Qt::NoBrush;
  if (brushStyle_ == bsHatched) {
    static const Qt::BrushStyle hatches[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // The clamp keeps the index inside the six entries: -1 gives the horizontal pattern and 9 the
    // diagonal cross.
    return QBrush(ToQColor(brushColour_), hatches[std::clamp(hatch_, 0, 5)]);
  }
  return QBrush(ToQColor(brushColour_));
}

QPen QImageSurface::WidePen() const {
  if (penStyle_ == psClear) return Qt::NoPen;
  // Wide pens draw solid with round ends, whatever their style.
  QPen p(ToQColor(penColour_), penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return p;
}

void QImageSurface::SetPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
  reinterpret_cast<quint16*>(image_.scanLine(y))[x] = penPixel_;
}

// Bresenham from (x0, y0) towards (x1, y1); the end pixel only when asked for.
void QImageSurface::ThinLine(int x0, int y0, int x1, int y1, bool withEnd) {
  if (penStyle_ == psClear) return;
  const std::vector<int>& pattern = Pattern(penStyle_);
  // dx is kept positive and dy negative, so one error term can serve both axes in the walk below.
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  const int width = image_.width(), height = image_.height();
  // Lines far outside the image are clipped to a sane length first.
  const long long limit = 4LL * (width + height) + 64;
  // As dy is negative, dx - dy adds both distances. An 800 by 600 image has a limit of 4 * 1400 +
  // 64 = 5664.
  if (static_cast<long long>(dx) - dy > limit) {
    // Walk only the part near the image: clip with Qt's line clipper via a painter.
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A pen of width 0 is cosmetic in Qt: one pixel wide under any transform.
    QPen pen(ToQColor(penColour_), 0);
    if (!pattern.empty()) pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.drawLine(x0, y0, x1, y1);
    return;
  }
  // The pixels are written through the image's own rows, fetched once for the whole line
  // (asking the image for a row checks whether it must be copied first, every time).
  uchar* const bits = image_.bits();
  const qsizetype stride = image_.bytesPerLine();
  const quint16 pixel = penPixel_;
  // The bounds are tested for each pixel because lines within the limit may still run off the
  // image.
  auto put = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) reinterpret_cast<quint16*>(bits + y * stride)[x] = pixel;
  };
  // From (2, 5) to (6, 5) this is 4, setting x = 2 to 5, or 5 when the end pixel is wanted. A line
  // of no length sets nothing without its end.
  const int steps = std::max(dx, -dy) + (withEnd ? 1 : 0);  // pixels the walk sets
  if (pattern.empty() && (dx == 0 || dy == 0)) {
    // Straight solid lines (candle wicks and outlines, axes, grid lines): no stepping logic.
    for (int k = 0; k < steps; ++k) put(x0 + (dy == 0 ? k * sx : 0), y0 + (dx == 0 ? k * sy : 0));
    // Advances the pattern as far as the stepping loop would have.
    patternPos_ += steps;
    return;
  }
  // From (0, 0) to (3, 1), err starts at 3 - 1 = 2 and the walk visits (0, 0), (1, 0), (2, 1),
  // then the end pixel (3, 1) if asked for.
  int err = dx + dy;
  for (;;) {
    bool atEnd = x0 == x1 && y0 == y1;
    if (atEnd && !withEnd) break;
    if (pattern.empty() || PatternOn(pattern, patternPos_)) put(x0, y0);
    // Gaps and off-image pixels count too, so clipping does not shift the dashes.
    ++patternPos_;
    if (atEnd) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void QImageSurface::LineTo(int x, int y) {
  if (ThinPen()) {
    // Each segment starts its dash pattern afresh.
    patternPos_ = 0;
    ThinLine(x_, y_, x, y, false);
  } else if (penStyle_ != psClear) {
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(WidePen());
    p.drawLine(x_, y_, x, y);
  }
  // The current point moves even when a clear pen draws nothing.
  x_ = x;
  y_ = y;
}

// right and bottom are exclusive, and the caller must have ordered the edges: a reversed or empty
// box paints nothing.
void QImageSurface::FillWithBrush(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top || brushStyle_ == bsClear) return;
  if (brushStyle_ == bsSolid) {
    // Candle bodies and axis strips: written straight into the rows, without a painter.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image_.width());
    bottom = std::min(bottom, image_.height());
    if (right <= left || bottom <= top) return;
    quint16 px = To565(brushColour_);
    uchar* const bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    for (int y = top; y < bottom; ++y) {
      auto* row = reinterpret_cast<quint16*>(bits + y * stride);
      std::fill(row + left, row + right, px);
    }
    return;
  }
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(left, top, right - left, bottom - top), Brush());
}

void QImageSurface::FillRect(const TRect& r) {
  FillWithBrush(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom));
}

void QImageSurface::Rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The fill covers the whole box first; the outline then overwrites its outermost pixels.
  FillWithBrush(left, top, right, bottom);
  if (right - left < 1 || bottom - top < 1 || penStyle_ == psClear) return;
  if (ThinPen()) {
    // Set once, so the dashes run on round the corners. Rectangle(10, 10, 20, 20) has its sides at
    // 10 and 19, since right and bottom are exclusive.
    patternPos_ = 0;
    ThinLine(left, top, right - 1, top, true);
    ThinLine(right - 1, top, right - 1, bottom - 1, true);
    ThinLine(right - 1, bottom - 1, left, bottom - 1, true);
    ThinLine(left, bottom - 1, left, top, true);
    return;
  }
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(WidePen());
  p.setBrush(Qt::NoBrush);
  // Qt draws the outline of a QRect one pixel beyond its width and height, hence the extra 1 taken
  // off.
  p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void QImageSurface::Ellipse(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return;
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Brush());
  if (penStyle_ == psClear) {
    p.setPen(Qt::NoPen);
    // Without an outline there is no extra pixel to allow for, so the full size is used.
    p.drawEllipse(QRect(left, top, right - left, bottom - top));
    return;
  }
  QPen pen = ThinPen() ? QPen(ToQColor(penColour_), 0) : WidePen();
  if (ThinPen() && penStyle_ != psSolid) pen.setStyle(penStyle_ == psDot ? Qt::DotLine : Qt::DashLine);
  p.setPen(pen);
  p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void QImageSurface::Polygon(const std::vector<TPoint>& points) {
  // Two points are enough for a line; the polygon is closed back to its first point by Qt.
  if (points.size() < 2) return;
  QPolygon poly;
  for (TPoint pt : points) poly << QPoint(pt.x, pt.y);
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Brush());
  if (penStyle_ == psClear) p.setPen(Qt::NoPen);
  else p.setPen(ThinPen() ? QPen(ToQColor(penColour_), 0) : WidePen());
  p.drawPolygon(poly);
}

void QImageSurface::TextOut(int x, int y, std::string_view text) {
  QString t = TextToQString(text);
  QFontMetrics fm(qfont_);
  int w = fm.horizontalAdvance(t), h = fm.height();
  // Empty text stops here, so it paints no background either.
  if (w <= 0 || h <= 0) return;
  // Glyphs go through a 32-bit box: Qt's raster engine misplaces unsmoothed glyphs drawn
  // straight into a 16-bit image (a second copy appears half the image width to the left).
  QImage box(w, h, QImage::Format_RGB32);
  box.fill(ToQColor(textBackground_));
  {
    QPainter p(&box);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(qfont_);
    p.setPen(ToQColor(textColour_));
    // drawText takes the baseline; the ascent puts the top of the line at the top of the box, and
    // so at y.
    p.drawText(0, fm.ascent(), t);
  }
  QPainter p(&image_);
  p.drawImage(x, y, box);
}

// Measures with the selected font, including any pixelHeight given to SelectFont, so it matches
// what TextOut draws.
TPoint QImageSurface::TextExtent(std::string_view text) {
  QFontMetrics fm(qfont_);
  return {fm.horizontalAdvance(TextToQString(text)), fm.height()};
}

TPoint QImageSurface::TextExtentOf(const TFont& font, std::string_view text) {
  QFontMetrics fm(ToQFont(font));
  return {fm.horizontalAdvance(TextToQString(text)), fm.height()};
}

}  // namespace quorin
