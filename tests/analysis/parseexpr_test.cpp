/*
 * Runs whole formulas through TExpressionParser and checks values, error types and messages, and
 * the state the parser keeps between formulas. AddExpression turns a text into a chain of
 * operations and makes it current; Evaluate then runs that chain, reading variables through the
 * addresses given to DefineVariable. Tables of text and expected result go through helpers that
 * use a new parser for each formula, so cases cannot influence one another. Tests of caching,
 * folding, assignment and recovery keep one parser across several calls, because there the order
 * of calls is what matters.
 */
#include "analysis/ParseExpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "market_data/croutines.h"

namespace quorin {
namespace {

constexpr double kPi = 3.141592653589793;

// Compiling and evaluating happen in one call, so an exception from here may stem from either
// step. With constant folding, a formula such as "1/0" already fails in AddExpression.
double Eval(const std::string& text) {
  TExpressionParser p;
  p.AddExpression(text);
  return p.Evaluate();
}

struct ValueCase {
  const char* text;
  double value;
};

void ExpectValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      double v = Eval(c.text);
      // Whole numbers must match exactly. Others get a tolerance of 1e-12 relative to their size,
      // with 1e-12 as the floor: 0.015 is allowed 1e-12, and 180.5 would be allowed about 1.8e-10.
      if (c.value == std::trunc(c.value))
        EXPECT_EQ(v, c.value);
      else
        EXPECT_NEAR(v, c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "raised " << e.what();
    }
  }
}

TEST(ExpressionParser, PrecedenceAndGrouping) {
  // The values are chosen so that a wrong grouping gives a different number. "2^3^2" is 8^2 = 64,
  // where grouping from the right would give 512. "1 + 1 in 2" first takes "1 in 2" = 0 and then
  // adds 1. "2 + 3 * 4 ^ 2 / 8" runs as 4^2 = 16, 3*16 = 48, 48/8 = 6, plus 2.
  ExpectValues({{"1+2*3", 7},
                {"(1+2)*3", 9},
                {"2^3^2", 64},  // equal precedence groups from the left
                {"-2^2", 4},    // the sign binds tighter than the power
                {"2^-1", 0.5},
                {"7-2-1", 4},
                {"12 / 2 / 3", 2},
                {"2 + 3 * 4 ^ 2 / 8", 8},
                {"2^2*3", 12},
                {"2*2^3", 16},
                {"1 + 1 in 2", 1},  // "in" binds like a sign
                {"1 < 2 and 3 > 4", 0},
                {"1 < 2 or 3 > 4", 1},
                {"1 + 1 = 2", 1},
                {"1 - -1", 2},
                {"2 * -3", -6},
                {"--2", 2},
                {"+-+2", -2},
                {"((2))", 2},
                {"1\t+\n2", 3},
                {"1 + max(2, 3) * 2", 7},
                {"max(1,2) + 1", 3},
                {"if(1 > 0, 2, 3) + 1", 3},
                {"not 1 + 1", 3},  // not binds loosely: not (1 + 1) = not 2
                {"not not 2 - 1", 1}});
}

