// Drawing texts of the chart files and the default drawing of the settings.
#include "charting/drawings.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  const std::string_view text = fuzz::Text(data, size);
  fuzz::Expected([&] {
    TDrawing d{};
    ReadDrawing(d, text);
    std::string back;
    WriteDrawing(d, back);
    TDrawing again{};
    ReadDrawing(again, back);
  });
  fuzz::Expected([&] {
    ReadDefaultDrawing(text);
    WriteDefaultDrawing();
  });
  return 0;
}
