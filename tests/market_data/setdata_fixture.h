// A temporary program root for the set-data operator, the update and the filters: folders
// from SetupPaths, a small stock database, fake history and quote services on loopback, a
// clock standing still in Eastern time, a manual scheduler, and every global these tests
// touch put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/dataevents.h"
#include "market_data/dbfilters.h"
#include "market_data/markettime.h"
#include "market_data/ohlccache.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/setdataevents.h"
#include "market_data/settings.h"
#include "market_data/updatethread.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/scheduler.h"
#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/wait.h"
#include "tests/support/tempdir.h"

namespace quorin::test {

// Wednesday 2024-03-06 10:00 Eastern (15:00 UTC): the trading date is Tuesday 3/5.
inline double WednesdayMorningUtc() { return EncodeDate(2024, 3, 6) + 15.0 / 24; }
// Whole-day number, the form SetReceivedDay takes; WriteDailyFile subtracts from it to step back
// through calendar days, weekends included.
inline int CalendarDay(int y, int m, int d) { return static_cast<int>(EncodeDate(y, m, d)); }

// A derived fixture calls this SetUp before its own and this TearDown after it has destroyed its
// operator, so the operator lives only while the temporary root, the hooks and the database are in
// place. The servers, clock and scheduler are members, so they exist before SetUp and outlast
// TearDown.
class SetDataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    SetProgramRoot(root_.Path());
    SetupPaths(true);
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    // The global only borrows the pointer; db_ keeps ownership, and TearDown puts the old pointer
    // back before db_ is destroyed.
    StockDatabase = db_.get();
    savedDays_ = std::make_unique<TReceivedDays>(ReceivedDays);
    ClearReceivedDays();
    savedIndexStocks_ = IndexStocks;
    IndexStocks.Clear();
    savedHosts_ = ServiceHosts;
    ServiceHosts.HistoryTable = history_.HostPort();
    ServiceHosts.Quotes = quotes_.HostPort();
    savedThreads_ = DownloadThreads.load();
    savedDays2_ = DownloadDays.load();
    // The operator sizes its pools when it is created, with one worker more than this: 3 gives 4,
    // and a test that sets 0 before creating it gets one.
    DownloadThreads = 3;
    DownloadDays = 10;
    savedOnline_ = AssumeOnline;
    savedConfirm_ = AlwaysConfirm;
    savedHooks_ = SetDataHooks;
    SetDataHooks = TSetDataHooks{};
    // Reads online_ at each call, so a test can go offline midway. A check that may ask is logged
    // with a suffix, such as "Data Update (ask)", and a silent one as "Stock update".
    SetDataHooks.ConnectionCheck = [this](const std::string& reason, bool ask) {
      checks_.push_back(reason + (ask ? " (ask)" : ""));
      return online_;
    };
    SetDataHooks.FeedLogonReady = [] { return true; };
    SetDataHooks.CreateWaitAlert = [this](const TWaitAlert& a) { waitAlerts_.push_back(a.Name); };
    savedFilterHooks_ = FilterHooks;
    FilterHooks = TFilterHooks{};
    savedTimings_ = UpdateTimings;
    UpdateTimings.QueueWaitMs = 2;
    UpdateTimings.WorkerWaitMs = 2;
    UpdateTimings.StartPauseMs = 0;
    savedDefault_ = DefaultFilter;
    DefaultFilter = TextToSource("LOC1020000");
    savedRecognized_ = DatabaseRecognized;
    DatabaseRecognized = 0;
    savedActive_ = ActiveFilter;
    savedSettingsHooks_ = SettingsHooks;
    ClearOHLCCache();
    // Until a test installs its own handler, history fails with 404 and quotes succeed with an
    // empty body, so no bars arrive by accident.
    history_.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{404, "", "text/plain"}; });
    quotes_.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "", "text/plain"}; });
  }

  void TearDown() override {
    // Runs work still queued for the main thread first, while the handlers are bound and the
    // globals still point at this fixture's data.
    MainThreadExecutor::Instance().Drain();
    OnStockDataChanged.Unbind();
    OnDownloadRequest.Unbind();
    OnFilterChanged.Unbind();
    OnActivateFilter.Unbind();
    OnActiveFilterChanged.Unbind();
    OnOperatorStateChanged.Unbind();
    OnUpdateExplorerMenu.Unbind();
    OnUpdateFilterMenu.Unbind();
    ClearPendingRequests();
    ClearOHLCCache();
    // The values from here to FilterWriteState have no saved copy; they go back to fixed idle
    // values.
    Closing = false;
    DownloadsClosing = false;
    StatusText.Set("");
    StatusWindowText.Set("");
    ProgressPercent = -1;
    FilterWriteState = fwIdle;
    SettingsHooks = savedSettingsHooks_;
    ActiveFilter = savedActive_;
    DatabaseRecognized = savedRecognized_;
    DefaultFilter = savedDefault_;
    UpdateTimings = savedTimings_;
    FilterHooks = savedFilterHooks_;
    SetDataHooks = savedHooks_;
    AssumeOnline = savedOnline_;
    AlwaysConfirm = savedConfirm_;
    DownloadThreads = savedThreads_;
    DownloadDays = savedDays2_;
    ServiceHosts = savedHosts_;
    IndexStocks = savedIndexStocks_;
    ReceivedDays = *savedDays_;
    StockDatabase = savedDb_;
    SetProgramRoot(savedPaths_.Root);
    // Assigned after SetProgramRoot so that the saved copy has the last word on every path.
    Paths = savedPaths_;
  }

  // Stocks 0..n-1 with the given symbols.
  void SetSymbols(const std::vector<std::string>& symbols) {
    for (std::size_t i = 0; i < symbols.size(); ++i) db_->Symbols[i].Set(symbols[i]);
    // LastIndex is inclusive: seven symbols give 6, an empty list gives -1. A second, shorter call
    // leaves the old symbols in place beyond LastIndex.
    db_->LastIndex = static_cast<std::int32_t>(symbols.size()) - 1;
  }

  // A daily quote file of a few bars ending on lastDay, recorded as received.
  void WriteDailyFile(std::uint16_t stock, int lastDay, int bars = 5) {
    std::vector<Bar> list;
    // Counts down so the bars come out oldest first: with 5 bars the first is lastDay - 4 at price
    // 24 and the last is lastDay at 20.
    for (int i = bars - 1; i >= 0; --i) {
      float c = 20.0f + static_cast<float>(i);
      list.push_back({static_cast<double>(lastDay - i), c, c + 1, c - 1, c, 1000});
    }
    TOHLCData d = MakeRecord(list, MakeStockDataRef(stock, 9));
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
    // The record is released by hand, and only after its key has named the file.
    FreeOHLCData(d);
    // Freshness depends on this day: with the clock on Wednesday 3/6, 3/5 counts as up to date and
    // 3/4 as a day behind.
    SetReceivedDay(MakeStockDataRef(stock, 9), lastDay);
  }

  // Bounded: a wait that runs out fails the test at the caller's line.
  static void WaitFor(const std::function<bool()>& done, std::source_location where = std::source_location::current()) {
    test::WaitUntil("the condition at this line", done, test::WaitBound, where);
  }
  // Drains the executor until done() holds, for at most 10 s; false (and a failure naming
  // what) when it never did.
  static bool WaitBounded(const std::function<bool()>& done, const char* what) {
    // Measured on the real clock, since clock_ moves only when a test advances it and such a
    // deadline would never pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so one that comes true during the last sleep
    // still counts as success.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "waited 10 s in vain for " << what;
        return false;
      }
      // Handlers queued by the workers run here, on the test's own thread; the short sleep then
      // lets the workers go on.
      MainThreadExecutor::Instance().Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  TempDir root_;
  FakeHttpServer history_;
  FakeHttpServer quotes_;
  TFakeClock clock_{WednesdayMorningUtc(), "America/New_York"};
  // Declared after clock_, which it refers to, so it is destroyed first; the scheduler pair below
  // follows the same order.
  TScopedClock scopedClock_{clock_};
  TManualScheduler scheduler_;
  TScopedScheduler scopedScheduler_{scheduler_};
  std::unique_ptr<TStockDatabase> db_;
  bool online_ = true;
  std::vector<std::string> checks_;
  std::vector<std::string> waitAlerts_;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  std::unique_ptr<TReceivedDays> savedDays_;
  TWordList savedIndexStocks_;
  TServiceSettings savedHosts_;
  // savedDays2_ holds the DownloadDays setting, while savedDays_ above holds the ReceivedDays
  // table.
  int savedThreads_ = 0, savedDays2_ = 0;
  bool savedOnline_ = false, savedConfirm_ = false;
  TSetDataHooks savedHooks_;
  TFilterHooks savedFilterHooks_;
  TUpdateTimings savedTimings_;
  TSourceAddress savedDefault_, savedActive_;
  double savedRecognized_ = 0;
  TSettingsHooks savedSettingsHooks_;
};

}  // namespace quorin::test
