// The analysis windows in the running program: the real assembly on a copy of the shipped root,
// offscreen; the alert editors, the condition writer of a filter and the "Wait for" alert reached
// the way the program reaches them, and driven through their own controls.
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

class TRecordingPlayer : public TSoundPlayer {
 public:
  void PlayAsync(const std::string& path) override { Played.push_back(path); }
  std::vector<std::string> Played;
};

class ProgramAnalysis : public test::ProgramFixture {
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


  static TSourceAddress PriceEvents() { return ChildSource(AlertsRoot, 0); }
  static TSourceAddress ChartEvents() { return ChildSource(AlertsRoot, 1); }
  static treaction Record(const TSourceAddress& event) {
    treaction r;
    EXPECT_TRUE(ReadReaction(event, r)) << SourceToText(event);
    return r;
  }
  static TIntradayBuffer Quote(float last) { return Quote(last, last, last, 0); }
  static TIntradayBuffer Quote(float bid, float ask, float last, std::int32_t volume) {
    TIntradayBuffer b;
    ClearBuffer(b);
    b.Quote.Last = last;
    b.Quote.Bid = bid;
    b.Quote.Ask = ask;
    b.Quote.Volume = volume;
    b.Quote.Traded = 1;
    b.Quote.Valid = 1;
    return b;
  }

};

// "Install Price Alert" on a stock of the main table: the writer opens on the new alert, which
// stays disarmed while the writer is open; its formula is written and saved with the writer's
// own controls; the designer sets its actions and decay; a quote above the formula's price
// fires it with those actions.
TEST_F(ProgramAnalysis, APriceAlertIsInstalledWrittenDesignedAndFiresOnAQuote) {
  ASSERT_NE(ConditionWriter, nullptr);
  ASSERT_NE(AlertDesigner, nullptr);
  ASSERT_NE(QuickActions(), nullptr);
  const std::uint16_t stock = 0;
  SharedSources.Selection.Init();
  SharedSources.Selection.Add(stock);
  const int before = SourceChildCount(PriceEvents());
  QuickActions()->Execute(qaStockPrcAlert);
  Pump();
  ASSERT_EQ(SourceChildCount(PriceEvents()), before + 1) << "the quick action made a price event";
  const TSourceAddress event = ChildSource(PriceEvents(), before);
  const std::string name = SourceCaption(event);

  ASSERT_TRUE(ConditionWriter->isVisible()) << "the writer opened on the new alert";
  EXPECT_EQ(ConditionWriter->CaptionText().toStdString(), "Condition for " + SourceCaption(event));
  EXPECT_EQ(Record(event).Active, 0) << "disarmed while its formula is written";

  // The formula, typed and saved through the writer's controls.
  auto* conds = test::Child<QPlainTextEdit>(*ConditionWriter, "conds");
  auto* status = test::Child<QLineEdit>(*ConditionWriter, "status");
  auto* save = test::Child<QPushButton>(*ConditionWriter, "SetCondition");
  conds->setPlainText(QStringLiteral("Trade > 15"));
  Tick(2000);
  EXPECT_EQ(status->text().toStdString(), "Syntax OK (Currently False)");
  ASSERT_TRUE(save->isEnabled());
  (save)->click();
  Pump();
  EXPECT_FALSE(ConditionWriter->isVisible());
  EXPECT_EQ(ReadTextFile(SourceFileName(ChildSource(event, 2), false)), "Trade > 15");
  EXPECT_EQ(Record(event).Active, 1) << "armed again once saved";

  // The actions and the decay, set in the designer that the reaction node opens.
  Operators.Reaction->ShowSource(ChildSource(event, 1), 1);
  Pump();
  ASSERT_TRUE(AlertDesigner->isVisible()) << "the reaction node opens the designer";
  EXPECT_EQ(Record(event).Active, 0) << "disarmed while the designer is open";
  test::Child<QAbstractButton>(*AlertDesigner, "OpChart")->setChecked(true);
  test::Child<QAbstractButton>(*AlertDesigner, "SoundAl")->setChecked(true);
  test::Child<QAbstractButton>(*AlertDesigner, "PopAl")->setChecked(true);
  test::Child<QSpinBox>(*AlertDesigner, "DecayBox")->setValue(30);
  Pump();
  AlertDesigner->close();
  Pump();
  const treaction designed = Record(event);
  EXPECT_EQ(designed.Active, 1) << "armed again when the designer closes";
  EXPECT_EQ(designed.Execution.Actions & 1, 1);
  EXPECT_EQ(designed.Execution.Sound, 1);
  EXPECT_EQ(designed.Execution.Popup, 1);
  EXPECT_EQ(designed.Decay, 30);

  // A quote above the formula's price fires it: the sound plays and the status window pops up.
  const std::string soundFile = root_.File("alert.wav");
  WriteTextFile(soundFile, "RIFF");
  AlertSoundFile = soundFile;
  TRecordingPlayer player;
  TScopedSoundPlayer scoped(player);
  ASSERT_NE(StatusForm(), nullptr);
  StatusForm()->hide();
  const std::string logFile = SourceFileName(TReactionOperator::EventLogNode(), false);
  const std::size_t logged = LoadLines(logFile).size();
  OnQuoteArrived.Raise(stock, Quote(10));
  Tick(1);
  EXPECT_TRUE(player.Played.empty()) << "a quote below the price does not fire";
  OnQuoteArrived.Raise(stock, Quote(20));
  Tick(1);
  Pump();
  EXPECT_EQ(player.Played, std::vector<std::string>{soundFile});
  EXPECT_TRUE(StatusForm()->isVisible()) << "the popup shows the status window";
  const TStringList log = LoadLines(logFile);
  ASSERT_EQ(log.size(), logged + 1) << "the firing is logged";
  EXPECT_NE(log.back().find(name), std::string::npos) << log.back();
  EXPECT_EQ(SourceChildCount(PriceEvents()), before) << "its only stock fired: the alert is gone";
}

