// A base fixture for the tests of the CSV quote service: a small stock database, a quotes
// buffer, a fake quote server on loopback named in [Services] Quotes, a clock standing still
// on a known Eastern date, shortened pauses, and every global these tests touch put back
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "market_data/_fetchoperator.h"
#include "market_data/_fundamental.h"
#include "market_data/indicesthread.h"
#include "market_data/markettime.h"
#include "market_data/dataevents.h"
#include "market_data/quoteevents.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/scheduler.h"
#include "tests/support/fakehttp.h"
#include "tests/support/wait.h"

namespace quorin::test {

// 2024-03-05 (a Tuesday) 15:00 UTC, 10:00 Eastern standard time: the market is open.
inline double MarketOpenUtc() { return EncodeDate(2024, 3, 5) + 15.0 / 24; }
// 2024-03-09 (a Saturday) 15:00 UTC: the market is closed.
inline double WeekendUtc() { return EncodeDate(2024, 3, 9) + 15.0 / 24; }

// The symbols of the "s" key, split at "+" as the service splits them.
inline std::vector<std::string> RequestedSymbols(const TRecordedRequest& r) {
  std::vector<std::string> symbols;
  std::string query = r.Query;
  std::size_t s = query.find("s=");
  if (s == std::string::npos) return symbols;
  std::size_t end = query.find('&', s);
  std::string list = query.substr(s + 2, end == std::string::npos ? end : end - s - 2);
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = list.find('+', start);
    symbols.push_back(list.substr(start, plus == std::string::npos ? plus : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return symbols;
}

class QuoteServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDb_ = StockDatabase;
    savedBuffer_ = QuotesBuffer;
    savedHosts_ = ServiceHosts;
    savedFetchThreads_ = FetchThreads.load();
    savedInterval_ = FetchInterval.load();
    savedIndices_ = IndicesEnabled.load();
    savedOnline_ = AssumeOnline;
    savedConfirm_ = AlwaysConfirm;
    savedTimings_ = FetchTimings;
    savedIndexTimings_ = IndicesTimings;
    savedHooks_ = std::make_unique<TQuoteServiceHooks>(QuoteServiceHooks);
    savedIndexStocks_ = IndexStocks;
    savedChanges_ = IndexChanges;
    db_.reset(NewStockDatabase());
    StockDatabase = db_.get();
    buffers_ = std::make_unique<TQuotesBuffer>();
    QuotesBuffer = buffers_.get();
    ServiceHosts.Quotes = server_.HostPort();
    FetchTimings.DispatchPauseMs = 1;
    FetchTimings.IdlePollMs = 1;
    FetchTimings.SecondMs = 1;
    IndicesTimings.CycleMs = 1;
    QuoteServiceHooks.ConnectionCheck = [](const std::string&, bool) { return true; };
    QuoteServiceHooks.ResolveSource = nullptr;
    {
      std::lock_guard lock(FetcherSourcesLock);
      FetcherSources.Clear();
    }
    OnQuoteArrived.Bind(this, [this](std::uint16_t stock, const TIntradayBuffer& buffer) {
      arrived_.push_back(stock);
      lastArrived_ = buffer;
    });
  }

  void TearDown() override {
    OnQuoteArrived.Unbind();
    OnOperatorStateChanged.Unbind();
    MainThreadExecutor::Instance().Drain();
    {
      std::lock_guard lock(FetcherSourcesLock);
      FetcherSources.Clear();
    }
    StockDatabase = savedDb_;
    QuotesBuffer = savedBuffer_;
    ServiceHosts = savedHosts_;
    FetchThreads = savedFetchThreads_;
    FetchInterval = savedInterval_;
    IndicesEnabled = savedIndices_;
    AssumeOnline = savedOnline_;
    AlwaysConfirm = savedConfirm_;
    FetchTimings = savedTimings_;
    IndicesTimings = savedIndexTimings_;
    QuoteServiceHooks = *savedHooks_;
    IndexStocks = savedIndexStocks_;
    IndexChanges = savedChanges_;
    Closing = false;
    StatusText.Set("");
  }

  // Stocks 0..n-1 with the given symbols.
  void SetSymbols(const std::vector<std::string>& symbols) {
    for (std::size_t i = 0; i < symbols.size(); ++i) db_->Symbols[i].Set(symbols[i]);
    db_->LastIndex = static_cast<std::int32_t>(symbols.size()) - 1;
  }

  // Waits on the main thread, draining the executor, until done holds.
  // Bounded: a wait that runs out fails the test at the caller's line.
  static void WaitFor(const std::function<bool()>& done, std::source_location where = std::source_location::current()) {
    test::WaitUntil("the condition at this line", done, test::WaitBound, where);
  }
  // The same without failing: false when done still does not hold within the bound.
  static bool WaitBounded(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MainThreadExecutor::Instance().WaitUntil([&] { return done() || std::chrono::steady_clock::now() > limit; });
    return done();
  }

  FakeHttpServer server_;
  TFakeClock clock_{MarketOpenUtc(), "America/New_York"};
  TScopedClock scopedClock_{clock_};
  TManualScheduler scheduler_;
  TScopedScheduler scopedScheduler_{scheduler_};
  std::unique_ptr<TStockDatabase> db_;
  std::unique_ptr<TQuotesBuffer> buffers_;
  std::vector<std::uint16_t> arrived_;  // written by the handler, which runs on the main thread
  TIntradayBuffer lastArrived_{};

 private:
  TStockDatabase* savedDb_ = nullptr;
  TQuotesBuffer* savedBuffer_ = nullptr;
  TServiceSettings savedHosts_;
  int savedFetchThreads_ = 0;
  std::uint8_t savedInterval_ = 0;
  bool savedIndices_ = false, savedOnline_ = false, savedConfirm_ = false;
  TFetchTimings savedTimings_;
  TIndicesTimings savedIndexTimings_;
  std::unique_ptr<TQuoteServiceHooks> savedHooks_;
  TWordList savedIndexStocks_;
  std::vector<double> savedChanges_;
};

}  // namespace quorin::test
