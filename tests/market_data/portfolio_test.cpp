/*
 * Checks how a stock position is stored as text, how it is valued and how a portfolio of positions
 * is kept, saved and loaded. A position becomes a line of shares, cost and date, and
 * TStockPortfolio holds such lines in step with a list of stock numbers; the two lists go to
 * separate files. The valuations depend on two globals, QuotesBuffer for live quotes and
 * StockDatabase for the last closes, which a fixture swaps for its own objects. The last test lets
 * one thread write while two others read.
 */
#include "market_data/portfolio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "market_data/_fundamental.h"
#include "market_data/quotes.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// The trade count is left as a new TPortfolioPosition has it; a test that needs another value sets
// it afterwards.
TPortfolioPosition Position(std::uint16_t stock, int shares, double cost, double date = 0) {
  TPortfolioPosition p;
  p.Stock = stock;
  p.Shares = shares;
  p.Cost = cost;
  p.Date = date;
  return p;
}

// Numbers are written with a point, without an exponent and to 15 significant digits:
// 45644.395844907405 becomes 45644.3958449074. That loses a little of the date, so the date is
// compared within 1e-9 of a day, under a tenth of a millisecond.
TEST(PositionText, WriteAndRead) {
  struct Case {
    TPortfolioPosition position;
    const char* text;
  };
  const std::vector<Case> cases = {
      {Position(1, 100, 2537.5, 37988.6), "100;2537.5;37988.6"},
      {Position(1, -100, -2600, 0), "-100;-2600;0"},
      {Position(1, 0, 0, 45644.395844907405), "0;0;45644.3958449074"},
      {Position(1, 3, 0.000001, 1), "3;0.000001;1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PositionToText(c.position), c.text);
    // Starts from nines so that a field the reader failed to set would show.
    TPortfolioPosition back = Position(1, 9, 9, 9);
    back.TradeCount = 4;
    TextToPosition(back, c.text);
    EXPECT_EQ(back.Shares, c.position.Shares);
    EXPECT_DOUBLE_EQ(back.Cost, c.position.Cost);
    EXPECT_NEAR(back.Date, c.position.Date, 1e-9);
    EXPECT_EQ(back.TradeCount, 4) << "the trade count is not part of the text";
  }
}

// The parts are not treated alike. Fewer than three parts raise EPositionTextError and a share
// count that is no whole number raises EConvertError, while an unreadable cost or date quietly
// becomes 0. "7;;" has three parts, two of them empty, and so still reads; a fourth part is
// ignored.
TEST(PositionText, DamagedLines) {
  struct Case {
    const char* text;
    int shares;
    double cost, date;
  };
  const std::vector<Case> readable = {
      {"100;abc;5", 100, 0, 5},        // a part that is no plain number reads as 0
      {" 7 ;1.5;2", 7, 1.5, 2},
      {"7;1,5;2", 7, 0, 2},
      {"7;1;2;more", 7, 1, 2},
      {"7;;", 7, 0, 0},
  };
  for (const Case& c : readable) {
    SCOPED_TRACE(c.text);
    TPortfolioPosition p;
    TextToPosition(p, c.text);
    EXPECT_EQ(p.Shares, c.shares);
    EXPECT_EQ(p.Cost, c.cost);
    EXPECT_EQ(p.Date, c.date);
  }
  for (const char* text : {"100;2537.5", "", "100"}) {
    SCOPED_TRACE(text);
    TPortfolioPosition p;
    EXPECT_THROW(TextToPosition(p, text), EPositionTextError);
  }
  for (const char* text : {"x;1;2", "1.5;1;2", ";1;2"}) {
    SCOPED_TRACE(text);
    TPortfolioPosition p;
    EXPECT_THROW(TextToPosition(p, text), EConvertError);
  }
}

TEST(PositionText, ClearKeepsTheStock) {
  TPortfolioPosition p = Position(42, 10, 99, 5);
  p.TradeCount = 3;
  ClearPosition(p);
  EXPECT_EQ(p, Position(42, 0, 0, 0));
}

// Day 0 is 1899-12-30, so 2 is 1900-01-01, but a date of exactly 0 means that there is none. The
// fraction is the time of day: 0.6 x 24 = 14.4 hours, shown as 14:24:00. Without a fraction the
// time is left out, and a value far outside the calendar gives N/A.
TEST(PositionText, DateText) {
  struct Case {
    double date;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, "N/A"},
      {37988.6, "2004-01-02 14:24:00"},
      {37988, "2004-01-02"},
      {45644 + 10 / 24.0, "2024-12-18 10:00:00"},  // a whole-hour time is not shown a second early
      {45644 + (9 * 3600 + 30 * 60 + 1) / 86400.0, "2024-12-18 09:30:01"},
      {2, "1900-01-01"},
      {1e300, "N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PositionDateText(Position(1, 1, 1, c.date)), c.text);
  }
}

// Live quotes and the stock database for the valuations; both globals are restored.
class PositionValues : public ::testing::Test {
 protected:
  void SetUp() override {
    savedQuotes_ = QuotesBuffer;
    savedDatabase_ = StockDatabase;
    db_ = std::make_unique<TStockDatabase>();
    // Stock 300 of the table lies beyond this index and must be valued without a price.
    db_->LastIndex = 20;
    TPriceBar bar;
    std::memset(&bar, 0, sizeof bar);
    bar.Close = 24;
    bar.Date = 45643;
    bar.Valid = 1;
    SetLastBar(*db_, 5, bar);
    SetLastBar(*db_, 6, bar);
    StockDatabase = db_.get();
    QuotesBuffer = &quotes_;
  }
  // Runs before the members are destroyed, so the globals no longer point at quotes_ and db_ when
  // those go.
  void TearDown() override {
    QuotesBuffer = savedQuotes_;
    StockDatabase = savedDatabase_;
  }
  void Quote(std::uint16_t stock, float bid, float ask, float last) {
    TQuoteRecord q;
    ClearQuote(q);
    q.Valid = 1;
    q.Bid = bid;
    q.Ask = ask;
    q.Last = last;
    q.Time = 45644.5;
    TIntradayBuffer out;
    // AddQuote also hands back a copy of the merged buffer, which is of no use here.
    quotes_.AddQuote(stock, q, out);
  }

  TQuotesBuffer quotes_;
  std::unique_ptr<TStockDatabase> db_;
  TQuotesBuffer* savedQuotes_ = nullptr;
  TStockDatabase* savedDatabase_ = nullptr;
};

// The difference per share uses the last trade, but the net result uses the price at which the
// position could be closed. For the long one that is 26.5 - 25.375 = 1.125 against 100 x 26 -
// 2537.5 = 62.5. The short one buys back at the ask: -100 x 25 + 2600 = 100. With no shares left
// the average is 0 instead of a division by zero and the whole cost counts as loss; without any
// price the stock is worth 0.
TEST_F(PositionValues, Table) {
  Quote(1, 26, 26.1f, 26.5f);
  Quote(2, 24.9f, 25, 25);
  struct Case {
    const char* what;
    TPortfolioPosition position;
    double average, difference, net;
    const char *averageText, *costText, *differenceText, *netText, *sharesText;
  };
  const std::vector<Case> cases = {
      {"long, valued at the bid", Position(1, 100, 2537.5), 25.375, 1.125, 62.5, "25.38", "$2537.50", "1.13",
       "$62.50", "100"},
      {"short, valued at the ask", Position(2, -100, -2600), 26, -1, 100, "26.00", "$-2600.00", "-1.00", "$100.00",
       "-100"},
      {"no live quote: the database's last close", Position(5, 100, 2537.5), 25.375, -1.375, -137.5, "25.38",
       "$2537.50", "-1.38", "$-137.50", "100"},
      {"sold out", Position(6, 0, 150), 0, 0, -150, "0.00", "$150.00", "0.00", "$-150.00", "0"},
      {"a stock outside the database", Position(300, 10, 100), 10, -10, -100, "10.00", "$100.00", "-10.00",
       "$-100.00", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(AveragePrice(c.position), c.average);
    EXPECT_DOUBLE_EQ(PriceDifference(c.position), c.difference);
    EXPECT_DOUBLE_EQ(NetResult(c.position), c.net);
    EXPECT_EQ(AveragePriceText(c.position), c.averageText);
    EXPECT_EQ(TotalCostText(c.position), c.costText);
    EXPECT_EQ(PriceDifferenceText(c.position), c.differenceText);
    EXPECT_EQ(NetResultText(c.position), c.netText);
    EXPECT_EQ(SharesText(c.position), c.sharesText);
  }
}

TEST_F(PositionValues, WithoutQuotesBufferTheDatabaseCloses) {
  QuotesBuffer = nullptr;
  // With no buffer at all the close of 24 is used: -10 x 24 + 250 = 10.
  EXPECT_DOUBLE_EQ(NetResult(Position(5, -10, -250)), 10);
}

TEST(StockPortfolio, GetAndSetPositions) {
  TStockPortfolio portfolio;
  // A stock that is not held reads as an empty position carrying the number asked for, not as an
  // error.
  EXPECT_EQ(portfolio.GetPosition(9), Position(9, 0, 0, 0));
  portfolio.SetPosition(9, Position(9, 100, 2537.5, 37988.6));
  portfolio.SetPosition(4, Position(4, 5, 50, 37990));
  portfolio.SetPosition(9, Position(9, 0, 0, 37991));  // sold out: the line stays
  EXPECT_EQ(portfolio.Count(), 2);
  EXPECT_EQ(portfolio.GetPosition(9), Position(9, 0, 0, 37991));
  EXPECT_EQ(portfolio.GetPosition(4), Position(4, 5, 50, 37990));
  // Setting a stock again replaces its line in place, so the order is that of the first
  // SetPosition. The line does not name its stock; only the equal place in Stocks() ties them
  // together.
  EXPECT_EQ(portfolio.Lines(), (TStringList{"0;0;37991", "5;50;37990"}));
  EXPECT_EQ(portfolio.Stocks().GetItem(1), 4);
  portfolio.Clear();
  EXPECT_EQ(portfolio.Count(), 0);
  EXPECT_EQ(portfolio.GetPosition(9).Shares, 0);
}

TEST(StockPortfolio, FilesRoundTrip) {
  test::TempDir dir;
  const std::string prefix = dir.File("portfolio_");
  TStockPortfolio saved;
  saved.SetPosition(12, Position(12, 100, 2537.5, 37988.6));
  saved.SetPosition(3, Position(3, -20, -400.25, 0));
  saved.SaveToFile(prefix);
  // The sum file holds the lines, each ended by CR LF; the stock numbers go to the ref file under
  // the same prefix.
  EXPECT_EQ(test::ReadFileBytes(prefix + "sum"), "100;2537.5;37988.6\r\n-20;-400.25;0\r\n");

  TStockPortfolio loaded;
  loaded.SetPosition(99, Position(99, 1, 1, 1));  // replaced by the files
  loaded.LoadFromFile(prefix);
  EXPECT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.GetPosition(12), Position(12, 100, 2537.5, 37988.6));
  EXPECT_EQ(loaded.GetPosition(3), Position(3, -20, -400.25, 0));
  EXPECT_EQ(loaded.GetPosition(99).Shares, 0);
}

// Both files must exist, or the portfolio stays empty. Lines pair with stocks by place, and the
// surplus of the longer file is dropped: three stocks with two lines leave stocks 1 and 2.
TEST(StockPortfolio, LoadingEdgeCases) {
  struct Case {
    const char* what;
    const char* ref;  // nullptr = no file
    const char* sum;
    std::vector<std::uint16_t> stocks;
    TStringList lines;
  };
  const std::vector<Case> cases = {
      {"only ref present", "1\r\n2\r\n", nullptr, {}, {}},
      {"only sum present", nullptr, "1;1;1\r\n", {}, {}},
      {"more stocks than lines", "1\r\n2\r\n3\r\n", "10;1;0\r\n20;2;0\r\n", {1, 2}, {"10;1;0", "20;2;0"}},
      {"more lines than stocks", "7\r\n", "10;1;0\r\n20;2;0\r\n30;3;0\r\n", {7}, {"10;1;0"}},
      {"both empty", "", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string prefix = dir.File("portfolio_");
    // A null pointer leaves the file out, while an empty string still creates an empty one.
    if (c.ref) test::WriteFileBytes(prefix + "ref", c.ref);
    if (c.sum) test::WriteFileBytes(prefix + "sum", c.sum);
    TStockPortfolio portfolio;
    portfolio.LoadFromFile(prefix);
    ASSERT_EQ(portfolio.Count(), static_cast<int>(c.stocks.size()));
    EXPECT_EQ(portfolio.Lines(), c.lines);
    TWordList stocks = portfolio.Stocks();
    for (std::size_t i = 0; i < c.stocks.size(); ++i) EXPECT_EQ(stocks.GetItem(static_cast<int>(i)), c.stocks[i]);
    // every held stock reads its own line, and nothing reads past the lines
    for (std::uint16_t s : {1, 2, 3, 7}) EXPECT_NO_THROW(portfolio.GetPosition(s));
  }
}

// The two files fail at different moments. A bad stock number stops the load as a whole, and not
// even the good first line replaces the old content. A bad position line loads without complaint
// and raises its error only when that position is read.
TEST(StockPortfolio, DamagedFilesKeepWhatWasThere) {
  test::TempDir dir;
  const std::string prefix = dir.File("portfolio_");
  test::WriteFileBytes(prefix + "ref", "4\r\nfour\r\n");
  test::WriteFileBytes(prefix + "sum", "1;1;1\r\n2;2;2\r\n");
  TStockPortfolio portfolio;
  portfolio.SetPosition(8, Position(8, 3, 30, 0));
  EXPECT_THROW(portfolio.LoadFromFile(prefix), EConvertError);
  EXPECT_EQ(portfolio.Count(), 1);
  EXPECT_EQ(portfolio.GetPosition(8).Shares, 3);

  test::WriteFileBytes(prefix + "ref", "4\r\n");
  test::WriteFileBytes(prefix + "sum", "garbled\r\n");
  portfolio.LoadFromFile(prefix);
  EXPECT_THROW(portfolio.GetPosition(4), EPositionTextError);
}

// The order thread writes positions while windows read them: every read is one whole write.
TEST(StockPortfolio, ThreadedWritesAndReadsStayWhole) {
  TStockPortfolio portfolio;
  constexpr int Writes = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread writer([&] {
    for (int n = 1; n <= Writes; ++n)
      portfolio.SetPosition(static_cast<std::uint16_t>(n % 7), Position(0, n, n * 10.0, n));
    done = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      while (!done.load()) {
        for (std::uint16_t s = 0; s < 7; ++s) {
          TPortfolioPosition p = portfolio.GetPosition(s);
          // Shares, cost and date all derive from the same n, so a mix of two writes breaks one of
          // the equations. A stock not written yet reads as zeros and passes as well.
          if (p.Stock != s || p.Cost != p.Shares * 10.0 || p.Date != p.Shares) ++bad;
        }
        // The stocks must be fetched before the lines: a stock added between the two calls can
        // then only make the lines longer, never shorter than the count.
        TWordList stocks = portfolio.Stocks();
        if (portfolio.Lines().size() < static_cast<std::size_t>(stocks.Count)) ++bad;  // lines only grow
      }
    });
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(portfolio.Count(), 7);
  // 2000 % 7 is 5, so the last write of all went to stock 5.
  EXPECT_EQ(portfolio.GetPosition(Writes % 7).Shares, Writes);
}

}  // namespace
}  // namespace quorin
