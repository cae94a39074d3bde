// A window's stored place (its caption bar's window text).
#include "fuzz/fuzz_common.h"
#include "shell/CustomCaption.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  fuzz::Expected([&] {
    TWindowPlace place;
    if (ParseWindowPlace(fuzz::Text(data, size), place)) {
      TWindowPlace again;
      ParseWindowPlace(WindowPlaceText(place), again);
    }
  });
  return 0;
}