// An alert deleted before the one being written: the writer follows the renumbering and saves
// at the alert's new place.
TEST_F(ProgramAnalysis, TheWriterFollowsAnEarlierAlertsDeletion) {
  const int before = SourceChildCount(PriceEvents());
  for (std::uint16_t stock : {0, 1}) {
    SharedSources.Selection.Init();
    SharedSources.Selection.Add(stock);
    if (stock == 1) ConditionWriter->hide();
    QuickActions()->Execute(qaStockPrcAlert);
    Pump();
  }
  ASSERT_EQ(SourceChildCount(PriceEvents()), before + 2);
  const TSourceAddress first = ChildSource(PriceEvents(), before);
  const TSourceAddress second = ChildSource(PriceEvents(), before + 1);
  const std::string caption = SourceCaption(second);
  ASSERT_TRUE(ConditionWriter->isVisible());
  TSourceAddress gone = first;
  DeleteSource(gone, true);
  Pump();
  ASSERT_EQ(SourceCaption(first), caption) << "the second alert moved down";
  test::Child<QPlainTextEdit>(*ConditionWriter, "conds")->setPlainText(QStringLiteral("Trade > 99"));
  (test::Child<QPushButton>(*ConditionWriter, "SetCondition"))->click();
  Pump();
  EXPECT_EQ(ReadTextFile(SourceFileName(ChildSource(first, 2), false)), "Trade > 99");
  EXPECT_EQ(Record(first).Active, 1);
  EXPECT_FALSE(FileExists(SourceFileName(ChildSource(second, 2), false))) << "no stray file at the old place";
}

