// The program's fixed vocabularies: the 34 indicator kinds, the 38 table columns with their
// groups, the table colour schemes, the condition wizard's phrase lists and the text of a
// timeframe. Start-up fills the tables once (InitIndicatorNames, InitColumnTitles,
// InitConditionPhrases, in that order) before any window opens; afterwards they are only read.
// Kind and column numbers are stored in files, so the order of every table is fixed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "market_data/croutines.h"
#include "market_data/timeframes.h"

namespace quorin {

// ---- indicator kinds ----
constexpr int IndicatorKindCount = 34;
constexpr std::uint8_t NoAlertOperand = 255;

// Parameter-control groups of the indicator dialog, by flag value.
enum TIndicatorParamFlag : std::uint8_t {
  pfDrawType = 1,
  pfAverage = 2,
  pfConstants = 4,
  pfAxisGroup = 8,
  pfLinesAndAlert = 16,
  pfBands = 32,
};

// Long names: a leading "!" lists the kind with the price overlays, a "!" elsewhere with the
// volume indicators, no "!" with the indicators.
extern std::array<std::string, IndicatorKindCount> IndicatorLongNames;
extern std::array<std::string, IndicatorKindCount> IndicatorShortNames;
// The operand kind of the indicator's value for an alert installed from a chart; NoAlertOperand
// when the kind offers no alert.
extern std::array<std::uint8_t, IndicatorKindCount> IndicatorAlertOperands;
extern std::array<std::uint8_t, IndicatorKindCount> IndicatorParamFlags;

// The indicator dialog's three lists, numbered as its pages.
enum class TIndicatorList { None = -1, Price = 0, Volume = 1, Indicator = 2 };
TIndicatorList IndicatorListOf(int kind);
// The long name without its "!" mark; "" for a kind outside 0..33.
std::string IndicatorDisplayName(int kind);

// ---- table columns ----
constexpr int ColumnKindCount = 38;
constexpr int ColumnGroupCount = 4;
constexpr TColor clInfoBk = 0x80000018;  // the system's tooltip background colour

extern std::array<std::string, ColumnKindCount> ColumnTitles;
// Minimum widths in pixels; 0 = sized to the content and left-aligned.
extern std::array<std::uint16_t, ColumnKindCount> ColumnMinWidths;

struct TColumnGroup {
  std::string Caption;
  int LastKind = 0;  // a column belongs to the first group whose last kind is at least its kind
  TColor Color = 0;  // column headers and legend label
};
extern std::array<TColumnGroup, ColumnGroupCount> ColumnGroups;
// The group of a column kind 0..37; -1 outside.
int ColumnGroupOf(int column);

extern std::array<std::string, 4> ColorSchemeNames;

// ---- condition-wizard phrases: six pairs of lists, long form and short form ----
extern TStringList AveragingPhrases, AveragingShortPhrases;
extern TStringList OperandPhrases, OperandShortPhrases;  // indexed by operand kind 0..29
extern TStringList PointPhrases, PointShortPhrases;
extern TStringList NegationPhrases, NegationShortPhrases;
extern TStringList ComparisonPhrases, ComparisonShortPhrases;
extern TStringList DirectionPhrases, DirectionShortPhrases;
constexpr int OperandKindCount = 30;

void InitIndicatorNames();
void InitColumnTitles();
// Needs the indicator short names (InitIndicatorNames first).
void InitConditionPhrases();
// Empties the twelve phrase lists (program end).
void FreeConditionPhrases();

// ---- timeframe text ----
// The text of a timeframe at a multiplier ("5 Minutes", "3 Hours", "2 Weeks", "1 Month");
// the multiplier becomes the number shown. A timeframe outside 0..9 gives "" and leaves the
// multiplier alone.
std::string TimeframeLabel(int timeframe, int& multiplier);
// The same for a multiplier that the caller keeps.
std::string TimeframeText(int timeframe, int multiplier);

}  // namespace quorin
