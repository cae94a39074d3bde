#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "charting/_active_chart_logic.h"
#include "market_data/_charting.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/_tslist.h"
#include "market_data/forms/livewiring.h"
#include "market_data/logon.h"
#include "market_data/markettime.h"
#include "market_data/ohlcdata.h"
#include "market_data/stockdataref.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/scheduler.h"
#include "shell/_active_grid_logic.h"
#include "shell/columnsetups.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/chartlink.h"
#include "shell/updateprovider.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell_gui/splitstream.h"
#include "tests/support/fakehttp.h"
#include "tests/support/fakehttps.h"
#include "tests/support/tempdir.h"

namespace quorin::test {
namespace {

// ---- the broker stream's bytes ----
std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 255), static_cast<char>((v >> 8) & 255),
          static_cast<char>(v & 255)};
}
std::string Int(int id, std::uint32_t v) { return static_cast<char>(id) + BigEndian(v); }
std::string Single(int id, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return Int(id, bits);
}
// Bid, last, last size 1 (100 shares) and 10:00:00 in New York.
std::string Record(const std::string& symbol, float bid, float last) {
  return std::string(StreamStartMarker) + static_cast<char>(symbol.size()) + symbol + Single(1, bid) + Single(3, last) +
         Int(9, 1) + Int(11, 36000) + std::string(StreamEndMarker) + "\n";
}

// 2024-03-05 15:00 UTC: 10:00 in New York, while in Tokyo it is already 00:00 on March 6.
constexpr double kUtc = 45356.0 + 15.0 / 24;

