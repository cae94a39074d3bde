/*
 * Checks how a system is evaluated over a list of stocks, both by calling EvaluateSystem directly
 * and through TSystemOperator, which runs the evaluation on a thread. The fixture stores a
 * crossing system; a test then writes a stock list to a file, evaluates it and reads the trade log
 * and summary back from their files. The threaded tests start a run from the main thread and wait
 * in MainThreadExecutor until the finish count and the menu events have both arrived, and only
 * then read results. A run raises two menu events, so the awaited totals grow by two with each run
 * on the same operator.
 */
#include "analysis/_systemoperator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "analysis/systemsum.h"
#include "market_data/dataevents.h"
#include "market_data/quoteevents.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "tests/analysis/systemdef_fixture.h"

namespace quorin::test {
namespace {

// Answers without waiting for a user, so code that shows a message carries on at once and the test
// reads the message from shown afterwards.
class RecordingDialogs : public TDialogs {
 public:
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  int MessageBox(const std::string& text, const std::string& caption, int) override {
    shown.push_back(caption + ": " + text);
    return mrOK;
  }
  std::vector<std::string> shown;
};

// The path must hold at least one entry, since Depth is its length less one: {0} gives Depth 0. An
// empty path would wrap Depth round to 255.
TSourceAddress UserNode(std::vector<std::uint8_t> path) {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  for (std::size_t i = 0; i < path.size(); ++i) a.Path[i] = path[i];
  return a;
}

TSystemDefinition BiDirectional() { return InitialDefinition(); }

class SystemEvaluationTest : public SystemTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, as the next line stores a definition under system_.
    SystemTest::SetUp();
    StoreCrossing(system_, BiDirectional());
    // Both handlers capture this fixture, so TearDown unbinds them before the fixture goes away.
    // They share senders, which lets a test check who raised the events of either kind.
    OnOperatorStateChanged.Bind(this, [this](const void* sender) {
      EXPECT_TRUE(MainThreadExecutor::Instance().IsMainThread());
      senders.push_back(sender);
      ++stateChanges;
    });
    OnUpdateExplorerMenu.Bind(this, [this](const void* sender) {
      senders.push_back(sender);
      ++menuUpdates;
    });
  }
  void TearDown() override {
    OnOperatorStateChanged.Unbind();
    OnUpdateExplorerMenu.Unbind();
    StatusWindowText.Set("");
    SystemTest::TearDown();
  }

  // A stock list under the Portfolios root.
  TSourceAddress StockList(const std::vector<std::uint16_t>& stocks) {
    // Each call adds a node of its own although the name repeats, so a test can hold an empty list
    // and evaluate another one in between.
    TSourceAddress portfolios = UserNode({0});
    TSourceAddress list = AddChildSource(portfolios, "List", false);
    WriteStocks(list, stocks);
    return list;
  }
  static void WriteStocks(const TSourceAddress& node, const std::vector<std::uint16_t>& stocks) {
    auto list = std::make_unique<TFixedWordList>();
    list->Init();
    // Items are appended at Count, which is why Init must run before the loop. Order and
    // duplicates are kept as given.
    for (std::uint16_t s : stocks) list->Items[list->Count++] = s;
    list->SaveToFile(SourceFileName(node, false));
  }
  TTransactionHistory TradeLog(const TSourceAddress& system) {
    TTransactionHistory log;
    LoadTransactions(log, SourceFileName(TradeLogNode(system), false));
    return log;
  }
  std::vector<std::uint16_t> SummaryStocks(const TSourceAddress& system) {
    TStockPortfolio summary;
    summary.LoadFromFile(SourceFileName(SummaryNode(system), false));
    TWordList stocks = summary.Stocks();
    // Count marks the end of the used items, so the copy stops there and not at the end of Items.
    return {stocks.Items.begin(), stocks.Items.begin() + stocks.Count};
  }
  static std::vector<std::int32_t> Shares(const TTransactionHistory& log) {
    std::vector<std::int32_t> shares;
    // The unary plus makes a temporary value of the field, so push_back never takes a reference to
    // the field itself.
    for (int i = 0; i < log.Count; ++i) shares.push_back(+log.Items[static_cast<std::size_t>(i)].Shares);
    return shares;
  }

  // Atomic because the wait conditions poll them. The vector of senders has no lock and relies on
  // the handlers running on the main thread.
  std::atomic<int> stateChanges{0}, menuUpdates{0};
  std::vector<const void*> senders;
};

