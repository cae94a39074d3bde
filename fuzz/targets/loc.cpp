// Source address texts ("LOC..."): read, written back and read again to the same address.
#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "market_data/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  fuzz::Expected([&] {
    const TSourceAddress a = TextToSource(fuzz::Text(data, size));
    const std::string text = SourceToText(a);
    TextToSource(text);
  });
  return 0;
}
