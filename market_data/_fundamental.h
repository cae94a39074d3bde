// The stock database: one fixed 1,950,205-byte record holding every stock the program
// knows, stored whole in Data/fund as one bzip2 stream. Also the symbol-order conversion
// table and the index tables read from Indices/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"

namespace quorin {

#pragma pack(push, 1)
// A length byte followed by N character bytes.
template <int N>
struct TShortString {
  std::uint8_t Length;
  char Chars[N];
  // The text, with the length byte clamped to N.
  std::string Get() const { return std::string(Chars, Length > N ? N : Length); }
  // Stores at most N characters and zeroes the rest.
  void Set(std::string_view s);
};

// Data/fund: 1,950,205 bytes.
struct TStockDatabase {
  std::int32_t LastIndex;
  std::int32_t Stamp;
  TShortString<6> Symbols[MaxStocks];
  std::uint8_t Industry[MaxStocks];
  std::uint8_t Sector[MaxStocks];
  TShortString<100> Names[MaxStocks];
  TPriceBar LastBar[MaxStocks];
  TPriceBar PreviousBar[MaxStocks];
  std::int32_t AverageVolume[MaxStocks];
  std::uint8_t RSIValue[MaxStocks];
  std::uint8_t StochasticValue[MaxStocks];
  std::uint8_t Padding[2];
  float AverageClose[MaxStocks];
  float High200[MaxStocks];
  float Low200[MaxStocks];
  std::uint8_t Filtered[MaxStocks];
};

// A conversion file named in Data/dbcconversions.list: 80,034 bytes.
struct TConversionTable {
  std::int32_t Unused;
  std::int32_t FromStamp;
  TFixedWordList OldIndexes;
  TFixedWordList NewIndexes;
};
#pragma pack(pop)

static_assert(sizeof(TShortString<6>) == 7 && sizeof(TShortString<100>) == 101);
static_assert(sizeof(TStockDatabase) == 1950205);
static_assert(offsetof(TStockDatabase, Symbols) == 8 && offsetof(TStockDatabase, Industry) == 70015 &&
              offsetof(TStockDatabase, Sector) == 80016 && offsetof(TStockDatabase, Names) == 90017 &&
              offsetof(TStockDatabase, LastBar) == 1100118 && offsetof(TStockDatabase, PreviousBar) == 1430151 &&
              offsetof(TStockDatabase, AverageVolume) == 1760184 && offsetof(TStockDatabase, RSIValue) == 1800188 &&
              offsetof(TStockDatabase, StochasticValue) == 1810189 &&
              offsetof(TStockDatabase, AverageClose) == 1820192 && offsetof(TStockDatabase, High200) == 1860196 &&
              offsetof(TStockDatabase, Low200) == 1900200 && offsetof(TStockDatabase, Filtered) == 1940204);
static_assert(sizeof(TConversionTable) == 80034 && offsetof(TConversionTable, OldIndexes) == 8 &&
              offsetof(TConversionTable, NewIndexes) == 40021);

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide block, allocated by start-up (or a test).
extern TStockDatabase* StockDatabase;
// An empty database (all zero, LastIndex -1) on the heap; the caller deletes it.
TStockDatabase* NewStockDatabase();

// Reads Data/fund into the record. A file whose stream does not yield exactly the record and
// end cleanly is damaged: it is renamed aside to "<path>.damaged" (never deleted) and the
// backup "<path>.bak" takes its place when it loads. Throws EDatabaseError when neither loads.
// LastIndex and the string lengths are clamped.
void LoadStockDatabase(TStockDatabase& db, const std::string& path);
// Refreshes "<path>.bak" from the current file when that file loads, then writes the record
// through a temporary file renamed over the path. Throws EStreamError on failure.
void SaveStockDatabase(const TStockDatabase& db, const std::string& path);

int StockIndexOf(const TStockDatabase& db, std::string_view symbol);
// Clamped LastIndex (-1..10000), safe against a damaged record.
inline int LastStockIndex(const TStockDatabase& db) {
  return db.LastIndex < -1 ? -1 : (db.LastIndex > MaxStockIndex ? MaxStockIndex : db.LastIndex);
}
inline bool IsStockIndex(const TStockDatabase& db, int index) { return index >= 0 && index <= LastStockIndex(db); }
std::string StockSymbol(const TStockDatabase& db, int index);
std::string StockName(const TStockDatabase& db, int index);

// The summary values the quote-file summary writes per stock.
struct TStockSummary {
  TPriceBar PreviousBar;
  std::int32_t AverageVolume;
  std::uint8_t RSIValue;
  std::uint8_t StochasticValue;
  float AverageClose;
  float High200;
  float Low200;
};

// Slot access that is safe while worker threads write the same slot (striped locks).
TPriceBar GetLastBar(const TStockDatabase& db, int index);
TPriceBar GetPreviousBar(const TStockDatabase& db, int index);
void SetLastBar(TStockDatabase& db, int index, const TPriceBar& bar);
// The live refresh of a day bar: like SetLastBar, but the stored bar's own day is taken too,
// so that a later fetch on the same day replaces an earlier one.
void RefreshLastBar(TStockDatabase& db, int index, const TPriceBar& bar);
TStockSummary GetSummary(const TStockDatabase& db, int index);
void SetSummary(TStockDatabase& db, int index, const TStockSummary& s);
// Filtered flags, read and written as atomic bytes.
bool GetFiltered(const TStockDatabase& db, int index);
void SetFiltered(TStockDatabase& db, int index, bool value);

// Reads exactly 80,034 bytes; false (error set) when the file is missing or damaged.
bool LoadConversionTable(TConversionTable& table, const std::string& path, std::string* error = nullptr);

// ---- index tables ----
extern TStringList IndexNames;
extern TStringList IndexSymbols;
extern TStringList IndexQuoteSymbols;
extern std::vector<double> IndexChanges;
extern TWordList IndexStocks;
// Fills the tables from Indices/; throws EDatabaseError naming a missing list.
void LoadIndexLists();
// The index tables' entry holding the index that the program's fixed entries name: entry 0 the
// Dow Jones Industrial Average, entry 8 the Nasdaq (the main window's caption, the default
// relative-performance stock). A table of nine or more entries is taken as it stands; a shorter
// one (the shipped DJI, SPX, NDX) is searched by the index's symbol; when the symbol is not
// there the fixed entry itself is given (callers check it against their table's size).
int IndexTableEntry(int fixedEntry);

}  // namespace quorin
