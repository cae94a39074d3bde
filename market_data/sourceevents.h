// Change events raised by the source operations, the symbol lists and the custom-list and
// wastebasket operators, beside the tree events of sources.h. Each slot holds one handler;
// the hub and the operators bind them at start-up.
#pragma once

#include <cstdint>

#include "market_data/datatypes.h"
#include "market_data/quoteevents.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/events.h"

namespace quorin {

// Flags of OnSourceContentsChanged.
enum TContentFlags : std::uint8_t {
  cfAdded = 1,     // stocks added
  cfRemoved = 2,   // stocks removed
  cfApply = 4,     // apply through a symbol list bound for the occasion, and save
  cfSave = 16,     // save the list to its source
  cfAlerts = 32,   // tell the alerts as well
  cfReplace = 64,  // empty the list first
};

// Mode bits of OnShowSource: 1 open a chart, 2 open a table window.
enum TShowMode : std::uint8_t { smChart = 1, smTable = 2 };

// Address, flags (TContentFlags), the stock list (copied by the handler before use).
inline TEventSlot<const TSourceAddress&, std::uint8_t, const TFixedWordList&> OnSourceContentsChanged;
// Address, mode (TShowMode), options (1 from every raiser here), the stock to show.
inline TEventSlot<const TSourceAddress&, std::uint8_t, std::uint8_t, const TStockDataRef&> OnShowSource;
// A source joined or left the streamer list, or a streamed list changed; the sender is the
// symbol list (OnFetchListChanged, its fetcher twin, is in quoteevents.h).
inline TEventSlot<const void*> OnStreamListChanged;
// Sender (none from the wastebasket operator).
inline TEventSlot<const void*> OnWasteBasketChanged;

}  // namespace quorin
