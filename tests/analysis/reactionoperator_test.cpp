/*
 * Runs the alert operator against a fake clock, a hand-driven scheduler and an alerts tree on
 * disk. An event is a node with a stock list, a reaction and a formula or criteria; an arriving
 * quote or chart data that meets it puts an execution in a global queue, and the next scheduler
 * step carries that out by logging, opening views, playing a sound or popping up. Further tests
 * cover the record and log line formats, decay, the minute tick, disarming during edits and the
 * installing of new alerts. Tests prepare the tree and clock before the first call of Op(),
 * because creating the operator already acts on them.
 */
#include "analysis/_reactionoperator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/quotes.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "tests/analysis/scanoperator_fixture.h"

namespace quorin {
namespace {

// Notes the path instead of playing it, so a test can compare what would have been heard.
class TRecordingPlayer : public TSoundPlayer {
 public:
  void PlayAsync(const std::string& path) override { Played.push_back(path); }
  std::vector<std::string> Played;
};

constexpr double kDay = 45300;  // a date; the fake clock's local zone is UTC

// A time is a day number plus a fraction of the day: At(10, 0, 15) is 45300 + 36015 / 86400, about
// 45300.41684.
double At(int hour, int minute, int second = 0) { return kDay + (hour * 3600 + minute * 60 + second) / 86400.0; }

// The alerts root with its three lists, stocks 0..2 with daily data, a clock at 10:00:15.
class ReactionTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    for (const char* c : {"Price Events", "Chart Events", "Event Log"}) AddChildSource(AlertsRoot, c, false);
    for (std::uint16_t s = 0; s < 3; ++s) WriteCloses(s, {20, 20});
    // Off by default, so that the minute tick asks for no snapshots except in the tests that
    // switch it on.
    AlertAutoRefresh = false;
    // A shown source is kept as one text of node, mode, options and stock reference, such as
    // "LOC10004 1 1 <SD>1,9,-1</SD>".
    OnShowSource.Bind(this, [this](const TSourceAddress& a, std::uint8_t mode, std::uint8_t options, const TStockDataRef& r) {
      shown.push_back(SourceToText(a) + " " + std::to_string(mode) + " " + std::to_string(options) + " " +
                      StockDataRefToText(r));
    });
  }
  void TearDown() override {
    // The operator goes first, while the base fixture is still set up. The execution queue is
    // global, and a top of -1 empties it for the next test.
    op_.reset();
    ExecutionTop = -1;
    OperatorRootTest::TearDown();
  }
  // Creates the operator on first use, so a test can still write events, set the clock or fill the
  // log before start-up work runs. A bare Op() call in a test does just that. The hooks record
  // their calls instead of opening windows.
  TReactionOperator& Op() {
    if (!op_) {
      TReactionWindowHooks windows;
      windows.SetCloseCallback = [this](std::function<void(const TSourceAddress&, bool)> f) { closeCallback = f; };
      windows.ShowDesigner = [this](const TReactionDesignerState& s, TDesignerChange change) {
        designer = s;
        designerChange = change;
      };
      windows.EditCondition = [this](const TSourceAddress& a) {
        edited.push_back(SourceToText(a));
        return true;
      };
      TReactionEventHooks events;
      events.SourceVisited = [this](const TSourceAddress& a, const std::string& c) { visited.push_back(SourceToText(a) + " " + c); };
      events.ShowStatusWindow = [this] { ++statusShown; };
      events.DownloadRequest = [this](const TStockDataRef& r, std::uint8_t flags, const TSourceAddress& s) {
        downloads.push_back(StockDataRefToText(r) + " " + std::to_string(flags) + " " + SourceToText(s));
      };
      op_ = std::make_unique<TReactionOperator>(windows, events);
    }
    return *op_;
  }
  // An armed event of the list (0 price, 1 chart) over the stocks.
  TSourceAddress Event(const std::string& name, std::uint8_t list, std::uint16_t timeframe,
                       const std::vector<std::uint16_t>& stocks, std::uint8_t actions = 1, int decay = 0) {
    treaction r;
    // The activation time is taken from the clock at this point, so a test of decay must set the
    // clock before it creates the event.
    InitReaction(r, true);
    r.Execution.Actions = actions;
    // The source a firing opens; it reads LOC10004 in the recorded texts.
    r.Execution.Source = test::UserNode({0, 4});
    r.Decay = decay;
    TSourceAddress a;
    CreateReactionNode(timeframe, name, r, list, false, a);
    // Child 0 of an event holds its stocks, child 1 its reaction and child 2 the formula or
    // criteria. Without a child 2 written by the test, a chart event fires on data alone.
    SaveStocks(ChildSource(a, 0), stocks);
    return a;
  }
  static TIntradayBuffer Quote(float last) {
    TIntradayBuffer b;
    ClearBuffer(b);
    b.Quote.Last = last;
    b.Quote.Traded = 1;
    b.Quote.Valid = 1;
    return b;
  }
  int Events(int list) { return SourceChildCount(ChildSource(AlertsRoot, list)); }
  TStringList LogLines() { return LoadLines(SourceFileName(TReactionOperator::EventLogNode(), false)); }

