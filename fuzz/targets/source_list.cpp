// Source list files (the environment's window, operation, streamer and fetcher lists).
#include "fuzz/fuzz_common.h"
#include "market_data/sourcelists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  fuzz::Expected([&] {
    TSourceList list;
    list.LoadFromFile(fuzz::ScratchFile("sources", fuzz::Text(data, size)));
    for (int i = 0; i < list.Count; ++i) SourceListLine(list.GetAddress(i), list.GetValue(i), list.GetName(i));
  });
  return 0;
}
