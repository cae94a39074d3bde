/*
 * Moves the drawing style between the palette's controls, DefaultDrawing and the working font
 * DrawFont. ApplyDrawStyle carries the controls into the shared style and then calls
 * OnApplyDrawingStyle; DrawStyleOf goes the other way and fills the controls from a stored
 * drawing. InitDrawFont reads DefaultDrawing.FontText, so stored settings must be loaded before it
 * to have an effect. The small helpers build the font-size list and choose which picker item to
 * show.
 */
#include "charting/drawtool.h"

#include <algorithm>

#include "market_data/settings.h"

namespace quorin {

TFont DrawFont;
std::function<void(const TDrawing&)> OnSelectDrawingStyle;
std::function<void()> OnApplyDrawingStyle;

// The position in the list is the stored style number, so the order must not change.
const std::array<const char*, BrushStyleCount> BrushStyleNames{
    "Solid", "Clear", "Horizontal", "Vertical", "Diagonal Right", "Diagonal Left", "Cross", "DiagCross"};
const std::array<const char*, PenStyleCount> PenStyleNames{"Solid", "Dash", "Dot", "DashDot", "DashDotDot", "Clear"};
const std::array<TColor, PaletteColorCount> PaletteColors{
    0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xBFD7BF, 0x000000, 0x00007F, 0x007F00, 0x7F0000, 0xEFBF9F,
    0xBFBFBF, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0xEFF7FF, 0x7F7F7F, 0x007F7F, 0x7F7F00, 0x7F007F, 0x9F9F9F};
const std::array<int, 16> TrueTypeFontSizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

int SelectBrushStyleItem(int current, int style) { return style >= 0 && style < BrushStyleCount ? style : current; }

int SelectPenStyleItem(int current, int style) {
  if (style == PenStyleCount) return -1;
  return style >= 0 && style < PenStyleCount ? style : current;
}

bool PenStyleShown(int penWidthIndex) { return penWidthIndex == 0; }

// Entries that are not numbers are passed over. Putting 12 into 8, 10, 14 places it before the 14;
// putting in 10 changes nothing. The return straight after the insert is needed because inserting
// invalidates the iterator.
void InsertFontSize(std::vector<std::string>& list, int size) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    int existing = 0;
    bool number = TryStrToInt(*it, existing);
    if (number && existing == size) return;
    if (number && existing > size) {
      list.insert(it, IntToStr(size));
      return;
    }
  }
  list.push_back(IntToStr(size));
}

std::vector<std::string> FontSizeItems(bool scalable, const std::vector<int>& enumeratedSizes) {
  std::vector<std::string> list;
  if (scalable) {
    for (int s : TrueTypeFontSizes) list.push_back(IntToStr(s));
    return list;
  }
  for (int s : enumeratedSizes) InsertFontSize(list, s);
  return list;
}

namespace {
bool ProgramIsReady() { return SettingsHooks.ProgramReady && SettingsHooks.ProgramReady(); }
}  // namespace

bool ApplyDrawStyle(const TDrawStyleControls& c) {
  if (!ProgramIsReady()) return false;
  if (!c.FontName.empty()) DrawFont.Name = c.FontName;
  DefaultDrawing.Colour1 = c.Colour1;
  DefaultDrawing.Colour2 = c.Colour2;
  // The pickers hold -1 while nothing is selected; a style byte cannot say that, so the
  // style stays as it was rather than wrapping to 255.
  if (c.BrushStyle >= 0) DefaultDrawing.BrushStyle = static_cast<std::uint8_t>(c.BrushStyle);
  if (c.PenStyle >= 0) DefaultDrawing.PenStyle = static_cast<std::uint8_t>(c.PenStyle);
  // Item 0 stands for width 1, so the index is raised by one; -1 leaves the width alone.
  if (c.PenWidthIndex >= 0) DefaultDrawing.PenWidth = c.PenWidthIndex + 1;
  DrawFont.Color = c.FontColor;
  DrawFont.Size = StrToInt(c.FontSizeText);  // a size that is no number ends the change here
  DrawFont.Style = 0;
  if (c.Bold) DrawFont.Style |= fsBold;
  if (c.Italic) DrawFont.Style |= fsItalic;
  if (c.Strike) DrawFont.Style |= fsStrikeOut;
  if (c.Underline) DrawFont.Style |= fsUnderline;
  SaveSettings(false);
  DefaultDrawing.FontText = FontToString(DrawFont);
  if (OnApplyDrawingStyle) OnApplyDrawingStyle();
  return true;
}

bool DrawStyleOf(const TDrawing& d, const std::vector<std::string>& fontNames, TDrawStyleControls& controls) {
  // Works on a copy, so a font text that fails to parse leaves DrawFont as it was.
  TFont font = DrawFont;
  try {
    StringToFont(d.FontText, font);
  } catch (const EConvertError&) {
    return false;
  }
  DrawFont = font;
  TDrawStyleControls c = controls;
  c.Colour1 = d.Colour1;
  c.Colour2 = d.Colour2;
  c.BrushStyle = SelectBrushStyleItem(c.BrushStyle, d.BrushStyle);
  c.PenStyle = SelectPenStyleItem(c.PenStyle, d.PenStyle);
  // A width outside 1 to PenWidthCount has no item: 10 gives index 9, while 0 or 11 gives -1,
  // which ApplyDrawStyle later takes as no change.
  c.PenWidthIndex = d.PenWidth >= 1 && d.PenWidth <= PenWidthCount ? d.PenWidth - 1 : -1;
  c.FontColor = font.Color;
  auto it = std::find(fontNames.begin(), fontNames.end(), font.Name);
  // The controls get an empty name for a font missing from the list, although DrawFont has already
  // taken it.
  c.FontName = it == fontNames.end() ? std::string() : font.Name;
  c.FontSizeText = IntToStr(font.Size);
  c.Bold = (font.Style & fsBold) != 0;
  c.Italic = (font.Style & fsItalic) != 0;
  c.Strike = (font.Style & fsStrikeOut) != 0;
  c.Underline = (font.Style & fsUnderline) != 0;
  controls = c;
  SaveSettings(false);
  return true;
}

void InitDrawFont() {
  DrawFont = TFont{};
  if (DefaultDrawing.FontText.empty()) DefaultDrawing.FontText = FontToString(DrawFont);
  // Reading into a copy keeps the default font when the stored text does not parse.
  TFont font = DrawFont;
  try {
    StringToFont(DefaultDrawing.FontText, font);
    DrawFont = font;
  } catch (const EConvertError&) {
  }
}

}  // namespace quorin
