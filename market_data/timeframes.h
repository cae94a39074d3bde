// Minutes of the ten timeframes (1 for daily, which the drawing visibility rule relies on).
#pragma once

namespace quorin {

constexpr int TimeframeCount = 10;
constexpr int DailyTimeframe = 9;
constexpr int TimeframeMinutes[TimeframeCount] = {1, 5, 10, 15, 20, 30, 60, 120, 240, 1};

}  // namespace quorin
