/*
 * Turns a chart's alert request into an alert node with its files, and a trading-system evaluation
 * into the trades its markers show. InstallChartProviders puts both behind the hooks that charting
 * calls, so charting reaches them only after that call. An alert starts with its event node; the
 * criteria and the stock list are saved in files addressed below that node, so its creation has to
 * succeed first.
 */
#include "analysis/chartproviders.h"

#include <memory>

#include "analysis/_conditionals.h"
#include "analysis/_reactionoperator.h"
#include "analysis/systemdef.h"
#include "analysis/transactions.h"
#include "market_data/datatypes.h"
#include "market_data/portfolio.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"

namespace quorin {

namespace {

constexpr std::uint8_t kChartEvents = 1;   // child list 1 of "Alerts"
constexpr std::uint8_t kRootExplorer = 255;

TSourceAddress UserRoot(int root) {
  TSourceAddress a = ClearedSource();
  a.Scope = ssUser;
  a.Depth = 0;
  a.Path[0] = static_cast<std::uint8_t>(root);
  return a;
}

}  // namespace

bool InstallAlertFromChart(const TChartAlertRequest& request) {
  // The alert operator sets the root when it starts; the tree is there without it too.
  if (AlertsRoot.Path[0] != 3 || AlertsRoot.Scope != ssUser) AlertsRoot = UserRoot(3);
  treaction r;
  InitReaction(r, true);
  r.Execution.Source = request.Source;
  r.Execution.Actions = 1;  // open the chart
  r.Execution.Sound = 0;
  r.Execution.Popup = 0;
  TSourceAddress event = ClearedSource();
  try {
    // Fills event with the new node's address, from which child 2 (criteria) and child 0 (stock
    // list) are derived below.
    CreateReactionNode(static_cast<std::uint16_t>(request.Timeframe), request.Name, r, kChartEvents, true, event);
  } catch (const ESourceError&) {
    return false;  // "Chart Events" is full or too deep
  }

  auto criteria = std::make_unique<TCriteriaList>();
  ClearCriteria(*criteria);
  TCondition& c = criteria->Conditions[0];
  ClearCondition(c);
  c.Reference = -1;
  InitOperand(c.Operand1);
  c.Operand1.SeriesKind = request.OperandKind;
  // Without an average period both smoothing fields become 0: type 2 with period 0 is stored as 0
  // and 0, so a leftover type is not saved.
  c.Operand1.SmoothType = request.AveragePeriod != 0 ? request.AverageType : 0;
  c.Operand1.SmoothPeriod = request.AveragePeriod != 0 ? request.AveragePeriod : 0;
  InitOperand(c.Operand2);
  c.Operand2.SeriesKind = 0;
  c.Operand2.Number = request.Value;
  c.Negation = 0;
  c.Comparison = 1;  // higher than
  c.Timeframe = request.Timeframe;
  criteria->Count = 1;
  const TSourceAddress criteriaNode = ChildSource(event, 2);
  SaveCriteria(*criteria, SourceFileName(criteriaNode, false));

  // The condition's node is announced, and the scan condition editor opens on it.
  const TSourceAddress condition = ChildSource(criteriaNode, 0);
  OnSourceAdded.Raise(condition, std::string(), 0, kRootExplorer);
  // Without an operator at root 1 no editor opens, yet the alert is still completed.
  if (TSourceOperator* scan = SourceNodeOf(UserRoot(1)).Operator) scan->ShowSource(condition, 1);

  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  stocks->Add(request.Stock);
  stocks->SaveToFile(SourceFileName(ChildSource(event, 0), false));
  return true;
}

std::vector<TMarkerTrade> SystemTradesForChart(const TSourceAddress& evaluation, const TStockDataRef& stock) {
  std::vector<TMarkerTrade> trades;
  // The definition lies one level deeper, which an address already at the maximum depth cannot
  // express.
  if (evaluation.Depth >= MaxSourceDepth) return trades;
  TPortfolioPosition position;
  TTransactionHistory history;
  RunSystem(ChildSource(evaluation, 0), stock.Stock, position, history, true);
  // Both bounds apply, so the smaller wins: a Count of 5 with 3 stored items gives 3 trades.
  for (std::size_t i = 0; i < history.Items.size() && i < history.Count; ++i)
    trades.push_back({history.Items[i].ExecTime, history.Items[i].Shares});
  return trades;
}

void InstallChartProviders() {
  InstallChartAlert = [](const TChartAlertRequest& request) { return InstallAlertFromChart(request); };
  SystemMarkerTrades = [](const TSourceAddress& evaluation, const TStockDataRef& stock) {
    return SystemTradesForChart(evaluation, stock);
  };
}

}  // namespace quorin