TEST(ExpressionParser, OperatorsAndFunctions) {
  double f170 = 1;
  // The product is built from 2 upward in double precision. At this size a double has no fraction,
  // so ExpectValues compares it exactly with the parser's "170!", and rounding in another order
  // could break the match.
  for (int k = 2; k <= 170; ++k) f170 *= k;
  // Logical and integer operators round their operands first, with halves going to the even
  // neighbour: "2.5 div 1" is 2 and "3.5 div 1" is 4. The condition of "if" and the operand of
  // "not" look at the low byte, so 256 counts as 0. "-3!" applies the sign first, and the
  // factorial of a negative number is 1. "div" and "mod" cut toward zero, so -7 gives -3 and
  // remainder -1.
  ExpectValues({{"10%", 0.1},
                {"5!", 120},
                {"3!!", 720},
                {"0!", 1},
                {"-3!", 1},
                {"2.6!", 6},
                {"7 div 2", 3},
                {"-7 div 2", -3},
                {"-7 mod 2", -1},
                {"7 mod -2", 1},
                {"2.5 div 1", 2},
                {"3.5 div 1", 4},
                {"not 0", 1},
                {"not not 1", 1},
                {"not 2", 3},
                {"not 256", 1},
                {"1 and 0", 0},
                {"3 and 5", 1},
                {"1 or 2", 3},
                {"3 xor 1", 2},
                {"if(1,10,20)", 10},
                {"if(0.4,10,20)", 20},
                {"if(256,10,20)", 20},
                {"max(3,3)", 3},
                {"max(1,2,3)", 2},  // an argument past the function's count is ignored
                {"min(1,2)", 1},
                {"MAX(1,2)", 2},
                {"$ff", 255},
                {"$7fffffff", 2147483647},
                {"1e3", 1000},
                {"1.5e-2", 0.015},
                {".5", 0.5},
                {"pi", kPi},
                {"exp(0)", 1},
                {"sqr(3)", 9},
                {"sqrt(16)", 4},
                {"abs(-2)", 2},
                {"round(2.5)", 2},
                {"round(3.5)", 4},
                {"round(-2.5)", -2},
                {"trunc(-2.7)", -2},
                {"ln(1)", 0},
                {"log10(1000)", 3},
                {"logn(2, 8)", 3.0000000000000004},
                {"power(2, 10)", 1024},
                {"pow(2, 0.5)", std::sqrt(2.0)},
                {"2 ^ 0.5", std::sqrt(2.0)},
                {"(-2) ^ 3", -8},
                {"(-2) ^ 3.0", -8},
                {"0 ^ 0", 1},
                {"0 ^ 2", 0},
                {"intpower(2, -2)", 0.25},
                {"intpower(-2, 3)", -8},
                {"intpower(2, 2.5)", 4},  // round(2.5) = 2
                {"10 ^ -400", 0},         // underflow is no error
                {"sin(0)", 0},
                {"cos(0)", 1},
                {"tan(0)", 0},
                {"arcsin(1)", kPi / 2},
                {"arccos(1)", 0},
                {"arctan2(1, 0)", kPi / 2},
                {"arctan2(0, -1)", kPi},
                {"arctan2(0, 0)", 0},
                {"sinh(0)", 0},
                {"cosh(0)", 1},
                {"tanh(0)", 0},
                {"arcsinh(0)", 0},
                {"arccosh(1)", 0},
                {"arctanh(0)", 0},
                {"degtorad(180)", kPi},
                {"radtodeg(pi)", 180},
                {"170!", f170}});
}

TEST(ExpressionParser, Comparisons) {
  // Between numbers "in" acts as equality. The sum 0.1 + 0.2 misses 0.3 by about 5.6e-17, far more
  // than the tolerance, while 1e-31 lies within it and equals 0.
  ExpectValues({{"1 < 2", 1},
                {"2 < 1", 0},
                {"2 > 1", 1},
                {"1 >= 1", 1},
                {"1 <= 1", 1},
                {"1 <> 1", 0},
                {"1 <> 2", 1},
                {"1 = 1", 1},
                {"1 in 1", 1},
                {"1 in 2", 0},
                {"0.1 + 0.2 = 0.3", 0},  // the tolerance is 1e-30, not a rounding allowance
                {"1e-31 = 0", 1}});
}

TEST(ExpressionParser, StringOperators) {
  // A string comparison yields the number 1 or 0, which is why its result can be joined by "and"
  // with another string comparison or with a numeric one.
  ExpectValues({{"'abc' = 'abc'", 1},
                {"'ABC' = 'abc'", 1},  // formulas are folded to lower case before they are read
                {"'abc' = 'abd'", 0},
                {"'a' < 'b'", 1},
                {"'b' > 'a'", 1},
                {"'b' >= 'b'", 1},
                {"'c' <= 'b'", 0},
                {"'b' in 'a,b,c'", 1},
                {"'b' in 'a, b'", 0},
                {"'abc' in 'abc'", 1},
                {"'' in 'a,'", 1},
                {"'a' = 'a' and 'b' = 'c'", 0},
                {"'a' = 'a' and 1 < 2", 1}});
}

