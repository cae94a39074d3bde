/*
 * Asks for a source's table window, passing the current stock along.
 */
#include "market_data/setdataevents.h"

#include "market_data/sourceevents.h"

namespace quorin {

void RaiseShowSourceTable(const TSourceAddress& address) {
  OnShowSource.Raise(address, smTable, 1, CurrentStockData);
}

}  // namespace quorin
