/*
 * Pins down the text form of an indicator parameter block and the loading of the process-wide
 * IndicatorDefaults table from a settings file with one such line per kind. The format tests
 * compare DistinctBlock with kGoldenLine in both directions, so a field that is lost or moved
 * shows as a difference. The loading tests work in a temporary directory, call
 * LoadIndicatorSettings with the user's path and the shipped path, then check the returned status
 * and the table. Tests that change the table use the fixture, which puts it back afterwards.
 */
#include "market_data/indicatorparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Restores the process-wide table after each test.
class IndicatorTableTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = IndicatorDefaults; }
  void TearDown() override { IndicatorDefaults = saved_; }
  // A reset keeps the period fields of a block, so a test that expects zeros in entries its file
  // did not fill clears the whole blocks here first.
  void ZeroTable() {
    for (auto& b : IndicatorDefaults) b = ClearedIndicatorParams();
  }

 private:
  std::array<TIndicatorParams, IndicatorParamKinds> saved_;
};

// A block with 25 distinct values.
TIndicatorParams DistinctBlock() {
  // Starting from a cleared block gives the bytes not assigned below the same content in two
  // blocks compared with memcmp.
  TIndicatorParams b = ClearedIndicatorParams();
  b.AlertLines = 1;
  b.Reserved1 = 2;
  b.Configured = 3;
  b.Reserved3 = 4;
  b.Reserved4 = 5;
  b.Reserved5 = 6;
  // Has no place in the text form: 99 must not turn up in kGoldenLine.
  b.Unstored6 = 99;
  b.ShowBands = 7;
  b.LowerLine = -8;
  b.UpperLine = 9;
  b.AxisGroup = 10;
  b.Reserved20 = 11;
  b.AveragePeriod = 12;
  b.AlertColor = 0x80000005;  // a system colour: written as a signed number
  b.Color1 = 255;
  b.Color2 = 16711680;
  b.AverageType = 2;
  b.DrawingType = 13;
  b.Datapoints = 14;
  b.InternalAverageType = 15;
  b.Constant1 = 16;
  b.Constant2 = 17;
  b.BandsColor = 32768;
  b.UpperBand = 18;
  b.LowerBand = 19;
  b.Source.Depth = 1;
  b.Source.Scope = 1;
  b.Source.Path[0] = 2;
  b.Source.Path[1] = 3;
  return b;
}

// The text order differs from the order of assignment above: AxisGroup (10) follows DrawingType
// (13), and Datapoints (14) is the twentieth field, just before ShowBands (7). AlertColor
// 0x80000005 is 2147483653 unsigned; less 4294967296 that gives -2147483643. In the last group the
// path entries 2 and 3 appear as the pairs 02 and 03.
const char* const kGoldenLine =
    "(1)(2)(3)(4)(5)(6)(-8)(9)(11)(12)(-2147483643)(255)(16711680)(13)(10)(2)(15)(16)(17)(14)(7)(32768)(18)(19)"
    "(LOC10203)";

TEST(IndicatorParams, GoldenTextLine) { EXPECT_EQ(FormatIndicatorParams(DistinctBlock()), kGoldenLine); }

TEST(IndicatorParams, RoundTripKeepsAllButByteSix) {
  TIndicatorParams back = ClearedIndicatorParams();
  // A value other than DistinctBlock's 99 shows that parsing leaves this byte as the caller had
  // it.
  back.Unstored6 = 42;
  ParseIndicatorParams(back, kGoldenLine);
  TIndicatorParams expected = DistinctBlock();
  expected.Unstored6 = 42;
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
  EXPECT_EQ(FormatIndicatorParams(back), kGoldenLine);
}

