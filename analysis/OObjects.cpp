// The lists are templates and live in the header; this unit makes sure the header stands alone
// and instantiates the lists once over a plain item type.
#include "analysis/OObjects.h"

namespace quorin {

template class TOCollection<int>;
template class TNoOwnerCollection<int>;

}  // namespace quorin
