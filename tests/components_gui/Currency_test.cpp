/*
 * Checks the fixed-point currency type, whose integer value counts ten-thousandths, so 12.5 is
 * held as 125000, and its general text form with a limited number of significant digits.
 */
#include "components/widgets/Currency.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace quorin {
namespace {

TCurrency Money(double amount) { return TCurrency::FromDouble(amount); }

TEST(CurrencyTest, HoldsTenThousandths) {
  EXPECT_EQ(Money(10512.4567).value, 105124567);
  EXPECT_EQ(Money(-3).value, -30000);
  EXPECT_EQ(Money(0.0001).value, 1);
  EXPECT_DOUBLE_EQ(TCurrency::FromScaled(125000).ToDouble(), 12.5);
}

TEST(CurrencyTest, RefusesWhatDoesNotFit) {
  EXPECT_THROW(TCurrency::FromDouble(std::numeric_limits<double>::quiet_NaN()), std::range_error);
  EXPECT_THROW(TCurrency::FromDouble(1e300), std::range_error);
  // Scaling by 10000 gives -1e20, beyond the 64-bit range of about 9.22e18 either way, while 9e14
  // below scales to 9e18 and still fits.
  EXPECT_THROW(TCurrency::FromDouble(-1e16), std::range_error);
  EXPECT_EQ(TCurrency::FromDouble(9e14).value, 9000000000000000000);
}

TEST(CurrencyTest, GeneralTextKeepsSignificantDigits) {
  struct Case {
    std::int64_t scaled;
    int digits;
    const char* text;
  };
  // 123456 needs six integer digits, so five-digit text turns to an exponent. 99999.5 does so only
  // because it first rounds up to 100000.
  const std::vector<Case> cases = {
      {105124567, 5, "10512"},      {125000, 5, "12.5"},       {-30000, 7, "-3"},
      {12345678, 7, "1234.568"},    {1, 5, "0.0001"},          {0, 5, "0"},
      {1234560000, 5, "1.2346e+05"}, {999995000, 5, "1e+05"},  {99994000, 5, "9999.4"},
      {-12345678, 5, "-1234.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GeneralText(TCurrency::FromScaled(c.scaled), c.digits), c.text);
  }
}

}  // namespace
}  // namespace quorin
