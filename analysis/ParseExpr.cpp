#include "analysis/ParseExpr.h"

#include <charconv>
#include <deque>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>

#include "market_data/croutines.h"

namespace quorin {

namespace {

// ---- checks shared by the routines ----

[[noreturn]] void InvalidOp() { throw EInvalidOp(); }
[[noreturn]] void ZeroDivide() { throw EZeroDivide(); }
[[noreturn]] void Overflow() { throw EOverflow(); }

// The result of plain arithmetic: a NaN operand passes through; a NaN made from numbers is an
// invalid operation; an infinity made from finite numbers is an overflow.
inline double Checked(double r, double a) {
  if (std::isfinite(r)) [[likely]]
    return r;
  if (std::isnan(a)) return r;
  if (std::isnan(r)) InvalidOp();
  if (std::isfinite(a)) Overflow();
  return r;
}

inline double Checked(double r, double a, double b) {
  if (std::isfinite(r)) [[likely]]
    return r;
  if (std::isnan(a) || std::isnan(b)) return r;
  if (std::isnan(r)) InvalidOp();
  if (std::isfinite(a) && std::isfinite(b)) Overflow();
  return r;
}

// Round to a 64-bit integer, halves to even; the no-value mark and values outside the range
// are invalid operations.
inline std::int64_t Round64(double x) {
  double r = std::nearbyint(x);
  // -2^63 is exact; 2^63 is the first value past the range.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) InvalidOp();
  return static_cast<std::int64_t>(r);
}

inline std::int32_t Round32(double x) {
  std::int64_t r = Round64(x);
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) InvalidOp();
  return static_cast<std::int32_t>(r);
}

inline void NotNaN(double x) {
  if (std::isnan(x)) InvalidOp();
}

// Repeated squaring in extended precision, as the range of the intermediate products needs;
// the reciprocal for a negative exponent.
double IntPower(double x, std::int32_t n) {
  if (std::isnan(x)) return x;
  long double base = x;
  long double r = 1.0L;
  std::uint64_t e = n < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(n)) : static_cast<std::uint64_t>(n);
  while (e != 0) {
    if (e & 1U) r *= base;
    e >>= 1U;
    if (e != 0) base *= base;
  }
  if (std::isinf(r) && std::isfinite(x)) Overflow();
  if (n < 0) {
    if (r == 0.0L) ZeroDivide();
    r = 1.0L / r;
  }
  return Checked(static_cast<double>(r), x);
}

double Power(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return ParserNoValue;
  if (y == 0) return 1;
  if (x == 0 && y > 0) return 0;
  if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0) return IntPower(x, static_cast<std::int32_t>(y));
  if (x < 0) InvalidOp();
  if (x == 0) ZeroDivide();  // ln 0 with a negative exponent
  return Checked(std::exp(y * std::log(x)), x, y);
}

double Ln(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) InvalidOp();
  if (x == 0) ZeroDivide();
  return std::log(x);
}

std::mt19937_64& RandomEngine() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

// ---- the routines; each reads its arguments through Args and writes Value ----

#define X (*r.Args[0])
#define Y (*r.Args[1])
#define Z (*r.Args[2])

