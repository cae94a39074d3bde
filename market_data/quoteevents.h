// The change events of live quotes: arriving quotes, one-shot snapshot requests, changes of
// the fetcher's source list and of the operators' states. Slots are defined here once for
// the whole program (inline variables).
#pragma once

#include <cstdint>

#include "market_data/datatypes.h"
#include "market_data/quotes.h"
#include "platform/events.h"

namespace quorin {

// A stock's merged intraday buffer after a quote (stream and fetch client threads).
inline TEventSlot<std::uint16_t, const TIntradayBuffer&> OnQuoteArrived;
// Take one snapshot of these stocks (the alerts, the stream's subscription).
inline TEventSlot<const TWordList&> OnFetchSnapshot;
// A source joined or left the fetcher list; the sender is the symbol list that changed.
inline TEventSlot<const void*> OnFetchListChanged;
// An operator started or stopped; the sender is the operator (or its thread).
inline TEventSlot<const void*> OnOperatorStateChanged;
// An operator's state changed what the explorer's quick-action bar offers; the sender is the
// operator (or its thread).
inline TEventSlot<const void*> OnUpdateExplorerMenu;

}  // namespace quorin
