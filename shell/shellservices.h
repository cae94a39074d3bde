// Services the shell offers the rest of the program: the default header lines of web
// requests, the trace log, ordinal texts, and three start-up steps that prepare stored data
// (the index member lists, the sector and industry names, and the remapping of every stored
// stock list after the stock database was renumbered).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "market_data/croutines.h"
// DefaultRequestHeaders, the header lines every web request sends, lives with the download
// sources, which use it from the market-data layer.
#include "market_data/historysources.h"
#include "platform/seams.h"

namespace quorin {

// Start-up shows the status text on its splash and lets the message loop run.
struct TShellServiceHooks {
  TSeam<void(const std::string&)> ShowStatus{"ShellServiceHooks.ShowStatus"};
  TSeam<void()> PumpMessages{"ShellServiceHooks.PumpMessages"};
};
extern TShellServiceHooks ShellServiceHooks;

// 1 when no debugger is attached, 0 when one is; set when the unit is initialised. The trace
// log is written only while it is 0.
extern std::atomic<std::uint8_t> TraceFlag;
// The number of sectors LoadSectorLists read.
extern int SectorCount;

// True when a process status text (/proc/<pid>/status) names a tracer ("TracerPid:" not 0).
bool TracerInStatus(std::string_view statusText);
// Reads /proc/self/status; false when it cannot be read.
bool DebuggerAttached();
// Sets TraceFlag from DebuggerAttached().
void InitTraceFlag();

// Appends "yyyy-mm-dd hh:mm:ss <text>" to Configuration/log.txt while a debugger is attached;
// never reports an error.
void DebugLog(std::string_view text);
// "1st", "2nd", "3rd", then "<n>th" (21 gives "21th"); "" below 1.
void OrdinalText(int n, std::string& text);
std::string OrdinalText(int n);

// Loads IndexLists from Data/indices.list, writes the combined list Data/tot.list and, for
// every index member file Indices/<i>.list, its distinct sorted symbols as Indices/_<i>.list.
// False (error set) when Data/indices.list is missing or a file cannot be written.
bool PrepareIndexLists(std::string* error = nullptr);
// Loads SectorNames from Groups/0.list and each sector's industries from Groups/<letters>.list
// into IndustryNames and SectorIndustryCounts; both name lists then hold at least 256 entries,
// entry 254 "Index". At most 256 sectors are read (sector codes are bytes). False (error set)
// when Groups/0.list or a sector file is missing; what could be read is loaded all the same.
bool LoadSectorLists(std::string* error = nullptr);
// Applies every conversion table named in Data/dbcconversions.list whose FromStamp is not
// below oldStamp to the stock lists stored in Dynamic/ (needs the source-kind table), then
// records the loaded database's stamp as [Update] OldDBAge at once, so that a run that ends
// without a normal shutdown does not remap the lists a second time. False when the stamp
// could not be recorded.
bool RemapStoredLists(int oldStamp);

}  // namespace quorin
