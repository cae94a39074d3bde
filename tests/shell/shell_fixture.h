// A small stock database and the tables the shell's logic reads, put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/portfolio.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"

namespace quorin::test {

// Points the global StockDatabase at a private database. Stocks are numbered in the order of the
// AddStock calls from 0, and tests rely on these numbers, so a new stock belongs at the end.
class SmallDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitIndicatorNames();
    InitColumnTitles();
    FillSourceKinds();
    db_.reset(NewStockDatabase());
    oldDb_ = StockDatabase;
    StockDatabase = db_.get();
    oldSectors_ = SectorNames;
    oldIndustries_ = IndustryNames;
    // 256 entries cover each value of the one-byte sector and industry numbers, so a lookup cannot
    // run past the table.
    SectorNames.assign(256, "");
    IndustryNames.assign(256, "");
    SectorNames[2] = "Technology";
    IndustryNames[7] = "Semiconductors";
    IndustryNames[9] = "Software";
    AddStock("INTC", "Intel Corporation", 2, 7, 20.0f, 19.5f, 1000, 45000.0);
    AddStock("MSFT", "Microsoft Corp", 2, 9, 310.25f, 312.0f, 2500, 45000.0);
    AddStock("NODATA", "No Data Inc", 2, 9, 0, 0, 0, 0);
    StatusText.Set("");
    StatusWindowText.Set("");
  }
  void TearDown() override {
    // A handler bound by a test may refer to that test's locals, which are gone by now.
    OnShowSource.Unbind();
    StatusText.Set("");
    StatusWindowText.Set("");
    Closing = false;
    // Has to happen before the fixture is destroyed, since db_ then frees the database.
    StockDatabase = oldDb_;
    SectorNames = oldSectors_;
    IndustryNames = oldIndustries_;
  }
  void AddStock(const char* symbol, const char* name, int sector, int industry, float close, float previous,
                int volume, double date) {
    int i = ++db_->LastIndex;
    db_->Symbols[i].Set(symbol);
    db_->Names[i].Set(name);
    db_->Sector[i] = static_cast<std::uint8_t>(sector);
    db_->Industry[i] = static_cast<std::uint8_t>(industry);
    TPriceBar last{};
    last.Open = close - 1;
    last.High = close + 1;
    last.Low = close - 2;
    last.Close = close;
    last.Volume = volume;
    last.Date = date;
    // A date of 0 marks a stock without data, as for NODATA.
    last.Valid = date != 0;
    db_->LastBar[i] = last;
    // Everything but the close is copied, the date included. For INTC this gives 20 against 19.5,
    // a gain of 0.5.
    TPriceBar prev = last;
    prev.Close = previous;
    db_->PreviousBar[i] = prev;
    db_->AverageVolume[i] = volume / 2;
    db_->AverageClose[i] = close;
    db_->RSIValue[i] = 55;
    db_->High200[i] = close * 2;
    db_->Low200[i] = close / 2;
  }

  std::unique_ptr<TStockDatabase> db_;
  TStockDatabase* oldDb_ = nullptr;
  TStringList oldSectors_, oldIndustries_;
};

}  // namespace quorin::test
