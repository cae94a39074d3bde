// The items of a formula (numbers, strings, variables, operators, functions, brackets and the
// argument separator), the token list and word dictionary built from them, the node record
// of a compiled formula, and the evaluator's exceptions.
#pragma once

#include <bit>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/OObjects.h"
#include "market_data/checkedmath.h"

namespace quorin {

// The evaluator's "no value": the double whose 64 bits are all set (a quiet NaN). Test it
// with std::isnan; a NaN never compares equal, not even to itself.
inline constexpr double ParserNoValue = std::bit_cast<double>(~std::uint64_t{0});

// Every compilation error of the evaluator; the message is the text shown to the user.
class EParserException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arithmetic faults of an evaluation. C++ raises none by itself, so each routine checks
// its operands and result. Callers that tell the kinds apart (an invalid operation is shown
// differently from a parser error) catch these; others catch EMathError.
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Division by zero") {}
};
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

class TExprWord;
struct TExprRecord;
using TExprFunc = void (*)(TExprRecord& record);

// What an item's ResultKind says it gives.
enum : std::uint8_t {
  rkNumber = 0,
  rkBoolean = 1,
  rkString = 2,
  rkLeftBracket = 3,
  rkRightBracket = 4,
  rkSeparator = 5,
};

inline constexpr int MaxArgs = 4;

// One node of a compiled formula. While the tree is built, Sub holds the child records; linking
// turns each child into a pointer in Args (at the child's Value, or straight at the value of a
// constant or variable) and chains the records through Next.
struct TExprRecord {
  TExprFunc Evaluate = nullptr;
  TExprRecord* Next = nullptr;
  double Value = 0;
  TExprWord* Word = nullptr;
  double* Args[MaxArgs] = {};
  // Compilation only.
  TExprRecord* Sub[MaxArgs] = {};
  int SubCount = 0;
  bool Varies = false;  // its sub-tree holds an item whose value may change
  int Slot = 0;         // its place in the finished chain
};

// The routine of every constant and variable: its value is the double its first argument
// points at.
void EvalConstant(TExprRecord& record);
// Compares the texts of a string operator's two sides; 1.0 when the comparison holds, else 0.0.
void EvalStringOperator(TExprRecord& record);
// The test behind "in": list is cut at every "," (whatever the argument separator is) and
// item must equal one piece exactly; blanks are not trimmed.
bool StringInList(std::string_view item, std::string_view list);

class TExprWord {
 public:
  TExprWord(std::string_view name, TExprFunc evaluate);
  virtual ~TExprWord() = default;
  TExprWord(const TExprWord&) = delete;
  TExprWord& operator=(const TExprWord&) = delete;

  std::string Name;  // lower case
  TExprFunc Evaluate;

  // Takes its operands from the tokens around it instead of a bracketed list.
  virtual bool IsOperator() const { return false; }
  virtual std::string TextValue() const { return {}; }
  // Its value can differ between evaluations, so nothing built on it may be folded.
  virtual bool MayChange() const { return false; }
  virtual std::uint8_t ResultKind() const { return rkNumber; }
  virtual int ArgCount() const { return 0; }
  virtual double* ValueAddress() { return nullptr; }

  // A constant or variable: its routine is EvalConstant.
  bool IsValue() const { return Evaluate == &EvalConstant; }
};

class TDoubleConstant : public TExprWord {
 public:
  // The text is a decimal number written with decimalSeparator; an empty text gives the
  // no-value mark; anything else that is no number throws EConvertError.
  TDoubleConstant(std::string_view name, std::string_view text, char decimalSeparator = '.');
  TDoubleConstant(std::string_view name, double value);
  double* ValueAddress() override { return &Value; }
  double Value;
};

// Made by constant folding from a comparison or logical operator.
class TBooleanConstant : public TDoubleConstant {
 public:
  using TDoubleConstant::TDoubleConstant;
  std::uint8_t ResultKind() const override { return rkBoolean; }
};

