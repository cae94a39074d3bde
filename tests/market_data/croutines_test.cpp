/*
 * Checks the text, number, line file, font and geometry helpers, mostly by feeding tables of
 * inputs and comparing exact results. Many of these helpers come in pairs that write a value as
 * text and read it back, and the tests pin both the text form and the round trip. The readers are
 * expected to throw EConvertError on malformed text, while the line file helpers treat a missing
 * file as an empty one. Tests that change process-wide state, such as the command line or the
 * locale, set it themselves before they check anything.
 */
#include "market_data/croutines.h"

#include <gtest/gtest.h>

#include <limits>

#include <clocale>

#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Text that fits is returned whole. Longer text keeps max - 4 characters: with 17 that is the 13
// of "Information T", and three dots make 16, one below the limit. Blanks left at the cut are
// dropped before the dots are added.
TEST(ShortenText, KeepsMaximumMinusFourTrimmedPlusDots) {
  struct Case {
    std::string text;
    int max;
    std::string want;
  } cases[] = {
      {"Information Technology Services", 17, "Information T..."},
      {"Exactly seventeen", 17, "Exactly seventeen"},
      {"Semiconductor Equipment", 10, "Semico..."},
      {"Oil Gas and more", 8, "Oil..."},  // kept "Oil " ends in a blank: trimmed
      {"", 9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortenText(c.text, c.max), c.want);
  }
  EXPECT_EQ(ShortenText("Information Technology Services", 17).size(), 16u);
}

// The occurrence counts opening delimiters from 0, not complete fields, so in "&&x$" occurrence 1
// starts after the second "&" and yields "x". Without case sensitivity the delimiters match in
// either case and the result comes back upper-cased. Occurrence -1 starts at the beginning of the
// text and runs to the first closing delimiter, giving "&a". A missing delimiter gives an empty
// text.
TEST(TextBetween, FieldsByOccurrenceAndCase) {
  struct Case {
    std::string text, open, close;
    bool cs;
    int occ;
    std::string want;
  } cases[] = {
      {"&a$&b$", "&", "$", false, 2, ""},
      {"&a$&b$", "&", "$", false, 1, "B"},
      {"&a$&b$", "&", "$", true, 1, "b"},
      {"&a$&b$", "&", "$", true, 0, "a"},
      {"&abc", "&", "$", true, 0, ""},          // no closing delimiter
      {"xx<SD>12,9,-1</SD>yy", "<sd>", "</sd>", false, 0, "12,9,-1"},
      {"&a$", "&", "$", true, -1, "&a"},         // negative occurrence: no opening skipped
      {"[12][-3]", "[", "]", true, 1, "-3"},
      {"&&x$", "&", "$", true, 1, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " occ " + std::to_string(c.occ));
    EXPECT_EQ(TextBetween(c.text, c.open, c.close, c.cs, 0, c.occ), c.want);
  }
}

TEST(FieldText, RecordsRoundTripAndFreeTextIsMadeSafe) {
  std::string rec = Field("12") + Field("5") + Field("Name");
  EXPECT_EQ(rec, "&12$&5$&Name$");
  // FieldText upper-cases unless its third argument is true, so names meant for display have to
  // pass it.
  EXPECT_EQ(FieldText(rec, 2), "NAME");
  EXPECT_EQ(FieldText(rec, 2, true), "Name");
  EXPECT_EQ(FieldText(rec, 3), "");
  // Free text in a middle field must not shift the fields after it.
  std::string safe = Field(FieldValue("AT&T costs $5")) + Field("7");
  EXPECT_EQ(FieldText(safe, 0, true), "AT+T costs S5");
  EXPECT_EQ(FieldText(safe, 1), "7");
}

TEST(Switches, WholeParametersWithoutCase) {
  // SetCommandLine replaces the parameters for the whole process, so each group of checks starts
  // by setting its own.
  SetCommandLine(TStringList{"prog", "x", "UPDATE", "3"});
  EXPECT_TRUE(HasSwitch("update"));
  EXPECT_FALSE(HasSwitch("upd"));
  EXPECT_EQ(GetSwitchValue("update"), "3");
  SetCommandLine(TStringList{"prog", "x", "update"});
  EXPECT_TRUE(HasSwitch("update"));
  // The value of a switch is the parameter after it; a switch in last place has none and gives an
  // empty text.
  EXPECT_EQ(GetSwitchValue("update"), "");
  SetCommandLine(TStringList{"prog"});
  EXPECT_FALSE(HasSwitch("prog"));  // parameter 0 is the program, not a switch
}

// The index is written as two base 26 digits with "a" as zero: 27 = 1 x 26 + 1 gives "bb", and 675
// = 25 x 26 + 25 is the last pair.
TEST(IndexToLetters, TwoLetters) {
  EXPECT_EQ(IndexToLetters(0), "aa");
  EXPECT_EQ(IndexToLetters(27), "bb");
  EXPECT_EQ(IndexToLetters(675), "zz");
}

