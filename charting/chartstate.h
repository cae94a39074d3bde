// The state of one chart window that its logic works on: the four panes, the stored and the
// displayed quotes, the view (zoom, visible window, scroll bar), the indicator groups and the
// working copy of the group being computed. The window form owns one of these and binds its
// controls to the plain fields and hooks below; nothing here knows about Qt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charting/QChart.h"
#include "charting/chartseries.h"
#include "market_data/indicatorparams.h"
#include "market_data/ohlcdata.h"
#include "platform/seams.h"

namespace quorin {

constexpr int GroupSlots = 21;        // slots 0..20 of tgroups
constexpr int GroupSeriesCount = 6;   // series references of one group
constexpr int ChartPaneCount = 4;     // panes "osc_1" .. "osc_4"
constexpr int MaxMultiplier = 1000;   // stored bars per displayed point
constexpr int MinZoom = 10;

// One indicator of a chart window. The series belong to the pane; the group only refers to
// them, and a full rebuild replaces them, so nobody outside the group keeps these pointers.
struct _group {
  std::uint8_t selected = 0;
  std::uint8_t used = 0;
  std::array<TChartSeries*, GroupSeriesCount> series{};
  std::uint8_t drawn = 0;
  TChart* pane = nullptr;
  std::string name;
  std::string caption;
  std::int32_t slot = 0;
  std::int32_t kind = 0;
  TIndicatorParams parameters = ClearedIndicatorParams();
};

struct tgroups {
  std::array<_group, GroupSlots> groups{};
  std::uint8_t logaxis = 0;
  std::int32_t relativestock = -1;
  std::uint16_t setnumber = 0;
  std::uint16_t timeframe = 9;
  std::uint16_t multiplier = 1;
  std::string timeframetext;  // with multiplier 1: the timeframe button's caption
  std::string pointtext;      // with the multiplier: "One point represents ..."

  // Multiplier below 1 counts as 1, above 1000 as 1000; the texts are recomputed. The
  // multiplier is kept as given: the label's number is only shown.
  void SetTimeframe(int timeframe, int multiplier);
};

// "timeframe|multiplier|log|relative", the first field of an indicator-set file.
std::string GroupsHeaderText(const tgroups& g);
// Takes a text of exactly four parts with a timeframe 0..9 and whole numbers elsewhere; any
// other text changes nothing and gives false. The multiplier is clamped to 1..1000.
bool ReadGroupsHeaderText(tgroups& g, std::string_view text);

// The copy of a group's parameters that the kind routines and series factories read while
// grp_refresh computes the group.
struct TWorkingGroup {
  std::int32_t slot = 0;
  std::int32_t seriesnumber = 0;
  std::uint8_t drawn = 1;
  TIndicatorParams parameters = ClearedIndicatorParams();
};

// The window's horizontal scroll bar as the logic sees it. Like the control it stands for,
// it keeps Min <= Position <= Max. The form shows these values and calls scrollChange for a
// position the user chose while ChangeAttached is set.
struct TScrollBarState {
  int Position = 0;
  int Min = 0;
  int Max = 0;
  bool Enabled = true;
  bool ChangeAttached = true;
  void SetMin(int v);
  void SetMax(int v);
  void SetPosition(int v);
};

class TChartWindowState {
 public:
  TChartWindowState();
  TChartWindowState(const TChartWindowState&) = delete;
  TChartWindowState& operator=(const TChartWindowState&) = delete;

  // ---- panes ----
  std::array<std::unique_ptr<TChart>, ChartPaneCount> panes;  // names osc_1..osc_4
  std::array<std::string, ChartPaneCount> panenames;
  int panecount = 1;
  int foundpane = -1;  // pane number of the last findchart, -1 none
  TChart& Pane(int number) { return *panes[static_cast<std::size_t>(number - 1)]; }
  // The pane number 1..4 of a pane of this window, -1 for any other.
  int PaneNumber(const TChart* pane) const;

