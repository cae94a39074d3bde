/*
 * Runs stock scans in the background and files their outcome under Result nodes of the source
 * tree. A request enters through Drop or Start, which either launches a scan or leaves a job in
 * the queue; the pump timer later takes queued jobs one after another. The scan thread loads the
 * criteria, may have the data updated first, then spreads the stocks over worker threads while it
 * consumes their verdicts in list order and publishes them in portions. Its end handler is posted
 * to the main thread, where the operator joins it and restarts the pump. Worker hand-out, verdicts
 * and the halt flag share one mutex and one condition variable.
 */
#include "analysis/_scanoperator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/quoteevents.h"
#include "market_data/sourceevents.h"
#include "platform/dialogs.h"
#include "platform/executor.h"

namespace quorin {

namespace {

constexpr std::uint8_t kRootExplorer = 255;
constexpr std::uint8_t kScanKind = 6;
constexpr std::uint8_t kResultKind = 21;
constexpr std::uint8_t kCriteriaKind = 5;
// The order is fixed: Publish sends the passing, new and gone lists to children 0, 1 and 2, so a
// caption must stay at the index of its list.
const char* const kResultChildren[3] = {"Results", "New Stocks (Since one point ago)", "Stocks no longer in"};

std::unique_ptr<TFixedWordList> NewList() {
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  return list;
}

std::uint8_t KindOf(const TSourceAddress& a) { return SourceNodeOf(a).Kind; }

// What a worker found for one stock.
constexpr std::uint8_t kPending = 0;
constexpr std::uint8_t kUnreadable = 1;    // the data check itself failed: the stock is dropped
constexpr std::uint8_t kInsufficient = 2;  // data missing for a timeframe or reference
constexpr std::uint8_t kFailed = 3;        // the evaluation failed: the stock is dropped
constexpr std::uint8_t kEvaluated = 4;     // with kNow and kBefore for the two bar positions
constexpr std::uint8_t kNow = 8;
constexpr std::uint8_t kBefore = 16;

std::string SymbolOf(int stock) { return StockDatabase ? StockSymbol(*StockDatabase, stock) : std::string(); }

// The set-data operator lives on the main thread (its timers, its update thread); the scan
// thread asks it there.
template <class F>
auto OnMainThread(F f) {
  // The result is default-constructed before f runs, so f must return a value; callers with
  // nothing to report return 0. RunAndWait blocks until f is done, which keeps the by-reference
  // captures valid.
  decltype(f()) result{};
  MainThreadExecutor::Instance().RunAndWait([&] { result = f(); });
  return result;
}

}  // namespace

// ---- queue entries ----

std::string ScanJobToText(const TScanJob& job) {
  return "&" + SourceToText(job.Criteria) + "$&" + SourceToText(job.Source) + "$&" + SourceToText(job.Result) + "$";
}

TScanJob TextToScanJob(std::string_view text) {
  TScanJob job;
  job.Criteria = TextToSource(FieldText(text, 0));
  job.Source = TextToSource(FieldText(text, 1));
  job.Result = TextToSource(FieldText(text, 2));
  return job;
}

// Entries and EntryNodes run in parallel, while tree indexes may have gaps. With three children
// and the middle one unreadable, Count is 2 and EntryNodes is {0, 2}. A line that throws does so
// before either array grows, so the two stay aligned.
void TScanQueue::Load() {
  Count = 0;
  Entries.clear();
  EntryNodes.clear();
  QueueNode = ChildSource(TScanOperator::ScansRoot(), 1);
  const int children = std::min(SourceChildCount(QueueNode), MaxSourceChildren);
  for (int i = 0; i < children; ++i) {
    const TSourceAddress entry = ChildSource(QueueNode, i);
    try {
      Entries.push_back(TextToScanJob(ReadFileLine(SourceFileName(entry, false), 0)));
      EntryNodes.push_back(i);
      ++Count;
    } catch (const EConvertError&) {
      // A damaged entry cannot be run; it stays visible so that the user can delete it.
    }
  }
}

void TScanQueue::Add(const TSourceAddress& criteria, const TSourceAddress& source, const TSourceAddress& result) {
  const TScanJob job{criteria, source, result};
  const std::string caption = SourceCaption(ParentSource(criteria)) + " : " + SourceCaption(result);
  const TSourceAddress entry = AddChildSource(QueueNode, caption, true);
  const std::string file = SourceFileName(entry, false);
  DeleteFileAt(file);
  SaveLines(file, {ScanJobToText(job)});
  // The job joins the arrays after its line has been saved, so a failed save leaves no entry in
  // memory that a later Load could not find.
  Entries.push_back(job);
  EntryNodes.push_back(SourceIndex(entry));
  ++Count;
}

// An index outside the loaded entries is ignored. The index counts readable jobs, not tree
// children; EntryNodes translates it.
void TScanQueue::Remove(int index) {
  if (index < 0 || index >= Count) return;
  const int node = EntryNodes[static_cast<std::size_t>(index)];
  Entries.erase(Entries.begin() + index);
  EntryNodes.erase(EntryNodes.begin() + index);
  --Count;
  // Deleting a child moves its later siblings down by one. With EntryNodes {0, 2}, removing entry
  // 0 leaves {2}, which must become {1} to keep pointing at the same node.
  for (int& n : EntryNodes)
    if (n > node) --n;
  DeleteChildSource(QueueNode, node, true);
}

// ---- the scan thread ----

TSourceAddress ScanScratchNode() {
  TSourceAddress a;
  a.Scope = ssUser;
  // Depth is the index of the last path element in use: the root has depth 0 and uses Path[0],
  // this node has depth 1 and uses Path[0] and Path[1].
  a.Depth = 1;
  a.Path[0] = 1;
  a.Path[1] = 255;
  return a;
}

std::vector<std::uint16_t> CriteriaTimeframes(const TCriteriaList& criteria) {
  std::vector<std::uint16_t> timeframes;
  // A count outside the array bounds is cut to them before the conditions are indexed.
  const int count = std::clamp(criteria.Count, 0, MaxCriteria);
  for (int i = 0; i < count; ++i) {
    const auto t = static_cast<std::uint16_t>(ConditionTimeframe(criteria.Conditions[i]));
    if (std::find(timeframes.begin(), timeframes.end(), t) == timeframes.end()) timeframes.push_back(t);
  }
  return timeframes;
}

// Nothing runs yet. The caller fills in the nodes, UpdateFirst and Workers before Resume, because
// the thread reads them without a lock.
TScanThread::TScanThread(std::function<void()> onTerminate, TScanTimings timings, TScanEventHooks events)
    : onTerminate_(std::move(onTerminate)),
      timings_(timings),
      events_(std::move(events)),
      passing_(NewList()),
      newStocks_(NewList()),
      goneStocks_(NewList()),
      insufficient_(NewList()) {}

// A std::thread that is still joinable when destroyed ends the program, hence the join here. If
// Resume was not called, WaitFor returns at once.
TScanThread::~TScanThread() {
  Terminate();
  WaitFor();
}

void TScanThread::Resume() {
  // The thread stays joinable after its work has ended, until WaitFor joins it, so a second Resume
  // cannot restart the scan.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    try {
      Execute();
    } catch (const std::exception& e) {
      // Nothing may leave a worker; the status line says why the scan stopped.
      StatusText.Set(std::string("Scan stopped: ") + e.what());
    }
    // This must precede the post: the end handler calls WaitFor, which waits for this flag before
    // it joins.
    finished_.store(true);
    if (onTerminate_) MainThreadExecutor::Instance().Post(onTerminate_);
  });
}

void TScanThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    // The flag is atomic but is still set under the mutex. Otherwise a waiter could test it, find
    // it false and go to sleep just after the notification, missing the wake-up.
    terminated_.store(true);
  }
  wake_.notify_all();
}

void TScanThread::WaitFor() {
  if (!thread_.joinable()) return;
  // The scan thread may itself be blocked in OnMainThread. A bare join on the main thread would
  // then deadlock, so posted work is served until the thread reports that it has finished.
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  thread_.join();
}

bool TScanThread::Pause(int ms) {
  std::unique_lock lock(mutex_);
  // A halt cuts the wait short, and the predicate sends the thread back to sleep when a wake-up
  // was meant for another waiter. A negative time counts as 0.
  wake_.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)), [this] { return terminated_.load(); });
  return terminated_.load();
}

void TScanThread::Execute() {
  auto criteria = std::make_unique<TCriteriaList>();
  ClearCriteria(*criteria);
  try {
    LoadCriteria(*criteria, SourceFileName(CriteriaNode, false));
  } catch (const EConvertError& e) {
    StatusText.Set("Scan criteria cannot be read: " + std::string(e.what()));
    // Marks a scan that could not begin as terminated, so Terminated() tells it from one that ran
    // through.
    terminated_.store(true);
    return;
  }
  if (criteria->Count <= 0) {
    StatusText.Set("Add Scan Critera first");
    terminated_.store(true);
    return;
  }
  if (UpdateFirst && !UpdateData(*criteria)) return;
  OnOperatorStateChanged.Raise(this);
  if (events_.UpdateExplorerMenu) OnMainThread([&] { events_.UpdateExplorerMenu(this); return 0; });
  ScanStocks(*criteria);

  // Two steps up: from the Result to "Files", from there to the Scan.
  const TSourceAddress scan = ParentSource(ParentSource(ResultNode));
  ProgressPercent.store(0);
  if (events_.SourceVisited) {
    const TSourceAddress results = ChildSource(ResultNode, 0);
    const std::string caption = SourceCaption(scan) + " Scan Results";
    OnMainThread([&] { events_.SourceVisited(results, caption); return 0; });
  }
  // A halted scan gets here too, because ScanStocks returns normally after a halt.
  StatusText.Set(SourceCaption(ResultNode) + " Scan Ended");
  StatusWindowText.Set("Clear");
}

