/*
 * Supplies the table window with its contents and decides which symbol list a request to show a
 * source uses. Cell functions turn database, portfolio or quote values into a text and a colour
 * code, which CellPaint turns into colours; sorting works on the finished texts alone.
 * ShowSourceHandler picks or binds one of the shared SymbolLists, calls the window hooks, then
 * frees the list if nothing listens to it. Saving and restoring chart windows builds on that
 * handler and reads its result from LastShownWindow.
 */
#include "shell/_active_grid_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "charting/_active_chart_logic.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/_tslist.h"
#include "market_data/markettime.h"
#include "market_data/portfolio.h"
#include "market_data/pricetext.h"
#include "market_data/setdataevents.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "market_data/sourcelists.h"
#include "market_data/sourceevents.h"
#include "market_data/dataevents.h"

namespace quorin {

// ---- column setups ----

std::vector<int> SetupKinds(const TColumnSetup& setup) {
  std::vector<int> kinds;
  for (int i = 0; i <= setup.Last && i < ColumnSetupKinds; ++i)
    if (setup.Kinds[i] >= 0) kinds.push_back(setup.Kinds[i]);
  return kinds;
}

TColumnSetup SelectColumnSetup(const TStringList& lines, int index, std::string* name, std::string* error) {
  TColumnSetup setup;
  ClearColumnSetup(setup);
  if (lines.empty()) return setup;
  // The empty case must have returned before this: with no lines the upper bound would be -1,
  // below the lower one, and std::clamp is undefined for that.
  index = std::clamp(index, 0, static_cast<int>(lines.size()) - 1);
  const std::string& line = lines[static_cast<std::size_t>(index)];
  if (name) *name = ColumnSetupName(line);
  try {
    TextToColumnSetup(setup, line);
  } catch (const EConvertError& e) {
    // A damaged line must not take the table down: it shows the default setup instead.
    setup = DefaultColumnSetup();
    if (error) *error = "Column setup " + IntToStr(index + 1) + " is damaged (" + e.what() + "); the default setup is shown";
  }
  return setup;
}

// ---- colours ----

TColorScheme ColorSchemeOf(int scheme) {
  switch (scheme) {
    case 1: return {0x00FFFFFF, 0};
    case 2: return {0, 0x00FFFFFF};
    // TColor holds blue, green, red from the high byte down, so this background is RGB(14, 50,
    // 160).
    case 3: return {0x00A0320E, 0x00FFFFFF};
    default: return {0x00DFDFDF, 0};
  }
}

TCellPaint CellPaint(int kind, int scheme, int code, std::string_view text) {
  TCellPaint p;
  TColorScheme s = ColorSchemeOf(scheme);
  p.Background = s.Background;
  p.Text = s.Text;
  // A kind counts as right-aligned when its minimum width is not 0; the range test keeps an
  // unknown kind from indexing past the table.
  p.RightAligned = kind >= 0 && kind < ColumnKindCount && ColumnMinWidths[static_cast<std::size_t>(kind)] != 0;
  // Code 3 is odd and at most 4, so it gives a green background; code 6 is even and above 4, so it
  // gives a red frame. Code 0 leaves the scheme's colours.
  if (code >= 1 && code <= 6) {
    TColor c = code % 2 == 1 ? HighlightGreen : HighlightRed;
    if (code <= 2) p.Text = c;
    else if (code <= 4) p.Background = c;
    else {
      p.Framed = true;
      p.Frame = c;
    }
  }
  // The sign is tested after the code and therefore wins for the text colour: "+1.20" with code 2
  // ends up dark green, not red. Backgrounds and frames from codes 3 to 6 stay as they are.
  if (!text.empty() && text[0] == '+') p.Text = DarkGreenText;
  else if (!text.empty() && text[0] == '-') p.Text = PureRedText;
  // Highlight colours are too light for text on the light schemes.
  if (p.Text == HighlightGreen) p.Text = DarkGreenText;
  else if (p.Text == HighlightRed) p.Text = PureRedText;
  return p;
}

// ---- cell texts ----

namespace {

std::string Price(double v) { return FormatPrice(false, true, v); }

// A code outside the name list gives an empty cell instead of an access past its end.
std::string NameAt(const TStringList& names, int code) {
  return code >= 0 && code < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(code)] : std::string();
}

// A date of 0 means that there is no date to show.
std::string DateOrNA(double date) { return date == 0 ? std::string("N/A") : DateToText(date); }

}  // namespace

