// The compressed-record readers: a quote file, a stock list image and the stock database. The
// first byte picks the reader; the rest is the file.
#include <filesystem>
#include <memory>

#include "components/bzstreams.h"
#include "fuzz/fuzz_common.h"
#include "market_data/_fundamental.h"
#include "market_data/datatypes.h"
#include "market_data/ohlcdata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  if (size == 0) return 0;
  const std::string_view file = fuzz::Text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      static auto image = std::make_unique<TOHLCFileImage>();
      static TOHLCData record;
      if (!record.Allocated) AllocOHLCData(record, true);
      const std::string path = fuzz::ScratchFile("IBM9", file);
      fuzz::Expected([&] {
        ReadHistoricFile(*image, path);
        DataFromImage(*image, record, path);
        QuoteFileHoldsBars(path);
      });
      break;
    }
    case 1: {
      static auto list = std::make_unique<TFixedWordList>();
      fuzz::Expected([&] {
        std::string error;
        list->LoadFromFile(fuzz::ScratchFile("_3", file), &error);
      });
      break;
    }
    default: {
      static auto db = std::make_unique<TStockDatabase>();
      const std::string path = fuzz::ScratchFolder() + "fund";
      // A damaged file is set aside and a backup looked for: neither may come from an earlier run.
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(fuzz::ScratchFolder(), ec))
        if (e.path().filename().string().rfind("fund", 0) == 0) std::filesystem::remove(e.path(), ec);
      fuzz::ScratchFile("fund", file);
      fuzz::Expected([&] { LoadStockDatabase(*db, path); });
      break;
    }
  }
  return 0;
}
