// Live quotes in the running program: the real assembly on a copy of the shipped root,
// offscreen, against loopback services (the CSV quote service, the broker's HTTPS login and
// its stream). The clock stands in Tokyo while New York trades.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <memory>
#include <string>

#include "charting/_active_chart_logic.h"
#include "market_data/_fundamental.h"
#include "market_data/_streamoperator.h"
#include "market_data/_tslist.h"
#include "market_data/forms/logonform.h"
#include "market_data/quoteevents.h"
#include "shell/startup.h"
#include "shell/updateprovider.h"
#include "market_data/dataevents.h"
#include "market_data/indicesthread.h"
#include "market_data/logon.h"
#include "market_data/markettime.h"
#include "market_data/ohlcdata.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "shell/columnsetups.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_master.h"
#include "shell/forms/explorerwiring.h"
#include "shell/quickactions.h"
#include "shell/statuslogic.h"
#include "market_data/SourceProvider.h"
#include "market_data/sourcekinds.h"
#include "shell/forms/assembly.h"
#include "shell/forms/qtplatform.h"
#include "tests/shell_gui/splitstream.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/fakehttps.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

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
// Bid, last, 100 shares and 10:00:00 in New York.
std::string Record(const std::string& symbol, float bid, float last) {
  return std::string(StreamStartMarker) + static_cast<char>(symbol.size()) + symbol + Single(1, bid) + Single(3, last) +
         Int(9, 1) + Int(11, 36000) + std::string(StreamEndMarker) + "\n";
}

// 2024-03-05 (a Tuesday) 15:00 UTC: 10:00 in New York, already March 6 in Tokyo.
constexpr double kUtc = 45356.0 + 15.0 / 24;
constexpr double kEasternDay = 45356.0;

class LiveQuotesProgramTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    savedIndexTimings_ = IndicesTimings;
    IndicesTimings.CycleMs = 20;  // the index thread's cycles follow each other quickly here
    CopyShippedFolders();
    MakeFolders({"Bin/html", "Configuration", "Historic", "Chart"});
    quotes_.SetHandler([this](const test::TRecordedRequest& r) { return QuoteAnswer(r); });
    login_.SetHandler([](const test::TRecordedRequest&) { return test::TFakeAnswer{200, "var paramP = \"TOKEN\";"}; });
    SaveLines(root_.File("Configuration/settings.ini"),
              {"[General]", "Tutorial=0", "[Data]", "Auto Connect=1", "[Download]", "Yahoo=1", "Indices=1",
               "[Services]", "Quotes=" + quotes_.HostPort(), "HistoryPage=" + quotes_.HostPort(),
               "HistoryTable=" + quotes_.HostPort(), "Feed1=" + quotes_.HostPort(), "Feed2=" + quotes_.HostPort(),
               "StreamerLogin=" + login_.HostPort(), "Streamer=" + stream_.HostPort()});
    // The table shows the symbol, the trade and the bid.
    TColumnSetup live = DefaultColumnSetup();
    live.Kinds[1] = 18;
    live.Kinds[2] = 20;
    live.Last = 2;
    SaveLines(root_.File("Configuration/columns.cfg"), {ColumnSetupToText(live, "Live")});
    SetClock(&clock_);
    InstallEnvironment();
  }

  void TearDown() override {
    if (started_) Disassemble();
    ResetEnvironment();
    SetClock(nullptr);
    IndicesTimings = savedIndexTimings_;
  }

  // The CSV service: snapshot lines for the snapshot letters, index lines for the index ones.
  test::TFakeAnswer QuoteAnswer(const test::TRecordedRequest& r) {
    const std::string letters = r.Params.count("f") ? r.Params.at("f") : "";
    std::string body;
    std::string list = r.Params.count("s") ? r.Params.at("s") : "";
    for (std::size_t start = 0; start <= list.size();) {
      std::size_t plus = list.find_first_of("+ ", start);
      const std::string symbol = list.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      if (letters == "sd1t1ohgl1vc1") {
        ++indexRequests_;
        body += "\"" + symbol + "\",\"3/5/2024\",\"10:00am\"," + (openAvailable_.load() ? "\"100\"" : "\"N/A\"") +
                ",\"110\",\"90\",\"" +
                std::to_string(indexClose_.load()) + "\",\"1000\"," + std::to_string(indexClose_.load() - 100) + "\r\n";
      } else if (!symbol.empty() && snapshots_.load() && !Streamed(symbol)) {
        body += "\"" + symbol + "\",\"9:30am\",5,4.9,5.1,5,5,5,100\r\n";
      }
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
    return {200, body};
  }

  // The symbols the stream carries get no snapshot line, so that their quotes come from the
  // stream alone, whatever arrives first.
  bool Streamed(const std::string& symbol) {
    std::lock_guard lock(streamedMutex_);
    return streamed_.count(symbol) > 0;
  }
  void SetStreamed(std::set<std::string> symbols) {
    std::lock_guard lock(streamedMutex_);
    streamed_ = std::move(symbols);
  }

  void Start() { StartProgram(); }
  static bool WaitFor(const std::function<bool()>& done, const char* what) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "waited in vain for " << what;
        return false;
      }
      Pump();
    }
    return true;
  }
  // A table of a few stocks: the smallest built-in industry list of three stocks or more,
  // shown in the main table.
  static Tactive_grid* OpenSmallTable() {
    TSourceAddress industry = ClearedSource();
    industry.Scope = ssBuiltIn;
    industry.Depth = 2;
    int smallest = 1 << 30;
    for (int code = 0; code < 254; ++code) {
      auto list = std::make_unique<TFixedWordList>();
      list->Init();
      IndustryStocks(*StockDatabase, code, *list);
      if (list->Count >= 3 && list->Count < smallest) {
        smallest = list->Count;
        industry.Path[2] = static_cast<std::uint8_t>(code);
      }
    }
    EXPECT_LE(smallest, 20) << "the shipped database has no small industry";
    OnShowSource.Raise(industry, smTable, 1, ClearedStockDataRef());
    Pump();
    Tactive_grid* table = MainTableWindow;
    if (table == nullptr || table->List() == nullptr || !SameSource(table->List()->Source, industry) ||
        table->List()->Stocks().Count != smallest) {
      ADD_FAILURE() << "the main table did not take the industry list";
      return nullptr;
    }
    return table;
  }
  static bool Listed(int root, const std::string& text) {
    for (const TActiveOperation& op : ActiveOperations())
      if (op.Root == root && op.Text == text) return true;
    return false;
  }
  static std::string Cell(Tactive_grid* w, std::uint16_t stock, int kindColumn) {
    for (int r = 0; r < w->DataRowCount(); ++r)
      if (w->RowStock(r) == stock) return w->CellText(r, w->FirstDataColumn + kindColumn);
    return "(no row)";
  }
  // 5-minute bars of the morning, 9:35 to 10:00.
  static void WriteIntradayQuotes(std::uint16_t stock, float close) {
    TOHLCData d;
    AllocOHLCData(d, true);
    d.Key = {stock, 1, -1};
    d.Last = 5;
    for (int i = 0; i <= d.Last; ++i) {
      d.Dates[i] = kEasternDay + (9.5 + (i + 1) * 5.0 / 60) / 24;
      d.Open[i] = d.High[i] = d.Low[i] = d.Close[i] = close;
      d.Volume[i] = 100;
      d.Valid[i] = 1;
    }
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
  }
  static std::string FileBytes(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }

  test::FakeHttpServer quotes_;
  test::FakeHttpsServer login_;
  test::TScopedTestTrust trust_;
  test::SplitStreamServer stream_;
  TFakeClock clock_{kUtc, "Asia/Tokyo"};
  std::atomic<int> indexRequests_{0};
  std::atomic<int> indexClose_{105};
  std::atomic<bool> openAvailable_{true};
  std::atomic<bool> snapshots_{true};  // the CSV service answers snapshot requests
  std::mutex streamedMutex_;
  std::set<std::string> streamed_;
  TIndicesTimings savedIndexTimings_;
};