TEST(IndicatorParams, ParseCases) {
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  };
  // The second entry is parsed again after the loop by its index, so its position matters. The
  // letters and the 32-bit case put the bad value in the tenth field, behind nine good ones, so a
  // parser that stored fields as it went would fail the unchanged check.
  const std::vector<Case> cases = {
      {"golden", kGoldenLine, true},
      {"byte field keeps the low 8 bits", "(257)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(1)(0)(0)(0)(0)(LOC100)", true},
      {"empty field", "()(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(1)(0)(0)(0)(0)(LOC100)", false},
      {"letters", "(0)(0)(0)(0)(0)(0)(0)(0)(0)(x)(0)(0)(0)(0)(0)(0)(0)(0)(0)(1)(0)(0)(0)(0)(LOC100)", false},
      {"missing fields", "(0)(0)(0)", false},
      {"too large for 32 bits", "(0)(0)(0)(0)(0)(0)(0)(0)(0)(99999999999)(0)(0)(0)(0)(0)(0)(0)(0)(0)(1)(0)(0)(0)(0)(LOC100)", false},
      {"bad address pair", "(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(1)(0)(0)(0)(0)(LOC1xx)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIndicatorParams b = DistinctBlock();
    const TIndicatorParams before = b;
    if (c.reads) {
      EXPECT_NO_THROW(ParseIndicatorParams(b, c.text));
    } else {
      EXPECT_THROW(ParseIndicatorParams(b, c.text), EConvertError);
      EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);  // unchanged
    }
  }
  TIndicatorParams b = ClearedIndicatorParams();
  ParseIndicatorParams(b, cases[1].text);
  // 257 is 256 + 1, so the low 8 bits leave 1.
  EXPECT_EQ(b.AlertLines, 1);
}

TEST(IndicatorParams, ResetKeepsAverageAndCalculationFields) {
  TIndicatorParams b = DistinctBlock();
  ResetIndicatorParams(b);
  EXPECT_EQ(b.AlertLines + b.Reserved1 + b.Configured + b.Reserved3 + b.Reserved4 + b.Reserved5 + b.ShowBands, 0);
  EXPECT_EQ(b.LowerLine, 0);
  EXPECT_EQ(b.UpperLine, 0);
  EXPECT_EQ(b.AveragePeriod, 0);
  // The OR is 0 only when all four colours are 0.
  EXPECT_EQ(b.AlertColor | b.Color1 | b.Color2 | b.BandsColor, 0u);
  EXPECT_EQ(b.UpperBand, 0);
  EXPECT_EQ(b.LowerBand, 0);
  EXPECT_EQ(b.AxisGroup, 10);
  EXPECT_EQ(b.Reserved20, 11);
  EXPECT_EQ(b.AverageType, 2);
  EXPECT_EQ(b.DrawingType, 13);
  EXPECT_EQ(b.Datapoints, 14);
  EXPECT_EQ(b.Constant2, 17);
  EXPECT_EQ(b.Source.Path[1], 3);
}

