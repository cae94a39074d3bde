/*
 * Checks how a formula splits a stock list into passing and failing stocks. The fixture gives four
 * stocks known last bars and points the dynamic path at a temporary directory; the tests then run
 * formulas through BinaryStatistic and read back its counts, status text, slices and the two list
 * files. Later tests cover what a failed formula leaves standing, and when a hidden window, the
 * refresh timer or a newly shown list leads to a recount. Paths, shared sources and the last
 * formula are globals, so the fixture saves or resets them around a test.
 */
#include "analysis/piestatistic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "market_data/SourceProvider.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "tests/analysis/operand_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::AAA;
using test::BBB;
using test::CCC;
using test::DDD;

TSourceAddress Database() {
  TSourceAddress a = ClearedSource();
  a.Scope = ssDatabase;
  return a;
}

// Reads the list back from disk, so the expectations cover what BinaryStatistic wrote and not just
// the address it returned.
std::vector<std::uint16_t> ListStocks(const TSourceAddress& a) {
  TWordList l;  // a temporary list's file: the tree itself resolves temporaries to nothing
  l.LoadFromFile(SourceFileName(a, false));
  return l.Items;
}

class PieStatisticTest : public test::OperandDataTest {
 protected:
  void SetUp() override {
    OperandDataTest::SetUp();
    savedPaths_ = Paths;
    Paths.Dynamic = dynamic_.Path();
    savedExpression_ = StatisticExpression;
    SharedSources.Reset();
    // The fifth argument is the close that LastClose reads: 31, 20.5, 0 and 0. The two zero closes
    // serve the division case below.
    db_->LastBar[AAA] = test::PriceBar(45100, 30, 32, 29, 31, 1500);
    db_->LastBar[BBB] = test::PriceBar(45100, 20, 21, 19, 20.5f, 900);
    db_->LastBar[CCC] = test::PriceBar(45100, 1, 1, 1, 0, 0);
    db_->LastBar[DDD] = test::PriceBar(45100, 1, 1, 1, 0, 0);
  }
  // Paths is restored here, before the member dynamic_ is destroyed, so the global does not keep
  // pointing into a removed directory.
  void TearDown() override {
    SharedSources.Reset();
    StatisticExpression = savedExpression_;
    Paths = savedPaths_;
    OperandDataTest::TearDown();
  }
  test::TempDir dynamic_;
  TPaths savedPaths_;
  std::string savedExpression_;
};