void EvRandom(TExprRecord& r) { r.Value = static_cast<double>(RandomEngine()() >> 11U) * 0x1.0p-53; }
void EvRandG(TExprRecord& r) {
  std::normal_distribution<double> standard(0.0, 1.0);
  double z = standard(RandomEngine());
  r.Value = Checked(X + Y * z, X, Y);
}
void EvFactorial(TExprRecord& r) {
  std::int64_t n = Round64(X);
  if (n > 170) Overflow();  // 171! is past the double range
  double f = 1;
  for (std::int64_t k = 2; k <= n; ++k) f *= static_cast<double>(k);
  r.Value = f;
}
void EvPercent(TExprRecord& r) { r.Value = X * 0.01; }
void EvNegate(TExprRecord& r) { r.Value = -X; }
void EvPlusSign(TExprRecord& r) { r.Value = X; }
void EvPower(TExprRecord& r) { r.Value = Power(X, Y); }
void EvIntPower(TExprRecord& r) { r.Value = IntPower(X, Round32(Y)); }
void EvMultiply(TExprRecord& r) { r.Value = Checked(X * Y, X, Y); }
void EvDivide(TExprRecord& r) {
  double x = X, y = Y;
  if (y == 0 && !std::isnan(x)) {
    if (x == 0) InvalidOp();
    ZeroDivide();
  }
  r.Value = Checked(x / y, x, y);
}
void EvDiv(TExprRecord& r) {
  std::int64_t a = Round64(X), b = Round64(Y);
  if (b == 0) ZeroDivide();
  if (b == -1 && a == std::numeric_limits<std::int64_t>::min()) Overflow();
  r.Value = static_cast<double>(a / b);
}
void EvMod(TExprRecord& r) {
  std::int64_t a = Round64(X), b = Round64(Y);
  if (b == 0) ZeroDivide();
  r.Value = b == -1 ? 0.0 : static_cast<double>(a % b);
}
void EvPlus(TExprRecord& r) { r.Value = Checked(X + Y, X, Y); }
void EvMinus(TExprRecord& r) { r.Value = Checked(X - Y, X, Y); }

inline double Bool(bool b) { return b ? 1.0 : 0.0; }
inline void Comparable(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) InvalidOp();
}
inline double Difference(double x, double y) {
  Comparable(x, y);
  double d = x - y;
  NotNaN(d);  // an infinity less itself
  return std::fabs(d);
}
void EvGreater(TExprRecord& r) { Comparable(X, Y); r.Value = Bool(X > Y); }
void EvGreaterEqual(TExprRecord& r) { Comparable(X, Y); r.Value = Bool(X + 1e-30 >= Y); }
void EvLessEqual(TExprRecord& r) { Comparable(X, Y); r.Value = Bool(Y + 1e-30 >= X); }
void EvLess(TExprRecord& r) { Comparable(X, Y); r.Value = Bool(X < Y); }
void EvNotEqual(TExprRecord& r) { r.Value = Bool(Difference(X, Y) > 1e-30); }
void EvEqual(TExprRecord& r) { r.Value = Bool(Difference(X, Y) < 1e-30); }
void EvNot(TExprRecord& r) { r.Value = static_cast<double>((Round64(X) & 0xFF) ^ 1); }
void EvOr(TExprRecord& r) { r.Value = static_cast<double>(Round64(X) | Round64(Y)); }
void EvAnd(TExprRecord& r) { r.Value = static_cast<double>(Round64(X) & Round64(Y)); }
void EvXor(TExprRecord& r) { r.Value = static_cast<double>(Round64(X) ^ Round64(Y)); }
void EvAssign(TExprRecord& r) {
  double y = Y;
  *r.Args[0] = y;
  r.Value = y;
}
void EvExp(TExprRecord& r) { r.Value = Checked(std::exp(X), X); }
void EvIf(TExprRecord& r) { r.Value = (Round64(X) & 0xFF) != 0 ? Y : Z; }
void EvSqr(TExprRecord& r) { r.Value = Checked(X * X, X); }
void EvSqrt(TExprRecord& r) {
  if (X < 0) InvalidOp();
  r.Value = std::sqrt(X);
}
void EvAbs(TExprRecord& r) { r.Value = std::fabs(X); }
void EvRound(TExprRecord& r) { r.Value = static_cast<double>(Round64(X)); }
void EvTrunc(TExprRecord& r) {
  NotNaN(X);
  r.Value = static_cast<double>(Round64(std::trunc(X)));
}
void EvLn(TExprRecord& r) { r.Value = Ln(X); }
void EvLog10(TExprRecord& r) {
  Ln(X);  // the same faults as ln
  r.Value = std::log10(X);
}
void EvLogN(TExprRecord& r) {
  double lx = Ln(X), ly = Ln(Y);
  if (std::isnan(lx) || std::isnan(ly)) {
    r.Value = ParserNoValue;
    return;
  }
  if (lx == 0) ZeroDivide();
  r.Value = Checked(ly / lx, lx, ly);
}
void EvMax(TExprRecord& r) { Comparable(X, Y); r.Value = X >= Y ? X : Y; }
void EvMin(TExprRecord& r) { Comparable(X, Y); r.Value = X <= Y ? X : Y; }
void EvSin(TExprRecord& r) { r.Value = Checked(std::sin(X), X); }
void EvCos(TExprRecord& r) { r.Value = Checked(std::cos(X), X); }
void EvTan(TExprRecord& r) { r.Value = Checked(std::tan(X), X); }
void EvArcSin(TExprRecord& r) { r.Value = Checked(std::asin(X), X); }
void EvArcCos(TExprRecord& r) { r.Value = Checked(std::acos(X), X); }
void EvArcTan2(TExprRecord& r) { r.Value = Checked(std::atan2(X, Y), X, Y); }
void EvSinh(TExprRecord& r) { r.Value = Checked(std::sinh(X), X); }
void EvCosh(TExprRecord& r) { r.Value = Checked(std::cosh(X), X); }
void EvTanh(TExprRecord& r) { r.Value = Checked(std::tanh(X), X); }
void EvArcSinh(TExprRecord& r) { r.Value = Checked(std::asinh(X), X); }
void EvArcCosh(TExprRecord& r) { r.Value = Checked(std::acosh(X), X); }
void EvArcTanh(TExprRecord& r) {
  if (std::fabs(X) == 1) ZeroDivide();
  r.Value = Checked(std::atanh(X), X);
}
constexpr double kPi = 3.141592653589793;
void EvDegToRad(TExprRecord& r) { r.Value = Checked(X * (kPi / 180), X); }
void EvRadToDeg(TExprRecord& r) { r.Value = Checked(X * (180 / kPi), X); }

