// A scan over the database narrowed by a formula, in the running program: the real assembly on a
// copy of the shipped root, offscreen, driven through the windows' own controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/_systemoperator.h"
#include "analysis/forms/scanformunit.h"
#include "analysis/forms/_pieform.h"
#include "charting/pieseries.h"
#include "charting/forms/chartwidget.h"
#include "market_data/_tslist.h"
#include "shell/forms/_active_grid.h"
#include "analysis/forms/systemdefform.h"
#include "analysis/forms/systemsumform.h"
#include "analysis/systemdef.h"
#include "analysis/_transactionoperator.h"
#include "analysis/transactions.h"
#include "analysis/forms/_conditionform.h"
#include "analysis/forms/_reactiondesign.h"
#include "analysis/forms/analysiswiring.h"
#include "charting/_active_chart_logic.h"
#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/datatypes.h"
#include "market_data/dbfilters.h"
#include "market_data/stockdataref.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "market_data/ohlcdata.h"
#include "market_data/quoteevents.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "market_data/SourceProvider.h"
#include "platform/dialogs.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "platform/sound.h"
#include "shell/forms/_master.h"
#include "shell/forms/_stateform.h"
#include "shell/forms/_transactionform.h"
#include "shell/forms/assembly.h"
#include "shell/forms/explorerwiring.h"
#include "shell/forms/qtplatform.h"
#include "shell/quickactions.h"
#include "shell/updateprovider.h"
#include "analysis/_conditionals.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

class ProgramScanFormula : public test::ProgramFixture {
 protected:
  void SetUp() override {
    PrepareRoot();
    InstallEnvironment();
    StartProgram();
  }
  void TearDown() override {
    if (started_) Disassemble();
    ResetEnvironment();
  }
};


// The database filter's formula, typed in the condition writer and applied, narrows the database;
// the scan started from its own quick action scans that filtered database, and its Results list,
// shown in the table, holds exactly the stocks the formula selects among those with quotes.
TEST_F(ProgramScanFormula, AScanOverAFormulaFilteredDatabaseShowsTheSelectedStocksInTheTable) {
  ASSERT_NE(ConditionWriter, nullptr);
  ASSERT_NE(Operators.SetData, nullptr);
  ASSERT_NE(Operators.Scan, nullptr);
  ASSERT_NE(MainTableWindow, nullptr);
  ASSERT_NE(StockDatabase, nullptr);
  const int last = LastStockIndex(*StockDatabase);
  ASSERT_GE(last, 3) << "the shipped database holds a few stocks";

  // Daily quotes for the first stocks; their newest close decides the formula: 50 or 5.
  const int quoted = std::min(last + 1, 6);
  std::vector<float> closes;
  for (int s = 0; s < quoted; ++s) closes.push_back(s % 3 == 1 ? 5.0f : 50.0f);
  for (int s = 0; s <= last; ++s) {
    const float close = s < quoted ? closes[static_cast<std::size_t>(s)] : 5.0f;
    if (s < quoted) {
      TOHLCData d;
      d.Key = {static_cast<std::uint16_t>(s), 9, -1};
      AllocOHLCData(d, true);
      for (int i = 0; i < 30; ++i) AppendBar(d, TPriceBar{close, close + 1, close - 1, close, 1000, {}, 45000.0 + i, 1});
      SaveOHLCData(d);
    }
    TPriceBar bar = GetLastBar(*StockDatabase, static_cast<std::uint16_t>(s));
    bar.Close = close;
    std::memcpy(&StockDatabase->LastBar[s], &bar, sizeof bar);
  }
  ClearOHLCCache();
  // Computed from the quote files themselves: the stocks whose newest daily close is above 20.
  std::vector<std::uint16_t> expected;
  for (int s = 0; s < quoted; ++s) {
    TOHLCData d;
    LoadOHLCData(d, TStockDataRef{static_cast<std::uint16_t>(s), 9, -1});
    ASSERT_GE(d.Last, 0) << "quotes of stock " << s;
    if (GetBar(d, d.Last).Close > 20) expected.push_back(static_cast<std::uint16_t>(s));
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), static_cast<std::size_t>(quoted));

  // The formula, written and applied in the writer that the filter's formula node opens.
  Operators.SetData->ShowSource(ChildSource(ActiveFilter, 1), 1);
  Pump();
  ASSERT_TRUE(ConditionWriter->isVisible()) << "the filter's formula opened the writer";
  test::Child<QPlainTextEdit>(*ConditionWriter, "conds")->setPlainText(QStringLiteral("LASTCLOSE > 20"));
  Tick(2000);
  auto* apply = test::Child<QPushButton>(*ConditionWriter, "SetCondition");
  ASSERT_TRUE(apply->isEnabled()) << test::Child<QLineEdit>(*ConditionWriter, "status")->text().toStdString();
  apply->click();
  Pump();
  {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!GetFiltered(*StockDatabase, expected.front()) || GetFiltered(*StockDatabase, 1)) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "waited in vain for the filter to apply";
      Tick(100);
    }
  }

  // A scan whose criteria let every quoted stock pass: the close higher than 0, daily.
  if (SourceChildCount(TScanOperator::ScansRoot()) == 0) {
    AddChildSource(TScanOperator::ScansRoot(), "Scans", false);
    AddChildSource(TScanOperator::ScansRoot(), "Queue", false);
  }
  const TSourceAddress scan = AddChildSource(TScanOperator::ScanContainer(), "Formula Picks", false);
  AddChildSource(scan, "Files", false);
  const TSourceAddress criteria = AddChildSource(scan, "Criteria", false);
  TCriteriaList list;
  ClearCriteria(list);
  list.Conditions[0] = ClearedCondition();
  list.Conditions[0].Operand1 = InitialOperand();
  list.Conditions[0].Operand2 = InitialOperand();
  list.Conditions[0].Operand2.SeriesKind = 0;
  list.Conditions[0].Operand2.Number = 0;
  list.Conditions[0].Comparison = 1;
  list.Conditions[0].Timeframe = 9;
  list.Conditions[0].Reference = -1;
  list.Count = 1;
  SaveCriteria(list, SourceFileName(criteria, false));

  // Started from its quick action on the Scan node: it scans the filtered database.
  SharedSources.CurrentSource = scan;
  QuickActions()->Execute(qaScanStart);
  Pump();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Operators.Scan->Running() || SourceChildCount(ChildSource(scan, 0)) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "waited in vain for the scan's end";
    Pump();
  }
  Pump();
  const TSourceAddress result = ChildSource(ChildSource(scan, 0), 0);
  EXPECT_EQ(SourceCaption(result), "Filtered Database");
  const TSourceAddress results = ChildSource(result, 0);
  auto found = std::make_unique<TFixedWordList>();
  ASSERT_TRUE(found->LoadFromFile(SourceFileName(results, false)));
  std::vector<std::uint16_t> got(found->Items, found->Items + found->Count);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);

  // The Results list in the table.
  SharedSources.CurrentSource = results;
  QuickActions()->Execute(qaVisGrid);
  Pump();
  ASSERT_NE(MainTableWindow->List(), nullptr);
  tslist& table = *MainTableWindow->List();
  EXPECT_TRUE(SameSource(table.Source, results)) << SourceToText(table.Source);
  std::vector<std::uint16_t> shown(table.Stocks().Items.begin(), table.Stocks().Items.begin() + table.Stocks().Count);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace quorin
