/*
 * Watches alert events kept as files in the source tree and carries out their reactions. An
 * arriving quote or new bars run through the matching event list; an event that holds for the
 * stock queues an execution and drops that stock. A one-shot timer then empties the queue in a
 * batch: status text, chart or table, sound, log line, popup. Stocks, record and criteria are read
 * again from disk at each evaluation, so an edit counts from the next one. A separate minute tick
 * removes decayed events and asks for fresh data. Opening an event in an editor disarms it, and
 * the close callback or the designer's final save can arm it again.
 */
#include "analysis/_reactionoperator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

#include "analysis/_conditionals.h"
#include "components/bzstreams.h"
#include "market_data/SourceProvider.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "platform/clock.h"
#include "platform/sound.h"

namespace quorin {

namespace {

constexpr std::uint8_t kRootExplorer = 255;
constexpr std::uint8_t kPriceEventKind = 15;
constexpr std::uint8_t kReactionKind = 19;
constexpr std::uint8_t kEventLogKind = 41;
// These two are child indices under AlertsRoot and also the list argument of CreateReactionNode;
// EvaluateReactions tells formula events from criteria events by comparing the index with
// kChartEvents.
constexpr int kPriceEvents = 0;
constexpr int kChartEvents = 1;
// Applied in the constructor only; RunExecutions uses the index AddFileLine returns as the log
// entry's child index.
constexpr int kEventLogLines = 20;
// A stock index no event holds: the minute tick evaluates only the decay.
constexpr std::uint16_t kNoEventStock = 65533;
// The position is the child index: EvaluateEvent loads stocks from child 0 and criteria from child
// 2, and ShowReaction takes the parent of child 1. Reordering the names would caption the wrong
// files.
const char* const kEventChildren[3] = {"Stocks", "Reaction", "Criteria"};

// Depth is the index of the last Path entry in use, so a root node has depth 0 with its number in
// Path[0].
TSourceAddress MakeAlertsRoot() {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Depth = 0;
  a.Path[0] = 3;
  return a;
}

// Path 3/0/255/1 is the "Reaction" child of event slot 255 among the price events. The default
// record itself belongs to the parent, 3/0/255, which is where InitReaction reads it.
TSourceAddress MakeDefaultReactionNode() {
  TSourceAddress a = MakeAlertsRoot();
  a.Depth = 3;
  a.Path[1] = 0;
  a.Path[2] = 255;
  a.Path[3] = 1;
  return a;
}

std::string SymbolOf(int stock) { return StockDatabase ? StockSymbol(*StockDatabase, stock) : std::string(); }

std::unique_ptr<TFixedWordList> NewList() {
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  return list;
}

// Whole seconds of the local time, 0..59.
std::string TwoDigits(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The program's date (yyyy-mm-dd) and a 24-hour time.
std::string DateTimeText(double t) {
  // Works in whole milliseconds and then borrows a day for times before day 0: -1 ms divides to
  // day 0 with remainder -1, which becomes day -1 at 23:59:59. Fractions of a second are cut, not
  // rounded.
  const long long ms = DateTimeToMilliseconds(t);
  long long day = ms / MillisecondsPerDay;
  long long inDay = ms % MillisecondsPerDay;
  if (inDay < 0) {
    inDay += MillisecondsPerDay;
    --day;
  }
  const long long s = inDay / 1000;
  return DateToText(static_cast<double>(day)) + " " + TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" +
         TwoDigits(s % 60);
}

}  // namespace

TSourceAddress AlertsRoot = MakeAlertsRoot();
TSourceAddress DefaultReactionNode = MakeDefaultReactionNode();
std::array<texecutioninfo, ExecutionSlots> ExecutionQueue;
// Index of the last filled slot, not a count: -1 is an empty queue and 10 a full one.
int ExecutionTop = -1;

double CurrentTimeOfDay() {
  const long long ms = DateTimeToMilliseconds(Clock().NowLocal());
  // The second modulo keeps the result in 0 to below one day even for a negative time. Noon gives
  // 43,200,000 of 86,400,000 ms, so 0.5.
  const long long inDay = ((ms % MillisecondsPerDay) + MillisecondsPerDay) % MillisecondsPerDay;
  return static_cast<double>(inDay) / static_cast<double>(MillisecondsPerDay);
}

// ---- records ----

TReactionImage ReactionToImage(const treaction& r) {
  TReactionImage image{};  // every byte set: the name slot stays zero on disk
  image.Active = r.Active;
  image.Execution.Ref = r.Execution.Ref;
  image.Execution.Source = r.Execution.Source;
  image.Execution.Time = r.Execution.Time;
  image.Execution.Actions = r.Execution.Actions;
  std::memcpy(image.Execution.Reserved, r.Execution.Reserved, sizeof image.Execution.Reserved);
  image.Execution.Sound = r.Execution.Sound;
  image.Execution.Popup = r.Execution.Popup;
  image.ActivationTime = r.ActivationTime;
  image.Decay = r.Decay;
  return image;
}

// The image's name slot is ignored and Name stays empty; EvaluateEvent fills it from the event's
// caption when the alert fires.
treaction ImageToReaction(const TReactionImage& image) {
  treaction r;
  r.Active = image.Active;
  r.Execution.Ref = image.Execution.Ref;
  r.Execution.Source = image.Execution.Source;
  r.Execution.Time = image.Execution.Time;
  r.Execution.Actions = image.Execution.Actions;
  std::memcpy(r.Execution.Reserved, image.Execution.Reserved, sizeof r.Execution.Reserved);
  r.Execution.Sound = image.Execution.Sound;
  r.Execution.Popup = image.Execution.Popup;
  r.ActivationTime = image.ActivationTime;
  r.Decay = image.Decay;
  return r;
}

bool ReadReaction(const TSourceAddress& event, treaction& r) {
  const std::string file = SourceFileName(event, false);
  if (!FileExists(file)) return false;
  TReactionImage image{};
  if (!ReadCompressedRecord(file, &image, sizeof image).Whole(sizeof image)) return false;
  // Assigned only once the whole image has been read. InitReaction depends on this: it ignores the
  // result and keeps the caller's fields when there are no stored defaults.
  r = ImageToReaction(image);
  return true;
}

void WriteReaction(const TSourceAddress& event, const treaction& r) {
  const TReactionImage image = ReactionToImage(r);
  const std::string file = SourceFileName(event, false);
  ForceDirectories(Paths.Dynamic);
  WriteCompressedRecord(file, &image, sizeof image);
}

// ---- the event log line ----

std::string ExecutionToText(const texecutioninfo& e) {
  // A ";" in the caption would split the line into more than four parts, and the logged
  // execution could never be read back.
  std::string name = e.Name;
  std::replace(name.begin(), name.end(), ';', ',');
  return "<EXI>" + name + ";" + StockDataRefToText(e.Ref) + ";" + SourceToText(e.Source) + ";+" + FloatToText(e.Time) +
         "E</EXI>";
}

bool TextToExecution(std::string_view text, texecutioninfo& e) {
  e.Actions = 0;
  // Reserved starts at offset 33 of the image, so elements 1 and 2 form the word at offset 34;
  // elements 0 and 3 keep their values.
  e.Reserved[1] = 0;
  e.Reserved[2] = 0;
  e.Sound = 0;
  e.Popup = 0;
  const std::size_t open = text.find("<EXI>");
  if (open == std::string_view::npos) return false;
  const std::size_t from = open + 5;
  const std::size_t close = text.find("</EXI>", from);
  if (close == std::string_view::npos) return false;
  const TStringList parts = SplitString(text.substr(from, close - from), ";");
  if (parts.size() != 4) return false;
  const std::string& t = parts[3];
  const std::size_t plus = t.find('+');
  // The last E is the terminator, because the number may carry an exponent of its own: in
  // "+1.5E-5E" the text between the first plus and the last E is 1.5E-5.
  const std::size_t exp = t.rfind('E');
  if (plus == std::string::npos || exp == std::string::npos || exp < plus) return false;
  double time = 0;
  if (!TryStrToFloat(t.substr(plus + 1, exp - plus - 1), time)) return false;
  try {
    // Both conversions go into locals before the record is touched; if the second one throws,
    // Name, Ref, Source and Time are all still the old ones.
    const TStockDataRef ref = TextToStockDataRef(parts[1]);
    const TSourceAddress source = TextToSource(parts[2]);
    e.Name = parts[0];
    e.Ref = ref;
    e.Source = source;
    e.Time = time;
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

// ---- routines used elsewhere ----

void InitReaction(treaction& reaction, bool loadDefaults) {
  // The result is ignored on purpose: without a readable default record the fields the caller
  // passed in remain, and only the two below are set.
  if (loadDefaults) ReadReaction(ParentSource(DefaultReactionNode), reaction);
  reaction.Active = 1;
  reaction.ActivationTime = CurrentTimeOfDay();
}

void CreateReactionNode(std::uint16_t timeframe, const std::string& name, treaction reaction, std::uint8_t list,
                        bool addNew, TSourceAddress& address) {
  const TSourceAddress parent = ChildSource(AlertsRoot, list);
  // A negative index means "add a node". With addNew the search is skipped, so a second event of
  // the same name can exist; without it the existing node is reused and its record overwritten
  // below.
  const int found = addNew ? -1 : FindChildSource(parent, name);
  address = found >= 0 ? ChildSource(parent, found) : AddChildSource(parent, name, true);
  // The reaction was passed by value, so the timeframe goes into the stored record and not into
  // the caller's copy. EvaluateEvent later compares it with the timeframe of arriving bars.
  reaction.Execution.Ref.Timeframe = timeframe;
  WriteReaction(address, reaction);
  for (int k = 0; k < 3; ++k) SetSourceCaption(ChildSource(address, k), kEventChildren[k], true);
}

// Also handed to the editors as their close callback. ActivationTime is left alone, so arming does
// not restart the decay: an event whose time ran out while it was disarmed is deleted at its next
// evaluation.
void SetReactionActive(const TSourceAddress& address, bool active) {
  treaction r;
  if (!ReadReaction(address, r)) return;  // no alert: nothing to arm
  r.Active = active ? 1 : 0;
  WriteReaction(address, r);
}

// ---- the operator ----

TSourceAddress TReactionOperator::EventLogNode() { return ChildSource(AlertsRoot, 2); }

TReactionOperator::TReactionOperator(TReactionWindowHooks windows, TReactionEventHooks events)
    : Windows(std::move(windows)), Events(std::move(events)) {
  ExecutionTop = -1;
  AlertsRoot = MakeAlertsRoot();
  DefaultReactionNode = MakeDefaultReactionNode();
  // The first tick is armed with a delay of 1 instead of a whole minute; from then on
  // ArmMinuteTimer sets the pace.
  minuteTimer_.Start(1, [this] { AlertMinuteTick(); });
  if (Windows.SetCloseCallback) Windows.SetCloseCallback(SetReactionActive);
  KeepLastFileLines(SourceFileName(EventLogNode(), false), kEventLogLines);
}

TReactionOperator::~TReactionOperator() {
  // Both timers' callbacks capture this, so they are stopped before anything else is torn down.
  executionTimer_.Stop();
  minuteTimer_.Stop();
  if (Windows.FreeConditionWriter) Windows.FreeConditionWriter();
}

void TReactionOperator::QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer) {
  // The evaluation can delete nodes and, with a full queue, open windows, so it works on its own
  // copy of the quote rather than on the caller's buffer.
  auto copy = std::make_unique<TIntradayBuffer>(buffer);
  TStockDataRef ref = ClearedStockDataRef();
  ref.Stock = stock;
  EvaluateReactions(ChildSource(AlertsRoot, kPriceEvents), copy.get(), ref);
}

void TReactionOperator::DataArrived(const TStockDataRef& ref) {
  // Copied for the same reason as the quote. No buffer is passed on, since criteria are evaluated
  // on stored bars.
  const TStockDataRef copy = ref;
  EvaluateReactions(ChildSource(AlertsRoot, kChartEvents), nullptr, copy);
}

void TReactionOperator::EvaluateReactions(const TSourceAddress& list, const TIntradayBuffer* buffer,
                                          const TStockDataRef& ref) {
  const bool chartEvents = SourceIndex(list) == kChartEvents;
  // From the last event down, so that deleting one leaves the ones still to visit in place.
  for (int i = std::min(SourceChildCount(list), MaxSourceChildren) - 1; i >= 0; --i)
    EvaluateEvent(ChildSource(list, i), chartEvents, buffer, ref);
}

void TReactionOperator::EvaluateEvent(TSourceAddress event, bool chartEvents, const TIntradayBuffer* buffer,
                                      const TStockDataRef& ref) {
  const TSourceAddress stocksNode = ChildSource(event, 0);
  const std::string stocksFile = SourceFileName(stocksNode, false);
  if (!FileExists(stocksFile) || !FileExists(SourceFileName(event, false))) return;
  auto stocks = NewList();
  treaction r;
  if (!stocks->LoadFromFile(stocksFile) || !ReadReaction(event, r)) return;
  // Comes before the decay test, so a disarmed event is not deleted however long its editor stays
  // open.
  if (r.Active == 0) return;

  // Decay is tested before the stock is looked up. That lets the minute tick, whose stock no event
  // holds, still remove expired events.
  if (r.Decay != 0 &&
      r.ActivationTime * 10000 + MinutesToDayFraction(r.Decay) < CurrentTimeOfDay() * 10000) {
    DeleteSource(event, true);
    return;
  }
  // The minute tick ends here for events that have not decayed; their criteria are never evaluated
  // with its placeholder stock.
  if (ref.Stock == 65535 || stocks->IndexOf(ref.Stock) < 0) return;

  const std::string criteriaFile = SourceFileName(ChildSource(event, 2), false);
  bool fires = false;
  try {
    if (chartEvents) {
      auto criteria = std::make_unique<TCriteriaList>();
      ClearCriteria(*criteria);
      LoadCriteria(*criteria, criteriaFile);
      // The timeframe is compared first, so the criteria are evaluated only for bars of the
      // event's own timeframe. Position 0 is the newest bar.
      fires = ref.Timeframe == r.Execution.Ref.Timeframe && CriteriaAreTrue(*criteria, ref.Stock, 0, true);
    } else {
      // A missing or empty formula counts as true: LoadFormulaText gives "" and FormulaResult
      // gives 1 for it.
      fires = FormulaIsTrue({LoadFormulaText(criteriaFile)}, ref.Stock, buffer, false);
    }
  } catch (const std::exception&) {
    fires = false;  // a damaged criteria file never fires
  }
  if (!fires) return;

  // Timeframe, source and actions come from the record; only the caption and the stock that fired
  // are filled in here.
  texecutioninfo execution = r.Execution;
  execution.Name = SourceCaption(event);
  execution.Ref.Stock = ref.Stock;
  QueueExecution(execution);
  // Removing the stock and saving the list makes an alert fire once per stock; the other stocks
  // stay watched. When the last one goes, the event goes too.
  stocks->Remove(ref.Stock);
  stocks->SaveToFile(stocksFile);
  if (stocks->Count == 0) DeleteSource(event, true);
}

void TReactionOperator::QueueExecution(const texecutioninfo& execution) {
  // Eleven slots: when they are all taken before the timer came, the waiting ones run now
  // rather than a firing being lost (its stock has already left the event).
  if (ExecutionTop >= ExecutionSlots - 1) RunExecutions();
  // After a forced run ExecutionTop is -1 again, so the new execution takes slot 0. Otherwise it
  // follows the last one: with top 3 it goes into slot 4.
  ++ExecutionTop;
  ExecutionQueue[static_cast<std::size_t>(ExecutionTop)] = execution;
  // A running timer is left alone, so firings close together share one batch.
  if (!executionTimer_.Running()) executionTimer_.Start(1, [this] { RunExecutions(); });
}

void TReactionOperator::RunExecutions() {
  // Stopped before the work, so that an execution queued while the batch runs finds the timer idle
  // and starts it again.
  executionTimer_.Stop();
  // Taken out first: a window opened here may bring data whose alerts queue further
  // executions, which then wait for the next tick instead of being overwritten.
  const int top = std::min(ExecutionTop, ExecutionSlots - 1);
  std::array<texecutioninfo, ExecutionSlots> batch;
  for (int i = 0; i <= top; ++i) batch[static_cast<std::size_t>(i)] = ExecutionQueue[static_cast<std::size_t>(i)];
  ExecutionTop = -1;

  const TSourceAddress log = EventLogNode();
  const std::string logFile = SourceFileName(log, false);
  for (int i = 0; i <= top; ++i) {
    texecutioninfo& e = batch[static_cast<std::size_t>(i)];
    const std::string symbol = SymbolOf(e.Ref.Stock);
    StatusText.Set(e.Name + " (" + symbol + ")");
    if (e.Actions != 0) {
      // Without data only the chart or table is skipped, with a status text in its place; sound,
      // log line and popup still follow.
      if (DataFreshness(e.Ref) == dfNoData)
        StatusText.Set("No " + TimeframeText(e.Ref.Timeframe, 1) + " data for " + symbol);
      else
        OnShowSource.Raise(e.Source, e.Actions, 1, e.Ref);
    }
    if (e.Sound && !AlertSoundFile.empty() && FileExists(AlertSoundFile)) SoundPlayer().PlayAsync(AlertSoundFile);
    // Replaces the time copied from the record, so the log shows when the execution ran.
    e.Time = Clock().NowLocal();
    const int line = AddFileLine(logFile, ExecutionToText(e), false);
    // A log line is a child node whose index is its line number; GotoLoggedExecution and
    // GetChildCaption use the same index to read the line back.
    const TSourceAddress entry = ChildSource(log, line);
    OnSourceAdded.Raise(entry, std::string(), 0, kRootExplorer);
    if (e.Popup) {
      if (Events.SourceVisited) Events.SourceVisited(entry, e.Name);
      if (Events.ShowStatusWindow) Events.ShowStatusWindow();
    }
  }
}

// Decay runs over both lists before the data request, so no downloads are asked for events that
// have just expired. Arming comes last and measures from the clock as it is after the work.
void TReactionOperator::AlertMinuteTick() {
  minuteTimer_.Stop();
  TStockDataRef ref = ClearedStockDataRef();
  ref.Stock = kNoEventStock;
  EvaluateReactions(ChildSource(AlertsRoot, kPriceEvents), nullptr, ref);
  EvaluateReactions(ChildSource(AlertsRoot, kChartEvents), nullptr, ref);
  RequestAlertData();
  ArmMinuteTimer();
}

// The next tick comes on the next whole minute, to the millisecond. A coarse timer may fire a
// little before the minute it was armed for: a tick less than a second before a whole minute
// counts as that minute's, so the next one waits for the minute after (else the downloads and
// the snapshot would go out twice within a second).
int MillisecondsToNextAlertMinute(long long msInDay) {
  const int inMinute = static_cast<int>(((msInDay % 60000) + 60000) % 60000);
  const int delay = 60000 - inMinute;
  // At second 10 the wait is 50,000 ms and exactly on the minute it is 60,000. At 59.7 seconds
  // only 300 ms remain, so it becomes 60,300.
  return delay < 1000 ? delay + 60000 : delay;
}

void TReactionOperator::ArmMinuteTimer() {
  const long long ms = DateTimeToMilliseconds(Clock().NowLocal());
  minuteTimer_.Start(MillisecondsToNextAlertMinute(ms), [this] { AlertMinuteTick(); });
}

void TReactionOperator::RequestAlertData() {
  // Skips both halves, the chart downloads and the price snapshot.
  if (Closing.load() || !AlertAutoRefresh) return;
  const TSourceAddress chartList = ChildSource(AlertsRoot, kChartEvents);
  const int chartCount = std::min(SourceChildCount(chartList), MaxSourceChildren);
  for (int i = 0; i < chartCount; ++i) {
    const TSourceAddress event = ChildSource(chartList, i);
    treaction r;
    const std::string criteriaFile = SourceFileName(ChildSource(event, 2), false);
    if (!ReadReaction(event, r) || r.Active == 0 || !FileExists(criteriaFile)) continue;
    auto stocks = NewList();
    auto criteria = std::make_unique<TCriteriaList>();
    ClearCriteria(*criteria);
    // A criteria or stock file that does not convert costs only its own event; the loop goes on
    // with the next one.
    try {
      if (!stocks->LoadFromFile(SourceFileName(ChildSource(event, 0), false))) continue;
      LoadCriteria(*criteria, criteriaFile);
    } catch (const EConvertError&) {
      continue;
    }
    // Passes over the event instead of returning, because the snapshot for the price events must
    // still go out when no download handler is bound.
    if (!Events.DownloadRequest) continue;
    for (int s = 0; s < stocks->Count; ++s) {
      // CriteriaDataRefs removes duplicates within one stock only, so a reference symbol shared by
      // several stocks is requested once for each of them.
      const TStockDataList refs = CriteriaDataRefs(*criteria, stocks->Items[s]);
      for (int k = 0; k < refs.Count; ++k) Events.DownloadRequest(refs.Items[static_cast<std::size_t>(k)], 2, r.Execution.Source);
    }
  }

  TWordList watched;
  const TSourceAddress priceList = ChildSource(AlertsRoot, kPriceEvents);
  const int priceCount = std::min(SourceChildCount(priceList), MaxSourceChildren);
  for (int i = 0; i < priceCount; ++i) {
    auto stocks = NewList();
    if (!stocks->LoadFromFile(SourceFileName(ChildSource(ChildSource(priceList, i), 0), false))) continue;
    for (int s = 0; s < stocks->Count; ++s) watched.Add(stocks->Items[s]);
  }
  // Raised even when no price event holds a stock; the list is then empty.
  OnFetchSnapshot.Raise(watched);
}

void TReactionOperator::ShowSource(TSourceAddress address, std::uint8_t mode) {
  if ((mode & 1) == 0) return;
  const std::uint8_t kind = SourceNodeOf(address).Kind;
  if (kind == kReactionKind) {
    ShowReaction(address);
  } else if (kind == kPriceEventKind) {
    // Disarming follows only when the editor accepts the event. If it refuses because another
    // condition is open, the event keeps its state.
    if (!Windows.EditCondition || !Windows.EditCondition(address)) return;
    SetReactionActive(address, false);
  }
}

void TReactionOperator::ShowReaction(const TSourceAddress& reactionNode) {
  const TSourceAddress event = ParentSource(reactionNode);
  // Creates the record on first use, so the designer can also open a node that has no data file
  // yet.
  if (!FileExists(SourceFileName(event, false))) {
    treaction fresh;
    InitReaction(fresh, true);
    WriteReaction(event, fresh);
  }
  treaction r;
  if (!ReadReaction(event, r)) InitReaction(r, true);  // a damaged record is edited from the defaults
  // Keeps the alert from firing while it is being edited. It stays disarmed on disk until
  // SaveDesignerReaction is called without a sender or SetReactionActive arms it.
  r.Active = 0;
  WriteReaction(event, r);

  TReactionDesignerState state;
  state.Node = event;
  state.Caption = "Reaction to " + SourceCaption(event);
  state.OpenChart = (r.Execution.Actions & 1) != 0;
  state.OpenTable = (r.Execution.Actions & 2) != 0;
  state.SoundAlert = r.Execution.Sound != 0;
  state.PopupAlert = r.Execution.Popup != 0;
  // Shows the minutes left, not the stored total: a decay of 60 activated at 12:00 and opened at
  // 12:15 gives 60 - 0.0104167 * 1440 = 45.
  state.Decay = r.Decay == 0 ? 0
                             : static_cast<int>(std::nearbyint(r.Decay - (CurrentTimeOfDay() - r.ActivationTime) * 24 * 60));
  designerEvent_ = event;
  if (Windows.ShowDesigner)
    Windows.ShowDesigner(state, [this](const void* sender, const TReactionDesignerState& s) { SaveDesignerReaction(sender, s); });
}

void TReactionOperator::SaveDesignerReaction(const void* sender, const TReactionDesignerState& state) {
  const TSourceAddress event = state.Node;
  treaction r;
  if (!ReadReaction(event, r)) return;  // the event was deleted while the designer was open
  // Rebuilds the bits ShowReaction unpacked: 1 for the chart, 2 for the table, 3 for both.
  r.Execution.Actions = static_cast<std::uint8_t>((state.OpenChart ? 1 : 0) | (state.OpenTable ? 2 : 0));
  r.Execution.Sound = state.SoundAlert ? 1 : 0;
  r.Execution.Popup = state.PopupAlert ? 1 : 0;
  r.Decay = std::max(0, state.Decay);
  // The designer edits minutes left, so the decay must count from now; keeping the old activation
  // time would subtract the elapsed minutes twice.
  r.ActivationTime = CurrentTimeOfDay();
  // With a sender the change is stored and Active stays as read; only a call without one arms the
  // alert.
  if (sender == nullptr) r.Active = 1;
  WriteReaction(event, r);
}

void TReactionOperator::SourceDeleted(TSourceAddress address) {
  TSourceAddress shown;
  // Compared before the SourceDeleted hook runs, because that hook lets editors move the addresses
  // they hold and the designer's node might no longer equal the deleted one.
  if (Windows.DesignerNode && Windows.DesignerNode(shown) && SameSource(shown, address) && Windows.HideDesigner)
    Windows.HideDesigner();
  if (Windows.SourceDeleted) Windows.SourceDeleted(address);
}

void TReactionOperator::GetChildCaption(TSourceAddress address, int index, std::string& caption, bool&) {
  caption.clear();
  if (address.Scope != ssUser || SourceNodeOf(address).Kind != kEventLogKind) return;
  texecutioninfo e;
  TextToExecution(ReadFileLine(SourceFileName(address, false), index), e);
  caption = DateTimeText(e.Time) + " : " + e.Name;
}

void TReactionOperator::GotoLoggedExecution(const TSourceAddress& address, std::uint8_t mode, const TStockDataRef&,
                                            std::uint8_t options) {
  const TSourceAddress parent = ParentSource(address);
  texecutioninfo e;
  // The reference argument is not used: the logged line supplies stock, timeframe and source. The
  // log holds no actions, so what to open comes from the caller's mode.
  if (!TextToExecution(ReadFileLine(SourceFileName(parent, false), SourceIndex(address)), e)) return;
  OnShowSource.Raise(e.Source, mode, options, e.Ref);
}

void TReactionOperator::StartPriceAlert(const TSourceAddress&) {
  const TFixedWordList& selection = SharedSources.Selection;
  if (selection.Count == 0) return;
  treaction r;
  InitReaction(r, true);
  r.Execution.Source = SharedSources.CurrentSource;
  const std::string name = SymbolOf(selection.Items[0]) + " (" + SourceCaption(SharedSources.CurrentSource) + ")";
  TSourceAddress event;
  // Timeframe 9 is daily. Since addNew is false, a second alert with the same first symbol and
  // source caption reuses the event and replaces its record and stocks.
  CreateReactionNode(9, name, r, kPriceEvents, false, event);
  auto stocks = std::make_unique<TFixedWordList>(selection);
  // The file path depends on the address CreateReactionNode returned, and the stocks are written
  // before the condition editor opens on the event.
  stocks->SaveToFile(SourceFileName(ChildSource(event, 0), false));
  ShowSource(event, 1);
}

}  // namespace quorin