// The set-data operator's "Wait for" alert: a chart event that opens the chart when the data
// arrive; asking again for the same stock and timeframe reuses it. When the data come, it
// fires and opens the chart.
TEST_F(ProgramAnalysis, AWaitForAlertIsFiledAsAChartEventAndOpensTheChartWhenTheDataArrive) {
  const int before = SourceChildCount(ChartEvents());
  TWaitAlert a;
  a.Name = "\tWait for AAA Daily";
  a.Ref = MakeStockDataRef(2, 9);
  a.Source = ChildSource(ActiveFilter, 2);
  SetDataHooks.CreateWaitAlert(a);
  SetDataHooks.CreateWaitAlert(a);
  ASSERT_EQ(SourceChildCount(ChartEvents()), before + 1);
  const TSourceAddress event = ChildSource(ChartEvents(), before);
  EXPECT_EQ(SourceCaption(event), a.Name);
  const treaction r = Record(event);
  EXPECT_EQ(r.Active, 1);
  EXPECT_EQ(r.Execution.Actions, 1);
  EXPECT_EQ(r.Decay, 3);
  EXPECT_EQ(r.Execution.Ref.Timeframe, 9);
  EXPECT_TRUE(SameSource(r.Execution.Source, a.Source));
  auto stocks = std::make_unique<TFixedWordList>();
  ASSERT_TRUE(stocks->LoadFromFile(SourceFileName(ChildSource(event, 0), false)));
  ASSERT_EQ(stocks->Count, 1);
  EXPECT_EQ(stocks->Items[0], 2);
  EXPECT_FALSE(FileExists(SourceFileName(ChildSource(event, 2), false))) << "no criteria: it fires on the data";

  // The data arrive: the alert fires, opens the stock's chart and goes away with its only stock.
  TOHLCData d;
  d.Key = {2, 9, -1};
  AllocOHLCData(d, true);
  for (int i = 0; i < 40; ++i) AppendBar(d, TPriceBar{10, 11, 9, 10.5f, 1000, {}, 45000.0 + i, 1});
  SaveOHLCData(d);
  ClearOHLCCache();
  OnStockDataChanged.Raise(a.Ref);
  Tick(1);
  Pump();
  bool chartOpen = false;
  for (int s = 1; s <= ChartWindowSlots; ++s)
    if (TChartWindow* w = ChartWindows[static_cast<std::size_t>(s)]; w != nullptr && w->stock == 2) chartOpen = true;
  EXPECT_TRUE(chartOpen) << "the wait alert opened the chart";
  EXPECT_EQ(SourceChildCount(ChartEvents()), before) << "its only stock fired: the alert is gone";
}

// A filter's formula node opens the writer through the database operator, and renaming the
// filter renames the writer's caption.
TEST_F(ProgramAnalysis, AFiltersFormulaOpensTheWriterWhoseCaptionFollowsARename) {
  const TSourceAddress filter = ActiveFilter;
  const TSourceAddress formula = ChildSource(filter, 1);
  ASSERT_NE(Operators.SetData, nullptr);
  Operators.SetData->ShowSource(formula, 1);
  Pump();
  ASSERT_TRUE(ConditionWriter->isVisible());
  EXPECT_EQ(ConditionWriter->CaptionText().toStdString(), SourceCaption(filter) + " Filter");
  EXPECT_EQ(test::Child<QPushButton>(*ConditionWriter, "SetCondition")->text().toStdString(), "Apply Filter");
  RenameSource(filter, "Renamed Filter");
  Operators.SetData->SourceRenamed(filter);
  EXPECT_EQ(ConditionWriter->CaptionText().toStdString(), "Renamed Filter Filter");
}

// "Trade" on a stock opens the order entry; Buy hands the order to paper trading, which files it
// as pending and fills it against the next quotes: the position and the stock's transaction
// history show the fill.
TEST_F(ProgramAnalysis, APaperOrderIsEnteredAndFillsAgainstQuotes) {
  ASSERT_NE(ProgramWindows.OrderEntry, nullptr);
  ASSERT_NE(Portfolio, nullptr);
  // The simulated submission asks the loopback broker pages instead of sleeping.
  NetSimulation = true;
  const std::string host = history_.HostPort();
  ServiceHosts.Broker1 = ServiceHosts.Broker2 = ServiceHosts.Broker3 = host;
  TFakeClock clock(45300.5);
  TScopedClock scopedClock(clock);
  const std::uint16_t stock = 1;
  SharedSources.Selection.Init();
  SharedSources.Selection.Add(stock);
  QuickActions()->Execute(qaStockTrade);  // "Trade"
  Pump();
  Ttransactionform& form = *ProgramWindows.OrderEntry;
  ASSERT_TRUE(form.isVisible()) << "Trade opens the order entry";
  auto* shares = test::Child<QLineEdit>(form, "Shares");
  auto* buy = test::Child<QPushButton>(form, "Buy");
  EXPECT_EQ(test::Child<QLineEdit>(form, "Symbol")->text().toStdString(), StockSymbol(*StockDatabase, stock));
  // A negative count is refused; the button decides the side.
  shares->setText(QStringLiteral("-300"));
  EXPECT_FALSE(buy->isEnabled());
  shares->setText(QStringLiteral("300"));
  ASSERT_TRUE(buy->isEnabled());
  const int held = Portfolio->GetPosition(stock).Shares;
  (buy)->click();
  Pump();
  EXPECT_FALSE(form.isVisible());

  const std::string pendingFile = SourceFileName(PendingOrdersNode, false);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (LoadLines(pendingFile).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "waited in vain for the order to be pending";
    Pump();
  }
  // The first quote sets the base volume; the next one, three seconds on, fills the order.
  OnQuoteArrived.Raise(stock, Quote(10.0f, 10.1f, 10.02f, 5000));
  Pump();
  clock.AdvanceSeconds(3.25);
  OnQuoteArrived.Raise(stock, Quote(10.0f, 10.1f, 10.02f, 6000));
  Pump();
  EXPECT_TRUE(LoadLines(pendingFile).empty()) << "the filled order left the pending list";
  EXPECT_EQ(Portfolio->GetPosition(stock).Shares, held + 300);
  TStockTransactionHistory history;
  history.SetHistoryStock(stock);
  ASSERT_GE(history.History.Count, 1);
  const TTransactionItem& last = history.History.Items[history.History.Count - 1];
  EXPECT_EQ(std::int32_t{last.Shares}, 300);
  EXPECT_NEAR(double{last.Price}, 10.1, 1e-6);
  EXPECT_FALSE(LoadLines(SourceFileName(TransactionLogNode, false)).empty()) << "the fill is logged";
}