// A single ! at the start or the end of a table name is ignored in the match, but a name with
// marks at both ends must be asked for in full. Letter case counts, and an unknown or empty name
// gives -1.
TEST(IndicatorParams, KindByName) {
  std::array<std::string, IndicatorParamKinds> names;
  for (int k = 0; k < IndicatorParamKinds; ++k) names[k] = "Kind" + std::to_string(k);
  names[0] = "!Closing-Price line";
  names[14] = "Volume!";
  names[20] = "!Both!";
  names[21] = "Volume!";  // two matches: the higher kind wins
  struct Case {
    const char* name;
    int expected;
  };
  for (const Case& c : std::vector<Case>{{"Closing-Price line", 0},
                                         {"closing-price line", -1},
                                         {"Volume", 21},
                                         {"!Both!", 20},
                                         {"Both", -1},
                                         {"Kind7", 7},
                                         {"", -1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndicatorKindByName(c.name, names), c.expected);
  }
}

// With no user file the loader resets the table, writes it out and returns an empty status. The
// shipped file does not exist here either, and that is not reported.
TEST_F(IndicatorTableTest, MissingFileIsWrittenFromTheResetTable) {
  test::TempDir dir;
  IndicatorDefaults[5] = DistinctBlock();
  EXPECT_EQ(LoadIndicatorSettings(dir.File("indicators.cfg"), dir.File("shipped.cfg")), "");
  EXPECT_EQ(IndicatorDefaults[5].Datapoints, 14);  // reset keeps the period fields
  EXPECT_EQ(IndicatorDefaults[5].Configured, 0);
  TStringList lines = LoadLines(dir.File("indicators.cfg"));
  ASSERT_EQ(lines.size(), 34u);
  // Kind 0 is not prepared by this test, so this line also needs the fields that a reset keeps to
  // be zero in the table on entry.
  EXPECT_EQ(lines[0], "(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(0)(LOC100)");
  EXPECT_NE(test::ReadFileBytes(dir.File("indicators.cfg")).find("\r\n"), std::string::npos);
}

// Twenty lines fill kinds 0 to 19 and leave the later ones at zero. A short file is no error: the
// status stays empty.
TEST_F(IndicatorTableTest, ShortFileFillsOnlyItsLines) {
  test::TempDir dir;
  ZeroTable();
  std::string content;
  for (int i = 0; i < 20; ++i) content += std::string(kGoldenLine) + "\r\n";
  test::WriteFileBytes(dir.File("indicators.cfg"), content);
  EXPECT_EQ(LoadIndicatorSettings(dir.File("indicators.cfg"), dir.File("shipped.cfg")), "");
  EXPECT_EQ(IndicatorDefaults[19].Datapoints, 14);
  EXPECT_EQ(IndicatorDefaults[20].Datapoints, 0);
  EXPECT_EQ(IndicatorDefaults[33].Configured, 0);
}

TEST_F(IndicatorTableTest, BadLineTakesTheShippedBlockAndSaysSo) {
  test::TempDir dir;
  ZeroTable();
  std::string user, shipped;
  for (int i = 0; i < 34; ++i) {
    TIndicatorParams b = ClearedIndicatorParams();
    // The value tells the source: kind i has 100 + i in the user's file and 200 + i in the shipped
    // one, so 203 for kind 3 can only come from the fallback.
    b.Datapoints = 100 + i;
    user += (i == 3 ? std::string("(0)(oops)") : FormatIndicatorParams(b)) + "\r\n";
    b.Datapoints = 200 + i;
    shipped += FormatIndicatorParams(b) + "\r\n";
  }
  test::WriteFileBytes(dir.File("indicators.cfg"), user);
  test::WriteFileBytes(dir.File("shipped.cfg"), shipped);
  std::string status = LoadIndicatorSettings(dir.File("indicators.cfg"), dir.File("shipped.cfg"));
  EXPECT_NE(status.find("kind 3"), std::string::npos) << status;
  EXPECT_EQ(IndicatorDefaults[2].Datapoints, 102);
  EXPECT_EQ(IndicatorDefaults[3].Datapoints, 203);
  EXPECT_EQ(IndicatorDefaults[4].Datapoints, 104);  // reading went on after the bad line
}

TEST_F(IndicatorTableTest, PeriodsBelowOneCountAsOne) {
  IndicatorDefaults[12].Datapoints = 0;
  IndicatorDefaults[12].AveragePeriod = -3;
  EXPECT_EQ(DefaultDatapoints(12), 1);
  EXPECT_EQ(DefaultAveragePeriod(12), 1);
  IndicatorDefaults[12].Datapoints = 9;
  EXPECT_EQ(DefaultDatapoints(12), 9);
}

// The shipped file reads whole and gives every kind a usable period.
TEST_F(IndicatorTableTest, ShippedDefaultsAreSound) {
  test::TempDir dir;
  ZeroTable();
  std::string shipped = std::string(QUORIN_SOURCE_DIR) + "/dist/Data/indicators.cfg";
  TStringList lines = LoadLines(shipped);
  ASSERT_EQ(lines.size(), 34u);
  // Loads a copy as the user's file, with the shipped file itself as the fallback. The empty
  // status then means that no line needed the fallback.
  test::WriteFileBytes(dir.File("indicators.cfg"), test::ReadFileBytes(shipped));
  EXPECT_EQ(LoadIndicatorSettings(dir.File("indicators.cfg"), shipped), "");
  for (int kind = 0; kind < IndicatorParamKinds; ++kind) {
    SCOPED_TRACE(kind);
    const TIndicatorParams& b = IndicatorDefaults[kind];
    EXPECT_GE(b.Datapoints, 1);
    EXPECT_EQ(b.Configured, 1);
    // Type and period go together: both zero or both set.
    EXPECT_EQ(b.AverageType == 0, b.AveragePeriod == 0);
    // Holds the shipped text to the exact form the formatter writes, not just to the same values.
    EXPECT_EQ(FormatIndicatorParams(b), lines[kind]);
  }
  EXPECT_GE(IndicatorDefaults[3].AveragePeriod, 1);
  EXPECT_GE(IndicatorDefaults[12].AveragePeriod, 1);
}

}  // namespace
}  // namespace quorin
