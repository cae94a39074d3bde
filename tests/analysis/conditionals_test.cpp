/*
 * Follows conditions from their stored text to their verdict on price data, then does the same for
 * the formulas that filter stocks. Series, Number and Cond build the condition records, which are
 * written, read, put into words and evaluated; whole conditions are compared through their text.
 * The evaluation tests share the small stock database of OperandDataTest, to which FormulaTest
 * adds last bars and a live quote. Expected values are worked out from those few bars, so a change
 * to the fixture data changes them too.
 */
#include "analysis/_conditionals.h"

#include "market_data/_tslist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/ParseClass.h"
#include "market_data/croutines.h"
#include "tests/analysis/operand_fixture.h"

namespace quorin {
namespace {

using test::AAA;
using test::AAALast;
using test::BBB;
using test::CCC;
using test::DDD;

// Starts from InitialOperand, so fields without a parameter, such as Number, keep their defaults.
// Series(2, 2, 10, 2) is the highest high between 10 and 2 points back; Series(8, 1, 3, 0, 2, 9)
// is the 9-point EMA of the volume, 3 points ago.
TOperand Series(int kind, int selection = 0, int x = 0, int y = 0, int smoothType = 0, int smoothPeriod = 0) {
  TOperand op = InitialOperand();
  op.SeriesKind = kind;
  op.TimeSelection = selection;
  op.X = x;
  op.Y = y;
  op.SmoothType = smoothType;
  op.SmoothPeriod = smoothPeriod;
  return op;
}
// Series kind 0 means that the operand is the number itself and not a price series.
TOperand Number(double v) {
  TOperand op = Series(0);
  op.Number = v;
  return op;
}
// Comparison 0 is equal, 1 higher and 2 lower, and negation 1 puts a "not" before it. The defaults
// give a daily condition (timeframe 9) without a reference symbol (-1).
TCondition Cond(TOperand a, int comparison, TOperand b, int negation = 0, int timeframe = 9, int reference = -1) {
  TCondition c = ClearedCondition();
  c.Operand1 = a;
  c.Operand2 = b;
  c.Comparison = comparison;
  c.Negation = negation;
  c.Timeframe = timeframe;
  c.Reference = reference;
  return c;
}
bool SameCondition(const TCondition& a, const TCondition& b) { return WriteCondition(a) == WriteCondition(b); }

// ---- records and text ----

TEST(ConditionRecord, ClearedConditionComparesTwoClosesDaily) {
  TCondition c = ClearedCondition();
  EXPECT_EQ(c.Reference, -1);
  EXPECT_EQ(c.Timeframe, 9);
  EXPECT_EQ(c.Operand1.SeriesKind, 4);
  // The first two groups are the operands, with the series kind in the third field. The last group
  // holds negation, comparison, timeframe and reference in that order, so 9 is the daily timeframe
  // and -1 means no reference.
  EXPECT_EQ(WriteCondition(c), "(&0$&0$&4$&0$&0$&0$&0$)(&0$&0$&4$&0$&0$&0$&0$)(&0$&0$&9$&-1$)");
}

TEST(ConditionRecord, TextReadsBack) {
  // Between them the cases cover smoothing, a range, a very small and a negative number, a
  // negation, and a reference that is set.
  const std::vector<TCondition> cases = {
      Cond(Series(4), 1, Series(4, 0, 0, 0, 1, 20)),
      Cond(Series(28, 2, 10, 2), 2, Number(0.000001), 1, 3, 17),
      Cond(Number(-48.91), 0, Series(11, 1, 5), 0, 0, -1),
  };
  for (const TCondition& c : cases) {
    SCOPED_TRACE(WriteCondition(c));
    TCondition back = ReadCondition(WriteCondition(c));
    EXPECT_TRUE(SameCondition(back, c));
    // Equal text alone would not show a digit lost in writing, because both sides would be rounded
    // alike; the numbers are therefore compared directly as well.
    EXPECT_EQ(double{back.Operand2.Number}, double{c.Operand2.Number});
    EXPECT_EQ(double{back.Operand1.Number}, double{c.Operand1.Number});
  }
}

TEST(ConditionRecord, MissingReferenceAndMalformedNumbers) {
  // The last group ends after the timeframe, so the reference falls back to -1 while the other
  // fields are still read.
  TCondition c = ReadCondition("(&0$&0$&4$&0$&0$&0$&0$)(&0$&0$&2$&0$&0$&0$&0$)(&1$&2$&9$)");
  EXPECT_EQ(c.Reference, -1);
  EXPECT_EQ(c.Negation, 1);
  EXPECT_EQ(c.Comparison, 2);
  EXPECT_EQ(c.Operand2.SeriesKind, 2);
  // Only the reference is forgiving: unreadable, it also becomes -1. A word as the comparison, a
  // missing third group or a letter as the series kind raises EConvertError instead.
  EXPECT_EQ(ReadCondition("(&0$&0$&4$&0$&0$&0$&0$)(&0$&0$&2$&0$&0$&0$&0$)(&1$&2$&9$&x$)").Reference, -1);
  EXPECT_THROW(ReadCondition("(&0$&0$&4$&0$&0$&0$&0$)(&0$&0$&2$&0$&0$&0$&0$)(&1$&two$&9$&3$)"), EConvertError);
  EXPECT_THROW(ReadCondition("(&0$&0$&4$&0$&0$&0$&0$)(&0$&0$&2$&0$&0$&0$&0$)"), EConvertError);
  EXPECT_THROW(ReadCondition("(&0$&0$&x$&0$&0$)(&0$&0$&2$&0$&0$&0$&0$)(&1$&2$&9$&3$)"), EConvertError);
}

TEST(CriteriaFile, SavesAndLoadsAtMost21Lines) {
  test::TempDir dir;
  const std::string file = dir.File("Criteria");
  TCriteriaList list;
  LoadCriteria(list, file);  // missing: empty
  EXPECT_EQ(list.Count, 0);
  TStringList lines;
  // Each line carries its own index as the number, so the entry that ends up last shows where the
  // loading stopped.
  for (int i = 0; i < 25; ++i) lines.push_back(WriteCondition(Cond(Series(4), 1, Number(i))));
  SaveLines(file, lines);
  LoadCriteria(list, file);
  ASSERT_EQ(list.Count, 21);
  EXPECT_EQ(double{list.Conditions[20].Operand2.Number}, double{20});
  // Lowering Count is enough to shorten the file: only the first three conditions are written,
  // though the others are still in the array.
  list.Count = 3;
  SaveCriteria(list, file);
  EXPECT_EQ(LoadLines(file), TStringList(lines.begin(), lines.begin() + 3));
  TCriteriaList back;
  LoadCriteria(back, file);
  ASSERT_EQ(back.Count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameCondition(back.Conditions[i], list.Conditions[i]));
  list.Count = 0;
  SaveCriteria(list, file);
  // The target still holds three conditions from the load before, so a count of 0 proves that
  // loading replaces the old content.
  LoadCriteria(back, file);
  EXPECT_EQ(back.Count, 0);
}

// The first line is good and only the second is malformed, yet Count must be 0 and not 1: a failed
// load leaves no partial criteria behind.
TEST(CriteriaFile, AMalformedLineReachesTheCallerAndLeavesTheListEmpty) {
  test::TempDir dir;
  const std::string file = dir.File("Criteria");
  SaveLines(file, {WriteCondition(ClearedCondition()), "(&0$)(&0$)(&zero$&0$&9$)"});
  TCriteriaList list;
  EXPECT_THROW(LoadCriteria(list, file), EConvertError);
  EXPECT_EQ(list.Count, 0);
}

// ---- the readable sentence ----

class ConditionTextTest : public ::testing::Test {
 protected:
  // The sentences are put together from names, titles and phrases, which have to be set up before
  // ConditionText is called.
  void SetUp() override {
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
  }
};

TEST_F(ConditionTextTest, GoldenSentences) {
  struct Case {
    TCondition c;
    bool shortForm;
    const char* text;
  };
  const TCondition smaCross = Cond(Series(4), 1, Series(4, 0, 0, 0, 1, 20));
  // The spacing is part of the expected text, including the double blanks around plain numbers. A
  // reference other than -1 adds "(RS)" to the long form. Time selection 1 counts X points back, 2
  // takes the highest and 3 the lowest value between X and Y; the short form prints these limits
  // and the long form only says "within Range".
  const std::vector<Case> cases = {
      {smaCross, false,
       "The Closing Price on the Last Point is higher than The 20 Point SMA of the Closing Price on the Last Point "
       "(1 Day)"},
      {Cond(Series(4), 1, Series(4, 0, 0, 0, 1, 20), 0, 9, 5), false,
       "The Closing Price on the Last Point is higher than The 20 Point SMA of the Closing Price on the Last Point "
       "(1 Day) (RS)"},
      {smaCross, true, " C   > SMA 20 of C  (1 Day)"},
      {Cond(Series(2, 2, 10, 2), 2, Number(48.91), 1), true, " H (Highest btw. 10 and 2) NOT <  48.91  (1 Day)"},
      {Cond(Series(2, 2, 10, 2), 2, Number(48.91), 1), false,
       "The High Price  - High within Range -  is not lower than  48.91  (1 Day)"},
      {Cond(Series(8, 1, 3, 0, 2, 9), 0, Series(8, 3, 5, 1)), false,
       "The 9 Point EMA of the Volume 3 points ago is equal to The Volume  - Low within Range -  (1 Day)"},
      {Cond(Series(8, 1, 3, 0, 2, 9), 0, Series(8, 3, 5, 1)), true,
       "EMA 9 of V (-3 points)  =  V (Lowest btw. 5 and 1) (1 Day)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(ConditionText(k.c, k.shortForm), k.text);
  }
}

TEST_F(ConditionTextTest, IntradayTimeframesAndLowBits) {
  TCondition c = Cond(Series(4), 1, Number(1), 0, 0);
  int one = 1;
  // The label is taken from TimeframeLabel, so the test fixes the sentence around it but not the
  // wording of the label.
  EXPECT_EQ(ConditionText(c, false), "The Closing Price on the Last Point is higher than  1.00  (" +
                                         TimeframeLabel(0, one) + ")");
  c.Timeframe = 0x10009;  // only the low 16 bits count
  EXPECT_EQ(ConditionText(c, true), " C   >  1.00  (1 Day)");
}

TEST_F(ConditionTextTest, NumbersOutsideTheirListsGiveNoText) {
  // Changes one field of a condition that is otherwise valid, so an empty text can have no other
  // cause.
  auto with = [](auto change) {
    TCondition c = Cond(Series(4), 1, Series(4));
    change(c);
    return c;
  };
  const std::vector<TCondition> cases = {
      with([](TCondition& c) { c.Operand1.SeriesKind = 30; }),
      with([](TCondition& c) { c.Operand2.SeriesKind = -1; }),
      with([](TCondition& c) { c.Operand1.TimeSelection = 4; }),
      with([](TCondition& c) { c.Operand2.SmoothType = 3; }),
      with([](TCondition& c) { c.Negation = 2; }),
      with([](TCondition& c) { c.Comparison = 3; }),
      with([](TCondition& c) { c.Timeframe = 10; }),
      with([](TCondition& c) { c.Timeframe = -1; }),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // One number outside its list empties the whole sentence in both forms; no text with a gap is
    // returned.
    EXPECT_EQ(ConditionText(cases[i], false), "");
    EXPECT_EQ(ConditionText(cases[i], true), "");
  }
}

// ---- evaluation ----

class CriteriaTest : public test::OperandDataTest {};

// Position 0 is the last bar, where the close is 31. Conditions that cannot be evaluated are false
// whether or not they are negated, so negation does not simply reverse the final result.
TEST_F(CriteriaTest, ConditionsCompareScaledValues) {
  const auto bars = test::AAABars();
  const float last = bars.back().close;  // 31
  struct Case {
    const char* name;
    TCondition c;
    bool expected;
  };
  // Values count to four decimals: 31.00004 becomes 31.0000 and equals the close, while 31.0001
  // stays one step above it. A close 100 points back lies before the data and gives no value, so
  // even "higher than -1e9" fails, and so does its negation.
  const std::vector<Case> cases = {
      {"close higher than close", Cond(Series(4), 1, Series(4)), false},
      {"close not equal to close", Cond(Series(4), 0, Series(4), 1), false},
      {"close not lower than close", Cond(Series(4), 2, Series(4), 1), true},
      {"close equal to its number", Cond(Series(4), 0, Number(last)), true},
      {"close equal within four decimals", Cond(Series(4), 0, Number(last + 0.00004)), true},
      {"close lower than a bit more", Cond(Series(4), 2, Number(last + 0.0001)), true},
      {"high higher than low", Cond(Series(2), 1, Series(3)), true},
      {"no value is false", Cond(Series(4, 1, 100), 1, Number(-1e9)), false},
      {"no value is false negated", Cond(Series(4, 1, 100), 1, Number(-1e9), 1), false},
      {"series kind 30", Cond(Series(30), 0, Series(30), 1), false},
      {"time selection 5", Cond(Series(4, 5), 0, Number(1), 1), false},
      {"comparison 3", Cond(Series(4), 3, Number(1), 1), false},
      {"comparison -1", Cond(Series(4), -1, Number(1)), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ConditionIsTrue(k.c, Daily(AAA), 0), k.expected);
  }
  // Positive positions count from one, as the next check shows with position 1 for bar 0. AAALast
  // + 2 is then past the last bar, where even a close compared with itself is false.
  EXPECT_FALSE(ConditionIsTrue(Cond(Series(4), 0, Series(4)), Daily(AAA), AAALast + 2));
  EXPECT_TRUE(ConditionIsTrue(Cond(Series(4), 0, Number(0)), Daily(AAA), 1));  // the zero close at bar 0
}

TEST_F(CriteriaTest, TimeframesAboveNineAreFalse) {
  TCriteriaList list;
  ClearCriteria(list);
  // A close always equals itself when there is a value, so only timeframe 10 can make this false.
  // The pre-check is off and cannot be the cause either.
  list.Conditions[0] = Cond(Series(4), 0, Series(4), 0, 10);
  list.Count = 1;
  EXPECT_FALSE(CriteriaAreTrue(list, AAA, 0, false));
  list.Conditions[0].Timeframe = 0x7FFF0009;  // low bits 9
  EXPECT_TRUE(CriteriaAreTrue(list, AAA, 0, false));
}

// All three conditions must hold at the given position, and 0 is again the last bar while negative
// positions count back from it.
TEST_F(CriteriaTest, CriteriaOverASmallDatabase) {
  // BBB rises 0.5 a bar, AAA ends at 31 after 30.5, DDD has a single bar.
  TCriteriaList list;
  ClearCriteria(list);
  list.Conditions[0] = Cond(Series(4), 1, Number(5));                    // close above 5
  list.Conditions[1] = Cond(Series(4), 1, Series(4, 1, 1));               // up on the day
  list.Conditions[2] = Cond(Series(4), 1, Series(4, 0, 0, 0, 1, 3));      // above its 3-bar average
  list.Count = 3;
  struct Case {
    std::uint16_t stock;
    int position;
    bool preCheck;
    bool expected;
  };
  // AAA at 0 passes because 31 is above 5, above the 30.5 before it, and above the 3-bar average
  // (29.25 + 30.5 + 31) / 3 = 30.25. BBB rises on every bar, so only the start of its data can
  // fail it: -58 still passes and -59 does not. CCC fails with and without the pre-check because
  // it has no values.
  const std::vector<Case> cases = {
      {AAA, 0, true, true},   {BBB, 0, true, true},  {DDD, 0, true, false},  // one bar: no bar before
      {CCC, 0, true, false},  {CCC, 0, false, false}, {AAA, -2, true, false},  // 29.25 after 30
      {AAA, 2, true, true},   {BBB, -58, true, true}, {BBB, -59, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stock) + " at " + std::to_string(c.position));
    EXPECT_EQ(CriteriaAreTrue(list, c.stock, c.position, c.preCheck), c.expected);
  }
  TCriteriaList empty;
  ClearCriteria(empty);
  // With no condition to fail, the criteria hold even for a stock without data and with the
  // pre-check on.
  EXPECT_TRUE(CriteriaAreTrue(empty, CCC, 0, true));
  // A reference symbol without data fails the pre-check only.
  list.Conditions[0].Reference = CCC;
  // The condition compares the close of AAA with 5 and passes without CCC; the missing data
  // matters only where HasDataForCriteria is asked.
  EXPECT_FALSE(HasDataForCriteria(list, AAA));
  EXPECT_FALSE(CriteriaAreTrue(list, AAA, 0, true));
  EXPECT_TRUE(CriteriaAreTrue(list, AAA, 0, false));
}

TEST_F(CriteriaTest, DataReferencesAreListedOnce) {
  TCriteriaList list;
  ClearCriteria(list);
  list.Conditions[0] = Cond(Series(4), 1, Number(5), 0, 9, BBB);
  list.Conditions[1] = Cond(Series(4), 1, Number(5), 0, 3);
  list.Conditions[2] = Cond(Series(2), 1, Number(5), 0, 9);
  list.Count = 3;
  // The references come in the order they are first needed. Condition 0 needs AAA and BBB daily,
  // condition 1 adds AAA in timeframe 3, and condition 2 needs AAA daily again and adds nothing.
  TStockDataList refs = CriteriaDataRefs(list, AAA);
  ASSERT_EQ(refs.Items.size(), 3u);
  EXPECT_EQ(refs.Items[0], (TStockDataRef{AAA, 9, -1}));
  EXPECT_EQ(refs.Items[1], (TStockDataRef{BBB, 9, -1}));
  EXPECT_EQ(refs.Items[2], (TStockDataRef{AAA, 3, -1}));
  EXPECT_FALSE(HasDataForCriteria(list, AAA));  // no 30-minute file
  // Leaves only the first condition, whose daily data exists for both AAA and BBB.
  list.Count = 1;
  EXPECT_TRUE(HasDataForCriteria(list, AAA));
}

// ---- formula criteria ----

class FormulaTest : public test::OperandDataTest {
 protected:
  void SetUp() override {
    OperandDataTest::SetUp();
    // A close of 31.004 after 30 gives LastClose 31 and LastChangeAbs 1 once rounded to two
    // decimals. The high of 32 under a yearly high of 40 gives the difference of 8 expected below.
    db_->LastBar[AAA] = test::PriceBar(45100, 30, 32, 29, 31.004f, 1500);
    db_->PreviousBar[AAA] = test::PriceBar(45099, 29, 31, 28, 30, 1200);
    db_->High200[AAA] = 40;
    db_->LastBar[BBB] = test::PriceBar(45100, 20, 21, 19, 20.5f, 900);
    // The last price of 31.5 against a previous close of 31 makes ChangeAbs 0.5. These values
    // differ from the database bar, so a formula that reads the wrong source gives another result.
    quote_.Valid = 1;
    quote_.Last = 31.5f;
    quote_.Volume = 2500;
    quote_.Bid = 31.25f;
    quote_.PrevClose = 31;
    // Copied after all fields are set; a later change to quote_ would not reach buffer_.
    buffer_.Quote = quote_;
  }
  TQuoteRecord quote_{};
  TIntradayBuffer buffer_{};
};

TEST_F(FormulaTest, LinesMustAllHold) {
  EXPECT_EQ(FormulaExpression("LastClose > 30\r\nVolume > 1000"), "(LastClose > 30) and (Volume > 1000)");
  // Empty lines vanish, and both kinds of line ending separate lines. A line of blanks is not
  // empty, so it becomes a bracket with nothing in it, which the parser rejects later.
  EXPECT_EQ(FormulaExpression("a\n\n\nb\n"), "(a) and (b)");
  EXPECT_EQ(FormulaExpression("a\n  \nb"), "(a) and (  ) and (b)");
  EXPECT_EQ(FormulaExpression("\r\n\r\n"), "");
}

TEST_F(FormulaTest, ColumnVariables) {
  struct Case {
    const char* formula;
    const TIntradayBuffer* buffer;
    bool databaseOnly;
    int expected;
  };
  // The quote cases follow from the fixture: Trade * 2 is 31.5 * 2 = 63, and ChangeAbs * 100 is
  // 0.5 * 100 = 50. The result is cut to a whole number and then to one byte, so 257 becomes 1 and
  // -1 becomes 255. An empty formula counts as 1.
  const std::vector<Case> cases = {
      {"LastClose > 30\nVolume > 1000", &buffer_, false, 1},
      {"LastClose > 30\nVolume > 3000", &buffer_, false, 0},
      {"LastClose = 31", nullptr, true, 1},  // 31.004 rounded to two decimals
      {"LastChangeAbs = 1", nullptr, true, 1},
      {"High52W - LastHigh", nullptr, true, 8},
      {"LastVolume / 100", nullptr, true, 15},
      {"Trade * 2", &buffer_, false, 63},
      {"ChangeAbs * 100", &buffer_, false, 50},
      {"Bid = 31.25", &buffer_, false, 1},
      {"257", nullptr, true, 1},    // the low 8 bits
      {"-1", nullptr, true, 255},
      {"2.9", nullptr, true, 2},    // cut toward zero
      {"", nullptr, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(FormulaResult(AAA, c.formula, c.buffer, c.databaseOnly), c.expected);
  }
}

TEST_F(FormulaTest, ErrorsReachTheCaller) {
  // Not the same as the empty formula, which gives 1: this text has content, but all its lines
  // drop out and no expression is left.
  EXPECT_THROW(FormulaResult(AAA, "\n\n", nullptr, true), EInvalidOp);  // nothing to evaluate
  EXPECT_THROW(FormulaResult(AAA, "LastClose > 1\n   ", nullptr, true), EParserException);
  EXPECT_THROW(FormulaResult(AAA, "Volume > 1000", nullptr, true), EInvalidOp);  // not a database field
  EXPECT_EQ(FormulaResult(AAA, "Trade > 1", nullptr, false), 0);  // no quote: the no-value number
  EXPECT_THROW(FormulaResult(AAA, "LastClose / 0", nullptr, true), EZeroDivide);
}

// Only a result of exactly 1 counts as true, after the cut to one byte: 2 is false, but 257 is
// true. A formula with an unknown name is simply false here and raises no error.
TEST_F(FormulaTest, FormulaIsTrueOnlyForOne) {
  EXPECT_TRUE(FormulaIsTrue({"LastClose > 30"}, AAA, nullptr, true));
  EXPECT_FALSE(FormulaIsTrue({"LastClose < 30"}, AAA, nullptr, true));
  EXPECT_FALSE(FormulaIsTrue({"2"}, AAA, nullptr, true));
  EXPECT_TRUE(FormulaIsTrue({"257"}, AAA, nullptr, true));
  EXPECT_FALSE(FormulaIsTrue({"nosuchname > 1"}, AAA, nullptr, true));
  EXPECT_TRUE(FormulaIsTrue({""}, AAA, nullptr, true));
}

// Code 2 means the formula is true, 1 that it can be evaluated but does not give 1, and 0 that it
// failed. On failure the message replaces the formula text.
TEST_F(FormulaTest, CheckFormulaCodesAndMessages) {
  struct Case {
    const char* formula;
    int code;
    const char* message;  // the formula after the check; null when unchanged
  };
  const std::vector<Case> cases = {
      {"LastClose > 30", 2, nullptr},
      {"LastClose < 30", 1, nullptr},
      {"2", 1, nullptr},
      {"nosuchname > 1", 0, "Unknown Operation"},
      {"\n", 0, "Unknown Operation"},
      {"LastClose > 1\n ", 0, "Empty brackets ()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // CheckFormula can overwrite its argument, so it gets a copy and the original stays available
    // for the comparison.
    std::string f = c.formula;
    EXPECT_EQ(CheckFormula(AAA, f, false), c.code);
    EXPECT_EQ(f, c.message ? c.message : c.formula);
  }
}

TEST_F(FormulaTest, FilterKeepsStocksWithAValue) {
  TWordList stocks;
  for (std::uint16_t s : {AAA, BBB, CCC, DDD}) stocks.Add(s);
  // A close of 0 makes CCC fail the first formula, give 0 in the second and cause the division by
  // zero in the third.
  db_->LastBar[CCC] = test::PriceBar(45100, 1, 1, 1, 0, 0);
  auto kept = FilterStocksByFormula(stocks, "LastClose > 20");
  // Mark holds the number of stocks tried and Count the number kept.
  EXPECT_EQ(kept->Mark, 4);
  EXPECT_EQ(kept->Items, (std::vector<std::uint16_t>{AAA, BBB}));
  EXPECT_EQ(kept->Count, 2);
  kept = FilterStocksByFormula(stocks, "LastClose * 2");  // 2 keeps a stock, 0 drops it
  EXPECT_EQ(kept->Items, (std::vector<std::uint16_t>{AAA, BBB}));
  // An error in one stock drops only that stock and does not end the filtering: AAA gives about
  // 3.2 and BBB about 4.9, and both stay.
  kept = FilterStocksByFormula(stocks, "100 / LastClose > 1");  // division by zero drops CCC and DDD
  EXPECT_EQ(kept->Items, (std::vector<std::uint16_t>{AAA, BBB}));
  // The empty formula is true for every stock, so all four stay, even those without a usable
  // close.
  kept = FilterStocksByFormula(stocks, "");
  EXPECT_EQ(kept->Count, 4);
  TFixedWordList fixed;
  fixed.Init();
  fixed.Add(BBB);
  fixed.Add(AAA);
  // The same filter over a fixed list: BBB closes at 20.5 and drops out, so one of the two stocks
  // tried remains.
  kept = FilterStocksByFormula(fixed, "LastClose > 25");
  EXPECT_EQ(kept->Mark, 2);
  EXPECT_EQ(kept->Items, (std::vector<std::uint16_t>{AAA}));
}

TEST_F(FormulaTest, FilterOverASourceResolvesItsStocksFirst) {
  TSourceAddress whole;
  whole.Scope = ssDatabase;
  auto kept = FilterSourceByFormula(whole, "LastClose > 20");
  EXPECT_EQ(kept->Mark, 4);  // every stock of the database was tried
  EXPECT_EQ(kept->Items, (std::vector<std::uint16_t>{AAA, BBB}));
  TSourceAddress none;
  none.Scope = ssTemp;  // stands for no stocks
  EXPECT_EQ(FilterSourceByFormula(none, "LastClose > 20")->Count, 0);
}

TEST_F(FormulaTest, SymbolListsFilterThroughTheFormulaEngine) {
  // The filter is a global that the install call replaces; it is put back at the end so that later
  // tests find it unchanged.
  TFormulaFilter saved = SymbolListFormulaFilter;
  InstallSymbolListFormulaFilter();
  TFixedWordList in, out;
  in.Init();
  for (std::uint16_t s : {DDD, BBB, AAA}) in.Add(s);
  // The result list is handed over without Init, so the filter has to set it up itself.
  SymbolListFormulaFilter(in, "LastClose > 25", out);
  ASSERT_EQ(out.Count, 1);
  EXPECT_EQ(out.Items[0], AAA);
  SymbolListFormulaFilter = saved;
}

TEST_F(FormulaTest, FormulaFileText) {
  // A missing file reads as the empty formula, which is true for every stock, and not as an error.
  EXPECT_EQ(LoadFormulaText(dir_.File("none")), "");
  WriteTextFile(dir_.File("f"), "LastClose > 1\r\n");
  // The line ending is kept as it is in the file; FormulaExpression removes it when it joins the
  // lines.
  EXPECT_EQ(LoadFormulaText(dir_.File("f")), "LastClose > 1\r\n");
}

}  // namespace
}  // namespace quorin