// "Edit Definition" on a system's definition opens the modal editor; the rules chosen with its
// controls are saved and the criteria children stay as they were; the system then runs over a
// list and its Trade-Log and Summary hold the trades of those rules.
TEST_F(ProgramAnalysis, ASystemDefinitionIsEditedAndTheSystemRunsOverAList) {
  ASSERT_NE(SystemDefEditor, nullptr);
  ASSERT_NE(SystemSummaryWindow, nullptr) << "the summary window is made at start";
  EXPECT_FALSE(SystemSummaryWindow->isVisible());
  const TSourceAddress system = AddChildSource(SystemsRoot(), "Crossing", false);
  const TSourceAddress definition = AddChildSource(system, "Definition", false);
  AddChildSource(system, "Trade-Log", false);
  AddChildSource(system, "Summary", false);
  AddChildSource(definition, "Buy Criteria", false);
  AddChildSource(definition, "Sell Criteria", false);
  // Buy above 12, sell below 9, daily.
  auto criteria = [](int comparison, double number) {
    TCriteriaList list;
    ClearCriteria(list);
    TCondition c = ClearedCondition();
    c.Operand1 = InitialOperand();
    c.Operand2 = InitialOperand();
    c.Operand2.SeriesKind = 0;
    c.Operand2.Number = number;
    c.Comparison = comparison;
    c.Timeframe = 9;
    c.Reference = -1;
    list.Conditions[list.Count++] = c;
    return list;
  };
  SaveCriteria(criteria(1, 12), SourceFileName(BuyCriteriaNode(definition), false));
  SaveCriteria(criteria(2, 9), SourceFileName(SellCriteriaNode(definition), false));
  const std::string buyFile = ReadTextFile(SourceFileName(BuyCriteriaNode(definition), false));

  // The editor, driven through its controls while it is shown modally.
  SharedSources.CurrentSource = definition;
  QuickActions()->Execute(qaEditDefinition);
  Pump();
  ASSERT_TRUE(SystemDefEditor->isVisible()) << "Edit Definition showed the editor";
  EXPECT_TRUE(SystemDefEditor->isModal());
  test::Child<QRadioButton>(*SystemDefEditor, "tstyle2")->setChecked(true);    // Long Only
  test::Child<QRadioButton>(*SystemDefEditor, "bexstyle3")->setChecked(true);  // next close
  test::Child<QRadioButton>(*SystemDefEditor, "sexstyle3")->setChecked(true);
  test::Child<QComboBox>(*SystemDefEditor, "TimeFrameBox")->setCurrentIndex(9);
  test::Child<QSpinBox>(*SystemDefEditor, "shares")->setValue(250);
  test::Child<QSpinBox>(*SystemDefEditor, "wprice")->setValue(9);  // above its range: kept at 3
  test::Child<QPushButton>(*SystemDefEditor, "FlatButton1")->click();
  Pump();
  EXPECT_FALSE(SystemDefEditor->isVisible());
  TSystemDefinition saved;
  ASSERT_TRUE(ReadDefinition(saved, SourceFileName(definition, false)));
  EXPECT_EQ(saved.Mode, smdLongOnly);
  EXPECT_EQ(saved.BuyStyle, 3);
  EXPECT_EQ(saved.SellStyle, 3);
  EXPECT_EQ(saved.Timeframe, 9);
  EXPECT_EQ(saved.Shares, 250);
  EXPECT_EQ(saved.WorsePrice, 3);
  EXPECT_EQ(saved.BuyCriteria.Count, 0) << "the image holds the rules only";
  EXPECT_EQ(ReadTextFile(SourceFileName(BuyCriteriaNode(definition), false)), buyFile);
  // Opened again it shows the stored rules; Cancel keeps them.
  QuickActions()->Execute(qaEditDefinition);
  Pump();
  ASSERT_TRUE(SystemDefEditor->isVisible());
  EXPECT_EQ(test::Child<QSpinBox>(*SystemDefEditor, "shares")->value(), 250);
  EXPECT_TRUE(test::Child<QRadioButton>(*SystemDefEditor, "tstyle2")->isChecked());
  test::Child<QSpinBox>(*SystemDefEditor, "shares")->setValue(10);
  test::Child<QPushButton>(*SystemDefEditor, "FlatButton2")->click();
  Pump();
  ASSERT_TRUE(ReadDefinition(saved, SourceFileName(definition, false)));
  EXPECT_EQ(saved.Shares, 250);

  // The run over a list of one stock whose closes cross 12 upwards, then 9 downwards.
  const std::uint16_t stock = 0;
  TOHLCData d;
  d.Key = {stock, 9, -1};
  AllocOHLCData(d, true);
  const std::vector<float> closes = {10, 10, 11, 12.5f, 13, 13, 12, 11, 8.5f, 8, 8, 9.5f, 12.5f, 13, 13.25f, 12.75f};
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const float c = closes[i];
    AppendBar(d, TPriceBar{c, c + 0.25f, c - 0.25f, c, 1000, {}, 45000.0 + static_cast<double>(i), 1});
  }
  SaveOHLCData(d);
  ClearOHLCCache();
  TSourceAddress portfolios = ClearedSource();
  portfolios.Scope = ssUser;
  TSourceAddress list = AddChildSource(portfolios, "Crossers", false);
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  stocks->Add(stock);
  stocks->SaveToFile(SourceFileName(list, false));
  ASSERT_NE(Operators.System, nullptr);
  Operators.System->Drop(system, list);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Operators.System->TestThread().Finished() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "waited in vain for the evaluation's end";
    Pump();
  }
  TTransactionHistory log;
  LoadTransactions(log, SourceFileName(TradeLogNode(system), false));
  // Long only at the next close, 3 % worse: in at bar 4 (13), out at bar 9 (8), in at bar 13.
  ASSERT_EQ(log.Count, 3);
  EXPECT_EQ(std::int32_t{log.Items[0].Shares}, 250);
  EXPECT_NEAR(double{log.Items[0].Price}, 13.0 * 1.03, 1e-6);
  EXPECT_EQ(std::int32_t{log.Items[1].Shares}, -250);
  EXPECT_NEAR(double{log.Items[1].Price}, 8.0 * 0.97, 1e-6);
  EXPECT_EQ(std::int32_t{log.Items[2].Shares}, 250);
  TStockPortfolio summary;
  summary.LoadFromFile(SourceFileName(SummaryNode(system), false));
  EXPECT_EQ(std::int32_t{summary.GetPosition(stock).Shares}, 250);
}