std::string TimeOfDayText(double time) {
  TTimeParts t = DecodeTime(time);
  auto two = [](int v) {
    std::string s = IntToStr(v);
    return s.size() < 2 ? "0" + s : s;
  };
  return two(t.Hour) + ":" + two(t.Minute) + ":" + two(t.Second);
}

TCellText StockCellText(int kind, std::uint16_t stock) {
  TCellText c;
  // This test has to come first, because the sector and industry lookups below index their arrays
  // directly with the stock number.
  if (StockDatabase == nullptr || !IsStockIndex(*StockDatabase, stock)) return c;
  const TStockDatabase& db = *StockDatabase;
  if (IsLiveKind(kind)) return c;
  // The bar and the summary are fetched only for the kinds that use them, so a symbol or name cell
  // does not pay for them.
  if (kind >= 4 && kind <= 17) {
    TPriceBar last = GetLastBar(db, stock);
    TStockSummary sum = GetSummary(db, stock);
    switch (kind) {
      case 4: c.Text = Price(last.Close); break;
      case 5: c.Text = Price(last.Open); break;
      case 6: c.Text = Price(last.High); break;
      case 7: c.Text = Price(last.Low); break;
      case 8: c.Text = IntToStr(last.Volume); break;
      case 9: c.Text = DateOrNA(last.Date); break;
      case 10: c.Text = ChangeText(last, sum.PreviousBar, c.Code); break;
      case 11: c.Text = ChangePercentText(last, sum.PreviousBar, c.Code); break;
      case 12: c.Text = IntToStr(sum.AverageVolume); break;
      case 13: c.Text = Price(sum.AverageClose); break;
      case 14: c.Text = Price(sum.RSIValue); break;
      case 15: c.Text = Price(sum.StochasticValue); break;
      case 16: c.Text = Price(sum.High200); break;
      case 17: c.Text = Price(sum.Low200); break;
    }
    return c;
  }
  if (kind >= 32 && kind <= 37) {
    if (Portfolio == nullptr) return c;
    TPortfolioPosition p = Portfolio->GetPosition(stock);
    switch (kind) {
      case 32: c.Text = SharesText(p); break;
      case 33: c.Text = PositionDateText(p); break;
      case 34: c.Text = AveragePriceText(p); break;
      case 35: c.Text = PriceDifferenceText(p); break;
      case 36: c.Text = TotalCostText(p); break;
      case 37: c.Text = NetResultText(p); break;
    }
    return c;
  }
  switch (kind) {
    case 0: c.Text = StockSymbol(db, stock); break;
    case 1: c.Text = StockName(db, stock); break;
    case 2: c.Text = NameAt(SectorNames, db.Sector[stock]); break;
    case 3: c.Text = NameAt(IndustryNames, db.Industry[stock]); break;
    default: break;
  }
  return c;
}

TLiveCellOptions LiveCellOptionsFromSettings() {
  return {StreamIndicateTradeBidAsk, StreamIndicateTradeHL, StreamIndicateBidAsk};
}

namespace {
// Gives a green frame (5) for a rise and a red one (6) for a fall; no change, or a switched-off
// option, gives no colour.
int DirectionCode(bool enabled, int direction) {
  if (!enabled) return 0;
  return direction > 0 ? 5 : direction < 0 ? 6 : 0;
}
}  // namespace