TEST(ExpressionParser, UnknownNamesHoldNoValue) {
  // A name nobody defined is no error: it becomes a generated variable that starts as NaN.
  EXPECT_TRUE(std::isnan(Eval("LastClose")));
  // Plain arithmetic passes the no-value mark on without an error.
  for (const char* text : {"unknown + 1", "unknown * 0", "-unknown", "unknown / 0", "unknown%", "sqrt(unknown)",
                           "ln(unknown)", "exp(unknown)", "abs(unknown)", "unknown ^ 2", "power(unknown, 0.5)",
                           "sin(unknown)", "if(1, unknown, 2)"}) {
    SCOPED_TRACE(text);
    // The inner check sits inside the no-throw check, so a formula that raises is reported under
    // its own text and the loop goes on. "unknown / 0" is the telling case: the missing value wins
    // over the division by zero.
    EXPECT_NO_THROW(EXPECT_TRUE(std::isnan(Eval(text))));
  }
  TExpressionParser p;
  // An empty text is accepted and yields -1 instead of an index; with nothing compiled before it,
  // Evaluate has just the no-value mark to return. A text of blanks, by contrast, is a syntax
  // error.
  EXPECT_EQ(p.AddExpression(""), -1);
  EXPECT_TRUE(std::isnan(p.Evaluate()));
}

struct ErrorCase {
  const char* text;
  const char* message;
};

// E is the exception class the cases must raise. Its handler has to stand before the one for
// std::exception, since the first matching handler wins and the general one would swallow the
// expected error.
template <class E>
void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Eval(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const E& e) {
      EXPECT_STREQ(e.what(), c.message);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "other exception: " << typeid(e).name() << " " << e.what();
    }
  }
}

TEST(ExpressionParser, CompilationErrors) {
  // Messages are compared in full, including the word or text they quote. An unknown name is
  // treated as a variable until a bracket follows it, which makes "foo(1)" an unknown function. A
  // formula quoted whole keeps its letter case, as "MAX(,1)" shows, although reading folds it to
  // lower case.
  ExpectErrors<EParserException>({
      {"1 +", "Syntax error: function or operand has too few arguments"},
      {"sqrt", "Syntax error: function or operand has too few arguments"},
      {"(1", "Unequal brackets"},
      {"1)", "Unequal brackets"},
      {"3 4", "3 two space limited variables/constants"},
      {"a 'x'", "a two space limited variables/constants"},
      {"foo(1)", "foo is an unknown function"},
      {"()", "Empty brackets ()"},
      {"1 + ()", "Empty brackets ()"},
      {"(1)(2)", "Missing operand between )("},
      {"(1) 2", "Missing operand between ) and constant/variable"},
      {"2 (1)", "Missing operand between constant/variable and ("},
      {"1,2", "Syntax error in expression 1,2"},
      {"max(1,)", "Syntax error in expression max(1,)"},
      {"MAX(,1)", "Syntax error in expression MAX(,1)"},  // the text as given
      {"sqrt 4", "Syntax error in expression sqrt 4"},
      {"   ", "Syntax error in expression    "},
      {"1 == 2", "1 two space limited variables/constants"},  // "==" is an unknown name
      {"'a' + 'b'", "+ is not a valid string operand"},
      {"'a' <> 'b'", "<> is not a valid string operand"},
  });
}

TEST(ExpressionParser, CallsOfMoreThanFourArgumentsStringsAsNumbersAndLoneSeparatorsAreRejected) {
  // A string is refused wherever a number is needed, even as the complete formula, because
  // Evaluate returns a number. A separator outside a call is not a value either, with or without
  // brackets around it.
  ExpectErrors<EParserException>({
      {"max(1,2,3,4,5)", "Too many arguments for max (at most 4)"},
      {"if(1,2,3,4,5,6)", "Too many arguments for if (at most 4)"},
      {"'abc' + 1", "String 'abc' where a number is expected"},
      {"sqrt('a')", "String 'a' where a number is expected"},
      {"'abc'", "String 'abc' where a number is expected"},
      {"1 < 'b'", "String 'b' where a number is expected"},
      {",", "Syntax error: , is not a value"},
      {"(,)", "Syntax error: , is not a value"},
  });
  EXPECT_EQ(Eval("max(1,2,3,4)"), 2);  // four fit in a node
}

