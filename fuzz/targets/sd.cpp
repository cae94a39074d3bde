// Stock-data reference fields ("<SD>stock,timeframe,extra</SD>").
#include "fuzz/fuzz_common.h"
#include "market_data/stockdataref.h"

// Reads the whole input as one reference, writes it as text and reads that text again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  fuzz::Expected([&] { TextToStockDataRef(StockDataRefToText(TextToStockDataRef(fuzz::Text(data, size)))); });
  return 0;
}