TCellText LiveCellText(int kind, std::uint16_t stock, const TIntradayBuffer& buffer, const TLiveCellOptions& o) {
  TCellText c;
  if (!IsLiveKind(kind) || StockDatabase == nullptr || !IsStockIndex(*StockDatabase, stock)) return c;
  const TQuoteRecord& q = buffer.Quote;
  TPriceBar reference = GetLastBar(*StockDatabase, stock);
  // Only the close of this local copy is replaced, so the change columns compare with the quote's
  // own previous close when it has one and with the database's last close otherwise.
  if (q.PrevClose != 0) reference.Close = q.PrevClose;
  TPriceBar live = QuoteToBar(q);
  switch (kind) {
    case 18:
      c.Text = Price(q.Last);
      // The four tests run in rising priority, each overwriting the code before it. With both
      // options on, bid 10.00, ask 10.02, high 10.02 and a last trade at 10.02, the code becomes 1
      // and then 3, so the day's high shows rather than the trade at the ask.
      if (o.TradeBidAsk && q.Last >= q.Ask) c.Code = 1;
      if (o.TradeBidAsk && q.Last <= q.Bid) c.Code = 2;
      // A high or low of 0 counts as not yet known; without the test, any trade would pass as a
      // new high against 0.
      if (o.TradeHL && q.High != 0 && q.Last >= q.High) c.Code = 3;
      if (o.TradeHL && q.Low != 0 && q.Last <= q.Low) c.Code = 4;
      break;
    case 19: c.Text = IntToStr(q.LastSize); break;
    case 20: c.Text = Price(q.Bid); c.Code = DirectionCode(o.BidAsk, q.BidDirection); break;
    case 21: c.Text = Price(q.Ask); c.Code = DirectionCode(o.BidAsk, q.AskDirection); break;
    case 22: c.Text = IntToStr(q.BidSize); break;
    case 23: c.Text = IntToStr(q.AskSize); break;
    // The byte is read as signed before it is widened, so 0xFF shows as -1 and not as 255.
    case 24: c.Text = IntToStr(static_cast<int>(static_cast<signed char>(q.BidTrend))); break;
    case 25: c.Text = IntToStr(static_cast<std::uint32_t>(q.Volume)); break;
    case 26: c.Text = TimeOfDayText(q.Time); break;
    case 27: c.Text = Price(q.High); c.Code = DirectionCode(o.BidAsk, q.HighDirection); break;
    case 28: c.Text = Price(q.Low); c.Code = DirectionCode(o.BidAsk, q.LowDirection); break;
    case 29: c.Text = ChangeText(live, reference, c.Code); break;
    case 30: c.Text = ChangePercentText(live, reference, c.Code); break;
    case 31:
      c.Text = IntToStr(buffer.BarCount) + " min";
      if (buffer.BarCount >= 20) c.Code = 1;
      break;
  }
  return c;
}

// ---- sorting ----

namespace {

// Strips the decoration in a fixed order: "$" first, then a trailing " %", then "+". So "+1.25 %"
// reads as 1.25, while an empty cell is no number.
bool ReadNumber(const std::string& s, double& v) {
  std::string t = Trim(s);
  // The money columns carry a "$" and the percent column a " %": they sort as numbers too.
  if (!t.empty() && t[0] == '$') t.erase(0, 1);
  if (t.size() > 2 && t.compare(t.size() - 2, 2, " %") == 0) t.resize(t.size() - 2);
  if (t.empty()) return false;
  if (t[0] == '+') t.erase(0, 1);
  // Infinite and NaN values are refused because a NaN key would break the strict ordering that
  // std::stable_sort relies on.
  return TryStrToFloat(t, v) && std::isfinite(v);
}

// Accepts two or three fields and writes v only on success. The result is a fraction of a day:
// "09:30" gives 34200 / 86400, about 0.396.
bool ReadTime(std::string_view s, double& v) {
  TStringList parts = SplitString(Trim(s), ":");
  if (parts.size() < 2 || parts.size() > 3) return false;
  int h = 0, m = 0, sec = 0;
  if (!TryStrToInt(parts[0], h) || !TryStrToInt(parts[1], m)) return false;
  if (parts.size() == 3 && !TryStrToInt(parts[2], sec)) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  v = (h * 3600 + m * 60 + sec) / 86400.0;
  return true;
}

bool ReadDateTime(const std::string& s, double& v) {
  std::string t = Trim(s);
  std::size_t blank = t.find(' ');
  double date = 0, time = 0;
  // Without a blank the position is npos, so substr takes the whole text as the date and the time
  // stays 0.
  if (!TryTextToDate(t.substr(0, blank), date)) return false;
  if (blank != std::string::npos && !ReadTime(t.substr(blank + 1), time)) return false;
  v = date + time;
  return true;
}

}  // namespace

