// Field text: the fields of a record, in both modes, and the free-text value reader.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  const std::string_view text = fuzz::Text(data, size);
  for (int k = -1; k < 20; ++k) {
    fuzz::Expected([&] { FieldText(text, k, false); });
    fuzz::Expected([&] { FieldText(text, k, true); });
  }
  fuzz::Expected([&] { Field(text); });
  fuzz::Expected([&] { FieldValue(text); });
  return 0;
}
