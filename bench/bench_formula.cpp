// The formula engine's two costs: running a compiled formula while its variables change (a
// scan or back-test evaluates one formula over many stocks or bars), and the whole round of
// making a parser, binding the variables, compiling and evaluating once, as a formula criterion
// does for each stock.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analysis/ParseExpr.h"

namespace {

constexpr const char* kFormula = "(c - sma) / sma * 100 > 2 and v > 1.5 * avgv";

struct Inputs {
  double c, sma, v, avgv;
};

// A fixed spread of values on both sides of the two thresholds.
std::vector<Inputs> MakeInputs() {
  std::vector<Inputs> in(1024);
  for (std::size_t i = 0; i < in.size(); ++i) {
    double k = static_cast<double>(i);
    double wobble = static_cast<double>(i % 7), drift = static_cast<double>(i % 3);
    in[i] = {100 + wobble - 2.5, 100 + drift, 1000 + 37 * k, 800 + 11 * k};
  }
  return in;
}

void BM_FormulaEvaluate(benchmark::State& state) {
  const std::vector<Inputs> inputs = MakeInputs();
  double c = 0, sma = 1, v = 0, avgv = 0;
  quorin::TExpressionParser parser;
  parser.DefineVariable("c", &c);
  parser.DefineVariable("sma", &sma);
  parser.DefineVariable("v", &v);
  parser.DefineVariable("avgv", &avgv);
  parser.AddExpression(kFormula);
  std::size_t i = 0;
  double trueCount = 0;
  for (auto _ : state) {
    const Inputs& x = inputs[i++ & 1023U];
    c = x.c, sma = x.sma, v = x.v, avgv = x.avgv;
    double r = parser.Evaluate();
    trueCount += r;
    benchmark::DoNotOptimize(r);
  }
  state.counters["true"] = trueCount;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormulaEvaluate)->Iterations(1000000)->Unit(benchmark::kNanosecond);

void BM_FormulaCompileAndEvaluate(benchmark::State& state) {
  const std::vector<Inputs> inputs = MakeInputs();
  std::size_t i = 0;
  for (auto _ : state) {
    Inputs x = inputs[i++ & 1023U];
    quorin::TExpressionParser parser;
    parser.DefineVariable("c", &x.c);
    parser.DefineVariable("sma", &x.sma);
    parser.DefineVariable("v", &x.v);
    parser.DefineVariable("avgv", &x.avgv);
    parser.AddExpression(kFormula);
    benchmark::DoNotOptimize(parser.Evaluate());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormulaCompileAndEvaluate)->Unit(benchmark::kMicrosecond);

// Compiling a chain of n terms of one precedence (x+x+...): the time should grow with n, not
// with its square; the complexity counter reports which.
void BM_FormulaLongChainCompile(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += i ? "+x" : "x";
  double x = 1;
  for (auto _ : state) {
    quorin::TExpressionParser parser;
    parser.DefineVariable("x", &x);
    parser.AddExpression(text);
    benchmark::DoNotOptimize(parser.Evaluate());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FormulaLongChainCompile)->RangeMultiplier(4)->Range(10000, 640000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
