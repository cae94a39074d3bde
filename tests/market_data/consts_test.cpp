/*
 * Checks the lookup tables and label functions for timeframes, indicators, quote columns and
 * condition phrases by reading them at chosen indexes. The timeframe tests call plain functions
 * and need no setup. The other tests run on a fixture that fills the shared name, title and phrase
 * tables before each test and frees the phrases after it. Several checks tie two tables together
 * through an index taken from a third, so moving an entry in one table shows up as a mismatch in
 * another.
 */
#include "market_data/_consts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin {
namespace {

class ConstsTest : public ::testing::Test {
 protected:
  // These tables are empty or stale until their Init calls have run, so a test that reads them
  // must use TEST_F with this fixture rather than plain TEST.
  void SetUp() override {
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
  }
  void TearDown() override { FreeConditionPhrases(); }
};

TEST(TimeframeLabel, TextsAndTheMultiplierShown) {
  struct Case {
    int timeframe, multiplier;
    const char* text;
    int shown;
  };
  // The largest unit that divides evenly wins for days: 30 gives 1 Month although it is also 6
  // weeks of 5 days, 15 gives 3 Weeks, and 31 stays 31 Days. Minute frames keep their unit, so 3 x
  // 20 reads 60 Minutes, not 1 Hour. Zero days divides evenly by 30 and comes out as a singular "0
  // Month".
  const std::vector<Case> cases = {
      {1, 1, "5 Minutes", 5},   {0, 1, "1 Minute", 1},   {6, 3, "3 Hours", 3},   {5, 2, "60 Minutes", 60},
      {6, 1, "1 Hour", 1},      {7, 1, "2 Hours", 2},    {8, 1, "4 Hours", 4},   {8, 2, "8 Hours", 8},
      {4, 3, "60 Minutes", 60}, {9, 1, "1 Day", 1},      {9, 5, "1 Week", 1},    {9, 10, "2 Weeks", 2},
      {9, 30, "1 Month", 1},    {9, 60, "2 Months", 2},  {9, 31, "31 Days", 31}, {9, 0, "0 Month", 0},
      {9, 2, "2 Days", 2},      {9, 15, "3 Weeks", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeframe) + " x " + std::to_string(c.multiplier));
    // TimeframeLabel takes the multiplier by reference and overwrites it with the number to show,
    // so it gets a copy; the text function below still needs the original value.
    int m = c.multiplier;
    EXPECT_EQ(TimeframeLabel(c.timeframe, m), c.text);
    EXPECT_EQ(m, c.shown);
    EXPECT_EQ(TimeframeText(c.timeframe, c.multiplier), c.text);
  }
}

TEST(TimeframeLabel, TheTimeframeListOfTheDialogs) {
  const std::vector<std::string> expected = {"1 Minute",   "5 Minutes", "10 Minutes", "15 Minutes", "20 Minutes",
                                             "30 Minutes", "1 Hour",    "2 Hours",    "4 Hours",    "1 Day"};
  for (int t = 0; t < TimeframeCount; ++t) EXPECT_EQ(TimeframeText(t, 1), expected[t]) << t;
}

TEST(TimeframeLabel, TimeframeOutsideTheTableGivesNothing) {
  // 10 is the first index past the ten timeframes, and 65535 is what -1 becomes in an unsigned
  // 16-bit value. The multiplier must come back untouched for all three.
  for (int t : {-1, 10, 65535}) {
    int m = 7;
    EXPECT_EQ(TimeframeLabel(t, m), "") << t;
    EXPECT_EQ(m, 7);
  }
  int huge = 1 << 30;
  // 240 x 2^30 / 60 = 2^32: computed without overflow, then clamped to what the multiplier holds.
  EXPECT_EQ(TimeframeLabel(8, huge), "2147483647 Hours");
  EXPECT_EQ(huge, 2147483647);
}

