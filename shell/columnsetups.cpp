/*
 * Keeps a table's columns as a packed list of kinds ending at Last, converts it to and from a line
 * of text, and maintains the file of named setups. The editing functions rely on positions 0 to
 * Last holding different kinds without a gap; reading a line establishes this, and removing,
 * appending and moving preserve it. The file functions load through LoadColumnSetupLines, so they
 * work on at least one line. The selection box gets its ticks from a setup and hands them back as
 * removals and appends.
 */
#include "shell/columnsetups.h"

#include <algorithm>
#include <cstring>

namespace quorin {

void ClearColumnSetup(TColumnSetup& setup) {
  std::memset(&setup, 0, sizeof setup);
  // Zero is a valid kind, so the zeroed array has to be overwritten with -1 to count as empty.
  std::fill(std::begin(setup.Kinds), std::end(setup.Kinds), std::int8_t{-1});
  setup.Last = -1;
}

TColumnSetup DefaultColumnSetup() {
  TColumnSetup s;
  ClearColumnSetup(s);
  s.Kinds[0] = 0;
  s.Last = 0;
  return s;
}

std::string ColumnSetupToText(const TColumnSetup& setup, std::string_view name) {
  std::string text = Field(FieldValue(name));
  text += Field(IntToStr(setup.RowNumbers));
  text += Field(IntToStr(setup.Scheme));
  // Empty positions are written too, as -1, so each line has 3 + 38 = 41 fields whatever the
  // number of columns.
  for (std::int8_t k : setup.Kinds) text += Field(IntToStr(k));
  return text;
}

std::string ColumnSetupName(std::string_view text) { return FieldText(text, 0, true); }

void TextToColumnSetup(TColumnSetup& setup, std::string_view text) {
  ClearColumnSetup(setup);
  if (text.empty()) return;
  int rowNumbers = StrToInt(FieldText(text, 1));
  int scheme = StrToInt(FieldText(text, 2));
  setup.RowNumbers = rowNumbers != 0 ? 1 : 0;
  // The scheme indexes the colour tables of the table window.
  setup.Scheme = static_cast<std::uint16_t>(scheme >= 0 && scheme < ColorSchemeCount ? scheme : 0);
  // Positions up to Last index the column tables, so a hand-edited line must not leave a gap,
  // a kind outside the tables or a kind twice: such fields are dropped and the rest closed up.
  int next = 0;
  // i walks the fields while next advances only for an accepted kind. Fields 5, x, 5, 40, 7 give
  // kinds 5, 7 and Last 1: x is no number, the second 5 is a repeat and 40 is outside the tables.
  for (int i = 0; i < ColumnKindCount; ++i) {
    int kind = -1;
    if (!TryStrToInt(FieldText(text, 3 + i), kind)) continue;
    if (kind < 0 || kind >= ColumnKindCount || ColumnPosition(setup, kind) >= 0) continue;
    setup.Kinds[next] = static_cast<std::int8_t>(kind);
    // Last must grow with each kind, because ColumnPosition searches only up to Last and would
    // otherwise miss a repeat.
    setup.Last = static_cast<std::int8_t>(next);
    ++next;
  }
}

int ColumnPosition(const TColumnSetup& setup, int kind) {
  // The limit keeps the search inside Kinds even when Last is too large; with Last -1 the loop
  // does not run.
  int last = std::min<int>(setup.Last, ColumnKindCount - 1);
  for (int p = last; p >= 0; --p)
    if (setup.Kinds[p] == kind) return p;
  return -1;
}

bool RemoveColumnKind(TColumnSetup& setup, int kind) {
  int p = ColumnPosition(setup, kind);
  if (p < 0) return false;
  // Removing 4 from 3, 4, 7 first gives 3, 7, 7; the old last position is then emptied and Last
  // goes from 2 to 1.
  for (int i = p; i < setup.Last; ++i) setup.Kinds[i] = setup.Kinds[i + 1];
  setup.Kinds[setup.Last] = -1;
  --setup.Last;
  return true;
}

bool AppendColumnKind(TColumnSetup& setup, int kind) {
  if (kind < 0 || kind >= ColumnKindCount || ColumnPosition(setup, kind) >= 0) return false;
  // Last 37 means all 38 positions are taken, and the write at Last + 1 would leave the array.
  if (setup.Last >= ColumnKindCount - 1) return false;
  ++setup.Last;
  setup.Kinds[setup.Last] = static_cast<std::int8_t>(kind);
  return true;
}

bool MoveColumnKind(TColumnSetup& setup, int from, int to) {
  // In an empty setup Last is -1, so no position passes this test.
  if (from < 0 || from > setup.Last || to < 0 || to > setup.Last) return false;
  std::int8_t kind = setup.Kinds[from];
  // The ranges overlap, so the copy direction follows the move. With 1, 2, 3, 4, moving 0 to 2
  // gives 2, 3, 1, 4 and moving 3 to 1 gives 1, 4, 2, 3.
  if (from < to) std::copy(setup.Kinds + from + 1, setup.Kinds + to + 1, setup.Kinds + from);
  else std::copy_backward(setup.Kinds + to, setup.Kinds + from, setup.Kinds + from + 1);
  setup.Kinds[to] = kind;
  return true;
}

TStringList LoadColumnSetupLines(const std::string& path) {
  TStringList lines = LoadLines(path);
  if (lines.empty()) {
    lines.push_back(ColumnSetupToText(DefaultColumnSetup(), DefaultColumnSetupName));
    SaveLines(path, lines);
  }
  return lines;
}

TStringList ColumnSetupNames(const std::string& path) {
  TStringList names;
  for (const std::string& line : LoadColumnSetupLines(path)) names.push_back(ColumnSetupName(line));
  return names;
}

bool ReadColumnSetup(const std::string& path, int& index, TColumnSetup& setup, std::string& name,
                     std::string* error) {
  TStringList lines = LoadColumnSetupLines(path);
  // The upper limit is valid only because the loader returns at least one line. The limited index
  // goes back to the caller, so it matches the setup that was read.
  index = std::clamp(index, 0, static_cast<int>(lines.size()) - 1);
  const std::string& line = lines[static_cast<std::size_t>(index)];
  name = ColumnSetupName(line);
  try {
    TextToColumnSetup(setup, line);
    return true;
  } catch (const EConvertError& e) {
    // The failed read left the setup cleared; the default gives the table a column to show.
    setup = DefaultColumnSetup();
    if (error != nullptr) *error = path + ", line " + IntToStr(index + 1) + ": " + e.what();
    return false;
  }
}

int SaveColumnSetup(const std::string& path, int tag, std::string_view typedName, const TColumnSetup& setup) {
  if (typedName.empty()) return tag;
  TStringList lines = LoadColumnSetupLines(path);
  // A tag past the end, for instance after lines were deleted, is treated like -1 and leads to the
  // append.
  if (tag >= 0 && tag < static_cast<int>(lines.size())) {
    std::string stored = ColumnSetupName(lines[static_cast<std::size_t>(tag)]);
    SetFileLine(path, ColumnSetupToText(setup, stored), tag);
    return tag;
  }
  return AddFileLine(path, ColumnSetupToText(setup, typedName), false);
}

bool DeleteColumnSetup(const std::string& path, int index) {
  TStringList lines = LoadColumnSetupLines(path);
  if (lines.size() <= 1 || index < 0 || index >= static_cast<int>(lines.size())) return false;
  // Later setups move up one line, so a held index above the deleted one must drop by one to name
  // the same setup.
  lines.erase(lines.begin() + index);
  SaveLines(path, lines);
  return true;
}

int SetupIndexOfName(const TStringList& names, std::string_view typedName) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == typedName) return static_cast<int>(i);
  return -1;
}