// The preferences' "Edit Default Reaction" opens the designer on the default record, and a
// change there is the default of the next alert.
TEST_F(ProgramAnalysis, EditDefaultReactionOpensTheDesignerOnTheDefaultRecord) {
  AlertDesigner->hide();
  OnEditDefaultReaction.Raise();
  Pump();
  ASSERT_TRUE(AlertDesigner->isVisible());
  TSourceAddress shown;
  ASSERT_TRUE(AlertDesigner->DesignerNode(shown));
  EXPECT_TRUE(SameSource(shown, ParentSource(DefaultReactionNode)));
  test::Child<QAbstractButton>(*AlertDesigner, "PopAl")->setChecked(true);
  AlertDesigner->close();
  Pump();
  treaction fresh;
  InitReaction(fresh, true);
  EXPECT_EQ(fresh.Execution.Popup, 1) << "the next alert starts from the edited default";
}

// A condition node of a scan opens the scan condition editor on that condition (the quick
// action "Edit" of the explorer); a change in its boxes is stored into the criteria at once.
TEST_F(ProgramAnalysis, AScanConditionOpensTheScanEditorAndStoresItsChanges) {
  ASSERT_NE(ScanEditor, nullptr);
  TSourceAddress container = TScanOperator::ScanContainer();
  if (SourceChildCount(TScanOperator::ScansRoot()) == 0) {
    AddChildSource(TScanOperator::ScansRoot(), "Scans", false);
    AddChildSource(TScanOperator::ScansRoot(), "Queue", false);
  }
  const TSourceAddress scan = AddChildSource(container, "Climbers", false);
  AddChildSource(scan, "Files", false);
  const TSourceAddress criteria = AddChildSource(scan, "Criteria", false);
  TCriteriaList list;
  ClearCriteria(list);
  list.Conditions[0] = ClearedCondition();
  list.Conditions[0].Operand1 = InitialOperand();
  list.Conditions[0].Operand2 = InitialOperand();
  list.Count = 1;
  SaveCriteria(list, SourceFileName(criteria, false));
  SharedSources.CurrentSource = ChildSource(criteria, 0);
  QuickActions()->Execute(qaScanDesign);
  Pump();
  ASSERT_TRUE(ScanEditor->isVisible()) << "the condition opened the scan editor";
  EXPECT_EQ(ScanEditor->Logic().Caption, "Climbers Criteria");
  EXPECT_TRUE(ScanEditor->Logic().Enabled);
  auto* comparison = test::Child<QComboBox>(*ScanEditor, "condbox2");
  ASSERT_EQ(comparison->currentIndex(), 0);
  QTest::keyClick(comparison, Qt::Key_Down);  // "higher than"
  Pump();
  ASSERT_EQ(comparison->currentIndex(), 1);
  TCriteriaList stored;
  LoadCriteria(stored, SourceFileName(criteria, false));
  EXPECT_EQ(stored.Conditions[0].Comparison, 1);
}

