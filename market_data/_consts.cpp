/*
 * Holds the display texts and lookup tables for indicators, columns and alert conditions, and
 * turns a timeframe with its multiplier into a label. The global tables start empty and are filled
 * by the Init functions from constant rows in which the position is the kind number.
 * InitIndicatorNames must run before InitConditionPhrases, because the short operand phrases are
 * copied from the indicator short names. Exclamation marks in the long names are not just text:
 * they decide which list an indicator belongs to and are removed for display.
 */
#include "market_data/_consts.h"

#include <limits>

namespace quorin {

// These four arrays run in parallel, indexed by indicator kind, and hold empty names and zeros
// until InitIndicatorNames has run.
std::array<std::string, IndicatorKindCount> IndicatorLongNames;
std::array<std::string, IndicatorKindCount> IndicatorShortNames;
std::array<std::uint8_t, IndicatorKindCount> IndicatorAlertOperands{};
std::array<std::uint8_t, IndicatorKindCount> IndicatorParamFlags{};

std::array<std::string, ColumnKindCount> ColumnTitles;
std::array<std::uint16_t, ColumnKindCount> ColumnMinWidths{};
std::array<TColumnGroup, ColumnGroupCount> ColumnGroups;
std::array<std::string, 4> ColorSchemeNames;

// Each list and its short twin have the same length and order, so one index picks the long and the
// short wording of the same choice.
TStringList AveragingPhrases, AveragingShortPhrases;
TStringList OperandPhrases, OperandShortPhrases;
TStringList PointPhrases, PointShortPhrases;
TStringList NegationPhrases, NegationShortPhrases;
TStringList ComparisonPhrases, ComparisonShortPhrases;
TStringList DirectionPhrases, DirectionShortPhrases;

namespace {

// One row per indicator kind. LongName carries the marks that IndicatorListOf reads, so editing a
// name can move the indicator to another list.
struct TIndicatorKindRow {
  const char* LongName;
  const char* ShortName;
  std::uint8_t AlertOperand;
  std::uint8_t Flags;
};

// The alert operand names the operand kind whose series is the indicator's own value: On
// Balance Volume is operand 15 and Rate Of Change operand 13 (16 and 14 would watch Chaikin
// and the Volume Rate of Change instead).
constexpr TIndicatorKindRow IndicatorKinds[IndicatorKindCount] = {
    {"!Closing-Price line", "Cl.", 4, 3},
    {"!Open-High-Low-Close", "OHLC", 4, 0},
    {"!Candlestick", "Cdl.", 4, 0},
    {"Slow Stochastics", "Stoc.", 9, 63},
    {"On Balance Volume!", "OBV", 15, 27},
    {"Rate Of Change", "ROC", 13, 63},
    {"Moving Average Convergence Divergence", "MACD", 28, 63},
    {"Demand Index!", "DemI.", 19, 29},
    {"!Bollinger Bands", "B.B.s", NoAlertOperand, 31},
    {"!Parabolic SAR", "P.SAR", 29, 16},
    {"ADX", "ADX", 20, 26},
    {"Average True Range", "ATR", 21, 31},
    {"Real Strength Index", "RSI", 11, 63},
    {"Chaikin!", "Chk.", 16, 29},
    {"Volume!", "Vol.", 8, 3},
    {"Momentum", "Mom.", 12, 63},
    {"Commodity Channel Index", "CCI", 22, 61},
    {"Volume Per Price!", "VPP", NoAlertOperand, 0},
    {"Ease of Movement!", "EoM", 23, 59},
    {"!Envelopes", "Env.", NoAlertOperand, 31},
    {"Mass Index", "Mass", 24, 61},
    {"Money Flow Index!", "MFlwI", 17, 61},
    {"Negative Volume Index!", "NVol", 18, 59},
    {"Standard Deviation", "StDev", 25, 63},
    {"Vertical Horizontal Filter", "VHF", 26, 61},
    {"Chaikin's Volatility", "Volat", 27, 61},
    {"Volume Oscillator!", "VlOsc", NoAlertOperand, 61},
    {"Volume Rate of Change", "VlROC", 14, 63},
    {"!Weighted Price", "Wghtd", 5, 27},
    {"!Median Price", "Medn.", 6, 27},
    {"!Typical Price", "Typ.", 7, 27},
    {"Williams %R", "%R", 10, 63},
    {"!Dynamic Moving Average", "DMA", NoAlertOperand, 15},
    {"!System Markation (Abstract)", "SYS", NoAlertOperand, 0},
};

// The position is the column kind. MinWidthOf and the LastKind bounds in InitColumnTitles rely on
// these positions, so a caption inserted in the middle requires both to be adjusted.
constexpr const char* ColumnCaptions[ColumnKindCount] = {
    "Symbol",         "Name",         "Sector",           "Industry",        "Last Close",   "Last Open",
    "Last High",      "Last Low",     "Last Volume",      "Last Date",       "Last Change Abs",
    "Last Change %",  "Vol SMA 30",   "Prc SMA 30",       "Last RSI",        "Last Stochastics",
    "High 52W",       "Low 52W",      "Trade",            "Size",            "Bid",
    "Ask",            "Bid Size",     "Ask Size",         "Bid Trend",       "Volume",
    "Time",           "High",         "Low",              "Change Abs",      "Change %",
    "Buffered",       "Shares Open",  "Last Traded",      "Average Price",   "Price Difference",
    "Total Cost",     "Net Result",
};

std::uint16_t MinWidthOf(int column) {
  // The four name columns, Symbol to Industry, get no minimum width.
  if (column <= 3) return 0;
  switch (column) {
    case 10:
    case 11:
    case 15:
      return 100;
    case 30:
      return 80;
    case 31:
      return 120;
    case 32:
      return 90;
    default:
      return 70;
  }
}

// The operand kinds 9..29 in order, by the indicator kind whose short name they show.
constexpr int OperandIndicatorKinds[] = {3, 31, 12, 15, 5, 27, 4, 13, 21, 22, 7, 10, 11, 16, 18, 20, 23, 24, 25, 6, 9};

}  // namespace

// Row order matters beyond this loop: OperandIndicatorKinds and InitConditionPhrases refer to rows
// by number, so a new row in the middle would shift the names they pick.
void InitIndicatorNames() {
  for (int k = 0; k < IndicatorKindCount; ++k) {
    IndicatorLongNames[k] = IndicatorKinds[k].LongName;
    IndicatorShortNames[k] = IndicatorKinds[k].ShortName;
    IndicatorAlertOperands[k] = IndicatorKinds[k].AlertOperand;
    IndicatorParamFlags[k] = IndicatorKinds[k].Flags;
  }
}

// A leading mark means the price list, a mark elsewhere the volume list, no mark the indicator
// list, and marks at both ends no list. So "!Envelopes" is Price, "Chaikin!" is Volume and
// "Momentum" is Indicator.
TIndicatorList IndicatorListOf(int kind) {
  if (kind < 0 || kind >= IndicatorKindCount) return TIndicatorList::None;
  const std::string& name = IndicatorLongNames[kind];
  if (name.empty()) return TIndicatorList::Indicator;
  bool leading = name.front() == '!';
  // The length test keeps a name of a single mark from counting as marked at both ends.
  if (leading && name.size() > 1 && name.back() == '!') return TIndicatorList::None;
  if (leading) return TIndicatorList::Price;
  return name.find('!') != std::string::npos ? TIndicatorList::Volume : TIndicatorList::Indicator;
}

std::string IndicatorDisplayName(int kind) {
  if (kind < 0 || kind >= IndicatorKindCount) return "";
  std::string name = IndicatorLongNames[kind];
  // A name marked at both ends is returned with its marks; otherwise the first mark is removed, so
  // "Volume!" shows as "Volume".
  if (name.size() > 1 && name.front() == '!' && name.back() == '!') return name;
  std::size_t mark = name.find('!');
  if (mark != std::string::npos) name.erase(mark, 1);
  return name;
}

void InitColumnTitles() {
  for (int c = 0; c < ColumnKindCount; ++c) {
    ColumnTitles[c] = ColumnCaptions[c];
    ColumnMinWidths[c] = MinWidthOf(c);
  }
  // The second value is the last column kind of the group, inclusive. The bounds must ascend,
  // because ColumnGroupOf takes the first group that reaches the column.
  ColumnGroups = {TColumnGroup{"Names", 3, clInfoBk}, TColumnGroup{"Daily", 17, 0x0000FFFF},
                  TColumnGroup{"Intraday", 31, 0x00FFFF00}, TColumnGroup{"Transactions", 37, 0x0000FF00}};
  ColorSchemeNames = {"Gray", "Paper", "Black", "Sea"};
}

int ColumnGroupOf(int column) {
  if (column < 0 || column >= ColumnKindCount) return -1;
  // Column 18, Trade, is past the bounds 3 and 17 but within 31, so it falls in group 2, Intraday.
  for (int g = 0; g < ColumnGroupCount; ++g)
    if (ColumnGroups[g].LastKind >= column) return g;
  return -1;
}

void InitConditionPhrases() {
  AveragingPhrases = {"The", "The x Point SMA of the", "The x Point EMA of the"};
  AveragingShortPhrases = {"", "SMA x of", "EMA x of"};

  // The position is the operand number that the AlertOperand column of IndicatorKinds refers to:
  // Rate of Change stands at 13 and On Balance Volume at 15. Reordering the phrases would make
  // alerts name the wrong operand.
  OperandPhrases = {"Custom Number",
                    "Open Price",
                    "High Price",
                    "Low Price",
                    "Closing Price",
                    "Weighted Price",
                    "Median Price",
                    "Typical Price",
                    "Volume",
                    "Slow Stochastics",
                    "Williams %R",
                    "Relative Strength Index",
                    "Momentum",
                    "Rate of Change",
                    "Volume Rate of Change",
                    "On Balance Volume",
                    "Chaikin",
                    "Money Flow Index",
                    "Negative Volume Index",
                    "Demand Index",
                    "ADX",
                    "Average True Range",
                    "Commodity Channel Index",
                    "Ease of Movement",
                    "Mass Index",
                    "Standard Deviation",
                    "Vertical Horizontal Filter",
                    "Chaikin's Volatility",
                    "Moving Average Convergence Divergence",
                    "Parabolic S.A.R."};
  // Operands 0 to 8. The three weighted, median and typical names are copied now, so they would
  // stay empty if the indicator names were filled later.
  OperandShortPhrases = {"Custom Number", "O", "H", "L", "C", IndicatorShortNames[28], IndicatorShortNames[29],
                         IndicatorShortNames[30], "V"};
  // Appends operands 9 to 29, from kind 3 "Stoc." at 9 to kind 9 "P.SAR" at 29. The assignment
  // above starts the list afresh, so a repeated call does not double these entries.
  for (int kind : OperandIndicatorKinds) OperandShortPhrases.push_back(IndicatorShortNames[kind]);

  PointPhrases = {"on the Last Point", "x points ago", " - High within Range - ", " - Low within Range - "};
  PointShortPhrases = {"", "(-x points)", "(Highest btw. x and y)", "(Lowest btw. x and y)"};
  NegationPhrases = {"is", "is not"};
  NegationShortPhrases = {"", "NOT"};
  ComparisonPhrases = {"equal to", "higher than", "lower than"};
  ComparisonShortPhrases = {"=", ">", "<"};
  DirectionPhrases = {"bullish", "bearish"};
  DirectionShortPhrases = {"bullish", "bearish"};
}

// Swapping with an empty temporary hands over the strings together with the list's storage, which
// is released when the temporary ends. InitConditionPhrases can fill the lists again afterwards.
void FreeConditionPhrases() {
  for (TStringList* list : {&AveragingPhrases, &AveragingShortPhrases, &OperandPhrases, &OperandShortPhrases,
                            &PointPhrases, &PointShortPhrases, &NegationPhrases, &NegationShortPhrases,
                            &ComparisonPhrases, &ComparisonShortPhrases, &DirectionPhrases, &DirectionShortPhrases})
    TStringList().swap(*list);
}

// multiplier is both input and output: it comes back as the number shown, in the unit shown. Daily
// with 10 gives "2 Weeks" and leaves 2, so passing the same variable in again would yield "2
// Days". An unknown timeframe gives an empty text and leaves it unchanged.
std::string TimeframeLabel(int timeframe, int& multiplier) {
  if (timeframe < 0 || timeframe >= TimeframeCount) return "";
  // Computed in 64 bits so that multiplying by the minutes cannot overflow an int.
  long long n = multiplier;
  const char* unit = "Day";
  if (timeframe != DailyTimeframe) {
    const int minutes = TimeframeMinutes[timeframe];
    n *= minutes;
    unit = "Minute";
    // The timeframe's own minutes decide, not the product: 30 minutes x 2 reads "60 Minutes".
    if (minutes % 60 == 0) {
      unit = "Hour";
      n /= 60;
    }
  } else if (n % 30 == 0) {
    // Months are tested before weeks because every multiple of 30 is also one of 5: 60 days become
    // "2 Months", not "12 Weeks".
    unit = "Month";
    n /= 30;
  } else if (n % 5 == 0) {
    unit = "Week";
    n /= 5;
  }
  // Values outside the int range are limited to its ends before the narrowing below.
  if (n > std::numeric_limits<int>::max()) n = std::numeric_limits<int>::max();
  if (n < std::numeric_limits<int>::min()) n = std::numeric_limits<int>::min();
  // The text shows the number the multiplier receives.
  multiplier = static_cast<int>(n);
  // The plural depends on the converted number, so 5 days read "1 Week"; zero and negative numbers
  // also take the singular.
  return std::to_string(multiplier) + " " + unit + (multiplier > 1 ? "s" : "");
}

// Takes the multiplier by value, so the conversion in TimeframeLabel changes only this copy and
// the caller's number survives.
std::string TimeframeText(int timeframe, int multiplier) { return TimeframeLabel(timeframe, multiplier); }

}  // namespace quorin
