/*
 * Reads prices from text, writes them back as text and derives change texts from the closes of two
 * bars. Reading trims, puts a sign in front when there is none, checks the characters and leaves
 * the number itself to ReadSignedDecimal. Writing scales the value first, so the zero test and the
 * rounding work on whole ten-thousandths. No state is kept between calls.
 */
#include "market_data/pricetext.h"

#include <charconv>
#include <cmath>

#include "market_data/croutines.h"

namespace quorin {

namespace {

bool IsPriceChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

bool OnlyPriceChars(std::string_view s) {
  for (char c : s)
    if (!IsPriceChar(c)) return false;
  return true;
}

// One sign, then a plain decimal number ("5", "5.", ".5", "12.25"); false for anything else,
// such as a second sign, a second point or a sign after the digits.
bool ReadSignedDecimal(std::string_view s, double& value) {
  // A lone sign is refused here, which also makes body[0] valid below.
  if (s.size() < 2 || (s[0] != '+' && s[0] != '-')) return false;
  std::string_view body = s.substr(1);
  // from_chars takes a minus itself, so without this test "+-5" would read as -5.
  if (body[0] == '+' || body[0] == '-') return false;
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
  // Parsing must use up the whole text: "1.2.3" stops after "1.2" and is refused, as is a value
  // outside the range of a double.
  if (ec != std::errc() || end != body.data() + body.size()) return false;
  value = s[0] == '-' ? -v : v;
  return true;
}

// ParsePrice with the outcome: false when a non-empty text is no price.
bool TryParsePrice(std::string_view text, double& value) {
  value = 0;
  std::string s = Trim(text);
  if (s.empty()) return true;
  if (s[0] != '+' && s[0] != '-') s.insert(s.begin(), '+');
  if (!OnlyPriceChars(s)) return false;
  double v = 0;
  if (!ReadSignedDecimal(s, v)) return false;
  value = v;
  return true;
}

std::string WholeNumberText(double wholeValue) {
  // Room for the largest double, 309 digits, and a sign.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, wholeValue, std::chars_format::fixed, 0);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// n in ten-thousandths (a whole number) as text with exactly two decimals, the hundredths
// rounded with halves away from zero.
std::string TwoDecimalText(double n) {
  // For 0.005, n is 50: (50 + 50) / 100 gives 1 cent, padded to "001" and then split into "0.01".
  double cents = std::floor((std::fabs(n) + 50.0) / 100.0);
  std::string digits = WholeNumberText(cents);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, 1, '.');
  // -0.004 has 0 cents and stays "0.00" without a minus.
  if (n < 0 && cents != 0) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

double ScaleTo4Decimals(double value) { return std::nearbyint(value * 10000.0); }

void RoundBarPrices(TPriceBar& bar) {
  for (float* price : {&bar.Open, &bar.High, &bar.Low, &bar.Close})
    *price = static_cast<float>(ScaleTo4Decimals(*price) / 10000.0);
}

// Unreadable text gives 0, just like an empty text or a typed 0; ParsePriceText tells them apart.
double ParsePrice(std::string_view text) {
  double value = 0;
  TryParsePrice(text, value);
  return value;
}

double ParsePriceText(std::string_view text, TPriceTextStatus& status) {
  std::string s(text);
  // "12,5" reads as 12.5, but "1,234.5" becomes "1.234.5" and is refused for its second point.
  for (char& c : s)
    if (c == ',') c = '.';
  s = Trim(s);
  if (s.empty()) {
    status = TPriceTextStatus::Empty;
    return 0;
  }
  if (!OnlyPriceChars(s)) {
    status = TPriceTextStatus::Unreadable;
    return 0;
  }
  // A text that already begins with "+" gets a second one and is refused.
  if (s[0] != '-') s.insert(s.begin(), '+');
  double value = 0;
  status = TryParsePrice(s, value) ? TPriceTextStatus::Read : TPriceTextStatus::Unreadable;
  return value;
}

double ParsePriceText(std::string_view text, bool* ok) {
  TPriceTextStatus status;
  double value = ParsePriceText(text, status);
  if (ok) *ok = status == TPriceTextStatus::Read;
  return value;
}

bool IsValidSymbol(std::string_view text) {
  if (text.empty() || text.size() >= 6) return false;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string FormatPrice(bool withSign, bool twoDecimals, double value) {
  if (!std::isfinite(value)) return "N/A";
  double n = ScaleTo4Decimals(value);
  if (n == 0) n = 0;  // no "-0"
  double v = n / 10000.0;
  std::string text;
  // Without two decimals, a value above 1000 has its fraction cut, not rounded: 1234.9 gives
  // "1234". 1000 itself and negative values take FloatToText.
  if (twoDecimals)
    text = TwoDecimalText(n);
  else if (v > 1000)
    text = WholeNumberText(std::trunc(v));
  else
    text = FloatToText(v);
  if (withSign && v > 0) text.insert(text.begin(), '+');
  return text;
}

std::string PriceText(double value) { return FormatPrice(false, true, value); }

double BarChange(const TPriceBar& later, const TPriceBar& earlier) {
  return static_cast<double>(later.Close) - static_cast<double>(earlier.Close);
}

double BarChangeRatio(const TPriceBar& later, const TPriceBar& earlier) {
  // Avoids a division by zero; the ratio 1 makes ChangePercentText give "0.00 %" and leave its
  // flag alone.
  if (earlier.Close == 0) return 1;
  return static_cast<double>(later.Close) / static_cast<double>(earlier.Close);
}

std::string ChangeText(const TPriceBar& later, const TPriceBar& earlier, int& colourFlag) {
  double change = BarChange(later, earlier);
  // Equal closes leave the caller's colourFlag as it was.
  if (change > 0) colourFlag = 1;
  if (change < 0) colourFlag = 2;
  return FormatPrice(true, true, change);
}

std::string ChangePercentText(const TPriceBar& later, const TPriceBar& earlier, int& colourFlag) {
  double ratio = BarChangeRatio(later, earlier);
  if (ratio > 1) colourFlag = 1;
  if (ratio < 1) colourFlag = 2;
  // Closes of 50 and then 51 give the ratio 1.02 and so "+2.00 %".
  return FormatPrice(true, true, ratio * 100 - 100) + " %";
}

}  // namespace quorin
