// Scans: every stock of a source tested against a criteria list, the passing stocks filed in
// the result lists of a "Result" node. The operator of the root "Scans" keeps the nodes, runs
// one scan at a time on a worker thread and keeps the scans that wait their turn in a queue
// that lives in the source tree (so that it survives a restart).
//
// Tree (user root 1): child 0 "Scans" holds the "Scan" nodes (child 0 "Files" with one "Result"
// per scanned source, child 1 "Criteria" whose data file is the criteria file); child 1 "Queue"
// holds one "Queue Entry" per waiting scan. A Result has the stock lists "Results", "New Stocks
// (Since one point ago)" and "Stocks no longer in"; the one child of "Results" is captioned
// with the address text of the source the Result scans.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/_conditionals.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "platform/scheduler.h"
#include "platform/seams.h"

namespace quorin {

// One scan: the "Criteria" node, the source scanned and the "Result" node filled.
struct TScanJob {
  TSourceAddress Criteria;
  TSourceAddress Source;
  TSourceAddress Result;
};

// The queue's entry line: "&criteria$&source$&result$" (address texts).
std::string ScanJobToText(const TScanJob& job);
// Fields by position; a missing field reads as a cleared address. Throws EConvertError for an
// address text that is no address.
TScanJob TextToScanJob(std::string_view text);

class TScanQueue {
 public:
  TScanQueue() { Load(); }

  // Rebuilds the jobs from the children of QueueNode, in order. An entry whose line cannot be
  // read is skipped (it stays in the tree for the user to delete).
  void Load();
  // Appends the job and a "Queue Entry" child (announced) whose data file holds the job line.
  void Add(const TSourceAddress& criteria, const TSourceAddress& source, const TSourceAddress& result);
  // The job leaves the array and its child leaves the tree (announced).
  void Remove(int index);
  TScanJob Get(int index) const { return Entries.at(static_cast<std::size_t>(index)); }

  std::int32_t Count = 0;
  std::vector<TScanJob> Entries;
  TSourceAddress QueueNode;  // root 1, child 1
  // The child of each entry, so that Remove deletes the node the job came from even after an
  // unreadable entry was skipped.
  std::vector<int> EntryNodes;
};

// The windows of the scan condition editor, reached through callbacks that the shell sets.
struct TScanEditorHooks {
  // Loads condition index of the criteria node's file; caption is the caption bar's text.
  TSeam<void(const TSourceAddress& criteria, const std::string& caption, int index)> ShowCondition{"TScanOperator.Editor.ShowCondition"};
  // toggle: flip the editor's visibility; otherwise bring it to the front or show it.
  TSeam<void(bool toggle)> ShowEditor{"TScanOperator.Editor.ShowEditor"};
  TSeam<void()> HideEditor{"TScanOperator.Editor.HideEditor"};
  TSeam<void(const std::string& caption)> SetCaption{"TScanOperator.Editor.SetCaption"};
  // The editor's criteria node becomes newCriteria and its controls are disabled.
  TSeam<void(const TSourceAddress& newCriteria)> DetachEditor{"TScanOperator.Editor.DetachEditor"};
  // The operator is going away: free the editor window.
  TSeam<void()> FreeEditor{"TScanOperator.Editor.FreeEditor"};
};

// Program-wide events whose slots the hub declares; until then the shell binds these.
struct TScanEventHooks {
  TSeam<void(const TSourceAddress&, const std::string&)> SourceVisited{"TScanOperator.Events.SourceVisited"};
  TSeam<void(const void* sender)> UpdateExplorerMenu{"TScanOperator.Events.UpdateExplorerMenu"};
};

// Waits of the scan thread in milliseconds (tests shorten them).
struct TScanTimings {
  int Poll = 500;    // between two looks at the update's state
  int Settle = 100;  // before and after handing the update its job
};

constexpr int ScanPublishPortion = 100;

// The scan's worker. Created suspended; Resume starts it; its end handler is posted to the main
// thread when Execute has returned.
class TScanThread {
 public:
  TScanThread(std::function<void()> onTerminate, TScanTimings timings, TScanEventHooks events);
  ~TScanThread();  // terminates and joins
  TScanThread(const TScanThread&) = delete;
  TScanThread& operator=(const TScanThread&) = delete;

