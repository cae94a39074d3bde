// A temporary program root for the scan and alert operators: a small stock database, daily
// quote files written through SaveOHLCData, the kind table, a manual scheduler, answering
// dialogs and the change events recorded. Everything is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/_conditionals.h"
#include "analysis/_stockdata.h"
#include "market_data/SourceProvider.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/dataevents.h"
#include "market_data/indicatorparams.h"
#include "market_data/ohlccache.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/scheduler.h"
#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin::test {

// Path[0] takes the first number and Depth is the index of the last one, so {4, 0} gives Depth 1.
// The path needs at least one number: the depth of an empty one would wrap round to 255.
inline TSourceAddress UserNode(std::vector<std::uint8_t> path) {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  for (std::size_t i = 0; i < path.size(); ++i) a.Path[i] = path[i];
  return a;
}

// Takes just the Count entries in use, so lists can be compared by contents whatever the rest of
// the fixed array holds.
inline std::vector<std::uint16_t> ListEntries(const TFixedWordList& list) {
  return std::vector<std::uint16_t>(list.Items, list.Items + list.Count);
}

// Answers every question with one button and counts the questions.
class TAnsweringDialogs : public TDialogs {
 public:
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  int MessageBox(const std::string& text, const std::string& caption, int) override {
    Questions.push_back(caption + " | " + text);
    return Answer;
  }
  // No is the default, so a scan goes straight to its stocks unless a test answers mrYes and takes
  // the path through the data update.
  int Answer = mrNo;
  std::vector<std::string> Questions;
};

struct TRecordedContents {
  std::string Address;
  int Flags;
  std::vector<std::uint16_t> Stocks;
};

class OperatorRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paths is saved before the new root changes it. The other saved globals follow the same
    // order, or TearDown would put the test's values back.
    savedPaths_ = Paths;
    SetProgramRoot(root_.Path());
    SetupPaths(true);
    for (const std::string* p : {&Paths.Dynamic, &Paths.Historic, &Paths.Data, &Paths.Configuration})
      std::filesystem::create_directories(*p);
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    // Three hundred symbols are named although LastIndex starts at 9: a test can raise LastIndex,
    // as to 249, without naming more stocks.
    for (int i = 0; i < 300; ++i) db_->Symbols[i].Set("S" + std::to_string(i));
    db_->LastIndex = 9;
    StockDatabase = db_.get();
    savedQuotes_ = QuotesBuffer;
    QuotesBuffer = nullptr;
    savedDays_ = std::make_unique<TReceivedDays>(ReceivedDays);
    ClearReceivedDays();
    savedIndicators_ = IndicatorDefaults;
    InitIndicatorNames();
    InitColumnTitles();
    InitConditionPhrases();
    ClearOHLCCache();
    ClearSeriesCache();
    FillSourceKinds();
    SharedSources.Reset();
    savedRefresh_ = AlertAutoRefresh;
    savedSound_ = AlertSoundFile;
    Closing.store(false);
    StatusText.Set("");
    StatusWindowText.Set("");

    OnSourceAdded.Bind(this, [this](const TSourceAddress& a, const std::string& caption, int, std::uint8_t) {
      added.push_back(SourceToText(a) + (caption.empty() ? "" : " " + caption));
    });
    OnSourceDeleted.Bind(this, [this](const TSourceAddress& a) { deleted.push_back(SourceToText(a)); });
    OnSourceContentsChanged.Bind(this, [this](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
      contents.push_back({SourceToText(a), flags, ListEntries(l)});
    });
    OnOperatorStateChanged.Bind(this, [this](const void*) { ++stateChanges; });
  }

  void TearDown() override {
    // The handlers capture the fixture or locals of a test body that has already returned, so they
    // are unbound before the steps below can raise an event.
    for (auto* slot : {&OnSourceDeleted, &OnSourceRenamed}) slot->Unbind();
    OnSourceAdded.Unbind();
    OnSourceContentsChanged.Unbind();
    OnShowSource.Unbind();
    OnOperatorStateChanged.Unbind();
    OnFetchSnapshot.Unbind();
    // A test's own operator is a local of the test body and no longer exists here, so the registry
    // must not keep its address.
    RegisterOperator(TOperatorKind::SetData, nullptr);
    // Comes after the unbinding and before the globals are put back, so work left over from this
    // test meets neither its handlers nor the next test's database.
    MainThreadExecutor::Instance().Drain();
    SharedSources.Reset();
    AlertAutoRefresh = savedRefresh_;
    AlertSoundFile = savedSound_;
    ClearSeriesCache();
    ClearOHLCCache();
    StockDatabase = savedDb_;
    QuotesBuffer = savedQuotes_;
    ReceivedDays = *savedDays_;
    IndicatorDefaults = savedIndicators_;
    ProgressPercent.store(-1);
    StatusText.Set("");
    StatusWindowText.Set("");
    SetProgramRoot("");
    // Restored last, so the saved paths stand whatever the change of root did to them.
    Paths = savedPaths_;
  }

  // Daily bars of the stock ending in the closes given (oldest first).
  void WriteCloses(std::uint16_t stock, const std::vector<float>& closes, int timeframe = 9) {
    std::vector<Bar> bars;
    // Closes {10, 20} give bars stamped 45000 and 45001; the second opens and closes at 20, with
    // 21 and 19 as its extremes.
    for (std::size_t i = 0; i < closes.size(); ++i)
      bars.push_back({45000.0 + static_cast<double>(i), closes[i], closes[i] + 1, closes[i] - 1, closes[i], 1000});
    TOHLCData d = MakeRecord(bars, {stock, static_cast<std::uint16_t>(timeframe), -1});
    SaveOHLCData(d);
  }

  static TOperand Close() {
    TOperand op = InitialOperand();
    op.SeriesKind = 4;
    return op;
  }
  static TOperand Number(double v) {
    TOperand op = InitialOperand();
    op.SeriesKind = 0;
    op.Number = v;
    return op;
  }
  // "close higher than x" at the timeframe.
  static TCondition CloseAbove(double x, int timeframe = 9) {
    // Fields not set here keep the values of a cleared condition. CloseAbove(15) holds for a close
    // of 20 and fails for 10.
    TCondition c = ClearedCondition();
    c.Operand1 = Close();
    c.Operand2 = Number(x);
    c.Comparison = 1;
    c.Timeframe = timeframe;
    return c;
  }
  static void SaveConditions(const TSourceAddress& node, const std::vector<TCondition>& conditions) {
    auto list = std::make_unique<TCriteriaList>();
    ClearCriteria(*list);
    // The capacity is not checked here, so callers pass at most MaxCriteria conditions.
    for (const TCondition& c : conditions) list->Conditions[list->Count++] = c;
    SaveCriteria(*list, SourceFileName(node, false));
  }
  static void SaveStocks(const TSourceAddress& node, const std::vector<std::uint16_t>& stocks) {
    auto list = std::make_unique<TFixedWordList>();
    list->Init();
    for (std::uint16_t s : stocks) list->Add(s);
    list->SaveToFile(SourceFileName(node, false));
  }
  static std::vector<std::uint16_t> LoadStocks(const TSourceAddress& node) {
    auto list = std::make_unique<TFixedWordList>();
    list->Init();
    // A nonfatal check, since a function that returns a value cannot use ASSERT. A failed load
    // fails the test, and the list comes back as it stands.
    EXPECT_TRUE(list->LoadFromFile(SourceFileName(node, false)));
    return ListEntries(*list);
  }

  TempDir root_;
  std::unique_ptr<TStockDatabase> db_;
  TManualScheduler scheduler_;
  // Declared after the scheduler it installs: members are destroyed in reverse, so the
  // installation is undone while the scheduler still exists. The dialogs below follow the same
  // order.
  TScopedScheduler scopedScheduler_{scheduler_};
  TAnsweringDialogs dialogs_;
  TScopedDialogs scopedDialogs_{dialogs_};
  std::vector<std::string> added, deleted;
  std::vector<TRecordedContents> contents;
  int stateChanges = 0;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  TQuotesBuffer* savedQuotes_ = nullptr;
  std::unique_ptr<TReceivedDays> savedDays_;
  decltype(IndicatorDefaults) savedIndicators_;
  bool savedRefresh_ = false;
  std::string savedSound_;
};

}  // namespace quorin::test
