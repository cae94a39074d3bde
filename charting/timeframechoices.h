// The timeframes ticked for a table's download ("Download Data for this Table"). The dialog
// lives from start-up to the end, so the ticks of one use carry over to the next; the global
// always equals the dialog's ticks.
#pragma once

#include <array>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/timeframes.h"

namespace quorin {

// Element i: timeframe index i (1 ... 240 minutes, daily) is to be downloaded.
extern std::array<bool, TimeframeCount> TimeframeChoices;

// The dialog's items, item i = timeframe index i at multiplier 1 ("1 Minute" ... "1 Day").
TStringList TimeframeChoiceItems();
// Takes the ticked states of the list (item i = timeframe i); items the list lacks read as
// unticked, extra ones are ignored.
void SetTimeframeChoices(const std::vector<bool>& ticked);

}  // namespace quorin
