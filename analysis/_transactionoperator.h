// Paper trading: a simulated broker. Entered orders pass a simulated submission on the order
// thread, wait as lines of the pending list (a data file of the source tree) and are filled,
// partly or wholly, against the stock's live quotes. Every fill becomes a transaction of the
// stock's history (analysis/transactions.h), which sets the portfolio position, and a line of
// the transaction log. Both lists live under the "Transactions" root of the user tree.
//
// Two kinds of thread write the two list files: the order thread (submissions and cancels) and
// the quote threads (fills), besides the main thread's cancel requests. One lock of the
// operator serialises every read-modify-write of the files; the tree events those steps cause
// are raised after the lock is released, since a raise on a worker waits for the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/transactions.h"
#include "market_data/quotes.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"

namespace quorin {

#pragma pack(push, 1)
// One paper-trading order, 45 bytes. Item.State is the order's state (TTransactionState);
// Item.Shares are the shares still open (in a log entry: the shares filled at Item.Price).
struct TOrder {
  std::uint16_t Stock = 0;
  TTransactionItem Item;
  double Stop = 0;                // 0 = none, or already triggered
  std::uint32_t BaseVolume = 0;   // the day's volume at the last fill (or the first quote seen)
  std::int16_t LogIndex = -1;     // the log line collecting fills at the current price; -1 none
};
#pragma pack(pop)
static_assert(sizeof(TOrder) == 45);
static_assert(offsetof(TOrder, Stock) == 0 && offsetof(TOrder, Item) == 2 && offsetof(TOrder, Stop) == 31 &&
              offsetof(TOrder, BaseVolume) == 39 && offsetof(TOrder, LogIndex) == 43);

// "Stock;LogIndex;Stop;BaseVolume;" + the item text (nine fields).
std::string OrderToText(const TOrder& order);
// The first four fields and the item from the next five. Stop reads as 0 when it is no number;
// a stock outside 0..65535, a base volume outside 32 bits, a log index outside -1..32767 or a
// damaged item throw EConvertError.
TOrder TextToOrder(std::string_view text);
// The explorer's text of a list entry, e.g. "14:05:09: Bought 300 IBM for 10.10".
std::string OrderCaption(const TOrder& order);
// "h:nn:ss AM" / "h:nn:ss PM" of a date-time (US long time form).
std::string LongTimeText(double dateTime);

// ---- the arithmetic of a fill, exposed for the tests ----
// The page (1..3) of the simulated submission for the millisecond part of a UTC time.
int BrokerPageNumber(double utcNow);
// 0, 50 or 66: how much of the traded volume an order may take for its age within the minute.
int AgeFillPercent(double orderTime, double now);

struct TFillQuote {
  double Bid = 0, Ask = 0, Last = 0;
};
struct TFillResult {
  int Percent = 0;  // the share of the new volume the order takes
  double Price = 0;  // the fill price
};
// Steps that adjust the age percentage to the order's limit and to where the bid, ask and last
// trade lie; dir +1 buys, -1 sells; limit 0 = at market.
TFillResult FillPercentAndPrice(int agePercent, int dir, double limit, const TFillQuote& quote);
// The shares that fill: the percentage of the volume traded since the base, at most the open
// shares and 65,535, cut to whole hundreds unless it completes the order.
std::int32_t FillQuantity(std::uint32_t volume, std::uint32_t baseVolume, int percent, std::int32_t openShares);

// ---- addresses ----
extern TSourceAddress TransactionsRoot;    // user root 6
extern TSourceAddress TransactionLogNode;  // its child 0
extern TSourceAddress PendingOrdersNode;   // its child 1
// Lines the transaction log keeps from one run to the next.
constexpr int KeptLogLines = 20;

// ---- the order thread ----
// Works off a queue of texts: an order text (it holds ";") or the "LOC" text of a pending
// entry whose cancel was requested. Sleeps on a condition variable while the queue is empty;
// its owner stops and joins it.
class TTransactionThread {
 public:
  using TProcessor = std::function<void(const std::string& entry)>;
  explicit TTransactionThread(TProcessor processor);
  ~TTransactionThread();
  TTransactionThread(const TTransactionThread&) = delete;
  TTransactionThread& operator=(const TTransactionThread&) = delete;

  // Appends the entry and wakes the thread.
  void Append(std::string entry);
  void Resume();
  // Tells the thread to end, waits for it (draining the executor on the main thread, since the
  // thread may be raising an event) and joins it. Entries still queued are dropped.
  void Stop();

  std::vector<std::string> Queue() const;
  // No entry queued or being worked on.
  bool Idle() const;
  // Sleeps up to the time or until told to end; false when told to end.
  bool SleepFor(std::chrono::milliseconds time);
  // Set when the thread is told to end; transfers watch it to end early.
  const std::atomic<bool>& Terminated() const { return terminated_; }

 private:
  void Execute();

  TProcessor processor_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The one order thread, owned by the transaction operator; null without one.
extern TTransactionThread* OrderThread;

// ---- the operator ----
class TTransactionOperator : public TSourceOperator {
 public:
  // Sets the addresses, starts the order thread with an empty queue and cuts the log to its
  // last 20 lines (the pending orders' log references follow the cut).
  TTransactionOperator();
  // Stops and joins the order thread.
  ~TTransactionOperator() override;
  TTransactionOperator(const TTransactionOperator&) = delete;
  TTransactionOperator& operator=(const TTransactionOperator&) = delete;

  // Handler of OnOrderEntered: queues a new order for submission.
  void OrderEntered(std::uint16_t stock, std::int32_t shares, double limit, double stop);
  // Handler of OnQuoteArrived (through the hub; on the quote's thread): fills the stock's
  // pending orders against the buffer's quote.
  void QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer);

  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress) override { return 0; }
  std::string GetStatusText() override { return ""; }
  void GetActiveSource(TSourceAddress&) override {}
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress) override {}
  // On a pending entry: requests its cancel (once; a second request finds it requested).
  void Halt(TSourceAddress address) override;
  // On the log or the pending list: the caption of entry index. A line that is no order
  // throws EConvertError.
  void GetChildCaption(TSourceAddress address, int index, std::string& caption, bool& flag) override;
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}

  // One queue entry; run by the order thread.
  void ProcessQueueEntry(const std::string& entry);
  // The broker round trip of a submission or a cancel: one home-page fetch (setting
  // Simulation/NetSimul) or a pause of 1 to 15 seconds.
  void SimulateSubmission();

  static std::string PendingFileName();
  static std::string LogFileName();

 private:
  using TRaises = std::vector<std::function<void()>>;
  void Submit(TOrder order);
  void Cancel(const TSourceAddress& address);
  void CutLog();
  // One pending order against the quote; false when the order is untouched (another stock,
  // or its stop still waiting).
  bool FillOrder(TOrder& order, const TQuoteRecord& quote, TRaises& raises);

  std::mutex filesMutex_;
  std::mt19937 random_;
  std::unique_ptr<TTransactionThread> thread_;
};

}  // namespace quorin