TEST(SplitString, SeparatorsAndLineBreaks) {
  EXPECT_EQ(SplitString("a,,b", ","), (TStringList{"a", "", "b"}));
  // A separator at the very end adds no empty item, although an empty item between two separators
  // is kept.
  EXPECT_EQ(SplitString("a,b,", ","), (TStringList{"a", "b"}));
  EXPECT_EQ(SplitString("a\r\nb,c", ","), (TStringList{"a", "b", "c"}));
  EXPECT_EQ(SplitBySpaces("x y"), (TStringList{"x", "y"}));
  // CR, LF and CR LF each count as one break, so only the doubled CR LF produces an empty line.
  EXPECT_EQ(TextToLines("a\rb\nc\r\n\r\nd"), (TStringList{"a", "b", "c", "", "d"}));
}

TEST(FloatToText, PlainNotationUpToFifteenDigits) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {12.5, "12.5"},
      {-0.5, "-0.5"},
      {0.000001, "0.000001"},
      {1e-10, "0.0000000001"},
      {1e20, "100000000000000000000"},
      {123456.78, "123456.78"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {-1234567890.125, "-1234567890.125"},
  };
  for (const auto& c : cases) {
    // placeholder
    SCOPED_TRACE(c.want);
    std::string t = FloatToText(c.v);
    EXPECT_EQ(t, c.want);
    EXPECT_EQ(t.find('e'), std::string::npos);
    EXPECT_EQ(t.find('E'), std::string::npos);
  }
}

