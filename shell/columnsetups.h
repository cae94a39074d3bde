// Table column setups: which of the 38 column kinds a table shows in which order, the
// row-number flag and the colour scheme, and the named setups of Configuration/columns.cfg
// (one setup a line, shared by every table window; the line number is the setup's index).
// The column-selection box's group lists and the tick rules are here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "market_data/_consts.h"
#include "market_data/croutines.h"

namespace quorin {

// A table window's column setup: 43 bytes.
#pragma pack(push, 1)
struct TColumnSetup {
  std::int8_t Kinds[ColumnKindCount];  // kind per position; -1 = empty
  std::uint8_t RowNumbers;             // 1 = show the row-number column
  std::uint8_t Pad;
  std::uint16_t Scheme;                // colour scheme 0..3
  std::int8_t Last;                    // highest position holding a kind, -1 when none
};
#pragma pack(pop)
static_assert(sizeof(TColumnSetup) == 43);
static_assert(offsetof(TColumnSetup, RowNumbers) == 38 && offsetof(TColumnSetup, Pad) == 39 &&
              offsetof(TColumnSetup, Scheme) == 40 && offsetof(TColumnSetup, Last) == 42);

constexpr int ColumnSetupFieldCount = 3 + ColumnKindCount;
constexpr int ColorSchemeCount = 4;
// The first line a missing or empty file gets.
constexpr const char* DefaultColumnSetupName = "Symbol";
constexpr const char* LastSetupDeleteText = "Can't delete the last column setup";

// Every kind -1, Last -1; RowNumbers, Scheme and the pad byte 0.
void ClearColumnSetup(TColumnSetup& setup);
// The line: name, row numbers, scheme, then the 38 kinds, each as one "&...$" field. "&" and
// "$" in the name become "+" and "S" so that they cannot shift the fields after it.
std::string ColumnSetupToText(const TColumnSetup& setup, std::string_view name);
// Reads a line. A kind field that is no number reads as -1; so do kinds outside 0..37 and a
// kind met a second time. The kinds are closed up in their order, so positions 0..Last always
// hold kinds. RowNumbers or Scheme that is no number throws EConvertError (the setup is
// cleared first); a scheme outside 0..3 reads as 0. An empty line gives a cleared setup.
void TextToColumnSetup(TColumnSetup& setup, std::string_view text);
// The name field of a line, as written.
std::string ColumnSetupName(std::string_view text);
// The highest position among 0..Last holding kind, -1 when none.
int ColumnPosition(const TColumnSetup& setup, int kind);
// The default setup: Symbol only, no row numbers, scheme 0.
TColumnSetup DefaultColumnSetup();

// Removes a kind; later positions move up one, Last decreases. False when it was not there.
bool RemoveColumnKind(TColumnSetup& setup, int kind);
// Appends a kind at Last + 1. False when it is there already, invalid, or the setup is full.
bool AppendColumnKind(TColumnSetup& setup, int kind);
// Moves the kind at position from to position to (a column dragged in the grid).
bool MoveColumnKind(TColumnSetup& setup, int from, int to);

// ---- Configuration/columns.cfg ----
// The lines of the file; a missing or empty file first gets the default setup as its line.
TStringList LoadColumnSetupLines(const std::string& path);
// The setup names in file order (after LoadColumnSetupLines' default rule).
TStringList ColumnSetupNames(const std::string& path);
// Index limited to 0..lines-1. Reads that line into setup and its name. A line whose row
// numbers or scheme is no number is reported (false, error set) and gives the default setup.
bool ReadColumnSetup(const std::string& path, int& index, TColumnSetup& setup, std::string& name,
                     std::string* error = nullptr);
// Save: tag >= 0 replaces that line under its stored name (a rename typed into the box counts
// only through Enter); tag -1 appends under typedName unless an identical line exists. Nothing
// (returns tag) for an empty typedName. Returns the index of the line written.
int SaveColumnSetup(const std::string& path, int tag, std::string_view typedName, const TColumnSetup& setup);
// Removes the line at index. False (nothing written) when the file holds one line only.
bool DeleteColumnSetup(const std::string& path, int index);
// Enter in the name box: the index of the typed name among the names, -1 when new.
int SetupIndexOfName(const TStringList& names, std::string_view typedName);

// ---- the column-selection box ----
// The kinds of a group: from the previous group's last kind + 1 (0 for the first) to its own.
// An empty range for a group outside 0..3.
std::pair<int, int> ColumnGroupKinds(int group);
struct TColumnChoice {
  int Kind = 0;
  std::string Caption;
  bool Ticked = false;
};
// The check list of a group for a setup.
std::vector<TColumnChoice> ColumnGroupChoices(const TColumnSetup& setup, int group);
// Where the box opens for a mouse press at mouseX: 10 pixels right of it, or, when it would
// pass the screen's right edge, 10 pixels left of it.
int ColumnsBoxLeft(int mouseX, int boxWidth, int screenWidth);
// Applies the box's ticks: unticked kinds leave the setup, then ticked kinds not in it are
// appended, in the list's order.
void ApplyColumnChoices(TColumnSetup& setup, const std::vector<TColumnChoice>& choices);

}  // namespace quorin