// An unknown name met in a formula; it holds the no-value mark unless someone sets it.
class TGeneratedVariable : public TDoubleConstant {
 public:
  explicit TGeneratedVariable(std::string_view name);
  std::string TextValue() const override { return Text; }
  bool MayChange() const override { return true; }
  std::uint8_t ResultKind() const override { return Kind; }
  std::string Text;
  std::uint8_t Kind = rkNumber;
};

// A variable bound to a double that the caller owns and keeps alive.
class TDoubleVariable : public TExprWord {
 public:
  TDoubleVariable(std::string_view name, double* address);
  bool MayChange() const override { return true; }
  double* ValueAddress() override { return Address; }
  double* Address;
};

class TStringConstant : public TExprWord {
 public:
  // The token as read: the quotes around it are dropped when both are there.
  explicit TStringConstant(std::string_view token);
  std::string TextValue() const override { return Text; }
  std::uint8_t ResultKind() const override { return rkString; }
  std::string Text;
};

class TLeftBracket : public TExprWord {
 public:
  TLeftBracket() : TExprWord("(", nullptr) {}
  std::uint8_t ResultKind() const override { return rkLeftBracket; }
};

class TRightBracket : public TExprWord {
 public:
  TRightBracket() : TExprWord(")", nullptr) {}
  std::uint8_t ResultKind() const override { return rkRightBracket; }
};

class TComma : public TExprWord {
 public:
  explicit TComma(char separator) : TExprWord(std::string(1, separator), nullptr) {}
  std::uint8_t ResultKind() const override { return rkSeparator; }
};

class TFunction : public TExprWord {
 public:
  // Throws EParserException "Too many arguments" for more than four arguments: a node has
  // room for four.
  TFunction(std::string_view name, TExprFunc evaluate, int args, bool isOperator, int precedence);
  TFunction(std::string_view name, int args, TExprFunc evaluate);
  bool IsOperator() const override { return OperatorFlag; }
  int ArgCount() const override { return Args; }
  bool OperatorFlag;
  int Precedence;  // smaller binds tighter
  int Args;
};

// The random-number functions.
class TVaryingFunction : public TFunction {
 public:
  using TFunction::TFunction;
  bool MayChange() const override { return true; }
};

// Comparisons and logical operators.
class TBooleanFunction : public TFunction {
 public:
  using TFunction::TFunction;
  std::uint8_t ResultKind() const override { return rkBoolean; }
};

// A comparison of two string items: "=", ">", "<", ">=", "<=" (byte-wise) or "in".
class TLogicalStringOper : public TExprWord {
 public:
  // Throws EParserException "<name> is not a valid string operand" for any other name.
  TLogicalStringOper(std::string_view name, TExprWord* left, TExprWord* right);
  bool MayChange() const override { return Left->MayChange() || Right->MayChange(); }
  std::uint8_t ResultKind() const override { return rkBoolean; }
  std::uint8_t Op;
  TExprWord* Left;
  TExprWord* Right;
};

// The tokens of one formula or part of it. The items belong to the parser's lists.
class TExprCollection : public TNoOwnerCollection<TExprWord> {
 public:
  using TNoOwnerCollection<TExprWord>::TNoOwnerCollection;
  // Throws "Unequal brackets" unless opening and closing brackets balance over the whole list.
  void CheckBrackets() const;
  // Drops brackets that enclose the whole list, as often as they do.
  void StripOuterBrackets();
  // Index of the next item with arguments at bracket depth 0 from start on; Count() when none.
  int NextOperator(int start) const;
};

// The parser's dictionary: keyed by name without regard to letter case, no duplicates.
class TExpressList : public TSortedCollection<TExprWord, std::string_view> {
 public:
  using TSortedCollection<TExprWord, std::string_view>::TSortedCollection;
  int CompareKeys(std::string_view a, std::string_view b) const override;
  std::string_view KeyOfItem(const TExprWord* item) const override { return item->Name; }
  // The item of that name, or nullptr.
  TExprWord* Find(std::string_view name) const;
};

}  // namespace quorin
