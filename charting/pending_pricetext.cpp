// Stand-in for FormatPrice until the price-text unit is in this tree: weak, so the real
// definition wins as soon as it is linked. Delete this file when market_data/pricetext.cpp
// exists.
#include <cmath>
#include <string>

#include "market_data/pricetext.h"

namespace quorin {

__attribute__((weak)) std::string FormatPrice(bool withSign, bool twoDecimals, double value) {
  (void)twoDecimals;
  if (!std::isfinite(value)) return "N/A";
  double v = std::nearbyint(value * 10000) / 10000;
  if (v == 0) v = 0;
  long long cents = std::llround(std::nearbyint(v * 100));
  std::string t = std::to_string(cents / 100) + "." + std::to_string(std::llabs(cents % 100) / 10) +
                  std::to_string(std::llabs(cents % 10));
  if (cents < 0 && cents / 100 == 0) t = "-" + t;
  if (withSign && v > 0) t = "+" + t;
  return t;
}

}  // namespace quorin
