// The currency type of the component library: a fixed-point value with four decimals, held as
// a 64-bit integer count of ten-thousandths, so sums and comparisons of prices stay exact.
#pragma once

#include <cstdint>
#include <string>

#include "components/widgets/Export.h"

namespace quorin {

struct QUORIN_COMPONENTS_EXPORT TCurrency {
  static constexpr std::int64_t Scale = 10000;

  std::int64_t value = 0;  // the amount times 10,000

  static constexpr TCurrency FromScaled(std::int64_t scaled) { return TCurrency{scaled}; }
  // Rounds to the nearest ten-thousandth, halves to even. Throws std::range_error for NaN or an
  // amount outside what 64 bits hold, instead of a silently wrong value.
  static TCurrency FromDouble(double amount);
  double ToDouble() const { return static_cast<double>(value) / Scale; }

  friend constexpr bool operator==(TCurrency a, TCurrency b) = default;
  friend constexpr auto operator<=>(TCurrency a, TCurrency b) = default;
};

// The general number format with the given number of significant digits (1..17): fixed
// notation without trailing zeros while the decimal exponent lies in -4..digits-1, scientific
// notation ("1.2346e+05") outside it. Always "." whatever the locale.
QUORIN_COMPONENTS_EXPORT std::string GeneralText(TCurrency amount, int significantDigits);

}  // namespace quorin
