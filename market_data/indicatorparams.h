// The parameter block of an indicator kind, its 25-field text form, and the process-wide table
// of the 34 default blocks kept in Configuration/indicators.cfg.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "market_data/sources.h"

namespace quorin {

constexpr int IndicatorParamKinds = 34;

// ---- TIndicatorParams: 88 bytes ----
#pragma pack(push, 1)
struct TIndicatorParams {
  std::uint8_t AlertLines;
  std::uint8_t Reserved1;
  std::uint8_t Configured;
  std::uint8_t Reserved3;
  std::uint8_t Reserved4;
  std::uint8_t Reserved5;
  std::uint8_t Unstored6;  // not part of the text form
  std::uint8_t ShowBands;
  std::int32_t LowerLine;
  std::int32_t UpperLine;
  std::int32_t AxisGroup;
  std::int32_t Reserved20;
  std::int32_t AveragePeriod;
  std::uint32_t AlertColor;
  std::uint32_t Color1;
  std::uint32_t Color2;
  std::int32_t AverageType;  // 0 none, 1 SMA, 2 EMA
  std::int32_t DrawingType;  // 0 line, 1 thick line, 2 bars
  std::int32_t Datapoints;
  std::int32_t InternalAverageType;  // 0 SMA, 1 EMA
  std::int32_t Constant1;
  std::int32_t Constant2;
  std::uint32_t BandsColor;
  std::int32_t UpperBand;
  std::int32_t LowerBand;
  TSourceAddress Source;
};
#pragma pack(pop)
static_assert(sizeof(TIndicatorParams) == 88);
static_assert(offsetof(TIndicatorParams, ShowBands) == 7 && offsetof(TIndicatorParams, LowerLine) == 8 &&
              offsetof(TIndicatorParams, AxisGroup) == 16 && offsetof(TIndicatorParams, AveragePeriod) == 24 &&
              offsetof(TIndicatorParams, AlertColor) == 28 && offsetof(TIndicatorParams, AverageType) == 40 &&
              offsetof(TIndicatorParams, Datapoints) == 48 && offsetof(TIndicatorParams, Constant2) == 60 &&
              offsetof(TIndicatorParams, BandsColor) == 64 && offsetof(TIndicatorParams, LowerBand) == 72 &&
              offsetof(TIndicatorParams, Source) == 76);

// A zeroed block with a cleared source address.
TIndicatorParams ClearedIndicatorParams();
// Zeroes bytes 0-5 and 7 and the lines, average period, colours and bands; keeps the axis group,
// reserved 20, the average and calculation fields and the source.
void ResetIndicatorParams(TIndicatorParams& block);
// "(n)" x 25 in the text order.
std::string FormatIndicatorParams(const TIndicatorParams& block);
// Fills the block from such a line (byte 6 kept). Throws EConvertError for a field that is not a
// whole number, leaving the block unchanged.
void ParseIndicatorParams(TIndicatorParams& block, std::string_view text);
bool TryParseIndicatorParams(TIndicatorParams& block, std::string_view text);

// The kind whose long name (with its "!" marks handled as the dialog lists it) is name; -1.
int IndicatorKindByName(std::string_view name, const std::array<std::string, IndicatorParamKinds>& longNames);

// ---- the default table ----
extern std::array<TIndicatorParams, IndicatorParamKinds> IndicatorDefaults;

// A period from the table for a caller that cannot use one below 1 (the summary, operands).
int DefaultDatapoints(int kind);
int DefaultAveragePeriod(int kind);

// Reads the table from path. A missing file resets every block and writes the file. A line that
// does not read gives its kind the block of the same line of shippedPath (reset when that fails
// too) and is named in the returned text, which is empty when every line read; start-up shows
// it as its status text and goes on.
std::string LoadIndicatorSettings(const std::string& path, const std::string& shippedPath);
// Writes all 34 lines (CR LF) through a temporary file.
void SaveIndicatorSettings(const std::string& path);
// The same on Paths.IndicatorsConfig and Paths.IndicatorsDefault.
std::string LoadIndicatorSettings();
void SaveIndicatorSettings();

}  // namespace quorin
