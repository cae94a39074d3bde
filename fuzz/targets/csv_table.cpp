// The CSV table of the history service.
#include <vector>

#include "fuzz/fuzz_common.h"
#include "market_data/historysources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  // Room for the rows and the invalid bar that ends them, as the download job holds.
  std::vector<TPriceBar> bars(65);
  fuzz::Expected([&] { ParseCsvTable(fuzz::Text(data, size), bars.data(), static_cast<int>(bars.size()) - 1); });
  return 0;
}