  // The order of these members matters: the fake clock is in force before an operator can exist,
  // and it outlives the operator on destruction.
  TFakeClock clock_{At(10, 0, 15)};
  TScopedClock scopedClock_{clock_};
  std::unique_ptr<TReactionOperator> op_;
  std::vector<std::string> shown, visited, edited, downloads;
  int statusShown = 0;
  std::function<void(const TSourceAddress&, bool)> closeCallback;
  TReactionDesignerState designer;
  TDesignerChange designerChange;
};

TEST(ReactionRecord, ImageLayoutAndRoundTrip) {
  treaction r;
  r.Active = 1;
  r.Execution.Name = "not stored";
  r.Execution.Ref = {7, 9, -1};
  r.Execution.Source.Depth = 1;
  r.Execution.Source.Path[1] = 4;
  r.Execution.Time = 45000.5;
  r.Execution.Actions = 3;
  r.Execution.Reserved[0] = 9;
  r.Execution.Sound = 1;
  r.ActivationTime = 0.25;
  r.Decay = 30;
  const TReactionImage image = ReactionToImage(r);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&image);
  // The name is not part of the stored image; its slot is written as zeros and reads back as an
  // empty name.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(bytes[i], 0) << i;  // the name slot
  // Reserved bytes must survive the round trip, so that rewriting a record does not lose them.
  EXPECT_EQ(bytes[34], 9);
  const treaction back = ImageToReaction(image);
  EXPECT_EQ(back.Execution.Name, "");
  EXPECT_EQ(back.Execution.Ref, r.Execution.Ref);
  EXPECT_EQ(back.Execution.Actions, 3);
  EXPECT_EQ(back.Execution.Reserved[0], 9);
  EXPECT_EQ(back.Decay, 30);
  EXPECT_EQ(back.ActivationTime, 0.25);
}

TEST(ExecutionText, LineRoundTripAndMalformedLines) {
  texecutioninfo e;
  // The semicolon separates the fields of a line, so one inside a name is written as a comma and
  // stays a comma when read back.
  e.Name = "AAA (List); x";
  e.Ref = {3, 9, -1};
  e.Source.Depth = 1;
  e.Source.Path[1] = 2;
  e.Time = 45000.25;
  const std::string line = ExecutionToText(e);
  EXPECT_EQ(line, "<EXI>AAA (List), x;<SD>3,9,-1</SD>;LOC10002;+45000.25E</EXI>");
  texecutioninfo back;
  // Filled beforehand to show that parsing clears what the line does not carry, rather than
  // leaving old values.
  back.Actions = 3;
  back.Sound = back.Popup = 1;
  // Text before and after the tags is ignored.
  ASSERT_TRUE(TextToExecution("junk" + line + "tail", back));
  EXPECT_EQ(back.Name, "AAA (List), x");
  EXPECT_EQ(back.Ref, e.Ref);
  EXPECT_EQ(back.Time, 45000.25);
  EXPECT_EQ(back.Actions, 0);
  EXPECT_EQ(back.Sound, 0);

  struct Case {
    const char* text;
    bool ok;
    double time;
  };
  // The time stands between "+" and "E", so "+-1.5E" is -1.5 and "+2e3E" is 2000. A rejected line
  // must leave the record as it was, which the preset time of 7 shows.
  for (const Case& c : std::vector<Case>{{"<EXI>n;<SD>1,9</SD>;LOC100;+-1.5E</EXI>", true, -1.5},
                                         {"<EXI>n;<SD>1,9</SD>;LOC100;+2e3E</EXI>", true, 2000},
                                         {"<EXI>n;<SD>1,9</SD>;LOC100</EXI>", false, 7},
                                         {"<EXI>n;<SD>1,9</SD>;LOC100;+1E;x</EXI>", false, 7},
                                         {"<EXI>n;<SD>1,9</SD>;LOC100;+xE</EXI>", false, 7},
                                         {"<EXI>n;<SD>a,9</SD>;LOC100;+1E</EXI>", false, 7},
                                         {"n;<SD>1,9</SD>;LOC100;+1E", false, 7}}) {
    SCOPED_TRACE(c.text);
    texecutioninfo r;
    r.Time = 7;
    EXPECT_EQ(TextToExecution(c.text, r), c.ok);
    EXPECT_EQ(r.Time, c.time);
  }
}

