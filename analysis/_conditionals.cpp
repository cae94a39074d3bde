/*
 * Decides whether a stock passes a screen, in two separate ways. A criteria list holds conditions
 * that each compare two operands at a position; all must hold, and they are stored one per line of
 * a text file and can be put into words. A formula text becomes one expression whose variables are
 * filled from the stock's fields, and its value is cut to a byte that the callers test. Evaluation
 * errors travel as exceptions: FormulaResult lets them through, while the checks and filters built
 * on the evaluator turn them into false, a message or a dropped stock.
 */
#include "analysis/_conditionals.h"

#include "market_data/_tslist.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>

#include "analysis/ParseClass.h"
#include "analysis/ParseExpr.h"
#include "market_data/_consts.h"
#include "market_data/croutines.h"
#include "market_data/pricetext.h"
#include "platform/executor.h"

namespace quorin {

namespace {

// Field numbers index both ColumnTitles and the evaluator's values; fields below this one get no
// variable.
constexpr int FirstFormulaField = 4;
constexpr int LastDatabaseField = 17;  // the last column of the "Daily" group
constexpr int LastFormulaField = 37;

// Count may hold a number outside the fixed Conditions array, so loops over a list take their
// bound from here.
int ClampedCount(const TCriteriaList& list) { return std::clamp(list.Count, 0, MaxCriteria); }

TStockDataRef RefOf(int stock, int timeframe) {
  TStockDataRef ref;
  // A stock number that does not fit, 65535 included, leaves ref.Stock at its default instead of
  // being cut to 16 bits.
  if (stock >= 0 && stock < 65535) ref.Stock = static_cast<std::uint16_t>(stock);
  ref.Timeframe = static_cast<std::uint16_t>(timeframe);
  ref.Extra = -1;
  return ref;
}

// The phrase at index, or nothing for an index outside the list.
bool Phrase(const TStringList& list, int index, std::string& out) {
  if (index < 0 || index >= static_cast<int>(list.size())) return false;
  out = list[static_cast<std::size_t>(index)];
  return true;
}

void ReplaceFirst(std::string& s, std::string_view what, std::string_view with) {
  std::size_t p = s.find(what);
  if (p != std::string::npos) s.replace(p, what.size(), with);
}

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty.
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
    s.replace(p, what.size(), with);
}

// The smoothing, operand and time phrases of one operand; false when a number has no phrase.
bool OperandPhrases3(const TOperand& op, bool shortForm, std::string& smoothing, std::string& operand,
                     std::string& time) {
  if (!Phrase(shortForm ? OperandShortPhrases : OperandPhrases, op.SeriesKind, operand)) return false;
  if (op.SeriesKind >= SeriesKindCount) return false;
  if (!Phrase(shortForm ? AveragingShortPhrases : AveragingPhrases, op.SmoothType, smoothing)) return false;
  if (!Phrase(shortForm ? PointShortPhrases : PointPhrases, op.TimeSelection, time)) return false;
  ReplaceFirst(smoothing, "x", IntToStr(op.SmoothPeriod));
  ReplaceFirst(time, "x", IntToStr(op.X));
  if (shortForm) ReplaceAll(time, "y", IntToStr(op.Y));
  ReplaceFirst(operand, "Custom Number", FormatPrice(false, true, op.Number));
  // Series kind 0 is shown by its operand phrase alone, yet its smoothing and time numbers must
  // still have had phrases above.
  if (op.SeriesKind == 0) smoothing.clear(), time.clear();
  return true;
}

// The stock's fields bound as the formula's variables. One parser serves every stock of a
// filter: the formula is compiled once and only the bound values change.
class TFormulaEvaluator {
 public:
  explicit TFormulaEvaluator(bool databaseOnly) : lastField_(databaseOnly ? LastDatabaseField : LastFormulaField) {
    values_.fill(0);
    for (int f = FirstFormulaField; f <= lastField_; ++f) {
      std::string name;
      for (char c : ColumnTitles[static_cast<std::size_t>(f)])
        if (c != ' ') name += c;
      // The parser keeps the address, so values_ must stay in place as long as parser_ is used. A
      // title that strips to a name already known, letter case ignored, gets no binding of its
      // own.
      if (!name.empty()) parser_.DefineVariable(name, &values_[static_cast<std::size_t>(f)]);
    }
  }

