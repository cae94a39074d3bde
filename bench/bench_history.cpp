// Reading a history page: the HTML table of 2,500 rows (with and without empty cells, and at
// 500 rows, to show the cost grows with the page), beside the decompression of one 2,500-bar
// quote file measured in the same run as the yardstick.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/quotefiles.h"
#include "market_data/croutines.h"
#include "market_data/historysources.h"
#include "market_data/markettime.h"
#include "market_data/ohlcdata.h"
#include "platform/clock.h"

namespace quorin {
namespace {

// A page of n rows dated on consecutive days up to 2024; every seventh row has an empty
// open cell when gaps is set.
std::string HistoryPage(int rows, bool gaps) {
  std::string page = "<html><head><title>Historical Quotes</title></head><body><table>\n";
  const double last = EncodeDate(2024, 1, 10);
  for (int i = 0; i < rows; ++i) {
    TDateParts p = DecodeDate(last - (rows - 1 - i));
    auto two = [](int v) { return std::to_string(v + 100).substr(1); };
    page += "<tr class=\"style\"><td class=\"d\">" + two(p.Month) + "/" + two(p.Day) + "/" + two(p.Year % 100) +
            "</td>";
    page += gaps && i % 7 == 0 ? std::string("<td nowrap>&nbsp;</td>") : std::string("<td class=\"p\">30.25</td>");
    page += "<td class=\"p\">31.5</td><td class=\"p\">29.75</td><td class=\"p\">30.5</td>";
    page += "<td class=\"v\">1,234,500</td></tr>\n";
  }
  return page + "</table></body></html>";
}

void ParsePage(benchmark::State& state, bool gaps) {
  TFakeClock clock(EncodeDate(2024, 1, 11) + 22.0 / 24, "America/New_York");
  TScopedClock scoped(clock);
  const int rows = static_cast<int>(state.range(0));
  const std::string page = HistoryPage(rows, gaps);
  std::vector<TPriceBar> bars(HistoryBarCount);
  for (auto _ : state) {
    int n = ParseHistoryPage(page, bars.data(), MaxHistoryRows);
    if (n != rows) state.SkipWithError("the page did not read whole");
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}

void BM_ParseHistoryPage(benchmark::State& state) { ParsePage(state, false); }
BENCHMARK(BM_ParseHistoryPage)->Arg(500)->Arg(2500)->Unit(benchmark::kMillisecond);

void BM_ParseHistoryPageWithEmptyCells(benchmark::State& state) { ParsePage(state, true); }
BENCHMARK(BM_ParseHistoryPageWithEmptyCells)->Arg(2500)->Unit(benchmark::kMillisecond);

// The yardstick: one 2,500-bar quote file read and decompressed.
void BM_Decompress2500BarQuoteFile(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "quorin_bench_history/").string();
  std::filesystem::create_directories(dir);
  const std::string file = dir + "BARS9";
  {
    TOHLCData d;
    AllocOHLCData(d, true);
    bench::FillSyntheticRecord(d, 0, 2500, 0.01);
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, file);
  }
  auto image = std::make_unique<TOHLCFileImage>();
  for (auto _ : state) {
    RecordReadResult r = ReadCompressedRecord(file, image.get(), sizeof *image);
    benchmark::DoNotOptimize(r.bytes);
  }
}
BENCHMARK(BM_Decompress2500BarQuoteFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
