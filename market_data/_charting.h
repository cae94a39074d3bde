// Loading and saving a stock's quote file with the merges that go with it (the database's
// latest daily bars, the live intraday buffer, relative performance), the summary values every
// save writes back into the stock database, and the process-wide cache of loaded records.
#pragma once

#include <cstdint>

#include "market_data/_fundamental.h"
#include "market_data/ohlccache.h"
#include "market_data/ohlcdata.h"
#include "market_data/quotes.h"

namespace quorin {

// Fills data from the quote file of key. A missing file (or one without bars) leaves the
// record empty; a damaged file throws EQuoteFileError and leaves the record empty. A daily
// record whose file lacked the database's latest bars is saved at once.
void LoadOHLCData(TOHLCData& data, const TStockDataRef& key);
// Writes the record to its quote file (temporary file renamed over it) and refreshes the
// summary; nothing for a relative record. Throws EStreamError when the file cannot be written
// (the old file stays) or the stock has no file-safe symbol.
void SaveOHLCData(const TOHLCData& data);
// A reload deletes the quote file so that the download asks for the whole history; the stored
// bars are kept aside meanwhile. The reload's save then replaces them only over the span the
// download covers (a cut or short answer keeps the newer stored bars), and a reload that saves
// nothing gets the kept file back when its request completes (FinishReload). Any thread.
void KeepForReload(const TStockDataRef& key);
void FinishReload(const TStockDataRef& key);
// Every reload still waiting is finished (the requests were given up: shutdown).
void FinishAllReloads();
// Merges the stock's intraday buffer into an intraday record.
void MergeIntradayBuffer(TOHLCData& data, const TIntradayBuffer& buffer);
// Turns data into its stock's performance relative to the reference's quotes.
void MakeRelative(TOHLCData& data, const TStockDataRef& reference);

// The periods the summary uses, from the indicator table: the periods at least 1, the
// smoothings as stored (0 or less gives a summary value of 0).
struct TSummaryPeriods {
  int RSIPeriod = 14, RSISmoothing = 1;
  int StochasticPeriod = 14, StochasticSmoothing = 1;
};
TSummaryPeriods SummaryPeriodsFromTable();
// The averages of a daily record with at least 32 bars into summary (false, nothing changed,
// for fewer); the 200-bar range only from 201 bars on.
bool ComputeStockSummary(const TOHLCData& data, const TSummaryPeriods& periods, TStockSummary& summary);
// Writes the summary of the record into the stock database and the received days, and its
// newest close into the intraday buffer. Only daily records set the database's last bar.
void UpdateStockSummary(const TOHLCData& data);

// ---- the process-wide cache ----
TOHLCBuffer& OHLCCache();
// A shared, read-only record for key, loaded when absent or when its files changed.
TOHLCRecordPtr GetCachedOHLCData(const TStockDataRef& key);
// Forgets every entry of the stock and timeframe (whatever its Extra) and every record relative
// to the stock; called when a stock's data change.
void ForgetCachedOHLCData(std::uint16_t stock, std::uint16_t timeframe);
void ClearOHLCCache();
// The files a key's record is read from, as one stamp.
TFileStamp QuoteFilesStamp(const TStockDataRef& key);

}  // namespace quorin
