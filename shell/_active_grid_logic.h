// What the table window computes without any window: the column setup record and its line
// form, the text and colour code of every cell kind, the sort order of a column, the table
// slots, and the handler of OnShowSource with the symbol-list lookup behind it. The window
// (shell/forms/_active_grid.*) only puts these texts on the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/croutines.h"
#include "platform/seams.h"
#include "market_data/quotes.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"

#include "market_data/_consts.h"
#include "shell/columnsetups.h"
#include "platform/seams.h"

namespace quorin {

// ---- column setups (shell/columnsetups.h holds the record and its file) ----
constexpr int ColumnSetupKinds = ColumnKindCount;

// The kinds of positions 0..Last, skipping empty ones.
std::vector<int> SetupKinds(const TColumnSetup& setup);
// Line index clamped to the lines; the setup read from it. A line whose row numbers or scheme
// is no number gives the default setup, and error (when given) says which line was damaged.
TColumnSetup SelectColumnSetup(const TStringList& lines, int index, std::string* name = nullptr,
                               std::string* error = nullptr);

// ---- colour schemes and cell colours ----
struct TColorScheme {
  TColor Background;
  TColor Text;
};
// Gray, Paper, Black, Sea; an index outside 0..3 gives Gray.
TColorScheme ColorSchemeOf(int scheme);
constexpr TColor HighlightGreen = 0x0050FF96;  // RGB(150, 255, 80)
constexpr TColor HighlightRed = 0x003232FF;    // RGB(255, 50, 50)
constexpr TColor DarkGreenText = 0x00008000;   // RGB(0, 128, 0)
constexpr TColor PureRedText = 0x000000FF;     // RGB(255, 0, 0)

// How a data cell is drawn: background, text colour, frame colour (when Framed).
struct TCellPaint {
  TColor Background = 0;
  TColor Text = 0;
  bool Framed = false;
  TColor Frame = 0;
  bool RightAligned = false;
};
// The colour rules of the cell format: the scheme, then the code (odd green, even red; 1-2 the
// text, 3-4 the background, 5-6 a frame), then a leading "+" or "-" and highlight-coloured
// text drawn dark green or pure red.
TCellPaint CellPaint(int kind, int scheme, int code, std::string_view text);

// ---- cell texts ----
struct TCellText {
  std::string Text;
  int Code = 0;  // colour code 0..6
};
inline bool IsLiveKind(int kind) { return kind >= 18 && kind <= 31; }
// Kinds 0..17 and 32..37 of the stock from the stock database, the sector and industry names
// and the portfolio. Live kinds stay empty until a quote arrives (a "0" would read as a trade
// at zero). A stock outside the database gives "".
TCellText StockCellText(int kind, std::uint16_t stock);

struct TLiveCellOptions {
  bool TradeBidAsk = false;  // [Streaming] Indicate Trade Bid/Ask
  bool TradeHL = false;      // [Streaming] Indicate Trade HL
  bool BidAsk = false;       // [Streaming] Indicate Bid/Ask
};
// The settings' current values.
TLiveCellOptions LiveCellOptionsFromSettings();
// Live kinds 18..31 of a quote; reference is the database's last bar of the stock (its close
// replaced by the quote's previous close when that is not 0, done here). Other kinds give "".
TCellText LiveCellText(int kind, std::uint16_t stock, const TIntradayBuffer& buffer, const TLiveCellOptions& options);

// "hh:nn:ss" of a date-time.
std::string TimeOfDayText(double time);

// ---- sorting ----
enum class TSortKind { Number, DateTime, Time, Text };
// Number when every cell reads as a number, else DateTime when every cell reads as
// "yyyy-mm-dd" with an optional "hh:nn[:ss]", else Time when every one reads as a time, else Text.
TSortKind SortKindOf(const std::vector<std::string>& cells);
// The row order (indexes into cells) of a stable sort by that kind; text ignores letter case.
std::vector<int> SortedOrder(const std::vector<std::string>& cells, bool ascending);
// Header clicks sort only below this many rows, and only lists below it open in a table.
constexpr int GridRowLimit = 10000;
// The next sort direction: ascending unless the column is already the ascending sort column.
bool NextSortAscending(int clickedColumn, int sortColumn, bool sortAscending);

// ---- table slots ----
constexpr int TableSlotCount = 51;  // 0 the hidden window of start-up, 1..50 opened ones
// The highest free slot of 1..50 (free = nullptr); -1 when every one is taken.
int HighestFreeTableSlot(const std::array<const void*, TableSlotCount>& slots);
// "This list exceeds the 10000 Symbols limit for grid-presantable data"
std::string GridLimitText();
// " (n Stocks)"
std::string StockCountText(int count);

// ---- showing sources ----
// Scope 0, depth 2, last path index the industry code: the built-in list of an industry.
TSourceAddress IndustryListAddress(int industry);
// The industry list of the stock when a chart is asked for a temporary list (scope 2);
// otherwise the address as given. A stock outside the database keeps the address.
TSourceAddress ChartSource(const TSourceAddress& address, std::uint8_t mode, std::uint16_t stock);
// The last bound symbol list on the source (one holding the stock when a stock is given),
// else the lowest free list bound to it with reset and positioned on the stock; -1 when
// every list is bound elsewhere.
int OpenSymbolList(const TSourceAddress& address, int stock);

// What the OnShowSource handler needs from the windows.
struct TShowSourceHooks {
  TSeam<bool()> StartupFinished{"ShowSourceHooks.StartupFinished"};
  // The main table's list number; -1 when there is no main table yet.
  TSeam<int()> MainTableList{"ShowSourceHooks.MainTableList"};
  // Takes the main table off its list and onto the given one (listener, slot 50, refill).
  TSeam<void(int list)> RebindMainTable{"ShowSourceHooks.RebindMainTable"};
  // Opens or brings up a chart of the list's current stock; the window's handle.
  TSeam<void*(int list, int timeframe)> ShowListChart{"ShowSourceHooks.ShowListChart"};
  TSeam<void*(int list)> ShowListTable{"ShowSourceHooks.ShowListTable"};
  TSeam<void(const TSourceAddress&, const std::string& caption)> SourceVisited{"ShowSourceHooks.SourceVisited"};
  TSeam<void(const TSourceAddress&)> ListShown{"ShowSourceHooks.ListShown"};
  // Gives the window a handler call brought up (LastShownWindow) a stored place (the caption
  // bar's window text); false when the window is no longer there.
  TSeam<bool(void* window, const std::string& place)> SetWindowPlace{"ShowSourceHooks.SetWindowPlace"};
  // The place text of an open chart window and the list and stock it shows, for the stored
  // environment; false for a slot without a window.
  TSeam<bool(int chartSlot, int& list, int& stock, std::string& place)> ChartWindowPlace{
      "ShowSourceHooks.ChartWindowPlace"};
};
extern TShowSourceHooks ShowSourceHooks;
// The window that the last ShowSourceHandler brought up (chart or table); nullptr when none.
extern void* LastShownWindow;
// Told to the user when all 21 symbol lists are in use.
std::string NoFreeListText();

// Asks for the list's current stock at the timeframe (fetch when stale; when no data exist
// the set-data operator opens the chart once they arrive, so none opens now), then brings up
// the list's chart showing that entry or stock, or opens one. The chart window, or nullptr.
void* ShowListChart(int list, int timeframe);

// The handler of OnShowSource (bound at start by the hub). A list it had to bind for a request
// that opened no window (a chart of a stock without data, a chart not asked to come up) is
// released again, so that such requests never use the lists up; when no list is free the
// user is told so in the status text.
void ShowSourceHandler(const TSourceAddress& address, std::uint8_t mode, std::uint8_t options,
                       const TStockDataRef& ref);

// A change of a source's stocks raised with flag 4 (apply): the list of the source, found or
// bound for the occasion, takes the change (without flag 4, with the save flag 16) and tells
// its windows; a list bound only for this is released again. False when no list was free.
bool ApplySourceChange(const TSourceAddress& address, std::uint8_t flags, const TFixedWordList& stocks);

// ---- the stored chart windows (Environment/sources) ----
// One entry per open chart window: the source of its list, its stock, its place text.
void SaveSourceWindows(const std::string& path);
// Raises OnShowSource for each entry in file order (stock -3: the table, with the current stock
// reference; else a chart of that stock) and gives the window the handler brought up the
// entry's place. LastShownWindow is cleared before each entry, so an entry that opens nothing
// moves no window. A missing file restores nothing. False when an entry's number field did not
// read (the rest of the restore is then skipped, as for every file the program wrote itself).
bool RestoreSourceWindows(const std::string& path);

}  // namespace quorin
