// The database filter window's data: the filter shown, its settings with the two lists
// (selected index lists and industry codes), the tree marks they give, and the include and
// exclude edits, each written to the filter's settings file at once. The window
// (shell/forms/setdataform) draws the marks and forwards the clicks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "market_data/dbfilters.h"
#include "market_data/sources.h"

namespace quorin {

// Tree marks (the trees' state images).
enum : std::uint8_t { fmNone = 0, fmIncluded = 1, fmPartly = 2 };

class TFilterWindowLogic {
 public:
  TFilterWindowLogic();
  ~TFilterWindowLogic();
  TFilterWindowLogic(const TFilterWindowLogic&) = delete;
  TFilterWindowLogic& operator=(const TFilterWindowLogic&) = delete;

  TSourceAddress ShownFilter;
  TSourceAddress HoverSource;
  TFilterSelection& FilterSettings() { return *settings_; }
  const TFilterSelection& FilterSettings() const { return *settings_; }

  // What the window shows besides the trees.
  std::string Caption = "Database Filter";
  std::string SecondCaption;
  std::string CountText;  // Label2
  bool Editable = false;
  bool RenameAllowed = true;
  bool SaveVisible = false;
  bool AddVisible = false;
  // Marks, by index list, by sector and by industry code (sized from the caption tables).
  std::vector<std::uint8_t> IndexMarks;
  std::vector<std::uint8_t> SectorMarks;
  std::vector<std::uint8_t> IndustryMarks;

  // Called after every change of the fields above (the window redraws). Optional.
  std::function<void()> Changed;
  // Saves the settings after a filter was activated. Unset: nothing is saved.
  std::function<void()> SaveSettings;

  // Fills SetDataHooks' filter-window answers and FilterHooks' status refresh with this
  // window; the destructor empties the ones it filled.
  void InstallHooks();

  void ShowFilterInWindow(const TSourceAddress& filter);
  // Marks from the settings, settings stored, status refreshed; nothing before ProgramReady.
  void ShowSelection();
  void RefreshFilterStatus();
  void SetEditable(bool on);

  // Include or exclude (a right click): index list i; a sector (all its industries, or all
  // removed when all were in); an industry code. Each writes the settings and raises
  // OnFilterChanged. Out-of-range numbers change nothing.
  void ToggleIndex(int index);
  void ToggleSector(int sector);
  void ToggleIndustry(int code);

  // The set-data operator's news about a node.
  void SourceDeleted(const TSourceAddress& address);
  void SourceRenamed(const TSourceAddress& address);
  // The add button: the shown filter becomes the default and the active one.
  void ActivateShownFilter();
  // The save button: the deleted filter's settings stored again as a new filter. False when
  // nothing deleted is shown or the parent is full.
  bool SaveAgain();
  // The caption edited in place.
  void Rename(const std::string& caption);

  std::string SettingsFile() const;

 private:
  void ToggleRange(int first, int last);
  void Edited();
  void Notify() {
    if (Changed) Changed();
  }
  std::unique_ptr<TFilterSelection> settings_;
  bool installed_ = false;
};

}  // namespace quorin