TEST_F(LiveQuotesProgramTest, StreamButtonOfATableBringsItsQuotesIntoTheTableAndAnOpenChart) {
  Start();
  Tactive_grid* table = OpenSmallTable();
  ASSERT_NE(table, nullptr);
  const TWordList stocks = table->List()->Stocks();
  std::vector<std::string> symbols;
  for (int i = 0; i < stocks.Count; ++i) symbols.push_back(StockSymbol(*StockDatabase, stocks.GetItem(i)));

  // A 5-minute chart of the third stock.
  const std::uint16_t charted = stocks.GetItem(2);
  WriteIntradayQuotes(charted, 1.0f);
  table->List()->SetState(lsPosition, 2);
  const int slot = OpenChartWindow(table->ListNumber, 1);
  ASSERT_GT(slot, 0);
  TChartWindow* chart = ChartWindows[static_cast<std::size_t>(slot)];
  ASSERT_EQ(chart->stock, charted);

  // The stream: a record for the first and the third stock, cut inside the first one.
  SetStreamed({symbols[0], symbols[2]});
  stream_.SetAnswer(Record(symbols[0], 10.25f, 10.5f) + Record(symbols[2], 30.0f, 30.75f), 9, true);
  // The account has no password yet: the logon window asks for it.
  {
    std::lock_guard lock(LogonLock);
    StreamerLogon.Enabled = 1;
    StreamerLogon.UserName.Set("");
    StreamerLogon.Password.Set("");
    StreamerLogon.SessionToken.Set("");
  }
  // The logon window of the program, answered as a user would. It is driven without its modal
  // loop, which a test program cannot run again once an earlier program of the same process
  // has quit its application.
  int answered = 0;
  const auto wiredLogon = StreamHooks.LogonDialog.Get();
  StreamHooks.LogonDialog = [&](TLogonRecord& record) {
    TLogonForm form(record);
    form.show();
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("Id")), QStringLiteral("joe"));
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("Pass")), QStringLiteral("pw"));
    form.findChild<QPushButton*>(QStringLiteral("Logon"))->click();
    ++answered;
    return form.result() == QDialog::Accepted;
  };
  table->findChild<QToolButton*>(QStringLiteral("streambutton"))->click();
  StreamHooks.LogonDialog = wiredLogon;
  EXPECT_EQ(answered, 1) << "the logon window asked for the account";
  EXPECT_TRUE(static_cast<bool>(wiredLogon)) << "the assembly gave the stream its logon window";
  EXPECT_TRUE(table->StreamButtonDown());

  ASSERT_TRUE(WaitFor(
      [&] {
        return Cell(table, stocks.GetItem(0), 1) == "10.50" && Cell(table, stocks.GetItem(1), 1) == "5.00" &&
               Cell(table, stocks.GetItem(2), 1) == "30.75";
      },
      "the quotes in their rows"))
      << Cell(table, stocks.GetItem(0), 1) << " " << Cell(table, stocks.GetItem(1), 1) << " "
      << Cell(table, stocks.GetItem(2), 1);
  EXPECT_EQ(Cell(table, stocks.GetItem(0), 2), "10.25");
  EXPECT_EQ(Cell(table, stocks.GetItem(1), 2), "4.90");
  EXPECT_EQ(Cell(table, stocks.GetItem(2), 2), "30.00");
  // The login went over the checked HTTPS connection with what was typed.
  ASSERT_EQ(login_.Requests().size(), 1u);
  EXPECT_EQ(login_.Requests()[0].Headers.at("Authorization"), "Basic am9lOnB3");
  // New York's date, not Tokyo's.
  for (int i = 0; i < stocks.Count; ++i) {
    TIntradayBuffer b;
    QuotesBuffer->GetBuffer(stocks.GetItem(i), b);
    EXPECT_EQ(std::floor(b.Quote.Time), kEasternDay) << symbols[static_cast<std::size_t>(i)];
  }
  EXPECT_NE(std::floor(clock_.NowLocal()), kEasternDay);
  // The open chart took its stock's price.
  ASSERT_TRUE(WaitFor([&] { return chart->w.stored.Last >= 0 && chart->w.stored.Close[chart->w.stored.Last] == 30.75f; },
                      "the chart's last price"));

  table->findChild<QToolButton*>(QStringLiteral("streambutton"))->click();
  ASSERT_TRUE(WaitFor([&] { return !(Operators.Stream->GetState(TStreamOperator::StreamerRoot()) & StateBusy); },
                      "the stream to stop"));
  EXPECT_FALSE(table->StreamButtonDown());
}

// The Streamer and Fetcher roots, started from a table, show in the status window's active
// operations with their status texts, and their quick action "Stop Quotes Update" halts them.
TEST_F(LiveQuotesProgramTest, FetcherAndStreamerShowAsActiveOperationsAndStopThroughTheirQuickAction) {
  Start();
  Tactive_grid* table = OpenSmallTable();
  ASSERT_NE(table, nullptr);
  {
    std::lock_guard lock(LogonLock);
    StreamerLogon.Enabled = 1;
    StreamerLogon.UserName.Set("joe");
    StreamerLogon.Password.Set("pw");
  }
  stream_.SetAnswer("", 0, true);
  table->StreamMenuItem(1)->trigger();  // "Yahoo"
  table->findChild<QToolButton*>(QStringLiteral("streambutton"))->click();
  ASSERT_TRUE(WaitFor([] { return Listed(5, "Fetching Quotes") && Listed(4, "Receiving Streaming Quotes from Datek"); },
                      "both operations to show"));
  // The polling brings the CSV service's quotes into every row.
  const TWordList stocks = table->List()->Stocks();
  ASSERT_TRUE(WaitFor(
      [&] {
        for (int i = 0; i < stocks.Count; ++i)
          if (Cell(table, stocks.GetItem(i), 1) != "5.00") return false;
        return true;
      },
      "the polled quotes in the table"));
  for (int root : {4, 5}) {
    SCOPED_TRACE(root);
    TSourceAddress active;
    ASSERT_TRUE(OperationActiveSource(root, active));
    EXPECT_EQ(active.Path[0], root);
    const TSourceNode node = SourceNodeOf(active);
    ASSERT_NE(node.Operator, nullptr);
    EXPECT_EQ(node.Operator->GetState(active) & StateBusy, StateBusy);
    const std::string text = node.Operator->GetStatusText();
    SharedSources.CurrentSource = active;
    QuickActions()->Execute(25);  // "Stop Quotes Update"
    ASSERT_TRUE(WaitFor([&] { return (node.Operator->GetState(active) & StateBusy) == 0; }, "the operation to stop"));
    EXPECT_EQ(node.Operator->GetStatusText(), "");
    EXPECT_FALSE(Listed(root, text));
  }
  EXPECT_EQ(StreamerSources.Count, 0);
  ASSERT_TRUE(WaitFor([&] { return !table->StreamButtonDown(); }, "the stream button to come up"));
}

