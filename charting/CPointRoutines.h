// Vector routines on integer points, used by the pie series for its arcs and hit test.
#pragma once

#include "market_data/croutines.h"

namespace quorin {

TPoint PointAdd(TPoint a, TPoint b);
TPoint PointSub(TPoint a, TPoint b);
// Each coordinate times f, rounded halves to even.
TPoint PointScale(TPoint a, float f);
TPoint PointMid(TPoint a, TPoint b);
float PointLength(TPoint a);
// The angle between a and b in radians (0..pi); 0 when either is the null vector.
double PointAngle(TPoint a, TPoint b);
// Turns the 0..pi angle against the x axis into 0..2 pi, counter-clockwise on screen.
double FullAngle(TPoint a, double angle);

}  // namespace quorin
