// The indices panel's data: which market indexes it shows (Configuration/indices.cfg, the
// index numbers one a line), the menu captions, the tiles' values and their arrangement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/datatypes.h"

namespace quorin {

// The number of tiles: one per index symbol, bounded by the names so that every tile has one.
int IndexTileCount();
// The name of tile i ("" past the names).
std::string IndexTileName(int index);

// Reads indices.cfg (the number list). Numbers outside 0..tileCount-1 and repeats are left
// out. A file that does not read as a number list is reported (false, error set) and gives
// an empty list. An empty result then shows index 0, which is added and written to the file.
bool LoadVisibleIndices(const std::string& path, int tileCount, TWordList& visible, std::string* error = nullptr);
void SaveVisibleIndices(const std::string& path, const TWordList& visible);

// The menu caption of an index: every "&" doubled, so that it shows as written.
std::string IndexMenuCaption(std::string_view name);

// Toggles an index: false (nothing changed) when it is the only visible one, since one index
// always stays. Otherwise removes or adds it and returns true.
bool ToggleVisibleIndex(TWordList& visible, int index);

// The left edges of the tiles: visible tiles side by side in index order, each overlapping the
// one before by a pixel so that neighbours share a border. Hidden tiles get -1.
std::vector<int> ArrangeTileLefts(const std::vector<int>& widths, const std::vector<bool>& visible);

// The tile values as currency (value x 10,000): the close of the newest bar of the index's
// stock, and the index's change. 0 where the lists, the database or the stock are missing, or
// the value is no finite amount.
std::int64_t IndexLastScaled(int index);
std::int64_t IndexChangeScaled(int index);

}  // namespace quorin
