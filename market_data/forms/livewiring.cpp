#include "market_data/forms/livewiring.h"

namespace quorin {

void InstallLiveQuoteWiring() {}

}  // namespace quorin