// False when the scan was halted meanwhile.
bool TScanThread::UpdateData(const TCriteriaList& criteria) {
  TSourceOperator* op = RegisteredOperator(TOperatorKind::SetData);
  if (!op) return !terminated_.load();  // no database management: scan the data as they are
  StatusText.Set("Seeking free download thread...");
  // The address is captured by reference and the query runs on the main thread while this thread
  // waits, so each look at the state costs a round trip.
  auto busyWith = [op](const TSourceAddress& a) {
    return OnMainThread([&] { return static_cast<int>(op->GetState(a) & StateBusy); }) != 0;
  };
  // Waits until the operator is no longer busy with its own active source, so that the new job is
  // not dropped on top of a running one.
  for (;;) {
    TSourceAddress active = OnMainThread([&] {
      TSourceAddress a;
      op->GetActiveSource(a);
      return a;
    });
    if (!busyWith(active) || terminated_.load()) break;
    Pause(timings_.Poll);
  }
  if (Pause(timings_.Settle)) return false;

  auto timeframes = NewList();
  for (std::uint16_t t : CriteriaTimeframes(criteria)) timeframes->Add(t);
  const TSourceAddress scratch = ScanScratchNode();
  // The drop passes an address rather than a list, so the timeframes must be on file before Drop
  // is called.
  timeframes->SaveToFile(SourceFileName(scratch, false));
  const TSourceAddress source = SourceNode;
  OnMainThread([&] { op->Drop(source, scratch); return 0; });

  StatusText.Set("Updating data before scanning...");
  // Gives the operator time to turn busy. If it were still idle at the first look, the loop below
  // would end at once and the scan would start on data not yet updated.
  Pause(timings_.Settle);
  while (!terminated_.load() && busyWith(source)) Pause(timings_.Poll);
  return !terminated_.load();
}

