// Index tables and a small stock database for the indices panel tests; the process-wide
// tables are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "market_data/_fundamental.h"

namespace quorin::test {

// Replaces the process-wide index tables with three known indices. The tables are parallel: entry
// 1 is "S&P 500", with stock 4, a close of 1100.125 and a change of -3.25.
class IndexTablesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDb_ = StockDatabase;
    savedNames_ = IndexNames;
    savedSymbols_ = IndexSymbols;
    savedStocks_ = IndexStocks;
    savedChanges_ = IndexChanges;
    db_.reset(NewStockDatabase());
    // Stocks up to 5 exist, which covers the three used here; tests can take a higher number as a
    // missing stock.
    db_->LastIndex = 5;
    StockDatabase = db_.get();
    IndexNames = {"Dow Jones", "S&P 500", "Nasdaq"};
    IndexSymbols = {"$INDU", "$SPX", "$COMPQ"};
    IndexStocks.Clear();
    for (std::uint16_t s : {3, 4, 5}) IndexStocks.Add(s);
    IndexChanges = {12.5, -3.25, 0};
    SetClose(3, 10234.56);
    SetClose(4, 1100.125);
    SetClose(5, 2001.5);
  }
  void TearDown() override {
    // The global pointer is put back while db_ still owns the test database, which is freed only
    // when the fixture is destroyed.
    StockDatabase = savedDb_;
    IndexNames = savedNames_;
    IndexSymbols = savedSymbols_;
    IndexStocks = savedStocks_;
    IndexChanges = savedChanges_;
  }
  // The close is a float, so 10234.56 is stored rounded; exact comparisons must start from the
  // float value.
  void SetClose(int stock, float close) {
    TPriceBar bar{};
    bar.Close = close;
    bar.Valid = 1;
    bar.Date = 40000;
    SetLastBar(*db_, stock, bar);
  }

  std::unique_ptr<TStockDatabase> db_;

 private:
  TStockDatabase* savedDb_ = nullptr;
  TStringList savedNames_, savedSymbols_;
  TWordList savedStocks_;
  std::vector<double> savedChanges_;
};

}  // namespace quorin::test
