// The feed's answer: its lines, and their merge into an intraday and a daily record.
#include "fuzz/fuzz_common.h"
#include "market_data/historysources.h"
#include "market_data/ohlcdata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  TStringList lines;
  for (std::string_view line : fuzz::Lines(fuzz::Text(data, size))) {
    TPriceBar bar{};
    fuzz::Expected([&] { ParseFeedLine(line, bar); });
    if (!line.empty()) lines.emplace_back(line);
  }
  for (std::uint16_t timeframe : {std::uint16_t{1}, std::uint16_t{9}}) {
    static TOHLCData record;  // the arrays are large: allocated once
    if (!record.Allocated) AllocOHLCData(record, true);
    ClearOHLCData(record);
    record.Key = {0, timeframe, -1};
    fuzz::Expected([&] { MergeFeedAnswer(record, lines); });
  }
  return 0;
}
