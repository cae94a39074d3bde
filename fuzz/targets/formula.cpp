// The formula parser: compile and evaluate any text, with the columns a formula condition binds.
#include "analysis/ParseExpr.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  double close = 25.5, volume = 120000, average = 24;
  fuzz::Expected([&] {
    TExpressionParser p(size > 0 && data[0] == ',' ? ',' : '.');
    p.DefineVariable("lastclose", &close);
    p.DefineVariable("lastvolume", &volume);
    p.DefineVariable("prcsma30", &average);
    const std::string_view text = fuzz::Text(data, size);
    p.AddExpression(text);
    p.Evaluate();
    // A text added again is found, and evaluates again.
    p.AddExpression(text);
    p.Evaluate();
  });
  return 0;
}
