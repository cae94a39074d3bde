/*
 * Turns a parameter block into the texts, choices and enabled states of a dialog and back, and
 * edits the list of named sets on disk. EnableControls starts from an emptied record, so it has to
 * come before ShowParamsInControls fills the block in; ParamsFromControls reads the same fields
 * back. The resulting block goes either to a group, which the engine then re-creates, or into the
 * table of defaults. The set functions keep list position and file number equal, so a change to
 * the list moves the files too.
 */
#include "charting/indicatordialoglogic.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "charting/indicatorengine.h"
#include "charting/indicatorsets.h"
#include "market_data/_consts.h"
#include "market_data/paths.h"

namespace quorin {

namespace {

int NumberOr0(const std::string& text) {
  int v = 0;
  return TryStrToInt(text, v) ? v : 0;
}
// An empty edit reads as "0" and shows it afterwards.
int NumberFilled(std::string& text) {
  if (text.empty()) text = "0";
  return NumberOr0(text);
}

}  // namespace

// The controls are rebuilt from a fresh record, so a text or choice that is not carried over falls
// back to its default. Apply and Remove cannot be switched on here: each stays enabled if it was
// enabled before and on is true.
void EnableControls(TIndicatorControls& c, bool on, int kind) {
  const TColor back = on ? IndicatorWhite : IndicatorSilver;
  const TColor swatch = on ? IndicatorBlack : IndicatorSilver;
  TIndicatorControls cleared;
  cleared.AlertColor = cleared.Color1 = cleared.Color2 = swatch;
  cleared.averageBack = cleared.constantsBack = cleared.linesBack = back;
  cleared.axisgroupBack = cleared.bandsBack = cleared.cbandsBack = back;
  cleared.applyText = back;
  cleared.applyEnabled = c.applyEnabled && on;
  cleared.removeEnabled = c.removeEnabled && on;
  c = cleared;
  c.swatchesEnabled = on;
  c.defaultEnabled = on;
  if (!on || kind < 0 || kind >= IndicatorKindCount) {
    if (on) return;
    c.applyEnabled = c.removeEnabled = false;
    return;
  }
  const std::uint8_t flags = IndicatorParamFlags[static_cast<std::size_t>(kind)];
  c.drawtypeEnabled = (flags & pfDrawType) != 0;
  c.averageEnabled = (flags & pfAverage) != 0;
  c.constantsEnabled = (flags & pfConstants) != 0;
  c.axisgroupEnabled = (flags & pfAxisGroup) != 0;
  c.alertEnabled = c.linesEnabled = (flags & pfLinesAndAlert) != 0;
  c.bandsEnabled = c.bandEditsEnabled = (flags & pfBands) != 0;
  // Disabled groups 2, 4 and 16 grey their edits; 8 and 32 keep them white.
  if (!c.averageEnabled) c.averageBack = IndicatorSilver;
  if (!c.constantsEnabled) c.constantsBack = IndicatorSilver;
  if (!c.linesEnabled) c.linesBack = IndicatorSilver;
}

void AlertClick(TIndicatorControls& c) { c.linesEnabled = c.alert; }

void SbandsClick(TIndicatorControls& c) {
  c.bandEditsEnabled = c.sbands;
  c.cbandsBack = c.sbands ? IndicatorWhite : IndicatorSilver;
}

void ShowParamsInControls(TIndicatorControls& c, const TIndicatorParams& b) {
  // A block that is not configured leaves the other controls as they are, which means cleared when
  // EnableControls has just run.
  if (!b.Configured) {
    c.average = "0";
    return;
  }
  c.average = IntToStr(b.AveragePeriod);
  c.uline = IntToStr(b.UpperLine);
  c.lline = IntToStr(b.LowerLine);
  c.MA = b.AverageType;
  c.iavt1 = b.InternalAverageType == 0;
  c.iavt2 = !c.iavt1;
  c.iav1 = IntToStr(b.Constant1);
  c.iav2 = IntToStr(b.Constant2);
  c.data = IntToStr(b.Datapoints);
  c.drawtype = b.DrawingType;
  c.axisgroup = IntToStr(b.AxisGroup);
  c.alert = b.AlertLines != 0;
  // AlertClick has to follow the assignment of alert, since it takes linesEnabled from it and so
  // replaces what EnableControls set from the kind's flags. SbandsClick below does the same for
  // bandEditsEnabled.
  AlertClick(c);
  c.AlertColor = b.AlertColor;
  c.Color1 = b.Color1;
  c.Color2 = b.Color2;
  c.sbands = b.ShowBands != 0;
  c.BandsColor = b.BandsColor;
  c.uband = IntToStr(b.UpperBand);
  c.lband = IntToStr(b.LowerBand);
  SbandsClick(c);
}

TIndicatorParams ParamsFromControls(TIndicatorControls& c) {
  TIndicatorParams b = ClearedIndicatorParams();
  b.AveragePeriod = NumberOr0(c.average);
  // The two lines are taken as a pair: with one edit empty, both keep the value of a cleared
  // block.
  if (!c.uline.empty() && !c.lline.empty()) {
    b.UpperLine = NumberOr0(c.uline);
    b.LowerLine = NumberOr0(c.lline);
  }
  b.AlertLines = c.alert ? 1 : 0;
  // Only the three choices of the box can be stored.
  b.AverageType = c.MA >= 0 && c.MA <= 2 ? c.MA : 0;
  // Without an average the period is dropped, so that GroupListSuffix adds nothing; with one it is
  // at least 1. MA 0 with "14" stores 0, MA 1 with an empty edit reads 0 and stores 1, MA 2 with
  // "20" stores 20.
  if (b.AverageType == 0)
    b.AveragePeriod = 0;
  else if (b.AveragePeriod < 1)
    b.AveragePeriod = 1;
  b.InternalAverageType = c.iavt2 ? 1 : 0;
  b.Constant1 = NumberFilled(c.iav1);
  b.Constant2 = NumberFilled(c.iav2);
  b.Datapoints = NumberFilled(c.data);
  b.DrawingType = c.drawtype >= 0 && c.drawtype <= 2 ? c.drawtype : 0;
  b.AxisGroup = NumberOr0(c.axisgroup);
  b.AlertColor = c.AlertColor;
  b.Color1 = c.Color1;
  b.Color2 = c.Color2;
  b.ShowBands = c.sbands ? 1 : 0;
  b.BandsColor = c.BandsColor;
  b.UpperBand = NumberFilled(c.uband);
  b.LowerBand = NumberFilled(c.lband);
  b.Configured = 1;
  return b;
}

std::string GroupListSuffix(const TIndicatorParams& p) {
  if (p.AveragePeriod == 0) return "";
  return (p.AverageType == 1 ? " (Simple MA: " : " (Extended MA: ") + IntToStr(p.AveragePeriod) + ")";
}

TIndicatorLists DefaultIndicatorLists() {
  TIndicatorLists lists;
  for (int k = 0; k < IndicatorKindCount; ++k) {
    const TIndicatorList l = IndicatorListOf(k);
    if (l == TIndicatorList::None) continue;
    lists[static_cast<std::size_t>(l)].push_back({IndicatorDisplayName(k), k});
  }
  return lists;
}

TIndicatorLists ChartIndicatorLists(const tgroups& g, int selectGroup, int& selList, int& selPos) {
  TIndicatorLists lists;
  selList = selPos = -1;
  for (int s = 0; s < GroupSlots; ++s) {
    const _group& grp = g.groups[static_cast<std::size_t>(s)];
    if (!grp.used) continue;
    const TIndicatorList l = IndicatorListOf(grp.kind);
    if (l == TIndicatorList::None) continue;
    auto& list = lists[static_cast<std::size_t>(l)];
    list.push_back({IndicatorDisplayName(grp.kind) + GroupListSuffix(grp.parameters), s});
    if (s == selectGroup) {
      selList = static_cast<int>(l);
      selPos = static_cast<int>(list.size()) - 1;
    }
  }
  return lists;
}

bool ApplyParamsToGroup(TChartWindowState& w, int slot, const TIndicatorParams& block) {
  if (slot < 0 || slot >= GroupSlots) return false;
  _group& g = w.groups.groups[static_cast<std::size_t>(slot)];
  if (!g.used) return false;
  const TSourceAddress source = g.parameters.Source;  // the block's source is not edited here
  g.parameters = block;
  g.parameters.Source = source;
  // RecreateGroup uses the first free slot, which can be lower than this one: with slot 0 free, a
  // group edited in slot 2 ends up in 0. A slot number held by the caller may then no longer name
  // this group.
  RecreateGroup(w, slot);
  return true;
}

bool ApplyParamsAsDefault(int kind, const TIndicatorParams& block, const std::string& path) {
  if (kind < 0 || kind >= IndicatorParamKinds) return false;
  IndicatorDefaults[static_cast<std::size_t>(kind)] = block;
  SaveIndicatorSettings(path);
  return true;
}

int IndicatorSetPosition(const TStringList& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

bool RemoveIndicatorSet(TStringList& names, int i) {
  const int count = static_cast<int>(names.size());
  if (i < 0 || i >= count) return false;
  std::error_code ec;
  std::filesystem::remove(IndicatorSetFile(i), ec);
  // Rising order frees each target before it is needed: with sets 0 to 3 and i = 1, file 1 is
  // deleted, then 2 becomes 1 and 3 becomes 2. A set without a file has none under its new number
  // either.
  for (int k = i + 1; k < count; ++k) {
    if (std::filesystem::exists(IndicatorSetFile(k), ec))
      std::filesystem::rename(IndicatorSetFile(k), IndicatorSetFile(k - 1), ec);
  }
  names.erase(names.begin() + i);
  SaveLines(Paths.ChartIndex, names);
  return true;
}

bool MakeIndicatorSetDefault(TStringList& names, int i) {
  const int count = static_cast<int>(names.size());
  if (i <= 0 || i >= count) return i == 0;
  std::swap(names[0], names[static_cast<std::size_t>(i)]);
  const std::string a = IndicatorSetFile(i), z = IndicatorSetFile(0);
  const std::string temp = Paths.Chart + IntToStr(i) + ".gf_";
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove(temp, ec);
  // Which files exist is noted before the first rename, since the renames change the answer. The
  // temporary name keeps one file out of the way of the other; if just one of them exists, it
  // simply changes its number.
  const bool hasA = fs::exists(a, ec), hasZ = fs::exists(z, ec);
  if (hasA) fs::rename(a, temp, ec);
  if (hasZ) fs::rename(z, a, ec);
  if (hasA) fs::rename(temp, z, ec);
  SaveLines(Paths.ChartIndex, names);
  return true;
}

}  // namespace quorin
