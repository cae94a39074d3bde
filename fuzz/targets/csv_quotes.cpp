// The CSV quote lines of snapshot polling.
#include "fuzz/fuzz_common.h"
#include "market_data/_fetchoperator.h"

// Parses each input line as a snapshot quote.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  for (std::string_view line : fuzz::Lines(fuzz::Text(data, size))) {
    // Fresh for each line, so no values carry over.
    TQuoteRecord quote{};
    fuzz::Expected([&] { ParseSnapshotLine(line, 45000.0, quote); });
  }
  return 0;
}