#undef X
#undef Y
#undef Z

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c); }

}  // namespace

// One compilation: the token list, the records built so far (released together, on success
// as on failure) and the steps from text to chain.
class TExpressionParser::Compiler {
 public:
  Compiler(TExpressionParser& parser, std::string_view text) : p_(parser), text_(text), tokens_(32) {}

  Compiled Run() {
    Tokenize();
    CheckTokens();
    TExprRecord* root = Build(tokens_);
    // From here on a failure leaves no current formula.
    p_.current_ = nullptr;
    p_.lastRecord_ = nullptr;
    const std::vector<TExprRecord*> tree = PostOrder(root);
    ArgsComplete(tree);
    if (p_.FoldConstants) Fold(root, tree);
    return Flatten(Link(root));
  }

 private:
  enum class TokenKind { Word, Number, Hex, String };

  [[noreturn]] void SyntaxError() const {
    throw EParserException("Syntax error in expression " + std::string(text_));
  }

  TExprWord* Word(std::string_view name) const {
    TExprWord* w = p_.words_.Find(name);
    if (!w) throw std::logic_error("word missing from the table: " + std::string(name));
    return w;
  }

  template <class T>
  T* AddConstant(std::unique_ptr<T> item) {
    T* w = item.get();
    p_.constants_.Add(item.release());
    return w;
  }

  // Unknown names become words only once the text is read, in one merge into the dictionary;
  // they stay there even when the text fails later.
  void Tokenize() {
    try {
      ReadTokens();
    } catch (...) {
      AddGeneratedWords();
      throw;
    }
    AddGeneratedWords();
  }

  void AddGeneratedWords() {
    p_.words_.InsertSortedAll(generated_);
    generatedByName_.clear();
  }

