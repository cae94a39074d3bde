/*
 * Drives the paper-trading operator with order files, scripted quotes and a held broker page, then
 * checks the pending list, the log, the stock histories and the change events. Operator() builds
 * the object on first use, so a test can lay down files that construction must already see. Quotes
 * take effect within the call, whereas entered orders and cancels pass through OrderThread, so
 * those tests call WaitUntil before they read results. The clock moves only when a test sets it,
 * which makes order ages and captions exact. The fixture swaps the process-wide values in and puts
 * them back.
 */
#include "analysis/_transactionoperator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/tradeevents.h"
#include "analysis/transactions.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Times are day numbers with the time of day as the fraction, so one second is 1/86400.
constexpr double kSecond = 1.0 / 86400.0;
// Times go through the files' 15 significant digits: equal to within a microsecond or so.
constexpr double kTimeText = 1e-9;
// Monday 2024-12-02 15:00:00 UTC, 10:00 in New York.
constexpr double kBaseUtc = 45628.0 + 15.0 / 24.0;

// Negative shares make a sale, a limit of 0 a market order and a stop of 0 no stop. BaseVolume,
// LogIndex and the times keep TOrder's own defaults; the tests rely on LogIndex starting at -1,
// which means no log entry yet.
TOrder Order(std::uint16_t stock, std::int32_t shares, double limit = 0, double stop = 0) {
  TOrder o;
  o.Stock = stock;
  o.Item.Shares = shares;
  o.Item.Price = limit;
  o.Item.State = tsOpen;
  o.Stop = stop;
  return o;
}

// The volume is a running total, not the size of one trade: fills are worked out from its growth
// since the order's BaseVolume. Clearing the buffer first keeps the fields not set here from
// holding leftovers.
TIntradayBuffer Quote(float bid, float ask, float last, std::int32_t volume, bool traded = true) {
  TIntradayBuffer b;
  ClearBuffer(b);
  b.Quote.Valid = 1;
  b.Quote.Traded = traded ? 1 : 0;
  b.Quote.Bid = bid;
  b.Quote.Ask = ask;
  b.Quote.Last = last;
  b.Quote.Volume = volume;
  return b;
}

// "shares@price" of an order or item, for compact comparisons of lists.
std::string SharesAt(std::int32_t shares, double price) { return IntToStr(shares) + "@" + FloatToText(price); }

// A program root with the source tree's folder and the transactions folder, a two-stock
// database, an empty portfolio, a clock standing still and broker pages that answer at once
// (net simulation with no host set). Every process-wide value comes back afterwards.
class TransactionOperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    savedDatabase_ = StockDatabase;
    savedPortfolio_ = Portfolio;
    savedHosts_ = ServiceHosts;
    savedNetSimulation_ = NetSimulation;
    Paths.Root = dir_.Path();
    Paths.Dynamic = dir_.Path() + "Dynamic/";
    Paths.Transactions = dir_.Path() + "Transactions/";
    ForceDirectories(Paths.Dynamic);
    // The operator finds a stock by its index here, so 0 is IBM and 1 is MSFT throughout.
    // LastIndex is the last used index, not a count.
    database_.reset(NewStockDatabase());
    database_->Symbols[0].Set("IBM");
    database_->Symbols[1].Set("MSFT");
    database_->LastIndex = 1;
    StockDatabase = database_.get();
    Portfolio = &portfolio_;
    ServiceHosts = TServiceSettings{};
    NetSimulation = true;
    SetClock(&clock_);
    // Has to follow SetClock, or it would take the time from whatever clock was set before. With
    // kBaseUtc it gives 10:00 in New York, the moment that At(0) stands for.
    orderTime_ = EasternNow();
    // Besides recording the address, the handler checks the arguments of each addition that is
    // raised, so a wrong caption or window fails whichever test caused it.
    OnSourceAdded.Bind(this, [this](const TSourceAddress& a, const std::string& caption, int, std::uint8_t window) {
      EXPECT_EQ(caption, "");
      EXPECT_EQ(window, 255);
      added.push_back(SourceToText(a));
    });
    OnSourceRenamed.Bind(this, [this](const TSourceAddress& a) { renamed.push_back(SourceToText(a)); });
    OnSourceDeleted.Bind(this, [this](const TSourceAddress& a) { deleted.push_back(SourceToText(a)); });
    OnStockDataChanged.Bind(this, [this](const TStockDataRef& ref) { dataChanged.push_back(ref); });
  }
  void TearDown() override {
    // Goes first: destroying the operator joins the order thread, which might otherwise still use
    // the clock, the paths or the handlers that the next lines take away.
    op_.reset();
    OnSourceAdded.Unbind();
    OnSourceRenamed.Unbind();
    OnSourceDeleted.Unbind();
    OnStockDataChanged.Unbind();
    SetClock(nullptr);
    StatusText.Set("");
    Paths = savedPaths_;
    StockDatabase = savedDatabase_;
    Portfolio = savedPortfolio_;
    ServiceHosts = savedHosts_;
    NetSimulation = savedNetSimulation_;
  }

  TTransactionOperator& Operator() {
    if (!op_) op_ = std::make_unique<TTransactionOperator>();
    return *op_;
  }
  // Seconds count from kBaseUtc and not from the last call, so At(3.25) after At(1.25) is 3.25
  // seconds after orderTime_.
  void At(double seconds) { clock_.SetUtc(kBaseUtc + seconds * kSecond); }
  // Replaces the whole list. An order's position in the vector becomes its line number, which is
  // also the child number in its source address.
  void WritePending(const std::vector<TOrder>& orders) {
    TStringList lines;
    for (const TOrder& o : orders) lines.push_back(OrderToText(o));
    SaveLines(TTransactionOperator::PendingFileName(), lines);
  }
  // Throws EConvertError on a damaged line, so tests that plant one read the raw text with
  // LoadLines instead.
  std::vector<TOrder> Lines(const std::string& file) {
    std::vector<TOrder> orders;
    for (const std::string& line : LoadLines(file)) orders.push_back(TextToOrder(line));
    return orders;
  }
  std::vector<TOrder> Pending() { return Lines(TTransactionOperator::PendingFileName()); }
  std::vector<TOrder> Log() { return Lines(TTransactionOperator::LogFileName()); }
  // Loads the stock's file into a fresh object, so the result shows what was really saved and not
  // what the operator holds in memory.
  std::vector<std::string> HistoryOf(std::uint16_t stock) {
    TStockTransactionHistory h;
    h.SetHistoryStock(stock);
    std::vector<std::string> out;
    for (int i = 0; i < h.History.Count; ++i) {
      const TTransactionItem item = GetTransaction(h.History, i);
      out.push_back(SharesAt(item.Shares, item.Price));
    }
    return out;
  }

  test::TempDir dir_;
  std::unique_ptr<TStockDatabase> database_;
  TStockPortfolio portfolio_;
  TFakeClock clock_{kBaseUtc};
  double orderTime_ = 0;
  std::unique_ptr<TTransactionOperator> op_;
  std::vector<std::string> added, renamed, deleted;
  std::vector<TStockDataRef> dataChanged;

  TPaths savedPaths_;
  TStockDatabase* savedDatabase_ = nullptr;
  TStockPortfolio* savedPortfolio_ = nullptr;
  TServiceSettings savedHosts_;
  bool savedNetSimulation_ = false;
};

