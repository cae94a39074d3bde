// The formula evaluator: turns a formula text into a flat chain of node records and runs it.
//
// Use: define the variables (a name and a double the caller owns and keeps alive), add the
// formula with AddExpression, then call Evaluate as often as needed; each run reads the
// variables afresh. A text added again is found (without regard to letter case) and not
// compiled again. Formulas are folded to lower case before they are read, so names and quoted
// texts are case-insensitive: 'ABC' = 'abc' holds.
//
// Errors: compilation raises EParserException (and EConvertError for a malformed number or a
// hexadecimal constant outside the 32-bit range); the arithmetic raises EInvalidOp,
// EZeroDivide or EOverflow (all EMathError). The parser stays usable after any of them.
//
// Arithmetic. Plain arithmetic (+ - * / % sign, sqr, abs, exp, power, the trigonometric and
// hyperbolic functions, degtorad, radtodeg) on the no-value mark gives the no-value mark
// without an error. A result beyond the double range is an overflow; underflow and loss of
// precision are not errors. Rounding (round, trunc and the rounding inside !, div, mod, not,
// and, or, xor, if, ^@, intpower) goes to a 64-bit integer, halves to even, and is an invalid
// operation for the no-value mark or a value outside the 64-bit range. The cases in detail:
//
//   case                                   result
//   x / 0, x not 0                         division by zero
//   0 / 0                                  invalid operation
//   x div 0, x mod 0                       division by zero
//   -9223372036854775808 div -1            overflow
//   n! with round(n) > 170                 overflow (170! is the largest double factorial)
//   n! with round(n) <= 1                  1
//   sqrt(x), x < 0                         invalid operation
//   ln(0), log10(0), logn(b, 0)            division by zero (the pole of the logarithm)
//   ln(x), log10(x), x < 0                 invalid operation
//   logn(1, y)                             division by zero (ln 1 = 0 as divisor)
//   logn(b, y), b < 0                      invalid operation
//   arcsin(x), arccos(x), |x| > 1          invalid operation
//   arccosh(x), x < 1                      invalid operation
//   arctanh(x), |x| > 1                    invalid operation
//   arctanh(1), arctanh(-1)                division by zero (the poles)
//   arctan2(0, 0)                          0
//   sin, cos, tan of an infinity           invalid operation
//   exp, sinh, cosh, sqr, power, * ...     overflow when the result exceeds the double range
//   0 ^ y, y < 0 integral                  division by zero (1 / 0^|y|)
//   0 ^ y, y < 0 not integral              division by zero (ln 0)
//   x ^ y, x < 0, y not integral           invalid operation
//   x ^@ y, intpower(x, y), round(y)
//     outside the 32-bit range             invalid operation
//   comparison, max, min with the
//     no-value mark; if(x, ...) with x the
//     no-value mark                        invalid operation
//   x / 0 with x the no-value mark         the no-value mark, no error
//   round, trunc of the no-value mark or
//     of a value outside the 64-bit range  invalid operation
//   sqrt, ln, exp, ... of the no-value     the no-value mark, no error
//   a formula that is empty               the no-value mark (Evaluate without a chain)
//
// Compilation errors beyond the table of messages: a call with more than four arguments
// ("Too many arguments for <name> (at most 4)"), a string where a number is needed
// ("String <token> where a number is expected"), and an item that has no value on its own,
// such as the separator ("Syntax error: , is not a value"); brackets nested more than 256
// deep ("Brackets nested too deeply (at most 256)"), since the tree is built recursively.
// Chains of operators have no bound: the tree of 1+1+1... is as deep as the chain is long, so
// every walk over a finished tree runs without recursion, and compiling is linear in the
// formula's length.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ParseClass.h"

namespace quorin {

class TExpressionParser {
 public:
  // decimalSeparator is the one numbers are written with ("." throughout the program); when it
  // is a comma, the argument separator becomes ";".
  explicit TExpressionParser(char decimalSeparator = '.');
  ~TExpressionParser();
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  // Binds name to *address, read at every evaluation. No effect when a word of that name exists
  // already (letter case ignored), including a name an earlier formula left unknown: define
  // variables before adding the formulas that use them.
  void DefineVariable(std::string_view name, double* address);

  // Makes text the current formula, compiling it unless it was added before; returns its index,
  // or -1 for an empty text (Current is then left as it was).
  int AddExpression(std::string_view text);

  // Runs the current formula; the no-value mark when there is none.
  double Evaluate() const;

  // Releases every compiled formula.
  void ClearExpressions();

  char HexChar = '$';
  char ArgSeparator;
  char DecimalSeparator;
  bool FoldConstants = true;

  int CurrentIndex() const { return currentIndex_; }
  bool HasCurrent() const { return current_ != nullptr; }
  int ExpressionCount() const { return static_cast<int>(expressions_.size()); }
  const std::string& ExpressionText(int i) const { return expressions_.at(static_cast<std::size_t>(i)).Text; }
  // Records in the chain of formula i (a single constant or variable is one record).
  int ChainLength(int i) const;
  // How many texts were compiled (a text found again is not counted).
  int CompileCount() const { return compileCount_; }
  const TExpressList& Words() const { return words_; }
  const TOCollection<TExprWord>& Constants() const { return constants_; }

 private:
  // Fills Words with the brackets, the separator, pi and every operator and function.
  void RegisterWords();

  struct Compiled {
    std::string Text;
    std::unique_ptr<TExprRecord[]> Records;  // the chain, in evaluation order
    int Length = 0;
  };
  class Compiler;

  TExpressList words_{30};
  TOCollection<TExprWord> constants_{10};
  std::vector<Compiled> expressions_;
  TExprRecord* lastRecord_ = nullptr;
  TExprRecord* current_ = nullptr;
  int currentIndex_ = 0;
  int compileCount_ = 0;
};

}  // namespace quorin