// The broker's stream cut between two reads at every byte offset: each record reaches the
// program's hub once.
TEST_F(LiveQuotesProgramTest, StreamCutAtEveryOffsetDeliversEveryQuoteOnce) {
  snapshots_ = false;
  Start();
  const std::uint16_t first = 0, second = 1;
  const std::string bytes = Record(StockSymbol(*StockDatabase, first), 10.25f, 10.5f) +
                            Record(StockSymbol(*StockDatabase, second), 20.0f, 20.25f);
  {
    std::lock_guard lock(LogonLock);
    StreamerLogon.Enabled = 1;
    StreamerLogon.UserName.Set("joe");
    StreamerLogon.Password.Set("pw");
  }
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  StreamerSources.Clear();
  StreamerSources.Add(database, 0, "");
  // The paper-trading side of the hub hears every quote; the test counts them on the way.
  std::map<std::uint16_t, int> delivered;
  auto orders = UpdateProviderHooks.OrdersQuoteArrived.Get();
  UpdateProviderHooks.OrdersQuoteArrived = [&](std::uint16_t stock, const TIntradayBuffer& b) {
    ++delivered[stock];
    if (orders) orders(stock, b);
  };
  TSourceOperator* streamer = Operators.Stream.get();
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    delivered.clear();
    stream_.SetAnswer(bytes, cut, false);  // the server closes after the second part
    streamer->Start(TStreamOperator::StreamerRoot());
    ASSERT_TRUE(WaitFor([&] { return !(streamer->GetState(TStreamOperator::StreamerRoot()) & StateBusy); },
                        "the stream to end"));
    EXPECT_EQ(delivered, (std::map<std::uint16_t, int>{{first, 1}, {second, 1}}));
  }
  UpdateProviderHooks.OrdersQuoteArrived = orders;
  StreamerSources.Clear();
}

// The program's index thread: before the opening ("N/A" open) nothing is stored; then each
// fetch of the day stores its bar, so the last price follows the second fetch.
TEST_F(LiveQuotesProgramTest, IndexThreadStoresNothingWithoutAnOpenAndKeepsTheDaysLatestBar) {
  openAvailable_ = false;
  Start();
  ASSERT_NE(IndicesThread, nullptr);
  ASSERT_GT(IndexStocks.Count, 0);
  const std::uint16_t index = IndexStocks.GetItem(0);
  const TPriceBar before = GetLastBar(*StockDatabase, index);
  const TStockDataRef daily{index, 9, -1};
  const std::uint16_t receivedBefore = GetReceivedDay(daily);
  const std::string fileBefore = FileBytes(StockDataFile(daily));
  const int seen = indexRequests_.load();
  ASSERT_TRUE(WaitFor([&] { return indexRequests_.load() >= seen + 2 * IndexStocks.Count; }, "two index cycles"));
  const TPriceBar after = GetLastBar(*StockDatabase, index);
  EXPECT_EQ(after.Date, before.Date);
  EXPECT_EQ(after.Close, before.Close);
  EXPECT_EQ(GetReceivedDay(daily), receivedBefore);
  EXPECT_EQ(FileBytes(StockDataFile(daily)), fileBefore);

  auto change = [] { return std::atomic_ref<double>(IndexChanges[0]).load(); };
  openAvailable_ = true;
  ASSERT_TRUE(WaitFor([&] { return GetLastBar(*StockDatabase, index).Close == 105.0f && change() == 5; },
                      "the first fetch of the day"));
  EXPECT_EQ(GetLastBar(*StockDatabase, index).Date, kEasternDay);
  indexClose_ = 108;
  ASSERT_TRUE(WaitFor([&] { return GetLastBar(*StockDatabase, index).Close == 108.0f && change() == 8; },
                      "the second fetch of the day to store its last price"))
      << GetLastBar(*StockDatabase, index).Close << " " << change();
}

}  // namespace
}  // namespace quorin