// "Show Statistics" on the main table's list shows the pie of the formula over its stocks; a
// click on the green slice shows the list in the table filtered to the passing stocks, and a
// changed table filter ends the slice selection.
TEST_F(ProgramAnalysis, ThePieStatisticCountsAListAndItsSliceFiltersTheTable) {
  ASSERT_NE(PieWindow, nullptr);
  ASSERT_NE(MainTableWindow, nullptr);
  ASSERT_NE(MainTableWindow->List(), nullptr);
  tslist& table = *MainTableWindow->List();
  const TSourceAddress source = table.Source;
  const int stocks = table.Stocks().Count;
  ASSERT_GT(stocks, 1);
  // A formula that holds for the first half of the list: their last close is 50, the rest 5.
  for (int i = 0; i < stocks; ++i) {
    TPriceBar bar = GetLastBar(*StockDatabase, table.Stocks().Items[i]);
    bar.Close = i < stocks / 2 ? 50.0f : 5.0f;
    std::memcpy(&StockDatabase->LastBar[table.Stocks().Items[i]], &bar, sizeof bar);
  }
  PieWindow->hide();
  auto* condition = test::Child<QLineEdit>(*PieWindow, "condition");
  condition->setText(QStringLiteral("LASTCLOSE > 20"));
  SharedSources.CurrentSource = source;
  QuickActions()->Execute(qaShowStatistics);
  Pump();
  ASSERT_TRUE(PieWindow->isVisible()) << "Show Statistics shows the pie";
  ASSERT_NE(ProgramWindows.Master, nullptr);
  EXPECT_TRUE(ProgramWindows.Master->Actions.at("Action17")->isChecked()) << "the menu's check follows the window";
  TPieStatistic& stat = PieWindow->Statistic();
  EXPECT_TRUE(SameSource(stat.StatisticSource, source));
  EXPECT_EQ(stat.Total, stocks);
  EXPECT_EQ(stat.Passing, stocks / 2);
  ASSERT_EQ(PieWindow->Pie().Slices.size(), 2u);

  PieWindow->Pie().OnSliceClick(PieWindow->ChartWidget().Chart(), TMouseButton::mbLeft, {}, 0, 0, 0);
  Pump();
  EXPECT_EQ(stat.SelectedSlice, 0);
  EXPECT_TRUE(table.Filtered) << "the green slice filters the table";
  EXPECT_EQ(table.Stocks().Count, stat.Passing);
  OnTableFilterChanged.Raise(nullptr);
  EXPECT_EQ(stat.SelectedSlice, -1);

  // A right click on the red slice pops up the source menu of the failing stocks' list.
  PieWindow->Pie().OnSliceClick(PieWindow->ChartWidget().Chart(), TMouseButton::mbRight, {}, 10, 10, 1);
  Pump();
  EXPECT_FALSE(PieWindow->SlicePop().isEmpty()) << "the slice's source menu";
  EXPECT_TRUE(PieWindow->SlicePop().isVisible());
  PieWindow->SlicePop().hide();
}

