/*
 * Checks the building blocks of a formula evaluator on their own: words such as constants,
 * variables, operators and brackets, the token list that holds them in formula order, and the
 * sorted list that finds them by name. The word tests build objects directly and ask for kind,
 * value and changeability, while the evaluation tests fill a TExprRecord by hand and read the
 * result from its Value. The token-list tests share a fixture that owns the words, and the lists
 * merely point at them, so those words must stay alive as long as a list is used.
 */
#include "analysis/ParseClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "market_data/croutines.h"

namespace quorin {
namespace {

TEST(ParseClass, NoValueMarkIsNaN) {
  // A NaN compares unequal even to itself, so the mark has to be tested with isnan; an equality
  // check would fail on a correct value.
  EXPECT_TRUE(std::isnan(ParserNoValue));
  EXPECT_TRUE(std::isnan(TDoubleConstant("x", "").Value));
  EXPECT_TRUE(std::isnan(TGeneratedVariable("x").Value));
}

TEST(ParseClass, DoubleConstantReadsTextWithTheGivenSeparator) {
  EXPECT_EQ(TDoubleConstant("a", "1.25").Value, 1.25);
  EXPECT_EQ(TDoubleConstant("a", "1,25", ',').Value, 1.25);
  EXPECT_EQ(TDoubleConstant("a", 2.5).Value, 2.5);
  // An exponent sign without digits is rejected as a whole, not read as 1. In the next case the
  // comma is the separator, so the point in "1.25" is a foreign character.
  EXPECT_THROW(TDoubleConstant("a", "1e"), EConvertError);
  EXPECT_THROW(TDoubleConstant("a", "1.25", ','), EConvertError);
}

TEST(ParseClass, NamesAreStoredInLowerCase) {
  EXPECT_EQ(TDoubleConstant("LastClose", 1).Name, "lastclose");
  EXPECT_EQ(TFunction("logN", 2, nullptr).Name, "logn");
}

TEST(ParseClass, ItemKindsAndDefaults) {
  double d = 3;
  TDoubleVariable var("v", &d);
  TBooleanConstant b("", 1);
  TGeneratedVariable gen("g");
  TStringConstant str("'s'");
  TLeftBracket lb;
  TRightBracket rb;
  TComma comma(';');
  // The table holds pointers to the local words above, which therefore must be declared before the
  // loop and outlive it.
  struct Case {
    const char* what;
    TExprWord* w;
    int kind;
    bool mayChange;
    bool isValue;
  };
  for (const Case& c : std::vector<Case>{{"variable", &var, 0, true, true},
                                         {"boolean", &b, 1, false, true},
                                         {"generated", &gen, 0, true, true},
                                         {"string", &str, 2, false, true},
                                         {"(", &lb, 3, false, false},
                                         {")", &rb, 4, false, false},
                                         {"separator", &comma, 5, false, false}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.w->ResultKind(), c.kind);
    EXPECT_EQ(c.w->MayChange(), c.mayChange);
    EXPECT_EQ(c.w->IsValue(), c.isValue);
    EXPECT_FALSE(c.w->IsOperator());
    EXPECT_EQ(c.w->ArgCount(), 0);
  }
  EXPECT_EQ(var.ValueAddress(), &d);
  EXPECT_EQ(str.ValueAddress(), nullptr);
  EXPECT_EQ(comma.Name, ";");
  // A generated variable has no fixed kind: it starts as a number (0) and reports whatever Kind
  // holds, so setting 2 makes it behave as a string whose text comes from Text.
  gen.Kind = 2;
  gen.Text = "abc";
  EXPECT_EQ(gen.ResultKind(), 2);
  EXPECT_EQ(gen.TextValue(), "abc");
}

TEST(ParseClass, StringConstantDropsItsQuotes) {
  struct Case {
    const char* token;
    const char* text;
  };
  // Quotes go when the token both starts and ends with one. A lone quote meets both conditions
  // with a single character and gives empty text, while "'abc" lacks the closing quote and stays
  // whole. Name keeps the raw token in all five cases.
  for (const Case& c : std::vector<Case>{{"'abc'", "abc"}, {"'", ""}, {"''", ""}, {"'abc", "'abc"}, {"abc", "abc"}}) {
    SCOPED_TRACE(c.token);
    TStringConstant s(c.token);
    EXPECT_EQ(s.Name, c.token);
    EXPECT_EQ(s.TextValue(), c.text);
  }
}

TEST(ParseClass, StringInListCutsAtCommasWithoutTrimming) {
  struct Case {
    const char* item;
    const char* list;
    bool in;
  };
  // Blanks count as part of an item: "a, b" holds "a" and " b", so "b" is not found in it. A
  // trailing comma leaves an empty last item, which is why "" is in "a,". The semicolon is an
  // ordinary character here.
  for (const Case& c : std::vector<Case>{{"b", "a,b,c", true},
                                         {"b", "a, b", false},
                                         {" b", "a, b", true},
                                         {"abc", "abc", true},
                                         {"c", "a,b,c", true},
                                         {"", "a,", true},
                                         {"ab", "a,b", false},
                                         {"a;b", "a;b", true}}) {
    SCOPED_TRACE(std::string(c.item) + " in " + c.list);
    EXPECT_EQ(StringInList(c.item, c.list), c.in);
  }
}

TEST(ParseClass, FunctionTakesAtMostFourArguments) {
  EXPECT_NO_THROW(TFunction("f", 4, nullptr));
  try {
    // The limit is enforced in the constructor, so building the temporary is enough to raise the
    // error.
    TFunction("f", 5, nullptr);
    FAIL() << "no exception";
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "Too many arguments");
  }
  TBooleanFunction f(">", nullptr, 2, true, 50);
  EXPECT_TRUE(f.IsOperator());
  EXPECT_EQ(f.ArgCount(), 2);
  EXPECT_EQ(f.Precedence, 50);
  EXPECT_EQ(f.ResultKind(), 1);
  EXPECT_TRUE(TVaryingFunction("random", 0, nullptr).MayChange());
}

TEST(ParseClass, StringOperatorCodesAndEvaluation) {
  TStringConstant a("'abc'"), b("'abd'"), list("'x,abc'");
  struct Case {
    const char* op;
    TExprWord* right;
    int code;
    double value;
  };
  // The left side is 'abc' throughout. For "<" against 'abd' the third letter decides, c before d,
  // giving 1. For "in" the right side is cut at commas, so 'x,abc' contains 'abc', while 'abd' is
  // a one-item list without it.
  for (const Case& c : std::vector<Case>{{"=", &a, 0, 1},
                                         {"=", &b, 0, 0},
                                         {">", &b, 1, 0},
                                         {"<", &b, 2, 1},
                                         {">=", &a, 3, 1},
                                         {"<=", &b, 4, 1},
                                         {"in", &list, 5, 1},
                                         {"in", &b, 5, 0}}) {
    SCOPED_TRACE(c.op);
    TLogicalStringOper op(c.op, &a, c.right);
    EXPECT_EQ(op.Op, c.code);
    EXPECT_EQ(op.ResultKind(), 1);
    TExprRecord r;
    r.Word = &op;
    // The start value is neither 0 nor 1, so a result of 0 proves that Evaluate wrote it.
    r.Value = -1;
    op.Evaluate(r);
    EXPECT_EQ(r.Value, c.value);
  }
  try {
    TLogicalStringOper bad("+", &a, &b);
    FAIL() << "no exception";
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "+ is not a valid string operand");
  }
}