TEST(Numbers, ReadersRefuseWhatIsNoNumber) {
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_EQ(StrToInt("-7"), -7);
  EXPECT_EQ(StrToInt("$FF"), 255);
  for (const char* bad : {"", "4x", "1.5", "+", "abc"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(StrToInt(bad), EConvertError);
  }
  EXPECT_DOUBLE_EQ(StrToFloat("1.5e3"), 1500);
  EXPECT_DOUBLE_EQ(StrToFloat("-0.25"), -0.25);
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  // The C library's own parser would accept "nan", so the reader has to refuse it explicitly.
  EXPECT_THROW(StrToFloat("nan"), EConvertError);
}

TEST(Numbers, IndependentOfDecimalCommaLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // setlocale returns a pointer into storage that a later call may overwrite, so the name is
  // copied before the locale changes.
  std::string saved = old ? old : "C";
  // The German locale writes a decimal comma. Without it the checks below would pass without
  // testing anything, so its absence fails the test.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must exist";
  EXPECT_EQ(FloatToText(1234.5), "1234.5");
  EXPECT_DOUBLE_EQ(StrToFloat("1234.5"), 1234.5);
  EXPECT_EQ(FontToString(TFont{"Arial", 10, fsBold, 0}), "\"Arial\", 10, [Bold], [clBlack]");
  std::setlocale(LC_ALL, saved.c_str());
}

class LineFiles : public ::testing::Test {
 protected:
  // dir must stay declared before file, because members are initialised in declaration order and
  // file takes its path from dir.
  test::TempDir dir;
  std::string file = dir.File("sub/lines.txt");
};

TEST_F(LineFiles, MissingFileIsNoError) {
  EXPECT_EQ(IndexOfFileLine(file, "a"), -1);
  EXPECT_EQ(ReadFileLine(file, 0), "");
  EXPECT_EQ(CountFileLines(file), 0);
  // Deleting from or trimming a missing file must not create it, which the last check confirms.
  DeleteFileLine(file, 0);
  KeepLastFileLines(file, 2);
  EXPECT_FALSE(FileExists(file));
}

TEST_F(LineFiles, AddFindSetDeleteKeep) {
  // AddFileLine returns the index of the line. With false as last argument an equal line already
  // in the file is reused and its index returned; with true the text is appended even when it is a
  // duplicate.
  EXPECT_EQ(AddFileLine(file, "a & b", false), 0);  // creates the folder
  EXPECT_EQ(AddFileLine(file, "A &amp; B", false), 0);  // equal without case after &amp; -> &
  EXPECT_EQ(CountFileLines(file), 1);
  EXPECT_EQ(AddFileLine(file, "a & b", true), 1);
  EXPECT_EQ(AddFileLine(file, "c", false), 2);
  EXPECT_EQ(IndexOfFileLine(file, "C"), 2);
  SetFileLine(file, "x", 1);
  // An index past the end appends: the file has three lines, so "tail" becomes the fourth instead
  // of leaving a gap.
  SetFileLine(file, "tail", 99);
  EXPECT_EQ(LoadLines(file), (TStringList{"a & b", "x", "c", "tail"}));
  DeleteFileLine(file, 0);
  EXPECT_EQ(ReadFileLine(file, 0), "x");
  EXPECT_EQ(test::ReadFileBytes(file), "x\r\nc\r\ntail\r\n");
  KeepLastFileLines(file, 5);
  EXPECT_EQ(CountFileLines(file), 3);
  KeepLastFileLines(file, 1);
  EXPECT_EQ(LoadLines(file), (TStringList{"tail"}));
  // Keeping zero lines empties the file but does not delete it.
  KeepLastFileLines(file, 0);
  EXPECT_EQ(CountFileLines(file), 0);
  EXPECT_TRUE(FileExists(file));
}

// Sizes are cut to whole blocks of 128 bytes: 300 gives 2 x 128 = 256 and 127 gives 0. A result of
// 0 therefore does not tell a missing or empty file from a small one.
TEST_F(LineFiles, FileSizeOfRoundsDownTo128) {
  test::WriteFileBytes(file, std::string(127, 'x'));
  EXPECT_EQ(FileSizeOf(file), 0);
  test::WriteFileBytes(file, std::string(300, 'x'));
  EXPECT_EQ(FileSizeOf(file), 256);
  EXPECT_EQ(FileSizeOf(dir.File("none")), 0);
}

TEST(FontText, RoundTripsAndReadsUpperCasedText) {
  TFont f{"Arial", 10, fsBold | fsItalic, 0x000000};
  std::string t = FontToString(f);
  EXPECT_EQ(t, "\"Arial\", 10, [Bold|Italic], [clBlack]");
  TFont back;
  StringToFont(t, back);
  EXPECT_EQ(back, f);
  // Stored drawings come back upper-cased: colour names and styles still read.
  TFont up;
  StringToFont("\"ARIAL\", 12, [BOLD|STRIKEOUT], [CLRED]", up);
  EXPECT_EQ(up.Size, 12);
  EXPECT_EQ(up.Style, fsBold | fsStrikeOut);
  EXPECT_EQ(up.Color, 0x0000FFu);
  // A colour without a name is written as "$" and eight hex digits, and reads back to the same
  // value.
  TFont plain{"Courier New", 8, 0, 0x123456};
  EXPECT_EQ(FontToString(plain), "\"Courier New\", 8, [], [$00123456]");
  StringToFont(FontToString(plain), back);
  EXPECT_EQ(back, plain);
  EXPECT_THROW(StringToFont("\"Arial\", ten, [], [clBlack]", back), EConvertError);
  EXPECT_THROW(StringToFont("\"Arial\", 10, [], [clNoSuch]", back), EConvertError);
}

TEST(PointRectText, Forms) {
  EXPECT_EQ(PointToString({12, -3}), "[12][-3]");
  EXPECT_EQ(StringToPoint("[12][-3]"), (TPoint{12, -3}));
  EXPECT_EQ(RectToString({0, 0, 640, 480}), "([0][0])([640][480])");
  EXPECT_EQ(StringToRect("([0][0])([640][480])"), (TRect{0, 0, 640, 480}));
  EXPECT_THROW(StringToPoint("[a][1]"), EConvertError);
  TBounds b;
  // Bounds hold left, top, width and height: 110 - 10 = 100 and 70 - 20 = 50.
  RectToBounds(b, {10, 20, 110, 70});
  EXPECT_EQ(b, (TBounds{10, 20, 100, 50}));
  EXPECT_EQ(BoundsToRect(b), (TRect{10, 20, 110, 70}));
}

// A stored window place may hold any numbers (a damaged or edited file): a width or height
// past the int range is clamped to it instead of overflowing.
TEST(PointRectText, RectanglesOfAnySizeConvertWithoutOverflow) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  struct Case {
    TRect rect;
    TBounds bounds;
  };
  // In the first row the width is 1787255021 + 1000000000 = 2787255021, above the int maximum of
  // 2147483647, so it is clamped, while the height 0 - (-1) = 1 is exact. The second row goes the
  // other way: kMin - kMax falls below the range and becomes kMin.
  for (const Case& c : std::vector<Case>{{{-1000000000, -1, 1787255021, 0}, {-1000000000, -1, kMax, 1}},
                                         {{kMax, 0, kMin, 5}, {kMax, 0, kMin, 5}},
                                         {{kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}}}) {
    TBounds b;
    RectToBounds(b, c.rect);
    EXPECT_EQ(b, c.bounds);
  }
  // The way back clamps too: kMax - 1 + 10 stops at kMax, and kMin + 1 - 10 stops at kMin.
  EXPECT_EQ(BoundsToRect(TBounds{kMax - 1, kMin + 1, 10, -10}), (TRect{kMax - 1, kMin + 1, kMax, kMin}));
}

}  // namespace
}  // namespace quorin
