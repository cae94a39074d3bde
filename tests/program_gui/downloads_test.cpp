// Downloads through the real assembly on a copy of the shipped program root, offscreen, with
// only the service hosts set (and the connection settings each journey names): a symbol
// without data is downloaded and its chart opens; an offline machine asks before going online;
// the database's last stock is in the filter and the unattended update asks for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "charting/_active_chart_logic.h"
#include "charting/forms/chartwiring.h"
#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/connection.h"
#include "market_data/dataevents.h"
#include "market_data/dbfilters.h"
#include "market_data/setdataevents.h"
#include "market_data/forms/conformform.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourcelists.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "shell/forms/_master.h"
#include "shell/forms/assembly.h"
#include "shell/forms/qtplatform.h"
#include "shell/forms/setdataform.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

class FixedWatcher : public TOnlineWatcher {
 public:
  explicit FixedWatcher(bool online) : online_(online) {}
  bool CheckNow() override { return online_; }

 private:
  bool online_;
};

// "MM/DD/YYYY" of a day number.
std::string UsDate(int day) {
  TDateParts p = DecodeDate(day);
  auto two = [](int v) { return std::to_string(v + 100).substr(1); };
  return two(p.Month) + "/" + two(p.Day) + "/" + std::to_string(p.Year);
}

class DownloadJourneyTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    CopyShippedFolders();
    MakeFolders();
    history_.SetHandler([this](const test::TRecordedRequest& r) { return Answer(r); });
    InstallEnvironment();
  }
  void TearDown() override {
    if (started_) Disassemble();
    SetOnlineWatcher(nullptr);
    ResetEnvironment();
  }
  // settings.ini with the service hosts and the given [Data] lines.
  void Settings(const std::vector<std::string>& data) {
    std::vector<std::string> lines = {"[Data]"};
    lines.insert(lines.end(), data.begin(), data.end());
    WriteSettings(lines);
  }
  void Start(TCommandLine line = {}) { StartProgram(line); }
  void EnterSymbol(const std::string& symbol) {
    ProgramWindows.Master->smb->setText(QString::fromStdString(symbol));
    QTest::keyClick(ProgramWindows.Master->smb, Qt::Key_Return);
    Pump();
  }
  static TChartWindow* ChartOn(int stock) {
    for (int s = 1; s <= ChartWindowSlots; ++s)
      if (TChartWindow* c = ChartWindows[static_cast<std::size_t>(s)]; c != nullptr && c->stock == stock) return c;
    return nullptr;
  }
  std::vector<std::string> AskedSymbols() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  // The web history page: its Format 5 answer links to the ASCII file, which lists 40
  // weekdays ending ten days before today's market date.
  test::TFakeAnswer Answer(const test::TRecordedRequest& r) {
    if (r.Path.find("Historical_Quotes") != std::string::npos) {
      std::string symbol = r.Params.count("Symbol") ? r.Params.at("Symbol") : "";
      {
        std::lock_guard lock(mutex_);
        asked_.push_back(symbol);
      }
      if (!serveHistory_) return {404, "", "text/plain"};
      return {200,
              "<html><body><a href=\"/data/" + symbol + ".ASC\">" + symbol +
                  ".ASC</a> historical quotes</body></html>",
              "text/html"};
    }
    if (r.Path.find(".ASC") != std::string::npos) {
      std::string file = "Date,Open,High,Low,Close,Volume\r\n";
      std::vector<int> days;
      for (int day = MarketDate() - 10; days.size() < 40; --day)
        if (IsWeekdayDay(day)) days.insert(days.begin(), day);
      for (std::size_t i = 0; i < days.size(); ++i)
        file += UsDate(days[i]) + ",20,21,19," + std::to_string(20 + i % 5) + ".5,1000xx\r\n";
      return {200, file, "text/plain"};
    }
    return {404, "", "text/plain"};
  }

  std::mutex mutex_;
  std::vector<std::string> asked_;
  std::atomic<bool> serveHistory_{true};
};

// A stock without data: the symbol box asks for it, the dispatcher hands it to a worker, the
// worker stores the history, and the "Wait for" alert opens its chart.
TEST_F(DownloadJourneyTest, EnteringASymbolWithoutDataDownloadsItAndOpensItsChart) {
  Settings({"Auto Connect=1", "Always Confirm=0"});
  Start();
  const int stock = 0;
  const std::string symbol = StockSymbol(*StockDatabase, stock);
  const TStockDataRef daily = MakeStockDataRef(static_cast<std::uint16_t>(stock), 9);
  ASSERT_FALSE(HasStockDataFile(daily));
  EnterSymbol(symbol);
  EXPECT_EQ(ChartOn(stock), nullptr) << "no data yet: no chart";
  WaitFor([&] { return HasStockDataFile(daily); }, "the downloaded quote file", 1000);
  WaitFor([&] { return ChartOn(stock) != nullptr; }, "the chart of the downloaded stock", 1000);
  EXPECT_EQ(AskedSymbols().front(), symbol);
  TOHLCData d;
  LoadOHLCData(d, daily);
  EXPECT_EQ(d.Last, 39);
}