// A scan written with the condition editor ("the close is higher than 0") and dropped on a list
// of three stocks, two of which have daily quotes: its Results list holds those two.
TEST_F(ProgramAnalysis, AScanWrittenInTheEditorRunsOverAListIntoItsResults) {
  if (SourceChildCount(TScanOperator::ScansRoot()) == 0) {
    AddChildSource(TScanOperator::ScansRoot(), "Scans", false);
    AddChildSource(TScanOperator::ScansRoot(), "Queue", false);
  }
  const TSourceAddress scan = AddChildSource(TScanOperator::ScanContainer(), "Above Zero", false);
  AddChildSource(scan, "Files", false);
  const TSourceAddress criteria = AddChildSource(scan, "Criteria", false);
  TCriteriaList list;
  ClearCriteria(list);
  list.Conditions[0] = ClearedCondition();
  list.Conditions[0].Operand1 = InitialOperand();
  list.Conditions[0].Operand2 = InitialOperand();
  list.Conditions[0].Operand2.SeriesKind = 0;  // a custom number, 0
  list.Conditions[0].Operand2.Number = 0;
  list.Conditions[0].Timeframe = 9;
  list.Conditions[0].Reference = -1;
  list.Count = 1;
  SaveCriteria(list, SourceFileName(criteria, false));
  SharedSources.CurrentSource = ChildSource(criteria, 0);
  QuickActions()->Execute(qaScanDesign);
  Pump();
  ASSERT_TRUE(ScanEditor->isVisible());
  QTest::keyClick(test::Child<QComboBox>(*ScanEditor, "condbox2"), Qt::Key_Down);  // "higher than"
  Pump();

  for (std::uint16_t stock : {0, 2}) {
    TOHLCData d;
    d.Key = {stock, 9, -1};
    AllocOHLCData(d, true);
    for (int i = 0; i < 30; ++i)
      AppendBar(d, TPriceBar{10, 11, 9, 10.5f, 1000, {}, 45000.0 + i, 1});
    SaveOHLCData(d);
  }
  ClearOHLCCache();
  TSourceAddress portfolios = ClearedSource();
  portfolios.Scope = ssUser;
  const TSourceAddress source = AddChildSource(portfolios, "Three", false);
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  for (std::uint16_t s : {0, 1, 2}) stocks->Add(s);
  stocks->SaveToFile(SourceFileName(source, false));

  ASSERT_NE(Operators.Scan, nullptr);
  Operators.Scan->Drop(scan, source);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Operators.Scan->Running() || SourceChildCount(ChildSource(scan, 0)) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "waited in vain for the scan's end";
    Pump();
  }
  Pump();
  const TSourceAddress results = ChildSource(ChildSource(ChildSource(scan, 0), 0), 0);
  auto found = std::make_unique<TFixedWordList>();
  ASSERT_TRUE(found->LoadFromFile(SourceFileName(results, false)));
  std::vector<std::uint16_t> got(found->Items, found->Items + found->Count);
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0, 2}));
}

}  // namespace
}  // namespace quorin
