/*
 * Keeps one settings block per indicator kind in the global table IndicatorDefaults and converts
 * each block to and from a line of bracketed values. A line's position in the settings file is its
 * kind, so lines carry no name or number. Formatting and parsing both walk the list in TextFields,
 * which keeps the two directions in step. Loading parses straight into the table, falls back to
 * the shipped file for a line that fails, and reports the kinds it had to replace.
 */
#include "market_data/indicatorparams.h"

#include <cstring>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/paths.h"

namespace quorin {

// Filled during static initialisation, so ClearedIndicatorParams and whatever it calls must not
// depend on other globals that are set up at run time.
std::array<TIndicatorParams, IndicatorParamKinds> IndicatorDefaults = [] {
  std::array<TIndicatorParams, IndicatorParamKinds> table{};
  for (auto& block : table) block = ClearedIndicatorParams();
  return table;
}();

TIndicatorParams ClearedIndicatorParams() {
  TIndicatorParams block{};  // packed: no padding, every field zero
  ClearSource(block.Source);
  return block;
}

void ResetIndicatorParams(TIndicatorParams& b) {
  b.AlertLines = b.Reserved1 = b.Configured = b.Reserved3 = b.Reserved4 = b.Reserved5 = 0;
  b.ShowBands = 0;
  b.LowerLine = b.UpperLine = 0;
  b.AveragePeriod = 0;
  b.AlertColor = b.Color1 = b.Color2 = 0;
  b.BandsColor = 0;
  b.UpperBand = b.LowerBand = 0;
}

namespace {

// The 24 numeric fields in text order: a pointer to the field and whether it is one byte.
struct FieldRef {
  std::size_t offset;
  // True reads and writes a single byte at offset; false copies four bytes.
  bool byte;
};
// The order here is the file format, and it differs from the struct order: ShowBands sits at byte
// 7 but is the 21st field, and AxisGroup follows the colours. Moving, adding or dropping an entry
// shifts the meaning of the later values in existing settings files, and the source must stay
// right behind the last entry, at index 24.
const std::array<FieldRef, 24>& TextFields() {
  static const std::array<FieldRef, 24> fields = {{
      {offsetof(TIndicatorParams, AlertLines), true},
      {offsetof(TIndicatorParams, Reserved1), true},
      {offsetof(TIndicatorParams, Configured), true},
      {offsetof(TIndicatorParams, Reserved3), true},
      {offsetof(TIndicatorParams, Reserved4), true},
      {offsetof(TIndicatorParams, Reserved5), true},
      {offsetof(TIndicatorParams, LowerLine), false},
      {offsetof(TIndicatorParams, UpperLine), false},
      {offsetof(TIndicatorParams, Reserved20), false},
      {offsetof(TIndicatorParams, AveragePeriod), false},
      {offsetof(TIndicatorParams, AlertColor), false},
      {offsetof(TIndicatorParams, Color1), false},
      {offsetof(TIndicatorParams, Color2), false},
      {offsetof(TIndicatorParams, DrawingType), false},
      {offsetof(TIndicatorParams, AxisGroup), false},
      {offsetof(TIndicatorParams, AverageType), false},
      {offsetof(TIndicatorParams, InternalAverageType), false},
      {offsetof(TIndicatorParams, Constant1), false},
      {offsetof(TIndicatorParams, Constant2), false},
      {offsetof(TIndicatorParams, Datapoints), false},
      {offsetof(TIndicatorParams, ShowBands), true},
      {offsetof(TIndicatorParams, BandsColor), false},
      {offsetof(TIndicatorParams, UpperBand), false},
      {offsetof(TIndicatorParams, LowerBand), false},
  }};
  return fields;
}

// Field k: the text between the (k + 1)-th "(" and the next ")"; "" when missing.
std::string_view FieldAt(std::string_view text, int k) {
  std::size_t pos = std::string_view::npos;
  std::size_t from = 0;
  for (int n = 0; n <= k; ++n) {
    pos = text.find('(', from);
    if (pos == std::string_view::npos) return {};
    from = pos + 1;
  }
  std::size_t close = text.find(')', from);
  if (close == std::string_view::npos) return {};
  return text.substr(from, close - from);
}

}  // namespace

std::string FormatIndicatorParams(const TIndicatorParams& block) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
  std::string text;
  for (const FieldRef& f : TextFields()) {
    std::int64_t v;
    if (f.byte) {
      v = bytes[f.offset];
    } else {
      // Four-byte fields go out as signed numbers, the unsigned colours included: a colour of
      // 0xFFFFFFFF is written as "(-1)". The parser turns that back into the same bits.
      std::int32_t i;
      std::memcpy(&i, bytes + f.offset, sizeof i);
      v = i;
    }
    text += "(" + IntToStr(v) + ")";
  }
  text += "(" + SourceToText(block.Source) + ")";
  return text;
}

