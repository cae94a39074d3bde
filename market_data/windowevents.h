// The tool windows tell the main window when they are shown or hidden, so that its menu
// checks follow their visibility; the sender is the window.
#pragma once

#include "platform/events.h"

namespace quorin {

inline TEventSlot<const void*> OnWindowVisibilityChanged;

}  // namespace quorin
