/*
 * Supplies the main window with texts and turns its inputs into actions, without touching a
 * control. A 100 ms tick takes whatever waits in the two shared text slots and passes it to the
 * hooks, while a second timer blanks the status text again. The free functions read the shared
 * market tables for the clock, index and symbol texts, or convert a tool window's place to and
 * from one line of fields.
 */
#include "shell/_master_logic.h"

#include "market_data/_fundamental.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/pricetext.h"
#include "market_data/sourceevents.h"
#include "shell/_active_grid_logic.h"

namespace quorin {

void TStatusDirector::Start() {
  director_.Start(100, [this] { Direct(); });
}

void TStatusDirector::Stop() {
  director_.Stop();
  clear_.Stop();
}

void TStatusDirector::Direct() {
  // Returning before Take leaves StatusText untouched for the splash, which draws from the same
  // slot in TakeSplashStep.
  if (hooks_.ProgramReady && !hooks_.ProgramReady()) return;
  std::string text = StatusText.Take();
  if (!text.empty()) {
    if (Closing) {
      if (hooks_.ShowClosing) hooks_.ShowClosing(text);
    } else if (hooks_.ShowStatus) {
      hooks_.ShowStatus(text);
    }
    // Each new text restarts the countdown, so a text shown at 0 s and replaced at 5 s is cleared
    // at 13 s.
    clear_.Stop();
    clear_.Start(8000, [this] { ClearStatus(); });
  }
  std::string activity = StatusWindowText.Take();
  if (!activity.empty()) {
    // Dropping the oldest line before adding keeps the list at two: A, B followed by C becomes B,
    // C.
    if (activities_.size() >= 2) activities_.pop_front();
    activities_.push_back(activity == "Clear" ? std::string("Completed") : activity);
    if (hooks_.ShowActivities) hooks_.ShowActivities(activities_);
  }
}

void TStatusDirector::ClearStatus() {
  if (Closing) return;
  if (hooks_.ShowStatus) hooks_.ShowStatus("");
  clear_.Stop();
}

std::string ClockTextOf(double eastern) {
  TTimeParts t = DecodeTime(eastern);
  auto two = [](int v) {
    std::string s = IntToStr(v);
    return s.size() < 2 ? "0" + s : s;
  };
  return two(t.Hour) + ":" + two(t.Minute);
}

namespace {
void IndexQuote(int i, std::string& last, std::string& change) {
  double close = 0;
  // When the database, the table position or the stock number is not usable, close stays 0 and is
  // still formatted.
  if (StockDatabase != nullptr && i < IndexStocks.Count) {
    int stock = IndexStocks.GetItem(i);
    if (IsStockIndex(*StockDatabase, stock)) close = GetLastBar(*StockDatabase, stock).Close;
  }
  last = FormatPrice(false, true, close);
  double c = i < static_cast<int>(IndexChanges.size()) ? IndexChanges[static_cast<std::size_t>(i)] : 0.0;
  change = FormatPrice(true, true, c);
}
}  // namespace

std::string IndicesTextOf() {
  const int djia = IndexTableEntry(0);
  const int nasd = IndexTableEntry(8);
  // Both positions are checked before either quote is read, so the caption holds both indices or
  // nothing.
  if (djia >= IndexStocks.Count || nasd >= IndexStocks.Count) return "";
  std::string l0, c0, l8, c8;
  IndexQuote(djia, l0, c0);
  IndexQuote(nasd, l8, c8);
  return "DJIA:" + l0 + " (" + c0 + ")      NASD:" + l8 + " (" + c8 + ")";
}

int SymbolBoxEnter(std::string& text) {
  text = UpperCase(text);
  // Without a database stock is -1, and the test below then stops before it dereferences
  // StockDatabase.
  int stock = StockDatabase != nullptr ? StockIndexOf(*StockDatabase, text) : -1;
  if (stock < 0 || !IsStockIndex(*StockDatabase, stock)) {
    StatusText.Set("Not in Database");
    return -1;
  }
  TSourceAddress address = IndustryListAddress(StockDatabase->Industry[stock]);
  TStockDataRef ref;
  ref.Stock = static_cast<std::uint16_t>(stock);
  ref.Timeframe = 65535;
  OnShowSource.Raise(address, smChart, 1, ref);
  return stock;
}

void FindStocksByName(std::string_view text, TFixedWordList& stocks) {
  // Emptied before the early return, so no hits of an earlier search remain.
  stocks.Init();
  if (text.empty() || StockDatabase == nullptr) return;
  std::string wanted = UpperCase(text);
  int last = LastStockIndex(*StockDatabase);
  for (int i = 0; i <= last; ++i)
    if (UpperCase(StockName(*StockDatabase, i)).find(wanted) != std::string::npos)
      stocks.Add(static_cast<std::uint16_t>(i));
}

std::string ToolPlaceLine(const TBounds& bounds, bool visible) {
  return "&" + RectToString(BoundsToRect(bounds)) + "$&" + (visible ? "1" : "0") + "$";
}

void ReadToolPlaceLine(std::string_view line, TBounds& bounds, bool& visible) {
  // Both fields are parsed before an output is written: a field that throws leaves bounds and
  // visible as they were.
  TRect r = StringToRect(FieldText(line, 0, true));
  int v = StrToInt(FieldText(line, 1));
  RectToBounds(bounds, r);
  visible = v != 0;
}

}  // namespace quorin