  void ReadTokens() {
    const std::string s = Trim(LowerCase(text_));
    const std::size_t n = s.size();
    const char dec = p_.DecimalSeparator;
    std::size_t i = 0;
    while (i < n) {
      while (i < n && s[i] == ' ') ++i;
      if (i >= n) break;
      const std::size_t start = i;
      const char c = s[i];
      TokenKind kind = TokenKind::Word;
      if (c == p_.HexChar) {
        ++i;
        const std::size_t digits = i;
        while (i < n && IsHexDigit(s[i])) ++i;
        if (i > digits) {
          kind = TokenKind::Hex;
        } else {
          while (i < n && IsNameChar(s[i])) ++i;
        }
      } else if (c == dec || IsDigit(c)) {
        kind = TokenKind::Number;
        while (i < n && IsDigit(s[i])) ++i;
        if (i < n && s[i] == dec) {
          ++i;
          while (i < n && IsDigit(s[i])) ++i;
        }
        if (i < n && s[i] == 'e') {
          ++i;
          if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
          while (i < n && IsDigit(s[i])) ++i;
        }
      } else if (IsLetter(c)) {
        while (i < n && IsNameChar(s[i])) ++i;
      } else if (c == '\'') {
        kind = TokenKind::String;
        ++i;
        while (i < n && s[i] != '\'') ++i;
        if (i < n) ++i;
      } else if (c == '<' || c == '>' || c == '=') {
        ++i;
        if (i < n && (s[i] == '<' || s[i] == '=' || s[i] == '>')) ++i;
      } else if (c == '!' || c == ':') {
        ++i;
        if (i < n && s[i] == '=') ++i;
      } else if (c == '&' || c == '|') {
        ++i;
        if (i < n && s[i] == c) ++i;
      } else {
        ++i;
      }
      // Tabs and line breaks trim away to nothing and so separate tokens like blanks.
      const std::string token = kind == TokenKind::String ? s.substr(start, i - start) : Trim(s.substr(start, i - start));
      if (token.empty()) continue;
      AddToken(token, kind);
    }
  }

  void AddToken(const std::string& token, TokenKind kind) {
    switch (kind) {
      case TokenKind::Hex: {
        std::uint64_t v = 0;
        auto [end, ec] = std::from_chars(token.data() + 1, token.data() + token.size(), v, 16);
        if (ec != std::errc() || end != token.data() + token.size() || v > 0x7FFFFFFFU)
          throw EConvertError("'" + token + "' is not a valid integer value");
        std::string name = IntToStr(static_cast<std::int64_t>(v));
        tokens_.Add(AddConstant(std::make_unique<TDoubleConstant>(name, static_cast<double>(v))));
        return;
      }
      case TokenKind::Number:
        tokens_.Add(AddConstant(std::make_unique<TDoubleConstant>(token, token, p_.DecimalSeparator)));
        return;
      case TokenKind::String:
        tokens_.Add(AddConstant(std::make_unique<TStringConstant>(token)));
        return;
      case TokenKind::Word:
        break;
    }
    TExprWord* w = p_.words_.Find(token);
    if (!w) {
      auto [it, added] = generatedByName_.try_emplace(token, nullptr);
      if (added) {
        generated_.push_back(std::make_unique<TGeneratedVariable>(token));
        it->second = generated_.back().get();
      }
      w = it->second;
    }
    tokens_.Add(w);
  }

  bool IsNumberLiteral(TExprWord* w) const {
    return w->IsValue() && w->ValueAddress() != nullptr && dynamic_cast<const TGeneratedVariable*>(w) == nullptr &&
           !w->Name.empty() && (IsDigit(w->Name[0]) || w->Name[0] == p_.DecimalSeparator);
  }

  // The tree is built recursively, about one level per bracket; a bound keeps a hostile text
  // from exhausting the stack.
  static constexpr int kMaxBracketDepth = 256;