// AAA trades five times (ending long 100, cost 2,225); BBB's last bar is bar 12, so its buy
// there never fills: three trades, ending short 100 at a cost of -350. CCC and EEE never trade.
const std::vector<std::int32_t> kAAATrades = {100, -100, -100, 100, 100};
// The position runs 100, 0, -100. One buy for 1,275 less two sells for 1,625 gives -350.
const std::vector<std::int32_t> kBBBTrades = {100, -100, -100};

std::vector<std::int32_t> Joined(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(SystemEvaluationTest, EvaluationWritesTheTradeLogAndSummaryInListOrder) {
  const TSourceAddress list = StockList({AAA, CCC, EEE, BBB});
  TStockPortfolio portfolio;
  portfolio.SetPosition(FFF, TPortfolioPosition{FFF, 1, 1, 1, 1});  // emptied first
  std::vector<int> progress;
  // The empty braces pass no stop condition, so the run goes through the whole list. Progress
  // counts stocks done, including CCC and EEE, which never trade.
  EvaluateSystem(system_, list, portfolio, {}, [&](int done, int count) {
    EXPECT_EQ(count, 4);
    progress.push_back(done);
  });
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(StatusWindowText.Get(), "Evaluating BBB");

  const TTransactionHistory log = TradeLog(system_);
  EXPECT_EQ(Shares(log), Joined(kAAATrades, kBBBTrades));
  // A stock without trades leaves no position, so CCC and EEE are absent here although they were
  // evaluated.
  EXPECT_EQ(SummaryStocks(system_), (std::vector<std::uint16_t>{AAA, BBB}));
  const TPortfolioPosition a = portfolio.GetPosition(AAA), b = portfolio.GetPosition(BBB);
  EXPECT_EQ(a.Shares, 100);
  EXPECT_DOUBLE_EQ(a.Cost, 2225);
  EXPECT_EQ(a.Date, 45014);
  EXPECT_EQ(b.Shares, -100);
  EXPECT_DOUBLE_EQ(b.Cost, -350);
  // AAA and BBB alone remain, which shows that the FFF position set above is gone.
  EXPECT_EQ(portfolio.Count(), 2);
}

TEST_F(SystemEvaluationTest, AnEmptyListWritesEmptyResults) {
  const TSourceAddress list = StockList({});
  // Results of an earlier evaluation are replaced.
  EvaluateSystem(system_, StockList({AAA}), *std::make_unique<TStockPortfolio>(), {});
  // Guards the checks below: without an earlier log of five trades, an empty one would not prove
  // that anything was replaced.
  ASSERT_EQ(TradeLog(system_).Count, 5);
  TStockPortfolio portfolio;
  EvaluateSystem(system_, list, portfolio, {});
  // An evaluation without stocks still writes its log, as a file of zero bytes.
  EXPECT_TRUE(FileExists(SourceFileName(TradeLogNode(system_), false)));
  EXPECT_EQ(ReadFileBytes(SourceFileName(TradeLogNode(system_), false)), "");
  EXPECT_EQ(TradeLog(system_).Count, 0);
  EXPECT_TRUE(SummaryStocks(system_).empty());
  EXPECT_EQ(SystemSummary(system_), TSystemSummary{});
}

TEST_F(SystemEvaluationTest, AStopKeepsTheResultsOfTheStocksDone) {
  TStockPortfolio portfolio;
  int done = 0;
  // The stop is asked between stocks. Progress sets done to 1 after AAA, the condition then holds,
  // and BBB's three trades never reach the log.
  EvaluateSystem(system_, StockList({AAA, BBB, EEE}), portfolio, [&] { return done == 1; },
                 [&](int d, int) { done = d; });
  EXPECT_EQ(Shares(TradeLog(system_)), kAAATrades);
  EXPECT_EQ(SummaryStocks(system_), (std::vector<std::uint16_t>{AAA}));
}

TEST_F(SystemEvaluationTest, ADamagedListOrCriteriaFileKeepsTheLastResults) {
  TStockPortfolio portfolio;
  EvaluateSystem(system_, StockList({AAA}), portfolio, {});
  const std::string log = ReadFileBytes(SourceFileName(TradeLogNode(system_), false));
  ASSERT_FALSE(log.empty());

  const TSourceAddress damaged = StockList({});
  WriteFileBytes(SourceFileName(damaged, false), std::string(500, 'z'));
  EXPECT_THROW(EvaluateSystem(system_, damaged, portfolio, {}), ESourceError);
  WriteFileBytes(SourceFileName(SellCriteriaNode(DefinitionNode(system_)), false), "(no condition)\n");
  // The list is sound this time, so the error can only come from the criteria file.
  EXPECT_THROW(EvaluateSystem(system_, StockList({BBB}), portfolio, {}), EConvertError);
  // Both failures come before the stored results are touched, so the bytes still match the first
  // run over AAA.
  EXPECT_EQ(ReadFileBytes(SourceFileName(TradeLogNode(system_), false)), log);
  EXPECT_EQ(SummaryStocks(system_), (std::vector<std::uint16_t>{AAA}));

  // On the thread the failure is kept for the operator, and the finish is still reported.
  TSystemOperator op;
  // The start succeeds even with a damaged list, because the list is read later, on the thread.
  // Callers learn of the failure from LastError and not from this return value.
  ASSERT_TRUE(op.StartEvaluation(system_, damaged));
  MainThreadExecutor::Instance().WaitUntil([&] { return op.TestThread().Finished() == 1 && menuUpdates == 2; });
  EXPECT_NE(op.TestThread().LastError(), "");
  EXPECT_EQ(op.State(), sosIdle);
}

TEST_F(SystemEvaluationTest, AFilterIsEvaluatedOverItsFilteredDatabase) {
  // Database Management / Basic Filter Configurations / a filter with its three children.
  TSourceAddress configurations = AddChildSource(UserNode({2}), "Basic Filter Configurations", false);
  TSourceAddress filter = AddChildSource(configurations, "Cheap", false);
  AddChildSource(filter, "Included Sectors, Industries & Indices", false);
  AddChildSource(filter, "Filter Settings", false);
  TSourceAddress filtered = AddChildSource(filter, "Filtered Database", false);
  // The filter and its filtered database hold different stocks, so a summary of BBB proves which
  // of the two was read.
  WriteStocks(filter, {AAA});
  WriteStocks(filtered, {BBB});
  TStockPortfolio portfolio;
  EvaluateSystem(system_, filter, portfolio, {});
  EXPECT_EQ(SummaryStocks(system_), (std::vector<std::uint16_t>{BBB}));
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  ASSERT_TRUE(SystemSourceStocks(StockList({EEE, AAA}), *stocks));
  EXPECT_EQ(stocks->Count, 2);
  // List order is kept, not sorted: EEE was written before AAA.
  EXPECT_EQ(stocks->GetItem(0), EEE);
}

TEST_F(SystemEvaluationTest, SummaryFiguresOfAnEvaluation) {
  TStockPortfolio portfolio;
  EvaluateSystem(system_, StockList({AAA, CCC, BBB}), portfolio, {});
  const TSystemSummary s = SystemSummary(system_);
  // AAA: long 100 valued at its newest close 12.75 against a cost of 2,225: -950.
  // BBB: short 100 at its newest close 12.50 against a cost of -350: -900.
  EXPECT_EQ(s.Stocks, 2);
  // Five trades of AAA and three of BBB. CCC adds neither a trade nor a stock.
  EXPECT_EQ(s.Trades, 8);
  EXPECT_EQ(s.Buys, 4);
  EXPECT_EQ(s.Sells, 4);
  EXPECT_EQ(s.OpenLong, 1);
  EXPECT_EQ(s.OpenShort, 1);
  EXPECT_EQ(s.Winners, 0);
  EXPECT_EQ(s.Losers, 2);
  EXPECT_DOUBLE_EQ(s.Bought, 1275 + 1275 + 1300 + 1275);
  EXPECT_DOUBLE_EQ(s.Sold, 825 + 800 + 825 + 800);
  // A short position counts as negative value: 1,275 for AAA less 1,250 for BBB leaves 25.
  EXPECT_DOUBLE_EQ(s.OpenValue, 1275 - 1250);
  EXPECT_DOUBLE_EQ(s.NetResult, -950 - 900);
  // With losses only, the best result is the smaller loss and not zero.
  EXPECT_DOUBLE_EQ(s.BestResult, -900);
  EXPECT_DOUBLE_EQ(s.WorstResult, -950);

  const auto texts = SummaryFigureTexts(s);
  ASSERT_EQ(texts.size(), 14u);
  EXPECT_EQ(texts[1], (std::pair<std::string, std::string>{"Trades", "8"}));
  EXPECT_EQ(texts[8].second, "$5125.00");
  // The minus sign follows the dollar sign in a negative amount.
  EXPECT_EQ(texts[11], (std::pair<std::string, std::string>{"Net result", "$-1850.00"}));
}

TEST(SystemSummaryFigures, ClosedPositionsAndMissingPrices) {
  TStockPortfolio summary;
  // A result is shares times price less cost. With no shares left the price drops out, and 0 -
  // (-200) gives a gain of 200.
  summary.SetPosition(1, TPortfolioPosition{1, 0, 2, -200, 45010});   // bought 1,000, sold 1,200
  summary.SetPosition(2, TPortfolioPosition{2, 0, 2, 50, 45011});     // a loss of 50
  summary.SetPosition(3, TPortfolioPosition{3, 10, 1, 100, 45012});   // no valuation price
  TTransactionHistory log;
  // Stock 3 gets a price of zero, so its ten shares are worth nothing and the whole cost of 100
  // counts as a loss.
  const TSystemSummary s = SummarizeEvaluation(summary, log, [](std::uint16_t stock) { return stock == 3 ? 0.0 : 99.0; });
  EXPECT_EQ(s.Stocks, 3);
  // Trades are counted from the log, which is empty here, and not from the positions.
  EXPECT_EQ(s.Trades, 0);
  EXPECT_EQ(s.Winners, 1);
  EXPECT_EQ(s.Losers, 2);
  EXPECT_DOUBLE_EQ(s.NetResult, 200 - 50 - 100);
  EXPECT_DOUBLE_EQ(s.BestResult, 200);
  EXPECT_DOUBLE_EQ(s.WorstResult, -100);
  EXPECT_EQ(s.OpenLong, 1);
}

// ---- the operator ----

TEST_F(SystemEvaluationTest, OperatorAnswersWhileIdle) {
  TSystemOperator op;
  RegisterOperator(TOperatorKind::System, &op);
  // Source nodes take up the registered operator when the kinds are filled, so this call must
  // follow the registration.
  FillSourceKinds();
  EXPECT_EQ(SourceNodeOf(system_).Operator, &op);
  EXPECT_EQ(SourceNodeOf(TradeLogNode(system_)).Operator, &op);
  EXPECT_TRUE(SameSource(op.Root(), UserNode({8})));
  EXPECT_EQ(op.State(), sosIdle);
  EXPECT_EQ(op.GetState(op.Root()), sosIdle);
  EXPECT_EQ(op.GetState(system_), sosIdle);
  EXPECT_EQ(op.GetStatusText(), "");
  TSourceAddress active;
  op.GetActiveSource(active);
  EXPECT_TRUE(SameSource(active, op.Root()));
  // The operator is a local, so its pointer is withdrawn and the kinds are filled again before it
  // is destroyed. Otherwise later tests would find nodes pointing at a dead object.
  RegisterOperator(TOperatorKind::System, nullptr);
  FillSourceKinds();
}

TEST_F(SystemEvaluationTest, ShowSourceOpensTheEditorOnlyOnDefinitions) {
  TSystemOperator op;
  RecordingDialogs dialogs;
  // Declared after dialogs, so it is destroyed first, while the object it was given still exists.
  TScopedDialogs scoped(dialogs);
  std::vector<std::string> edited;
  op.EditDefinition = [&](const TSourceAddress& a) { edited.push_back(SourceToText(a)); };
  op.ShowSource(DefinitionNode(system_), 1);
  EXPECT_EQ(edited, (std::vector<std::string>{SourceToText(DefinitionNode(system_))}));
  EXPECT_TRUE(dialogs.shown.empty());
  for (const TSourceAddress& node : {TradeLogNode(system_), SummaryNode(system_), system_}) {
    op.ShowSource(node, 1);
  }
  ASSERT_EQ(dialogs.shown.size(), 3u);
  EXPECT_EQ(dialogs.shown[0], "In Development: This function is not yet implemented");
  EXPECT_EQ(edited.size(), 1u);
}

TEST_F(SystemEvaluationTest, OnlySystemNodesCanBeEvaluated) {
  TSystemOperator op;
  const TSourceAddress list = StockList({AAA});
  // Children of a system, the root and a plain stock list are all refused before anything starts:
  // no event is raised and no finish is counted.
  for (const TSourceAddress& target : {DefinitionNode(system_), TradeLogNode(system_), op.Root(), list}) {
    SCOPED_TRACE(SourceToText(target));
    EXPECT_FALSE(op.StartEvaluation(target, list));
    EXPECT_EQ(op.State(), sosIdle);
  }
  EXPECT_EQ(stateChanges.load(), 0);
  EXPECT_EQ(op.TestThread().Finished(), 0);
}

TEST_F(SystemEvaluationTest, EvaluationThreadRunsStartsAndReportsFinished) {
  TSystemOperator op;
  const TSourceAddress list = StockList({AAA, BBB});
  ASSERT_TRUE(op.StartEvaluation(system_, list));
  MainThreadExecutor::Instance().WaitUntil([&] { return op.TestThread().Finished() == 1 && menuUpdates == 2; });
  EXPECT_EQ(op.State(), sosIdle);
  // One change to running and one back to idle.
  EXPECT_EQ(stateChanges.load(), 2);
  for (const void* sender : senders) EXPECT_EQ(sender, &op);
  EXPECT_EQ(op.TestThread().LastError(), "");
  EXPECT_EQ(Shares(TradeLog(system_)), Joined(kAAATrades, kBBBTrades));
  EXPECT_EQ(SummaryStocks(system_), (std::vector<std::uint16_t>{AAA, BBB}));

  // Start takes the active filter's source.
  const TSourceAddress other = NewSystem("Shorts");
  // The first criteria list is empty, so this system never buys, and over BBB it leaves a single
  // sell of 100.
  StoreSystem(other, InitialDefinition(), List({}), List({CloseVersus(2, 9)}));
  op.ActiveFilterSource = [&] { return StockList({BBB}); };
  op.Start(other);
  MainThreadExecutor::Instance().WaitUntil([&] { return op.TestThread().Finished() == 2 && menuUpdates == 4; });
  EXPECT_EQ(Shares(TradeLog(other)), (std::vector<std::int32_t>{-100}));
  EXPECT_EQ(Shares(TradeLog(system_)), Joined(kAAATrades, kBBBTrades));  // untouched
}

TEST_F(SystemEvaluationTest, EvaluationThreadHaltsAfterTheStockInHandAndRunsAgain) {
  TSystemOperator op;
  const TSourceAddress list = StockList({AAA, BBB, EEE});
  std::atomic<bool> firstDone{false};
  // Holds the thread after the first stock until the stop request arrives.
  op.TestThread().SetProgress([&](int done, int) {
    if (done != 1) return;
    firstDone = true;
    while (!op.TestThread().StopRequested()) std::this_thread::yield();
  });
  ASSERT_TRUE(op.StartEvaluation(system_, list));
  MainThreadExecutor::Instance().WaitUntil([&] { return firstDone.load(); });
  // While running: the state shows on the root and the system, nowhere else; a second start
  // is refused.
  EXPECT_EQ(op.State(), sosRunning);
  EXPECT_EQ(op.GetState(op.Root()), sosRunning);
  EXPECT_EQ(op.GetState(system_), sosRunning);
  EXPECT_EQ(op.GetState(TradeLogNode(system_)), sosIdle);
  EXPECT_EQ(op.GetStatusText(), "Evaluating Crossing");
  TSourceAddress active;
  op.GetActiveSource(active);
  EXPECT_TRUE(SameSource(active, system_));
  EXPECT_FALSE(op.StartEvaluation(system_, list));

  // Halt also releases the spinning hook. The run then ends before BBB, and the wait below is
  // still needed to see it finish.
  op.Halt(system_);
  MainThreadExecutor::Instance().WaitUntil([&] { return op.TestThread().Finished() == 1 && menuUpdates == 2; });
  EXPECT_EQ(op.State(), sosIdle);
  EXPECT_EQ(Shares(TradeLog(system_)), kAAATrades);
  EXPECT_EQ(SummaryStocks(system_), (std::vector<std::uint16_t>{AAA}));

  // The hook must go before the second run: nobody halts that one, so it would spin after AAA for
  // ever. Completing the list also shows that the old stop request does not carry over.
  op.TestThread().SetProgress({});
  ASSERT_TRUE(op.StartEvaluation(system_, list));
  MainThreadExecutor::Instance().WaitUntil([&] { return op.TestThread().Finished() == 2 && menuUpdates == 4; });
  EXPECT_EQ(Shares(TradeLog(system_)), Joined(kAAATrades, kBBBTrades));
}

TEST_F(SystemEvaluationTest, EvaluationThreadEndsWithItsOperatorMidRun) {
  // Declared outside the block so that it outlives the operator, whose thread writes to it.
  std::atomic<bool> firstDone{false};
  const TSourceAddress list = StockList({AAA, BBB});
  {
    TSystemOperator op;
    // No check of the count is needed here, because the stop that ends the first wait also
    // prevents a second stock.
    op.TestThread().SetProgress([&](int, int) {
      firstDone = true;
      while (!op.TestThread().StopRequested()) std::this_thread::yield();
    });
    ASSERT_TRUE(op.StartEvaluation(system_, list));
    MainThreadExecutor::Instance().WaitUntil([&] { return firstDone.load(); });
  }  // the destructor halts the run and joins the thread
  EXPECT_EQ(Shares(TradeLog(system_)), kAAATrades);
  // No wait comes before this check: both menu events have been delivered by the time the
  // destructor returns.
  EXPECT_EQ(menuUpdates.load(), 2);
}

}  // namespace
}  // namespace quorin::test