TEST_F(ReactionTest, NewReactionsStartFromTheDefaultRecord) {
  treaction defaults;
  defaults.Execution.Actions = 2;
  defaults.Execution.Popup = 1;
  defaults.Decay = 12;
  // The defaults are stored at the parent of DefaultReactionNode, as that of an ordinary reaction
  // is stored at its event.
  WriteReaction(ParentSource(DefaultReactionNode), defaults);
  treaction r;
  InitReaction(r, true);
  EXPECT_EQ(r.Active, 1);
  EXPECT_EQ(r.Execution.Actions, 2);
  EXPECT_EQ(r.Decay, 12);
  // Only the time of day is kept, without the date: 36015 / 86400, about 0.41684.
  EXPECT_NEAR(r.ActivationTime, (10 * 3600 + 15) / 86400.0, 1e-9);
  treaction plain;
  // With false the stored defaults are not taken over: Actions is 0 although the default record
  // holds 2.
  InitReaction(plain, false);
  EXPECT_EQ(plain.Execution.Actions, 0);
}

TEST_F(ReactionTest, PriceEventFiresOncePerStockAndDisappearsAfterTheLast) {
  const TSourceAddress ev = Event("Three", 0, 9, {0, 1, 2});
  SaveLines(SourceFileName(ChildSource(ev, 2), false), {"Trade > 15"});
  EXPECT_EQ(SourceCaption(ChildSource(ev, 1)), "Reaction");
  Op().QuoteArrived(1, Quote(10));  // formula false
  EXPECT_EQ(ExecutionTop, -1);
  Op().QuoteArrived(5, Quote(20));  // not in the event
  EXPECT_EQ(ExecutionTop, -1);
  // A firing takes its stock out of the event, so three stocks give three firings. The quote only
  // queues the execution, with ExecutionTop as the index of the last entry; the scheduler step
  // carries it out and brings the top back to -1.
  for (std::uint16_t s : {1, 0, 2}) {
    SCOPED_TRACE(s);
    Op().QuoteArrived(s, Quote(20));
    EXPECT_EQ(ExecutionTop, 0);
    EXPECT_TRUE(Op().ExecutionsWaiting());
    scheduler_.Advance(1);
    EXPECT_EQ(ExecutionTop, -1);
  }
  EXPECT_EQ(Events(0), 0);
  ASSERT_FALSE(deleted.empty());
  EXPECT_EQ(deleted.back(), SourceToText(ev));  // with its subtree
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "LOC10004 1 1 <SD>1,9,-1</SD>");
  const TStringList log = LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "<EXI>Three;<SD>1,9,-1</SD>;LOC10004;+" + FloatToText(At(10, 0, 15)) + "E</EXI>");
  // The status names the event and the stock that fired last.
  EXPECT_EQ(StatusText.Get(), "Three (S2)");
  std::string caption;
  bool flag = false;
  Op().GetChildCaption(TReactionOperator::EventLogNode(), 0, caption, flag);
  // Day 45300 is 2024-01-09, and the caption is built from the logged line, not from the current
  // clock.
  EXPECT_EQ(caption, "2024-01-09 10:00:15 : Three");
}

TEST_F(ReactionTest, ChartEventFiresOnlyForDataOfItsTimeframe) {
  const TSourceAddress ev = Event("Five", 1, 1, {0, 1});
  WriteCloses(0, {20, 20}, 1);
  // The second field of the reference is the timeframe; the event watches 1, so data of timeframe
  // 9 passes it by.
  Op().DataArrived({0, 9, -1});
  EXPECT_EQ(ExecutionTop, -1);
  Op().DataArrived({0, 1, -1});
  EXPECT_EQ(ExecutionTop, 0);
  // The stock leaves the list when the event fires, before the execution is carried out, so more
  // data cannot queue it twice.
  EXPECT_EQ(LoadStocks(ChildSource(ev, 0)), (std::vector<std::uint16_t>{1}));
  scheduler_.Advance(1);
  EXPECT_EQ(shown.size(), 1u);
  Op().DataArrived({1, 1, -1});  // no 5-minute file: the criteria's pre-check holds for an empty list
  scheduler_.Advance(1);
  // Stock 1 fires and is logged, but nothing opens because it has no data to show; the status line
  // says so instead.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(StatusText.Get(), "No " + TimeframeText(1, 1) + " data for S1");
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(Events(1), 0);
}