TEST(ExpressionParser, BracketNestingIsBounded) {
  // Builds alternating signs and brackets, so nested(2) is "-(-(1))". The sign keeps the bracket
  // pairs from being directly adjacent, and it makes the depth visible in the result.
  auto nested = [](int depth) {
    std::string t;
    for (int i = 0; i < depth; ++i) t += "-(";
    t += "1";
    t += std::string(static_cast<std::size_t>(depth), ')');
    return t;
  };
  // An even number of signs cancels out, so depth 256 gives 1 and depth 255 gives -1. 256 is also
  // the deepest nesting accepted, so this line tests the limit itself.
  EXPECT_EQ(Eval(nested(256)), 1);
  EXPECT_EQ(Eval(nested(255)), -1);
  try {
    Eval(nested(1000));
    FAIL() << "no exception";
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "Brackets nested too deeply (at most 256)");
  }
}

TEST(ExpressionParser, MalformedNumbersAreConversionErrors) {
  // Hexadecimal numbers end at $7fffffff, the largest signed 32-bit value, so $80000000 is one too
  // many. The exponent forms lack digits, "." has none at all, and 1e400 is beyond the range of a
  // double.
  for (const char* text : {"$80000000", "$fffffffffffffffffff", "1e", "1e+", ".", "1e400"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Eval(text), EConvertError);
  }
  EXPECT_TRUE(std::isnan(Eval("$g")));  // "$" without hexadecimal digits starts a name
}

struct MathCase {
  const char* text;
  int kind;  // 0 invalid operation, 1 division by zero, 2 overflow
};

TEST(ExpressionParser, MathErrors) {
  // The order must match the numbering of MathCase::kind, which serves as the index.
  const char* const messages[] = {"Invalid floating point operation", "Division by zero", "Floating point overflow"};
  // The boundaries need care. -4611686018427387904 * 2 is -2^63, which still fits a signed 64-bit
  // integer, but dividing it by -1 gives 2^63, which does not. 1e19 exceeds that range before any
  // division and is therefore an invalid operation, not an overflow. 0/0 is invalid too, while 1/0
  // is a division by zero. Comparisons, rounding and logical operators reject a missing value that
  // plain arithmetic would pass on.
  const std::vector<MathCase> cases = {
      {"1/0", 1},
      {"-1/0", 1},
      {"0/0", 0},
      {"7 div 0", 1},
      {"7 mod 0.4", 1},  // the divisor rounds to 0
      {"(-4611686018427387904 * 2) div -1", 2},
      {"171!", 2},
      {"1755!", 2},
      {"sqrt(-1)", 0},
      {"ln(0)", 1},
      {"ln(-1)", 0},
      {"log10(0)", 1},
      {"log10(-5)", 0},
      {"logn(1, 5)", 1},
      {"logn(-2, 5)", 0},
      {"logn(2, 0)", 1},
      {"arcsin(2)", 0},
      {"arccos(-1.5)", 0},
      {"arccosh(0.5)", 0},
      {"arctanh(1)", 1},
      {"arctanh(-1)", 1},
      {"arctanh(2)", 0},
      {"exp(1000)", 2},
      {"sinh(1000)", 2},
      {"cosh(-1000)", 2},
      {"sqr(1e200)", 2},
      {"1e308 * 10", 2},
      {"1e308 + 1e308", 2},
      {"-1e308 - 1e308", 2},
      {"1e300 / 1e-300", 2},
      {"10 ^ 400", 2},
      {"10 ^ 400.5", 2},
      {"intpower(10, 5000)", 2},
      {"0 ^ -1", 1},
      {"0 ^ -0.5", 1},
      {"(-8) ^ (1/3)", 0},
      {"intpower(2, 3e9)", 0},
      {"round(1e19)", 0},
      {"trunc(-1e19)", 0},
      {"1e19 div 1", 0},
      {"1e19 and 1", 0},
      {"unknown > 1", 0},
      {"unknown = 1", 0},
      {"1 <> unknown", 0},
      {"max(unknown, 1)", 0},
      {"min(1, unknown)", 0},
      {"round(unknown)", 0},
      {"trunc(unknown)", 0},
      {"unknown!", 0},
      {"not unknown", 0},
      {"if(unknown, 1, 2)", 0},
      {"unknown div 1", 0},
  };
  for (const MathCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Eval(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const EMathError& e) {
      EXPECT_STREQ(e.what(), messages[c.kind]);
      // The type is checked apart from the text, since callers may catch a specific class and the
      // handler above accepts the common base.
      const bool kindMatches = c.kind == 0   ? dynamic_cast<const EInvalidOp*>(&e) != nullptr
                               : c.kind == 1 ? dynamic_cast<const EZeroDivide*>(&e) != nullptr
                                             : dynamic_cast<const EOverflow*>(&e) != nullptr;
      EXPECT_TRUE(kindMatches);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "other exception: " << e.what();
    }
  }
}