// ---- texts ----

TEST(OrderText, WriteAndRead) {
  // The fields are written as stock, log index, stop, base volume, order time, execution time,
  // price, shares and state. A base volume of 4000000000 does not fit a signed 32-bit number, so
  // it catches a conversion through int.
  TOrder o = Order(12, -300, 15.25, 14.5);
  o.Item.OrderTime = 45628.5;
  o.BaseVolume = 4000000000u;
  o.LogIndex = 7;
  const std::string text = OrderToText(o);
  EXPECT_EQ(text, "12;7;14.5;4000000000;45628.5;0;15.25;-300;4");
  const TOrder back = TextToOrder(text);
  EXPECT_EQ(OrderToText(back), text);
}

TEST(OrderText, StopIsLenientTheRestIsNot) {
  EXPECT_EQ(double{TextToOrder("1;-1;abc;0;0;0;0;100;4").Stop}, 0.0);
  // One fault per text: a field missing, a stock that is no number, a stock above the 16-bit limit
  // of 65535, a log index below -1, a negative base volume, and shares written with an exponent.
  for (const char* text : {"1;-1;0;0;0;0;0;100", "x;-1;0;0;0;0;0;100;4", "70000;-1;0;0;0;0;0;100;4",
                           "1;-2;0;0;0;0;0;100;4", "1;-1;0;-5;0;0;0;100;4", "1;-1;0;0;0;0;0;1e2;4"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(TextToOrder(text), EConvertError);
  }
}

TEST_F(TransactionOperatorTest, Captions) {
  const double t = 45628.0 + 14.0 / 24 + 5.0 / 1440 + 9 * kSecond;  // 14:05:09
  const double u = 45628.0 + 9.0 / 24 + 30.0 / 1440;                // 9:30:00
  struct Case {
    TOrder order;
    const char* caption;
  };
  // Each case gets both times, so the caption shows which one was picked: new, open and
  // cancel-requested orders show the order time 9:30, executed and canceled ones the execution
  // time 14:05:09. A stop is named only while the order can still wait for it, and a price of 0
  // reads as "at Market" unless the order was executed.
  auto with = [&](TOrder o, std::uint8_t state) {
    o.Item.State = state;
    o.Item.OrderTime = u;
    o.Item.ExecTime = t;
    return o;
  };
  const std::vector<Case> cases = {
      {with(Order(0, 300), tsOpen), "9:30:00 AM: Buy 300 IBM at Market"},
      {with(Order(0, 300, 10.1), tsExecuted), "2:05:09 PM: Bought 300 IBM for 10.10"},
      {with(Order(0, -100, 15, 14.5), tsNew), "9:30:00 AM: Sell 100 IBM for 15.00 (Stop-Price: 14.50)"},
      {with(Order(1, -100, 15, 14.5), tsExecuted), "2:05:09 PM: Sold 100 MSFT for 15.00"},
      {with(Order(0, 100), tsCanceled), "2:05:09 PM: Canceled Buy 100 IBM at Market"},
      {with(Order(0, 100, 0, 20), tsCancelRequested), "9:30:00 AM: Buy 100 IBM at Market (Stop-Price: 20.00)"},
      {with(Order(0, 0, 10.1), tsExecuted), "2:05:09 PM: Filling IBM..."},
      {with(Order(0, 100, 0), tsExecuted), "2:05:09 PM: Bought 100 IBM for 0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(OrderCaption(c.order), c.caption);
  }
  // Hour 0 must read as 12 AM and hour 12 as 12 PM; a plain hour modulo 12 would print 0 for both.
  EXPECT_EQ(LongTimeText(45628.0), "12:00:00 AM");
  EXPECT_EQ(LongTimeText(45628.5 + 59 * kSecond), "12:00:59 PM");
}

// ---- fill arithmetic ----

TEST(FillArithmetic, AgePercentByTheSecond) {
  const double t0 = 45628.4;
  struct Case {
    double seconds;
    int percent;
  };
  // The percentage follows the seconds within the minute, not the total age: 59 gives 66, 60 falls
  // back to 0 and 62 counts as 2 and gives 50. Seconds are cut to whole ones, so 1.999 is still 1.
  // Near day 45628 a double steps by about 0.6 microseconds, so t0 plus 2 seconds can land just
  // short of 2 and must still count as 2. An order time in the future gives 0.
  const std::vector<Case> cases = {{0, 0},  {1, 0},  {1.999, 0}, {2, 50},  {3, 50},
                                   {4, 50}, {5, 66}, {59, 66},   {60, 0},  {62, 50},
                                   {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(AgeFillPercent(t0, t0 + c.seconds * kSecond), c.percent);
  }
}

// The age percentage of 50 is scaled by where the last trade lies in the spread. For the market
// buy the trade at 10.02 is 0.08 below the ask in a spread of 0.10, so 50 x (0.5 + 0.5 x 0.8) =
// 45. For the sale it is 0.02 above the bid, so 50 x (0.5 + 0.5 x 0.2) = 30.
TEST(FillArithmetic, PercentAndPrice) {
  const TFillQuote spread{10.0, 10.1, 10.02};
  struct Case {
    const char* name;
    int dir;
    double limit;
    TFillQuote quote;
    int percent;
    double price;
  };
  // A trade outside the spread halves the result: a sale with the last trade at 10.15 comes to 50
  // x (0.5 + 0.5 x 1.5) = 62.5, and half of that is 31. In the locked market bid and ask are
  // equal, so there is no width to divide by, and the result is half of 50. A limit the last trade
  // has not reached gives 0 percent and hands the limit back as the price.
  const std::vector<Case> cases = {
      {"market buy", 1, 0, spread, 45, 10.1},
      {"market sell", -1, 0, spread, 30, 10.0},
      {"buy limit inside the spread", 1, 10.05, spread, 34, 10.05},  // 38 x (0.5 + 0.5 x 0.8) rounds to 34
      {"buy limit below the last trade", 1, 10.01, spread, 0, 10.01},
      {"sell limit above the last trade", -1, 15, spread, 0, 15},
      {"buy limit above the ask", 1, 11, spread, 45, 10.1},
      {"trade outside the spread halves", -1, 0, {10.0, 10.1, 10.15}, 31, 10.0},
      {"buy above the last trade", 1, 0, {10.0, 10.1, 10.2}, 0, 10.1},
      {"locked market", 1, 0, {10.0, 10.0, 10.0}, 25, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TFillResult r = FillPercentAndPrice(50, c.dir, c.limit, c.quote);
    EXPECT_EQ(r.Percent, c.percent);
    EXPECT_DOUBLE_EQ(r.Price, c.price);
  }
  // Without the cap, a trade ten spreads above the bid would come to 50 x (0.5 + 0.5 x 10) = 275,
  // and 137 after halving.
  EXPECT_EQ(FillPercentAndPrice(50, -1, 0, {10.0, 10.1, 11.0}).Percent, 100)
      << "a trade far outside the spread never lets an order take more than the volume traded";
}

// Arguments are volume now, base volume, percent and open shares. Of 1000 new shares 45 percent is
// 450, enough for all 300. Of 500 it is 225, cut to 200, and of 50 it is 22, cut to 0. A volume
// below the base gives 0 and no negative fill. The cut to hundreds is only for partial fills: the
// 65535 limit becomes 65500 when 100000 are open but stays whole when exactly 65535 are.
TEST(FillArithmetic, Quantity) {
  EXPECT_EQ(FillQuantity(6000, 5000, 45, 300), 300);
  EXPECT_EQ(FillQuantity(5500, 5000, 45, 300), 200);
  EXPECT_EQ(FillQuantity(5050, 5000, 45, 300), 0);
  EXPECT_EQ(FillQuantity(4000, 5000, 45, 300), 0);
  EXPECT_EQ(FillQuantity(10000000, 0, 66, 100000), 65500) << "a fill is at most 65,535 shares";
  EXPECT_EQ(FillQuantity(10000000, 0, 66, 65535), 65535);
}

TEST(FillArithmetic, BrokerPage) {
  struct Case {
    int ms, page;
  };
  // The milliseconds of the time split each second into thirds: 333 x 3 / 1000 is still below 1
  // and gives page 1, 334 x 3 / 1000 passes 1 and gives page 2, and 667 is the first to give page
  // 3.
  for (const Case c : std::vector<Case>{{0, 1}, {1, 1}, {333, 1}, {334, 2}, {666, 2}, {667, 3}, {999, 3}}) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(BrokerPageNumber(45628.5 + c.ms / 86400000.0), c.page);
  }
}

// ---- fills against scripted quotes ----

TEST_F(TransactionOperatorTest, ScriptedFills) {
  struct Step {
    double seconds;  // after the order time
    float bid, ask, last;
    std::int32_t volume;
    std::int32_t open;  // shares still open afterwards; 0 = the order left the pending list
  };
  struct Scenario {
    const char* name;
    TOrder order;
    std::vector<Step> steps;
    std::vector<std::string> history;
    std::vector<std::string> log;
  };
  // The first step comes at age 1, where the percentage is 0, and its volume becomes the base. At
  // age 3 the market buy takes 45 percent: 500 new shares give 225, cut to 200, leaving 100 open.
  // The sale takes 30 percent of the same 500, so 150 is cut to 100. When the volume restarts at
  // 100, that becomes the base, and 700 then offers 45 percent of 600, or 270, cut to 200; against
  // the old base of 5000 nothing would fill.
  const std::vector<Scenario> scenarios = {
      {"market buy fills completely", Order(0, 300),
       {{1.25, 10.0f, 10.1f, 10.02f, 5000, 300}, {3.25, 10.0f, 10.1f, 10.02f, 6000, 0}},
       {"300@10.1"},
       {"300@10.1"}},
      {"partial fill cut to hundreds", Order(0, 300),
       {{1.25, 10.0f, 10.1f, 10.02f, 5000, 300}, {3.25, 10.0f, 10.1f, 10.02f, 5500, 100}},
       {"200@10.1"},
       {"200@10.1"}},
      {"market sell", Order(0, -300),
       {{1.25, 10.0f, 10.1f, 10.02f, 5000, -300}, {3.25, 10.0f, 10.1f, 10.02f, 5500, -200}},
       {"-100@10"},
       {"-100@10"}},
      {"limit sell above the market never fills", Order(0, -300, 15),
       {{1.25, 14.8f, 14.9f, 14.85f, 5000, -300}, {5.25, 14.8f, 14.9f, 14.85f, 90000, -300}},
       {},
       {}},
      {"fills at two prices", Order(0, 300),
       {{1.25, 10.0f, 10.1f, 10.02f, 5000, 300},
        {3.25, 10.0f, 10.1f, 10.02f, 5500, 100},
        {3.5, 10.1f, 10.2f, 10.12f, 6000, 0}},
       {"200@10.1", "100@10.2"},
       {"200@10.1", "100@10.2"}},
      {"two fills at one price share a log entry", Order(0, 300),
       {{1.25, 10.0f, 10.1f, 10.02f, 5000, 300},
        {3.25, 10.0f, 10.1f, 10.02f, 5500, 100},
        {3.5, 10.0f, 10.1f, 10.02f, 6000, 0}},
       {"200@10.1", "100@10.1"},
       {"300@10.1"}},
      {"volume starting again becomes the base", Order(0, 300),
       {{1.25, 10.0f, 10.1f, 10.02f, 5000, 300},
        {3.25, 10.0f, 10.1f, 10.02f, 100, 300},
        {3.5, 10.0f, 10.1f, 10.02f, 700, 100}},
       {"200@10.1"},
       {"200@10.1"}},
      {"a quote without a bid fills no sale", Order(0, -300),
       {{1.25, 0.0f, 10.1f, 10.02f, 5000, -300}, {3.25, 0.0f, 10.1f, 10.02f, 9000, -300}},
       {},
       {}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // History and log grow with each fill, so leftovers of the previous scenario would show up in
    // this one's comparison. The portfolio and the event lists do carry over, which is why they
    // are not compared here.
    DeleteFileAt(Paths.Transactions + "IBM");
    DeleteFileAt(TTransactionOperator::LogFileName());
    TOrder order = s.order;
    order.Item.OrderTime = orderTime_;
    WritePending({Order(1, 500), order});  // another stock's order stays untouched
    for (const Step& step : s.steps) {
      SCOPED_TRACE(step.seconds);
      At(step.seconds);
      Operator().QuoteArrived(0, Quote(step.bid, step.ask, step.last, step.volume));
      const std::vector<TOrder> pending = Pending();
      // Must be an ASSERT, since pending[1] is read below and does not exist once the order has
      // left the list.
      ASSERT_EQ(pending.size(), step.open == 0 ? 1u : 2u);
      EXPECT_EQ(OrderToText(pending[0]), OrderToText(Order(1, 500)));
      if (step.open != 0) {
        // The braces copy the field. EXPECT_EQ takes references, and a reference to a packed field
        // would be misaligned.
        EXPECT_EQ(std::int32_t{pending[1].Item.Shares}, step.open);
      }
    }
    EXPECT_EQ(HistoryOf(0), s.history);
    std::vector<std::string> log;
    for (const TOrder& entry : Log()) {
      EXPECT_EQ(int{entry.Item.State}, int{tsExecuted});
      log.push_back(SharesAt(entry.Item.Shares, entry.Item.Price));
    }
    EXPECT_EQ(log, s.log);
  }
}

TEST_F(TransactionOperatorTest, FillUpdatesPositionLogAndEvents) {
  TOrder order = Order(0, 300);
  order.Item.OrderTime = orderTime_;
  WritePending({order});
  At(1.25);
  Operator().QuoteArrived(0, Quote(10.0f, 10.1f, 10.02f, 5000));
  const std::vector<TOrder> based = Pending();
  ASSERT_EQ(based.size(), 1u);
  EXPECT_EQ(std::uint32_t{based[0].BaseVolume}, 5000u) << "the first quote only sets the base volume";
  // In these addresses LOC106 is the transactions root, the next two digits the group, 00 for the
  // log and 01 for the pending list, and the last two the line.
  EXPECT_EQ(renamed, std::vector<std::string>{"LOC1060100"});

  // Only renamed is cleared. The lists added and deleted still cover the first quote, so their
  // single entries below also show that setting the base volume added and removed nothing.
  renamed.clear();
  At(3.25);
  Operator().QuoteArrived(0, Quote(10.0f, 10.1f, 10.02f, 6000));
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(added, std::vector<std::string>{"LOC1060000"}) << "the new log entry";
  EXPECT_EQ(renamed, std::vector<std::string>{"LOC1060000"}) << "the log entry taking the fill";
  EXPECT_EQ(deleted, std::vector<std::string>{"LOC1060100"}) << "the filled order leaves the pending list";
  ASSERT_FALSE(dataChanged.empty());
  EXPECT_EQ(dataChanged.back(), MakeStockDataRef(0, 9));

  // The fill reaches the portfolio as well as the files: 300 shares x 10.10 = 3030.
  const TPortfolioPosition p = portfolio_.GetPosition(0);
  EXPECT_EQ(p.Shares, 300);
  EXPECT_DOUBLE_EQ(p.Cost, 3030);
  const std::vector<TOrder> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NEAR(double{log[0].Item.ExecTime}, EasternNow(), kTimeText);
  EXPECT_NEAR(double{log[0].Item.OrderTime}, orderTime_, kTimeText);
  std::string caption;
  bool flag = false;
  Operator().GetChildCaption(TransactionLogNode, 0, caption, flag);
  EXPECT_EQ(caption, LongTimeText(EasternNow()) + ": Bought 300 IBM for 10.10");
}

TEST_F(TransactionOperatorTest, BuyStopWaitsForTheAsk) {
  TOrder order = Order(0, 300, 0, 20);
  order.Item.OrderTime = orderTime_;
  WritePending({order});
  const std::string before = OrderToText(order);
  At(3.25);
  // An ask of 19.9 is still below the stop of 20. Age and volume must not count yet, so the
  // order's line stays as it was, with no change event.
  Operator().QuoteArrived(0, Quote(19.8f, 19.9f, 19.85f, 5000));
  EXPECT_EQ(OrderToText(Pending()[0]), before) << "a waiting stop writes nothing";
  EXPECT_TRUE(renamed.empty());

  At(10.25);
  // Reaching the stop is enough, the ask need not pass it. The order turns into a market order,
  // and this quote only sets its new base and age; it fills nothing itself.
  Operator().QuoteArrived(0, Quote(19.9f, 20.0f, 19.95f, 6000));
  TOrder triggered = Pending()[0];
  EXPECT_EQ(double{triggered.Stop}, 0.0);
  EXPECT_NEAR(double{triggered.Item.OrderTime}, EasternNow(), kTimeText) << "the order's age starts again";
  EXPECT_EQ(std::uint32_t{triggered.BaseVolume}, 6000u);
  EXPECT_TRUE(HistoryOf(0).empty());

  // Age is now 3 seconds from the trigger. The trade lies half the spread below the ask, so 50 x
  // 0.75, about 37 percent, of 1000 new shares covers all 300.
  At(13.5);
  Operator().QuoteArrived(0, Quote(19.9f, 20.0f, 19.95f, 7000));
  EXPECT_EQ(HistoryOf(0), std::vector<std::string>{"300@20"});
}

TEST_F(TransactionOperatorTest, QuotesThatFillNothing) {
  TOrder order = Order(0, 300);
  order.Item.OrderTime = orderTime_;
  // With the base already set and an age of 3 seconds, a good quote at volume 9000 would fill the
  // order at once, so each of the three quotes below fails for its own reason: not valid, not
  // traded, or for another stock.
  order.BaseVolume = 5000;
  WritePending({order});
  const std::string before = OrderToText(order);
  At(3.25);
  TIntradayBuffer invalid = Quote(10.0f, 10.1f, 10.02f, 9000);
  invalid.Quote.Valid = 0;
  Operator().QuoteArrived(0, invalid);
  Operator().QuoteArrived(0, Quote(10.0f, 10.1f, 10.02f, 9000, false));
  Operator().QuoteArrived(1, Quote(10.0f, 10.1f, 10.02f, 9000));
  EXPECT_EQ(OrderToText(Pending()[0]), before);
  EXPECT_TRUE(renamed.empty());
  EXPECT_TRUE(dataChanged.empty());

  DeleteFileAt(TTransactionOperator::PendingFileName());
  Operator().QuoteArrived(0, Quote(10.0f, 10.1f, 10.02f, 9000));
  EXPECT_FALSE(FileExists(TTransactionOperator::PendingFileName())) << "no pending list: nothing to fill";
}

TEST_F(TransactionOperatorTest, DamagedHistoryFillsNothingAndKeepsTheFile) {
  // The price field cannot be read, so the history does not load. Writing a fill anyway would
  // replace the file with one that lacks the earlier trades, so the order, the log and the file
  // must all stay as they are.
  const std::string damaged = "1;2;three;100;2\r\n";
  test::WriteFileBytes(Paths.Transactions + "IBM", damaged);
  TOrder order = Order(0, 300);
  order.Item.OrderTime = orderTime_;
  order.BaseVolume = 5000;
  // A damaged pending line must not stop the others.
  SaveLines(TTransactionOperator::PendingFileName(),
            {OrderToText(order), "garbage", OrderToText(Order(1, 100))});
  At(3.25);
  Operator().QuoteArrived(0, Quote(10.0f, 10.1f, 10.02f, 6000));
  EXPECT_EQ(test::ReadFileBytes(Paths.Transactions + "IBM"), damaged);
  // Read as raw lines, because Pending() would throw on "garbage". The unreadable line has to
  // survive in its place, since line numbers serve as addresses.
  const TStringList pending = LoadLines(TTransactionOperator::PendingFileName());
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0], OrderToText(order)) << "the order stays open for a later quote";
  EXPECT_EQ(pending[1], "garbage");
  EXPECT_TRUE(Log().empty());
}

TEST_F(TransactionOperatorTest, LogIsCutAndPendingOrdersFollow) {
  TStringList log;
  // Shares of 100 + i mark each entry with its old line number, so the checks can tell which
  // entries were kept.
  for (int i = 0; i < 25; ++i) {
    TOrder entry = Order(0, 100 + i, 10);
    entry.Item.State = tsExecuted;
    log.push_back(OrderToText(entry));
  }
  SaveLines(TTransactionOperator::LogFileName(), log);
  TOrder kept = Order(0, 50);
  kept.LogIndex = 22;
  TOrder lost = Order(0, 60);
  lost.LogIndex = 3;
  WritePending({kept, lost, Order(1, 70)});
  // Construction alone does the cut. Of 25 entries the oldest 5 go, so 105 becomes the first,
  // index 22 moves to 17, and index 3 has lost its entry and becomes -1 instead of pointing at a
  // stranger.
  Operator();
  const std::vector<TOrder> cut = Log();
  ASSERT_EQ(cut.size(), static_cast<std::size_t>(KeptLogLines));
  EXPECT_EQ(std::int32_t{cut[0].Item.Shares}, 105);
  const std::vector<TOrder> pending = Pending();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(int{pending[0].LogIndex}, 17);
  EXPECT_EQ(std::int32_t{cut[17].Item.Shares}, 122) << "still the same log entry";
  EXPECT_EQ(int{pending[1].LogIndex}, -1) << "its entry was cut: the next fill starts a new one";
  EXPECT_EQ(int{pending[2].LogIndex}, -1);
}

TEST_F(TransactionOperatorTest, HaltOutsideThePendingListDoesNothing) {
  WritePending({Order(0, 100)});
  // Three addresses that name no pending order: a log entry, the group itself and a line past the
  // end. None may change a state or queue a cancel.
  Operator().Halt(ChildSource(TransactionLogNode, 0));
  Operator().Halt(PendingOrdersNode);
  Operator().Halt(ChildSource(PendingOrdersNode, 5));
  EXPECT_EQ(int{Pending()[0].Item.State}, int{tsOpen});
  EXPECT_TRUE(OrderThread->Queue().empty());
}

TEST_F(TransactionOperatorTest, CaptionsOfMissingAndDamagedLines) {
  SaveLines(TTransactionOperator::PendingFileName(), {"1;2;3"});
  // Starting with text shows that a missing line clears the caption and does not just leave it
  // alone.
  std::string caption = "old";
  bool flag = false;
  Operator().GetChildCaption(PendingOrdersNode, 4, caption, flag);
  EXPECT_EQ(caption, "") << "no such line";
  EXPECT_THROW(Operator().GetChildCaption(PendingOrdersNode, 0, caption, flag), EConvertError);
}

TEST_F(TransactionOperatorTest, RegistersAsTheTransactionsOperator) {
  RegisterOperator(TOperatorKind::Transaction, &Operator());
  FillSourceKinds();
  EXPECT_EQ(SourceNodeOf(PendingOrdersNode).Operator, &Operator());
  EXPECT_EQ(SourceNodeOf(ChildSource(TransactionLogNode, 0)).Kind, 39);
  // The registration has to go before the fixture destroys the operator, and the table is filled
  // again so that its nodes do not keep the old pointer.
  RegisterOperator(TOperatorKind::Transaction, nullptr);
  FillSourceKinds();
  EXPECT_EQ(SourceToText(TransactionsRoot), "LOC106");
}

// ---- the order thread ----

TEST_F(TransactionOperatorTest, OrderThreadSubmitsEnteredOrders) {
  // The handler calls into the operator, and TearDown does not unbind this event, so the test must
  // do so itself before the operator goes away.
  OnOrderEntered.Bind(&Operator(), [this](std::uint16_t stock, std::int32_t shares, double limit, double stop) {
    Operator().OrderEntered(stock, shares, limit, stop);
  });
  OnOrderEntered.Raise(0, -200, 15.5, 14.0);
  MainThreadExecutor::Instance().WaitUntil([&] { return !added.empty(); });
  OnOrderEntered.Unbind();
  EXPECT_EQ(added, std::vector<std::string>{"LOC1060100"});
  const std::vector<TOrder> pending = Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(int{pending[0].Item.State}, int{tsOpen});
  EXPECT_EQ(std::int32_t{pending[0].Item.Shares}, -200);
  EXPECT_EQ(double{pending[0].Item.Price}, 15.5);
  EXPECT_EQ(double{pending[0].Stop}, 14.0);
  EXPECT_NEAR(double{pending[0].Item.OrderTime}, EasternNow(), kTimeText);
  EXPECT_EQ(int{pending[0].LogIndex}, -1);
  EXPECT_EQ(StatusText.Get(), "Submitting Order (Simulation)");
}

TEST_F(TransactionOperatorTest, OrderThreadSurvivesDamagedEntries) {
  Operator();
  // Neither text can be read, as an order or as an address. The thread has to drop both and go on,
  // or the valid order behind them would never be submitted.
  OrderThread->Append("not;an;order");
  OrderThread->Append("LOCxx");
  Operator().OrderEntered(1, 100, 0, 0);
  MainThreadExecutor::Instance().WaitUntil([&] { return OrderThread->Idle(); });
  ASSERT_EQ(Pending().size(), 1u);
  EXPECT_EQ(int{Pending()[0].Stock}, 1);
}

// A broker page that answers only when the test lets it, so that the order thread can be
// caught in the middle of a submission.
class HeldBrokerPage {
 public:
  // The handler runs on the server's side and only shares the two atomics with the test. They are
  // declared before server_, so they outlive it during destruction.
  HeldBrokerPage() {
    server_.SetHandler([this](const test::TRecordedRequest&) {
      arrived_ = true;
      while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return test::TFakeAnswer{200, "<html>broker</html>", "text/html"};
    });
  }
  // Ends the handler's loop for a test that never called Release; otherwise the request would spin
  // on while server_ is being destroyed.
  ~HeldBrokerPage() { released_ = true; }
  std::string Url(int page) const { return "http://" + server_.HostPort() + "/broker" + IntToStr(page); }
  bool Arrived() const { return arrived_; }
  void Release() { released_ = true; }
  std::vector<test::TRecordedRequest> Requests() const { return server_.Requests(); }

 private:
  std::atomic<bool> arrived_{false};
  std::atomic<bool> released_{false};
  test::FakeHttpServer server_;
};

TEST_F(TransactionOperatorTest, CancelThreadQueuesOnceAndLogsTheCancel) {
  HeldBrokerPage broker;
  ServiceHosts.Broker1 = broker.Url(1);
  ServiceHosts.Broker2 = broker.Url(2);
  ServiceHosts.Broker3 = broker.Url(3);
  clock_.SetUtc(kBaseUtc + 500 / 86400000.0);  // the millisecond part picks page 2
  TOrder open = Order(0, 300, 9.5);
  open.Item.OrderTime = orderTime_;
  WritePending({open});
  // Keeps the order thread busy, so that the cancel below stays in the queue where it can be
  // counted. An entry remains queued while it is being worked on, hence the two entries expected
  // later.
  Operator().OrderEntered(1, 100, 0, 0);
  MainThreadExecutor::Instance().WaitUntil([&] { return broker.Arrived(); });

  const TSourceAddress entry = ChildSource(PendingOrdersNode, 0);
  Operator().Halt(entry);
  // The first Halt has already set tsCancelRequested, and that state keeps the second from queuing
  // another cancel.
  Operator().Halt(entry);
  EXPECT_EQ(int{Pending()[0].Item.State}, int{tsCancelRequested});
  const std::vector<std::string> queue = OrderThread->Queue();
  ASSERT_EQ(queue.size(), 2u) << "the order in submission and one cancel";
  EXPECT_EQ(queue[1], "LOC1060100");

  broker.Release();
  MainThreadExecutor::Instance().WaitUntil([&] { return OrderThread->Idle(); });
  const std::vector<TOrder> pending = Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(int{pending[0].Stock}, 1) << "the canceled order left, the new one stays";
  const std::vector<TOrder> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(int{log[0].Item.State}, int{tsCanceled});
  EXPECT_EQ(std::int32_t{log[0].Item.Shares}, 300);
  EXPECT_NEAR(double{log[0].Item.ExecTime}, EasternNow(), kTimeText);
  EXPECT_EQ(deleted, std::vector<std::string>{"LOC1060100"});
  EXPECT_EQ(added, (std::vector<std::string>{"LOC1060101", "LOC1060000"}));

  const std::vector<test::TRecordedRequest> requests = broker.Requests();
  ASSERT_EQ(requests.size(), 2u) << "one page fetch for the submission, one for the cancel";
  for (const auto& r : requests) {
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Path, "/broker2");
  }
  std::string caption;
  bool flag = false;
  Operator().GetChildCaption(TransactionLogNode, 0, caption, flag);
  EXPECT_EQ(caption, LongTimeText(EasternNow()) + ": Canceled Buy 300 IBM for 9.50");
}

TEST_F(TransactionOperatorTest, CancelThreadFindsItsOrderAfterLinesMoved) {
  TOrder first = Order(0, 100);
  first.Item.OrderTime = orderTime_;
  // With the base set, the quote below fills in one step: 45 percent of 4000 new shares covers the
  // 100.
  first.BaseVolume = 5000;
  TOrder second = Order(1, 200);
  second.Item.OrderTime = orderTime_;
  WritePending({first, second});
  HeldBrokerPage broker;
  ServiceHosts.Broker1 = ServiceHosts.Broker2 = ServiceHosts.Broker3 = broker.Url(1);
  Operator().Halt(ChildSource(PendingOrdersNode, 1));
  MainThreadExecutor::Instance().WaitUntil([&] { return broker.Arrived(); });
  // While the cancel is on its way the first order fills and leaves: the second moves up.
  At(3.25);
  Operator().QuoteArrived(0, Quote(10.0f, 10.1f, 10.02f, 9000));
  ASSERT_EQ(Pending().size(), 1u);
  broker.Release();
  MainThreadExecutor::Instance().WaitUntil([&] { return OrderThread->Idle(); });
  EXPECT_TRUE(Pending().empty());
  const std::vector<TOrder> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(SharesAt(log[0].Item.Shares, log[0].Item.Price), "100@10.1");
  EXPECT_EQ(int{log[1].Stock}, 1);
  EXPECT_EQ(int{log[1].Item.State}, int{tsCanceled});
}

TEST_F(TransactionOperatorTest, StopThreadEndsASubmissionInProgress) {
  HeldBrokerPage broker;
  ServiceHosts.Broker1 = ServiceHosts.Broker2 = ServiceHosts.Broker3 = broker.Url(1);
  Operator().OrderEntered(0, 100, 0, 0);
  MainThreadExecutor::Instance().WaitUntil([&] { return broker.Arrived(); });
  // The page is still held here, so this returns only because the fetch can be aborted. Waiting
  // for the answer would hang, since the broker is released only when it leaves scope.
  op_.reset();  // aborts the page fetch and joins the thread
  EXPECT_EQ(OrderThread, nullptr);
  EXPECT_TRUE(Pending().empty()) << "an order still in submission is not written";
}

TEST_F(TransactionOperatorTest, StopThreadEndsTheSubmissionPause) {
  NetSimulation = false;  // a pause of 1 to 15 seconds instead of a page fetch
  Operator().OrderEntered(0, 100, 0, 0);
  // A status text shows that the thread has begun the submission. This works because TearDown
  // empties the text, so none is left over from an earlier test.
  MainThreadExecutor::Instance().WaitUntil([&] { return !StatusText.Get().empty(); });
  op_.reset();  // wakes the pause rather than sleeping it out
  EXPECT_TRUE(Pending().empty());
}

}  // namespace
}  // namespace quorin