TEST_F(ReactionTest, ChartEventCriteriaDecide) {
  const TSourceAddress ev = Event("Crit", 1, 9, {0, 1});
  SaveConditions(ChildSource(ev, 2), {CloseAbove(15)});
  // The last close decides: 20 followed by 10 fails the limit of 15, while stock 0 still closes at
  // 20.
  WriteCloses(1, {20, 10});
  Op().DataArrived({1, 9, -1});
  EXPECT_EQ(ExecutionTop, -1);
  Op().DataArrived({0, 9, -1});
  EXPECT_EQ(ExecutionTop, 0);
}

TEST_F(ReactionTest, ActionsNoneStillLogsAndPopsUp) {
  TRecordingPlayer player;
  TScopedSoundPlayer scopedPlayer(player);
  const std::string wav = Paths.Data + "ding.wav";
  // The file only has to exist; the recording player never reads its contents.
  WriteTextFile(wav, "RIFF");
  const TSourceAddress ev = Event("Quiet", 1, 9, {0, 1}, 0);
  treaction r;
  ASSERT_TRUE(ReadReaction(ev, r));
  r.Execution.Popup = 1;
  r.Execution.Sound = 1;
  WriteReaction(ev, r);
  AlertSoundFile = wav;
  Op().DataArrived({0, 9, -1});
  scheduler_.Advance(1);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(player.Played, (std::vector<std::string>{wav}));
  ASSERT_EQ(visited.size(), 1u);
  // The popup leads to the log line just written, child 0 of the event log, under the event's
  // name.
  EXPECT_EQ(visited[0], SourceToText(ChildSource(TReactionOperator::EventLogNode(), 0)) + " Quiet");
  EXPECT_EQ(statusShown, 1);
  AlertSoundFile = Paths.Data + "missing.wav";
  Op().DataArrived({1, 9, -1});
  scheduler_.Advance(1);
  EXPECT_EQ(player.Played.size(), 1u);  // a missing sound file plays nothing
}

TEST_F(ReactionTest, DecayDeletesTheEventAtTheFirstEvaluationAfterItsTime) {
  clock_.SetUtc(At(10, 0));
  Event("Decays", 0, 9, {0}, 1, 30);
  // A formula that the quote of 1 cannot meet, so the event can only vanish through its decay and
  // not by firing.
  SaveLines(SourceFileName(ChildSource(ChildSource(ChildSource(AlertsRoot, 0), 0), 2), false), {"Trade > 1000"});
  Op();
  // 29 / 1440 is about 0.0201 days, below the limit of 0.0208, so the tick leaves the event. At
  // 10:30 it is about 0.02083 and the limit is passed.
  clock_.SetUtc(At(10, 29));
  scheduler_.Advance(1);  // the minute tick
  EXPECT_EQ(Events(0), 1);
  clock_.SetUtc(At(10, 30));  // 30 minutes are 208 ten-thousandths of a day, a little under
  Op().QuoteArrived(0, Quote(1));
  EXPECT_EQ(Events(0), 0);
  EXPECT_EQ(ExecutionTop, -1);
}

TEST(AlertMinuteTest, NextTickWaitsForTheNextWholeMinuteOnce) {
  struct Case {
    long long at;  // milliseconds into the day
    int wait;
  };
  // The wait is what is left of the minute, 45000 at 15 seconds past. If the timer came slightly
  // early, that rest is skipped and a whole minute added: 10 ms left gives 60010, or the same
  // minute would tick twice. A rest of 1001 is still waited for.
  const std::vector<Case> cases = {
      {10 * 3600000LL, 60000},              // on the minute
      {10 * 3600000LL + 15000, 45000},      // 10:00:15
      {10 * 3600000LL + 59500, 60500},      // half a second early: the minute after
      {10 * 3600000LL + 59990, 60010},      // a coarse timer 10 ms early
      {10 * 3600000LL + 58999, 1001},       // just over a second before
      {10 * 3600000LL + 10, 59990},         // a little late
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(MillisecondsToNextAlertMinute(c.at), c.wait);
  }
}