// One cell that does not fit rules a kind out for the whole column. A single "N/A" among dates
// therefore makes the column Text, where dates written yyyy-mm-dd still sort by time and "N/A"
// comes after them in ascending order. An empty column counts as Number, since all_of holds for no
// cells.
TSortKind SortKindOf(const std::vector<std::string>& cells) {
  double v = 0;
  if (std::all_of(cells.begin(), cells.end(), [&](const std::string& c) { return ReadNumber(c, v); }))
    return TSortKind::Number;
  if (std::all_of(cells.begin(), cells.end(), [&](const std::string& c) { return ReadDateTime(c, v); }))
    return TSortKind::DateTime;
  if (std::all_of(cells.begin(), cells.end(), [&](const std::string& c) { return ReadTime(c, v); }))
    return TSortKind::Time;
  return TSortKind::Text;
}

// Sorts row indexes by keys computed once beforehand, so no cell is parsed again during
// comparisons. For "$10", "$9", "$10" the ascending order is 1, 0, 2 and the descending one 0, 2,
// 1.
std::vector<int> SortedOrder(const std::vector<std::string>& cells, bool ascending) {
  std::vector<int> order(cells.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  TSortKind kind = SortKindOf(cells);
  if (kind == TSortKind::Text) {
    std::vector<std::string> keys;
    keys.reserve(cells.size());
    for (const auto& c : cells) keys.push_back(UpperCase(c));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      // Descending swaps the operands instead of reversing the result or negating the test. Equal
      // rows thus keep their original order in both directions, and equal keys never compare as
      // less.
      return ascending ? keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]
                       : keys[static_cast<std::size_t>(b)] < keys[static_cast<std::size_t>(a)];
    });
    return order;
  }
  std::vector<double> keys(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The return values can be ignored here: SortKindOf has just read each cell successfully with
    // the same function.
    if (kind == TSortKind::Number) ReadNumber(cells[i], keys[i]);
    else if (kind == TSortKind::DateTime) ReadDateTime(cells[i], keys[i]);
    else ReadTime(cells[i], keys[i]);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return ascending ? keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]
                     : keys[static_cast<std::size_t>(b)] < keys[static_cast<std::size_t>(a)];
  });
  return order;
}

// Repeated clicks on one column alternate between ascending and descending, while a click on
// another column starts ascending.
bool NextSortAscending(int clickedColumn, int sortColumn, bool sortAscending) {
  return !(clickedColumn == sortColumn && sortAscending);
}

// ---- slots and texts ----

int HighestFreeTableSlot(const std::array<const void*, TableSlotCount>& slots) {
  // Slot 0 is left out of the search, so the result can be -1 even while slot 0 is empty.
  for (int i = TableSlotCount - 1; i >= 1; --i)
    if (slots[static_cast<std::size_t>(i)] == nullptr) return i;
  return -1;
}

std::string GridLimitText() {
  return "This list exceeds the " + IntToStr(GridRowLimit) + " Symbols limit for grid-presantable data";
}

std::string StockCountText(int count) { return " (" + IntToStr(count) + " Stocks)"; }

// ---- showing sources ----

TShowSourceHooks ShowSourceHooks;
// Set by ShowSourceHandler from the window hooks and not reset at its start. A caller that wants
// to know what its own request opened must clear it before raising the event.
void* LastShownWindow = nullptr;

