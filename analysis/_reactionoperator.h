// Alerts: event nodes under the root "Alerts" (user root 3) that watch a set of stocks and
// react when a condition holds: a price event when a formula over the live quote holds, a
// chart event when a criteria list holds on the stored bars at its timeframe. A firing alert
// queues an execution (open a chart or a table, play a sound, log a line, pop the status
// window up); the fired stock leaves the event, and an event left without stocks, or whose
// decay time has passed, deletes itself.
//
// Tree: root/0 "Price Events", root/1 "Chart Events", root/2 "Event Log". An event has its
// treaction record as data file and children 0 "Stocks", 1 "Reaction", 2 "Criteria".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "market_data/quotes.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/scheduler.h"
#include "platform/seams.h"

namespace quorin {

// ---- records ----
// In memory the execution carries the event's caption; the stored image has 4 zero bytes there.
struct texecutioninfo {
  std::string Name;
  TStockDataRef Ref;
  TSourceAddress Source;
  double Time = 0;
  std::uint8_t Actions = 0;  // TShowMode bits: 1 chart, 2 table
  std::uint8_t Reserved[4] = {};
  std::uint8_t Sound = 0;
  std::uint8_t Popup = 0;
};

struct treaction {
  std::uint8_t Active = 0;
  texecutioninfo Execution;
  double ActivationTime = 0;  // time of day, 0 .. below 1
  std::int32_t Decay = 0;     // minutes after ActivationTime; 0 never
};

// ---- treaction image: 52 bytes (texecutioninfo 39 bytes at offset 1) ----
#pragma pack(push, 1)
struct TExecutionImage {
  std::uint8_t NameSlot[4];
  TStockDataRef Ref;
  TSourceAddress Source;
  double Time;
  std::uint8_t Actions;
  std::uint8_t Reserved[4];
  std::uint8_t Sound;
  std::uint8_t Popup;
};
struct TReactionImage {
  std::uint8_t Active;
  TExecutionImage Execution;
  double ActivationTime;
  std::int32_t Decay;
};
#pragma pack(pop)
static_assert(sizeof(TExecutionImage) == 39);
static_assert(offsetof(TExecutionImage, Ref) == 4 && offsetof(TExecutionImage, Source) == 12 &&
              offsetof(TExecutionImage, Time) == 24 && offsetof(TExecutionImage, Actions) == 32 &&
              offsetof(TExecutionImage, Reserved) == 33 && offsetof(TExecutionImage, Sound) == 37 &&
              offsetof(TExecutionImage, Popup) == 38);
static_assert(sizeof(TReactionImage) == 52);
static_assert(offsetof(TReactionImage, Execution) == 1 && offsetof(TReactionImage, ActivationTime) == 40 &&
              offsetof(TReactionImage, Decay) == 48);

TReactionImage ReactionToImage(const treaction& r);
treaction ImageToReaction(const TReactionImage& image);
// False (record untouched) when the file is missing or does not hold exactly one image.
bool ReadReaction(const TSourceAddress& event, treaction& r);
void WriteReaction(const TSourceAddress& event, const treaction& r);

// ---- the event log line ----
// "<EXI>" Name ";" <SD> ref ";" LOC source ";+" time "E</EXI>".
std::string ExecutionToText(const texecutioninfo& e);
// Clears Actions, the reserved word at offset 34, Sound and Popup; then takes Name, Ref, Source
// and Time only when the text between "<EXI>" and "</EXI>" has exactly four ";" parts that
// convert (true). Otherwise the rest of the record stays as it was (false).
bool TextToExecution(std::string_view text, texecutioninfo& e);

// ---- unit globals ----
constexpr int ExecutionSlots = 11;
extern TSourceAddress AlertsRoot;
extern TSourceAddress DefaultReactionNode;
extern std::array<texecutioninfo, ExecutionSlots> ExecutionQueue;
extern int ExecutionTop;

// The wait from a time (milliseconds) to the alerts' next minute tick.
int MillisecondsToNextAlertMinute(long long msInDay);
// The current time of day (fraction of a day) of the program's clock.
double CurrentTimeOfDay();

// Defaults from the data file of DefaultReactionNode's parent when asked (none when missing),
// then Active 1 and ActivationTime the current time of day.
void InitReaction(treaction& reaction, bool loadDefaults);
// A new (or, unless addNew, a same-named) event under child list (0 price, 1 chart events) of
// AlertsRoot; writes the record with timeframe set and names the three children. The caller
// writes the stocks and the criteria.
void CreateReactionNode(std::uint16_t timeframe, const std::string& name, treaction reaction, std::uint8_t list,
                        bool addNew, TSourceAddress& address);
void SetReactionActive(const TSourceAddress& address, bool active);

// ---- the windows that edit alerts ----
// What the alert action designer shows and edits.
struct TReactionDesignerState {
  TSourceAddress Node;  // the event
  std::string Caption;  // "Reaction to " + the event's caption
  bool OpenChart = false;
  bool OpenTable = false;
  bool SoundAlert = false;
  bool PopupAlert = false;
  int Decay = 0;  // minutes left; 0 never
};
// The designer's change callback: sender (the designer itself, or none) and its controls.
using TDesignerChange = std::function<void(const void* sender, const TReactionDesignerState&)>;

struct TReactionWindowHooks {
  // The condition writer opens the formula of the price event; false when it refuses (another
  // condition is open).
  TSeam<bool(const TSourceAddress& event)> EditCondition{"TReactionOperator.Windows.EditCondition"};
  // Fill the designer, set its change callback, show it or bring it to the front.
  TSeam<void(const TReactionDesignerState&, TDesignerChange onChange)> ShowDesigner{"TReactionOperator.Windows.ShowDesigner"};
  // The event the designer shows; false when it shows none.
  TSeam<bool(TSourceAddress& event)> DesignerNode{"TReactionOperator.Windows.DesignerNode"};
  TSeam<void()> HideDesigner{"TReactionOperator.Windows.HideDesigner"};
  TSeam<void()> FreeConditionWriter{"TReactionOperator.Windows.FreeConditionWriter"};
  // The editors (condition writer, scan form, designer) receive this as their close callback.
  TSeam<void(std::function<void(const TSourceAddress&, bool)>)> SetCloseCallback{"TReactionOperator.Windows.SetCloseCallback"};
  // A node under "Alerts" was deleted (an alert's decay or last firing renumbers the later
  // ones): every editor holding an address follows it.
  TSeam<void(const TSourceAddress& deleted)> SourceDeleted{"TReactionOperator.Windows.SourceDeleted"};
};

// Program-wide events whose slots the hub and the set-data operator declare; until then the
// shell binds these.
struct TReactionEventHooks {
  TSeam<void(const TSourceAddress&, const std::string&)> SourceVisited{"TReactionOperator.Events.SourceVisited"};
  TSeam<void()> ShowStatusWindow{"TReactionOperator.Events.ShowStatusWindow"};
  TSeam<void(const TStockDataRef&, std::uint8_t flags, const TSourceAddress&)> DownloadRequest{"TReactionOperator.Events.DownloadRequest"};
};

class TReactionOperator : public TSourceOperator {
 public:
  // windows are told the close callback at once; the minute tick comes at the first pass.
  explicit TReactionOperator(TReactionWindowHooks windows = {}, TReactionEventHooks events = {});
  ~TReactionOperator() override;
  TReactionOperator(const TReactionOperator&) = delete;
  TReactionOperator& operator=(const TReactionOperator&) = delete;

  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress address) override;
  std::uint8_t GetState(TSourceAddress) override { return 0; }
  std::string GetStatusText() override { return std::string(); }
  void GetActiveSource(TSourceAddress&) override {}
  void ShowSource(TSourceAddress address, std::uint8_t mode) override;
  void Start(TSourceAddress address) override { StartPriceAlert(address); }
  void Halt(TSourceAddress) override {}
  void GetChildCaption(TSourceAddress address, int index, std::string& caption, bool& flag) override;
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}

  // Handlers of the change events (bound by the hub).
  void QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer);
  void DataArrived(const TStockDataRef& ref);
  void SourceChanged() {}
  void EditDefaultReaction() { ShowSource(DefaultReactionNode, 1); }
  void GotoLoggedExecution(const TSourceAddress& address, std::uint8_t mode, const TStockDataRef& ref,
                           std::uint8_t options);

  void EvaluateReactions(const TSourceAddress& list, const TIntradayBuffer* buffer, const TStockDataRef& ref);
  void QueueExecution(const texecutioninfo& execution);
  void RunExecutions();
  void AlertMinuteTick();
  void RequestAlertData();
  void StartPriceAlert(const TSourceAddress& address);
  void SaveDesignerReaction(const void* sender, const TReactionDesignerState& state);

  bool ExecutionsWaiting() const { return executionTimer_.Running(); }

  TReactionWindowHooks Windows;
  TReactionEventHooks Events;

  static TSourceAddress EventLogNode();  // AlertsRoot/2

 private:
  void ArmMinuteTimer();
  void EvaluateEvent(TSourceAddress event, bool chartEvents, const TIntradayBuffer* buffer,
                     const TStockDataRef& ref);
  void ShowReaction(const TSourceAddress& reactionNode);

  TSchedulerTimer executionTimer_;
  TSchedulerTimer minuteTimer_;
  TSourceAddress designerEvent_;
};

}  // namespace quorin
