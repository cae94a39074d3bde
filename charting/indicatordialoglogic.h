// The indicator dialog without its widgets: what its parameter controls hold, how a parameter
// block is shown in them and read back, which lists show which indicators, and the named
// indicator sets of the Chart folder. The form Tindicators mirrors TIndicatorControls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charting/chartstate.h"
#include "market_data/croutines.h"
#include "market_data/indicatorparams.h"

namespace quorin {

constexpr TColor IndicatorSilver = 0xC0C0C0;
constexpr TColor IndicatorWhite = 0xFFFFFF;
constexpr TColor IndicatorBlack = 0x000000;

// The parameter controls as texts, choices and swatch colours, with their enabled state.
struct TIndicatorControls {
  std::string average, uline, lline, data, iav1, iav2, axisgroup, uband, lband;
  int MA = 0;        // 0 none, 1 SMA, 2 EMA
  int drawtype = 0;  // 0 line, 1 thick line, 2 bars
  bool iavt1 = false, iavt2 = false;
  bool alert = false, sbands = false;
  TColor AlertColor = IndicatorSilver, Color1 = IndicatorSilver, Color2 = IndicatorSilver;
  TColor BandsColor = 0;

  bool drawtypeEnabled = false, averageEnabled = false, constantsEnabled = false;
  bool axisgroupEnabled = false, alertEnabled = false, linesEnabled = false;
  bool bandsEnabled = false, bandEditsEnabled = false;
  bool swatchesEnabled = false, applyEnabled = false, removeEnabled = false, defaultEnabled = false;
  // Edit backgrounds per control group, and the Apply button's text colour.
  TColor averageBack = IndicatorSilver, constantsBack = IndicatorSilver, linesBack = IndicatorSilver;
  TColor axisgroupBack = IndicatorSilver, bandsBack = IndicatorSilver, cbandsBack = IndicatorSilver;
  TColor applyText = IndicatorSilver;
};

// Clears every control, then enables the groups the kind's parameter flags name (kind -1 or
// off: all disabled).
void EnableControls(TIndicatorControls& c, bool on, int kind = -1);
// The block into the controls; a block not configured shows only "0" in average.
void ShowParamsInControls(TIndicatorControls& c, const TIndicatorParams& block);
// A new block from the controls (empty numeric edits are set to "0" first, as the dialog does).
TIndicatorParams ParamsFromControls(TIndicatorControls& c);
// uline/lline follow alert; the band controls follow sbands.
void AlertClick(TIndicatorControls& c);
void SbandsClick(TIndicatorControls& c);

// ---- the three lists ----
struct TIndicatorListItem {
  std::string Text;
  int Value = -1;  // "All Indicators": the kind; "Chart Indicators": the group slot
};
using TIndicatorLists = std::array<std::vector<TIndicatorListItem>, 3>;
// " (Simple MA: n)", " (Extended MA: n)" or "" for a period of 0.
std::string GroupListSuffix(const TIndicatorParams& p);
// Every listed kind 0..33 in its list.
TIndicatorLists DefaultIndicatorLists();
// The used groups of a chart; selList/selPos receive the item of group selectGroup (-1, -1
// when it is not listed).
TIndicatorLists ChartIndicatorLists(const tgroups& g, int selectGroup, int& selList, int& selPos);

// ---- applying ----
// The block replaces the group's block and the group is re-created. False (nothing changed)
// for a slot outside 0..20 or a group not in use.
bool ApplyParamsToGroup(TChartWindowState& w, int slot, const TIndicatorParams& block);
// The block becomes the kind's default and the table is written to path. False for a kind
// outside 0..33.
bool ApplyParamsAsDefault(int kind, const TIndicatorParams& block, const std::string& path);

// ---- named indicator sets: Chart/index.list names Chart/<i>.gfx ----
// Position of name in the list; -1.
int IndicatorSetPosition(const TStringList& names, const std::string& name);
// Deletes set i and renumbers the later files down; the list is saved. False for i outside.
bool RemoveIndicatorSet(TStringList& names, int i);
// Exchanges set i with set 0 in the list and in the files; the list is saved.
bool MakeIndicatorSetDefault(TStringList& names, int i);

}  // namespace quorin