TEST(ExpressionParser, MathErrorsOfConstantsEndTheCompilationWhenFolded) {
  TExpressionParser p;
  EXPECT_EQ(p.AddExpression("1 + 1"), 0);
  // Both operands are constants, so the division is carried out while compiling and its error
  // leaves through AddExpression. The formula is not stored, and the count stays at 1.
  EXPECT_THROW(p.AddExpression("1/0"), EZeroDivide);
  EXPECT_EQ(p.ExpressionCount(), 1);
  EXPECT_EQ(p.CurrentIndex(), 0);
  EXPECT_TRUE(std::isnan(p.Evaluate()));  // a failure while folding leaves no current formula

  TExpressionParser lazy;
  // The switch has to be set before AddExpression, because folding is part of compiling. Without
  // it the formula is stored at index 0 and the division fails at each evaluation instead.
  lazy.FoldConstants = false;
  EXPECT_EQ(lazy.AddExpression("1/0"), 0);
  EXPECT_THROW(lazy.Evaluate(), EZeroDivide);
}

TEST(ExpressionParser, ErrorsLeaveTheParserUsable) {
  TExpressionParser p;
  ASSERT_EQ(p.AddExpression("1+1"), 0);
  // Tokenizing, checking and building keep the current formula.
  for (const char* text : {"3 4", "(1", "1,2", "$80000000"}) {
    SCOPED_TRACE(text);
    EXPECT_ANY_THROW(p.AddExpression(text));
    EXPECT_EQ(p.CurrentIndex(), 0);
    EXPECT_EQ(p.Evaluate(), 2);
  }
  // The argument check comes after the current formula was let go.
  EXPECT_THROW(p.AddExpression("1 +"), EParserException);
  // The index still names the earlier formula although its chain is gone, so the index alone does
  // not tell whether there is something to evaluate.
  EXPECT_EQ(p.CurrentIndex(), 0);
  EXPECT_TRUE(std::isnan(p.Evaluate()));
  EXPECT_EQ(p.ExpressionCount(), 1);
  // Adding the known text again finds it at index 0 and makes it current once more, which is the
  // way back after such a failure.
  EXPECT_EQ(p.AddExpression("1+1"), 0);
  EXPECT_EQ(p.Evaluate(), 2);
  EXPECT_EQ(p.AddExpression("2*3"), 1);
  EXPECT_EQ(p.Evaluate(), 6);
}

TEST(ExpressionParser, VariablesAreReadAtEveryEvaluation) {
  // The parser keeps the addresses of these variables, so they must live as long as formulas that
  // use them are evaluated. They are declared before the parser for that reason.
  double c = 0, sma = 0, v = 0, avgv = 0;
  TExpressionParser p;
  p.DefineVariable("C", &c);
  p.DefineVariable("sma", &sma);
  p.DefineVariable("v", &v);
  p.DefineVariable("AvgV", &avgv);
  ASSERT_EQ(p.AddExpression("(c - sma) / sma * 100 > 2 and v > 1.5 * avgv"), 0);
  EXPECT_EQ(p.ChainLength(0), 7);  // - / * > * > and
  struct Case {
    double c, sma, v, avgv, result;
  };
  // The first row gives (103 - 100) / 100 * 100 = 3 > 2 and 200 > 150, hence 1. The second reaches
  // exactly 2 and the third has 150 against 1.5 * 100 = 150; both fail because the comparison is
  // strict. In the last row the volume condition holds, but the first part is -10.
  for (const Case& k : std::vector<Case>{{103, 100, 200, 100, 1},
                                         {102, 100, 200, 100, 0},
                                         {103, 100, 150, 100, 0},
                                         {110, 100, 151, 100, 1},
                                         {90, 100, 1000, 1, 0}}) {
    c = k.c, sma = k.sma, v = k.v, avgv = k.avgv;
    EXPECT_EQ(p.Evaluate(), k.result) << k.c << " " << k.sma << " " << k.v << " " << k.avgv;
  }
  // The last row left c at 90, so this is 90 / 0. The error appears at evaluation, since a formula
  // part with a variable cannot be worked out while compiling.
  sma = 0;
  EXPECT_THROW(p.Evaluate(), EZeroDivide);
}

