/*
 * Checks the conversions between prices and their texts: rounding to four decimals, two parsers,
 * the formatter and the texts for the change between two bars. ParsePrice gives 0 for what it
 * cannot read, while ParsePriceText accepts a decimal comma and reports whether it could read the
 * text. FormatPrice works from ten-thousandths, the unit that ScaleTo4Decimals yields. The last
 * test changes the locale of the whole process and puts it back before it compares.
 */
#include "market_data/pricetext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quorin {
namespace {

TPriceBar BarClosing(float close) {
  TPriceBar bar;
  std::memset(&bar, 0, sizeof bar);
  bar.Close = close;
  bar.Valid = 1;
  return bar;
}

// A price is scaled by 10000 and rounded to a whole number: 12.34567 gives 123456.7 and so 123457.
// Rounding a bar does this to its four prices and leaves volume and date alone.
TEST(PriceRounding, ScaleAndRoundBars) {
  EXPECT_EQ(ScaleTo4Decimals(12.34567), 123457);
  // products that are exact halves round to the even neighbour
  EXPECT_EQ(ScaleTo4Decimals(0.00125), 12);
  EXPECT_EQ(ScaleTo4Decimals(0.00135), 14);
  EXPECT_EQ(ScaleTo4Decimals(-0.00025), -2);
  EXPECT_EQ(ScaleTo4Decimals(2.00015), 20002);
  EXPECT_EQ(ScaleTo4Decimals(25.375), 253750);
  TPriceBar bar;
  std::memset(&bar, 0, sizeof bar);
  bar.Open = 10.123456f;
  bar.High = 11.99999f;
  bar.Low = 9.00004f;
  bar.Close = 10.5f;
  bar.Volume = 77;
  bar.Date = 45644.5;
  RoundBarPrices(bar);
  EXPECT_FLOAT_EQ(+bar.Open, 10.1235f);
  EXPECT_FLOAT_EQ(+bar.High, 12.0f);
  EXPECT_FLOAT_EQ(+bar.Low, 9.0f);
  EXPECT_FLOAT_EQ(+bar.Close, 10.5f);
  // EXPECT_EQ takes its arguments by reference; the unary plus hands it a temporary value instead
  // of the field itself.
  EXPECT_EQ(+bar.Volume, 77);
  EXPECT_EQ(+bar.Date, 45644.5);
}

// One sign, digits and at most one point are accepted, with blanks around them. Anything else, a
// comma or an exponent included, gives 0, so a caller cannot tell a damaged text from a price of
// 0.
TEST(ParsePrice, Table) {
  struct Case {
    const char* text;
    double value;
  };
  const std::vector<Case> cases = {
      {"  12.5 ", 12.5}, {"-3", -3}, {"+7.25", 7.25}, {"12,5", 0}, {"", 0},     {"   ", 0},
      {"N/A", 0},        {"1.2.3", 0}, {"5-", 0},     {"--5", 0},  {"+-5", 0}, {"+", 0},
      {".5", 0.5},       {"5.", 5},    {"1e5", 0},    {"0", 0},    {"1 2", 0}, {"007.50", 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePrice(c.text), c.value);
  }
}

// Point and comma both serve as the decimal separator, but only one may occur, so 1,2.3 is refused
// rather than read as thousands. Unlike ParsePrice, this parser refuses a leading plus.
TEST(ParsePriceText, TableWithStatus) {
  using S = TPriceTextStatus;
  struct Case {
    const char* text;
    double value;
    S status;
  };
  const std::vector<Case> cases = {
      {"12,5", 12.5, S::Read},    {" 12.5 ", 12.5, S::Read},  {"-3,25", -3.25, S::Read}, {"0", 0, S::Read},
      {"0,00", 0, S::Read},       {"+12", 0, S::Unreadable},  {"", 0, S::Empty},         {"  ", 0, S::Empty},
      {"abc", 0, S::Unreadable},  {"1.2.3", 0, S::Unreadable}, {"1,2.3", 0, S::Unreadable}, {"5-", 0, S::Unreadable},
      {"-", 0, S::Unreadable},    {"$12", 0, S::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    S status = S::Read;
    EXPECT_EQ(ParsePriceText(c.text, status), c.value);
    EXPECT_EQ(status, c.status);
    bool ok = false;
    EXPECT_EQ(ParsePriceText(c.text, &ok), c.value);
    // The bool form folds the three outcomes into two: an empty text is not ok either, just like
    // an unreadable one.
    EXPECT_EQ(ok, c.status == S::Read);
  }
  EXPECT_EQ(ParsePriceText("4,5"), 4.5);
}

// One to five characters, capital letters or digits; lower case is refused, not converted.
TEST(IsValidSymbol, Table) {
  struct Case {
    const char* text;
    bool valid;
  };
  const std::vector<Case> cases = {{"IBM", true},    {"A", true},     {"ABCDE", true}, {"X2", true},
                                   {"GOOGLE", false}, {"BRK.A", false}, {"ibm", false},  {"", false},
                                   {"I M", false},   {"^DJI", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidSymbol(c.text), c.valid);
  }
}

// Without two decimals, up to four are shown and trailing zeros dropped, yet 1234.5678 comes out
// as 1234. With a sign asked for, only a value above zero gets a plus, and what rounds to zero
// gets no sign at all, so -0.00001 is 0.00.
TEST(FormatPrice, Table) {
  struct Case {
    bool withSign, twoDecimals;
    double value;
    const char* text;
  };
  // Two roundings follow each other: 12.135 is 121350 ten-thousandths, a tie that goes up to
  // 12.14. The row with 1e15 would be 1e19 ten-thousandths, more than a signed 64-bit integer
  // holds, and must still print in full.
  const std::vector<Case> cases = {
      {false, false, 1234.5678, "1234"},
      {false, false, 12.34567, "12.3457"},
      {false, false, 12.5, "12.5"},
      {false, false, 0.0625, "0.0625"},
      {false, false, 1000, "1000"},
      {false, false, -1234.5, "-1234.5"},
      {false, false, 0, "0"},
      {true, false, 3.5, "+3.5"},
      {true, true, 0.5, "+0.50"},
      {true, true, -0.5, "-0.50"},
      {true, true, 0, "0.00"},
      {true, true, -0.00001, "0.00"},
      {false, true, 12.5, "12.50"},
      // ties on the hundredths go away from zero, worked from the ten-thousandths
      {false, true, 12.125, "12.13"},
      {false, true, -12.125, "-12.13"},
      {false, true, 12.135, "12.14"},
      {false, true, 12.1249, "12.12"},
      {false, true, 0.005, "0.01"},
      {false, true, 0.00499, "0.01"},  // 49.9 ten-thousandths are 50 first
      {false, true, 0.00494, "0.00"},
      {false, true, 25.375, "25.38"},
      // fixed notation with exactly two decimals at any magnitude
      {false, true, 123456.78, "123456.78"},
      {false, true, 9999999.99, "9999999.99"},
      {false, true, 12345678.91, "12345678.91"},
      {false, true, -98765432.1, "-98765432.10"},
      {false, true, 1e15, "1000000000000000.00"},
      {false, true, std::numeric_limits<double>::quiet_NaN(), "N/A"},
      {false, false, std::numeric_limits<double>::infinity(), "N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.withSign ? " signed" : "") + (c.twoDecimals ? " two" : ""));
    EXPECT_EQ(FormatPrice(c.withSign, c.twoDecimals, c.value), c.text);
  }
  EXPECT_EQ(PriceText(2537.5), "2537.50");
}

TEST(BarChanges, ChangeAndPercentTexts) {
  struct Case {
    float later, earlier;
    double change, ratio;
    const char* changeText;
    const char* percentText;
    int changeFlag, percentFlag;  // starting from 7: unchanged stays 7
  };
  const std::vector<Case> cases = {
      {11, 10, 1, 1.1, "+1.00", "+10.00 %", 1, 1},
      {9, 10, -1, 0.9, "-1.00", "-10.00 %", 2, 2},
      {10, 10, 0, 1, "0.00", "0.00 %", 7, 7},
      {10, 0, 10, 1, "+10.00", "0.00 %", 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.later) + " after " + std::to_string(c.earlier));
    TPriceBar later = BarClosing(c.later), earlier = BarClosing(c.earlier);
    EXPECT_DOUBLE_EQ(BarChange(later, earlier), c.change);
    EXPECT_DOUBLE_EQ(BarChangeRatio(later, earlier), c.ratio);
    int flag = 7;
    EXPECT_EQ(ChangeText(later, earlier, flag), c.changeText);
    EXPECT_EQ(flag, c.changeFlag);
    flag = 7;
    EXPECT_EQ(ChangePercentText(later, earlier, flag), c.percentText);
    EXPECT_EQ(flag, c.percentFlag);
  }
}

// Price texts never follow the regional decimal separator.
TEST(PriceTextLocale, RoundTripUnderDecimalComma) {
  // Copied into a string because a later setlocale call may overwrite the text its pointer refers
  // to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must be installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const std::vector<double> prices = {12.5, 0.0625, 1234.25, -3.75, 123456.78};
  std::vector<std::string> texts;
  std::vector<double> back;
  for (double p : prices) {
    texts.push_back(FormatPrice(false, true, p));
    // The short form drops the fraction of 1234.5678, as the table for FormatPrice shows, so
    // prices above 1000 are swapped for 12.75 here.
    back.push_back(ParsePrice(FormatPrice(false, false, p > 1000 ? 12.75 : p)));
  }
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(texts, (std::vector<std::string>{"12.50", "0.06", "1234.25", "-3.75", "123456.78"}));
  EXPECT_EQ(back, (std::vector<double>{12.5, 0.0625, 12.75, -3.75, 12.75}));
}

}  // namespace
}  // namespace quorin
