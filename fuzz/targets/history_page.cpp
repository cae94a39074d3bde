// The HTML history page: its table rows, its completeness checks and its file link.
#include <vector>

#include "fuzz/fuzz_common.h"
#include "market_data/historysources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  const std::string_view page = fuzz::Text(data, size);
  // Room for the rows and the invalid bar that ends them, as the download job holds.
  std::vector<TPriceBar> bars(65);
  fuzz::Expected([&] { ParseHistoryPage(page, bars.data(), static_cast<int>(bars.size()) - 1); });
  fuzz::Expected([&] { IsCompleteHistoryPage(page); });
  fuzz::Expected([&] { ResolveHistoryLink(HistoryFileLink(page), "127.0.0.1:1"); });
  return 0;
}