  // Refreshes every bound field, then runs the expression. Throws when the expression does not
  // compile, the arithmetic fails or the value has no 64-bit integer part.
  std::uint8_t Evaluate(int stock, const std::string& expression, const TIntradayBuffer* buffer) {
    for (int f = FirstFormulaField; f <= lastField_; ++f) {
      TFieldRequest rq{buffer ? &buffer->Quote : nullptr, static_cast<std::uint8_t>(f), 0.0,
                       static_cast<std::uint16_t>(stock)};
      double v = StockFieldValue(rq);
      // Fields enter the formula with two decimals, halves going to even under the default
      // rounding mode: 0.125 gives 12.5, then 12, then 0.12.
      values_[static_cast<std::size_t>(f)] = std::nearbyint(v * 100) / 100;
    }
    // The same text is found again rather than compiled again. An empty text leaves a new parser
    // without a formula, so Evaluate gives the no-value mark and the check below throws.
    parser_.AddExpression(expression);
    double value = parser_.Evaluate();
    // The no-value mark and values past the 64-bit range have no integer part.
    double cut = std::trunc(value);
    // The upper bound is excluded because 2^63 is exact as a double but one too large for the
    // signed integer; converting it would be undefined.
    if (std::isnan(cut) || cut < -9223372036854775808.0 || cut >= 9223372036854775808.0) throw EInvalidOp();
    // Only the low byte survives: 0.9 gives 0, 257 gives 1 and -1 gives 255.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(cut)) & 0xFF);
  }

 private:
  TExpressionParser parser_;
  std::array<double, LastFormulaField + 1> values_;
  int lastField_;
};

void StockBuffer(int stock, TIntradayBuffer& buffer) {
  // Clearing first gives a defined buffer even when there is no quote source or the stock number
  // is out of range.
  ClearBuffer(buffer);
  if (QuotesBuffer && stock >= 0 && stock < 65536) QuotesBuffer->GetBuffer(static_cast<std::uint16_t>(stock), buffer);
}

// Keeps the stocks whose result byte is not 0, in their given order; Mark records how many went in
// and Count how many stayed. An empty formula keeps all. The list is walked by reference while
// Drain may run other work, so that work must not change it.
std::unique_ptr<TWordList> FilterItems(const std::vector<std::uint16_t>& stocks, std::string_view formula) {
  auto result = std::make_unique<TWordList>();
  result->Mark = static_cast<int>(stocks.size());
  const std::string expression = FormulaExpression(formula);
  TFormulaEvaluator evaluator(false);
  MainThreadExecutor& executor = MainThreadExecutor::Instance();
  for (std::uint16_t stock : stocks) {
    bool keep = true;
    if (!formula.empty()) {
      try {
        TIntradayBuffer buffer;
        StockBuffer(stock, buffer);
        keep = evaluator.Evaluate(stock, expression, &buffer) != 0;
      } catch (const std::exception&) {
        // A failure drops this stock only, so a formula that cannot be compiled yields an empty
        // list and no error.
        continue;
      }
    }
    if (keep) result->Items.push_back(stock);
    // A long filter keeps the program answering.
    if (executor.IsMainThread()) executor.Drain();
  }
  result->Count = static_cast<int>(result->Items.size());
  return result;
}

}  // namespace

// ---- conditions ----

void ClearCondition(TCondition& c) {
  c = TCondition{};
  InitOperand(c.Operand1);
  InitOperand(c.Operand2);
  c.Negation = 0;
  c.Comparison = 0;
  c.Timeframe = 9;
  // -1 stands for no reference stock; CriteriaDataRefs and ConditionText both test for it.
  c.Reference = -1;
}

TCondition ClearedCondition() {
  TCondition c;
  ClearCondition(c);
  return c;
}

// The order of the three bracket groups and of the four numbers in the last one is the file
// format; ReadCondition picks them by position, so both must change together.
std::string WriteCondition(const TCondition& c) {
  return "(" + WriteOperand(c.Operand1) + ")(" + WriteOperand(c.Operand2) + ")(" + Field(IntToStr(c.Negation)) +
         Field(IntToStr(c.Comparison)) + Field(IntToStr(c.Timeframe)) + Field(IntToStr(c.Reference)) + ")";
}