void TScanThread::ScanStocks(const TCriteriaList& criteria) {
  auto stocks = NewList();
  if (SourceNode.Scope == ssDatabase || SourceNode.Scope == ssFiltered) {
    // Without a database last is -1, so the loop does not run and the null pointer is not
    // dereferenced. The last index is inclusive.
    const int last = StockDatabase ? LastStockIndex(*StockDatabase) : -1;
    for (int i = 0; i <= last; ++i)
      if (SourceNode.Scope == ssDatabase || GetFiltered(*StockDatabase, i)) stocks->Items[stocks->Count++] = static_cast<std::uint16_t>(i);
  } else {
    ResolveSourceStocks(SourceNode, *stocks);
  }

  passing_->Clear();
  newStocks_->Clear();
  goneStocks_->Clear();
  insufficient_->Clear();
  // Publishing empty lists with cfReplace clears what an earlier scan left; the later portions use
  // cfAdded and build on that.
  Publish(cfReplace | cfApply);
  StatusText.Set(SourceCaption(ResultNode) + " Scan Started");

  const int last = stocks->Count - 1;
  // The callback runs on the scan thread, one stock at a time, so the lists it fills need no lock.
  EvaluateInOrder(criteria, *stocks, [&](int i, std::uint8_t verdict) {
    const std::uint16_t stock = stocks->Items[i];
    try {
      if (verdict == kUnreadable) return;
      if (verdict == kInsufficient) {
        StatusWindowText.Set("Insufficient Data for " + SymbolOf(stock));
        insufficient_->Add(stock);
        return;
      }
      StatusWindowText.Set("Scanned " + SymbolOf(stock));
      if (verdict == kFailed) return;
      const bool now = (verdict & kNow) != 0;
      const bool before = (verdict & kBefore) != 0;
      // A verdict of 12 (4 + 8) is new and passing, 20 (4 + 16) is gone, 28 (4 + 8 + 16) is
      // passing without being new, and a plain 4 enters no list.
      if (now && !before) newStocks_->Add(stock);
      if (before && !now) goneStocks_->Add(stock);
      // A single stock gives last == 0 and would divide by zero. With 201 stocks, i = 50 gives
      // 100.0 * 50 / 200 = 25 percent.
      ProgressPercent.store(last == 0 ? 100 : static_cast<int>(std::nearbyint(100.0 * i / last)));
      if (now) {
        passing_->Add(stock);
        // The passing list sets the pace: at 100 entries all three lists go out, however few the
        // other two hold.
        if (passing_->Count >= ScanPublishPortion) Publish(cfAdded | cfApply | 8);
      }
    } catch (const std::exception&) {
      // One stock's damaged data must not end the scan of the others.
    }
  });
  // Sends the remainder below a full portion, also after a halt, and is the one call that carries
  // cfAlerts.
  Publish(cfAdded | cfApply | cfAlerts);
}

void TScanThread::EvaluateInOrder(const TCriteriaList& criteria, const TFixedWordList& stocks,
                                  const std::function<void(int, std::uint8_t)>& take) {
  const int count = stocks.Count;
  if (count <= 0) return;
  // hardware_concurrency may return 0 when the number of cores is unknown.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // There are never more workers than stocks: with Workers 0, 8 cores and 3 stocks, 3 threads
  // start.
  const int workers = std::clamp(Workers > 0 ? Workers : cores, 1, count);
  std::vector<std::uint8_t> verdicts(static_cast<std::size_t>(count), kPending);
  int claimed = 0;  // stocks handed to a worker so far (under mutex_)
  bool leave = false;  // the loop below has ended: take no further stock

  // Runs on several workers at once and turns exceptions into verdicts, since one that escaped a
  // std::thread would end the program.
  auto evaluate = [&](std::uint16_t stock) -> std::uint8_t {
    bool sufficient = false;
    try {
      sufficient = HasDataForCriteria(criteria, stock);
    } catch (const std::exception&) {
      return kUnreadable;
    }
    if (!sufficient) return kInsufficient;
    try {
      std::uint8_t v = kEvaluated;
      if (CriteriaAreTrue(criteria, stock, 0, true)) v |= kNow;
      // The same test one bar earlier. Comparing it with the first shows which stocks have just
      // started or stopped passing.
      if (CriteriaAreTrue(criteria, stock, -1, false)) v |= kBefore;
      return v;
    } catch (const std::exception&) {
      return kFailed;
    }
  };
  auto work = [&] {
    for (;;) {
      int i;
      {
        std::lock_guard lock(mutex_);
        // A halt stops the handing out at once; a stock already taken is finished.
        if (leave || terminated_.load() || claimed >= count) return;
        i = claimed++;
      }
      // The evaluation runs outside the lock; holding it here would make the workers take turns.
      const std::uint8_t v = evaluate(stocks.Items[i]);
      {
        std::lock_guard lock(mutex_);
        verdicts[static_cast<std::size_t>(i)] = v;
      }
      // Every finished stock wakes the consumer, which goes on sleeping until the verdict it needs
      // next has arrived.
      wake_.notify_all();
    }
  };

  std::vector<std::thread> pool;
  // However the loop below is left, the workers are told to stop and are joined.
  struct Joiner {
    std::vector<std::thread>& pool;
    std::mutex& mutex;
    bool& leave;
    // The joiner is declared after the pool, the verdicts and the lambdas, so it is destroyed
    // before them and no worker outlives the locals it refers to. The lock is released before
    // joining, as the workers need it to see the flag.
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        leave = true;
      }
      for (auto& t : pool) t.join();
    }
  } joiner{pool, mutex_, leave};
  try {
    pool.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread to be had: the workers that started carry on, or this thread does the work.
  }
  if (pool.empty()) {
    // Without workers the stocks are evaluated and taken in turn on this thread, with the halt
    // checked before each one.
    for (int i = 0; i < count && !terminated_.load(); ++i) take(i, evaluate(stocks.Items[i]));
    return;
  }
  for (int i = 0; i < count; ++i) {
    std::uint8_t v;
    {
      std::unique_lock lock(mutex_);
      if (terminated_.load()) break;
      wake_.wait(lock, [&] {
        // After a halt, a stock already claimed still gets a verdict and is worth waiting for; an
        // unclaimed one does not. With claimed at 5, waiting for i = 4 ends normally, while i = 5
        // has to give up.
        return verdicts[static_cast<std::size_t>(i)] != kPending || (terminated_.load() && claimed <= i);
      });
      v = verdicts[static_cast<std::size_t>(i)];
    }
    if (v == kPending) break;  // halted before any worker took the stock
    // Called without the lock, so that publishing and status updates do not hold up the workers.
    take(i, v);
  }
}