TEST(ExpressionParser, DefiningANameTwiceOrAfterUseHasNoEffect) {
  double a = 1, b = 2, x = 5;
  TExpressionParser p;
  p.DefineVariable("a", &a);
  // Names ignore letter case, so this is the same variable again and the first address stays in
  // force: the formula reads 1, not 2.
  p.DefineVariable("A", &b);
  p.AddExpression("a");
  EXPECT_EQ(p.Evaluate(), 1);
  p.AddExpression("x + 1");
  p.DefineVariable("x", &x);  // x is already a generated variable
  EXPECT_TRUE(std::isnan(p.Evaluate()));
  p.DefineVariable("max", &x);  // nor can a function be shadowed
  p.AddExpression("max(1, 2)");
  EXPECT_EQ(p.Evaluate(), 2);
}

TEST(ExpressionParser, AssignmentWritesThroughItsLeftSide) {
  double x = 0;
  TExpressionParser p;
  p.DefineVariable("x", &x);
  // The right side is worked out completely before the store: 2 * 3 + 1 = 7 goes to the address of
  // x, and the assignment itself also has the value 7.
  p.AddExpression("x := 2 * 3 + 1");
  EXPECT_EQ(p.Evaluate(), 7);
  EXPECT_EQ(x, 7);
  p.AddExpression("y := x + 1");  // y is generated and keeps what it is given
  EXPECT_EQ(p.Evaluate(), 8);
  // The generated y lives in the parser's word list, not in the formula that assigned it, so
  // another formula can read the 8 stored before: 8 * 2 = 16.
  p.AddExpression("y * 2");
  EXPECT_EQ(p.Evaluate(), 16);
}

TEST(ExpressionParser, ATextAddedAgainIsNotCompiledAgain) {
  TExpressionParser p;
  // A new parser reports index 0 although it has no formula; HasCurrent is what tells the two
  // states apart.
  EXPECT_EQ(p.CurrentIndex(), 0);
  EXPECT_FALSE(p.HasCurrent());
  EXPECT_EQ(p.AddExpression("Max(1, 2)"), 0);
  EXPECT_EQ(p.AddExpression("1+1"), 1);
  EXPECT_EQ(p.AddExpression("MAX(1, 2)"), 0);  // found without regard to letter case
  // Three texts were added but two were compiled. The first spelling is the one kept, and finding
  // it again also makes it current, so Evaluate returns 2 from max and not from 1+1.
  EXPECT_EQ(p.CompileCount(), 2);
  EXPECT_EQ(p.ExpressionCount(), 2);
  EXPECT_EQ(p.ExpressionText(0), "Max(1, 2)");
  EXPECT_EQ(p.Evaluate(), 2);
  EXPECT_EQ(p.AddExpression(""), -1);
  // The index changes to -1 while the chain is left alone, so index and chain can disagree after
  // an empty text.
  EXPECT_EQ(p.CurrentIndex(), -1);
  EXPECT_EQ(p.Evaluate(), 2);  // the current chain stays
  // Clearing drops the texts and the current chain together, so the next formula starts at index 0
  // again. The compile counter runs on, reaching 3 although "1+1" had been compiled before.
  p.ClearExpressions();
  EXPECT_EQ(p.ExpressionCount(), 0);
  EXPECT_EQ(p.CurrentIndex(), -1);
  EXPECT_TRUE(std::isnan(p.Evaluate()));
  EXPECT_EQ(p.AddExpression("1+1"), 0);
  EXPECT_EQ(p.CompileCount(), 3);
}

