/*
 * Holds the in-memory stock record, moves it to and from its compressed file, and gives threads
 * access to single slots of it. Loading fills a scratch record first and copies it into the live
 * one only after it has been read whole and bounded; saving copies the live record before
 * compressing it. Bars and summary values are guarded by striped locks that the whole-record
 * copies take together, while the filter flags bypass the locks and are handled as atomic bytes.
 * The conversion table and the index lists are likewise read completely before they replace what
 * callers see.
 */
#include "market_data/_fundamental.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include <string>
#include <utility>
#include <vector>

#include "components/bzstreams.h"
#include "market_data/croutines.h"
#include "market_data/paths.h"

namespace quorin {

// Set("ABC") on a six-character string gives Length 3, the three letters and three zero bytes, so
// no characters of a longer earlier value remain in the record. N must fit the one-byte Length.
template <int N>
void TShortString<N>::Set(std::string_view s) {
  std::size_t n = std::min<std::size_t>(s.size(), N);
  Length = static_cast<std::uint8_t>(n);
  std::memcpy(Chars, s.data(), n);
  std::memset(Chars + n, 0, N - n);
}
// The body of Set is visible only here, so a further string length needs its own instantiation
// line to link.
template struct TShortString<6>;
template struct TShortString<100>;

TStockDatabase* StockDatabase = nullptr;

TStringList IndexNames;
TStringList IndexSymbols;
TStringList IndexQuoteSymbols;
// Runs parallel to IndexSymbols: LoadIndexLists gives it one zero for each symbol.
std::vector<double> IndexChanges;
TWordList IndexStocks;

namespace {

constexpr std::size_t kDatabaseSize = sizeof(TStockDatabase);

// Slots are guarded by a small set of mutexes, slot i by mutex i mod kStripes: enough to keep
// the download threads from meeting each other, small enough to take all of them for a snapshot.
constexpr int kStripes = 64;
// The locks belong to the process, not to a record, so two records share them. As a function
// static, the array is constructed on first use.
std::array<std::mutex, kStripes>& Stripes() {
  static std::array<std::mutex, kStripes> stripes;
  return stripes;
}
// Slots 0, 64 and 128 share mutex 0, and slot 10000 uses mutex 16. A negative index would give a
// negative remainder, so callers check IsSlot first.
std::mutex& StripeOf(int index) { return Stripes()[static_cast<std::size_t>(index % kStripes)]; }

// Tests against the fixed capacity and not LastIndex, so a slot beyond the last listed stock can
// still be read and written.
bool IsSlot(int index) { return index >= 0 && index <= MaxStockIndex; }

struct DatabaseDeleter {
  void operator()(TStockDatabase* p) const { delete p; }
};
using DatabaseBlock = std::unique_ptr<TStockDatabase, DatabaseDeleter>;

// The record is nearly 2 MB, too large to place on a thread's stack; the parentheses zero it.
DatabaseBlock NewBlock() { return DatabaseBlock(new TStockDatabase()); }

// Values read from a file are bounded before anyone indexes with them.
void ClampRecord(TStockDatabase& db) {
  // A stored LastIndex of 20000 becomes 10000, and one of -7 becomes -1, the empty database.
  db.LastIndex = LastStockIndex(db);
  for (auto& s : db.Symbols)
    if (s.Length > 6) s.Length = 6;
  for (auto& s : db.Names)
    if (s.Length > 100) s.Length = 100;
}

// Reads the file into the record; empty result when it holds exactly one whole record,
// otherwise why not. bytes receives the file as read, so that what was judged is what gets copied.
std::string ReadDatabaseFile(const std::string& path, TStockDatabase& into, std::string& bytes) {
  if (!FileExists(path)) return "the file does not exist";
  bytes = ReadTextFile(path);
  RecordReadResult r = DecompressRecord(bytes, &into, kDatabaseSize);
  // On any other outcome the target may be partly filled, so its contents count only when the
  // returned text is empty.
  if (r.Whole(kDatabaseSize)) return "";
  if (!r.error.empty()) return r.error;
  return "the stream holds " + std::to_string(r.bytes) + " bytes, expected " + std::to_string(kDatabaseSize);
}

// A name beside path that no file has yet, so that an earlier damaged file is kept as well.
std::string AsideName(const std::string& path) {
  std::string name = path + ".damaged";
  // For "fund" the names tried are fund.damaged, fund.damaged1, fund.damaged2 and so on until one
  // is free.
  for (int i = 1; FileExists(name); ++i) name = path + ".damaged" + std::to_string(i);
  return name;
}

// Copies the record with every slot lock held, so no slot is caught half written.
void Snapshot(const TStockDatabase& db, TStockDatabase& copy) {
  {
    std::array<std::unique_lock<std::mutex>, kStripes> locks;
    // Both whole-record copies take the mutexes in ascending order, so they cannot deadlock each
    // other; slot functions hold just one at a time.
    for (int i = 0; i < kStripes; ++i) locks[static_cast<std::size_t>(i)] = std::unique_lock(Stripes()[static_cast<std::size_t>(i)]);
    // The copy stops before Filtered, because those flags are written without the locks and must
    // be read atomically one by one.
    std::memcpy(static_cast<void*>(&copy), &db, offsetof(TStockDatabase, Filtered));
  }
  for (int i = 0; i < MaxStocks; ++i) copy.Filtered[i] = GetFiltered(db, i) ? 1 : 0;
  copy.Padding[0] = copy.Padding[1] = 0;
}

}  // namespace

TStockDatabase* NewStockDatabase() {
  auto* db = new TStockDatabase();  // value-initialised: all zero
  // Zero would mean that slot 0 holds a stock.
  db->LastIndex = -1;
  return db;
}

void LoadStockDatabase(TStockDatabase& db, const std::string& path) {
  DatabaseBlock scratch = NewBlock();
  std::string bytes;
  std::string fault = ReadDatabaseFile(path, *scratch, bytes);
  if (!fault.empty()) {
    // The file is damaged or missing: keep a damaged one aside and let the backup take its place.
    if (FileExists(path)) {
      // The damaged file is moved before the backup is tried, so it survives under its new name
      // even when the load then fails.
      std::string aside = AsideName(path);
      if (!RenameFileAt(path, aside))
        throw EDatabaseError("The stock database " + path + " is damaged (" + fault + ") and cannot be moved aside");
      fault += "; kept as " + aside;
    }
    std::string backup = path + ".bak";
    // Clears whatever the failed read left behind before the backup is unpacked into the same
    // block.
    std::memset(static_cast<void*>(scratch.get()), 0, kDatabaseSize);
    std::string backupFault = ReadDatabaseFile(backup, *scratch, bytes);
    if (!backupFault.empty())
      throw EDatabaseError("The stock database " + path + " cannot be read (" + fault + ") and its backup " + backup +
                           " cannot be read either (" + backupFault + ")");
    // The backup stays where it is: the restored file is a copy of it.
    try {
      // By now bytes holds the backup's compressed content, so the restored file matches it byte
      // for byte.
      ReplaceFileAtomically(path, bytes);
    } catch (const EStreamError& e) {
      throw EDatabaseError("The stock database " + path + " cannot be restored from " + backup + ": " + e.what());
    }
  }
  ClampRecord(*scratch);
  {
    std::array<std::unique_lock<std::mutex>, kStripes> locks;
    for (int i = 0; i < kStripes; ++i) locks[static_cast<std::size_t>(i)] = std::unique_lock(Stripes()[static_cast<std::size_t>(i)]);
    // The live record changes only from here on; every throw above leaves it as it was.
    std::memcpy(static_cast<void*>(&db), scratch.get(), offsetof(TStockDatabase, Filtered));
  }
  for (int i = 0; i < MaxStocks; ++i) SetFiltered(db, i, scratch->Filtered[i] != 0);
}

void SaveStockDatabase(const TStockDatabase& db, const std::string& path) {
  DatabaseBlock copy = NewBlock();
  // Only a file that loads may become the backup: a damaged one would overwrite a good backup.
  std::string current;
  // This runs before the new record is written, so if that write fails the backup still equals the
  // last good file. On a first save there is no file, and no backup is made.
  if (ReadDatabaseFile(path, *copy, current).empty()) ReplaceFileAtomically(path + ".bak", current);
  // Overwrites every byte of the block that the check above used as scratch.
  Snapshot(db, *copy);
  WriteCompressedRecord(path, copy.get(), kDatabaseSize);
}

int StockIndexOf(const TStockDatabase& db, std::string_view symbol) {
  if (symbol.size() > 6) return -1;
  const auto length = static_cast<std::uint8_t>(symbol.size());
  const int last = LastStockIndex(db);
  // Matching is case-sensitive and the lowest index wins among duplicates. An empty symbol matches
  // the first slot whose length is zero.
  for (int i = 0; i <= last; ++i) {
    const auto& s = db.Symbols[i];
    if (s.Length == length && std::memcmp(s.Chars, symbol.data(), length) == 0) return i;
  }
  return -1;
}

std::string StockSymbol(const TStockDatabase& db, int index) { return IsSlot(index) ? db.Symbols[index].Get() : ""; }

std::string StockName(const TStockDatabase& db, int index) { return IsSlot(index) ? db.Names[index].Get() : ""; }

// Returns a copy made under the slot's lock. An index out of range gives a zero bar, whose Valid
// of 0 makes StoreLastBar ignore it.
TPriceBar GetLastBar(const TStockDatabase& db, int index) {
  TPriceBar bar{};
  if (!IsSlot(index)) return bar;
  std::lock_guard lock(StripeOf(index));
  std::memcpy(&bar, &db.LastBar[index], sizeof(bar));
  return bar;
}

TPriceBar GetPreviousBar(const TStockDatabase& db, int index) {
  TPriceBar bar{};
  if (!IsSlot(index)) return bar;
  std::lock_guard lock(StripeOf(index));
  std::memcpy(&bar, &db.PreviousBar[index], sizeof(bar));
  return bar;
}

namespace {

void StoreLastBar(TStockDatabase& db, int index, const TPriceBar& bar, bool sameDay) {
  if (!IsSlot(index) || bar.Valid == 0) return;
  std::lock_guard lock(StripeOf(index));
  TPriceBar& stored = db.LastBar[index];
  // With a stored date of 100, an incoming 100 is ignored by SetLastBar but replaces the bar
  // through RefreshLastBar; 99 is refused by both.
  if (sameDay ? !(bar.Date >= stored.Date) : !(bar.Date > stored.Date)) return;
  // The four bytes at 20 stay as they were stored.
  stored.Open = bar.Open;
  stored.High = bar.High;
  stored.Low = bar.Low;
  stored.Close = bar.Close;
  stored.Volume = bar.Volume;
  stored.Date = bar.Date;
  stored.Valid = bar.Valid;
}

}  // namespace

void SetLastBar(TStockDatabase& db, int index, const TPriceBar& bar) { StoreLastBar(db, index, bar, false); }

void RefreshLastBar(TStockDatabase& db, int index, const TPriceBar& bar) { StoreLastBar(db, index, bar, true); }

TStockSummary GetSummary(const TStockDatabase& db, int index) {
  TStockSummary s{};
  if (!IsSlot(index)) return s;
  std::lock_guard lock(StripeOf(index));
  std::memcpy(&s.PreviousBar, &db.PreviousBar[index], sizeof(TPriceBar));
  s.AverageVolume = db.AverageVolume[index];
  s.RSIValue = db.RSIValue[index];
  s.StochasticValue = db.StochasticValue[index];
  s.AverageClose = db.AverageClose[index];
  s.High200 = db.High200[index];
  s.Low200 = db.Low200[index];
  return s;
}

// One lock covers all the fields, so GetSummary cannot return a mix of two writes. Unlike
// StoreLastBar, this replaces the bar without comparing dates.
void SetSummary(TStockDatabase& db, int index, const TStockSummary& s) {
  if (!IsSlot(index)) return;
  std::lock_guard lock(StripeOf(index));
  std::memcpy(&db.PreviousBar[index], &s.PreviousBar, sizeof(TPriceBar));
  db.AverageVolume[index] = s.AverageVolume;
  db.RSIValue[index] = s.RSIValue;
  db.StochasticValue[index] = s.StochasticValue;
  db.AverageClose[index] = s.AverageClose;
  db.High200[index] = s.High200;
  db.Low200[index] = s.Low200;
}

bool GetFiltered(const TStockDatabase& db, int index) {
  if (!IsSlot(index)) return false;
  // atomic_ref needs a non-const object; the flag is only loaded. Relaxed order suffices for the
  // byte itself but says nothing about when other fields become visible.
  auto& flag = const_cast<std::uint8_t&>(db.Filtered[index]);
  return std::atomic_ref<std::uint8_t>(flag).load(std::memory_order_relaxed) != 0;
}

void SetFiltered(TStockDatabase& db, int index, bool value) {
  if (!IsSlot(index)) return;
  std::atomic_ref<std::uint8_t>(db.Filtered[index]).store(value ? 1 : 0, std::memory_order_relaxed);
}

bool LoadConversionTable(TConversionTable& table, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (!FileExists(path)) return fail("the file does not exist");
  // Reading into scratch leaves the caller's table unchanged on failure.
  auto scratch = std::make_unique<TConversionTable>();
  RecordReadResult r = ReadCompressedRecord(path, scratch.get(), sizeof(TConversionTable));
  if (!r.Whole(sizeof(TConversionTable)))
    return fail(!r.error.empty() ? r.error
                                 : "the stream holds " + std::to_string(r.bytes) + " bytes, expected " +
                                       std::to_string(sizeof(TConversionTable)));
  if (scratch->OldIndexes.Count > MaxStocks) scratch->OldIndexes.Count = MaxStocks;
  if (scratch->NewIndexes.Count > MaxStocks) scratch->NewIndexes.Count = MaxStocks;
  std::memcpy(static_cast<void*>(&table), scratch.get(), sizeof(TConversionTable));
  return true;
}

void LoadIndexLists() {
  auto load = [](const std::string& path) {
    if (!FileExists(path)) throw EDatabaseError("Cannot open file \"" + path + "\". No such file or directory");
    return LoadLines(path);
  };
  TStringList names = load(Paths.IndexNamesList);
  TStringList symbols = load(Paths.IndexSymbolsList);
  TStringList quoteSymbols = load(Paths.IndexQuoteSymbolsList);
  // The globals are replaced only after all three lists have loaded, so a missing third file
  // leaves the earlier set in place.
  IndexNames = std::move(names);
  IndexSymbols = std::move(symbols);
  IndexQuoteSymbols = std::move(quoteSymbols);
  IndexChanges.assign(IndexSymbols.size(), 0.0);
  IndexStocks.Clear();
}

int IndexTableEntry(int fixedEntry) {
  const int count = static_cast<int>(IndexSymbols.size());
  if (count > 8) return fixedEntry;
  static const std::vector<std::pair<int, std::vector<std::string>>> symbols = {
      {0, {"DJI", "DJIA", "INDU"}}, {8, {"NDX", "COMP", "IXIC", "NASD"}}};
  // With DJI, SPX, NDX, entry 8 finds NDX at position 2 and entry 0 finds DJI at 0. An entry
  // without aliases, such as 5, comes back unchanged. If several symbols match, the first in the
  // table wins.
  for (const auto& [entry, names] : symbols) {
    if (entry != fixedEntry) continue;
    for (int i = 0; i < count; ++i)
      for (const std::string& name : names)
        if (UpperCase(IndexSymbols[static_cast<std::size_t>(i)]) == name) return i;
  }
  return fixedEntry;
}

}  // namespace quorin
