// The main window's work that needs no window: the status-text director and its 8-second
// clear, the clock and index-quote caption, the symbol box and the stock search, the drawing
// tool choice, and the lines of Environment/tools. The window (shell/forms/_master.*) binds
// these to its controls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "platform/scheduler.h"

namespace quorin {

// The status texts that workers write into StatusText and StatusWindowText, shown by the
// main window every 100 ms. Timers run on the installed scheduler.
class TStatusDirector {
 public:
  struct THooks {
    std::function<bool()> ProgramReady;                  // nothing is shown before
    std::function<void(const std::string&)> ShowStatus;  // the main table's status bar
    std::function<void(const std::string&)> ShowClosing; // the big status label while closing
    std::function<void(const std::deque<std::string>&)> ShowActivities;  // the status window's list
  };
  explicit TStatusDirector(THooks hooks) : hooks_(std::move(hooks)) {}
  // Starts the 100 ms director timer.
  void Start();
  void Stop();

  // One tick of the director (textdirectorTimer).
  void Direct();
  // The 8-second clear (stclearTimer).
  void ClearStatus();

  const std::deque<std::string>& Activities() const { return activities_; }
  bool ClearPending() const { return clear_.Running(); }

 private:
  THooks hooks_;
  TSchedulerTimer director_;
  TSchedulerTimer clear_;
  std::deque<std::string> activities_;  // never more than two lines
};

// "hh:mm" of a date-time (the market time).
std::string ClockTextOf(double eastern);
// "DJIA:<last> (<change>)      NASD:<last> (<change>)" from index stocks 0 and 8 and the
// index change table; "" when the index tables are shorter.
std::string IndicesTextOf();
// The caption bar's added text.
inline std::string ClockCaptionText(const std::string& indices, const std::string& clock) {
  return indices + "     " + clock;
}

// The symbol box on Enter: text becomes its upper-case form; a stock of the database raises
// OnShowSource (its industry list, chart, options 1, the stock at no timeframe) and gives
// its index; otherwise StatusText "Not in Database" and -1.
int SymbolBoxEnter(std::string& text);
// The stocks 0..LastIndex whose long name contains the text, both upper-cased; an empty
// text finds nothing.
void FindStocksByName(std::string_view text, TFixedWordList& stocks);
// The stock search's list name.
inline std::string SearchResultsName(std::string_view text) { return "Search results for " + std::string(text); }

// The drawing tool after executing the action of kind n with the current choice: n, or -1
// when n was already chosen.
inline int NextDrawingKind(int current, int n) { return n == current ? -1 : n; }

// Environment/tools lines 2 and 3: "&" rect "$&" 1/0 "$".
std::string ToolPlaceLine(const TBounds& bounds, bool visible);
// Throws EConvertError when a field cannot be read (the restore stops there).
void ReadToolPlaceLine(std::string_view line, TBounds& bounds, bool& visible);
constexpr int ToolsFileLines = 7;

}  // namespace quorin
