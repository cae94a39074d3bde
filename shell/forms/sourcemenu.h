// What the shell's source windows share: the one quick-action object behind every source popup
// menu, the popup built from its items, the drag format of a source, and the pictures the
// windows draw themselves (source-kind glyphs, caption-bar buttons and backgrounds), so that
// no window depends on a stored picture file.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "market_data/sources.h"

class QMenu;

class QWidget;

namespace quorin {

class TQuickActions;

// The quick actions every popup uses (created by CreateExplorerWindows); nullptr before that.
TQuickActions* SharedQuickActions();
void SetSharedQuickActions(TQuickActions* actions);

// Empties the menu and fills it with the source menu of address (BuildSourcePopupMenu); each
// item runs its quick action on the actions' current source. Nothing without quick actions.
void FillSourcePopupMenu(QMenu* menu, const TSourceAddress& address, bool fromItem);

// A source dragged between explorers, tables and charts: its address bytes under this format;
// the stocks dragged along are in SharedSources.DragList.
inline constexpr const char* SourceDragMime = "application/x-quorin-source";

// The glyph of a source kind's image number.
QIcon SourceKindIcon(int image);
// Caption-bar button pictures by the button-image index: 0 close, 1 maximize, 2 minimize,
// 3 and 4 stay-on-top (on, off), 5 save, 6 add, 7 remove, 8 chart, 9 table, 10 restore,
// 11 roll up, 12 roll down.
QIcon CaptionGlyph(int index);
// The quick-action bar's pictures: a start action's triangle, a stop action's square.
QIcon QuickActionGlyph(bool stop);
// Caption backgrounds: the blue panel, the grey one and the green one of an active table.
enum class TCaptionPicture { Blue, Gray, Green };
QPixmap CaptionBackground(TCaptionPicture picture);

// Moves a tool window that has no stored place to a first place of its own: below the main
// window's title and menu, cascaded by slot so that windows opened one after another do not
// hide each other, and kept on the screen. Without a shown main window it stays where it is.
void PlaceToolWindowFirstTime(QWidget* window, int slot);

}  // namespace quorin
