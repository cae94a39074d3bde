#include "analysis/_transactionoperator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/pricetext.h"
#include "market_data/settings.h"
#include "market_data/stockdataref.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/http.h"

namespace quorin {

namespace {
// User root 6 and its two lists; valid before the operator exists, so that readers of the
// lists need no operator.
TSourceAddress TransactionsAddress(int depth, int child) {
  TSourceAddress a;
  a.Depth = static_cast<std::uint8_t>(depth);
  a.Scope = ssUser;
  a.Path[0] = 6;
  a.Path[1] = static_cast<std::uint8_t>(child);
  return a;
}
}  // namespace

TSourceAddress TransactionsRoot = TransactionsAddress(0, 0);
TSourceAddress TransactionLogNode = TransactionsAddress(1, 0);
TSourceAddress PendingOrdersNode = TransactionsAddress(1, 1);
TTransactionThread* OrderThread = nullptr;

// ---- order text ----

std::string OrderToText(const TOrder& order) {
  return IntToStr(order.Stock) + ";" + IntToStr(order.LogIndex) + ";" + FloatToText(order.Stop) + ";" +
         IntToStr(order.BaseVolume) + ";" + ItemToText(order.Item);
}

namespace {

std::int64_t RangedInt(const std::string& text, std::int64_t low, std::int64_t high, const char* what) {
  const std::int64_t v = StrToInt64(text);
  if (v < low || v > high) throw EConvertError("'" + text + "' is out of range for the order's " + what);
  return v;
}

}  // namespace

TOrder TextToOrder(std::string_view text) {
  const TStringList parts = SplitString(text, ";");
  if (parts.size() < 9)
    throw EConvertError("'" + std::string(text) + "' is not an order (nine fields expected, " +
                        IntToStr(static_cast<std::int64_t>(parts.size())) + " found)");
  TOrder order;
  order.Stock = static_cast<std::uint16_t>(RangedInt(parts[0], 0, 65535, "stock"));
  order.LogIndex = static_cast<std::int16_t>(RangedInt(parts[1], -1, 32767, "log index"));
  double stop = 0;
  order.Stop = TryStrToFloat(parts[2], stop) ? stop : 0;
  order.BaseVolume = static_cast<std::uint32_t>(RangedInt(parts[3], 0, 4294967295LL, "base volume"));
  std::string item;
  for (std::size_t i = 4; i < parts.size(); ++i) {
    if (i > 4) item += ";";
    item += parts[i];
  }
  order.Item = TextToItem(item);
  return order;
}

std::string LongTimeText(double dateTime) {
  long long ms = DateTimeToMilliseconds(dateTime) % MillisecondsPerDay;
  if (ms < 0) ms += MillisecondsPerDay;
  const long long seconds = ms / 1000;
  const long long hour = seconds / 3600;
  const long long minute = seconds / 60 % 60;
  const long long second = seconds % 60;
  const long long hour12 = hour % 12 == 0 ? 12 : hour % 12;
  auto two = [](long long v) { return (v < 10 ? "0" : "") + IntToStr(v); };
  return IntToStr(hour12) + ":" + two(minute) + ":" + two(second) + (hour < 12 ? " AM" : " PM");
}

std::string OrderCaption(const TOrder& order) {
  int s = order.Item.State;
  if (s == tsCancelRequested || s == tsOpen) s = tsNew;
  const std::string symbol = StockDatabase != nullptr ? StockSymbol(*StockDatabase, order.Stock) : "";
  const std::int64_t shares = order.Item.Shares;
  std::string verb = s == tsExecuted ? (shares > 0 ? "Bought" : "Sold") : (shares > 0 ? "Buy" : "Sell");
  std::string text = verb + " " + IntToStr(shares < 0 ? -shares : shares) + " " + symbol;
  if (order.Item.Price == 0)
    text += " " + (s == tsExecuted ? "for " + FormatPrice(false, true, order.Item.Price) : std::string("at Market"));
  else
    text += " for " + FormatPrice(false, true, order.Item.Price);
  if (s != tsExecuted && order.Stop != 0) text += " (Stop-Price: " + FormatPrice(false, true, order.Stop) + ")";
  if (s == tsCanceled) text = "Canceled " + text;
  if (shares == 0) text = "Filling " + symbol + "...";
  return LongTimeText(s == tsNew ? order.Item.OrderTime : order.Item.ExecTime) + ": " + text;
}

// ---- fill arithmetic ----

int BrokerPageNumber(double utcNow) {
  long long ms = DateTimeToMilliseconds(utcNow) % 1000;
  if (ms < 0) ms += 1000;
  ms = std::max(1LL, ms);
  return static_cast<int>((ms + 332) / 333);
}

int AgeFillPercent(double orderTime, double now) {
  // Whole milliseconds first: 3 s as a fraction of a day is not exact, and truncating
  // 2.9999999 s would give the percentage of 2 s.
  const long long ageMs = DateTimeToMilliseconds(now) - DateTimeToMilliseconds(orderTime);
  if (ageMs < 0) return 0;  // a clock set back: the order is not old enough for anything
  const long long a = ageMs / 1000 % 60;
  const double x = std::nearbyint(static_cast<double>(a) / 3.0);
  const double p = std::nearbyint(100.0 * (1.0 - std::pow(0.5, x)));
  return static_cast<int>(std::min(66.0, p));
}

namespace {

int Half(int p) { return static_cast<int>(std::nearbyint(p / 2.0)); }

// Where value lies between bid (0) and ask (1).
double SpreadPosition(double value, double bid, double ask) {
  if (value == bid || ask == bid) return 0;
  return (value - bid) / (ask - bid);
}

// Kept within 0..100: a last trade far outside the spread must not let an order take more
// than the volume traded.
int Weighted(int p, double weight) {
  return static_cast<int>(std::clamp(std::nearbyint(p / 2.0 + p / 2.0 * weight), 0.0, 100.0));
}

// The quote's single-precision price as the decimal it was sent as (10.1f is 10.1, not
// 10.100000381...), so that fills, histories and costs carry the quoted price.
double QuotePrice(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return value;
  double result = value;
  std::from_chars(buf, end, result);
  return result;
}

}  // namespace

TFillResult FillPercentAndPrice(int agePercent, int dir, double limit, const TFillQuote& q) {
  int p = agePercent;
  double price = limit;
  if (q.Last > q.Ask || q.Last < q.Bid) p = Half(p);
  if (dir > 0) {
    if (price != 0 && q.Last > price) p = 0;
    if (price != 0 && q.Last <= q.Ask) price = std::min(q.Ask, price);
    if (price == 0) price = q.Ask;
    if (price < q.Last) p = 0;
  } else {
    if (price != 0 && q.Last < price) p = 0;
    if (price != 0 && q.Last >= q.Bid) price = std::max(q.Bid, price);
    if (price == 0) price = q.Bid;
    if (price > q.Last) p = 0;
  }
  double f = SpreadPosition(price, q.Bid, q.Ask);
  if (dir < 0) f = 1 - f;
  p = Weighted(p, f);
  double g = SpreadPosition(q.Last, q.Bid, q.Ask);
  if (dir > 0) g = 1 - g;
  p = Weighted(p, g);
  return TFillResult{p, price};
}

std::int32_t FillQuantity(std::uint32_t volume, std::uint32_t baseVolume, int percent, std::int32_t openShares) {
  if (percent <= 0 || openShares <= 0 || volume <= baseVolume) return 0;
  const double traded = static_cast<double>(volume - baseVolume);
  double q = std::nearbyint(traded * percent / 100.0);
  q = std::min({q, static_cast<double>(openShares), 65535.0});
  auto shares = static_cast<std::int32_t>(q);
  if (shares < openShares) shares = shares / 100 * 100;
  return shares;
}

// ---- the order thread ----

TTransactionThread::TTransactionThread(TProcessor processor) : processor_(std::move(processor)) {
  thread_ = std::thread([this] { Execute(); });
}

TTransactionThread::~TTransactionThread() { Stop(); }

void TTransactionThread::Append(std::string entry) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(entry));
  }
  Resume();
}