TSourceAddress IndustryListAddress(int industry) {
  TSourceAddress a = ClearedSource();
  a.Scope = ssBuiltIn;
  a.Depth = 2;
  // The path element is a single byte, so the industry code must lie in 0..255 to be kept whole.
  a.Path[2] = static_cast<std::uint8_t>(industry);
  return a;
}

TSourceAddress ChartSource(const TSourceAddress& address, std::uint8_t mode, std::uint16_t stock) {
  if ((mode & 1) == 0 || address.Scope != ssTemp) return address;
  // Without a valid stock there is no industry to look up, so the temporary address is kept.
  if (StockDatabase == nullptr || !IsStockIndex(*StockDatabase, stock)) return address;
  return IndustryListAddress(StockDatabase->Industry[stock]);
}

namespace {
bool SourceListFiltered(const TSourceAddress& address) {
  int kind = 3;
  // Only a user source whose root number lies inside RootKinds takes its kind from there; other
  // addresses use entry 3.
  if (address.Scope == ssUser && address.Path[0] < RootKinds.size()) kind = RootKinds[address.Path[0]];
  return SourceKinds[static_cast<std::size_t>(kind)].Filtered;
}
}  // namespace

int OpenSymbolList(const TSourceAddress& address, int stock) {
  int found = -1;
  for (int i = SymbolListCount - 1; i >= 0; --i) {
    tslist* l = SymbolLists[static_cast<std::size_t>(i)];
    if (l != nullptr && l->Bound && SameSource(l->Source, address)) {
      found = i;
      break;
    }
  }
  bool stockGiven = stock >= 0 && stock <= MaxStockIndex;
  // A list on the right source that lacks the wanted stock is not reused. Another list is then
  // bound to the same source, so two lists may share one address.
  if (found >= 0 && stockGiven && !SymbolLists[static_cast<std::size_t>(found)]->Contains(static_cast<std::uint16_t>(stock)))
    found = -1;
  if (found < 0) {
    found = FindFreeSymbolList();
    // At this point no list has been touched, so a caller may report the failure without undoing
    // anything.
    if (found < 0) return -1;
    SymbolLists[static_cast<std::size_t>(found)]->Bind(found, address, true, SourceListFiltered(address),
                                                       stockGiven ? stock : -1);
    return found;
  }
  if (stockGiven) {
    tslist* l = SymbolLists[static_cast<std::size_t>(found)];
    int position = l->Stocks().IndexOf(static_cast<std::uint16_t>(stock));
    // A reused list moves to the requested stock, and only if it is not already there; without a
    // given stock its position stays as it was.
    if (position >= 0 && position != l->Position()) l->SetState(lsPosition, position);
  }
  return found;
}

void* ShowListChart(int list, int timeframe) {
  if (list < 0 || list >= SymbolListCount || SymbolLists[static_cast<std::size_t>(list)] == nullptr) return nullptr;
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  TStockDataRef ref;
  ref.Stock = l->CurrentStock();
  ref.Timeframe = static_cast<std::uint16_t>(timeframe);
  std::uint8_t mode = dfFetchIfStale;
  // The wait flag is added only when there is a stock and it has no data at all; stale data can
  // still be charted at once while the fetch runs.
  if (ref.Stock != 65535 && DataFreshness(ref) == dfNoData) mode = dfFetchIfStale | dfWaitAlert;
  // The request goes out before the early return below, because in the waiting case it is what
  // gets the data that the later chart needs.
  if (l->Bound) OnDownloadRequest.Raise(ref, mode, l->Source);
  if (mode & dfWaitAlert) return nullptr;
  TChartWindow* found = nullptr;
  for (int s = 1; s <= ChartWindowSlots; ++s) {
    TChartWindow* w = ChartWindows[static_cast<std::size_t>(s)];
    // Windows that are closing are passed over, since bringing one up would hand the caller a
    // window about to vanish.
    if (w == nullptr || w->Closing() || w->listindex != list) continue;
    // Either the same position or the same stock is enough. The loop does not stop at a match, so
    // the highest matching slot is used.
    if (w->listposition == l->Position() || w->stock == ref.Stock) found = w;
  }
  if (found != nullptr) {
    found->ShowCurrentEntry(timeframe);
    return found;
  }
  int slot = OpenChartWindow(list, timeframe);
  return slot < 1 ? nullptr : ChartWindows[static_cast<std::size_t>(slot)];
}

