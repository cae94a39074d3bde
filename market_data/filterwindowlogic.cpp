/*
 * Keeps the state behind the window for one database filter: the node shown, its selection in
 * memory, the tree marks and the captions. Showing a filter or toggling an entry leads to
 * ShowSelection, which turns the two lists into marks, writes the settings file and has
 * RefreshFilterStatus read it back. ShownFilter decides which file that is, so it must be assigned
 * before a load or a save. Notify then lets the window redraw.
 */
#include "market_data/filterwindowlogic.h"

#include "market_data/SourceProvider.h"
#include "market_data/_setdataoperator.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/setdataevents.h"
#include "market_data/settings.h"

namespace quorin {

namespace {

// Valid industry codes run from 0 to one below this sum: sector sizes of 3, 0 and 2 would give 5,
// so codes 0 to 4.
int IndustryCodeCount() {
  int count = 0;
  for (std::uint16_t n : SectorIndustryCounts) count += n;
  return count;
}

TSourceAddress FilterNodeOf(const TSourceAddress& address) {
  TSourceAddress a = address;
  a.Depth = 2;  // a child of the filter names the filter itself
  return a;
}

}  // namespace

TFilterWindowLogic::TFilterWindowLogic() : settings_(std::make_unique<TFilterSelection>()) {
  ClearFilterSelection(*settings_);
  ShownFilter = FiltersRoot();
  ClearSource(HoverSource);
  HoverSource.Scope = ssBuiltIn;
}

TFilterWindowLogic::~TFilterWindowLogic() {
  // Without InstallHooks the hooks may belong to someone else and stay as they are. Otherwise they
  // hold this pointer and must be emptied before the object goes.
  if (!installed_) return;
  SetDataHooks.FilterWindowSetFilter = nullptr;
  SetDataHooks.FilterWindowSourceRenamed = nullptr;
  SetDataHooks.FilterWindowSourceDeleted = nullptr;
  FilterHooks.WindowShowsFilter = nullptr;
  FilterHooks.RefreshFilterStatus = nullptr;
}

void TFilterWindowLogic::InstallHooks() {
  installed_ = true;
  SetDataHooks.FilterWindowSetFilter = [this](const TSourceAddress& a) { ShowFilterInWindow(a); };
  SetDataHooks.FilterWindowSourceRenamed = [this](const TSourceAddress& a) { SourceRenamed(a); };
  SetDataHooks.FilterWindowSourceDeleted = [this](const TSourceAddress& a) { SourceDeleted(a); };
  FilterHooks.WindowShowsFilter = [this](const TSourceAddress& a) { return SameSource(a, ShownFilter); };
  FilterHooks.RefreshFilterStatus = [this] { RefreshFilterStatus(); };
}

std::string TFilterWindowLogic::SettingsFile() const {
  return SourceFileName(FilterSettingsNode(ShownFilter), false);
}

void TFilterWindowLogic::ShowFilterInWindow(const TSourceAddress& filter) {
  // Assigned first, because SettingsFile derives the path for the load below from ShownFilter.
  ShownFilter = FilterNodeOf(filter);
  EnsureFilterFiles(ShownFilter);
  LoadFilterSelection(*settings_, SettingsFile());
  ShowSelection();
  Caption = SourceCaption(ShownFilter);
  SetEditable(true);
  SaveVisible = false;
  RenameAllowed = true;
  Notify();
}

void TFilterWindowLogic::ShowSelection() {
  if (!ProgramReady) return;
  const int codes = IndustryCodeCount();
  IndustryMarks.assign(static_cast<std::size_t>(codes), fmNone);
  for (int i = 0; i < settings_->Industries.Count; ++i) {
    int code = settings_->Industries.GetItem(i);
    // A stored code beyond the caption tables gets no mark, but it stays in the list and is
    // written back.
    if (code < codes) IndustryMarks[static_cast<std::size_t>(code)] = fmIncluded;
  }
  SectorMarks.assign(SectorIndustryCounts.size(), fmNone);
  for (std::size_t s = 0; s < SectorIndustryCounts.size(); ++s) {
    TIndustryRange range = SectorIndustryRange(static_cast<int>(s));
    int marked = 0, total = 0;
    for (int code = range.First; code <= range.Last && code < codes; ++code, ++total)
      if (IndustryMarks[static_cast<std::size_t>(code)] == fmIncluded) ++marked;
    // With three industries in a sector, none marked gives fmNone, two give fmPartly and three
    // give fmIncluded. An empty sector has total 0 and must not count as complete.
    SectorMarks[s] = total == 0 || marked == 0 ? fmNone : (marked == total ? fmIncluded : fmPartly);
  }
  IndexMarks.assign(IndexLists.size(), fmNone);
  for (int i = 0; i < settings_->Indices.Count; ++i) {
    std::size_t index = settings_->Indices.GetItem(i);
    if (index < IndexMarks.size()) IndexMarks[index] = fmIncluded;
  }
  // Saved before the refresh, which reloads settings_ from this same file; the other order would
  // drop an edit made in memory.
  SaveFilterSelection(*settings_, SettingsFile());
  RefreshFilterStatus();
}

void TFilterWindowLogic::RefreshFilterStatus() {
  LoadFilterSelection(*settings_, SettingsFile());
  SecondCaption = " Configuration";
  if (SameSource(ShownFilter, ActiveFilter)) {
    SecondCaption = " (Active) " + SecondCaption;
    AddVisible = false;
  } else {
    AddVisible = true;
  }
  CountText = IntToStr(settings_->StockCount) + " Stocks selected";
  Notify();
}

void TFilterWindowLogic::SetEditable(bool on) {
  Editable = on;
  Notify();
}

void TFilterWindowLogic::Edited() {
  ShowSelection();
  OnFilterChanged.Raise(ShownFilter);
  // Reads the file once more after the handlers ran, so the stock count shown includes what they
  // may have stored.
  RefreshFilterStatus();
}

void TFilterWindowLogic::ToggleIndex(int index) {
  if (!Editable || index < 0 || index >= static_cast<int>(IndexLists.size())) return;
  auto i = static_cast<std::uint16_t>(index);
  if (settings_->Indices.IndexOf(i) >= 0)
    settings_->Indices.Remove(i);
  else
    settings_->Indices.Add(i);
  Edited();
}

void TFilterWindowLogic::ToggleRange(int first, int last) {
  TFixedWordList& list = settings_->Industries;
  // One missing code is enough to make the whole range an inclusion. With 4 and 6 listed, toggling
  // 4 to 6 adds 5; the next toggle finds all three and removes them. For a single code this is a
  // plain on and off.
  bool all = true;
  for (int code = first; code <= last; ++code)
    if (list.IndexOf(static_cast<std::uint16_t>(code)) < 0) all = false;
  for (int code = first; code <= last; ++code) {
    if (all)
      list.Remove(static_cast<std::uint16_t>(code));
    else
      list.Add(static_cast<std::uint16_t>(code));  // refused when present
  }
}

void TFilterWindowLogic::ToggleSector(int sector) {
  if (!Editable || sector < 0 || sector >= static_cast<int>(SectorIndustryCounts.size())) return;
  TIndustryRange range = SectorIndustryRange(sector);
  // A sector without industries has an empty range: nothing changes, the filter is still
  // rewritten.
  if (range.Last >= range.First) ToggleRange(range.First, range.Last);
  Edited();
}

void TFilterWindowLogic::ToggleIndustry(int code) {
  if (!Editable || code < 0 || code >= IndustryCodeCount()) return;
  ToggleRange(code, code);
  Edited();
}

void TFilterWindowLogic::SourceDeleted(const TSourceAddress& address) {
  if (!SameSource(address, ShownFilter)) return;
  // Only the address moves to the parent. The selection stays in settings_, from which SaveAgain
  // can write it to a new filter.
  ShownFilter = ParentSource(ShownFilter);
  SetEditable(false);
  SaveVisible = true;
  AddVisible = false;
  RenameAllowed = false;
  Notify();
}

void TFilterWindowLogic::SourceRenamed(const TSourceAddress& address) {
  if (!SameSource(address, ShownFilter)) return;
  Caption = SourceCaption(ShownFilter);
  Notify();
}

void TFilterWindowLogic::ActivateShownFilter() {
  if (!IsDatabaseFilter(ShownFilter)) return;
  SharedSources.CurrentSource = ShownFilter;
  DefaultFilter = ShownFilter;
  OnActivateFilter.Raise(ShownFilter);
  if (SaveSettings) SaveSettings();
  RefreshFilterStatus();
}

bool TFilterWindowLogic::SaveAgain() {
  if (!SaveVisible || !SameSource(ShownFilter, FiltersRoot())) return false;
  TSourceAddress added;
  try {
    added = AddChildSource(ShownFilter, Caption, true);
  } catch (const ESourceError&) {
    // Nothing has been changed yet at this point, so the save button stays visible and the call
    // can be repeated.
    return false;
  }
  // The new address must be in place before the save, or the selection would go to the parent's
  // file.
  ShownFilter = added;
  SaveFilterSelection(*settings_, SettingsFile());
  SetEditable(true);
  SaveVisible = false;
  RenameAllowed = true;
  Notify();
  return true;
}

void TFilterWindowLogic::Rename(const std::string& caption) {
  if (!RenameAllowed || !IsDatabaseFilter(ShownFilter)) return;
  RenameSource(ShownFilter, caption);
  // Read back from the node instead of copied from the argument, so the window shows the name as
  // stored.
  Caption = SourceCaption(ShownFilter);
  Notify();
}

}  // namespace quorin