void TScanThread::Publish(std::uint8_t flags) {
  flags |= cfApply;
  const TFixedWordList* lists[3] = {passing_.get(), newStocks_.get(), goneStocks_.get()};
  for (int k = 0; k < 3; ++k) OnSourceContentsChanged.Raise(ChildSource(ResultNode, k), flags, *lists[k]);
  // Emptied after each publication, so the next portion carries just the stocks found since.
  passing_->Clear();
  newStocks_->Clear();
  goneStocks_->Clear();
}

// ---- the operator ----

TSourceAddress TScanOperator::ScansRoot() {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Depth = 0;
  a.Path[0] = 1;
  return a;
}

TSourceAddress TScanOperator::ScanContainer() { return ChildSource(ScansRoot(), 0); }

TScanOperator::TScanOperator() {
  // The queue has been loaded by its own constructor. Starting through the timer lets the owner
  // bind Events and Timings before StartScan copies them into the thread.
  pump_.Start(1, [this] { Pump(); });
}

TScanOperator::~TScanOperator() {
  // The order matters: stop the pump so that no new scan starts, expire alive_, then join. WaitFor
  // serves posted work and may run the end handler, which then finds the token gone and does
  // nothing.
  pump_.Stop();
  alive_.reset();  // the end handler posted by the thread must not reach a dying operator
  if (thread_) {
    thread_->Terminate();
    thread_->WaitFor();
    thread_.reset();
  }
  if (Editor.FreeEditor) Editor.FreeEditor();
}

void TScanOperator::Pump() {
  // The timer fires once per start; ScanTerminated starts it again for the next job.
  pump_.Stop();
  if (Closing.load()) return;
  Queue.Load();
  if (Queue.Count == 0) return;
  // Taken as a copy because Remove erases the entry. The job leaves the queue before it starts, so
  // it is not run a second time from there.
  const TScanJob job = Queue.Get(0);
  Queue.Remove(0);
  StartScan(job.Criteria, job.Source, job.Result);
}

