// The in-memory quote record of one stock at one timeframe, the quote-file image it is read
// from and written to, and the record operations that edit it. The steps of loading that need
// nothing but the record (the daily merge, the intraday merge, the clean-up pass, relative
// performance) are here as plain functions so that the loader in _charting.h only wires them
// to the database, the quotes buffer and the settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/bzstreams.h"
#include "market_data/datatypes.h"
#include "market_data/stockdataref.h"

namespace quorin {

constexpr int OHLCPoints = 10001;   // capacity of every array of a record
constexpr int OHLCMaxIndex = 10000;  // index of the last point

// ---- TOHLCFileImage: the quote file, 290,036 bytes, one bzip2 stream ----
#pragma pack(push, 1)
struct TOHLCFileImage {
  float Open[OHLCPoints];
  float High[OHLCPoints];
  float Low[OHLCPoints];
  float Close[OHLCPoints];
  double Date[OHLCPoints];
  std::int32_t Last;
  std::uint8_t Valid[OHLCPoints];
  std::uint8_t Padding[3];  // ignored when read, zero when written
  std::int32_t Volume[OHLCPoints];
};
#pragma pack(pop)
static_assert(sizeof(TOHLCFileImage) == 290036);
static_assert(offsetof(TOHLCFileImage, High) == 40004 && offsetof(TOHLCFileImage, Low) == 80008 &&
              offsetof(TOHLCFileImage, Close) == 120012 && offsetof(TOHLCFileImage, Date) == 160016 &&
              offsetof(TOHLCFileImage, Last) == 240024 && offsetof(TOHLCFileImage, Valid) == 240028 &&
              offsetof(TOHLCFileImage, Padding) == 250029 && offsetof(TOHLCFileImage, Volume) == 250032);

// A quote file that exists but does not hold a sound image (cannot be opened, does not decode
// to exactly the image, or names a Last outside -1..10,000).
class EQuoteFileError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

using TSingleArray = std::unique_ptr<float[]>;
using TDoubleArray = std::unique_ptr<double[]>;
using TByteArray = std::unique_ptr<std::uint8_t[]>;

// One stock's bars at one timeframe. Index 0 is the oldest bar. Copies are deep; the cache
// shares records read-only instead of copying them. The directional-movement and SAR series
// are not part of the record: their routines write into arrays the caller owns, so a shared
// record never changes under its readers.
struct TOHLCData {
  TStockDataRef Key;
  std::int32_t Last = -1;
  TSingleArray Open, High, Low, Close;  // Open, High and Low are null without the full set
  TSingleArray Volume;
  TSingleArray Median;
  TDoubleArray Dates;
  TByteArray Valid;
  bool Allocated = false;
  // The chart window's map from displayed to stored bars; sized by its owner, untouched here.
  std::vector<std::int32_t> BarMap;

  TOHLCData() = default;
  TOHLCData(const TOHLCData& other);
  TOHLCData& operator=(const TOHLCData& other);
  TOHLCData(TOHLCData&&) noexcept = default;
  TOHLCData& operator=(TOHLCData&&) noexcept = default;

