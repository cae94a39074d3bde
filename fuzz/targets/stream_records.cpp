// The broker stream's records.
#include "fuzz/fuzz_common.h"
#include "market_data/_streamoperator.h"

// Gives the whole input to the stream parser in one call, with a zeroed quote to fill.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  TQuoteRecord quote{};
  fuzz::Expected([&] { ParseStreamRecord(fuzz::Text(data, size), 45000.0, quote); });
  return 0;
}