void TTransactionThread::Resume() { wake_.notify_all(); }

void TTransactionThread::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
  // The thread may be waiting for the main thread to run one of its events.
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  thread_.join();
  std::lock_guard lock(mutex_);
  queue_.clear();
}

std::vector<std::string> TTransactionThread::Queue() const {
  std::lock_guard lock(mutex_);
  return {queue_.begin(), queue_.end()};
}

bool TTransactionThread::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !busy_;
}

bool TTransactionThread::SleepFor(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, time, [this] { return terminated_.load(); });
}

void TTransactionThread::Execute() {
  for (;;) {
    std::string entry;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || terminated_ || Closing; });
      if (terminated_ || Closing) break;
      entry = queue_.front();
      busy_ = true;
    }
    try {
      processor_(entry);
    } catch (const std::exception&) {
      // A damaged entry (or a list file that cannot be written) must not end the thread:
      // the entry is dropped like a processed one.
    }
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) queue_.pop_front();
    busy_ = false;
  }
  finished_ = true;
}

// ---- the operator ----

namespace {

std::optional<TSourceAddress> ChildOf(const TSourceAddress& parent, int index) {
  if (index < 0) return std::nullopt;
  try {
    return ChildSource(parent, index);
  } catch (const ESourceError&) {
    return std::nullopt;  // deeper in the list than an address can name
  }
}

void QueueAdded(std::vector<std::function<void()>>& raises, const TSourceAddress& list, int index) {
  if (auto a = ChildOf(list, index)) raises.push_back([a = *a] { OnSourceAdded.Raise(a, std::string(), 0, 255); });
}
void QueueRenamed(std::vector<std::function<void()>>& raises, const TSourceAddress& list, int index) {
  if (auto a = ChildOf(list, index)) raises.push_back([a = *a] { OnSourceRenamed.Raise(a); });
}
void QueueDeleted(std::vector<std::function<void()>>& raises, const TSourceAddress& list, int index) {
  if (auto a = ChildOf(list, index)) raises.push_back([a = *a] { OnSourceDeleted.Raise(a); });
}

void RaiseAll(const std::vector<std::function<void()>>& raises) {
  for (const auto& raise : raises) raise();
}

bool IsChildOf(const TSourceAddress& address, const TSourceAddress& list) {
  return address.Scope == list.Scope && address.Depth == list.Depth + 1 && SameSource(ParentSource(address), list);
}

std::optional<TOrder> TryOrder(std::string_view text) {
  try {
    return TextToOrder(text);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

std::int16_t LogIndexOf(int line) {
  return line >= 0 && line <= std::numeric_limits<std::int16_t>::max() ? static_cast<std::int16_t>(line) : -1;
}

std::string BrokerUrl(int page) {
  const std::string& url = page == 1 ? ServiceHosts.Broker1 : (page == 2 ? ServiceHosts.Broker2 : ServiceHosts.Broker3);
  if (url.empty() || url.find("://") != std::string::npos) return url;
  return "http://" + url + "/";
}

}  // namespace

std::string TTransactionOperator::PendingFileName() { return SourceFileName(PendingOrdersNode, false); }
std::string TTransactionOperator::LogFileName() { return SourceFileName(TransactionLogNode, false); }

TTransactionOperator::TTransactionOperator() : random_(std::random_device{}()) {
  TransactionsRoot = TransactionsAddress(0, 0);
  TransactionLogNode = ChildSource(TransactionsRoot, 0);
  PendingOrdersNode = ChildSource(TransactionsRoot, 1);
  CutLog();
  thread_ = std::make_unique<TTransactionThread>([this](const std::string& entry) { ProcessQueueEntry(entry); });
  OrderThread = thread_.get();
}

TTransactionOperator::~TTransactionOperator() {
  thread_->Stop();
  if (OrderThread == thread_.get()) OrderThread = nullptr;
}

void TTransactionOperator::CutLog() {
  std::lock_guard lock(filesMutex_);
  const std::string log = LogFileName();
  const int removed = CountFileLines(log) - KeptLogLines;
  if (removed <= 0) return;
  KeepLastFileLines(log, KeptLogLines);
  // The pending orders name their log lines by number: move them with the cut, and let an
  // order whose line went start a new one rather than add to another order's entry.
  TStringList pending = LoadLines(PendingFileName());
  bool changed = false;
  for (std::string& line : pending) {
    auto order = TryOrder(line);
    if (!order || order->LogIndex == -1) continue;
    order->LogIndex = order->LogIndex - removed >= 0 ? static_cast<std::int16_t>(order->LogIndex - removed) : -1;
    line = OrderToText(*order);
    changed = true;
  }
  if (changed) SaveLines(PendingFileName(), pending);
}

void TTransactionOperator::OrderEntered(std::uint16_t stock, std::int32_t shares, double limit, double stop) {
  TOrder order;
  order.Stock = stock;
  order.Item.OrderTime = 0;
  order.Item.ExecTime = 0;
  order.Item.Shares = shares;
  order.Item.Price = limit;
  order.Item.State = tsNew;
  order.Stop = stop;
  order.BaseVolume = 0;
  order.LogIndex = -1;
  thread_->Append(OrderToText(order));
}

void TTransactionOperator::Halt(TSourceAddress address) {
  if (!IsChildOf(address, PendingOrdersNode)) return;
  bool queue = false;
  {
    std::lock_guard lock(filesMutex_);
    const int index = SourceIndex(address);
    auto order = TryOrder(ReadFileLine(PendingFileName(), index));
    if (!order) return;
    if (order->Item.State != tsCancelRequested) {
      order->Item.State = tsCancelRequested;
      SetFileLine(PendingFileName(), OrderToText(*order), index);
      queue = true;
    }
  }
  if (queue) thread_->Append(SourceToText(address));
}

void TTransactionOperator::GetChildCaption(TSourceAddress address, int index, std::string& caption, bool&) {
  if (!SameSource(address, TransactionLogNode) && !SameSource(address, PendingOrdersNode)) return;
  std::string line;
  {
    std::lock_guard lock(filesMutex_);
    line = ReadFileLine(SourceFileName(address, false), index);
  }
  caption = line.empty() ? std::string() : OrderCaption(TextToOrder(line));
}

void TTransactionOperator::ProcessQueueEntry(const std::string& entry) {
  if (entry.find(';') == std::string::npos) {
    Cancel(TextToSource(entry));
    return;
  }
  const TOrder order = TextToOrder(entry);
  if (order.Item.State == tsNew) Submit(order);
}

void TTransactionOperator::SimulateSubmission() {
  StatusText.Set("Submitting Order (Simulation)");
  if (NetSimulation) {
    const std::string url = BrokerUrl(BrokerPageNumber(Clock().NowUtc()));
    if (url.empty()) return;  // no broker page set: a failed fetch, which is ignored
    THttpRequest request;
    request.Url = url;
    request.ConnectTimeoutMs = 15000;
    request.TimeoutMs = 15000;
    request.Abort = &thread_->Terminated();
    (void)HttpExecute(request);  // the answer and any error are of no interest
    return;
  }
  std::uniform_int_distribution<int> seconds(0, 14);
  thread_->SleepFor(std::chrono::seconds(seconds(random_) + 1));
}

void TTransactionOperator::Submit(TOrder order) {
  SimulateSubmission();
  if (thread_->Terminated()) return;
  order.Item.State = tsOpen;
  order.Item.OrderTime = EasternNow();
  TRaises raises;
  {
    std::lock_guard lock(filesMutex_);
    const int line = AddFileLine(PendingFileName(), OrderToText(order), true);
    QueueAdded(raises, PendingOrdersNode, line);
  }
  RaiseAll(raises);
}

void TTransactionOperator::Cancel(const TSourceAddress& address) {
  SimulateSubmission();
  if (thread_->Terminated()) return;
  TRaises raises;
  {
    std::lock_guard lock(filesMutex_);
    TStringList pending = LoadLines(PendingFileName());
    // Fills may have removed lines since the request was queued, so the requested line may
    // now hold another order: take the request's line only while it is still a requested
    // cancel, else the first requested cancel (each request queued one entry).
    int index = -1;
    std::optional<TOrder> order;
    const int requested = SourceIndex(address);
    if (requested < static_cast<int>(pending.size())) {
      order = TryOrder(pending[static_cast<std::size_t>(requested)]);
      if (order && order->Item.State == tsCancelRequested) index = requested;
    }
    for (int i = 0; index < 0 && i < static_cast<int>(pending.size()); ++i) {
      order = TryOrder(pending[static_cast<std::size_t>(i)]);
      if (order && order->Item.State == tsCancelRequested) index = i;
    }
    if (index < 0) return;  // filled completely in the meantime

    std::optional<TOrder> logEntry;
    if (order->LogIndex != -1) logEntry = TryOrder(ReadFileLine(LogFileName(), order->LogIndex));
    order->Item.ExecTime = EasternNow();
    order->Item.State = tsCanceled;
    pending.erase(pending.begin() + index);
    SaveLines(PendingFileName(), pending);
    QueueDeleted(raises, PendingOrdersNode, index);
    if (logEntry && logEntry->Item.Shares == 0) {
      SetFileLine(LogFileName(), OrderToText(*order), order->LogIndex);
      QueueRenamed(raises, TransactionLogNode, order->LogIndex);
    } else {
      const int line = AddFileLine(LogFileName(), OrderToText(*order), false);
      QueueAdded(raises, TransactionLogNode, line);
    }
  }
  RaiseAll(raises);
}

void TTransactionOperator::QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer) {
  const TQuoteRecord quote = buffer.Quote;
  if (quote.Valid == 0 || quote.Traded == 0) return;
  TRaises raises;
  bool touched = false;
  {
    std::lock_guard lock(filesMutex_);
    const std::string pendingFile = PendingFileName();
    if (!FileExists(pendingFile)) return;
    TStringList pending = LoadLines(pendingFile);
    std::size_t i = 0;
    while (i < pending.size()) {
      auto order = TryOrder(pending[i]);  // a damaged line is left as it is for the others' sake
      if (!order || order->Stock != stock) {
        ++i;
        continue;
      }
      bool filled = false;
      try {
        filled = FillOrder(*order, quote, raises);
      } catch (const std::exception&) {
        // The stock's history could not be read or written: the fill is not made, and the
        // order stays as it was for the next quote.
        ++i;
        continue;
      }
      if (!filled) {
        ++i;
        continue;
      }
      touched = true;
      if (order->Item.Shares == 0) {
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        SaveLines(pendingFile, pending);
        QueueDeleted(raises, PendingOrdersNode, static_cast<int>(i));
        continue;  // the next order moved up to line i
      }
      pending[i] = OrderToText(*order);
      SaveLines(pendingFile, pending);
      QueueRenamed(raises, PendingOrdersNode, static_cast<int>(i));
      ++i;
    }
  }
  RaiseAll(raises);
  if (touched) OnStockDataChanged.Raise(MakeStockDataRef(stock, 9));
}

bool TTransactionOperator::FillOrder(TOrder& order, const TQuoteRecord& quote, TRaises& raises) {
  const TFillQuote q{QuotePrice(quote.Bid), QuotePrice(quote.Ask), QuotePrice(quote.Last)};
  const double now = EasternNow();
  // Fields of the packed record are copied out and back: no reference may bind to them.
  const std::int32_t shares = order.Item.Shares;
  if (order.Stop != 0) {
    if ((shares > 0 && q.Ask >= order.Stop) || (shares < 0 && q.Bid <= order.Stop)) {
      order.Stop = 0;
      order.Item.OrderTime = now;  // the order's age starts again at the trigger
    } else {
      return false;
    }
  }
  const int dir = shares > 0 ? 1 : -1;
  TFillResult fill = FillPercentAndPrice(AgeFillPercent(order.Item.OrderTime, now), dir, order.Item.Price, q);
  // A quote lacking a side (0) would otherwise fill a sale at a price of 0.
  if (q.Bid <= 0 || q.Ask <= 0 || q.Last <= 0) fill.Percent = 0;

  const std::int32_t quotedVolume = quote.Volume;
  const auto volume = static_cast<std::uint32_t>(quotedVolume > 0 ? quotedVolume : 0);
  if (order.BaseVolume == 0) order.BaseVolume = volume;
  // The day's volume started again: it becomes the base rather than a huge trade.
  if (volume < order.BaseVolume) order.BaseVolume = volume;
  const std::int64_t open = std::abs(static_cast<std::int64_t>(shares));
  const std::int32_t filled = FillQuantity(volume, order.BaseVolume, fill.Percent,
                                           static_cast<std::int32_t>(std::min<std::int64_t>(open, std::numeric_limits<std::int32_t>::max())));
  if (filled <= 0) return true;

  TTransactionItem item;
  item.OrderTime = order.Item.OrderTime;
  item.ExecTime = now;
  item.Shares = dir * filled;
  item.Price = fill.Price;
  item.State = tsExecuted;
  // Loaded, extended and saved before anything else changes, so that a history that cannot
  // be read back whole is never saved shortened and the order stays unfilled instead.
  TStockTransactionHistory history;
  history.SetHistoryStock(order.Stock);
  AddTransaction(history.History, item);
  history.SaveHistory();
  history.UpdatePortfolio();

  order.BaseVolume = volume;
  const std::string logFile = LogFileName();
  std::optional<TOrder> entry;
  if (order.LogIndex != -1) {
    entry = TryOrder(ReadFileLine(logFile, order.LogIndex));
    if (entry && entry->Stock != order.Stock) entry.reset();  // not this order's line
  }
  if (!entry) {
    entry = order;
    entry->Item.Shares = 0;
    entry->Item.State = tsExecuted;
    entry->Item.ExecTime = now;
    const int line = AddFileLine(logFile, OrderToText(*entry), true);
    order.LogIndex = LogIndexOf(line);
    QueueAdded(raises, TransactionLogNode, line);
  }
  if (entry->Item.Shares == 0 || ScaleTo4Decimals(entry->Item.Price) == ScaleTo4Decimals(fill.Price)) {
    entry->Item.Shares += dir * filled;
    entry->Item.Price = fill.Price;
    if (order.LogIndex != -1) {
      SetFileLine(logFile, OrderToText(*entry), order.LogIndex);
      QueueRenamed(raises, TransactionLogNode, order.LogIndex);
    }
  } else {
    entry->Item = item;
    const int line = AddFileLine(logFile, OrderToText(*entry), true);
    order.LogIndex = LogIndexOf(line);
    QueueAdded(raises, TransactionLogNode, line);
  }
  order.Item.Shares = shares - dir * filled;
  return true;
}

}  // namespace quorin