// The live quotes of a table of a few stocks through the operators, the hub, the symbol lists,
// the table window and a chart window, against loopback services: the broker's HTTPS login,
// its stream and the CSV snapshot service.
class LiveQuotesTest : public SmallDatabaseTest {
 protected:
  void SetUp() override {
    SmallDatabaseTest::SetUp();  // INTC, MSFT and NODATA
    savedPaths_ = Paths;
    Paths.Root = root_.Path();
    Paths.Chart = root_.Path() + "Chart/";
    Paths.Historic = root_.Path() + "Historic/";
    Paths.ChartIndex = Paths.Chart + "index.list";
    Paths.ColumnsConfig = root_.File("columns.cfg");
    std::filesystem::create_directories(Paths.Chart);
    std::filesystem::create_directories(Paths.Historic);
    TColumnSetup live = DefaultColumnSetup();
    live.Kinds[1] = 18;  // Trade
    live.Kinds[2] = 20;  // Bid
    live.Last = 2;
    SaveLines(Paths.ColumnsConfig, {ColumnSetupToText(live, "Live")});
    savedGridSetup_ = GridDefaultSetup;
    GridDefaultSetup = 0;

    savedLogon_ = StreamerLogon;
    savedHosts_ = ServiceHosts;
    savedFetch_ = FetchEnabled;
    savedAssume_ = AssumeOnline;
    savedConfirm_ = AlwaysConfirm;
    savedQuoteHooks_ = std::make_unique<TQuoteServiceHooks>(QuoteServiceHooks);
    savedStreamHooks_ = std::make_unique<TStreamHooks>(StreamHooks);
    savedHubHooks_ = std::make_unique<TUpdateProviderHooks>(UpdateProviderHooks);
    savedBuffer_ = QuotesBuffer;
    savedFactory_ = ChartWindowFactory;
    SetClock(&clock_);
    AssumeOnline = true;
    AlwaysConfirm = false;
    FetchEnabled = true;
    StreamerLogon = NewLogonRecord("Datek");
    StreamerLogon.Enabled = 1;
    StreamerLogon.UserName.Set("joe");
    StreamerLogon.Password.Set("pw");
    ServiceHosts.StreamerLogin = login_.HostPort();
    ServiceHosts.Streamer = stream_.HostPort();
    ServiceHosts.Quotes = quotes_.HostPort();
    login_.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "var paramP = \"TOKEN\";"}; });
    quotes_.SetHandler([](const TRecordedRequest&) {
      // The snapshot has a line for the stock the stream does not carry; the streamed ones get
      // no line, so that their quotes come from the stream alone, whatever arrives first.
      return TFakeAnswer{200, "\"NODATA\",\"9:30am\",5,4.9,5.1,5,5,5,100\r\n"};
    });
    stream_.SetAnswer(Record("INTC", 10.25f, 10.5f) + Record("MSFT", 20.0f, 20.25f), 7, true);

    QuotesBuffer = new TQuotesBuffer();
    StreamerSources.Clear();
    {
      std::lock_guard lock(FetcherSourcesLock);
      FetcherSources.Clear();
    }
    CreateSymbolLists();
    ChartWindows.fill(nullptr);
    ClearOHLCCache();
    streamer_ = std::make_unique<TStreamOperator>(StreamerSources);
    fetcher_ = std::make_unique<TFetchOperator>();
    savedStream_ = RegisteredOperator(TOperatorKind::Stream);
    savedFetchOp_ = RegisteredOperator(TOperatorKind::Fetch);
    RegisterOperator(TOperatorKind::Stream, streamer_.get());
    RegisterOperator(TOperatorKind::Fetch, fetcher_.get());
    FillSourceKinds();
    fetcher_->BindEvents();
    streamer_->BindEvents();
    BindHubEvents();
    ShowSourceHooks = {};
    InstallTableHooks();
    InstallChartWindows();
    InstallLiveQuoteWiring();
    // No alerts here; the paper-trading side counts the quotes that reach the hub.
    UpdateProviderHooks.AlertsQuoteArrived = [](std::uint16_t, const TIntradayBuffer&) {};
    UpdateProviderHooks.OrdersQuoteArrived = [this](std::uint16_t stock, const TIntradayBuffer&) { ++delivered_[stock]; };
  }

  void TearDown() override {
    streamer_->Halt(TStreamOperator::StreamerRoot());
    fetcher_->Halt(TFetchOperator::FetcherRoot());
    WaitFor([this] { return !streamer_->Running() && !fetcher_->Running(); }, "the operators to stop");
    CloseChartWindows();
    CloseTableWindows();
    MainThreadExecutor::Instance().Drain();
    QApplication::processEvents();
    UnbindHubEvents();
    fetcher_.reset();
    streamer_.reset();  // frees the quotes buffer
    RegisterOperator(TOperatorKind::Stream, savedStream_);
    RegisterOperator(TOperatorKind::Fetch, savedFetchOp_);
    FillSourceKinds();
    ShowSourceHooks = {};
    LastShownWindow = nullptr;
    FreeSymbolLists();
    ClearOHLCCache();
    StreamerSources.Clear();
    {
      std::lock_guard lock(FetcherSourcesLock);
      FetcherSources.Clear();
    }
    QuotesBuffer = savedBuffer_;
    ChartWindowFactory = savedFactory_;
    UpdateProviderHooks = *savedHubHooks_;
    QuoteServiceHooks = *savedQuoteHooks_;
    StreamHooks = *savedStreamHooks_;
    StreamerLogon = savedLogon_;
    ServiceHosts = savedHosts_;
    FetchEnabled = savedFetch_;
    AssumeOnline = savedAssume_;
    AlwaysConfirm = savedConfirm_;
    GridDefaultSetup = savedGridSetup_;
    SetClock(nullptr);
    Paths = savedPaths_;
    SmallDatabaseTest::TearDown();
  }

  // Drains the executor and the window events until done holds; false after 30 s.
  static bool WaitFor(const std::function<bool()>& done, const char* what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MainThreadExecutor::Instance().WaitUntil([&] {
      QApplication::processEvents();
      return done() || std::chrono::steady_clock::now() > limit;
    });
    if (!done()) ADD_FAILURE() << "gave up waiting for " << what;
    return done();
  }

  // 5-minute bars of the morning, 9:35 to 10:00: the live bar of 10:00 updates the last one.
  static void WriteIntradayQuotes(std::uint16_t stock, float close) {
    TOHLCData d;
    AllocOHLCData(d, true);
    d.Key = {stock, 1, -1};
    const int n = 6;
    d.Last = n - 1;
    for (int i = 0; i < n; ++i) {
      d.Dates[i] = 45356.0 + (9.5 + (i + 1) * 5.0 / 60) / 24;
      d.Open[i] = d.High[i] = d.Low[i] = d.Close[i] = close;
      d.Volume[i] = 100;
      d.Valid[i] = 1;
    }
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
  }

  Tactive_grid* OpenTable() {
    TSourceAddress database = ClearedSource();
    database.Scope = ssDatabase;
    ShowSourceHandler(database, smTable, 1, ClearedStockDataRef());
    return MainTableWindow;
  }
  static std::string Cell(Tactive_grid* w, std::uint16_t stock, int kindColumn) {
    for (int r = 0; r < w->DataRowCount(); ++r)
      if (w->RowStock(r) == stock) return w->CellText(r, w->FirstDataColumn + kindColumn);
    return "(no row)";
  }
  static TIntradayBuffer Buffer(std::uint16_t stock) {
    TIntradayBuffer b;
    QuotesBuffer->GetBuffer(stock, b);
    return b;
  }

  TempDir root_;
  TFakeClock clock_{kUtc, "Asia/Tokyo"};
  TManualScheduler scheduler_;
  TScopedScheduler scopedScheduler_{scheduler_};
  FakeHttpsServer login_;
  TScopedTestTrust trust_;
  SplitStreamServer stream_;
  FakeHttpServer quotes_;
  std::unique_ptr<TStreamOperator> streamer_;
  std::unique_ptr<TFetchOperator> fetcher_;
  std::map<std::uint16_t, int> delivered_;  // quotes that reached the hub, by stock

 private:
  TPaths savedPaths_;
  std::uint16_t savedGridSetup_ = 0;
  TLogonRecord savedLogon_{};
  TServiceSettings savedHosts_;
  bool savedFetch_ = false, savedAssume_ = false, savedConfirm_ = false;
  std::unique_ptr<TQuoteServiceHooks> savedQuoteHooks_;
  std::unique_ptr<TStreamHooks> savedStreamHooks_;
  std::unique_ptr<TUpdateProviderHooks> savedHubHooks_;
  TQuotesBuffer* savedBuffer_ = nullptr;
  std::function<TChartWindow*()> savedFactory_;
  TSourceOperator* savedStream_ = nullptr;
  TSourceOperator* savedFetchOp_ = nullptr;
};

