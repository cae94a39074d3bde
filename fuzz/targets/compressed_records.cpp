// The compressed-record readers: a quote file, a stock list image, the stock database, a
// database filter's settings, the received-day table and a trading-system definition. The first
// byte picks the reader; the rest is the file.
#include <filesystem>
#include <memory>

#include "analysis/systemdef.h"
#include "components/bzstreams.h"
#include "fuzz/fuzz_common.h"
#include "market_data/_fundamental.h"
#include "market_data/datatypes.h"
#include "market_data/dbfilters.h"
#include "market_data/ohlcdata.h"
#include "market_data/stockdataref.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  if (size == 0) return 0;
  const std::string_view file = fuzz::Text(data + 1, size - 1);
  switch (data[0] % 6) {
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
    case 3: {
      static auto selection = std::make_unique<TFilterSelection>();
      fuzz::Expected([&] { LoadFilterSelection(*selection, fuzz::ScratchFile("LOC200000", file)); });
      break;
    }
    case 4: {
      static auto days = std::make_unique<TReceivedDays>();
      fuzz::Expected([&] { LoadReceivedDays(*days, fuzz::ScratchFile("hisrece.dat", file)); });
      break;
    }
    case 5: {
      static auto definition = std::make_unique<TSystemDefinition>();
      fuzz::Expected([&] { ReadDefinition(*definition, fuzz::ScratchFile("LOC18000", file)); });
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
