/*
 * Supplies the parts the formula compiler works with: the items a text is read into, bracket and
 * operator scans over a token list, and name lookup in the dictionary. Item constructors settle
 * everything fixed at compile time, such as a number's value or a string operator's code, and
 * evaluation then only reads it through a record's Args or Word. The compiler checks brackets over
 * the whole token list first; stripping and operator search then work on ever smaller parts of it
 * while the tree is built.
 */
#include "analysis/ParseClass.h"

#include <algorithm>

#include "market_data/croutines.h"

namespace quorin {

namespace {

// Names compare as upper case, so "_" sorts after every letter.
unsigned char FoldCase(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

double TextToDouble(std::string_view text, char decimalSeparator) {
  if (text.empty()) return ParserNoValue;
  std::string t(text);
  // A point is no separator when numbers are written with another one.
  bool foreignPoint = decimalSeparator != '.' && t.find('.') != std::string::npos;
  // The point test must come before this: afterwards "1,5" and "1.5" would both read as 1.5.
  if (decimalSeparator != '.') std::replace(t.begin(), t.end(), decimalSeparator, '.');
  double v = 0;
  if (foreignPoint || !TryStrToFloat(t, v)) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

}  // namespace

// Runs only when the whole formula is one value; elsewhere the parent's Args point straight at the
// double and the leaf gets no record in the chain.
void EvalConstant(TExprRecord& record) { record.Value = *record.Args[0]; }

void EvalStringOperator(TExprRecord& record) {
  // The cast is unchecked, so this routine may only be paired with a TLogicalStringOper as Word.
  auto& op = static_cast<TLogicalStringOper&>(*record.Word);
  std::string l = op.Left->TextValue();
  std::string r = op.Right->TextValue();
  bool holds = false;
  switch (op.Op) {
    case 0: holds = l == r; break;
    case 1: holds = l > r; break;
    case 2: holds = l < r; break;
    case 3: holds = l >= r; break;
    case 4: holds = l <= r; break;
    default: holds = StringInList(l, r); break;
  }
  record.Value = holds ? 1.0 : 0.0;
}

bool StringInList(std::string_view item, std::string_view list) {
  for (;;) {
    std::size_t comma = list.find(',');
    // With no comma left, substr takes the whole rest. An empty list is thus one empty piece, and
    // "a," holds "a" and an empty piece.
    if (list.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

TExprWord::TExprWord(std::string_view name, TExprFunc evaluate) : Name(LowerCase(name)), Evaluate(evaluate) {}

TDoubleConstant::TDoubleConstant(std::string_view name, std::string_view text, char decimalSeparator)
    : TExprWord(name, &EvalConstant), Value(TextToDouble(text, decimalSeparator)) {}

TDoubleConstant::TDoubleConstant(std::string_view name, double value) : TExprWord(name, &EvalConstant), Value(value) {}

TGeneratedVariable::TGeneratedVariable(std::string_view name) : TDoubleConstant(name, ParserNoValue) {}

TDoubleVariable::TDoubleVariable(std::string_view name, double* address)
    : TExprWord(name, &EvalConstant), Address(address) {}

// Shares EvalConstant and so counts as a value, but its ValueAddress stays null; the compiler uses
// that to reject a string where a number is expected.
TStringConstant::TStringConstant(std::string_view token) : TExprWord(token, &EvalConstant) {
  // A lone quote is both the first and the last character, and so gives an empty text.
  if (!token.empty() && token.front() == '\'' && token.back() == '\'')
    Text = token.size() >= 2 ? std::string(token.substr(1, token.size() - 2)) : std::string();
  else
    Text = std::string(token);
}

TFunction::TFunction(std::string_view name, TExprFunc evaluate, int args, bool isOperator, int precedence)
    : TExprWord(name, evaluate), OperatorFlag(isOperator), Precedence(precedence), Args(args) {
  if (args > MaxArgs) throw EParserException("Too many arguments");
}

// Precedence 0 is below that of the registered operators, so a call ends at its closing bracket
// and takes in no operator after it.
TFunction::TFunction(std::string_view name, int args, TExprFunc evaluate) : TFunction(name, evaluate, args, false, 0) {}

TLogicalStringOper::TLogicalStringOper(std::string_view name, TExprWord* left, TExprWord* right)
    : TExprWord(name, &EvalStringOperator), Op(0), Left(left), Right(right) {
  // The position here is the code stored in Op, and the switch in EvalStringOperator depends on
  // this order.
  static constexpr std::string_view kOps[] = {"=", ">", "<", ">=", "<=", "in"};
  auto it = std::find(std::begin(kOps), std::end(kOps), Name);
  if (it == std::end(kOps)) throw EParserException(Name + " is not a valid string operand");
  Op = static_cast<std::uint8_t>(it - std::begin(kOps));
}

void TExprCollection::CheckBrackets() const {
  int depth = 0;
  for (const TExprWord* w : Items()) {
    if (w->ResultKind() == rkLeftBracket) ++depth;
    if (w->ResultKind() == rkRightBracket) --depth;
  }
  if (depth != 0) throw EParserException("Unequal brackets");
}

void TExprCollection::StripOuterBrackets() {
  while (Count() >= 2 && (*this)[0]->ResultKind() == rkLeftBracket) {
    // In "(a)+(b)" the first bracket closes with i at 3 of 7 items, so the list stays as it is;
    // "((a))" loses both pairs.
    int depth = 1;
    int i = 1;
    for (; i < Count() && depth > 0; ++i) {
      if ((*this)[i]->ResultKind() == rkLeftBracket) ++depth;
      if ((*this)[i]->ResultKind() == rkRightBracket) --depth;
    }
    // The bracket that closed the first one must be the last item.
    if (depth != 0 || i != Count() || (*this)[Count() - 1]->ResultKind() != rkRightBracket) return;
    Extract(Count() - 1);
    Extract(0);
  }
}

// Functions count as well as operators, while a string comparison has no arguments and is passed
// over as an operand. In "a*(b+c)-d" a search from 2 skips the bracketed "+" and gives 7.
int TExprCollection::NextOperator(int start) const {
  int depth = 0;
  for (int i = std::max(start, 0); i < Count(); ++i) {
    const TExprWord* w = (*this)[i];
    if (depth < 1 && w->ArgCount() > 0) return i;
    if (w->ResultKind() == rkLeftBracket) ++depth;
    if (w->ResultKind() == rkRightBracket) --depth;
  }
  return Count();
}

int TExpressList::CompareKeys(std::string_view a, std::string_view b) const {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = FoldCase(a[i]);
    unsigned char cb = FoldCase(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With equal beginnings the shorter name sorts first, "sin" before "sinh".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

TExprWord* TExpressList::Find(std::string_view name) const {
  int i = 0;
  // On a miss i is the insertion place, which can equal Count(), so it is used as an index only
  // after a match.
  return FindKey(name, i) ? (*this)[i] : nullptr;
}

}  // namespace quorin