// Offline, with neither setting on: the request asks "Connection Required for Data Update";
// Abort sends nothing, and the same request asked again asks again (nothing stays pending).
TEST_F(DownloadJourneyTest, AnOfflineMachineAsksBeforeGoingOnline) {
  Settings({"Auto Connect=0", "Always Confirm=0"});
  Start();
  FixedWatcher offline(false);
  SetOnlineWatcher(&offline);
  // The question is answered where the window would show it (its modal loop is left out).
  struct TAbortingView : TConformView {
    std::vector<std::string> captions;
    int ShowModal(Tconform& form) override {
      captions.push_back(form.State().Caption);
      return crAbort;
    }
  } view;
  TConformView* const window = conform().View();
  ASSERT_NE(window, nullptr) << "the assembly installed the connection window";
  conform().SetView(&view);
  std::vector<std::string>& captions = view.captions;
  const std::string symbol = StockSymbol(*StockDatabase, 1);
  for (int round = 0; round < 2; ++round) {
    EnterSymbol(symbol);
    for (int i = 0; i < 5; ++i) {
      scheduler_.Advance(1000);
      Pump();
    }
  }
  conform().SetView(window);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], "Connection Required for Data Update");
  EXPECT_TRUE(AskedSymbols().empty()) << "nothing went online";
  EXPECT_EQ(PendingRequestCount(), 0);
}

// The shipped database's last stock below the index symbols is in the empty default filter,
// and the unattended update of filter 0 asks the history service for it.
TEST_F(DownloadJourneyTest, TheLastStockPassesTheEmptyFilterAndTheUpdateAsksForIt) {
  Settings({"Auto Connect=1", "Always Confirm=0"});
  serveHistory_ = false;
  TCommandLine line;
  line.Update = true;
  line.UpdateFilter = 0;
  Start(line);
  const int last = LastStockIndex(*StockDatabase) - IndexStocks.Count;
  ASSERT_GE(last, 0);
  auto result = std::make_unique<TFixedWordList>();
  result->Init();
  result->LoadFromFile(SourceFileName(FilterResultNode(ActiveFilter), false));
  EXPECT_GE(result->IndexOf(static_cast<std::uint16_t>(last)), 0) << "the last stock is in the filter";
  const std::string symbol = StockSymbol(*StockDatabase, last);
  WaitFor(
      [&] {
        const auto asked = AskedSymbols();
        return std::find(asked.begin(), asked.end(), symbol) != asked.end();
      },
      "the update's request for the last stock", 100);
}

// The whole-database update started from the filter window's update item: its steps and the
// stock being worked on show in the status texts while it runs, and its end is reported.
TEST_F(DownloadJourneyTest, TheDatabaseUpdateReportsItsProgress) {
  Settings({"Auto Connect=1", "Always Confirm=0"});
  serveHistory_ = false;
  Start();
  ASSERT_NE(ProgramWindows.FilterWindow, nullptr);
  SetDataHooks.FilterWindowShow(ActiveFilter, false);
  std::set<std::string> statuses;
  std::string detail;
  int progress = -1;
  ProgramWindows.FilterWindow->SetDataBarItem(0)->click();
  ASSERT_NE(Operators.SetData, nullptr);
  EXPECT_TRUE(Operators.SetData->Updating());
  WaitFor(
      [&] {
        statuses.insert(StatusText.Get());
        const std::string d = StatusWindowText.Get();
        if (d.find(" : ") != std::string::npos) detail = d;
        progress = std::max(progress, ProgressPercent.load());
        return !Operators.SetData->Updating();
      },
      "the update's end", 100);
  EXPECT_TRUE(statuses.count("Step 1: Big Data Load")) << "the first step showed";
  EXPECT_EQ(StatusText.Get(), "Data Update Ended");
  EXPECT_NE(detail.find('/'), std::string::npos) << "the detail names the stock in hand: " << detail;
  EXPECT_GT(progress, 0);
  EXPECT_FALSE(AskedSymbols().empty());
}

// A formula saved for the active filter is evaluated by the formula engine the assembly bound:
// the rewritten result holds exactly the stocks whose last close passes it.
TEST_F(DownloadJourneyTest, AFormulaFilterSelectsWhatTheFormulaSays) {
  Settings({"Auto Connect=1", "Always Confirm=0"});
  Start();
  const TSourceAddress filter = ActiveFilter;
  // The shipped database carries no prices: the first ten stocks get last closes of 30 and 50.
  for (int s = 0; s < 10; ++s) {
    const float c = s % 2 == 0 ? 50.0f : 30.0f;
    StockDatabase->LastBar[s] = TPriceBar{c, c, c, c, 1000, {}, 45000.0, 1};
  }
  WriteTextFile(SourceFileName(FilterFormulaNode(filter), false), "LastClose > 40");
  OnFilterChanged.Raise(filter);
  auto result = std::make_unique<TFixedWordList>();
  WaitFor(
      [&] {
        result->Init();
        result->LoadFromFile(SourceFileName(FilterResultNode(filter), false));
        return FilterWriteState == fwIdle && !Operators.SetData->Rewriter().TimerOn();
      },
      "the filter's rewrite", 10);
  const int last = LastStockIndex(*StockDatabase) - IndexStocks.Count;
  int passed = 0, checked = 0;
  for (int s = 0; s <= last; ++s) {
    const float close = GetLastBar(*StockDatabase, s).Close;
    const bool in = result->IndexOf(static_cast<std::uint16_t>(s)) >= 0;
    if (close > 40.01f) {
      EXPECT_TRUE(in) << s << " closed at " << close;
      ++checked;
    } else if (close < 39.99f) {
      EXPECT_FALSE(in) << s << " closed at " << close;
      ++checked;
    }
    passed += in ? 1 : 0;
  }
  EXPECT_EQ(passed, 5) << "stocks 0, 2, 4, 6 and 8";
  EXPECT_EQ(checked, last + 1);
}

}  // namespace
}  // namespace quorin
