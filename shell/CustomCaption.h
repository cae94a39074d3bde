// The caption bar's stored place of a window (its WindowText) and the layout of its buttons,
// apart from the widget itself so that both can be checked without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "market_data/croutines.h"

namespace quorin {

struct TWindowPlace {
  TBounds Bounds;           // left, top, width, height of the unrolled window
  bool RolledUp = false;
  bool Visible = false;
};

// The rectangle text of (left, top, left + width, top + height), ";", "1"/"0" rolled up, ";",
// "1"/"0" visible.
std::string WindowPlaceText(const TWindowPlace& place);
// A text with exactly three ";" fields whose rectangle reads; false (place unchanged) for any
// other text. Rolled up is "a non-zero number" in the second field; visible a non-zero number
// in the third. Negative width or height read from the rectangle become 0.
bool ParseWindowPlace(std::string_view text, TWindowPlace& place);

// The right-hand buttons, laid out from the right end: the left of each shown one, close
// first. Widths: close 16 at -17, maximize 17 and minimize, roll 16 each at -19 from the last.
struct TCaptionButtonLayout {
  int Close = -1, Maximize = -1, Minimize = -1, Roll = -1;  // -1 = hidden
  int LeftmostRight = 0;  // left of the leftmost right-hand button shown (bar width - 3 when none)
  // Function buttons save, add, remove, chart, table: left or -1 when hidden.
  int Function[5] = {-1, -1, -1, -1, -1};
};
struct TCaptionButtonsShown {
  bool Close = true, Maximize = true, Minimize = false, Roll = true;
  bool Function[5] = {false, false, false, false, false};
};
// secondCaptionRight: left + width of the second caption.
TCaptionButtonLayout LayoutCaptionButtons(int barWidth, int secondCaptionRight, const TCaptionButtonsShown& shown);

}  // namespace quorin
