// The world a history download runs in, set up small for one test and put back afterwards:
// quote files in a temporary Historic/, a database of four stocks (IBM, the index ^DJI, the
// index ^TMW and MSFT), the index tables, the download settings, the service hosts, the
// received days and a clock standing still on Thursday 2024-01-11, 17:00 Eastern.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/dataevents.h"
#include "market_data/historysources.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/stockdataref.h"
#include "platform/clock.h"
#include "tests/support/tempdir.h"

namespace quorin::test {

constexpr std::uint16_t StockIBM = 0, StockDJI = 1, StockTMW = 2, StockMSFT = 3;
constexpr int Mon = 45299, Tue = 45300, Wed = 45301, Thu = 45302;  // 2024-01-08 .. 2024-01-11

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    Paths.Historic = dir_.Path();
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    db_->Symbols[StockIBM].Set("IBM");
    db_->Symbols[StockDJI].Set("^DJI");
    db_->Symbols[StockTMW].Set("^TMW");
    db_->Symbols[StockMSFT].Set("MSFT");
    db_->LastIndex = 3;
    StockDatabase = db_.get();
    savedQuotes_ = QuotesBuffer;
    QuotesBuffer = nullptr;
    savedIndexStocks_ = IndexStocks;
    savedIndexQuoteSymbols_ = IndexQuoteSymbols;
    IndexStocks.Clear();
    IndexStocks.Add(StockDJI);
    IndexStocks.Add(StockTMW);
    IndexQuoteSymbols = {"^DJX", "^TMX"};
    savedDays_ = std::make_unique<TReceivedDays>(ReceivedDays);
    ClearReceivedDays();
    savedDownloadDays_ = DownloadDays.load();
    DownloadDays = 2500;
    savedHosts_ = ServiceHosts;
    savedFallback_ = FeedFallbackAccount();
    SetFeedLogonSource(nullptr);
    ClearOHLCCache();
    // 22:00 UTC = 17:00 Eastern: the market date is already Friday.
    clock_ = std::make_unique<TFakeClock>(Thu + 22.0 / 24.0, "America/New_York");
    scopedClock_ = std::make_unique<TScopedClock>(*clock_);
  }
  void TearDown() override {
    OnStockDataChanged.Unbind();
    scopedClock_.reset();
    ClearOHLCCache();
    SetFeedLogonSource(nullptr);
    SetFeedFallbackAccount(savedFallback_);
    ServiceHosts = savedHosts_;
    DownloadDays = savedDownloadDays_;
    ReceivedDays = *savedDays_;
    IndexStocks = savedIndexStocks_;
    IndexQuoteSymbols = savedIndexQuoteSymbols_;
    QuotesBuffer = savedQuotes_;
    StockDatabase = savedDb_;
    Paths = savedPaths_;
  }

  // A daily quote file of n bars on consecutive weekdays ending with lastDay.
  void WriteDaily(std::uint16_t stock, int n, int lastDay, int timeframe = 9) {
    TOHLCData d;
    AllocOHLCData(d, true);
    d.Key = {stock, static_cast<std::uint16_t>(timeframe), -1};
    std::vector<int> days;
    for (int day = lastDay; static_cast<int>(days.size()) < n; --day)
      if (IsWeekdayDay(day)) days.insert(days.begin(), day);
    d.Last = n - 1;
    for (int i = 0; i < n; ++i) {
      float c = 20.0f + static_cast<float>(i);
      d.Dates[i] = days[static_cast<std::size_t>(i)];
      d.Open[i] = c;
      d.High[i] = c + 1;
      d.Low[i] = c - 1;
      d.Close[i] = c;
      d.Volume[i] = 1000;
      d.Valid[i] = 1;
    }
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
    SetReceivedDay(d.Key, lastDay);
  }
  static TOHLCData Load(std::uint16_t stock, int timeframe) {
    TOHLCData d;
    LoadOHLCData(d, {stock, static_cast<std::uint16_t>(timeframe), -1});
    return d;
  }

  TempDir dir_;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  std::unique_ptr<TStockDatabase> db_;
  TQuotesBuffer* savedQuotes_ = nullptr;
  TWordList savedIndexStocks_;
  TStringList savedIndexQuoteSymbols_;
  std::unique_ptr<TReceivedDays> savedDays_;
  int savedDownloadDays_ = 0;
  TServiceSettings savedHosts_;
  TFeedAccount savedFallback_;
  std::unique_ptr<TFakeClock> clock_;
  std::unique_ptr<TScopedClock> scopedClock_;
};

inline double Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// One row of the history page's table; an empty price is written as the page's empty cell.
inline std::string HtmlRow(const std::string& date, const std::vector<std::string>& prices, const std::string& volume) {
  std::string row = "<tr class=\"style\"><td class=\"d\">" + date + "</td>";
  for (const std::string& p : prices)
    row += p.empty() ? std::string("<td nowrap>&nbsp;</td>") : "<td class=\"p\">" + p + "</td>";
  return row + "<td class=\"v\">" + volume + "</td></tr>\n";
}
inline std::string HtmlPage(const std::string& rows) {
  return "<html><head><title>Historical Quotes</title></head><body><table>\n" + rows + "</table></body></html>";
}

}  // namespace quorin::test