TEST_F(PieStatisticTest, SlicesCountPassingAndFailingStocks) {
  struct Case {
    const char* formula;
    int passing;
    std::vector<std::uint16_t> green, red;
  };
  // For the second formula 100 / 31 is about 3.23 and fails, while 100 / 20.5 is about 4.88 and
  // passes.
  const std::vector<Case> cases = {
      {"LastClose > 25", 1, {AAA}, {BBB, CCC, DDD}},
      // CCC and DDD divide by zero: in neither list, but counted red.
      {"100 / LastClose > 4", 1, {BBB}, {AAA}},
      {"LastClose > 0", 2, {AAA, BBB}, {CCC, DDD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    TPieStatistic pie;
    ASSERT_TRUE(pie.BinaryStatistic(Database(), c.formula));
    EXPECT_TRUE(pie.SyntaxValid);
    // The status is the formula cut to 25 characters; the formulas here are shorter and appear
    // whole.
    EXPECT_EQ(pie.SyntaxStatus, std::string(c.formula).substr(0, 25));
    EXPECT_EQ(StatisticExpression, c.formula);
    EXPECT_EQ(pie.Total, 4);
    EXPECT_EQ(pie.Passing, c.passing);
    // Failing is the rest of the total, so the division case gives 3 although its red list names
    // one stock.
    EXPECT_EQ(pie.Failing(), 4 - c.passing);
    EXPECT_EQ(ListStocks(pie.PassingList), c.green);
    EXPECT_EQ(ListStocks(pie.FailingList), c.red);
    EXPECT_FALSE(SameSource(pie.PassingList, pie.FailingList));
    EXPECT_EQ(SourceCaption(pie.PassingList), SourceCaption(Database()) + " (Filtered: Green)");
    EXPECT_EQ(SourceCaption(pie.FailingList), SourceCaption(Database()) + " (Filtered: Red)");

    TPieSeries series;
    pie.FillPie(series);
    ASSERT_EQ(series.Slices.size(), 2u);
    EXPECT_EQ(series.Slices[0].Colour, PiePassingColour);
    EXPECT_EQ(series.Slices[1].Colour, PieFailingColour);
    EXPECT_FLOAT_EQ(series.Slices[0].Value, static_cast<float>(c.passing));
    EXPECT_FLOAT_EQ(series.Slices[1].Value, static_cast<float>(4 - c.passing));
    EXPECT_EQ(series.Slices[0].Name, "");
  }
}

TEST_F(PieStatisticTest, InvalidFormulaKeepsPieAndLists) {
  TPieStatistic pie;
  // A valid count comes first, so that there is a pie and a pair of lists for the bad formula to
  // leave alone.
  ASSERT_TRUE(pie.BinaryStatistic(Database(), "LastClose > 25"));
  const TSourceAddress green = pie.PassingList, red = pie.FailingList;
  EXPECT_FALSE(pie.BinaryStatistic(Database(), "nosuchname > 1"));
  EXPECT_FALSE(pie.SyntaxValid);
  EXPECT_EQ(pie.SyntaxStatus, "Unknown Operation");
  EXPECT_EQ(pie.Passing, 1);
  EXPECT_EQ(pie.Total, 4);
  EXPECT_TRUE(SameSource(pie.PassingList, green));
  EXPECT_TRUE(SameSource(pie.FailingList, red));
  EXPECT_FALSE(pie.BinaryStatistic(Database(), ""));  // empty: the status is cleared, no count
  EXPECT_EQ(pie.SyntaxStatus, "");
  EXPECT_EQ(pie.Passing, 1);
}

TEST_F(PieStatisticTest, HiddenWindowAndTimerOnlyForStreamedSources) {
  TPieStatistic pie;
  bool visible = false, ready = true, streamed = false;
  pie.Visible = [&] { return visible; };
  pie.ProgramReady = [&] { return ready; };
  pie.Streamed = [&](const TSourceAddress&) { return streamed; };
  EXPECT_FALSE(pie.BinaryStatistic(Database(), "LastClose > 25"));  // hidden after start-up
  EXPECT_EQ(pie.Total, 0);
  ready = false;
  EXPECT_TRUE(pie.BinaryStatistic(Database(), "LastClose > 25"));  // start-up computes hidden
  ready = true;
  visible = true;
  // The new close of 30 passes the formula, so a recount would show 2; Passing stays at 1 until
  // the source counts as streamed.
  db_->LastBar[BBB] = test::PriceBar(45100, 20, 30, 19, 30, 900);
  EXPECT_FALSE(pie.RefreshTimerTimer());
  EXPECT_EQ(pie.Passing, 1);
  streamed = true;
  EXPECT_TRUE(pie.RefreshTimerTimer());
  EXPECT_EQ(pie.Passing, 2);
  // The same list shown again does not recount; another one does.
  int changes = 0;
  pie.Changed = [&] { ++changes; };
  pie.ListShown(Database(), "LastClose > 25");
  EXPECT_EQ(changes, 0);
  TSourceAddress other = Database();
  // The filtered scope names no stocks here, so the recount ends with a total of 0.
  other.Scope = ssFiltered;
  pie.ListShown(other, "LastClose > 25");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pie.Total, 0);
}

TEST(PieStatisticFilter, SliceFilters) {
  // Slice 0 is the passing one and keeps the formula, slice 1 negates it in brackets, and -1, no
  // slice, gives no filter.
  EXPECT_EQ(TPieStatistic::SliceFilter(0, "a > 1"), "a > 1");
  EXPECT_EQ(TPieStatistic::SliceFilter(1, "a > 1"), "NOT (a > 1)");
  EXPECT_EQ(TPieStatistic::SliceFilter(-1, "a > 1"), "");
}

}  // namespace
}  // namespace quorin