void TScanOperator::StartScan(const TSourceAddress& criteria, const TSourceAddress& source, const TSourceAddress& result) {
  // The handler holds a weak reference, so it neither keeps the token alive nor touches the
  // operator once the destructor has reset it.
  std::weak_ptr<int> alive = alive_;
  thread_ = std::make_unique<TScanThread>(
      [this, alive] {
        if (alive.lock()) ScanTerminated();
      },
      Timings, Events);
  activeSource_ = result;
  // Set before the question is shown, so a Start that arrives while the dialog is open sees
  // Running() and queues its job.
  state_.store(StateBusy);
  const int answer = Dialogs().MessageBox("Do you want to Update the Data for scanning?", SourceCaption(criteria), mbYesNo);
  thread_->UpdateFirst = answer == mrYes;
  thread_->Workers = ScanWorkers;
  thread_->CriteriaNode = criteria;
  thread_->SourceNode = source;
  thread_->ResultNode = result;
  thread_->Resume();
}

// Runs on the main thread. The state is cleared first so that listeners asking for it see an idle
// operator; WaitFor is then short, since the thread set its finished flag before posting this
// call.
void TScanOperator::ScanTerminated() {
  state_.store(0);
  OnOperatorStateChanged.Raise(this);
  if (Events.UpdateExplorerMenu) Events.UpdateExplorerMenu(this);
  if (thread_) {
    thread_->WaitFor();
    thread_.reset();
  }
  pump_.Start(1, [this] { Pump(); });
}

void TScanOperator::WaitUntilIdle() {
  // The operator is idle between two queued jobs as well, so this may return while the queue still
  // holds work.
  MainThreadExecutor::Instance().WaitUntil([this] { return !Running(); });
}

TSourceAddress TScanOperator::FilteredResultOf(const TSourceAddress& scan) {
  const TSourceAddress files = ChildSource(scan, 0);
  const int i = FindChildSource(files, SourceCaption(TSourceAddress{0, ssFiltered, {}}));
  // With no filtered Result the scan node itself is returned, which GetState then finds different
  // from the active Result.
  return i < 0 ? scan : ChildSource(files, i);
}

std::uint8_t TScanOperator::GetState(TSourceAddress address) {
  TSourceAddress node = address;
  // A Scan node reports the state of its filtered Result, the one that Start on a Scan node runs.
  // Scans of other sources show on their own Result nodes.
  if (address.Scope == ssUser && KindOf(address) == kScanKind) node = FilteredResultOf(address);
  return SameSource(node, activeSource_) ? state_.load() : 1;
}

std::string TScanOperator::GetStatusText() {
  if (!Running()) return std::string();
  return SourceCaption(ParentSource(ParentSource(activeSource_))) + " is scanning through " + SourceCaption(activeSource_);
}

void TScanOperator::Start(TSourceAddress address) {
  if (address.Scope != ssUser) return;
  const std::uint8_t kind = KindOf(address);
  if (kind == kScanKind) {
    TSourceAddress filtered = address;
    filtered.Scope = ssFiltered;
    // Drop finds or creates the matching Result and calls Start again with it, so this path ends
    // in the branch for Result nodes below.
    Drop(address, filtered);
    return;
  }
  if (kind != kResultKind) return;
  TSourceAddress criteria = ParentSource(address);  // "Files"
  // "Files" is child 0 of the Scan and "Criteria" is child 1, so raising the index by one leads to
  // the sibling.
  SetSourceIndex(criteria, SourceIndex(criteria) + 1);
  const TSourceAddress scanned = ChildSource(ChildSource(address, 0), 0);
  // The source is read back from the caption that Drop stored; text that is no address throws
  // EConvertError and nothing is started.
  const TSourceAddress source = TextToSource(SourceCaption(scanned));
  if (Running())
    Queue.Add(criteria, source, address);
  else
    StartScan(criteria, source, address);
}