  void Resume();
  // Asks the thread to leave at its next check.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // Joins; on the main thread the executor is drained meanwhile.
  void WaitFor();

  bool UpdateFirst = false;
  // Threads that evaluate the stocks; 0: one per core. Whatever their number, the lists, the
  // portions published, the texts and the progress follow the stocks in the source's order.
  int Workers = 0;
  TSourceAddress CriteriaNode;
  TSourceAddress SourceNode;
  TSourceAddress ResultNode;

 private:
  void Execute();
  bool UpdateData(const TCriteriaList& criteria);
  void ScanStocks(const TCriteriaList& criteria);
  // Evaluates the stocks on the worker threads and hands each verdict to take(i, verdict) on
  // this thread, in list order, until the list ends or the scan is halted.
  void EvaluateInOrder(const TCriteriaList& criteria, const TFixedWordList& stocks,
                       const std::function<void(int, std::uint8_t)>& take);
  void Publish(std::uint8_t flags);
  // Waits up to ms; true when termination was asked meanwhile.
  bool Pause(int ms);

  std::function<void()> onTerminate_;
  TScanTimings timings_;
  TScanEventHooks events_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::unique_ptr<TFixedWordList> passing_, newStocks_, goneStocks_, insufficient_;
};

// The scratch node the update's timeframes are written to: user scope, path 1, 255.
TSourceAddress ScanScratchNode();
// The timeframes the criteria need, each once, in condition order.
std::vector<std::uint16_t> CriteriaTimeframes(const TCriteriaList& criteria);

class TScanOperator : public TSourceOperator {
 public:
  // Loads the queue and starts the pump, so that jobs left from the last run start at once.
  TScanOperator();
  ~TScanOperator() override;  // halts and joins a running scan, frees the editor
  TScanOperator(const TScanOperator&) = delete;
  TScanOperator& operator=(const TScanOperator&) = delete;

  void SourceRenamed(TSourceAddress address) override;
  void SourceDeleted(TSourceAddress address) override;
  std::uint8_t GetState(TSourceAddress address) override;
  std::string GetStatusText() override;
  void GetActiveSource(TSourceAddress& address) override { address = activeSource_; }
  void ShowSource(TSourceAddress address, std::uint8_t mode) override;
  void Start(TSourceAddress address) override;
  void Halt(TSourceAddress address) override;
  // flag in: the short form of the sentence.
  void GetChildCaption(TSourceAddress address, int index, std::string& caption, bool& flag) override;
  void NewChild(TSourceAddress address) override;
  void Drop(TSourceAddress target, TSourceAddress source) override;

  void StartScan(const TSourceAddress& criteria, const TSourceAddress& source, const TSourceAddress& result);
  bool Running() const { return (state_.load() & StateBusy) != 0; }
  // Waits until no scan runs (shutdown, tests); the executor is drained meanwhile.
  void WaitUntilIdle();

  TScanQueue Queue;
  TScanEditorHooks Editor;
  TScanEventHooks Events;
  TScanTimings Timings;
  int ScanWorkers = 0;  // handed to each scan thread (0: one per core)

  static TSourceAddress ScansRoot();      // root 1
  static TSourceAddress ScanContainer();  // root 1, child 0

 private:
  void ScanTerminated();
  void Pump();
  TSourceAddress FilteredResultOf(const TSourceAddress& scan);

  std::atomic<std::uint8_t> state_{0};
  TSourceAddress activeSource_;
  std::unique_ptr<TScanThread> thread_;
  TSchedulerTimer pump_;
  TSourceAddress editorCriteria_;
  bool editorHasCriteria_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quorin