TCondition ReadCondition(std::string_view text) {
  TCondition c = ClearedCondition();
  c.Operand1 = ReadOperand(TextBetween(text, "(", ")", false, 0, 0));
  c.Operand2 = ReadOperand(TextBetween(text, "(", ")", false, 0, 1));
  std::string third = TextBetween(text, "(", ")", false, 0, 2);
  c.Negation = StrToInt(FieldText(third, 0));
  c.Comparison = StrToInt(FieldText(third, 1));
  c.Timeframe = StrToInt(FieldText(third, 2));
  int reference = -1;
  // A fourth field that does not read as a number means no reference stock.
  c.Reference = TryStrToInt(FieldText(third, 3), reference) ? reference : -1;
  return c;
}

// Takes the low 16 bits, so the result is never negative: 65545 gives 9 and -1 gives 65535. That
// is why ConditionInRange tests only the upper bound.
int ConditionTimeframe(const TCondition& c) { return static_cast<int>(static_cast<std::uint32_t>(c.Timeframe) & 0xFFFF); }

bool ConditionInRange(const TCondition& c) {
  return OperandInRange(c.Operand1) && OperandInRange(c.Operand2) && c.Comparison >= 0 && c.Comparison <= 2 &&
         ConditionTimeframe(c) < TimeframeCount;
}

// ---- criteria lists ----

void ClearCriteria(TCriteriaList& list) {
  for (TCondition& c : list.Conditions) ClearCondition(c);
  list.Count = 0;
}

void LoadCriteria(TCriteriaList& list, const std::string& fileName) {
  ClearCriteria(list);
  if (!FileExists(fileName)) return;
  TStringList lines = LoadLines(fileName);
  // Lines are read into a separate list and copied at the end, so an exception on a bad line
  // leaves the caller's list empty, not half filled. Lines past MaxCriteria are ignored.
  TCriteriaList read;
  ClearCriteria(read);
  read.Count = static_cast<int>(std::min<std::size_t>(lines.size(), MaxCriteria));
  for (int i = 0; i < read.Count; ++i) read.Conditions[i] = ReadCondition(lines[static_cast<std::size_t>(i)]);
  list = read;
}

void SaveCriteria(const TCriteriaList& list, const std::string& fileName) {
  const int count = ClampedCount(list);
  // An empty list is stored as no file, which LoadCriteria reads back as an empty list.
  if (count == 0) {
    DeleteFileAt(fileName);
    return;
  }
  TStringList lines;
  for (int i = 0; i < count; ++i) lines.push_back(WriteCondition(list.Conditions[i]));
  SaveLines(fileName, lines);
}

TStockDataList CriteriaDataRefs(const TCriteriaList& list, int stock) {
  TStockDataList refs;
  for (int i = 0; i < ClampedCount(list); ++i) {
    const TCondition& c = list.Conditions[i];
    AddStockDataRef(refs, RefOf(stock, ConditionTimeframe(c)));
    // The reference stock is needed in the same timeframe as the stock itself.
    if (c.Reference != -1) AddStockDataRef(refs, RefOf(c.Reference, ConditionTimeframe(c)));
  }
  return refs;
}

bool HasDataForCriteria(const TCriteriaList& list, int stock) { return AllDataPresent(CriteriaDataRefs(list, stock)); }

// ---- evaluation ----

bool ConditionIsTrue(const TCondition& c, const TStockDataRef& ref, int position) {
  if (!ConditionInRange(c)) return false;
  const double a = OperandValue(c.Operand1, ref, position);
  const double b = OperandValue(c.Operand2, ref, position);
  // Tested before the negation, since otherwise a negated condition would come out true for a
  // missing value.
  if (a == OperandNoValue || b == OperandNoValue) return false;
  bool t = c.Comparison == 0 ? a == b : (c.Comparison == 1 ? a > b : a < b);
  // Negating "greater" includes equality: for 5 and 5, a > b is false and the negated condition
  // true.
  return c.Negation == 0 ? t : !t;
}

// Stops at the first condition that fails; an empty list is true. Without preCheck, missing data
// shows only through operands that have no value.
bool CriteriaAreTrue(const TCriteriaList& list, int stock, int position, bool preCheck) {
  if (preCheck && !HasDataForCriteria(list, stock)) return false;
  for (int i = 0; i < ClampedCount(list); ++i) {
    const TCondition& c = list.Conditions[i];
    if (!ConditionIsTrue(c, RefOf(stock, ConditionTimeframe(c)), position)) return false;
  }
  return true;
}

// ---- the readable sentence ----