TEST_F(ConstsTest, IndicatorKindsAndTheirLists) {
  struct Case {
    int kind;
    const char* display;
    const char* shortName;
    TIndicatorList list;
  };
  const std::vector<Case> cases = {
      {0, "Closing-Price line", "Cl.", TIndicatorList::Price},
      {4, "On Balance Volume", "OBV", TIndicatorList::Volume},
      {5, "Rate Of Change", "ROC", TIndicatorList::Indicator},
      {14, "Volume", "Vol.", TIndicatorList::Volume},
      {31, "Williams %R", "%R", TIndicatorList::Indicator},
      {33, "System Markation (Abstract)", "SYS", TIndicatorList::Price},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(IndicatorDisplayName(c.kind), c.display);
    EXPECT_EQ(IndicatorShortNames[c.kind], c.shortName);
    EXPECT_EQ(IndicatorListOf(c.kind), c.list);
  }
  // One slot for each real list, indexed by the enum value. Every kind adds one to exactly one
  // slot, so the expected totals 11 + 9 + 14 make up the 34 kinds.
  int counts[3] = {0, 0, 0};
  for (int k = 0; k < IndicatorKindCount; ++k) {
    TIndicatorList list = IndicatorListOf(k);
    // This has to stop the test before the next line, because None has no slot in counts.
    ASSERT_NE(list, TIndicatorList::None) << k;  // every kind is listed somewhere
    ++counts[static_cast<int>(list)];
  }
  EXPECT_EQ(counts[0], 11);  // price overlays
  EXPECT_EQ(counts[1], 9);   // volume indicators
  EXPECT_EQ(counts[2], 14);  // indicators
  EXPECT_EQ(IndicatorListOf(-1), TIndicatorList::None);
  EXPECT_EQ(IndicatorListOf(34), TIndicatorList::None);
  EXPECT_EQ(IndicatorDisplayName(34), "");
}

TEST_F(ConstsTest, MarksOnBothEndsListANameNowhere) {
  // The name table is shared by the whole process, so the entry is saved here and put back at the
  // end. With a mark at both ends the kind belongs to no list, and its display name keeps both
  // marks.
  const std::string saved = IndicatorLongNames[5];
  IndicatorLongNames[5] = "!Both!";
  EXPECT_EQ(IndicatorListOf(5), TIndicatorList::None);
  EXPECT_EQ(IndicatorDisplayName(5), "!Both!");
  IndicatorLongNames[5] = saved;
}

TEST_F(ConstsTest, ParameterFlagsAndAlertOperands) {
  EXPECT_EQ(IndicatorParamFlags[0], pfDrawType | pfAverage);
  // 63 sets all six low bits. The 61 expected for kind 16 is the same set without the bit of value
  // 2.
  EXPECT_EQ(IndicatorParamFlags[3], 63);
  EXPECT_EQ(IndicatorParamFlags[9], pfLinesAndAlert);
  EXPECT_EQ(IndicatorParamFlags[16], 61);
  EXPECT_EQ(IndicatorParamFlags[33], 0);
  for (int k : {8, 17, 19, 26, 32, 33}) EXPECT_EQ(IndicatorAlertOperands[k], NoAlertOperand) << k;
  // An alert installed from an OBV or ROC chart watches that indicator.
  EXPECT_EQ(IndicatorAlertOperands[4], 15);
  EXPECT_EQ(IndicatorAlertOperands[5], 13);
}

TEST_F(ConstsTest, EveryAlertOperandIsTheKindsOwnSeries) {
  // The short operand phrase at the alert operand names the kind: its short name, or the
  // price and volume letters for the kinds drawn from them.
  for (int k = 0; k < IndicatorKindCount; ++k) {
    SCOPED_TRACE(k);
    int op = IndicatorAlertOperands[k];
    // Kinds without an operand must be skipped before the value is used as an index. For the
    // others the check runs through two tables: kind 4 has operand 15, so short phrase 15 has to
    // equal that kind's short name, OBV.
    if (op == NoAlertOperand) continue;
    ASSERT_LT(op, OperandKindCount);
    std::string expected = IndicatorShortNames[k];
    // Kinds 0 to 2 all share the closing price phrase, so their own short names, such as "Cl." for
    // kind 0, would not match.
    if (k <= 2) expected = "C";
    if (k == 14) expected = "V";
    EXPECT_EQ(OperandShortPhrases[op], expected);
  }
  EXPECT_EQ(OperandPhrases[IndicatorAlertOperands[4]], "On Balance Volume");
  EXPECT_EQ(OperandPhrases[IndicatorAlertOperands[5]], "Rate of Change");
}

