// Criteria: the condition lines and the criteria file.
#include "analysis/_conditionals.h"
#include "fuzz/fuzz_common.h"

// Reads each line as a condition, writes it, rereads it and renders its text both ways, then loads
// the whole input as a file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  const std::string_view text = fuzz::Text(data, size);
  for (std::string_view line : fuzz::Lines(text)) {
    // Guarded per line, so a bad line does not stop the rest.
    fuzz::Expected([&] {
      const TCondition c = ReadCondition(line);
      ReadCondition(WriteCondition(c));
      ConditionText(c, false);
      ConditionText(c, true);
    });
  }
  fuzz::Expected([&] {
    auto list = std::make_unique<TCriteriaList>();
    LoadCriteria(*list, fuzz::ScratchFile("criteria", text));
  });
  return 0;
}
