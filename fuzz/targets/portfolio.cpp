// The portfolio: a position line, and the two portfolio files.
#include "fuzz/fuzz_common.h"
#include "market_data/portfolio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  const std::string_view text = fuzz::Text(data, size);
  for (std::string_view line : fuzz::Lines(text)) {
    // A text of too few parts throws its own error (an out_of_range by design).
    fuzz::Expected([&] {
      try {
        TPortfolioPosition p{};
        TextToPosition(p, line);
        PositionToText(p);
        AveragePriceText(p);
        TotalCostText(p);
        NetResultText(p);
        PositionDateText(p);
      } catch (const EPositionTextError&) {
      }
    });
  }
  // The input split at its first blank line: the stock numbers, then the position lines.
  const std::size_t cut = text.find("\n\n");
  fuzz::ScratchFile("portfolioref", text.substr(0, cut));
  fuzz::ScratchFile("portfoliosum", cut == std::string_view::npos ? std::string_view() : text.substr(cut + 2));
  fuzz::Expected([&] {
    TStockPortfolio portfolio;
    portfolio.LoadFromFile(fuzz::ScratchFolder() + "portfolio");
    for (std::uint16_t s : portfolio.Stocks().Items) fuzz::Expected([&] {
      try {
        portfolio.GetPosition(s);
      } catch (const EPositionTextError&) {
      }
    });
  });
  return 0;
}
