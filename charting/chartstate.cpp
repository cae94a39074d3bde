/*
 * Sets up the state of a chart window and keeps its small values consistent. The constructor
 * allocates the panes and arrays; the timeframe, the header text of a set file and the scroll bar
 * are then changed through functions that clamp or reject what they are given.
 */
#include "charting/chartstate.h"

#include <algorithm>

#include "market_data/_consts.h"
#include "market_data/croutines.h"

namespace quorin {

void tgroups::SetTimeframe(int t, int n) {
  // Clamping comes before the cast: -5 would otherwise wrap to 65531. The texts are built from the
  // clamped values.
  multiplier = static_cast<std::uint16_t>(std::clamp(n, 1, MaxMultiplier));
  timeframe = static_cast<std::uint16_t>(std::clamp(t, 0, TimeframeCount - 1));
  pointtext = TimeframeText(timeframe, multiplier);
  timeframetext = TimeframeText(timeframe, 1);
}

std::string GroupsHeaderText(const tgroups& g) {
  return IntToStr(g.timeframe) + "|" + IntToStr(g.multiplier) + "|" + (g.logaxis ? "-1" : "0") + "|" +
         IntToStr(g.relativestock);
}

namespace {

// Empty parts are kept, so "a||b" gives three and an empty text gives one. The parts are views and
// must not outlive the text.
std::vector<std::string_view> SplitBars(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

// A boolean as the set files write it: "0" false, any other whole number true; also the words.
bool TryTextToBool(std::string_view text, bool& value) {
  std::string t = UpperCase(Trim(text));
  if (t == "TRUE") return value = true, true;
  if (t == "FALSE") return value = false, true;
  int n = 0;
  if (!TryStrToInt(t, n)) return false;
  value = n != 0;
  return true;
}

}  // namespace

bool ReadGroupsHeaderText(tgroups& g, std::string_view text) {
  auto parts = SplitBars(text);
  if (parts.size() != 4) return false;
  int timeframe = 0, multiplier = 0, relative = 0;
  bool log = false;
  // The parts are read into locals first, so a bad field leaves the groups unchanged.
  if (!TryStrToInt(parts[0], timeframe) || !TryStrToInt(parts[1], multiplier) || !TryTextToBool(parts[2], log) ||
      !TryStrToInt(parts[3], relative))
    return false;
  // A set file is outside input: a timeframe that names none would index past the tables.
  if (timeframe < 0 || timeframe >= TimeframeCount) return false;
  g.SetTimeframe(timeframe, multiplier);
  g.logaxis = log ? 1 : 0;
  // "9|0|-1|-7" gives timeframe 9, multiplier 1, a logarithmic axis and relative stock -1.
  g.relativestock = relative < -1 ? -1 : relative;
  return true;
}

// A minimum above Max is cut to Max, so the order of calls matters: to go from 0..10 to 20..30,
// call SetMax(30) first, and to go back down, SetMin(0) first.
void TScrollBarState::SetMin(int v) {
  Min = std::min(v, Max);
  Position = std::clamp(Position, Min, Max);
}

void TScrollBarState::SetMax(int v) {
  Max = std::max(v, Min);
  Position = std::clamp(Position, Min, Max);
}

void TScrollBarState::SetPosition(int v) { Position = std::clamp(v, Min, Max); }

TChartWindowState::TChartWindowState() {
  for (int i = 0; i < ChartPaneCount; ++i) {
    panes[static_cast<std::size_t>(i)] = std::make_unique<TChart>();
    panenames[static_cast<std::size_t>(i)] = "osc_" + IntToStr(i + 1);
  }
  AllocOHLCData(stored, true);
  AllocOHLCData(displayed, true);
  stored.BarMap.assign(OHLCPoints, 0);
  adapttimeout.assign(OHLCPoints, 0.0f);
  for (auto& a : scratch) a.assign(OHLCPoints, 0.0f);
  // Each group carries its own slot number, as code that holds just the group cannot see its
  // index.
  for (int i = 0; i < GroupSlots; ++i) groups.groups[static_cast<std::size_t>(i)].slot = i;
  // The numbers already have these defaults; the call is needed to fill the two texts.
  groups.SetTimeframe(9, 1);
}

// Numbers start at 1, as Pane expects. A null pane matches none and gives -1, which covers groups
// without a pane.
int TChartWindowState::PaneNumber(const TChart* pane) const {
  for (int i = 0; i < ChartPaneCount; ++i)
    if (panes[static_cast<std::size_t>(i)].get() == pane) return i + 1;
  return -1;
}

}  // namespace quorin
