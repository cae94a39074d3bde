/*
 * Splits the stocks of a source by a formula and leaves both halves as temporary lists with their
 * counts. A run goes from the syntax check on stock 0 through the filtering to the lists, then
 * reports through Changed. The source and formula of the last run are kept, so that ListShown can
 * compare with the source and the timer can repeat both.
 */
#include "analysis/piestatistic.h"

#include <memory>

#include "analysis/_conditionals.h"
#include "market_data/SourceProvider.h"
#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/settings.h"
#include "market_data/_fundamental.h"

namespace quorin {

namespace {

// A new temporary list holding the stocks, captioned; false when the tree refused it.
bool WriteTempList(const TWordList& stocks, const std::string& caption, TSourceAddress& out) {
  const TSourceAddress temp = NewTempSource();
  try {
    SetSourceCaption(temp, caption, false);
  } catch (const ESourceError&) {
    // Nothing is saved and out keeps its value, so the caller's former list address stays in use.
    return false;
  }
  stocks.SaveToFile(SourceFileName(temp, false));
  out = temp;
  return true;
}

}  // namespace

TPieStatistic::TPieStatistic() {
  ClearSource(StatisticSource);
  ClearSource(PassingList);
  ClearSource(FailingList);
}

bool TPieStatistic::BinaryStatistic(const TSourceAddress& source, const std::string& formula) {
  const bool ready = !ProgramReady || ProgramReady();
  const bool visible = !Visible || Visible();
  // A hidden window still computes during start-up. The return comes before the source is stored,
  // so the remembered one stays that of the last run.
  if (!visible && ready) return false;
  StatisticSource = source;
  StatisticExpression = formula;
  SyntaxStatus.clear();
  if (formula.empty()) {
    if (Changed) Changed();
    return false;
  }
  // The check runs on the first stock of the database; without one there is nothing to count.
  std::string check = formula;
  const int code = StockDatabase && StockDatabase->LastIndex >= 0 ? CheckFormula(0, check, false) : 0;
  // An unchanged text means the check gave no message or, with an empty database, was not run.
  if (code == 0 && check == formula) check = "No Stocks";
  SyntaxStatus = ShortenText(check, PieSyntaxTextLength);
  SyntaxValid = code != 0;
  if (!SyntaxValid) {
    if (Changed) Changed();
    return false;
  }
  TFixedWordList all;
  all.Init();
  ResolveSourceStocks(source, all);
  const std::unique_ptr<TWordList> passing = FilterStocksByFormula(all, formula);
  const std::string sourceCaption = SourceCaption(source);
  TSourceAddress list;
  if (WriteTempList(*passing, sourceCaption + " (Filtered: Green)", list)) PassingList = list;
  // Failing() is derived from these two: 60 passing of 200 gives 140.
  Passing = passing->Count;
  Total = all.Count;
  Caption = sourceCaption;
  if (SelectedSlice >= 0 && ApplySliceSelection) ApplySliceSelection(SelectedSlice);
  // The parentheses make NOT cover the whole formula; without them it could bind to the first term
  // of "A OR B" alone.
  const std::unique_ptr<TWordList> failing = FilterStocksByFormula(all, "NOT (" + formula + ")");
  if (WriteTempList(*failing, sourceCaption + " (Filtered: Red)", list)) FailingList = list;
  HasLists = true;
  if (Changed) Changed();
  return true;
}

void TPieStatistic::ShowStatistics(const TSourceAddress& address, const std::string& formula) {
  if (ShowWindow) ShowWindow();
  BinaryStatistic(address, formula);
}

void TPieStatistic::ListShown(const TSourceAddress& address, const std::string& formula) {
  // The same source is not counted again, even with another formula.
  if (!SameSource(address, StatisticSource)) BinaryStatistic(address, formula);
}

bool TPieStatistic::RefreshTimerTimer() {
  if (!Streamed || !Streamed(StatisticSource)) return false;
  return BinaryStatistic(StatisticSource, StatisticExpression);
}

void TPieStatistic::StartRefresh() {
  timer_.Start(PieRefreshMs, [this] { RefreshTimerTimer(); });
}

void TPieStatistic::StopRefresh() { timer_.Stop(); }

void TPieStatistic::FillPie(TPieSeries& pie) const {
  pie.Clear();
  pie.AutoColour = false;
  pie.ShowValues = false;
  // The order is a contract with SliceFilter and SelectedSlice: 0 is passing, 1 is failing.
  pie.AddSlice({"", PiePassingColour, static_cast<float>(Passing), 0});
  pie.AddSlice({"", PieFailingColour, static_cast<float>(Failing()), 0});
  pie.SelectSlice(SelectedSlice);
}

std::string TPieStatistic::SliceFilter(int slice, const std::string& formula) {
  if (slice == 0) return formula;
  if (slice == 1) return "NOT (" + formula + ")";
  return "";
}

}  // namespace quorin
