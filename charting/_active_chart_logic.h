// The chart window without its widgets: the window table, the life of one window (attached to
// a symbol list, loading its stock, following the list, refreshing in place, closing), the
// pane layout, the captions and the status line. The form Tactive_chart owns one TChartWindow,
// shows TChartControls after every Changed call and forwards its events here; tests drive a
// TChartWindow alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "charting/chartstate.h"
#include "market_data/_tslist.h"
#include "market_data/quotes.h"
#include "market_data/stockdataref.h"
#include "platform/events.h"
#include "platform/scheduler.h"
#include "market_data/windowevents.h"

namespace quorin {

class TChartWindow;

constexpr int ChartWindowSlots = 50;
constexpr int BottomBarHeight = 50;  // the window height the panes do not get

// Slots 1..50; entry 0 is never used. Main thread only.
extern std::array<TChartWindow*, ChartWindowSlots + 1> ChartWindows;
// Makes the window object of a new chart; the forms library installs one that creates a
// Tactive_chart. Without one a window of the logic alone is made (tests).
extern std::function<TChartWindow*()> ChartWindowFactory;
// The highest free slot (1..50) gets a new window attached to list listIndex; -1 when all
// are taken or the list index names no list.
int OpenChartWindow(int listIndex, int timeframe);
// OnWindowsChanged (market_data/windowevents.h) tells the main window's menu of opened and
// closed chart windows.

// The indicator dialog's hooks: it sets the slot and group before it is told.
extern int IndicatorFormChart;
extern int IndicatorFormGroup;
extern std::function<void()> OnChartShowIndicators;
extern std::function<void()> OnChartClosed;
extern std::function<void()> OnChartGroupsChanged;
extern std::function<void()> OnChartGroupSelected;

// Everything the form shows that the logic decides.
struct TChartControls {
  std::string Caption, AddCaption;  // caption bar: the caption and its yellow add text
  std::string WindowText;
  std::string t52h, t52l, Label4, tulabel;
  std::string TimeButtonCaption;
  std::string StatusLabel;
  bool StatusVisible = false;  // the status label instead of the bottom bar's controls
  bool ListButtonsVisible = true;
  bool IntradayRefreshVisible = false;
  bool IntradayRefreshChecked = false;
  bool AddButtonVisible = true;
  bool RemoveButtonVisible = false;
  bool relatperDown = false;
  bool sysmarkbutDown = false;
  bool BottomPanelVisible = true;
  bool Rolled = false;
  bool Shown = false;
  bool StayOnTop = true;
  bool OwnTaskbarButton = false;
  bool CaptionActive = true;  // panelgreen; panelgray while another window is active
};

// Where a pane lies in the window and whether the splitter below it shows.
struct TPaneLayout {
  int Top = 0;
  int Height = 0;
  bool Visible = false;
  bool SplitterVisible = false;
  bool FillsRest = false;
};

// One control of the bottom bar as the layout sees it: its width, whether it shows, and the
// gap to the control on its right.
struct TBarItem {
  int Width = 0;
  int Gap = 0;
  bool Visible = true;
  int Left = 0;  // output
};
// "dddd, mmmm d, yyyy" and "m/d/yyyy" in English whatever the system's settings.
std::string ChartLongDate(double date);
std::string ChartShortDate(double date);

// Right to left from the bar's right edge; a hidden control takes no room.
void LayoutBarRightToLeft(std::vector<TBarItem>& items, int barWidth);

class TChartWindow {
 public:
  TChartWindow();
  virtual ~TChartWindow();
  TChartWindow(const TChartWindow&) = delete;
  TChartWindow& operator=(const TChartWindow&) = delete;

  TChartWindowState w;
  TChartControls controls;

  int slot = -1;
  std::uint16_t listindex = 0;
  std::uint16_t listposition = 0;
  std::uint16_t stock = 0;
  std::uint16_t listener = 0;
  TStockDataRef pending;
  std::array<int, ChartPaneCount> percent{100, 0, 0, 0};
  std::array<TPaneLayout, ChartPaneCount> layout{};
  int Height = 400;  // the window's height in pixels
  bool layoutinitialised = false;
  int selectedline = -1;  // stored drawing selected, its pane and tool position
  int selectedpane = -1;
  int selectedtool = -1;

  // ---- hooks of the form (all optional) ----
  std::function<void()> Changed;           // controls or layout changed
  std::function<void()> Released;          // after FormClose; the default deletes this later
  std::function<void()> BringToFront;
  std::function<void()> ProcessMessages;   // one pass of the message loop while waiting
  std::function<bool()> IsActive;          // the window is the active one

  tslist* List() const;
  TStockDataRef Reference() const;  // (stock, timeframe)
  std::string Symbol() const;
  std::string SymbolOf(int stock) const;
  bool Closing() const { return w.busy == 2 || closerequested_; }

  // ---- life ----
  void Attach(int listIndex, int timeframe, int slotNumber);
  bool _load_chart();
  void ShowCurrentEntry(int timeframe);
  void OpenMenuFrontClick();
  // Asks the window to close: at once when idle, else as soon as its running load returns.
  void Close();
  void FormClose();

  // ---- layout and captions ----
  void setmode();
  void OnSplitChange(const std::array<int, ChartPaneCount>& paneHeights);
  void UpdatePointCaption();
  void UpdateChartCaption(const std::string& extra = "");
  void ShowChartStatus(const std::string& text);
  void ShowLoadingStatus();
  void StatusLabelTimerTick();

  // ---- list listeners ----
  void StateCallback(std::uint8_t flags, int position);
  void ContentCallback(std::uint8_t flags, const TFixedWordList& stocks);
  void DataCallback(const TStockDataRef& ref);
  void QuoteCallback(std::uint16_t stock, const TIntradayBuffer& buffer);
  void RefreshKeepingEdge();
  void SwitchToPosition(int position);

  // ---- intraday refresh and form events ----
  void IntradayRefreshClick(bool ticked);
  void IntradayDownloadTimerTick();
  bool IntradayTimerRunning() const { return intradaytimer_.Running(); }
  bool StatusTimerRunning() const { return statustimer_.Running(); }
  void FormActivate(bool programReady);
  void FormDeactivate();
  void FormHide();
  void FormResize(int height);
  void formcaptionRollClick(bool rolled);

  // Tells the form; the window's own routines call it after every change.
  void Notify() const {
    if (Changed) Changed();
  }
  // The download request of this window for a reference.
  void RequestDownload(const TStockDataRef& ref, std::uint8_t mode) const;

 private:
  bool LoadStored();
  void Finish();
  void TellIndicatorDialog();
  bool closerequested_ = false;
  bool finished_ = false;
  int loaddepth_ = 0;
  TSchedulerTimer intradaytimer_;
  TSchedulerTimer statustimer_;
};

}  // namespace quorin