TEST(ExpressionParser, ConstantPartsAreFoldedOnce) {
  double x = 1;
  struct Case {
    const char* text;
    int folded, unfolded;
  };
  // Lengths count operations in the chain. "max(x, 1 + 1) * sqrt(4)" has four: plus, max, sqrt and
  // times. Folding works out 1 + 1 and sqrt(4), leaving max and times. "random + 1" stays at two,
  // because random may change and must not be frozen. A lone variable or constant still needs one
  // operation to deliver its value.
  for (const Case& c : std::vector<Case>{{"1+2*3", 1, 2},
                                         {"x + 2*3", 1, 2},
                                         {"x", 1, 1},
                                         {"random + 1", 2, 2},
                                         {"'a' = 'a'", 1, 1},
                                         {"max(x, 1 + 1) * sqrt(4)", 2, 4}}) {
    SCOPED_TRACE(c.text);
    for (bool fold : {true, false}) {
      TExpressionParser p;
      p.FoldConstants = fold;
      p.DefineVariable("x", &x);
      p.AddExpression(c.text);
      EXPECT_EQ(p.ChainLength(0), fold ? c.folded : c.unfolded);
    }
  }
  TExpressionParser p;
  p.AddExpression("random");
  bool varies = false;
  double first = p.Evaluate();
  // Had random been folded, all draws would be equal. Two draws may coincide by chance, so up to
  // 20 more are compared with the first and the loop stops at the first difference.
  for (int i = 0; i < 20 && !varies; ++i) {
    double r = p.Evaluate();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    varies = r != first;
  }
  EXPECT_TRUE(varies);
}

TEST(ExpressionParser, DecimalCommaMakesTheSemicolonTheSeparator) {
  TExpressionParser p(',');
  EXPECT_EQ(p.ArgSeparator, ';');
  // Here 1,5 is one number, so the call compares 1.5 with 2.
  p.AddExpression("max(1,5;2)");
  EXPECT_EQ(p.Evaluate(), 2);
  p.AddExpression("max(2,5;2)");
  EXPECT_EQ(p.Evaluate(), 2.5);
  p.AddExpression("2 ^ 2,0");  // a number with a separator keeps the real power
  EXPECT_EQ(p.Evaluate(), 4);
  // With the decimal comma this reads as the single number 1.2, which leaves max with one argument
  // too few.
  EXPECT_THROW(p.AddExpression("max(1,2)"), EParserException);
}

// n terms of term joined by op, e.g. Chain("x", "+", 3) is "x+x+x".
std::string Chain(const std::string& term, const std::string& op, int n) {
  std::string t;
  // Widening n before the multiplication keeps the size computation out of int. The reserve is one
  // operator too long, which does no harm and saves repeated copying for long chains.
  t.reserve(static_cast<std::size_t>(n) * (term.size() + op.size()));
  for (int i = 0; i < n; ++i) {
    if (i > 0) t += op;
    t += term;
  }
  return t;
}

// A chain of operators of one precedence builds a tree as deep as the chain is long; compiling
// it must neither exhaust the stack nor take time that grows faster than the text.
TEST(ExpressionParser, LongOperatorChainsCompileAndEvaluate) {
  // Far past the length at which building the tree by recursion exhausted the stack.
  constexpr int kLong = 500000, kTerms = 70000;
  double x = 2;
  struct Case {
    std::string text;
    bool fold;
    double value;
  };
  // The expected values follow from grouping from the left. The minus chain is 2 - 2 * 69999 =
  // -139996. The division chain is 2/2 = 1 and then halves 69998 times. In "1 - -1+1 - -1" a term
  // adds 2, giving 70000 for 35000 terms. "2^1^1" stays 2, and 2 or 2 stays 2 before the sign
  // turns it into -2.
  const std::vector<Case> cases = {
      {Chain("1", "+", kLong), true, kLong},
      {Chain("x", "+", kTerms), true, 2.0 * kTerms},
      {Chain("1", "+", kTerms), false, kTerms},
      {Chain("x", "-", kTerms), true, 2.0 - 2.0 * (kTerms - 1)},
      {Chain("1*1", "+", kTerms / 2), true, kTerms / 2},
      {Chain("x", "/", kTerms), true, 0},  // underflows to 0, which is no error
      {Chain("not not 1", " and ", kTerms / 4), true, 1},
      {Chain("'a'='a'", " and ", kTerms / 4), true, 1},
      {Chain("1 - -1", "+", kTerms / 2), true, 2.0 * (kTerms / 2)},
      {"1" + std::string(kTerms, '!'), true, 1},
      {"2^" + Chain("1", "^", kTerms), true, 2},
      {"-(" + Chain("x", " or ", kTerms) + ")", true, -2},
  };
  for (const Case& c : cases) {
    // The texts run to hundreds of thousands of characters, so the trace shows just the beginning.
    SCOPED_TRACE(c.text.substr(0, 40));
    TExpressionParser p;
    p.FoldConstants = c.fold;
    p.DefineVariable("x", &x);
    try {
      p.AddExpression(c.text);
      // Exact comparison is fine here: the expected values are integers far below the limit up to
      // which a double holds whole numbers exactly.
      EXPECT_EQ(p.Evaluate(), c.value);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "raised " << e.what();
    }
  }
}