TEST(ParseClass, StringOperatorMayChangeOnlyOverAChangingSide) {
  TStringConstant a("'a'"), b("'b'");
  TGeneratedVariable g("g");
  // An operator over two constants can be worked out once in advance; one generated variable on
  // either side is enough to forbid that.
  EXPECT_FALSE(TLogicalStringOper("=", &a, &b).MayChange());
  EXPECT_TRUE(TLogicalStringOper("=", &a, &g).MayChange());
  EXPECT_TRUE(TLogicalStringOper("=", &g, &b).MayChange());
}

TEST(ParseClass, EvalConstantReadsThroughTheFirstArgument) {
  double v = 4.5;
  TExprRecord r;
  // Args holds addresses, not values, so the record sees whatever v contains at the moment of
  // evaluation.
  r.Args[0] = &v;
  EvalConstant(r);
  EXPECT_EQ(r.Value, 4.5);
}

// A small dictionary of items for the token-list tests.
class TokenListTest : public ::testing::Test {
 protected:
  // Brackets and plus are shared members, so the same object may stand at several places in one
  // list. Any other name gets a new constant of value 1.0, owned by items_; the returned pointer
  // stays valid when the vector grows because the object itself does not move.
  TExprWord* Item(const std::string& name) {
    if (name == "(") return &lb_;
    if (name == ")") return &rb_;
    if (name == "+") return &plus_;
    items_.push_back(std::make_unique<TDoubleConstant>(name, 1.0));
    return items_.back().get();
  }
  void Fill(TExprCollection& list, const std::vector<std::string>& names) {
    for (const std::string& n : names) list.Add(Item(n));
  }
  static std::vector<std::string> Names(const TExprCollection& list) {
    std::vector<std::string> v;
    for (const TExprWord* w : list.Items()) v.push_back(w->Name);
    return v;
  }
  TLeftBracket lb_;
  TRightBracket rb_;
  TFunction plus_{"+", nullptr, 2, true, 40};
  std::vector<std::unique_ptr<TExprWord>> items_;
};

