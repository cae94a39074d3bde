/*
 * Checks the arithmetic on whole-pixel points and the angle functions against values worked out by
 * hand. Results that fall between pixels are rounded to the even neighbour, and lengths and angles
 * must stay defined for the zero vector. PointAngle gives the unsigned angle between two vectors,
 * and FullAngle then uses the direction on screen to extend it to the full circle.
 */
#include "charting/CPointRoutines.h"

#include <gtest/gtest.h>

#include <numbers>

namespace quorin {
namespace {

constexpr double Pi = std::numbers::pi;

TEST(PointRoutines, Arithmetic) {
  EXPECT_EQ(PointAdd({1, 2}, {3, -5}), (TPoint{4, -3}));
  EXPECT_EQ(PointSub({1, 2}, {3, -5}), (TPoint{-2, 7}));
  struct Case {
    TPoint a;
    float f;
    TPoint r;
  };
  // Halves go to the even neighbour.
  for (Case c : {Case{{5, 3}, 0.5f, {2, 2}}, Case{{7, -7}, 0.5f, {4, -4}}, Case{{10, 4}, 1.5f, {15, 6}},
                 Case{{3, 1}, 0.0f, {0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " x " << c.f);
    EXPECT_EQ(PointScale(c.a, c.f), c.r);
  }
  // The exact middle is (2.5, 3.5); rounding halves to even takes one coordinate down and the
  // other up.
  EXPECT_EQ(PointMid({0, 0}, {5, 7}), (TPoint{2, 4}));
  EXPECT_FLOAT_EQ(PointLength({3, 4}), 5.0f);
  EXPECT_FLOAT_EQ(PointLength({0, 0}), 0.0f);
}

TEST(PointRoutines, AnglesAndFullAngles) {
  struct Case {
    TPoint a, b;
    double angle;
  };
  // The zero vector has no direction and gives 0. For (1000, 1) against itself, rounding could
  // push the cosine just above 1, where an arc cosine gives NaN; the result must still be 0.
  const Case cases[] = {
      {{1, 0}, {0, -1}, Pi / 2}, {{-1, 0}, {0, -1}, Pi / 2}, {{0, -3}, {0, -1}, 0},
      {{0, 5}, {0, -1}, Pi},     {{1, 1}, {1, 0}, Pi / 4},   {{0, 0}, {1, 0}, 0},
      {{1000, 1}, {1000, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y);
    EXPECT_NEAR(PointAngle(c.a, c.b), c.angle, 1e-6);
  }
  // Pointing down on screen turns the angle into the lower half.
  EXPECT_NEAR(FullAngle({1, 1}, Pi / 4), 2 * Pi - Pi / 4, 1e-12);
  EXPECT_NEAR(FullAngle({1, -1}, Pi / 4), Pi / 4, 1e-12);
  EXPECT_NEAR(FullAngle({1, 0}, 0), 0, 1e-12);
}

}  // namespace
}  // namespace quorin