TEST_F(ConstsTest, ColumnsAndTheirGroups) {
  EXPECT_EQ(ColumnTitles[0], "Symbol");
  EXPECT_EQ(ColumnTitles[22], "Bid Size");
  EXPECT_EQ(ColumnTitles[37], "Net Result");
  struct Case {
    int column;
    const char* group;
    int width;
  };
  // The rows sit on both sides of each group border: 3 and 4, 17 and 18, 31 and 32. A column moved
  // into the wrong group therefore fails here.
  const std::vector<Case> cases = {
      {0, "Names", 0},       {3, "Names", 0},          {4, "Daily", 70},         {10, "Daily", 100},
      {11, "Daily", 100},    {15, "Daily", 100},       {17, "Daily", 70},        {18, "Intraday", 70},
      {22, "Intraday", 70},  {30, "Intraday", 80},     {31, "Intraday", 120},    {32, "Transactions", 90},
      {37, "Transactions", 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // A column outside 0 to 37 has group -1, which would index before the start of ColumnGroups in
    // the next check.
    ASSERT_GE(ColumnGroupOf(c.column), 0);
    EXPECT_EQ(ColumnGroups[ColumnGroupOf(c.column)].Caption, c.group);
    EXPECT_EQ(ColumnMinWidths[c.column], c.width);
  }
  EXPECT_EQ(ColumnGroupOf(-1), -1);
  EXPECT_EQ(ColumnGroupOf(38), -1);
  EXPECT_EQ(ColumnGroups[0].Color, clInfoBk);
  // Colours hold red in the lowest byte, so 0x0000FFFF is yellow and 0x00FFFF00 is cyan.
  EXPECT_EQ(ColumnGroups[1].Color, 0x0000FFFFu);
  EXPECT_EQ(ColumnGroups[2].Color, 0x00FFFF00u);
  EXPECT_EQ(ColumnGroups[3].Color, 0x0000FF00u);
  EXPECT_EQ(ColorSchemeNames[3], "Sea");
}

TEST_F(ConstsTest, ConditionPhrasesComeInPairsOfEqualLength) {
  struct Case {
    const TStringList* longForm;
    const TStringList* shortForm;
    std::size_t size;
  };
  // The long and short form of a phrase share one index, so both lists of a pair must have the
  // same length; an entry added to one needs its partner at the same place in the other.
  const std::vector<Case> cases = {
      {&AveragingPhrases, &AveragingShortPhrases, 3},   {&OperandPhrases, &OperandShortPhrases, 30},
      {&PointPhrases, &PointShortPhrases, 4},           {&NegationPhrases, &NegationShortPhrases, 2},
      {&ComparisonPhrases, &ComparisonShortPhrases, 3}, {&DirectionPhrases, &DirectionShortPhrases, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.longForm->size(), c.size);
    EXPECT_EQ(c.shortForm->size(), c.size);
  }
  EXPECT_EQ(PointPhrases[2], " - High within Range - ");
  EXPECT_EQ(PointPhrases[3], " - Low within Range - ");
  EXPECT_EQ(OperandShortPhrases[5], "Wghtd");
  EXPECT_EQ(OperandShortPhrases[8], "V");
  EXPECT_EQ(OperandShortPhrases[9], "Stoc.");
  EXPECT_EQ(OperandShortPhrases[29], "P.SAR");
  EXPECT_EQ(OperandPhrases[29], "Parabolic S.A.R.");
  EXPECT_EQ(AveragingShortPhrases[0], "");
  EXPECT_EQ(NegationShortPhrases[1], "NOT");

  // TearDown frees the phrases once more after this, so freeing lists that are already empty has
  // to work.
  FreeConditionPhrases();
  EXPECT_TRUE(OperandPhrases.empty());
  EXPECT_TRUE(DirectionShortPhrases.empty());
}

}  // namespace
}  // namespace quorin
