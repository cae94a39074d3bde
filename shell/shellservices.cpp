/*
 * Prepares stored stock data at start-up and offers a trace log and small text helpers. The
 * start-up steps report progress through optional hooks and hand back false with the first error
 * text. Remapping reads conversion tables in file order, turns each into a lookup by old stock
 * number and rewrites the affected list files, then records the database stamp. The trace log
 * depends on TraceFlag, which is set during static initialisation from the tracer line of the
 * process status.
 */
#include "shell/shellservices.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "market_data/_fundamental.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "platform/clock.h"

namespace quorin {

TShellServiceHooks ShellServiceHooks;
std::atomic<std::uint8_t> TraceFlag{1};
int SectorCount = 0;

namespace {

// Sector and industry codes are bytes; the built-in index lists use code 254.
constexpr int kNameEntries = 256;
constexpr int kIndexCode = 254;

// Runs InitTraceFlag during static initialisation. TraceFlag has a constant initialiser, so its
// starting 1 is in place before this call and cannot overwrite the result.
const bool g_traceFlagSet = (InitTraceFlag(), true);

// Held from opening the log to closing it, so that lines from several threads do not mix.
std::mutex g_logMutex;

void ShowStatus(const std::string& text) {
  if (ShellServiceHooks.ShowStatus) ShellServiceHooks.ShowStatus(text);
}

void PumpMessages() {
  if (ShellServiceHooks.PumpMessages) ShellServiceHooks.PumpMessages();
}

std::string TwoDigits(int v) {
  std::string s = IntToStr(v);
  return s.size() < 2 ? "0" + s : s;
}

TStringList SortedDistinct(TStringList lines) {
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// The number is the position of the index in indices.list, counted from 0, so reordering that file
// changes which member file belongs to which line.
std::string IndexMemberFile(std::size_t i) { return Paths.Indices + IntToStr(static_cast<std::int64_t>(i)) + ".list"; }

// Keeps the first message: later failures leave a filled string alone, so the caller must pass an
// empty one to receive anything.
void Fail(std::string* error, const std::string& why) {
  if (error && error->empty()) *error = why;
}

// A stored node's data file: an even number of digits, two per level.
bool IsNodeFileName(const std::string& name) {
  // "0102" passes, while "012" fails for its odd length and "0102.chl" for its letters and dot.
  if (name.empty() || name.size() % 2 != 0 || name.size() > 2 * (MaxSourceDepth + 1)) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Old stock number -> new number (65535 removed), from the first occurrence; -1 unchanged.
std::vector<std::int32_t> ConversionMap(const TConversionTable& table) {
  // Covers every 16-bit stock number, so callers can index it without a range check. Old numbers
  // 5, 7, 5 with new numbers 9, 65535, 3 give map[5] = 9 and map[7] = 65535; the second 5 is
  // ignored.
  std::vector<std::int32_t> map(65536, -1);
  const int count = std::min({static_cast<int>(table.OldIndexes.Count), static_cast<int>(table.NewIndexes.Count), MaxStocks});
  for (int j = 0; j < count; ++j) {
    const std::uint16_t from = table.OldIndexes.Items[j];
    if (map[from] == -1) map[from] = table.NewIndexes.Items[j];
  }
  return map;
}

void RemapListFile(const std::string& path, const std::vector<std::int32_t>& map) {
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  if (!list->LoadFromFile(path)) return;
  bool changed = false;
  // w is the write position and never passes p, so the list can be compacted in place. With 5 to
  // 9, 7 removed and 8 unchanged, items 5, 7, 8 become 9, 8 and w ends at 2.
  int w = 0;
  for (int p = 0; p < list->Count; ++p) {
    const std::int32_t to = map[list->Items[p]];
    if (to == 65535) {
      changed = true;
      continue;
    }
    if (to >= 0 && to != list->Items[p]) {
      list->Items[p] = static_cast<std::uint16_t>(to);
      changed = true;
    }
    list->Items[w] = list->Items[p];
    // Data runs parallel to Items and must move with them, or entries after a removed stock would
    // carry another stock's data.
    list->Data[w] = list->Data[p];
    ++w;
  }
  // A list the table does not touch is not rewritten.
  if (!changed) return;
  list->Count = static_cast<std::uint16_t>(w);
  list->SaveToFile(path);
}

void RemapDynamicLists(const std::vector<std::int32_t>& map) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Names are gathered before any file is rewritten, so the directory is not changing while it is
  // being walked.
  std::vector<std::string> names;
  for (fs::directory_iterator it(Paths.Dynamic, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (!it->is_regular_file(fe) || it->file_size(fe) == 0 || fe) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!IsNodeFileName(name)) continue;  // caption files (.chl) and strays
    try {
      const TSourceAddress address = TextToSource("LOC1" + name);
      // Only nodes of kind 0 have their files remapped.
      if (SourceNodeOf(address).Kind != 0) continue;
      RemapListFile(Paths.Dynamic + name, map);
    } catch (const std::exception&) {
      // one unreadable or unwritable list does not stop the others
    }
  }
}

bool RecordDatabaseStamp() {
  if (!StockDatabase) return false;
  // The value in memory is updated even when the settings file is absent or cannot be written; the
  // result tells only whether the stamp was stored.
  UpdateOldDBAge = StockDatabase->Stamp;
  if (!SettingsIni) return false;
  try {
    SettingsIni->WriteInteger("Update", "OldDBAge", StockDatabase->Stamp);
  } catch (const EIniFileError&) {
    return false;
  }
  return true;
}

}  // namespace

bool TracerInStatus(std::string_view statusText) {
  for (const std::string& line : TextToLines(statusText)) {
    if (line.rfind("TracerPid:", 0) != 0) continue;
    int pid = 0;
    // The first "TracerPid:" line decides; substr(10) skips that label, and a value that does not
    // parse counts as no tracer.
    return TryStrToInt(line.substr(10), pid) && pid != 0;
  }
  return false;
}

bool DebuggerAttached() {
  std::FILE* f = std::fopen("/proc/self/status", "rb");
  if (!f) return false;
  std::string text;
  char buffer[4096];
  // Read in chunks until nothing comes back, since files under /proc do not report their real
  // size.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return TracerInStatus(text);
}

void InitTraceFlag() { TraceFlag = DebuggerAttached() ? 0 : 1; }

void DebugLog(std::string_view text) {
  (void)g_traceFlagSet;
  if (TraceFlag != 0) return;
  try {
    const double now = Clock().NowLocal();
    const TTimeParts t = DecodeTime(now);
    std::string line = DateToText(now) + " " + TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" +
                       TwoDigits(t.Second) + " " + std::string(text) + "\r\n";
    std::lock_guard lock(g_logMutex);
    // Opened and closed for each line, so a written line is in the file before the next one
    // starts.
    std::FILE* f = std::fopen(Paths.Log.c_str(), "ab");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
    std::fclose(f);
  } catch (...) {
    // the trace never disturbs what is traced
  }
}

void OrdinalText(int n, std::string& text) {
  switch (n) {
    case 1:
      text = "1st";
      break;
    case 2:
      text = "2nd";
      break;
    case 3:
      text = "3rd";
      break;
    default:
      text = n > 3 ? IntToStr(n) + "th" : std::string();
  }
}

std::string OrdinalText(int n) {
  std::string text;
  OrdinalText(n, text);
  return text;
}

bool PrepareIndexLists(std::string* error) {
  ShowStatus("Preparing indices lists");
  PumpMessages();
  const std::string indicesList = Paths.Data + "indices.list";
  // Cleared before the check, so a missing indices.list leaves no index lists from an earlier
  // call.
  IndexLists.clear();
  if (!FileExists(indicesList)) {
    Fail(error, indicesList + ": the list of index lists is missing");
    return false;
  }
  IndexLists = LoadLines(indicesList);
  const std::size_t n = IndexLists.size();
  try {
    TStringList combined;
    for (std::size_t i = 0; i < n; ++i)
      if (FileExists(IndexMemberFile(i))) {
        // Duplicates are removed within one index only; a stock belonging to two indices appears
        // twice in the combined list.
        const TStringList lines = SortedDistinct(LoadLines(IndexMemberFile(i)));
        combined.insert(combined.end(), lines.begin(), lines.end());
      }
    if (FileExists(Paths.GntList))
      for (const std::string& line : LoadLines(Paths.GntList)) combined.push_back(line + "|");
    if (!combined.empty()) combined.erase(combined.begin());
    SaveLines(Paths.TotList, combined);

    for (std::size_t i = 0; i < n; ++i) {
      if (!FileExists(IndexMemberFile(i))) continue;
      TStringList symbols;
      // The symbol is the text before the first "|", or the whole line when there is none: "ABC|x"
      // gives "ABC". Cutting can make different lines equal, hence the second pass through
      // SortedDistinct.
      for (const std::string& line : LoadLines(IndexMemberFile(i)))
        if (!line.empty()) symbols.push_back(line.substr(0, line.find('|')));
      SaveLines(Paths.Indices + "_" + IntToStr(static_cast<std::int64_t>(i)) + ".list", SortedDistinct(std::move(symbols)));
    }
  } catch (const std::exception& e) {
    Fail(error, e.what());
    return false;
  }
  return true;
}

bool LoadSectorLists(std::string* error) {
  bool ok = true;
  const std::string sectorsFile = Paths.Groups + "0.list";
  if (!FileExists(sectorsFile)) {
    Fail(error, sectorsFile + ": the list of sectors is missing");
    ok = false;
  }
  SectorNames = LoadLines(sectorsFile);
  IndustryNames.clear();
  SectorIndustryCounts.clear();
  const int sectors = std::min(static_cast<int>(SectorNames.size()), kNameEntries);
  for (int s = 0; s < sectors; ++s) {
    const std::string file = Paths.Groups + IndexToLetters(s) + ".list";
    if (!FileExists(file)) {
      Fail(error, file + ": the industries of sector " + IntToStr(s) + " are missing");
      ok = false;
    }
    const TStringList industries = LoadLines(file);
    SectorIndustryCounts.push_back(static_cast<std::uint16_t>(std::min<std::size_t>(industries.size(), 65535)));
    // Industries of all sectors lie end to end, so a sector's first entry is the sum of the counts
    // before it: with counts 3 and 2, sector 1 owns entries 3 and 4.
    IndustryNames.insert(IndustryNames.end(), industries.begin(), industries.end());
  }
  // Taken before the padding below, so the blank entries and "Index" are not counted as sectors.
  SectorCount = sectors;
  // Only ever grows the list; it guarantees that entry 254 exists before it is written.
  if (IndustryNames.size() < kNameEntries) IndustryNames.resize(kNameEntries);
  if (SectorNames.size() < kNameEntries) SectorNames.resize(kNameEntries);
  IndustryNames[kIndexCode] = "Index";
  SectorNames[kIndexCode] = "Index";
  return ok;
}

bool RemapStoredLists(int oldStamp) {
  // An oldStamp of -1 skips the remapping and goes straight to recording the stamp.
  if (oldStamp != -1 && FileExists(Paths.ConversionsList)) {
    for (const std::string& line : LoadLines(Paths.ConversionsList)) {
      PumpMessages();
      const std::string name = Trim(line);
      if (name.empty()) continue;
      auto table = std::make_unique<TConversionTable>();
      if (!LoadConversionTable(*table, Paths.Data + name)) continue;
      // With oldStamp 20, a table from stamp 10 is skipped and those from 20 and 30 are applied.
      if (table->FromStamp < oldStamp) continue;
      ShowStatus("Shifting coordinates to new database");
      // Each table works on the files the previous one left, so the order of lines in the
      // conversions file matters.
      RemapDynamicLists(ConversionMap(*table));
    }
  }
  return RecordDatabaseStamp();
}

}  // namespace quorin
