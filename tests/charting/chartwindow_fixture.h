// A temporary program root with a small stock database, quote files written by the test, one
// symbol list and the chart settings; download requests are recorded and the timers tick by
// hand. Everything is put back afterwards, and windows that freed themselves are deleted.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "charting/_active_chart_logic.h"
#include "charting/chartdrawings.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/paths.h"
#include "market_data/setdataevents.h"
#include "market_data/settings.h"
#include "platform/executor.h"
#include "platform/scheduler.h"
#include "tests/support/tempdir.h"

namespace quorin::testing_chartwindow {

// One call of the download event, kept in arrival order in the requests vector; the handler drops
// the source address, so a test can check the reference and the mode alone.
struct TRequest {
  TStockDataRef Ref;
  int Mode;
};

class ChartWindowTest : public ::testing::Test {
 protected:
  static constexpr int kStocks = 6;  // S0 .. S5

  void SetUp() override {
    // The whole record is copied, so one assignment in TearDown puts back every path, including
    // the ones not redirected here.
    savedPaths_ = Paths;
    Paths.Root = root_.Path();
    Paths.Chart = root_.Path() + "Chart/";
    Paths.Historic = root_.Path() + "Historic/";
    Paths.ChartIndex = Paths.Chart + "index.list";
    std::filesystem::create_directories(Paths.Chart);
    std::filesystem::create_directories(Paths.Historic);
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    for (int i = 0; i < kStocks; ++i) db_->Symbols[i].Set("S" + std::to_string(i));
    // LastIndex is the index of the last symbol rather than a count: six stocks S0 to S5 give 5.
    db_->LastIndex = kStocks - 1;
    // The global is a plain pointer while db_ keeps ownership, so the old pointer has to return in
    // TearDown before the fixture and db_ are destroyed.
    StockDatabase = db_.get();
    savedQuotes_ = QuotesBuffer;
    QuotesBuffer = nullptr;
    savedLists_ = SymbolLists;
    list_ = std::make_unique<tslist>();
    SymbolLists[0] = list_.get();
    list_->Name = "My List";
    savedMaxShown_ = ChartMaxShown;
    ChartMaxShown = 200;
    savedSkip_ = ChartSkip;
    ChartSkip = false;
    savedAuto_ = ChartAutoRefresh;
    ChartAutoRefresh = false;
    savedFull_ = ChartFullName;
    ChartFullName = false;
    savedRelative_ = RelativeSymbol;
    savedIndicators_ = IndicatorDefaults;
    InitIndicatorNames();
    ClearOHLCCache();
    ChartWindows.fill(nullptr);
    DefaultDrawing = TDrawing{};
    scope_ = std::make_unique<TScopedScheduler>(scheduler);
    // The handler captures the fixture, so it must be unbound before the fixture goes away.
    OnDownloadRequest.Bind(this, [this](const TStockDataRef& r, std::uint8_t mode, const TSourceAddress&) {
      requests.push_back({r, mode});
    });
  }

  void TearDown() override {
    for (TChartWindow*& window : ChartWindows)
      if (window) window->FormClose();
    // Work queued by the closing windows runs here, while the database, the list and the temporary
    // paths are still installed.
    MainThreadExecutor::Instance().Drain();
    OnDownloadRequest.Unbind();
    scope_.reset();
    // The old lists return before list_ is released, so slot 0 does not point at a deleted list.
    SymbolLists = savedLists_;
    list_.reset();
    ClearOHLCCache();
    Paths = savedPaths_;
    StockDatabase = savedDb_;
    QuotesBuffer = savedQuotes_;
    ChartMaxShown = savedMaxShown_;
    ChartSkip = savedSkip_;
    ChartAutoRefresh = savedAuto_;
    ChartFullName = savedFull_;
    RelativeSymbol = savedRelative_;
    IndicatorDefaults = savedIndicators_;
    DefaultDrawing = TDrawing{};
    PendingDrawingKind = -1;
    ToolInProgress = nullptr;
  }

  // n daily bars, one day apart from day `first`, closes rising from base.
  void WriteQuotes(std::uint16_t stock, int n, float base = 10.0f, int timeframe = 9, double first = 45000) {
    TOHLCData d;
    AllocOHLCData(d, true);
    // The key must be set before the write below, because the file name is derived from it.
    d.Key = {stock, static_cast<std::uint16_t>(timeframe), -1};
    d.Last = n - 1;
    for (int i = 0; i < n; ++i) {
      // The slope of 0.5 a bar outweighs the steepest fall of the sine, 0.4 a bar, so the closes
      // do rise throughout: with base 10, bar 0 closes at 10 and bar 1 at about 10.89.
      const float c = base + static_cast<float>(i) * 0.5f + static_cast<float>(std::sin(i * 0.4));
      d.Dates[i] = first + i;
      d.Open[i] = c - 0.2f;
      d.High[i] = c + 1.0f;
      d.Low[i] = c - 1.0f;
      d.Close[i] = c;
      d.Volume[i] = 1000.0f + static_cast<float>(i);
      d.Valid[i] = 1;
    }
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
  }

  // Replaces nothing but the content of the list in slot 0; its name stays "My List".
  void LoadList(const std::vector<std::uint16_t>& stocks) {
    TFixedWordList l;
    l.Init();
    for (auto s : stocks) l.Add(s);
    list_->LoadStocks(l);
  }

  // Opens a chart on stock 0 and looks the window up by its slot. A slot of 0 or below counts as a
  // failed opening and gives null, so callers should assert the result before using it.
  TChartWindow* Open(int timeframe = 9) {
    const int slot = OpenChartWindow(0, timeframe);
    return slot > 0 ? ChartWindows[static_cast<std::size_t>(slot)] : nullptr;
  }

  test::TempDir root_;
  TManualScheduler scheduler;
  std::vector<TRequest> requests;
  std::unique_ptr<tslist> list_;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  std::unique_ptr<TStockDatabase> db_;
  TQuotesBuffer* savedQuotes_ = nullptr;
  std::array<tslist*, SymbolListCount> savedLists_{};
  int savedMaxShown_ = 0;
  bool savedSkip_ = false, savedAuto_ = false, savedFull_ = false;
  TStockDataRef savedRelative_;
  std::array<TIndicatorParams, IndicatorParamKinds> savedIndicators_{};
  std::unique_ptr<TScopedScheduler> scope_;
};

}  // namespace quorin::testing_chartwindow