void ParseIndicatorParams(TIndicatorParams& block, std::string_view text) {
  // All work happens on this copy, and block is assigned only after the last step that can throw.
  // Starting from the old contents also carries over the one byte that has no text field.
  TIndicatorParams parsed = block;
  auto* bytes = reinterpret_cast<unsigned char*>(&parsed);
  int k = 0;
  for (const FieldRef& f : TextFields()) {
    std::string_view field = FieldAt(text, k++);
    std::int64_t v = StrToInt64(field);
    if (f.byte) {
      // Byte fields wrap instead of failing: 256 is stored as 0 and -1 as 255.
      bytes[f.offset] = static_cast<unsigned char>(v & 0xFF);
    } else {
      // The range spans both signed and unsigned 32-bit values, because a colour may be written
      // either way: -1 and 4294967295 both store 0xFFFFFFFF. Anything wider would lose bits in the
      // cast below, so it is refused.
      if (v < INT32_MIN || v > UINT32_MAX) throw EConvertError("'" + std::string(field) + "' is not a valid integer value");
      auto i = static_cast<std::uint32_t>(v);
      std::memcpy(bytes + f.offset, &i, sizeof i);
    }
  }
  parsed.Source = TextToSource(FieldAt(text, 24));
  block = parsed;
}

// Turns only EConvertError into false; other exceptions, such as a failed allocation, pass through
// to the caller.
bool TryParseIndicatorParams(TIndicatorParams& block, std::string_view text) {
  try {
    ParseIndicatorParams(block, text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Drops at most one mark from each listed name before comparing: "!AB" becomes "AB", "A!B" becomes
// "AB", and "!A!B" becomes "A!B". The loop does not stop at a match, so with duplicate names the
// highest kind wins.
int IndicatorKindByName(std::string_view name, const std::array<std::string, IndicatorParamKinds>& longNames) {
  int found = -1;
  for (int kind = 0; kind < IndicatorParamKinds; ++kind) {
    std::string listed = longNames[kind];
    if (listed.size() >= 2 && listed.front() == '!' && listed.back() == '!') {
      // kept with both marks
    } else if (!listed.empty() && listed.front() == '!') {
      listed.erase(0, 1);
    } else if (auto bang = listed.find('!'); bang != std::string::npos) {
      listed.erase(bang, 1);
    }
    if (listed == name) found = kind;
  }
  return found;
}

int DefaultDatapoints(int kind) {
  // An unknown kind gives 1 as well, so a caller may pass the -1 of IndicatorKindByName without
  // checking it first.
  if (kind < 0 || kind >= IndicatorParamKinds) return 1;
  int n = IndicatorDefaults[kind].Datapoints;
  return n < 1 ? 1 : n;
}

int DefaultAveragePeriod(int kind) {
  if (kind < 0 || kind >= IndicatorParamKinds) return 1;
  int n = IndicatorDefaults[kind].AveragePeriod;
  return n < 1 ? 1 : n;
}

void SaveIndicatorSettings(const std::string& path) {
  std::string content;
  // Written in table order with no header line, since the loader takes line n as kind n.
  for (const TIndicatorParams& block : IndicatorDefaults) content += FormatIndicatorParams(block) + "\r\n";
  WriteTextFile(path, content);
}

std::string LoadIndicatorSettings(const std::string& path, const std::string& shippedPath) {
  if (!FileExists(path)) {
    for (TIndicatorParams& block : IndicatorDefaults) ResetIndicatorParams(block);
    SaveIndicatorSettings(path);
    return {};
  }
  TStringList lines = LoadLines(path);
  TStringList shipped;
  bool shippedRead = false;
  std::vector<int> resetKinds;
  // Stops at whichever ends first: surplus lines are ignored, and kinds beyond the last line keep
  // the block they already have.
  for (int kind = 0; kind < IndicatorParamKinds && kind < static_cast<int>(lines.size()); ++kind) {
    if (TryParseIndicatorParams(IndicatorDefaults[kind], lines[kind])) continue;
    // The shipped file is read at the first line that fails and then reused for later failures, so
    // a settings file that parses throughout never touches it.
    if (!shippedRead) {
      shipped = LoadLines(shippedPath);
      shippedRead = true;
    }
    TIndicatorParams block = ClearedIndicatorParams();
    if (kind >= static_cast<int>(shipped.size()) || !TryParseIndicatorParams(block, shipped[kind]))
      block = ClearedIndicatorParams();
    IndicatorDefaults[kind] = block;
    resetKinds.push_back(kind);
  }
  if (resetKinds.empty()) return {};
  std::string kinds;
  for (int kind : resetKinds) kinds += (kinds.empty() ? "" : ", ") + IntToStr(kind);
  return "Unreadable indicator settings reset to their defaults (kind " + kinds + ")";
}

std::string LoadIndicatorSettings() { return LoadIndicatorSettings(Paths.IndicatorsConfig, Paths.IndicatorsDefault); }

void SaveIndicatorSettings() { SaveIndicatorSettings(Paths.IndicatorsConfig); }

}  // namespace quorin