  // Rewrites the token list in one pass into a new list: taking tokens out of the middle of the
  // list one run at a time would make a long formula quadratic.
  void CheckTokens() {
    const std::vector<TExprWord*> in = tokens_.Items();
    tokens_.CheckBrackets();
    int depth = 0;
    for (const TExprWord* w : in) {
      if (w->ResultKind() == rkLeftBracket && ++depth > kMaxBracketDepth)
        throw EParserException("Brackets nested too deeply (at most " + std::to_string(kMaxBracketDepth) + ")");
      if (w->ResultKind() == rkRightBracket) --depth;
    }
    const std::size_t n = in.size();
    std::vector<TExprWord*> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      TExprWord* t = in[i];
      TExprWord* before = out.empty() ? nullptr : out.back();
      // Signs: first, or after the separator, an opening bracket or an operator of two arguments.
      if ((t->Name == "-" || t->Name == "+") &&
          (!before || before->ResultKind() == rkSeparator || before->ResultKind() == rkLeftBracket ||
           (before->IsOperator() && before->ArgCount() == 2))) {
        bool negative = false;
        std::size_t j = i;
        for (; j < n && (in[j]->Name == "-" || in[j]->Name == "+"); ++j)
          if (in[j]->Name == "-") negative = !negative;
        i = j - 1;
        t = Word(negative ? "-@" : "+@");
      }
      if (t->Name == "not" && (!before || before->ResultKind() == rkLeftBracket || before->IsOperator())) {
        std::size_t j = i;
        while (j < n && in[j]->Name == "not") ++j;
        const std::size_t run = j - i;
        i = j - 1;
        // An even run cancels out; the token after it gets every test.
        if (run % 2 == 0) continue;
      }
      TExprWord* next = i + 1 < n ? in[i + 1] : nullptr;
      const std::uint8_t kind = t->ResultKind();
      if (t->IsValue() && next && next->IsValue())
        throw EParserException(t->Name + " two space limited variables/constants");
      if (dynamic_cast<TGeneratedVariable*>(t) && next && next->ResultKind() == rkLeftBracket)
        throw EParserException(t->Name + " is an unknown function");
      if (kind == rkLeftBracket && (!next || next->ResultKind() == rkRightBracket))
        throw EParserException("Empty brackets ()");
      if (kind == rkRightBracket && next && next->ResultKind() == rkLeftBracket)
        throw EParserException("Missing operand between )(");
      if (kind == rkRightBracket && next && next->IsValue())
        throw EParserException("Missing operand between ) and constant/variable");
      if (kind == rkLeftBracket && before && before->IsValue())
        throw EParserException("Missing operand between constant/variable and (");
      if (t->Name == "^" && next && IsNumberLiteral(next) && next->Name.find(p_.DecimalSeparator) == std::string::npos)
        t = Word("^@");
      out.push_back(t);
    }
    // String operators, from the right: string, operator, string becomes one item. The list is
    // built back to front, so its last entries are the tokens right of the current one.
    std::vector<TExprWord*> reversed;
    reversed.reserve(out.size());
    for (std::size_t i = out.size(); i-- > 0;) {
      TExprWord* t = out[i];
      const std::size_t k = reversed.size();
      if (k >= 2 && t->ResultKind() == rkString && reversed[k - 2]->ResultKind() == rkString) {
        TExprWord* op = AddConstant(std::make_unique<TLogicalStringOper>(reversed[k - 1]->Name, t, reversed[k - 2]));
        reversed.resize(k - 2);
        reversed.push_back(op);
      } else {
        reversed.push_back(t);
      }
    }
    tokens_.Forget();
    for (std::size_t i = reversed.size(); i-- > 0;) tokens_.Add(reversed[i]);
  }

  TExprRecord* NewRecord() { return &arena_.emplace_back(); }

  void AddArg(TExprRecord* r, TExprRecord* arg) const {
    // A node has room for four arguments; more cannot be evaluated.
    if (r->SubCount >= MaxArgs) throw EParserException("Too many arguments for " + r->Word->Name + " (at most 4)");
    r->Sub[r->SubCount++] = arg;
  }

  static int Precedence(const TExprWord* w) {
    auto* f = dynamic_cast<const TFunction*>(w);
    return f ? f->Precedence : 0;
  }

  TExprRecord* Leaf(TExprWord* w) {
    if (!w->Evaluate) throw EParserException("Syntax error: " + w->Name + " is not a value");
    if (w->IsValue() && !w->ValueAddress()) throw EParserException("String " + w->Name + " where a number is expected");
    TExprRecord* r = NewRecord();
    r->Word = w;
    r->Evaluate = w->Evaluate;
    if (w->IsValue()) r->Args[0] = w->ValueAddress();
    return r;
  }

  TExprRecord* BuildRange(const TExprCollection& L, int from, int to) {
    TExprCollection part(to - from);
    for (int i = from; i < to; ++i) part.Add(L[i]);
    return Build(part);
  }

  TExprRecord* Build(TExprCollection& L) {
    L.StripOuterBrackets();
    if (L.Count() == 1) return Leaf(L[0]);
    TExprRecord* previous = nullptr;
    int start = 0;
    for (bool firstPass = true;; firstPass = false) {
      TExprRecord* r = NewRecord();
      const int n = L.NextOperator(start);
      if (n >= L.Count()) SyntaxError();
      TExprWord* w = L[n];
      r->Word = w;
      r->Evaluate = w->Evaluate;
      if (previous) AddArg(r, previous);
      int after = n + 1;
      if (w->IsOperator()) {
        if (firstPass && n > 0) AddArg(r, BuildRange(L, 0, n));
      } else {
        after = BuildCallArguments(L, n, r);
      }
      const int precedence = Precedence(w);
      int m = L.NextOperator(after);
      while (m < L.Count() && Precedence(L[m]) < precedence) m = L.NextOperator(m + 1);
      if (m > after) AddArg(r, BuildRange(L, after, m));
      previous = r;
      if (m >= L.Count()) return r;
      start = m;
    }
  }

  // The bracketed arguments of the function at n; returns the index after its closing bracket.
  int BuildCallArguments(const TExprCollection& L, int n, TExprRecord* r) {
    if (n + 1 >= L.Count() || L[n + 1]->ResultKind() != rkLeftBracket) SyntaxError();
    int depth = 0;
    int argStart = n + 2;
    for (int k = n + 1; k < L.Count(); ++k) {
      const std::uint8_t kind = L[k]->ResultKind();
      if (kind == rkLeftBracket) {
        ++depth;
      } else if (kind == rkRightBracket) {
        if (--depth == 0) {
          AddArg(r, BuildRange(L, argStart, k));
          return k + 1;
        }
      } else if (kind == rkSeparator && depth == 1) {
        AddArg(r, BuildRange(L, argStart, k));
        argStart = k + 1;
      }
    }
    SyntaxError();
  }

  // The walks over the tree run without recursion: a chain of operators of one precedence
  // (1+1+1...) builds a tree as deep as the chain is long, and recursion over it would
  // overflow the stack. Each walk visits every record once, so compiling stays linear.

  // The records of the sub-tree at root, children before their parent, arguments left to right.
  static std::vector<TExprRecord*> PostOrder(TExprRecord* root) {
    std::vector<TExprRecord*> order;
    std::vector<std::pair<TExprRecord*, int>> stack{{root, 0}};
    while (!stack.empty()) {
      auto& [r, k] = stack.back();
      if (k < r->SubCount) {
        TExprRecord* child = r->Sub[k++];
        stack.emplace_back(child, 0);
      } else {
        order.push_back(r);
        stack.pop_back();
      }
    }
    return order;
  }

  static void ArgsComplete(const std::vector<TExprRecord*>& order) {
    for (const TExprRecord* r : order)
      if (r->SubCount < r->Word->ArgCount())
        throw EParserException("Syntax error: function or operand has too few arguments");
  }

  static bool IsValueLeaf(const TExprRecord* r) { return r->Word->IsValue(); }

  // Whether each record's sub-tree holds an item that may change, worked out once from the
  // leaves up (asking it afresh at every level would make folding quadratic).
  static void MarkVarying(const std::vector<TExprRecord*>& order) {
    for (TExprRecord* r : order) {
      r->Varies = r->Word->MayChange();
      for (int k = 0; k < r->SubCount && !r->Varies; ++k) r->Varies = r->Sub[k]->Varies;
    }
  }

  static void PointArgs(TExprRecord* r) {
    for (int k = 0; k < r->SubCount; ++k) {
      TExprRecord* s = r->Sub[k];
      r->Args[k] = IsValueLeaf(s) ? s->Word->ValueAddress() : &s->Value;
    }
  }

  static void EvaluateTree(TExprRecord* root) {
    for (TExprRecord* r : PostOrder(root)) {
      if (IsValueLeaf(r)) continue;
      PointArgs(r);
      r->Evaluate(*r);
    }
  }

  // From the root down: a sub-tree that cannot change is evaluated once and becomes a constant;
  // one that can is kept and its arguments are looked at the same way, left to right.
  void Fold(TExprRecord* root, const std::vector<TExprRecord*>& order) {
    MarkVarying(order);
    std::vector<TExprRecord*> stack{root};
    while (!stack.empty()) {
      TExprRecord* r = stack.back();
      stack.pop_back();
      if (IsValueLeaf(r)) continue;
      if (r->Varies) {
        for (int k = r->SubCount; k-- > 0;) stack.push_back(r->Sub[k]);
        continue;
      }
      EvaluateTree(r);
      TDoubleConstant* c = r->Word->ResultKind() == rkBoolean
                               ? AddConstant(std::make_unique<TBooleanConstant>("", r->Value))
                               : AddConstant(std::make_unique<TDoubleConstant>("", r->Value));
      *r = TExprRecord{};
      r->Word = c;
      r->Evaluate = c->Evaluate;
      r->Args[0] = c->ValueAddress();
    }
  }

  // The chain in evaluation order: every record but the value leaves below the root, whose
  // values the arguments point at directly.
  static std::vector<TExprRecord*> Link(TExprRecord* root) {
    std::vector<TExprRecord*> order;
    for (TExprRecord* r : PostOrder(root)) {
      if (r != root && IsValueLeaf(r)) continue;
      PointArgs(r);
      order.push_back(r);
    }
    return order;
  }

  // Copies the chain into one block, in evaluation order, so that a run walks memory forward.
  static Compiled Flatten(const std::vector<TExprRecord*>& order) {
    Compiled c;
    c.Length = static_cast<int>(order.size());
    c.Records = std::make_unique<TExprRecord[]>(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i]->Slot = static_cast<int>(i);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const TExprRecord& from = *order[i];
      TExprRecord& to = c.Records[i];
      to.Evaluate = from.Evaluate;
      to.Word = from.Word;
      to.Next = i + 1 < order.size() ? &c.Records[i + 1] : nullptr;
      for (int k = 0; k < MaxArgs; ++k) {
        // An argument on a child record moves with it; one on a constant or variable stays.
        const TExprRecord* sub = k < from.SubCount ? from.Sub[k] : nullptr;
        to.Args[k] = sub && !IsValueLeaf(sub) ? &c.Records[static_cast<std::size_t>(sub->Slot)].Value : from.Args[k];
      }
    }
    return c;
  }

  TExpressionParser& p_;
  std::string_view text_;
  TExprCollection tokens_;
  std::deque<TExprRecord> arena_;  // stable addresses
  // Unknown names of this text, not yet in the dictionary (tokens are lower case already).
  std::vector<std::unique_ptr<TExprWord>> generated_;
  std::unordered_map<std::string, TExprWord*> generatedByName_;
};

