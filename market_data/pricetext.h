// Price rounding, parsing and text, and bar-to-bar changes. "." is the decimal separator.
#pragma once

#include <string>
#include <string_view>

#include "market_data/datatypes.h"

namespace quorin {

double ScaleTo4Decimals(double value);
void RoundBarPrices(TPriceBar& bar);
double ParsePrice(std::string_view text);
// Reads a typed price; ok (when given) is false for a text that is not a price (empty counts
// as unreadable too), so that callers can refuse it. The value is 0 then.
double ParsePriceText(std::string_view text, bool* ok = nullptr);
bool IsValidSymbol(std::string_view text);
std::string FormatPrice(bool withSign, bool twoDecimals, double value);
std::string PriceText(double value);
double BarChange(const TPriceBar& later, const TPriceBar& earlier);
double BarChangeRatio(const TPriceBar& later, const TPriceBar& earlier);
std::string ChangeText(const TPriceBar& later, const TPriceBar& earlier, int& colourFlag);
std::string ChangePercentText(const TPriceBar& later, const TPriceBar& earlier, int& colourFlag);

}  // namespace quorin