std::string ConditionText(const TCondition& c, bool shortForm) {
  if (!ConditionInRange(c)) return "";
  std::string s1, o1, t1, s2, o2, t2, negation, comparison;
  if (!OperandPhrases3(c.Operand1, shortForm, s1, o1, t1) || !OperandPhrases3(c.Operand2, shortForm, s2, o2, t2))
    return "";
  if (!Phrase(shortForm ? NegationShortPhrases : NegationPhrases, c.Negation, negation)) return "";
  if (!Phrase(shortForm ? ComparisonShortPhrases : ComparisonPhrases, c.Comparison, comparison)) return "";
  int multiplier = 1;
  std::string label = TimeframeLabel(ConditionTimeframe(c), multiplier);
  if (label.empty()) return "";
  std::string text;
  // A blank phrase still adds its space, so the sentence can hold several spaces in a row.
  for (const std::string* part : {&s1, &o1, &t1, &negation, &comparison, &s2, &o2, &t2}) text += *part + " ";
  text += "(" + label + ")";
  if (c.Reference != -1) text += " (RS)";
  return text;
}

// ---- formula criteria ----

std::string LoadFormulaText(const std::string& fileName) { return FileExists(fileName) ? ReadTextFile(fileName) : ""; }

// Joins the non-empty lines so that all must hold: "a > 1", an empty line and "b < 2" give "(a >
// 1) and (b < 2)". The brackets keep an "or" inside one line from reaching into the next.
std::string FormulaExpression(std::string_view formula) {
  std::string expression;
  for (const std::string& line : TextToLines(formula)) {
    if (line.empty()) continue;
    if (!expression.empty()) expression += " and ";
    expression += "(" + line + ")";
  }
  return expression;
}

// Builds and compiles anew on each call; for many stocks, FilterStocksByFormula shares one
// evaluator. An empty formula passes with 1, but one made only of empty lines throws EInvalidOp.
std::uint8_t FormulaResult(int stock, std::string_view formula, const TIntradayBuffer* buffer, bool databaseOnly) {
  if (formula.empty()) return 1;
  TFormulaEvaluator evaluator(databaseOnly);
  return evaluator.Evaluate(stock, FormulaExpression(formula), buffer);
}

bool FormulaIsTrue(const tpricecriteria& criterion, int stock, const TIntradayBuffer* buffer, bool databaseOnly) {
  try {
    // Only the byte 1 counts as true here, whereas the list filters accept any byte other than 0;
    // a result of 2 passes there and not here.
    return static_cast<std::int8_t>(FormulaResult(stock, criterion.Formula, buffer, databaseOnly)) == 1;
  } catch (const std::exception&) {
    return false;
  }
}

// Returns 2 when the result is 1, 1 for another value and 0 on failure. On failure the message
// overwrites formula, so the caller must keep its own copy of the text.
int CheckFormula(int stock, std::string& formula, bool databaseOnly) {
  TIntradayBuffer buffer;
  StockBuffer(stock, buffer);
  try {
    return FormulaResult(stock, formula, &buffer, databaseOnly) == 1 ? 2 : 1;
  } catch (const EInvalidOp&) {
    formula = "Unknown Operation";
  } catch (const std::exception& e) {
    formula = e.what();
  }
  return 0;
}

std::unique_ptr<TWordList> FilterStocksByFormula(const TWordList& stocks, std::string_view formula) {
  return FilterItems(stocks.Items, formula);
}

std::unique_ptr<TWordList> FilterStocksByFormula(const TFixedWordList& stocks, std::string_view formula) {
  // The count is bounded before the fixed array is copied; the filter then walks that copy.
  const int count = std::clamp<int>(stocks.Count, 0, MaxStocks);
  return FilterItems(std::vector<std::uint16_t>(stocks.Items, stocks.Items + count), formula);
}

std::unique_ptr<TWordList> FilterSourceByFormula(const TSourceAddress& source, std::string_view formula) {
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  ResolveSourceStocks(source, *stocks);
  return FilterStocksByFormula(*stocks, formula);
}

void InstallSymbolListFormulaFilter() {
  SymbolListFormulaFilter = [](const TFixedWordList& in, const std::string& formula, TFixedWordList& out) {
    // The kept list is complete before out is reset, so in and out may be the same list.
    auto kept = FilterStocksByFormula(in, formula);
    out.Init();
    for (int i = 0; i < kept->Count; ++i) out.Add(kept->GetItem(i));
  };
}

}  // namespace quorin
