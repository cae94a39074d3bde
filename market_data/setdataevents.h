// Change events of the download requests, the database update and the database filters.
// Each slot holds one handler; start-up binds them (the set-data operator the requests and
// the filter events, the explorers and the filter window their menus, the hub the active
// filter).
#pragma once

#include <cstdint>

#include "market_data/sources.h"
#include "market_data/quoteevents.h"
#include "market_data/stockdataref.h"
#include "platform/events.h"
#include "platform/seams.h"

namespace quorin {

// Flags of OnDownloadRequest.
enum TDownloadFlags : std::uint8_t {
  dfReload = 1,        // delete the stock's quote file at that timeframe, then queue
  dfFetchIfStale = 2,  // queue when the data are not up to date
  dfWaitAlert = 4,     // open the chart when the data arrive, and show a loading status
  dfRefresh = 8,       // queue in any case
};

// Fetch a stock's missing quotes at one timeframe: the reference, TDownloadFlags, and the
// list the request came from.
inline TEventSlot<const TStockDataRef&, std::uint8_t, const TSourceAddress&> OnDownloadRequest;
// The filter window's quick-action bar is to be rebuilt (sender); the explorer's twin,
// OnUpdateExplorerMenu, is in quoteevents.h.
inline TEventSlot<const void*> OnUpdateFilterMenu;
// A filter became the active one (its address).
inline TEventSlot<const TSourceAddress&> OnActiveFilterChanged;
// A filter's settings or formula changed; make this filter active.
inline TEventSlot<const TSourceAddress&> OnFilterChanged;
inline TEventSlot<const TSourceAddress&> OnActivateFilter;

// What the filter window reaches outside its own unit: the Preferences window (its date
// label opens it) and the quick actions of the database update (its setdatabar runs them on
// the filter it shows).
struct TFilterWindowHooks {
  TSeam<void()> ShowPreferences{"FilterWindowHooks.ShowPreferences"};
  TSeam<void(int action)> RunQuickAction{"FilterWindowHooks.RunQuickAction"};
};
inline TFilterWindowHooks FilterWindowHooks;

}  // namespace quorin
