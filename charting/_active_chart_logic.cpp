/*
 * Keeps the life of one chart window, from its slot in the window table to its posted deletion,
 * and turns events of its symbol list into loads, in-place refreshes and captions. Attach
 * registers the listeners and runs _load_chart, which reads the bars, refreshes the groups and
 * scrolls to the newest bar. Later events arrive through the callbacks, which hold back while
 * w.busy or w.loadmode says that the window is not ready. loaddepth_ counts the running loads, so
 * that a Close asked for inside one waits until Finish sees the count back at zero. Results go
 * into controls and layout, followed by Notify.
 */
#include "charting/_active_chart_logic.h"

#include <algorithm>
#include <cmath>

#include "charting/_chartpoints.h"
#include "charting/chartcommands.h"
#include "charting/chartdrawings.h"
#include "charting/indicatorengine.h"
#include "charting/indicatorsets.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/sourceevents.h"
#include "market_data/_fundamental.h"
#include "market_data/checkedmath.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "market_data/pricetext.h"
#include "market_data/settings.h"
#include "market_data/setdataevents.h"
#include "market_data/technical.h"
#include "market_data/timeframes.h"
#include "platform/executor.h"

namespace quorin {

// Plain pointers that own nothing: FormClose and the destructor clear an entry, and the window is
// deleted elsewhere.
std::array<TChartWindow*, ChartWindowSlots + 1> ChartWindows{};
std::function<TChartWindow*()> ChartWindowFactory;

int IndicatorFormChart = 0;
int IndicatorFormGroup = -1;
std::function<void()> OnChartShowIndicators;
std::function<void()> OnChartClosed;
std::function<void()> OnChartGroupsChanged;
std::function<void()> OnChartGroupSelected;

namespace {

// The hooks are optional, and calling an empty std::function would throw, hence the test.
void CallHook(const std::function<void()>& f) {
  if (f) f();
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int NearestInt(double v) { return static_cast<int>(std::nearbyint(v)); }

const char* const LongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const LongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

// DecodeDateTime gives all zeros for a value that is no date. The test turns that into empty text
// and also keeps the two name lookups, which subtract 1, from reading before their arrays.
std::string ChartLongDate(double date) {
  TChartDateParts p = DecodeDateTime(date);
  if (p.Year == 0 || p.Month < 1 || p.DayOfWeek < 1) return "";
  return std::string(LongDays[p.DayOfWeek - 1]) + ", " + LongMonths[p.Month - 1] + " " + IntToStr(p.Day) + ", " +
         IntToStr(p.Year);
}

std::string ChartShortDate(double date) {
  TChartDateParts p = DecodeDateTime(date);
  if (p.Year == 0) return "";
  return IntToStr(p.Month) + "/" + IntToStr(p.Day) + "/" + IntToStr(p.Year);
}

// Items come in order from the rightmost one. With a bar of 300, an item of width 40 and gap 5
// gets Left 255, and the next one of width 60 and gap 10 gets 185. A hidden item keeps the Left it
// had.
void LayoutBarRightToLeft(std::vector<TBarItem>& items, int barWidth) {
  int right = barWidth;
  for (TBarItem& item : items) {
    if (!item.Visible) continue;
    item.Left = right - item.Gap - item.Width;
    right = item.Left;
  }
}

int OpenChartWindow(int listIndex, int timeframe) {
  if (listIndex < 0 || listIndex >= SymbolListCount || !SymbolLists[static_cast<std::size_t>(listIndex)]) return -1;
  int free = -1;
  // The loop does not stop at the first hit, so the last one found wins: with 50 taken and 49 free
  // the result is 49.
  for (int s = 1; s <= ChartWindowSlots; ++s)
    if (!ChartWindows[static_cast<std::size_t>(s)]) free = s;
  if (free < 0) return -1;
  TChartWindow* window = ChartWindowFactory ? ChartWindowFactory() : new TChartWindow();
  // Entered before Attach, because Attach can already end in FormClose, which looks for the window
  // in this entry to free the slot.
  ChartWindows[static_cast<std::size_t>(free)] = window;
  window->Attach(listIndex, timeframe, free);
  OnWindowsChanged.Raise(window);
  return free;
}

// ---- construction ----

TChartWindow::TChartWindow() {
  // Nonzero until Attach has finished, so that data, quotes and resizes do not touch a half-built
  // window.
  w.busy = 1;
  w.loadmode = 0;
  w.showdatahint = ChartShowInfo ? 1 : 0;
  PendingDrawingKind = -1;
  DefaultDrawing.Kind = -1;
  w.zoom = 100;
  // These hooks capture this, which stays right because the window can be neither copied nor
  // assigned.
  w.ShowChartStatus = [this](const std::string& text) { ShowChartStatus(text); };
  w.UpdatePointCaption = [this] { UpdatePointCaption(); };
  w.LoadDrawings = [this] { LoadDrawings(*this); };
  w.LayoutBottomBar = [this] { Notify(); };
  w.GroupSelected = [](int slot) {
    IndicatorFormGroup = slot;
    CallHook(OnChartShowIndicators);
    CallHook(OnChartGroupSelected);
  };
  w.SystemMarkers = [this](std::vector<float>& values) { FillSystemMarkers(*this, values); };
  percent = {100, 0, 0, 0};
  // The first call just empties the groups' series and sets layoutinitialised. Panes are laid out
  // from the second call on.
  setmode();
  w.stored.Last = -1;
  ClearStockDataRef(pending);
}

TChartWindow::~TChartWindow() {
  // After FormClose the slot may already belong to a newer window when the posted deletion runs,
  // so the entry is cleared only if it still points here.
  if (slot >= 1 && slot <= ChartWindowSlots && ChartWindows[static_cast<std::size_t>(slot)] == this)
    ChartWindows[static_cast<std::size_t>(slot)] = nullptr;
}

// listindex is unsigned, so the upper bound is the one check needed. The result is null for an
// empty entry too, and callers must test it.
tslist* TChartWindow::List() const {
  return listindex < SymbolListCount ? SymbolLists[listindex] : nullptr;
}

TStockDataRef TChartWindow::Reference() const { return MakeStockDataRef(stock, w.groups.timeframe); }

// Gives empty text without a database or for an index that it does not know, so captions can be
// built without a test beforehand.
std::string TChartWindow::SymbolOf(int s) const {
  return StockDatabase && IsStockIndex(*StockDatabase, s) ? StockSymbol(*StockDatabase, s) : "";
}

std::string TChartWindow::Symbol() const { return SymbolOf(stock); }

// Without a list the request still goes out, with a default-constructed source address.
void TChartWindow::RequestDownload(const TStockDataRef& ref, std::uint8_t mode) const {
  tslist* list = List();
  TSourceAddress source = list ? list->Source : TSourceAddress{};
  OnDownloadRequest.Raise(ref, mode, source);
}

void TChartWindow::TellIndicatorDialog() {
  IndicatorFormChart = slot;
  IndicatorFormGroup = -1;
  CallHook(OnChartShowIndicators);
}

// ---- attachment and loading ----

void TChartWindow::Attach(int listIndex, int timeframe, int slotNumber) {
  slot = slotNumber;
  listindex = static_cast<std::uint16_t>(listIndex);
  tslist* list = List();
  if (!list) {
    Close();
    return;
  }
  TChartListener l;
  l.State = [this](std::uint8_t code, int value) { StateCallback(code, value); };
  l.Content = [this](std::uint8_t flags, const TFixedWordList& stocks) { ContentCallback(flags, stocks); };
  l.Data = [this](const TStockDataRef& ref) { DataCallback(ref); };
  l.Quote = [this](std::uint16_t s, const TIntradayBuffer& b) { QuoteCallback(s, b); };
  // The number must follow the list's renumbering: FormClose removes the listener by it, and
  // SwitchToPosition compares it with the list's last listener.
  l.Renumbered = [this](int n) { listener = static_cast<std::uint16_t>(n); };
  const int number = list->AttachChart(std::move(l), static_cast<std::uint8_t>(slotNumber));
  if (number < 0) {
    // Fifty charts listen to this list already: this one could never follow it.
    ShowChartStatus("Too many charts of this list");
    Close();
    return;
  }
  listener = static_cast<std::uint16_t>(number);
  listposition = static_cast<std::uint16_t>(std::max(list->Position(), 0));
  stock = list->CurrentStock();
  w.groups.SetTimeframe(timeframe, 1);
  w.groups.relativestock = -1;
  if (ChartExternal) {
    controls.StayOnTop = false;
    controls.OwnTaskbarButton = true;
  }
  // Holds the depth above zero across _load_chart. A Close during the load takes it from 2 to 1
  // there, where Finish does nothing, and the window is taken apart by the Finish at the end of
  // Attach.
  ++loaddepth_;
  _load_chart();
  --loaddepth_;
  if (!Closing()) {
    w.groups.setnumber = 0;
    selectedline = -1;
    grp_load(*this, Paths.Chart + "0.gfx");
    setmode();
    ChartRedraw(w);
    if (ChartAutoRefresh) controls.IntradayRefreshChecked = true;
    controls.Shown = true;
    // From here on data and quotes are accepted and a resize lays out the panes. The first
    // intraday request follows this line, so that its answer is not dropped for w.busy.
    w.busy = 0;
    if (controls.IntradayRefreshChecked) IntradayRefreshClick(true);
    Notify();
  }
  Finish();
}

// False means that Close has been requested. Exceptions from the loader pass through to the catch
// in _load_chart, which closes the window as well.
bool TChartWindow::LoadStored() {
  w.norefresh = 1;
  LoadOHLCData(w.stored, Reference());
  // The last index must be at least 1, so a stock with a single bar is refused.
  if (w.StoredLast() < 1) {
    ShowChartStatus("Invalid data for " + Symbol());
    Close();
    return false;
  }
  setmode();
  ChartRedraw(w);
  ChartZoom(w, -1);
  return true;
}

// Loads the stock at listposition in the current timeframe and returns whether it is shown. Any
// failure requests the window's closing, so callers test Closing() before they go on.
bool TChartWindow::_load_chart() {
  // Read before LoadStored replaces w.stored and its key. It decides below whether relative
  // strength is applied again.
  const bool wasRelative = w.stored.Key.Extra != -1;
  // While this is nonzero, DataCallback, QuoteCallback and RefreshKeepingEdge return at once and
  // cannot change the bars being loaded.
  w.loadmode = 1;
  controls.AddButtonVisible = false;
  CancelPlacedDrawing();
  // A drawing selected on the stock shown before must not be restyled on the next one.
  selectedline = -1;
  selectedtool = -1;
  ++loaddepth_;
  bool done = false;
  try {
    controls.IntradayRefreshVisible = w.groups.timeframe != DailyTimeframe;
    tslist* list = List();
    // Thrown to share the catch below with a failed load: both close the window.
    if (!list || list->Stocks().Count == 0) throw EConvertError("empty list");
    // The list may have become shorter since the position was stored: position 7 in a list of 5
    // stocks becomes 4.
    listposition = static_cast<std::uint16_t>(std::min<int>(listposition, list->Stocks().Count - 1));
    stock = list->Stocks().GetItem(listposition);
    controls.WindowText = Symbol();
    if (w.groups.timeframe == DailyTimeframe) RequestDownload(Reference(), dfFetchIfStale);
    if (LoadStored() && !Closing()) {
      controls.TimeButtonCaption = w.groups.timeframetext;
      w.norefresh = 0;
      grp_refresh(w, 1);
      UpdatePointCaption();
      UpdateChartCaption();
      TellIndicatorDialog();
      w.scroll.SetMin(0);
      // The range is set before the position, so that the position can go to the new end and the
      // newest bars are shown.
      w.scroll.SetMax(w.DisplayedLast());
      w.scroll.SetPosition(w.scroll.Max);
      ChartRedraw(w);
      done = true;
    }
  } catch (const std::exception&) {
    done = false;
    Close();
  }
  // The load brought plain prices, so a chart that was relative before is compared with the same
  // reference stock again.
  if (done && wasRelative && w.groups.relativestock >= 0)
    RelativeOn(*this, MakeStockDataRef(w.groups.relativestock, w.groups.timeframe));
  w.loadmode = 0;
  // Sent after loadmode is back at 0, because DataCallback would ignore an answer that came
  // earlier.
  if (done && controls.IntradayRefreshChecked && w.groups.timeframe != DailyTimeframe)
    RequestDownload(Reference(), dfRefresh);
  // Lowered before Finish, which otherwise could not carry out a Close requested during this load.
  --loaddepth_;
  Notify();
  Finish();
  return done;
}

void TChartWindow::ShowCurrentEntry(int timeframe) {
  // Forgets a stock still waited for, so that its late data cannot move the window away from the
  // entry chosen now.
  ClearStockDataRef(pending);
  if (tslist* list = List()) listposition = static_cast<std::uint16_t>(std::max(list->Position(), 0));
  if (timeframe != w.groups.timeframe) w.groups.SetTimeframe(timeframe, 1);
  _load_chart();
  if (!Closing()) CallHook(BringToFront);
}

void TChartWindow::OpenMenuFrontClick() {
  controls.Rolled = false;
  controls.BottomPanelVisible = true;
  Notify();
  CallHook(BringToFront);
}

// ---- closing ----

void TChartWindow::Close() {
  closerequested_ = true;
  // A window that is still loading closes when the load has returned to it.
  if (loaddepth_ == 0) Finish();
}

// Safe to call repeatedly: it acts when a close was requested, no load is running and FormClose
// has not run yet.
void TChartWindow::Finish() {
  if (closerequested_ && loaddepth_ == 0 && !finished_) FormClose();
}

void TChartWindow::FormClose() {
  if (finished_) return;
  // A running refresh of this window ends before it is taken apart.
  while (w.busy == 3 && ProcessMessages) ProcessMessages();
  finished_ = true;
  closerequested_ = true;
  if (ToolInProgress) {
    ToolInProgress->RemoveFromChart();
    ToolInProgress = nullptr;
  }
  // Makes Closing() true and stops the data and quote callbacks as well as the layout on resize.
  w.busy = 2;
  intradaytimer_.Stop();
  statustimer_.Stop();
  // The list's callbacks capture this window, so they have to go before it is deleted. A listener
  // of 0 means that none was registered.
  if (tslist* list = List(); list && listener >= 1) list->RemoveListener(lkChart, listener);
  listener = 0;
  OnApplyDrawingStyle = nullptr;
  w.htimerEnabled = false;
  if (w.ReleaseHint) w.ReleaseHint();
  controls.Shown = false;
  IndicatorFormChart = slot;
  CallHook(OnChartClosed);
  if (slot >= 1 && slot <= ChartWindowSlots && ChartWindows[static_cast<std::size_t>(slot)] == this)
    ChartWindows[static_cast<std::size_t>(slot)] = nullptr;
  Notify();
  // With a Released hook the owner decides what happens to the object; otherwise it deletes itself
  // from the main thread's queue.
  if (Released) {
    Released();
  } else {
    // Callers up the stack may still be inside this window's routines.
    MainThreadExecutor::Instance().Post([this] { delete this; });
  }
}

// ---- layout ----

void TChartWindow::setmode() {
  // Shares the height above the bottom bar among the panes by percent. With Height 450 the room is
  // 400; two panes at 60 and 40 percent give the first 240 pixels, the splitter takes 3, and the
  // second starts at 243 with the remaining 157.
  if (!layoutinitialised) {
    for (auto& g : w.groups.groups) g.series = {};
    layoutinitialised = true;
    return;
  }
  const int count = std::clamp(w.panecount, 1, ChartPaneCount);
  const int room = std::max(Height - BottomBarHeight, 0);
  int top = 0;
  for (int i = 0; i < ChartPaneCount; ++i) {
    TPaneLayout& p = layout[static_cast<std::size_t>(i)];
    TChart& pane = w.Pane(i + 1);
    p.Visible = i < count;
    p.FillsRest = i == count - 1;
    p.SplitterVisible = p.Visible && !p.FillsRest;
    p.Height = NearestInt(room / 100.0 * percent[static_cast<std::size_t>(i)]);
    p.Top = top;
    // The last visible pane takes what is left instead of its percentage, which absorbs rounding
    // and the splitters. It is also the one with the date labels.
    if (p.FillsRest) p.Height = std::max(room - top, 0);
    if (p.Visible) top += p.Height + (p.SplitterVisible ? 3 : 0);
    pane.Visible = p.Visible;
    pane.Height = p.Visible ? p.Height : 0;
    pane.ShowDateLabels = p.FillsRest;
  }
  Notify();
}

void TChartWindow::OnSplitChange(const std::array<int, ChartPaneCount>& heights) {
  const int room = Height - BottomBarHeight;
  if (room <= 0) return;  // no room: the heights say nothing about the percentages
  // The inverse of the sum in setmode: 240 pixels of a room of 400 are stored as 60, so the
  // proportions survive a later resize.
  for (int i = 0; i < ChartPaneCount; ++i)
    percent[static_cast<std::size_t>(i)] = NearestInt(heights[static_cast<std::size_t>(i)] * 100.0 / room);
  Notify();
}

// ---- captions ----

void TChartWindow::UpdatePointCaption() {
  controls.tulabel = "One point represents " + LowerCase(w.groups.pointtext);
  controls.TimeButtonCaption = w.groups.timeframetext;
  Notify();
}

void TChartWindow::UpdateChartCaption(const std::string& extra) {
  const TOHLCData& d = w.stored;
  const int L = w.StoredLast();
  if (L < 0) return;
  // Bars before the first stored one count as no volume: the sum is still divided by 30.
  std::int64_t acc = 0;
  // Each bar adds a thirtieth of its volume as an integer in units of 1/10000, and the label
  // divides by 10000 again. Thirty bars of 3000 add 1,000,000 each and give 3000; ten such bars
  // give 1000.
  for (int i = L; i >= std::max(L - 29, 0); --i) acc += static_cast<std::int64_t>(std::nearbyint(d.Volume[i] / 30.0 * 10000.0));
  // A last bar not marked valid is passed over for the close and date, unless it is the sole bar.
  const int shown = (d.Valid[L] || L == 0) ? L : L - 1;
  const std::string date = ChartLongDate(d.Dates[shown]);
  tslist* list = List();
  std::string listText;
  // The place in the list is left out when the list bears the symbol's own name. Positions count
  // from 0 inside and from 1 in the caption.
  if (list && list->Name != Symbol())
    listText = " " + IntToStr(listposition + 1) + "/" + IntToStr(list->Stocks().Count) + " in " + list->Name + " ";
  std::string name = Symbol();
  if (ChartFullName && StockDatabase && IsStockIndex(*StockDatabase, stock)) {
    std::string longName = StockName(*StockDatabase, stock);
    if (!longName.empty()) name = longName;
  }
  std::string relative;
  if (w.groups.relativestock >= 0) relative = " - Relative Strength against " + SymbolOf(w.groups.relativestock);
  // An extra text takes the place of both the list position and the relative strength note.
  if (extra.empty()) {
    controls.Caption = name + listText;
    controls.AddCaption = relative;
  } else {
    controls.Caption = name;
    controls.AddCaption = " - " + extra;
  }
  controls.WindowText = Symbol();
  controls.Label4 = Symbol() + " closed at " + PriceText(d.Close[shown]) + " on " + date +
                    " - Avg. daily Vol: " + AxisValueText(10, false, static_cast<double>(acc) / 10000.0) + " Shares";
  THighLowResult hl;
  HighestLowest(d, std::max(L - 199, 0), L, hl, false);
  controls.t52h = "52W High: " + PriceText(hl.Highest);
  controls.t52l = "52W Low: " + PriceText(hl.Lowest);
  controls.ListButtonsVisible = list && list->Stocks().Count >= 2;
  Notify();
}

void TChartWindow::ShowChartStatus(const std::string& text) {
  controls.StatusLabel = text;
  controls.StatusVisible = true;
  // Stopping first gives a new message its full time, instead of letting the timer of the one
  // before hide it early.
  statustimer_.Stop();
  statustimer_.Start(3000, [this] { StatusLabelTimerTick(); });
  Notify();
}

void TChartWindow::StatusLabelTimerTick() {
  statustimer_.Stop();
  controls.StatusVisible = false;
  Notify();
}

void TChartWindow::ShowLoadingStatus() {
  ShowChartStatus("Loading " + SymbolOf(pending.Stock) + " " + TimeframeText(pending.Timeframe, 1));
}

// ---- list listeners ----

void TChartWindow::StateCallback(std::uint8_t flags, int position) {
  if (Closing()) return;
  tslist* list = List();
  if (!list) return;
  if (flags & ncPosition) {
    // A negative or unchanged position needs no load, just a fresh caption.
    if (position >= 0 && position != listposition) {
      listposition = static_cast<std::uint16_t>(position);
      _load_chart();
    } else {
      UpdateChartCaption();
    }
  }
  // The load above may have ended in a close.
  if (Closing()) return;
  if (flags & ncNameOrContent) {
    // The stock on show stays and its position is looked up again, since the order may have
    // changed. If it is not found, the old position is kept.
    int p = list->Stocks().IndexOf(stock);
    if (p >= 0) listposition = static_cast<std::uint16_t>(p);
    UpdateChartCaption();
  }
}

void TChartWindow::ContentCallback(std::uint8_t flags, const TFixedWordList& stocks) {
  if (Closing()) return;
  tslist* list = List();
  // Replaced content ends the window even if the new list holds the same stock, whereas a removal
  // does so only when the shown stock is gone.
  if ((flags & cfReplace) || !list) {
    Close();
    return;
  }
  if ((flags & cfRemoved) && !list->Contains(stock)) {
    Close();
    return;
  }
  if (flags & cfAdded) {
    // Limits the count to the capacity MaxStocks before Items is read.
    const int n = std::min<int>(stocks.Count, MaxStocks);
    for (int i = 0; i < n; ++i)
      if (stocks.Items[i] == stock) {
        controls.AddButtonVisible = false;
        controls.RemoveButtonVisible = true;
      }
  }
  // Stocks added or removed in front of this one shift its index.
  int p = list->Stocks().IndexOf(stock);
  if (p >= 0) listposition = static_cast<std::uint16_t>(p);
  UpdateChartCaption();
}

void TChartWindow::DataCallback(const TStockDataRef& ref) {
  // Two references matter: what is on show, and what the window waits for in pending. Data for
  // other stocks or timeframes is ignored, as is data arriving during a load.
  const TStockDataRef own = Reference();
  const bool mine = ref.Stock == own.Stock && ref.Timeframe == own.Timeframe;
  const bool waited = ref.Stock == pending.Stock && ref.Timeframe == pending.Timeframe;
  if (!(mine || waited) || w.loadmode != 0 || w.busy != 0) return;
  const TStockDataRef key = MakeStockDataRef(ref.Stock, ref.Timeframe);
  if (DataFreshness(key) == dfNoData) {
    ShowChartStatus("No " + TimeframeText(ref.Timeframe, 1) + " data available for " + SymbolOf(ref.Stock));
    return;
  }
  tslist* list = List();
  if (ref.Stock == stock) {
    // The data may be for a pending timeframe of the same stock; the switch then happens here in
    // place, before Reference() is used for loading.
    w.groups.SetTimeframe(ref.Timeframe, w.groups.multiplier);
    if (list) {
      int p = list->Stocks().IndexOf(stock);
      if (p >= 0) listposition = static_cast<std::uint16_t>(p);
    }
    try {
      // Tested before the load overwrites the key. The loaded bars are absolute prices and must be
      // made relative again.
      const bool relative = w.stored.Key.Extra != -1 && w.groups.relativestock >= 0;
      LoadOHLCData(w.stored, Reference());
      if (relative) MakeRelative(w.stored, MakeStockDataRef(w.groups.relativestock, w.groups.timeframe));
    } catch (const std::exception&) {
      ShowChartStatus("Invalid data for " + Symbol());
      return;
    }
    RefreshKeepingEdge();
    UpdatePointCaption();
  } else if (waited && list) {
    int p = list->Stocks().IndexOf(ref.Stock);
    // Cleared before the switch and also when the stock has left the list, so that the wait ends
    // either way.
    ClearStockDataRef(pending);
    if (p >= 0) SwitchToPosition(p);
  }
}

void TChartWindow::QuoteCallback(std::uint16_t s, const TIntradayBuffer& buffer) {
  if (s != stock || w.loadmode != 0 || w.busy != 0) return;
  if (w.stored.Key.Extra != -1) return;  // relative quotes are not prices of this stock
  MergeIntradayBuffer(w.stored, buffer);
  RefreshKeepingEdge();
}

// Recomputes after new data without moving a user who has scrolled back. If the last shown bar was
// among the newest five, the view follows the end: with 500 as the last index, 496 follows and 495
// stays put.
void TChartWindow::RefreshKeepingEdge() {
  if (w.loadmode != 0) return;
  const int lastShown = w.lastshown;
  const int before = w.DisplayedLast();
  // Keeps callbacks that arrive during the refresh from starting another one.
  w.loadmode = 2;
  grp_refresh(w, 0);
  w.loadmode = 0;
  if (before - 5 < lastShown && w.lastshown != w.DisplayedLast()) {
    w.scroll.SetMax(w.DisplayedLast());
    w.scroll.SetPosition(w.scroll.Max);
    ChartRedraw(w);
  }
  UpdateChartCaption();
}

void TChartWindow::SwitchToPosition(int position) {
  tslist* list = List();
  if (!list || position < 0) return;
  // If this chart is the list's last listener, the list's own position is moved, and StateCallback
  // loads the stock when told of it. Otherwise this window moves alone and the list keeps its
  // position.
  if (list->LastListenerSlot() == listener) {
    list->SetState(lsPosition, position);
  } else {
    listposition = static_cast<std::uint16_t>(position);
    _load_chart();
  }
}

// ---- intraday refresh ----

void TChartWindow::IntradayRefreshClick(bool ticked) {
  controls.IntradayRefreshChecked = ticked;
  // Stopped in both cases: unticking ends the refresh, and ticking again restarts the interval.
  // The direct tick below requests data at once instead of after the first interval.
  intradaytimer_.Stop();
  if (ticked) {
    intradaytimer_.Start(60000, [this] { IntradayDownloadTimerTick(); });
    IntradayDownloadTimerTick();
  }
}

void TChartWindow::IntradayDownloadTimerTick() {
  if (Closing()) return;
  // A daily chart has no periodic refresh, so the first tick ends the timer.
  if (w.groups.timeframe == DailyTimeframe) {
    intradaytimer_.Stop();
    return;
  }
  RequestDownload(Reference(), dfRefresh);
}

// ---- form events ----

void TChartWindow::FormActivate(bool programReady) {
  controls.CaptionActive = true;
  if (programReady) TellIndicatorDialog();
  Notify();
}

void TChartWindow::FormDeactivate() {
  w.htimerEnabled = false;
  if (w.ReleaseHint) w.ReleaseHint();
  if (!Closing()) controls.CaptionActive = false;
  Notify();
}

void TChartWindow::FormHide() { OnWindowsChanged.Raise(this); }

void TChartWindow::FormResize(int height) {
  Height = height;
  // While the window is busy just the height is kept; Attach calls setmode after loading and uses
  // it then.
  if (w.busy == 0) setmode();
}

// Rolling changes flags alone. Pane heights and percentages stay, so unrolling needs no new
// layout.
void TChartWindow::formcaptionRollClick(bool rolled) {
  controls.Rolled = rolled;
  controls.BottomPanelVisible = !rolled;
  Notify();
}

}  // namespace quorin
