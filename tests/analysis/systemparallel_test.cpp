// An evaluation spread over worker threads leaves the same files, records, texts and progress
// as the run on one thread, and a stop still ends it after the stock in hand.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/_systemoperator.h"
#include "analysis/orderedpool.h"
#include "market_data/dataevents.h"
#include "tests/analysis/systemdef_fixture.h"

namespace quorin::test {
namespace {

class SystemParallelTest : public SystemTest {
 protected:
  static constexpr int kCopies = 30;  // the list repeats the six stocks, enough for every worker

  void SetUp() override {
    SystemTest::SetUp();
    StoreCrossing(system_, InitialDefinition());
    // FFF: a record of its own, trading at other dates than AAA.
    std::vector<Bar> f = SystemBars();
    for (Bar& b : f) b.date += 3;
    WriteQuotes(FFF, 9, f);
    list_ = AddChildSource(portfolios(), "List", false);
    auto list = std::make_unique<TFixedWordList>();
    list->Init();
    for (int c = 0; c < kCopies; ++c)
      for (std::uint16_t s : {FFF, CCC, AAA, DDD, EEE, BBB}) list->Items[list->Count++] = s;
    list->SaveToFile(SourceFileName(list_, false));
  }
  void TearDown() override {
    StatusWindowText.Set("");
    SystemTest::TearDown();
  }
  static TSourceAddress portfolios() {
    TSourceAddress a;
    a.Scope = ssUser;
    a.Depth = 0;
    a.Path[0] = 0;
    return a;
  }

  struct TRun {
    std::string log, summary, status;
    std::vector<int> progress;
  };
  // An evaluation over the list on `workers` threads, stopped once `stopAt` stocks are done.
  TRun Evaluate(int workers, int stopAt = -1) {
    TStockPortfolio portfolio;
    TRun run;
    int done = 0;
    EvaluateSystem(
        system_, list_, portfolio, [&] { return done == stopAt; },
        [&](int d, int count) {
          EXPECT_EQ(count, 6 * kCopies);
          done = d;
          run.progress.push_back(d);
        },
        workers);
    run.log = ReadFileBytes(SourceFileName(TradeLogNode(system_), false));
    // The summary is stored as two files: its stocks and its lines.
    const std::string summary = SourceFileName(SummaryNode(system_), false);
    run.summary = ReadFileBytes(summary + "ref") + "|" + ReadFileBytes(summary + "sum");
    run.status = StatusWindowText.Get();
    return run;
  }

  TSourceAddress list_;
};

TEST_F(SystemParallelTest, ThreadCountLeavesTheStoredEvaluationUnchanged) {
  const TRun one = Evaluate(1);
  ASSERT_FALSE(one.log.empty());
  ASSERT_GT(one.summary.size(), 1u);
  ASSERT_EQ(one.progress.size(), 6u * kCopies);
  EXPECT_EQ(one.status, "Evaluating BBB");
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int workers : {8, 0, cores}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    const TRun many = Evaluate(workers);
    EXPECT_EQ(many.log, one.log);
    EXPECT_EQ(many.summary, one.summary);
    EXPECT_EQ(many.progress, one.progress);
    EXPECT_EQ(many.status, one.status);
  }
}

TEST_F(SystemParallelTest, ThreadedStopEndsAfterTheStockInHandAsOnOneThread) {
  // Stopped after the ninth stock (AAA of the second round): AAA and FFF twice, BBB once.
  const TRun one = Evaluate(1, 9);
  ASSERT_EQ(one.progress.size(), 9u);
  EXPECT_EQ(one.status, "Evaluating AAA");
  const TRun whole = Evaluate(1);
  ASSERT_NE(one.log, whole.log);
  for (int workers : {8, 0}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    const TRun many = Evaluate(workers, 9);
    EXPECT_EQ(many.log, one.log);
    EXPECT_EQ(many.summary, one.summary);
    EXPECT_EQ(many.progress, one.progress);
    EXPECT_EQ(many.status, one.status);
  }
}

// The pool itself: results in index order, a false from take ends the handing out, and a
// failure is rethrown at its index's turn, after the indices before it.
TEST(OrderedPoolThreadTest, ResultsComeInOrderAndAStopOrFailureEndsTheRun) {
  struct TCase {
    int stopAfter;  // take returns false at this index (-1: never)
    int failAt;     // compute throws at this index (-1: never)
    std::vector<int> taken;
    bool throws;
  };
  const std::vector<TCase> cases = {
      {-1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
      {3, -1, {0, 1, 2, 3}, false},
      {-1, 4, {0, 1, 2, 3}, true},
  };
  for (const TCase& c : cases) {
    for (int workers : {1, 3, 0}) {
      SCOPED_TRACE("stop " + std::to_string(c.stopAfter) + " fail " + std::to_string(c.failAt) + " workers " +
                   std::to_string(workers));
      std::vector<int> taken;
      std::atomic<int> computed{0};
      bool threw = false;
      try {
        RunInOrder<int>(
            10, workers,
            [&](int i) {
              ++computed;
              if (i == c.failAt) throw std::runtime_error("failed");
              return i * i;
            },
            [&](int i, int& r) {
              EXPECT_EQ(r, i * i);
              taken.push_back(i);
              return i != c.stopAfter;
            });
      } catch (const std::runtime_error&) {
        threw = true;
      }
      EXPECT_EQ(taken, c.taken);
      EXPECT_EQ(threw, c.throws);
      EXPECT_LE(computed.load(), 10);
    }
  }
}

}  // namespace
}  // namespace quorin::test
