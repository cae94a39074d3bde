// The chart's providers from the analysis layer: the alert installed from an indicator's label
// (event node, reaction record, criteria, stock list, editor) and the trades of the system
// markers.
#include "analysis/chartproviders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/_conditionals.h"
#include "analysis/_reactionoperator.h"
#include "market_data/datatypes.h"
#include "market_data/sourcekinds.h"
#include "tests/analysis/scanoperator_fixture.h"
#include "tests/analysis/systemdef_fixture.h"

namespace quorin {
namespace {

// Stands in for the scan operator only to see which node its editor is asked to open.
class TEditorRecorder : public TSourceOperator {
 public:
  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress) override { return 0; }
  std::string GetStatusText() override { return ""; }
  void GetActiveSource(TSourceAddress&) override {}
  // Joins address and mode with a blank, so one string comparison checks both the node opened and
  // the way it was opened.
  void ShowSource(TSourceAddress address, std::uint8_t mode) override {
    Shown.push_back(SourceToText(address) + " " + std::to_string(mode));
  }
  void Start(TSourceAddress) override {}
  void Halt(TSourceAddress) override {}
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}
  std::vector<std::string> Shown;
};

// Gives each test an alerts root with three child nodes and a recorder in place of the scan
// operator, then installs the providers. The globals it replaces are saved first and put back in
// TearDown.
class ChartAlert : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    // The base runs first here and last in TearDown, so the globals changed in between are
    // restored while its set-up still stands.
    OperatorRootTest::SetUp();
    savedAlerts_ = AlertsRoot;
    AlertsRoot = ClearedSource();  // no alert operator running: the provider finds the root itself
    AlertsRoot.Path[0] = 3;
    // The order fixes the child numbers: "Chart Events" becomes child 1, where the alert test
    // looks for new events.
    for (const char* c : {"Price Events", "Chart Events", "Event Log"}) AddChildSource(AlertsRoot, c, false);
    RegisterOperator(TOperatorKind::Scan, &editor);
    // Filled again after the registration so that the kind table can pick up the recorder.
    // TearDown repeats this once the recorder is unregistered, so that no pointer to it outlives
    // the fixture.
    FillSourceKinds();
    // Both seams must be saved before InstallChartProviders replaces them.
    savedInstall_ = InstallChartAlert;
    savedTrades_ = SystemMarkerTrades;
    InstallChartProviders();
  }
  void TearDown() override {
    InstallChartAlert = savedInstall_;
    SystemMarkerTrades = savedTrades_;
    RegisterOperator(TOperatorKind::Scan, nullptr);
    FillSourceKinds();
    AlertsRoot = savedAlerts_;
    OperatorRootTest::TearDown();
  }
  TEditorRecorder editor;

 private:
  TSourceAddress savedAlerts_;
  TSeam<bool(const TChartAlertRequest&)> savedInstall_{InstallChartAlert};
  TSeam<std::vector<TMarkerTrade>(const TSourceAddress&, const TStockDataRef&)> savedTrades_{SystemMarkerTrades};
};