// Many different unknown names: each becomes a word once, and the dictionary stays sorted.
TEST(ExpressionParser, ManyUnknownNamesBecomeWordsOnce) {
  std::string text;
  constexpr int kNames = 100000;
  // The numbers run from 0 to 49999 twice, so 100000 terms use 50000 different names, and the
  // second round must find the words made in the first.
  for (int i = 0; i < kNames; ++i) text += (i ? "+v" : "v") + std::to_string(i % (kNames / 2));
  TExpressionParser p;
  // The parser starts with words of its own, so later counts are taken relative to this one and do
  // not depend on how many functions exist.
  const int builtIn = p.Words().Count();
  p.AddExpression(text);
  EXPECT_TRUE(std::isnan(p.Evaluate()));
  EXPECT_EQ(p.Words().Count(), builtIn + kNames / 2);
  // Neighbours must be strictly ascending, which proves the order and the absence of duplicates in
  // one pass.
  for (int i = 1; i < p.Words().Count(); ++i)
    ASSERT_LT(p.Words().CompareKeys(p.Words()[i - 1]->Name, p.Words()[i]->Name), 0) << p.Words()[i]->Name;
  double v = 5;
  p.DefineVariable("V7", &v);  // already generated: no effect
  EXPECT_EQ(p.Words().Count(), builtIn + kNames / 2);
  // Unknown names of a text that fails later stay words too.
  EXPECT_THROW(p.AddExpression("w1 + w2 +"), EParserException);
  EXPECT_NE(p.Words().Find("w1"), nullptr);
  EXPECT_NE(p.Words().Find("w2"), nullptr);
  // Words are made while the text is read from left to right, so w3 already exists when the
  // malformed number stops the reading.
  EXPECT_THROW(p.AddExpression("w3 + 1e"), EConvertError);
  EXPECT_NE(p.Words().Find("w3"), nullptr);
}

// The only text the parser gives back is that of its constants: a number's name is its token
// (a hexadecimal one written in decimal), which reads back to the same value.
TEST(ExpressionParser, ConstantNamesReadBackToTheirValues) {
  TExpressionParser p;
  p.FoldConstants = false;
  const std::string text = "$FF + 1.50 + 2E1 + 0.1 + $10 = 'Abc'";
  // The formula is refused, yet its constants have been recorded by then, and the loop below reads
  // them from the parser.
  EXPECT_THROW(p.AddExpression(text), EParserException);  // string where a number is needed
  std::vector<std::string> names;
  for (TExprWord* w : p.Constants().Items()) {
    names.push_back(w->Name);
    if (auto* d = dynamic_cast<TDoubleConstant*>(w)) {
      SCOPED_TRACE(w->Name);
      // Builds a new constant from the name alone and compares exactly, so a name that lost digits
      // would be noticed. This is why a hexadecimal token is renamed: "$FF" becomes "255", a form
      // this constructor is shown to read.
      EXPECT_EQ(TDoubleConstant("", w->Name).Value, d->Value);
    } else {
      EXPECT_EQ(w->TextValue(), "abc");
    }
  }
  // The names come in the order of the text. "1.50" keeps its final zero, as decimal tokens are
  // not reformatted, while "2E1" and 'Abc' appear in lower case because the formula was folded
  // before reading.
  EXPECT_EQ(names, (std::vector<std::string>{"255", "1.50", "2e1", "0.1", "16", "'abc'"}));
  EXPECT_EQ(p.AddExpression("$FF + 1.50"), 0);
  // Unlike the names of constants, the stored formula text keeps its original spelling. The value
  // is 255 + 1.5.
  EXPECT_EQ(p.ExpressionText(0), "$FF + 1.50");
  EXPECT_EQ(p.Evaluate(), 256.5);
}

}  // namespace
}  // namespace quorin
