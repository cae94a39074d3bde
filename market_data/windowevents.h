// Window-to-window events of the program that the logic layers raise: the main window's
// menus and tool-window checks follow them. The sender is the window concerned (or none).
#pragma once

#include "platform/events.h"

namespace quorin {

// Chart or table windows were opened, hidden or closed.
inline TEventSlot<const void*> OnWindowsChanged;
// A drawing was placed or drawing mode was left: the drawing actions lose their checks.
inline TEventSlot<const void*> OnUncheckDrawingActions;
// A tool window was shown or hidden.
inline TEventSlot<const void*> OnWindowVisibilityChanged;

}  // namespace quorin
