// Price rounding, parsing and text, and bar-to-bar changes. "." is the decimal separator.
#pragma once

#include <string>
#include <string_view>

#include "market_data/datatypes.h"

namespace quorin {

// value * 10000 rounded halves to even: the price in ten-thousandths (a whole number).
double ScaleTo4Decimals(double value);
void RoundBarPrices(TPriceBar& bar);
double ParsePrice(std::string_view text);
// How a typed price read: an empty text and an unreadable one both give 0, and callers that
// must refuse bad input (the order entry) tell them apart from a typed 0 by this.
enum class TPriceTextStatus { Read, Empty, Unreadable };

// Reads a typed price ("," taken as "."); ok (when given) is false for a text that is not a
// price (empty counts as unreadable too), so that callers can refuse it. The value is 0 then.
double ParsePriceText(std::string_view text, bool* ok = nullptr);
// The same, saying whether the text was empty or unreadable.
double ParsePriceText(std::string_view text, TPriceTextStatus& status);
bool IsValidSymbol(std::string_view text);
// With two decimals: fixed notation with exactly two decimals at any magnitude, the
// ten-thousandths rounded to hundredths with halves away from zero (12.125 gives "12.13").
// Without: the integer part above 1000, else the files' general form (12.5, 0.0625).
// With sign: "+" in front of a value above 0. A value that is no number gives "N/A".
std::string FormatPrice(bool withSign, bool twoDecimals, double value);
std::string PriceText(double value);
double BarChange(const TPriceBar& later, const TPriceBar& earlier);
double BarChangeRatio(const TPriceBar& later, const TPriceBar& earlier);
std::string ChangeText(const TPriceBar& later, const TPriceBar& earlier, int& colourFlag);
std::string ChangePercentText(const TPriceBar& later, const TPriceBar& earlier, int& colourFlag);

}  // namespace quorin