  bool Full() const { return Open && High && Low; }
  // Last clamped to -1..10,000: every loop over a record runs to this, never to Last itself.
  int SafeLast() const { return Last < -1 ? -1 : (Last > OHLCMaxIndex ? OHLCMaxIndex : Last); }
};

// ---- record operations ----
// Allocates Dates, Close, Volume and Valid (zero-filled); with full also Open, High, Low, Median.
void AllocOHLCData(TOHLCData& data, bool full);
void FreeOHLCData(TOHLCData& data);
// Allocates the full set when not allocated; Last := -1 and every Valid flag 0.
void ClearOHLCData(TOHLCData& data);
// Bar index as a TPriceBar; volume truncated and clamped to 32 bits; Valid 1 whatever the point's
// flag. An index outside 0..10,000 gives a cleared bar.
void GetBar(const TOHLCData& data, int index, TPriceBar& bar);
TPriceBar GetBar(const TOHLCData& data, int index);
// A bar that can be stored at all: valid, with a date and all four prices non-zero. A bar
// without its prices is no bar, wherever it comes from (an empty table cell, "N/A").
bool IsStorableBar(const TPriceBar& bar);
// Whether SetBar would store bar in data (the stock's own quotes, allocated, a storable bar).
bool AcceptsBar(const TOHLCData& data, const TPriceBar& bar);
// Stores a new bar: only for the stock's own quotes (Extra -1), a storable bar and an index
// inside the arrays. Anything else is ignored. Last is unchanged.
void SetBar(TOHLCData& data, int index, const TPriceBar& bar);
// Last + 1, then SetBar there; true when the bar was stored. A bar SetBar refuses changes
// nothing: Last never moves over a point that holds no bar. A full record first drops its
// oldest point, so Last never passes 10,000.
bool AppendBar(TOHLCData& data, const TPriceBar& bar);
// What a downloaded answer does to the stored bars: its storable bars (oldest first; a bar not
// later than the one before it is left out) replace the stored bars over the span they cover,
// from the first answer bar's date to the last one's. Stored bars before and after that span
// stay, so an answer that is cut or short never removes bars it does not cover. When the
// result would pass the record's capacity: with cutAtCapacity the newest answer bars that do
// not fit are left out (no stored point is given up); otherwise nothing changes and the
// result is -1. Else the number of answer bars placed (0: nothing changed).
int ReplaceBarsOverSpan(TOHLCData& data, const std::vector<TPriceBar>& bars, bool cutAtCapacity);
// Removes bar index by moving every later point of every array one place down, raw (no checks).
void DeleteBar(TOHLCData& data, int index);
// The valid point nearest to date; the earliest wins a tie; -1 when none.
int FindNearestDate(const TOHLCData& data, double date);
// The count bars ending at endIndex combined into one; Valid 0 when they do not all exist.
void AggregateBars(const TOHLCData& data, int endIndex, int count, TPriceBar& bar, bool full);
void CalcMedian(TOHLCData& data);

// ---- the quote file ----
void ImageFromData(const TOHLCData& data, TOHLCFileImage& image);
// Copies an image into an allocated record; throws EQuoteFileError (naming source) when the
// image's Last lies outside -1..10,000.
void DataFromImage(const TOHLCFileImage& image, TOHLCData& data, const std::string& source);
// Throws EQuoteFileError when the file cannot be opened or does not decode to exactly the image.
void ReadHistoricFile(TOHLCFileImage& image, const std::string& fileName);
// Through a temporary file renamed over fileName; writers of one file are kept apart by a lock
// per file. Throws EStreamError on failure, leaving the old file in place.
void WriteHistoricFile(const TOHLCFileImage& image, const std::string& fileName);
// True when the file decodes to a sound image holding at least one bar.
bool QuoteFileHoldsBars(const std::string& fileName);

// ---- loading steps ----
// Appends the database's previous and last daily bars when each falls on the trading day after
// the record's newest bar; true when either was appended. Nothing for an empty record.
bool MergeDatabaseBars(TOHLCData& data, const TPriceBar& previous, const TPriceBar& last);
// Removes every bar not later than its predecessor or with a zero close.
void CleanUpBars(TOHLCData& data);
// Merges compressed intraday bars (bars[0] the newest, count of them) into the record of
// timeframe minutes. Nothing for an empty record.
void MergeIntradayBars(TOHLCData& data, const TPriceBar* bars, int count, int minutes);
// Builds the relative record of t against the reference r into out (whose arrays are reused or
// allocated); out.Key becomes t.Key with Extra := referenceStock.
void BuildRelative(TOHLCData& out, const TOHLCData& t, const TOHLCData& r, int referenceStock);

}  // namespace quorin