std::string NoFreeListText() {
  return "No free symbol list: close a chart or table window to open another";
}

namespace {
// The list a request found bound already, or -1 (then OpenSymbolList binds a new one).
int BoundListOf(const TSourceAddress& address) {
  for (int i = SymbolListCount - 1; i >= 0; --i) {
    tslist* l = SymbolLists[static_cast<std::size_t>(i)];
    if (l != nullptr && l->Bound && SameSource(l->Source, address)) return i;
  }
  return -1;
}

// A table, an explorer or a numbered listener each count as use of the list; LastListenerSlot
// returning 0 stands for no numbered listener.
bool ListHasListeners(const tslist& l) {
  return l.TableSlot != FreeListenerSlot || l.ExplorerSlot != FreeListenerSlot || l.LastListenerSlot() != 0;
}

void ReleaseUnheardList(int list) {
  if (list < 0 || list >= SymbolListCount) return;
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  // Unbound lists and lists still in use are left alone, so callers may call this after any
  // request without checking what it opened.
  if (l == nullptr || !l->Bound || ListHasListeners(*l)) return;
  try {
    l->Release();
  } catch (const std::exception&) {
    // The list is reset all the same; a list file that cannot be written keeps its old stocks.
  }
}
}  // namespace

// Bit 1 of mode asks for a chart and bit 2 for a table; bit 1 of options asks for the window to
// come up. The steps are: settle the address, get a list, let the hooks attach windows to it, then
// release it if none did.
void ShowSourceHandler(const TSourceAddress& given, std::uint8_t mode, std::uint8_t options, const TStockDataRef& ref) {
  const auto& h = ShowSourceHooks;
  TSourceAddress address = ChartSource(given, mode, ref.Stock);
  int timeframe = ref.Timeframe == 65535 ? 9 : ref.Timeframe;
  // The 16-bit "no stock" value 65535 becomes -1, the form OpenSymbolList takes for a request
  // without a stock.
  int stock = ref.Stock == 65535 ? -1 : ref.Stock;
  // An unset hook counts as start-up still running, in which case a table request opens its own
  // window instead of rebinding the main table.
  bool finished = h.StartupFinished && h.StartupFinished();
  int list = -1;
  if ((mode & 1) != 0 || !finished) {
    list = OpenSymbolList(address, stock);
  } else if ((mode & 2) != 0) {
    int mainList = h.MainTableList ? h.MainTableList() : -1;
    // When the main table already shows this source its list is kept as it is, and the requested
    // stock does not move it.
    if (mainList >= 0 && SymbolLists[static_cast<std::size_t>(mainList)]->Bound &&
        SameSource(SymbolLists[static_cast<std::size_t>(mainList)]->Source, address)) {
      list = mainList;
    } else {
      list = OpenSymbolList(address, stock);
      // The main table must move onto the new list before the release at the end, or that list
      // would have no listener and be freed at once.
      if (list >= 0 && h.RebindMainTable) h.RebindMainTable(list);
    }
  }
  if (list < 0) {
    // A request with neither the chart nor the table bit ends here without a message.
    if ((mode & 3) != 0) StatusText.Set(NoFreeListText());
    return;
  }
  if ((mode & 1) != 0 && (options & 1) != 0 && h.ShowListChart) LastShownWindow = h.ShowListChart(list, timeframe);
  if ((mode & 2) != 0) {
    if (h.SourceVisited) h.SourceVisited(address, SourceCaption(address));
    if (h.ListShown) h.ListShown(address);
    // Needed only during start-up; later the main table already shows the list. If a chart was
    // opened in the same call, the table replaces it as the last shown window.
    if ((options & 1) != 0 && !finished && h.ShowListTable) LastShownWindow = h.ShowListTable(list);
  }
  // Whatever opened nothing must not keep the list: nobody would ever release it.
  ReleaseUnheardList(list);
}