  // ---- quotes ----
  TOHLCData stored;     // one entry per stored bar; BarMap lives here
  TOHLCData displayed;  // one entry per displayed point

  // ---- window state ----
  std::uint8_t loadmode = 0;  // 0 idle, 1 loading, 2 in-place update
  std::uint8_t busy = 0;      // 1 constructing, 3 grp_refresh, 2 closing
  std::uint8_t norefresh = 0;
  std::uint8_t fullbar = 1;
  std::uint8_t aggregationdone = 0;
  std::uint8_t skipscroll = 0;
  std::uint8_t showdatahint = 0;

  // ---- view ----
  int zoom = 100;
  int firstshown = 0;  // first display index of the visible window
  int lastshown = 0;   // last display index of the visible window
  TScrollBarState scroll;
  bool RightOnly = false;  // the toggle button is down
  // ZoomEr: the 10 ms repeat of a held zoom button.
  bool ZoomErEnabled = false;
  int ZoomErStep = 0;
  // htimer: hides the data hint after 5 s.
  bool htimerEnabled = false;

  // ---- data hint ----
  TRect hintrect{};   // screen rectangle of the hint last shown
  TRect mouserect{};  // 10 x 10 pixels around the mouse at the last hint
  std::string hinttext;

  // ---- indicator groups ----
  tgroups groups;
  TWorkingGroup working;
  // adapttime writes here; the factories copy it at once.
  std::vector<float> adapttimeout;
  // Six scratch arrays of the indicator computations.
  std::array<std::vector<float>, 6> scratch;

  // ---- measuring ----
  TextMeasurer* Canvas = nullptr;  // the window's canvas; nil measures every text as 0

  // ---- hooks the form binds (all optional) ----
  std::function<void(const std::string&)> ShowChartStatus;
  std::function<void()> LayoutBottomBar;
  std::function<void()> UpdatePointCaption;
  std::function<void()> LoadDrawings;  // drawings of the stock onto the panes after a full rebuild
  // The indicator dialog is told that a group was selected (IndicatorFormGroup := slot).
  std::function<void(int slot)> GroupSelected;
  // Indicator popup at the mouse for a group's label; InstallAlert1 visible or not.
  // The window form binds these; a window of the logic alone (tests) has no popups or hint.
  TSeam<void(int slot, bool alertItemVisible, int x, int y)> IndicatorPopup{
      "ChartWindow.IndicatorPopup", TSeamOptional{"bound by the chart window's form"}};
  // Axis popup at the mouse, its Tag the pane number.
  TSeam<void(int paneNumber, int x, int y)> AxisPopup{"ChartWindow.AxisPopup",
                                                      TSeamOptional{"bound by the chart window's form"}};
  // The shared hint window: its size for a text at a width, whether it shows, show, hide.
  TSeam<TRect(const std::string& text, int maxWidth)> CalcHintRect{
      "ChartWindow.CalcHintRect", TSeamOptional{"bound by the chart window's form"}};
  TSeam<bool()> HintShowing{"ChartWindow.HintShowing", TSeamOptional{"bound by the chart window's form"}};
  TSeam<void(const TRect& rect, const std::string& text)> ActivateHint{
      "ChartWindow.ActivateHint", TSeamOptional{"bound by the chart window's form"}};
  TSeam<void()> ReleaseHint{"ChartWindow.ReleaseHint", TSeamOptional{"bound by the chart window's form"}};
  // Values per displayed point of the trade markers of a trading-system test (kind 33).
  std::function<void(std::vector<float>& values)> SystemMarkers;

  // Counts ChartRedraw runs that got past the busy test (tests and the form's repaint).
  int redrawcount = 0;

  int StoredLast() const { return stored.SafeLast(); }
  int DisplayedLast() const { return displayed.SafeLast(); }
};

}  // namespace quorin
