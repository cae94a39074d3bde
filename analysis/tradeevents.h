// The change event through which an entered paper-trading order reaches the transaction
// operator. Start-up binds it to TTransactionOperator::OrderEntered.
#pragma once

#include <cstdint>

#include "platform/events.h"

namespace quorin {

// Stock, shares (negative = sell), limit price (0 = at market), stop price (0 = none).
inline TEventSlot<std::uint16_t, std::int32_t, double, double> OnOrderEntered;

}  // namespace quorin
