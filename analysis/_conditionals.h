// Criteria: wizard conditions (two operands compared at a timeframe), lists of up to 21 of them
// that must all hold, and formula criteria over a stock's field values. Records, their text and
// file forms, evaluation at a bar and the readable sentence of a condition.
//
// A condition whose numbers lie outside their ranges (series kind 0..29, time selection 0..3,
// comparison 0..2, timeframe 0..9) never holds and reads as an empty sentence: such a record can
// only come from a damaged or foreign file, and nothing of it is indexed.
#pragma once

#include "market_data/SourceProvider.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/_stockdata.h"
#include "market_data/datatypes.h"
#include "market_data/quotes.h"
#include "market_data/stockdataref.h"

namespace quorin {

constexpr int MaxCriteria = 21;

// ---- TCondition: 80 bytes ----
#pragma pack(push, 1)
struct TCondition {
  std::int32_t Reference;  // stock index of the relative-strength symbol; -1 none
  TOperand Operand1;
  TOperand Operand2;
  std::int32_t Negation;    // 0 "is", 1 "is not"
  std::int32_t Comparison;  // 0 equal to, 1 higher than, 2 lower than
  std::int32_t Timeframe;   // 0..8 intraday, 9 daily; only the low 16 bits count
};

// ---- TCriteriaList: 1,684 bytes ----
struct TCriteriaList {
  TCondition Conditions[MaxCriteria];
  std::int32_t Count;  // 0..21
};
#pragma pack(pop)
static_assert(sizeof(TCondition) == 80);
static_assert(offsetof(TCondition, Operand1) == 4 && offsetof(TCondition, Operand2) == 36 &&
              offsetof(TCondition, Negation) == 68 && offsetof(TCondition, Comparison) == 72 &&
              offsetof(TCondition, Timeframe) == 76);
static_assert(sizeof(TCriteriaList) == 1684 && offsetof(TCriteriaList, Count) == 1680);

// A formula criterion: the formula text, one or more lines that must all hold.
struct tpricecriteria {
  std::string Formula;
};

// ---- conditions ----
void ClearCondition(TCondition& c);
TCondition ClearedCondition();
// "(" operand 1 ")(" operand 2 ")(&Negation$&Comparison$&Timeframe$&Reference$)".
std::string WriteCondition(const TCondition& c);
// Throws EConvertError for a malformed operand or a Negation, Comparison or Timeframe that is no
// integer; Reference becomes -1 when missing or not an integer.
TCondition ReadCondition(std::string_view text);
// The timeframe the condition is evaluated at (the low 16 bits).
int ConditionTimeframe(const TCondition& c);
bool ConditionInRange(const TCondition& c);

// ---- criteria lists ----
void ClearCriteria(TCriteriaList& list);
// At most 21 lines of the file (later ones ignored); a missing file gives an empty list.
// Conversion errors of a line reach the caller.
void LoadCriteria(TCriteriaList& list, const std::string& fileName);
void SaveCriteria(const TCriteriaList& list, const std::string& fileName);
// The references the list needs for the stock: (stock, timeframe) per condition and, with a
// reference symbol, (reference, timeframe); each once.
TStockDataList CriteriaDataRefs(const TCriteriaList& list, int stock);
bool HasDataForCriteria(const TCriteriaList& list, int stock);

// ---- evaluation (positions: 0 newest, -k k bars before it, p > 0 bar p - 1) ----
bool ConditionIsTrue(const TCondition& c, const TStockDataRef& ref, int position);
bool CriteriaAreTrue(const TCriteriaList& list, int stock, int position, bool preCheck);

// ---- the readable sentence ----
// The sentence of the condition in the long or the short phrases; "" when a number lies
// outside its phrase list.
std::string ConditionText(const TCondition& c, bool shortForm);

// ---- formula criteria ----
// The formula file's text; "" when it does not exist.
std::string LoadFormulaText(const std::string& fileName);
// The lines that are not empty, each bracketed, joined with " and ".
std::string FormulaExpression(std::string_view formula);
// The formula evaluated over the stock's fields (only the database's with databaseOnly): the
// low 8 bits of its value cut toward zero. An empty formula gives 1. Compilation and
// arithmetic errors reach the caller (EParserException, EConvertError, EMathError).
std::uint8_t FormulaResult(int stock, std::string_view formula, const TIntradayBuffer* buffer, bool databaseOnly);
// True when the result, as a signed byte, is 1; any error is false.
bool FormulaIsTrue(const tpricecriteria& criterion, int stock, const TIntradayBuffer* buffer, bool databaseOnly);
// 2 when the formula holds for the stock, 1 when not, 0 on an error with its message in formula
// ("Unknown Operation" for an invalid operation).
int CheckFormula(int stock, std::string& formula, bool databaseOnly);
// The stocks of the list for which the formula gives a value other than 0 without an error, in
// order; Mark is the count before filtering.
std::unique_ptr<TWordList> FilterStocksByFormula(const TWordList& stocks, std::string_view formula);
std::unique_ptr<TWordList> FilterStocksByFormula(const TFixedWordList& stocks, std::string_view formula);
// The same over the stocks the source stands for.
std::unique_ptr<TWordList> FilterSourceByFormula(const TSourceAddress& source, std::string_view formula);
// Makes the formula filter above the one the symbol lists apply (start-up calls it once).
void InstallSymbolListFormulaFilter();

}  // namespace quorin