TEST_F(TokenListTest, StripOuterBrackets) {
  struct Case {
    std::vector<std::string> in, out;
  };
  // Brackets are stripped when the first one is closed by the last one, repeatedly if need be. In
  // "(a)+(b)" the first bracket closes at the third token, so removing the ends would break the
  // formula. "()" becomes an empty list, and a lone "(" has no partner and stays.
  for (const Case& c : std::vector<Case>{{{"(", "(", "a", ")", ")"}, {"a"}},
                                         {{"(", "a", ")", "+", "(", "b", ")"}, {"(", "a", ")", "+", "(", "b", ")"}},
                                         {{"(", "a", "+", "b", ")"}, {"a", "+", "b"}},
                                         {{"(", ")"}, {}},
                                         {{"("}, {"("}},
                                         {{"a"}, {"a"}}}) {
    TExprCollection list(8);
    Fill(list, c.in);
    list.StripOuterBrackets();
    EXPECT_EQ(Names(list), c.out);
  }
}

TEST_F(TokenListTest, CheckBracketsCountsOverTheWholeList) {
  TExprCollection ok(4), open(4), close(4), crossed(4);
  Fill(ok, {"(", "a", ")"});
  Fill(open, {"(", "(", "a", ")"});
  Fill(close, {"a", ")"});
  Fill(crossed, {")", "a", "("});  // a running total below zero is no error by itself
  EXPECT_NO_THROW(ok.CheckBrackets());
  EXPECT_NO_THROW(crossed.CheckBrackets());
  for (TExprCollection* l : {&open, &close}) {
    try {
      l->CheckBrackets();
      ADD_FAILURE() << "no exception";
    } catch (const EParserException& e) {
      EXPECT_STREQ(e.what(), "Unequal brackets");
    }
  }
}

TEST_F(TokenListTest, NextOperatorSkipsBracketedParts) {
  TExprCollection list(8);
  Fill(list, {"(", "a", "+", "b", ")", "+", "c"});
  // The tokens are ( a + b ) + c at positions 0 to 6. From 0 the plus at 2 lies inside the
  // brackets and is passed over, giving 5. From 6 no operator follows, and the result is the item
  // count, 7.
  EXPECT_EQ(list.NextOperator(0), 5);
  EXPECT_EQ(list.NextOperator(2), 2);  // starting inside: depth counts from the start
  EXPECT_EQ(list.NextOperator(6), 7);
}

TEST(ExpressList, FindsNamesWithoutRegardToCase) {
  TExpressList words(4);
  int index = -1;
  // On a miss, index receives the place where the key would be inserted, which is 0 in an empty
  // list.
  EXPECT_FALSE(words.FindKey("abs", index));
  EXPECT_EQ(index, 0);
  // The words go in unsorted and end up as abs, max, min, which puts "MAX" at index 1 below.
  for (const char* n : {"min", "abs", "max"}) words.InsertSorted(new TDoubleConstant(n, 0.0));
  EXPECT_TRUE(words.FindKey("MAX", index));
  EXPECT_EQ(index, 1);
  auto* twin = new TDoubleConstant("Max", 1.0);
  // A name that differs from a stored one just in letter case is refused. The refused word still
  // belongs to the caller, hence the delete that follows.
  EXPECT_FALSE(words.InsertSorted(twin));
  delete twin;
  EXPECT_EQ(words.Count(), 3);
  EXPECT_EQ(words.Find("Abs"), words.At(0));
  EXPECT_EQ(words.Find("ab"), nullptr);
  // Letters fold to upper case; other bytes compare as they are, so "_" sorts after the letters.
  EXPECT_LT(words.CompareKeys("a_b", "A_C"), 0);
  EXPECT_GT(words.CompareKeys("a_", "AB"), 0);
  // When one key is the start of the other, the shorter one sorts first.
  EXPECT_LT(words.CompareKeys("ab", "abc"), 0);
}

}  // namespace
}  // namespace quorin