TEST_F(ReactionTest, EarlyMinuteTickDoesNotTickAgainWithinTheSecond) {
  AlertAutoRefresh = true;
  const TSourceAddress price = Event("Always", 0, 9, {0, 2});
  SaveLines(SourceFileName(ChildSource(price, 2), false), {"1"});
  std::vector<std::vector<std::uint16_t>> snapshots;
  OnFetchSnapshot.Bind(this, [&](const TWordList& l) { snapshots.push_back(l.Items); });
  Op();
  // Clock and scheduler are moved separately, so the clock is set before the step that runs a
  // tick.
  clock_.SetUtc(At(10, 0, 59) + 0.99 / 86400.0);  // the first tick comes 10 ms before 10:01
  scheduler_.Advance(1);
  ASSERT_EQ(snapshots.size(), 1u);
  clock_.SetUtc(At(10, 1, 0) + 0.99 / 86400.0);
  scheduler_.Advance(1000);
  EXPECT_EQ(snapshots.size(), 1u) << "ticked twice around one whole minute";
  clock_.SetUtc(At(10, 2));
  // The first tick set a wait of 60010 ms; the 1000 already advanced and these 59010 land exactly
  // on it.
  scheduler_.Advance(59010);
  EXPECT_EQ(snapshots.size(), 2u);
  AlertAutoRefresh = false;
}

TEST_F(ReactionTest, MinuteTickComesOnTheWholeMinuteAndNeverFires) {
  AlertAutoRefresh = true;
  const TSourceAddress price = Event("Always", 0, 9, {0, 2});
  // The formula is true for any stock, so a tick that evaluated it to fire would queue an
  // execution and remove the stocks.
  SaveLines(SourceFileName(ChildSource(price, 2), false), {"1"});
  const TSourceAddress chart = Event("Watch", 1, 9, {1});
  // The criteria use timeframe 6 while the event watches 9, so the tick has to request data of the
  // criteria's own timeframe.
  SaveConditions(ChildSource(chart, 2), {CloseAbove(15, 6)});
  std::vector<std::vector<std::uint16_t>> snapshots;
  OnFetchSnapshot.Bind(this, [&](const TWordList& l) { snapshots.push_back(l.Items); });
  Op();
  scheduler_.Advance(1);
  ASSERT_EQ(snapshots.size(), 1u);
  // The snapshot asks for the stocks of the price event alone; the chart event's stock goes
  // through the download request.
  EXPECT_EQ(snapshots[0], (std::vector<std::uint16_t>{0, 2}));
  EXPECT_EQ(downloads, (std::vector<std::string>{"<SD>1,6,-1</SD> 2 LOC10004"}));
  EXPECT_EQ(ExecutionTop, -1);
  // The first tick ran at 10:00:15, which leaves 45000 ms. This step stops one short of it, and
  // the next step of 1 ms reaches the minute.
  scheduler_.Advance(44999);  // 45 s to the whole minute
  EXPECT_EQ(snapshots.size(), 1u);
  clock_.SetUtc(At(10, 1));
  scheduler_.Advance(1);
  EXPECT_EQ(snapshots.size(), 2u);
  scheduler_.Advance(59999);
  EXPECT_EQ(snapshots.size(), 2u);
  scheduler_.Advance(1);
  EXPECT_EQ(snapshots.size(), 3u);
  EXPECT_EQ(Events(0), 1);
  EXPECT_FALSE(Op().ExecutionsWaiting());
  AlertAutoRefresh = false;
  clock_.SetUtc(At(10, 2));
  // The setting is read at the tick, so switching it off stops the snapshots of an operator that
  // already runs.
  scheduler_.Advance(60000);
  EXPECT_EQ(snapshots.size(), 3u);
}

TEST_F(ReactionTest, EditingTheReactionDisarmsUntilTheDesignerCloses) {
  const TSourceAddress ev = Event("Edited", 1, 9, {0, 1}, 1, 20);
  Op();
  ASSERT_TRUE(closeCallback);
  clock_.SetUtc(At(10, 5, 15));
  Op().ShowSource(ChildSource(ev, 1), 1);
  EXPECT_EQ(designer.Caption, "Reaction to Edited");
  EXPECT_TRUE(designer.OpenChart);
  EXPECT_FALSE(designer.OpenTable);
  // Five of the 20 minutes have passed since the event was created, so the designer shows the 15
  // that remain.
  EXPECT_EQ(designer.Decay, 15);
  ASSERT_TRUE(designerChange);
  Op().DataArrived({0, 9, -1});
  EXPECT_EQ(ExecutionTop, -1);  // disarmed
  TReactionDesignerState edited = designer;
  edited.OpenTable = true;
  edited.Decay = 0;
  // Saving a change must not arm the event; otherwise a half-edited reaction could fire. Only the
  // close callback arms it.
  designerChange(&edited, edited);
  Op().DataArrived({0, 9, -1});
  EXPECT_EQ(ExecutionTop, -1);  // still disarmed while the designer is open
  closeCallback(ev, true);
  Op().DataArrived({0, 9, -1});
  EXPECT_EQ(ExecutionTop, 0);
  // The queued actions come from the edited record: 1 for the chart plus 2 for the table.
  EXPECT_EQ(ExecutionQueue[0].Actions, 3);
}