bool ApplySourceChange(const TSourceAddress& address, std::uint8_t flags, const TFixedWordList& stocks) {
  // The stocks and the address arrive by reference and could belong to a list that the calls below
  // bind, change or release, so both are copied first.
  auto copy = std::make_unique<TFixedWordList>(stocks);
  const TSourceAddress source = address;
  // Must be asked before OpenSymbolList, which would itself make the source bound and hide whether
  // the list was taken just for this change.
  const bool boundBefore = BoundListOf(source) >= 0;
  // Passing -1 accepts a bound list whatever stocks it holds and leaves its position alone.
  const int list = OpenSymbolList(source, -1);
  if (list < 0) {
    StatusText.Set(NoFreeListText());
    return false;
  }
  tslist* l = SymbolLists[static_cast<std::size_t>(list)];
  // With apply as 4 and save as 16, incoming flags 5 become 17: apply is removed, save is added
  // and the other bits pass through.
  const std::uint8_t applied = static_cast<std::uint8_t>((flags & ~cfApply) | cfSave);
  l->ApplyChange(applied, *copy);
  if (!boundBefore) ReleaseUnheardList(list);
  return true;
}

// ---- Environment/sources ----

namespace {
// Marks an entry as a table; being negative, it cannot be mistaken for a stock number.
constexpr std::int32_t kTableEntry = -3;
}

void SaveSourceWindows(const std::string& path) {
  TSourceList entries;
  for (int s = 1; s <= ChartWindowSlots; ++s) {
    int list = -1, stock = -1;
    std::string place;
    // The hook fills list, stock and place, and its false result skips slots without a window. The
    // three are declared inside the loop so that nothing carries over from the slot before.
    if (!ShowSourceHooks.ChartWindowPlace || !ShowSourceHooks.ChartWindowPlace(s, list, stock, place)) continue;
    if (list < 0 || list >= SymbolListCount || SymbolLists[static_cast<std::size_t>(list)] == nullptr) continue;
    const tslist& l = *SymbolLists[static_cast<std::size_t>(list)];
    if (!l.Bound) continue;
    entries.Add(l.Source, stock, place);
  }
  if (entries.Count == 0) {
    // With no chart open the old file has to go, or the next restore would bring back windows the
    // user had closed. RestoreSourceWindows takes the missing file as success.
    std::remove(path.c_str());
    return;
  }
  entries.SaveToFile(path);
}

bool RestoreSourceWindows(const std::string& path) {
  if (!FileExists(path)) return true;
  TSourceList entries;
  bool complete = true;
  try {
    entries.LoadFromFile(path);
  } catch (const EConvertError&) {
    complete = false;  // the entries before the damaged one are restored
  }
  for (int i = 0; i < entries.Count; ++i) {
    const TSourceAddress address = entries.GetAddress(i);
    const std::int32_t value = entries.GetValue(i);
    // Cleared first: an entry that opens nothing must not move the window of the one before.
    LastShownWindow = nullptr;
    if (value == kTableEntry) {
      OnShowSource.Raise(address, smTable, 1, CurrentStockData);
    } else {
      TStockDataRef ref;
      // A stored -1 becomes 65535 in 16 bits, which the handler reads as no stock, so the chart
      // opens at the list's own position.
      ref.Stock = static_cast<std::uint16_t>(value);
      ref.Timeframe = 65535;
      OnShowSource.Raise(address, smChart, 1, ref);
    }
    // This relies on the handler running inside Raise: the window must already be known here. The
    // entry's name field carries the place text that SaveSourceWindows stored.
    if (LastShownWindow != nullptr && ShowSourceHooks.SetWindowPlace)
      ShowSourceHooks.SetWindowPlace(LastShownWindow, entries.GetName(i));
  }
  // Leaves no pointer behind that could outlive its window.
  LastShownWindow = nullptr;
  return complete;
}

}  // namespace quorin
