/*
 * Keeps the list of shown market indexes usable and turns index values into scaled integers.
 * Loading drops unusable numbers, and both loading and toggling avoid leaving the list empty.
 * Names, symbols, stocks and changes sit in separate global lists read by the same index, so those
 * lists must stay in step.
 */
#include "shell/indicesconfig.h"

#include <algorithm>
#include <cmath>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"

namespace quorin {

int IndexTileCount() { return static_cast<int>(std::min(IndexSymbols.size(), IndexNames.size())); }

std::string IndexTileName(int index) {
  return index >= 0 && index < static_cast<int>(IndexNames.size()) ? IndexNames[static_cast<std::size_t>(index)]
                                                                     : std::string();
}

bool LoadVisibleIndices(const std::string& path, int tileCount, TWordList& visible, std::string* error) {
  visible.Clear();
  bool ok = true;
  TWordList read;
  try {
    read.LoadFromFile(path);
  } catch (const EConvertError& e) {
    read.Clear();
    ok = false;
    if (error != nullptr) *error = path + ": " + e.what();
  }
  for (int i = 0; i < read.Count; ++i) {
    // With tileCount 5, the numbers 3, 9, 3 leave a single 3.
    std::uint16_t v = read.GetItem(i);
    if (v < tileCount && visible.IndexOf(v) < 0) visible.Add(v);
  }
  if (visible.Count == 0 && tileCount > 0) {
    visible.Add(0);
    // This also runs after a failed read, so the file is then replaced while the result still
    // reports the failure.
    SaveVisibleIndices(path, visible);
  }
  return ok;
}

void SaveVisibleIndices(const std::string& path, const TWordList& visible) { visible.SaveToFile(path); }

std::string IndexMenuCaption(std::string_view name) {
  std::string r;
  for (char c : name) {
    r += c;
    if (c == '&') r += '&';
  }
  return r;
}

bool ToggleVisibleIndex(TWordList& visible, int index) {
  // The list holds 16-bit numbers; a larger index would wrap to another one.
  if (index < 0 || index > 0xFFFF) return false;
  auto v = static_cast<std::uint16_t>(index);
  if (visible.IndexOf(v) >= 0) {
    if (visible.Count <= 1) return false;
    visible.Remove(v);
  } else {
    visible.Add(v);
  }
  return true;
}

std::vector<int> ArrangeTileLefts(const std::vector<int>& widths, const std::vector<bool>& visible) {
  std::vector<int> lefts(widths.size(), -1);
  int x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i >= visible.size() || !visible[i]) continue;
    lefts[i] = x;
    // Widths 100, 80 and 60, all visible, give lefts 0, 99 and 178; with the middle one hidden
    // they are 0, -1 and 99.
    x += widths[i] - 1;
  }
  return lefts;
}

namespace {
// Currency assignment rounds to the nearest ten-thousandth, halves to even.
std::int64_t Scaled(double value) {
  double s = std::nearbyint(value * 10000.0);
  // The limit lies just under the largest 64-bit integer, so the cast cannot overflow.
  if (!std::isfinite(s) || std::fabs(s) >= 9.2e18) return 0;
  return static_cast<std::int64_t>(s);
}
}  // namespace

std::int64_t IndexLastScaled(int index) {
  if (index < 0 || index >= IndexStocks.Count || StockDatabase == nullptr) return 0;
  int stock = IndexStocks.GetItem(index);
  // The stock number is checked before a bar is read with it.
  if (!IsStockIndex(*StockDatabase, stock)) return 0;
  return Scaled(GetLastBar(*StockDatabase, stock).Close);
}

std::int64_t IndexChangeScaled(int index) {
  if (index < 0 || index >= static_cast<int>(IndexChanges.size())) return 0;
  return Scaled(IndexChanges[static_cast<std::size_t>(index)]);
}

}  // namespace quorin
