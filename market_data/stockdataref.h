// The stock-data reference: the key of quote files, caches and download requests.
#pragma once

#include <cstdint>

namespace quorin {

#pragma pack(push, 1)
struct TStockDataRef {
  std::uint16_t Stock = 65535;      // stock index; 65535 = none
  std::uint16_t Timeframe = 65535;  // 0..8 intraday, 9 daily; 65535 = none
  std::int32_t Extra = -1;          // -1 = the stock's own quotes; else relative quotes
  bool operator==(const TStockDataRef&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TStockDataRef) == 8);

inline TStockDataRef ClearedStockDataRef() { return TStockDataRef{}; }

}  // namespace quorin