// Installs a plain and a smoothed alert one after the other and follows each through the node
// tree, the reaction record, the criteria file, the stock file and the editor call.
TEST_F(ChartAlert, MakesTheEventItsCriteriaAndItsStocksAndOpensTheEditor) {
  struct Case {
    TChartAlertRequest request;
    int smoothType, smoothPeriod;
  };
  TChartAlertRequest rsi;
  rsi.Source = test::UserNode({0, 4});
  rsi.Name = "S2 : 1 Day timeframe";
  rsi.Stock = 2;
  rsi.Timeframe = 9;
  rsi.OperandKind = 11;
  rsi.Value = 63.25;
  // The copy keeps the source of the first request; name, stock, timeframe, series, smoothing and
  // value differ, so a value left over from the first alert would show.
  TChartAlertRequest smoothed = rsi;
  smoothed.Name = "S5 : 1 Hour timeframe";
  smoothed.Stock = 5;
  smoothed.Timeframe = 6;
  smoothed.OperandKind = 28;
  smoothed.AverageType = 2;
  smoothed.AveragePeriod = 9;
  smoothed.Value = -0.5;
  // The first request sets no average, so its condition must carry smoothing 0 and 0; the second
  // must carry type 2 over 9 points.
  const Case cases[] = {{rsi, 0, 0}, {smoothed, 2, 9}};
  const TSourceAddress chartEvents = ChildSource(AlertsRoot, 1);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.request.Name);
    ASSERT_TRUE(InstallChartAlert(c.request));
    // Alerts pile up within the test: the first leaves one child and the second two, and the
    // newest is child k.
    ASSERT_EQ(SourceChildCount(chartEvents), static_cast<int>(k + 1));
    const TSourceAddress event = ChildSource(chartEvents, static_cast<int>(k));
    EXPECT_EQ(SourceCaption(event), c.request.Name);
    EXPECT_EQ(SourceCaption(ChildSource(event, 0)), "Stocks");
    EXPECT_EQ(SourceCaption(ChildSource(event, 2)), "Criteria");

    treaction r;
    ASSERT_TRUE(ReadReaction(event, r));
    EXPECT_EQ(r.Active, 1);
    EXPECT_EQ(r.Execution.Actions, 1);
    EXPECT_EQ(r.Execution.Sound, 0);
    EXPECT_EQ(r.Execution.Popup, 0);
    EXPECT_TRUE(SameSource(r.Execution.Source, c.request.Source));
    EXPECT_EQ(r.Execution.Ref.Timeframe, c.request.Timeframe);

    auto criteria = std::make_unique<TCriteriaList>();
    ClearCriteria(*criteria);
    // Read back from the file of child 2, so the checks below cover what was saved and not a
    // record in memory.
    LoadCriteria(*criteria, SourceFileName(ChildSource(event, 2), false));
    ASSERT_EQ(criteria->Count, 1);
    const TCondition& cond = criteria->Conditions[0];
    EXPECT_EQ(cond.Operand1.SeriesKind, c.request.OperandKind);
    EXPECT_EQ(cond.Operand1.SmoothType, c.smoothType);
    EXPECT_EQ(cond.Operand1.SmoothPeriod, c.smoothPeriod);
    // Series kind 0 makes the second operand a plain number. With comparison 1 the first alert
    // therefore reads: series 11 is higher than 63.25.
    EXPECT_EQ(cond.Operand2.SeriesKind, 0);
    EXPECT_DOUBLE_EQ(cond.Operand2.Number, c.request.Value);
    EXPECT_EQ(cond.Comparison, 1);
    EXPECT_EQ(cond.Negation, 0);
    // Only the low 16 bits hold the timeframe.
    EXPECT_EQ(cond.Timeframe & 0xFFFF, c.request.Timeframe);

    auto stocks = std::make_unique<TFixedWordList>();
    ASSERT_TRUE(stocks->LoadFromFile(SourceFileName(ChildSource(event, 0), false)));
    ASSERT_EQ(stocks->Count, 1);
    EXPECT_EQ(stocks->GetItem(0), c.request.Stock);

    const std::string condition = SourceToText(ChildSource(ChildSource(event, 2), 0));
    ASSERT_FALSE(added.empty());
    // The last node reported as added must be the condition under "Criteria", and the editor must
    // open on that same node.
    EXPECT_EQ(added.back(), condition);
    // k + 1 entries prove that each alert opened the editor exactly once.
    ASSERT_EQ(editor.Shown.size(), k + 1);
    EXPECT_EQ(editor.Shown.back(), condition + " 1");
  }
}

using ChartMarkers = test::SystemTest;

// Runs the same system on the same stock twice, once through the chart's provider and once
// directly, and expects the same trades in the same order.
TEST_F(ChartMarkers, TradesOfTheEvaluationAreDatedAtTheirSignals) {
  StoreSystem(system_, InitialDefinition(), List({CloseVersus(1, 12)}), List({CloseVersus(2, 9)}));
  const std::vector<TMarkerTrade> trades = SystemTradesForChart(system_, MakeStockDataRef(AAA, 9));
  TPortfolioPosition position;
  TTransactionHistory history;
  RunSystem(DefinitionNode(system_), AAA, position, history, true);
  // Without this check two empty results would agree and the loop would compare nothing.
  ASSERT_GT(history.Count, 0);
  ASSERT_EQ(trades.size(), history.Count);
  for (std::size_t k = 0; k < trades.size(); ++k) {
    // The unary plus yields a plain value, since EXPECT_EQ takes its arguments by reference and
    // would otherwise bind to the record's member.
    EXPECT_EQ(trades[k].Date, +history.Items[k].ExecTime);
    EXPECT_EQ(trades[k].Shares, +history.Items[k].Shares);
  }
  EXPECT_EQ(trades.front().Date, 45003);  // the first buy signal's bar
  // A positive share count marks the first trade as a purchase.
  EXPECT_GT(trades.front().Shares, 0);
  // A stock without quotes trades nothing.
  EXPECT_TRUE(SystemTradesForChart(system_, MakeStockDataRef(CCC, 9)).empty());
}

}  // namespace
}  // namespace quorin