TExpressionParser::TExpressionParser(char decimalSeparator)
    : ArgSeparator(decimalSeparator == ',' ? ';' : ','), DecimalSeparator(decimalSeparator) {
  RegisterWords();
}

TExpressionParser::~TExpressionParser() { ClearExpressions(); }

void TExpressionParser::RegisterWords() {
  auto add = [this](TExprWord* w) { words_.InsertSorted(w); };
  auto op = [&](std::string_view name, TExprFunc f, int args, int precedence) {
    add(new TFunction(name, f, args, true, precedence));
  };
  auto boolOp = [&](std::string_view name, TExprFunc f, int args, int precedence) {
    add(new TBooleanFunction(name, f, args, true, precedence));
  };
  auto fn = [&](std::string_view name, int args, TExprFunc f) { add(new TFunction(name, args, f)); };

  add(new TLeftBracket());
  add(new TRightBracket());
  add(new TComma(ArgSeparator));
  add(new TDoubleConstant("pi", kPi));
  add(new TVaryingFunction("random", 0, &EvRandom));
  op("!", &EvFactorial, 1, 10);
  op("%", &EvPercent, 1, 10);
  op("-@", &EvNegate, 1, 10);
  op("+@", &EvPlusSign, 1, 10);
  op("^", &EvPower, 2, 20);
  op("^@", &EvIntPower, 2, 20);
  op("*", &EvMultiply, 2, 30);
  op("/", &EvDivide, 2, 30);
  op("div", &EvDiv, 2, 30);
  op("mod", &EvMod, 2, 30);
  op("+", &EvPlus, 2, 40);
  op("-", &EvMinus, 2, 40);
  boolOp(">", &EvGreater, 2, 50);
  boolOp(">=", &EvGreaterEqual, 2, 50);
  boolOp("<=", &EvLessEqual, 2, 50);
  boolOp("<", &EvLess, 2, 50);
  boolOp("<>", &EvNotEqual, 2, 50);
  boolOp("=", &EvEqual, 2, 50);
  boolOp("in", &EvEqual, 2, 10);
  boolOp("not", &EvNot, 1, 60);
  boolOp("or", &EvOr, 2, 70);
  boolOp("and", &EvAnd, 2, 70);
  boolOp("xor", &EvXor, 2, 70);
  op(":=", &EvAssign, 2, 200);
  fn("exp", 1, &EvExp);
  fn("if", 3, &EvIf);
  add(new TVaryingFunction("randg", 2, &EvRandG));
  fn("sqr", 1, &EvSqr);
  fn("sqrt", 1, &EvSqrt);
  fn("abs", 1, &EvAbs);
  fn("round", 1, &EvRound);
  fn("trunc", 1, &EvTrunc);
  fn("ln", 1, &EvLn);
  fn("log10", 1, &EvLog10);
  fn("logN", 2, &EvLogN);
  fn("power", 2, &EvPower);
  fn("pow", 2, &EvPower);
  fn("intpower", 2, &EvIntPower);
  fn("max", 2, &EvMax);
  fn("min", 2, &EvMin);
  fn("sin", 1, &EvSin);
  fn("cos", 1, &EvCos);
  fn("tan", 1, &EvTan);
  fn("arcsin", 1, &EvArcSin);
  fn("arccos", 1, &EvArcCos);
  fn("arctan2", 2, &EvArcTan2);
  fn("sinh", 1, &EvSinh);
  fn("cosh", 1, &EvCosh);
  fn("tanh", 1, &EvTanh);
  fn("arcsinh", 1, &EvArcSinh);
  fn("arccosh", 1, &EvArcCosh);
  fn("arctanh", 1, &EvArcTanh);
  fn("degtorad", 1, &EvDegToRad);
  fn("radtodeg", 1, &EvRadToDeg);
}

