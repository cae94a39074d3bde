/*
 * Draws small shapes and text on a QImageSurface and checks single pixels or the whole picture
 * against the drawing rules. The image has 16 bits per pixel, so expected colours pass through
 * Stored, which yields what such an image gives back. For thin lines and outlines WalkedPixels
 * works out the expected points separately, and they are set in a second image of the same format.
 * Pen, brush, font and text colours are state of the surface, so each is set before the call that
 * uses it. Untouched pixels are expected to be white.
 */
#include "charting/forms/qimagesurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorin {
namespace {

// Writes the colour to a one-pixel image of the surface's format and reads it back. That format
// keeps 5, 6 and 5 bits per channel, so comparing with the unrounded colour could fail.
QRgb Stored(TColor c) {
  QImage one(1, 1, QImage::Format_RGB16);
  one.fill(ToQColor(c));
  return one.pixel(0, 0);
}

TEST(QImageSurfaceRules, LinesLeaveOutTheirEndPixel) {
  QImageSurface s(40, 40);
  s.SetPen(psSolid, 0, 0x0000FF);
  s.MoveTo(5, 5);
  s.LineTo(15, 5);
  s.MoveTo(20, 10);
  s.LineTo(20, 30);
  const QImage& img = s.Image();
  EXPECT_EQ(img.pixel(5, 5), Stored(0x0000FF));
  // From x 5 to 15 the line sets 5 to 14, ten pixels, and leaves 15 white.
  EXPECT_EQ(img.pixel(14, 5), Stored(0x0000FF));
  EXPECT_EQ(img.pixel(15, 5), Stored(0xFFFFFF));
  EXPECT_EQ(img.pixel(20, 29), Stored(0x0000FF));
  EXPECT_EQ(img.pixel(20, 30), Stored(0xFFFFFF));
  EXPECT_EQ(img.format(), QImage::Format_RGB16);
}

// The pixels of a one-pixel solid line: the Bresenham walk from the start, without its end pixel
// (a rectangle's outline includes it), clipped to the image.
std::vector<QPoint> WalkedPixels(int x0, int y0, int x1, int y1, bool withEnd, int w, int h) {
  std::vector<QPoint> out;
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1, dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    // Without the end pixel a line from a point to itself yields nothing, as in the case 4,4 to
    // 4,4.
    const bool atEnd = x0 == x1 && y0 == y1;
    if (atEnd && !withEnd) break;
    // Clipping only drops the output; the walk still runs from the true start, so a line entering
    // from outside keeps the steps of the whole line.
    if (x0 >= 0 && y0 >= 0 && x0 < w && y0 < h) out.emplace_back(x0, y0);
    if (atEnd) break;
    // Both tests use the same e2, so one round can step in x and y. From 2,3 to 27,19: dx 25, dy
    // -16, err 9. e2 is 18, both tests pass, and the walk moves to 3,4 with err 18. Then e2 is 36,
    // only x steps, and it reaches 4,4.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
  return out;
}

TEST(QImageSurfaceRules, OnePixelLinesSetExactlyTheWalkedPixels) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // Level, upright and sloping lines run in both directions, since the omitted pixel changes ends
  // with the direction. The others start or end outside the image, have no length, or follow the
  // bottom edge.
  const std::vector<Case> cases = {
      {3, 4, 25, 4},   {25, 4, 3, 4},    {7, 2, 7, 28},  {7, 28, 7, 2},   {2, 3, 27, 19}, {27, 19, 2, 3},
      {5, 25, 20, 1},  {-10, 6, 12, 6},  {9, -5, 9, 40}, {-8, -8, 40, 35}, {4, 4, 4, 4},   {0, 29, 29, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " + std::to_string(c.x1) + "," +
                 std::to_string(c.y1));
    QImageSurface s(30, 30);
    s.SetPen(psSolid, 0, 0x0000FF);
    s.MoveTo(c.x0, c.y0);
    s.LineTo(c.x1, c.y1);
    QImage expected(30, 30, QImage::Format_RGB16);
    expected.fill(Qt::white);
    for (QPoint p : WalkedPixels(c.x0, c.y0, c.x1, c.y1, false, 30, 30)) expected.setPixel(p, Stored(0x0000FF));
    // Compares whole images, so a stray pixel fails as surely as a missing one.
    EXPECT_TRUE(s.Image() == expected);
  }
  // A rectangle's outline takes its corners (end pixels included).
  QImageSurface r(30, 30);
  r.SetPen(psSolid, 0, 0);
  // With a clear brush the inside stays white and only the outline is compared.
  r.SetBrush(bsClear, 0, 0);
  r.Rectangle(3, 5, 20, 12);
  QImage expected(30, 30, QImage::Format_RGB16);
  expected.fill(Qt::white);
  // Right 20 and bottom 12 are exclusive, so the sides run along x 3 and 19 and y 5 and 11.
  // Corners are set twice, which changes nothing.
  for (auto [a, b, c, d] : std::vector<std::array<int, 4>>{{3, 5, 19, 5}, {19, 5, 19, 11}, {19, 11, 3, 11}, {3, 11, 3, 5}})
    for (QPoint p : WalkedPixels(a, b, c, d, true, 30, 30)) expected.setPixel(p, Stored(0));
  EXPECT_TRUE(r.Image() == expected);
}

