/*
 * Conversion of a floating-point amount into the scaled integer, and formatting of that integer as
 * text by way of a double.
 */
#include "components/widgets/Currency.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace quorin {

TCurrency TCurrency::FromDouble(double amount) {
  const double scaled = std::nearbyint(amount * static_cast<double>(Scale));
  // 2^63 is exactly representable; every double below it in magnitude converts safely.
  constexpr double kLimit = 9223372036854775808.0;
  // Written as a negated "inside" test because NaN fails both comparisons and so throws too;
  // exactly -2^63 is also refused.
  if (!(scaled > -kLimit && scaled < kLimit)) throw std::range_error("currency value out of range");
  return TCurrency{static_cast<std::int64_t>(scaled)};
}

std::string GeneralText(TCurrency amount, int significantDigits) {
  significantDigits = std::clamp(significantDigits, 1, 17);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount.ToDouble(),
                                    std::chars_format::general, significantDigits);
  return std::string(buffer, result.ptr);
}

}  // namespace quorin
