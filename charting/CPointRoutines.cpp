/*
 * Does the vector arithmetic in double precision where products or roots arise; PointAngle yields
 * an unsigned angle, which FullAngle extends to a full turn.
 */
#include "charting/CPointRoutines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "market_data/checkedmath.h"

namespace quorin {

TPoint PointAdd(TPoint a, TPoint b) { return {a.x + b.x, a.y + b.y}; }

TPoint PointSub(TPoint a, TPoint b) { return {a.x - b.x, a.y - b.y}; }

TPoint PointScale(TPoint a, float f) {
  return {CheckedRound<std::int32_t>(a.x * static_cast<double>(f)),
          CheckedRound<std::int32_t>(a.y * static_cast<double>(f))};
}

TPoint PointMid(TPoint a, TPoint b) { return PointScale(PointAdd(a, b), 0.5f); }

float PointLength(TPoint a) {
  double x = a.x, y = a.y;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

double PointAngle(TPoint a, TPoint b) {
  double la = PointLength(a), lb = PointLength(b);
  double n = la * lb;
  // A null vector has no direction, and dividing by n would be 0/0.
  if (n == 0) return 0;
  double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y;
  // The float lengths can leave the quotient a hair outside -1..1.
  return std::acos(std::clamp(dot / n, -1.0, 1.0));
}

// Screen y grows downwards, so a.y > 0 lies below the axis: pi/2 there becomes 3/2 pi.
double FullAngle(TPoint a, double angle) { return a.y > 0 ? 2 * std::numbers::pi - angle : angle; }

}  // namespace quorin