TEST_F(LiveQuotesTest, StreamButtonBringsTheQuotesIntoTheTableAndAnOpenChartInTheRightRows) {
  Tactive_grid* table = OpenTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->DataRowCount(), 3);
  // A 5-minute chart of MSFT on the table's list.
  WriteIntradayQuotes(1, 18.0f);
  tslist* list = table->List();
  list->SetState(lsPosition, list->Stocks().IndexOf(1));
  const int slot = OpenChartWindow(table->ListNumber, 1);
  ASSERT_GT(slot, 0);
  TChartWindow* chart = ChartWindows[static_cast<std::size_t>(slot)];
  ASSERT_EQ(chart->stock, 1);

  table->findChild<QToolButton*>(QStringLiteral("streambutton"))->click();
  EXPECT_TRUE(table->StreamButtonDown());
  ASSERT_TRUE(WaitFor([&] { return Cell(table, 0, 1) == "10.50" && Cell(table, 1, 1) == "20.25" && Cell(table, 2, 1) == "5.00"; },
                      "the stream's and the snapshot's prices in the table"))
      << Cell(table, 0, 1) << " " << Cell(table, 1, 1) << " " << Cell(table, 2, 1);
  EXPECT_TRUE(streamer_->Running());
  EXPECT_EQ(Cell(table, 0, 2), "10.25");
  EXPECT_EQ(Cell(table, 1, 2), "20.00");
  EXPECT_EQ(Cell(table, 2, 2), "4.90");
  // The login went over the checked HTTPS connection with the account.
  ASSERT_EQ(login_.Requests().size(), 1u);
  EXPECT_EQ(login_.Requests()[0].Headers.at("Authorization"), "Basic am9lOnB3");
  ASSERT_EQ(stream_.Requests().size(), 1u);
  EXPECT_NE(stream_.Requests()[0].find("P%3DINTC%2BMSFT%2BNODATA%26T"), std::string::npos) << stream_.Requests()[0];

  // Every quote carries New York's date, not Tokyo's.
  const double eastern = std::floor(UtcToEastern(kUtc));
  EXPECT_NE(std::floor(clock_.NowLocal()), eastern);
  for (std::uint16_t stock : {0, 1, 2}) EXPECT_EQ(std::floor(Buffer(stock).Quote.Time), eastern) << stock;
  EXPECT_NEAR(Buffer(1).Quote.Time, eastern + 10.0 / 24, 1e-6);  // the stream's time of day
  EXPECT_NEAR(Buffer(2).Quote.Time, eastern + 9.5 / 24, 1e-6);   // the snapshot's

  // The chart merged MSFT's quote into its last bar.
  ASSERT_TRUE(WaitFor([&] { return chart->w.stored.Last >= 0 && chart->w.stored.Close[chart->w.stored.Last] == 20.25f; },
                      "MSFT's price in the chart"))
      << chart->w.stored.Last << " " << (chart->w.stored.Last >= 0 ? chart->w.stored.Close[chart->w.stored.Last] : -1)
;

  // Released, the stream stops and the list leaves the streamer's sources.
  table->findChild<QToolButton*>(QStringLiteral("streambutton"))->click();
  EXPECT_EQ(StreamerSources.Count, 0);
  ASSERT_TRUE(WaitFor([&] { return !streamer_->Running(); }, "the stream to stop"));
  EXPECT_FALSE(table->StreamButtonDown());
}

// The broker's stream cut between two reads at every byte offset: each record reaches the
// hub once, with its values.
TEST_F(LiveQuotesTest, StreamSplitAtEveryOffsetDeliversEveryQuoteOnce) {
  quotes_.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, ""}; });  // no snapshot quotes
  const std::string bytes = Record("INTC", 10.25f, 10.5f) + Record("MSFT", 20.0f, 20.25f);
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  StreamerSources.Add(database, 0, "");
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    delivered_.clear();
    stream_.SetAnswer(bytes, cut, false);  // the server closes after the second part
    streamer_->Start(TStreamOperator::StreamerRoot());
    ASSERT_TRUE(WaitFor([&] { return !streamer_->Running(); }, "the stream to end"));
    EXPECT_EQ(delivered_, (std::map<std::uint16_t, int>{{0, 1}, {1, 1}}));
    EXPECT_FLOAT_EQ(Buffer(0).Quote.Last, 10.5f);
    EXPECT_FLOAT_EQ(Buffer(1).Quote.Bid, 20.0f);
  }
  EXPECT_EQ(login_.Requests().size(), 1u);  // the token is reused
}

}  // namespace
}  // namespace quorin::test