TEST(QImageSurfaceRules, StyledPensLeaveGapsAndClearPensDrawNothing) {
  QImageSurface s(60, 10);
  s.SetPen(psDot, 0, 0);
  s.MoveTo(0, 2);
  s.LineTo(60, 2);
  s.SetPen(psClear, 0, 0);
  s.MoveTo(0, 6);
  s.LineTo(60, 6);
  const QImage& img = s.Image();
  // The checks fit three pixels on and three off: 0 and 2 are set, 3 is a gap, and 6 is set again.
  EXPECT_EQ(img.pixel(0, 2), Stored(0));
  EXPECT_EQ(img.pixel(2, 2), Stored(0));
  EXPECT_EQ(img.pixel(3, 2), Stored(0xFFFFFF));
  EXPECT_EQ(img.pixel(6, 2), Stored(0));
  for (int x = 0; x < 60; ++x) EXPECT_EQ(img.pixel(x, 6), Stored(0xFFFFFF)) << x;
}

TEST(QImageSurfaceRules, RectanglesCoverLeftToRightMinusOne) {
  QImageSurface s(40, 40);
  s.SetPen(psSolid, 0, 0);
  s.SetBrush(bsSolid, 0, 0x00FF00);
  s.Rectangle(30, 30, 10, 10);  // corners in any order
  // A reference to the live image: the fills further down are read through it as well.
  const QImage& img = s.Image();
  EXPECT_EQ(img.pixel(10, 10), Stored(0));
  EXPECT_EQ(img.pixel(29, 29), Stored(0));
  EXPECT_EQ(img.pixel(30, 20), Stored(0xFFFFFF));
  EXPECT_EQ(img.pixel(20, 30), Stored(0xFFFFFF));
  EXPECT_EQ(img.pixel(20, 20), Stored(0x00FF00));
  s.SetBrush(bsSolid, 0, 0xFF0000);
  // Right and bottom are exclusive here too: x and y 0 to 4 are filled and 5 is not.
  s.FillRect({0, 0, 5, 5});
  EXPECT_EQ(img.pixel(4, 4), Stored(0xFF0000));
  EXPECT_EQ(img.pixel(5, 4), Stored(0xFFFFFF));
  // The colour passed with a clear brush must have no effect, so the filled area stays white.
  s.SetBrush(bsClear, 0, 0xFF0000);
  s.FillRect({0, 35, 5, 40});
  EXPECT_EQ(img.pixel(2, 37), Stored(0xFFFFFF));
}

TEST(QImageSurfaceRules, TextIsOpaqueOnItsBackground) {
  QImageSurface s(100, 30);
  TFont f;
  f.Name = "DejaVu Sans";
  f.Size = 8;
  s.SelectFont(f);
  s.SetTextBackground(0x00FFFF);
  s.SetTextColour(0);
  TPoint e = s.TextExtent("Wg");
  ASSERT_GT(e.x, 5);
  ASSERT_GT(e.y, 5);
  s.TextOut(10, 5, "Wg");
  const QImage& img = s.Image();
  // The corners of the text box carry the background colour, and the first column past its width
  // is still white.
  EXPECT_EQ(img.pixel(10, 5), Stored(0x00FFFF));
  EXPECT_EQ(img.pixel(10 + e.x - 1, 5 + e.y - 1), Stored(0x00FFFF));
  EXPECT_EQ(img.pixel(10 + e.x, 5), Stored(0xFFFFFF));
  int dark = 0;
  // Adds one for each pixel in the exact text colour. The bound is low because the glyph shapes
  // depend on the font.
  for (int y = 5; y < 5 + e.y; ++y)
    for (int x = 10; x < 10 + e.x; ++x) dark += img.pixel(x, y) == Stored(0);
  EXPECT_GT(dark, 10);
  // Nothing anywhere else (Qt draws unsmoothed glyphs twice in 16-bit images if let).
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(img.pixel(x, y), Stored(0xFFFFFF));
}

TEST(QImageSurfaceRules, Windows1252Text) {
  // Byte 0x80 tells Windows-1252 from Latin-1: it is the euro sign in the first and a control
  // character in the second. 0xE9 is the same letter in both.
  EXPECT_EQ(TextToQString("\x80 \xE9"), QString::fromUtf8("\u20AC \u00E9"));
}

}  // namespace
}  // namespace quorin
