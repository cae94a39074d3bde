// The drawing-style palette's logic: its picker vocabularies, the font-size list, and the two
// directions between the palette's controls and the current style (DefaultDrawing and the
// working label font DrawFont). The window only mirrors TDrawStyleControls.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "charting/drawings.h"
#include "market_data/croutines.h"

namespace quorin {

// The working label font; DefaultDrawing.FontText is its text form after every change.
extern TFont DrawFont;
// Installed by the palette: shows a stored drawing's style (a chart window calls it when the
// user selects a drawing).
extern std::function<void(const TDrawing&)> OnSelectDrawingStyle;
// Installed by a chart window: rewrites its selected drawing with the palette's style.
extern std::function<void()> OnApplyDrawingStyle;

constexpr int BrushStyleCount = 8;
constexpr int PenStyleCount = 6;
constexpr int PenWidthCount = 10;
constexpr int PaletteColorCount = 20;
extern const std::array<const char*, BrushStyleCount> BrushStyleNames;
extern const std::array<const char*, PenStyleCount> PenStyleNames;
// The colour buttons' drop-down palette (4 x 5), row by row.
extern const std::array<TColor, PaletteColorCount> PaletteColors;
// The sizes a scalable font offers.
extern const std::array<int, 16> TrueTypeFontSizes;

// What the palette's controls show.
struct TDrawStyleControls {
  TColor Colour1 = 0;     // colorbox1, the pen
  TColor Colour2 = 0;     // colorbox2, the brush
  int BrushStyle = 0;     // brushstyle's item index, -1 none
  int PenStyle = 0;       // penstyle's item index, -1 none
  int PenWidthIndex = 0;  // penwidth's item index: width - 1
  TColor FontColor = 0;
  std::string FontName;   // fontname's selected item; "" when none is selected
  std::string FontSizeText;  // fontsize's edit text
  bool Bold = false, Italic = false, Strike = false, Underline = false;
  bool operator==(const TDrawStyleControls&) const = default;
};

// The item a brush-style picker shows after selecting style: the style for 0..7, else current.
int SelectBrushStyleItem(int current, int style);
// The same for the pen-style picker: 0..6 (6 has no item and leaves none selected, -1).
int SelectPenStyleItem(int current, int style);
// The pen-style picker is offered only for one-pixel pens (dashes need them).
bool PenStyleShown(int penWidthIndex);

// The size list of a font: a scalable font gives the 16 fixed sizes; otherwise each size
// enumerated joins the list in ascending order, once.
std::vector<std::string> FontSizeItems(bool scalable, const std::vector<int>& enumeratedSizes);
// Inserts one size into an ascending list of sizes unless it is there already.
void InsertFontSize(std::vector<std::string>& list, int size);

// The style change the user makes on the palette. Does nothing (false) unless the program is
// ready. DrawFont's name follows controls.FontName when one is selected. The colours and
// styles go to DefaultDrawing and the font colour to DrawFont; then the size: when its text is
// no whole number, EConvertError is thrown and nothing further changes. Then the styles,
// SaveSettings(false), DefaultDrawing.FontText, and OnApplyDrawingStyle when set.
bool ApplyDrawStyle(const TDrawStyleControls& controls);
// Showing a stored drawing's style: DrawFont takes the drawing's font and the controls are
// filled from the drawing; fontNames is the font list (FontName "" when the font is absent).
// False, with DrawFont and controls untouched, when the drawing's font text does not parse.
// Neither DefaultDrawing nor the drawing changes.
bool DrawStyleOf(const TDrawing& drawing, const std::vector<std::string>& fontNames, TDrawStyleControls& controls);
// At the palette's creation: DrawFont starts as the default font; an empty FontText becomes
// that font's text, then DrawFont reads FontText (a text that does not parse is ignored).
void InitDrawFont();

}  // namespace quorin