std::pair<int, int> ColumnGroupKinds(int group) {
  // With first 0 and last -1, a loop from first to last does nothing.
  if (group < 0 || group >= ColumnGroupCount) return {0, -1};
  int first = group == 0 ? 0 : ColumnGroups[static_cast<std::size_t>(group - 1)].LastKind + 1;
  int last = std::min(ColumnGroups[static_cast<std::size_t>(group)].LastKind, ColumnKindCount - 1);
  return {first, last};
}

std::vector<TColumnChoice> ColumnGroupChoices(const TColumnSetup& setup, int group) {
  std::vector<TColumnChoice> choices;
  auto [first, last] = ColumnGroupKinds(group);
  for (int k = first; k <= last; ++k)
    choices.push_back({k, ColumnTitles[static_cast<std::size_t>(k)], ColumnPosition(setup, k) >= 0});
  return choices;
}

int ColumnsBoxLeft(int mouseX, int boxWidth, int screenWidth) {
  // At mouseX 900 with a box of 200 on a screen of 1000, the right edge would be 1110, so the box
  // opens at 690.
  return mouseX + 10 + boxWidth > screenWidth ? mouseX - boxWidth - 10 : mouseX + 10;
}

void ApplyColumnChoices(TColumnSetup& setup, const std::vector<TColumnChoice>& choices) {
  // Kinds that stay ticked keep their position, since the append refuses kinds already there.
  // Columns 1, 2, 3 with 2 unticked and 5 newly ticked become 1, 3, 5; kinds missing from choices
  // are not touched.
  for (const TColumnChoice& c : choices)
    if (!c.Ticked) RemoveColumnKind(setup, c.Kind);
  for (const TColumnChoice& c : choices)
    if (c.Ticked) AppendColumnKind(setup, c.Kind);
}

}  // namespace quorin
