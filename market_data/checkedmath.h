// Checked arithmetic. Several computations stop a drawing or a series at a division by zero
// or an invalid operation; C++ raises nothing there, so these helpers throw EMathError, which
// those guarded blocks catch.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace quorin {

class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// a / b; throws on a zero divisor, a NaN operand or a result outside the double range.
template <class T>
inline T CheckedDiv(T a, T b) {
  if (b == T(0)) throw EMathError("Division by zero");
  if (std::isnan(a) || std::isnan(b)) throw EMathError("Invalid floating point operation");
  T r = a / b;
  if (!std::isfinite(r)) throw EMathError("Floating point overflow");
  return r;
}

// Throws unless x is a finite number.
inline double CheckedFinite(double x) {
  if (!std::isfinite(x)) throw EMathError("Invalid floating point operation");
  return x;
}

// Round: halves to the even neighbour (Round(2.5) = 2, Round(3.5) = 4); throws when the
// result does not fit the target integer.
template <class Int = std::int64_t>
inline Int CheckedRound(double x) {
  if (!std::isfinite(x)) throw EMathError("Invalid floating point operation");
  double r = std::nearbyint(x);
  // max / 2 + 1 doubled is max + 1 exactly, whatever the width of Int.
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  if (r < lo || r >= hi) throw EMathError("Invalid floating point operation");
  return static_cast<Int>(r);
}

// Trunc: cuts toward zero; throws when the result does not fit the target integer.
template <class Int = std::int64_t>
inline Int CheckedTrunc(double x) {
  if (!std::isfinite(x)) throw EMathError("Invalid floating point operation");
  return CheckedRound<Int>(std::trunc(x));
}

// Round halves to even without a range check, for values known to be small.
inline double RoundHalfEven(double x) { return std::nearbyint(x); }

}  // namespace quorin
