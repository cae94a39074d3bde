// Indicator parameter lines of the indicator configuration file, and the whole file.
#include "fuzz/fuzz_common.h"
#include "market_data/indicatorparams.h"

// Tries both parsers and the formatter on each line, then loads the whole input as a settings
// file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  const std::string_view text = fuzz::Text(data, size);
  for (std::string_view line : fuzz::Lines(text)) {
    TIndicatorParams block{};
    fuzz::Expected([&] { TryParseIndicatorParams(block, line); });
    fuzz::Expected([&] { ParseIndicatorParams(block, line); });
    // Has its own guard, so it runs on whatever the block holds even after a parser threw.
    fuzz::Expected([&] { FormatIndicatorParams(block); });
  }
  const std::string path = fuzz::ScratchFile("indicators.cfg", text);
  // Both paths get the same bytes.
  const std::string shipped = fuzz::ScratchFile("shipped.cfg", text);
  fuzz::Expected([&] { LoadIndicatorSettings(path, shipped); });
  return 0;
}
