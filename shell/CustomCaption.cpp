/*
 * Stores a window's place as text, reads it back, and works out caption button positions from
 * plain numbers. Writer and reader share one three-field format and must change together. The
 * layout keeps no state between calls.
 */
#include "shell/CustomCaption.h"

namespace quorin {

std::string WindowPlaceText(const TWindowPlace& place) {
  return RectToString(BoundsToRect(place.Bounds)) + ";" + (place.RolledUp ? "1" : "0") + ";" +
         (place.Visible ? "1" : "0");
}

namespace {
bool NonZeroNumber(std::string_view text) {
  double v = 0;
  return TryStrToFloat(Trim(text), v) && v != 0;
}
}  // namespace

bool ParseWindowPlace(std::string_view text, TWindowPlace& place) {
  TStringList fields = SplitString(text, ";");
  if (fields.size() != 3) return false;
  TRect r;
  try {
    r = StringToRect(fields[0]);
  } catch (const EConvertError&) {
    return false;
  }
  TWindowPlace p;
  RectToBounds(p.Bounds, r);
  if (p.Bounds.width < 0) p.Bounds.width = 0;
  if (p.Bounds.height < 0) p.Bounds.height = 0;
  p.RolledUp = NonZeroNumber(fields[1]);
  p.Visible = NonZeroNumber(fields[2]);
  place = p;
  return true;
}

TCaptionButtonLayout LayoutCaptionButtons(int barWidth, int secondCaptionRight, const TCaptionButtonsShown& shown) {
  TCaptionButtonLayout l;
  int x = barWidth - 3;
  if (shown.Close) l.Close = x = x - 17;
  if (shown.Maximize) l.Maximize = x = x - 19;
  if (shown.Minimize) l.Minimize = x = x - 19;
  if (shown.Roll) l.Roll = x = x - 19;
  l.LeftmostRight = x;
  // Function buttons run from the left and are dropped once they would overlap the right-hand
  // group. With bar width 200, caption right 100 and close, maximize and roll shown, LeftmostRight
  // is 142: button 0 fits at 113, but button 1 at 135 would end at 151 and stays -1.
  int position = secondCaptionRight + 10;
  for (int i = 0; i < 5; ++i) {
    if (!shown.Function[i]) continue;
    int left = position + 3;
    position += i == 0 ? 22 : 19;
    if (left + 16 <= l.LeftmostRight) l.Function[i] = left;
  }
  return l;
}

}  // namespace quorin
