#include "charting/forms/qimagesurface.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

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
  EXPECT_EQ(img.pixel(14, 5), Stored(0x0000FF));
  EXPECT_EQ(img.pixel(15, 5), Stored(0xFFFFFF));
  EXPECT_EQ(img.pixel(20, 29), Stored(0x0000FF));
  EXPECT_EQ(img.pixel(20, 30), Stored(0xFFFFFF));
  EXPECT_EQ(img.format(), QImage::Format_RGB16);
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
  const QImage& img = s.Image();
  EXPECT_EQ(img.pixel(10, 10), Stored(0));
  EXPECT_EQ(img.pixel(29, 29), Stored(0));
  EXPECT_EQ(img.pixel(30, 20), Stored(0xFFFFFF));
  EXPECT_EQ(img.pixel(20, 30), Stored(0xFFFFFF));
  EXPECT_EQ(img.pixel(20, 20), Stored(0x00FF00));
  s.SetBrush(bsSolid, 0, 0xFF0000);
  s.FillRect({0, 0, 5, 5});
  EXPECT_EQ(img.pixel(4, 4), Stored(0xFF0000));
  EXPECT_EQ(img.pixel(5, 4), Stored(0xFFFFFF));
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
  EXPECT_EQ(img.pixel(10, 5), Stored(0x00FFFF));
  EXPECT_EQ(img.pixel(10 + e.x - 1, 5 + e.y - 1), Stored(0x00FFFF));
  EXPECT_EQ(img.pixel(10 + e.x, 5), Stored(0xFFFFFF));
  int dark = 0;
  for (int y = 5; y < 5 + e.y; ++y)
    for (int x = 10; x < 10 + e.x; ++x) dark += img.pixel(x, y) == Stored(0);
  EXPECT_GT(dark, 10);
  // Nothing anywhere else (Qt draws unsmoothed glyphs twice in 16-bit images if let).
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(img.pixel(x, y), Stored(0xFFFFFF));
}

TEST(QImageSurfaceRules, Windows1252Text) {
  EXPECT_EQ(TextToQString("\x80 \xE9"), QString::fromUtf8("\u20AC \u00E9"));
}

}  // namespace
}  // namespace quorin