void TScanOperator::Drop(TSourceAddress target, TSourceAddress source) {
  if (target.Scope != ssUser || KindOf(target) != kScanKind) return;
  const TSourceAddress files = ChildSource(target, 0);
  const std::string caption = SourceCaption(source);
  TSourceAddress result;
  // Results are matched by caption, so dropping the same source again reuses its Result instead of
  // adding another.
  const int found = FindChildSource(files, caption);
  if (found >= 0) {
    result = ChildSource(files, found);
  } else {
    result = AddChildSource(files, caption, false);
    for (int k = 0; k < 3; ++k) SetSourceCaption(ChildSource(result, k), kResultChildren[k], false);
    OnSourceAdded.Raise(result, std::string(), 0, kRootExplorer);
  }
  // A Result made elsewhere may lack its lists; they are named in order so none lands astray.
  for (int k = SourceChildCount(result); k < 3; ++k) SetSourceCaption(ChildSource(result, k), kResultChildren[k], false);
  const TSourceAddress results = ChildSource(result, 0);
  // Deletes from the end, so the indexes of the children still to be deleted do not shift.
  for (int i = std::min(SourceChildCount(results), MaxSourceChildren) - 1; i >= 0; --i) DeleteChildSource(results, i, true);
  // This child must exist before Start(result), which takes the source to scan from its caption.
  AddChildSource(results, SourceToText(source), false);
  Start(result);
}

void TScanOperator::Halt(TSourceAddress) {
  // This is a request only: the scan is still busy until its thread has ended and ScanTerminated
  // has run. The address is not looked at, as one scan runs at a time.
  if (thread_) thread_->Terminate();
}

void TScanOperator::ShowSource(TSourceAddress address, std::uint8_t mode) {
  if (mode & 1) {
    const TSourceAddress criteria = ParentSource(address);
    // Remembered so that SourceRenamed and SourceDeleted can tell whether a change concerns the
    // criteria open in the editor.
    editorCriteria_ = criteria;
    editorHasCriteria_ = true;
    if (Editor.ShowCondition)
      Editor.ShowCondition(criteria, SourceCaption(ParentSource(criteria)) + " Criteria", SourceIndex(address));
    if (Editor.ShowEditor) Editor.ShowEditor((mode & 8) != 0);
  }
  if ((mode & 16) && Editor.HideEditor) Editor.HideEditor();
}

void TScanOperator::GetChildCaption(TSourceAddress address, int index, std::string& caption, bool& flag) {
  // Cleared first, so a damaged file or an index out of range yields an empty caption.
  caption.clear();
  auto criteria = std::make_unique<TCriteriaList>();
  ClearCriteria(*criteria);
  try {
    LoadCriteria(*criteria, SourceFileName(address, false));
  } catch (const EConvertError&) {
    return;  // a damaged line shows no sentence
  }
  if (index < 0 || index >= criteria->Count) return;
  caption = ConditionText(criteria->Conditions[index], flag);
}

void TScanOperator::NewChild(TSourceAddress address) {
  if (address.Scope != ssUser || KindOf(address) != kCriteriaKind) return;
  auto criteria = std::make_unique<TCriteriaList>();
  ClearCriteria(*criteria);
  const std::string file = SourceFileName(address, false);
  // A conversion error is left to the caller here; it leaves before SaveCriteria, so an unreadable
  // file is not overwritten.
  LoadCriteria(*criteria, file);
  if (criteria->Count >= MaxCriteria) return;  // a criteria list holds 21 conditions
  ClearCondition(criteria->Conditions[criteria->Count]);
  ++criteria->Count;
  // Saved before the announcement, so a listener that reads the file finds the new condition. With
  // 2 conditions before, Count is now 3 and the new child has index 2.
  SaveCriteria(*criteria, file);
  const TSourceAddress child = ChildSource(address, criteria->Count - 1);
  OnSourceAdded.Raise(child, ConditionText(criteria->Conditions[criteria->Count - 1], true), 1, kRootExplorer);
}

void TScanOperator::SourceRenamed(TSourceAddress address) {
  // The editor's title carries the caption of the Scan, the parent of its criteria node, so that
  // is the rename to watch for.
  if (editorHasCriteria_ && SameSource(address, ParentSource(editorCriteria_)) && Editor.SetCaption)
    Editor.SetCaption(SourceCaption(address) + " Criteria");
}

void TScanOperator::SourceDeleted(TSourceAddress address) {
  if (!editorHasCriteria_ || !SameSource(address, editorCriteria_)) return;
  // Moves up to the parent before DetachEditor is called, so the editor is not handed the address
  // of the deleted node.
  editorCriteria_ = ParentSource(editorCriteria_);
  if (Editor.DetachEditor) Editor.DetachEditor(editorCriteria_);
}

}  // namespace quorin