TEST_F(ReactionTest, ShowingAPriceEventEditsItsFormulaDisarmed) {
  const TSourceAddress ev = Event("Formula", 0, 9, {0});
  Op().ShowSource(ev, 1);
  Op().ShowSource(ev, 2);  // only mode bit 1 acts
  EXPECT_EQ(edited, (std::vector<std::string>{SourceToText(ev)}));
  treaction r;
  ASSERT_TRUE(ReadReaction(ev, r));
  // Showing the event for editing also disarms it, and here nothing has armed it again.
  EXPECT_EQ(r.Active, 0);
}

TEST_F(ReactionTest, MoreThanElevenExecutionsAreAllCarriedOut) {
  std::vector<std::uint16_t> stocks;
  for (std::uint16_t s = 0; s < 3; ++s) stocks.push_back(s);
  // Five events over three stocks make 15 firings before the scheduler runs. With actions 0 they
  // only write log lines, which makes the count easy to check.
  for (int k = 0; k < 5; ++k) Event("E" + std::to_string(k), 1, 9, stocks, 0);
  for (std::uint16_t s = 0; s < 3; ++s) Op().DataArrived({s, 9, -1});  // 15 firings
  scheduler_.Advance(1);
  EXPECT_EQ(LogLines().size(), 15u);
  EXPECT_EQ(ExecutionTop, -1);
}

TEST_F(ReactionTest, InstallPriceAlertForTheSelection) {
  SharedSources.CurrentSource = AddChildSource(test::UserNode({0}), "Tech", false);
  // The order of selection counts: stock 2 comes first, so it names the event "S2 (Tech)", and the
  // stored list keeps 2 before 1.
  SharedSources.Selection.Add(2);
  SharedSources.Selection.Add(1);
  Op().Start(SharedSources.CurrentSource);
  ASSERT_EQ(Events(0), 1);
  const TSourceAddress ev = ChildSource(ChildSource(AlertsRoot, 0), 0);
  EXPECT_EQ(SourceCaption(ev), "S2 (Tech)");
  EXPECT_EQ(LoadStocks(ChildSource(ev, 0)), (std::vector<std::uint16_t>{2, 1}));
  EXPECT_EQ(edited, (std::vector<std::string>{SourceToText(ev)}));
  Op().Start(SharedSources.CurrentSource);  // the same name is reused
  EXPECT_EQ(Events(0), 1);
}

TEST_F(ReactionTest, GotoLoggedExecutionOpensTheLoggedSourceAndStock) {
  const TSourceAddress log = TReactionOperator::EventLogNode();
  SaveLines(SourceFileName(log, false), {"bad line", "<EXI>X;<SD>2,9,-1</SD>;LOC10003;+1E</EXI>"});
  // Child n of the log stands for its line n. The stock and source come from that line, not from
  // the reference passed in, while mode 2 and options 1 are handed on.
  Op().GotoLoggedExecution(ChildSource(log, 1), 2, {9, 9, -1}, 1);
  Op().GotoLoggedExecution(ChildSource(log, 0), 2, {9, 9, -1}, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"LOC10003 2 1 <SD>2,9,-1</SD>"}));
}

TEST_F(ReactionTest, EventLogIsCutToItsLastTwentyLinesAtStart) {
  TStringList lines;
  // Lines L0 to L24 are written before the operator exists; keeping the last 20 leaves L5 as the
  // first.
  for (int i = 0; i < 25; ++i) lines.push_back("<EXI>L" + std::to_string(i) + ";<SD>0,9</SD>;LOC100;+1E</EXI>");
  SaveLines(SourceFileName(TReactionOperator::EventLogNode(), false), lines);
  Op();
  const TStringList kept = LogLines();
  ASSERT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept.front(), lines[5]);
}

}  // namespace
}  // namespace quorin