void TExpressionParser::DefineVariable(std::string_view name, double* address) {
  if (words_.Find(name)) return;
  words_.InsertSorted(new TDoubleVariable(name, address));
}

int TExpressionParser::AddExpression(std::string_view text) {
  if (text.empty()) {
    currentIndex_ = -1;
    return -1;
  }
  for (std::size_t i = 0; i < expressions_.size(); ++i) {
    if (SameText(expressions_[i].Text, text)) {
      current_ = expressions_[i].Records.get();
      lastRecord_ = &expressions_[i].Records[static_cast<std::size_t>(expressions_[i].Length - 1)];
      currentIndex_ = static_cast<int>(i);
      return currentIndex_;
    }
  }
  Compiled c = Compiler(*this, text).Run();
  c.Text = std::string(text);
  ++compileCount_;
  expressions_.push_back(std::move(c));
  Compiled& added = expressions_.back();
  current_ = added.Records.get();
  lastRecord_ = &added.Records[static_cast<std::size_t>(added.Length - 1)];
  currentIndex_ = static_cast<int>(expressions_.size()) - 1;
  return currentIndex_;
}

double TExpressionParser::Evaluate() const {
  TExprRecord* r = current_;
  if (!r) return ParserNoValue;
  for (;;) {
    r->Evaluate(*r);
    if (!r->Next) return r->Value;
    r = r->Next;
  }
}

void TExpressionParser::ClearExpressions() {
  expressions_.clear();
  currentIndex_ = -1;
  current_ = nullptr;
  lastRecord_ = nullptr;
}

int TExpressionParser::ChainLength(int i) const { return expressions_.at(static_cast<std::size_t>(i)).Length; }

}  // namespace quorin
