/*
 * Keeps the process-wide list of live seams and tells which required ones are empty. A seam's
 * constructor adds an entry and its destructor removes it by address, while the queries walk the
 * list and ask each entry's IsSet at that moment. The reporter and the trace writer sit in the
 * same registry under the same mutex.
 */
#include "platform/seams.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace quorin {
namespace {

struct TRegistry {
  std::mutex Mutex;
  std::vector<seams_detail::TEntry> Entries;
  TEmptySeamReporter Reporter;
  std::function<void(const std::string&)> Trace;
};

// Seams are globals of many units: the registry must exist before the first of them.
TRegistry& Registry() {
  // Never deleted, so a global seam destroyed late at exit can still unregister.
  static TRegistry* r = new TRegistry();
  return *r;
}

}  // namespace

namespace seams_detail {
void Register(const TEntry& entry) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  r.Entries.push_back(entry);
}
void Unregister(const void* object) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  auto& e = r.Entries;
  e.erase(std::remove_if(e.begin(), e.end(), [&](const TEntry& x) { return x.Object == object; }), e.end());
}
}  // namespace seams_detail

std::vector<TSeamInfo> RegisteredSeams() {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  std::vector<TSeamInfo> out;
  out.reserve(r.Entries.size());
  for (const auto& e : r.Entries)
    out.push_back({e.Name, e.Required, e.Reason != nullptr ? e.Reason : "", e.IsSet(e.Object)});
  return out;
}

std::vector<std::string> UnsetRequiredSeams() {
  std::vector<std::string> out;
  for (const auto& s : RegisteredSeams())
    if (s.Required && !s.Set) out.push_back(s.Name);
  // unique drops only neighbouring duplicates, hence the sort; two empty seams with one name give
  // one entry.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void SetEmptySeamReporter(TEmptySeamReporter reporter) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  r.Reporter = std::move(reporter);
}

void SetSeamTraceWriter(std::function<void(const std::string& line)> writer) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  r.Trace = std::move(writer);
}

void ReportEmptySeam(const std::string& name) {
  TEmptySeamReporter reporter;
  std::function<void(const std::string&)> trace;
  {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    // Copied so that both run without the lock: a reporter may itself call RegisteredSeams, which
    // takes the same mutex.
    reporter = r.Reporter;
    trace = r.Trace;
  }
  // An installed reporter replaces the default entirely, so neither standard error nor the trace
  // gets a line.
  if (reporter) {
    reporter(name);
    return;
  }
  const std::string line = "Quorin: the seam " + name + " was called but nothing fills it";
  std::fprintf(stderr, "%s\n", line.c_str());
  if (trace) trace(line);
}

}  // namespace quorin
