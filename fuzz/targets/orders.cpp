// Paper-trading order lines.
#include "analysis/_transactionoperator.h"
#include "fuzz/fuzz_common.h"

// Parses each line as an order, writes it and parses the result; a failing line does not stop the
// others.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  for (std::string_view line : fuzz::Lines(fuzz::Text(data, size)))
    fuzz::Expected([&] { TextToOrder(OrderToText(TextToOrder(line))); });
  return 0;
}
