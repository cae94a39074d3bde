/*
 * Keeps one tick per timeframe index and labels the indexes in the same order, so that list
 * positions and array elements match.
 */
#include "charting/timeframechoices.h"

#include "market_data/_consts.h"

namespace quorin {

std::array<bool, TimeframeCount> TimeframeChoices{};

TStringList TimeframeChoiceItems() {
  TStringList items;
  for (int i = 0; i < TimeframeCount; ++i) {
    int multiplier = 1;
    items.push_back(TimeframeLabel(i, multiplier));
  }
  return items;
}

void SetTimeframeChoices(const std::vector<bool>& ticked) {
  // The size test must come first: it keeps a short list from being read past its end.
  for (std::size_t i = 0; i < TimeframeChoices.size(); ++i) TimeframeChoices[i] = i < ticked.size() && ticked[i];
}

}  // namespace quorin
