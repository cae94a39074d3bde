// The four history sources a download worker fetches missing quotes from, and the formats
// they answer in: the web history page (its HTML table, or the ASCII file it links to), the
// CSV history table and the login-based intraday feed over TCP. The parsers are plain
// functions of the received text so that every malformed answer can be tried without a
// server; the Get* routines add the requests, the tries and the watchdog's handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/ohlcdata.h"
#include "market_data/stockdataref.h"
#include "platform/seams.h"
#include "platform/tcp.h"

namespace quorin {

// Bars a source can deliver: 2,500 days and the invalid bar that ends the list.
constexpr int HistoryBarCount = 2501;
constexpr int MaxHistoryRows = HistoryBarCount - 1;

// Which source a plan asks.
enum : std::uint8_t { SourceHistoryFile = 0, SourceHistoryTable = 1, SourceFeed = 2, SourceCsvTable = 3 };

struct TDownloadPlan {
  bool Needed = false;         // Days > 0
  std::uint8_t Source = 0;     // one of the four above
  std::uint16_t Days = 0;      // days wanted
  std::uint16_t FirstDay = 0;  // day numbers (days since 1899-12-30)
  std::uint16_t LastDay = 0;
  bool operator==(const TDownloadPlan&) const = default;
};

// A CSV table line that cannot be read: the whole job is given up.
class EHistoryFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a try of a request stands as it starts; a test's probe may stop it at each.
enum class TRequestStep {
  BeforeStart,  // the try is about to start: no start time yet, nothing connected
  Started,      // the start time is set; nothing is connected or sent yet
  Connected,    // the feed's connection is up; the request is not sent yet
};

// The watchdog's handle on the tries of the worker's requests (each web request, each feed
// connection). Abort may come from another thread at any moment, also while a try is just
// starting: it is never lost. It ends the try in flight, or, while none is in flight, the
// next one to start, which then ends at once.
class TRequestControl {
 public:
  // ---- the owner's side (any thread) ----
  // When the try in flight started (local time); 0 while none runs and once it is cut.
  double StartTime() const;
  // How long the try in flight has run by the monotonic clock; -1 while none runs and once
  // it is cut. The two-minute rule is measured with this, never with the wall clock.
  long long RunningMs() const;
  // Ends the try in flight (disconnects the web request and the feed connection), or holds
  // the abort for the next try to start; StartTime := 0. Never throws.
  void Abort() noexcept;
  // Every try, the one in flight and every later one, ends at once (the worker's end).
  void AbortAll() noexcept;
  // The job is over: an abort held for a try that never came is forgotten.
  void DropHeldAbort();

  // ---- the worker's side ----
  // Starts a web request's try: the abort flag for the transfer, already set when an abort
  // is held. EndTry follows.
  const std::atomic<bool>* BeginWebTry();
  // Starts a feed try on client, which must stay alive until EndTry; a held abort cuts it
  // at once, so its connect fails.
  void BeginFeedTry(TTcpClient& client);
  // The try is over: StartTime := 0, the client is let go.
  void EndTry();
  void Probe(TRequestStep step) const {
    if (StepProbe) StepProbe(step);
  }

  // Called on the worker's thread at each step of a try's start.
  TSeam<void(TRequestStep)> StepProbe{"RequestControl.StepProbe",
                                      TSeamOptional{"only tests stop a try as it starts"}};

 private:
  // Marks the try in flight and tells whether an abort held for it ends it at once.
  bool StartTry();

  mutable std::mutex mutex_;
  bool inFlight_ = false;
  bool held_ = false;    // an abort waits for the next try
  bool closed_ = false;  // AbortAll: every try ends at once
  double startTime_ = 0;
  long long startTick_ = 0;
  bool timed_ = false;  // startTime_ and startTick_ hold the try in flight
  std::atomic<bool> webAbort_{false};
  TTcpClient* feed_ = nullptr;
};

// Begins a web or feed try on control and ends it when it goes out of scope.
class TRequestTry {
 public:
  explicit TRequestTry(TRequestControl& control) : control_(control), abort_(control.BeginWebTry()) {}
  TRequestTry(TRequestControl& control, TTcpClient& client) : control_(control) { control.BeginFeedTry(client); }
  ~TRequestTry() { control_.EndTry(); }
  TRequestTry(const TRequestTry&) = delete;
  TRequestTry& operator=(const TRequestTry&) = delete;
  const std::atomic<bool>* WebAbort() const { return abort_; }

 private:
  TRequestControl& control_;
  const std::atomic<bool>* abort_ = nullptr;
};

// What a source works on: the worker's job and plan, its bar list and the stock's record.
struct THistoryJob {
  TStockDataRef Key;
  TDownloadPlan Plan;
  std::vector<TPriceBar> Bars;  // HistoryBarCount bars while a job runs
  TOHLCData Data;
  TRequestControl* Control = nullptr;  // the worker's; a source without one uses its own
  // The feed tries again only while this holds (the job has not been taken away).
  std::function<bool()> StillSet;
};
// Bars allocated (HistoryBarCount) and all cleared.
void ClearHistoryBars(THistoryJob& job);

// ---- the sources (the worker's thread) ----
// Source 1: the HTML table of the web history page.
void GetHistoryTable(THistoryJob& job);
// Source 0: the ASCII file linked from the web history page.
void GetHistoryFile(THistoryJob& job);
// Source 3: the CSV history table. Throws EHistoryFormatError for a line it cannot read.
void GetCsvTable(THistoryJob& job);
// Source 2: the intraday feed; appends to job.Data and saves it.
void GetFeedBars(THistoryJob& job);

// ---- symbols and requests ----
// The symbol the web history page knows a stock by: an index's quote-service symbol without
// its first character, else the database symbol.
std::string HistoryPageSymbol(int stock);
std::string DatabaseSymbol(int stock);
// "/wsc2/Historical_Quotes.html?..." with Format 0 (table) or 5 (linked file).
std::string HistoryPageRequest(const std::string& symbol, int firstDay, int lastDay, int format);
// "/table.csv?..." for the days firstDay..lastDay.
std::string CsvTableRequest(const std::string& symbol, int firstDay, int lastDay);
// "http://" + the service's "host[:port]" + path; "" when the host setting is empty or bad.
std::string ServiceUrl(const std::string& hostSetting, const std::string& path);
// The header lines every feed request starts with, the last one empty.
TStringList DefaultRequestHeaders();
std::string FeedRequestLine(const std::string& user, const std::string& password, const std::string& symbol,
                            const std::string& interval);
// The timeframe's minutes as text, "D" for daily.
std::string FeedInterval(int timeframe);

// ---- the feed's account ----
struct TFeedAccount {
  std::string User, Password;
};
// The feed's logon record when it is enabled (installed by the owner of the logon records);
// false, or none installed, means the fallback account.
void SetFeedLogonSource(std::function<bool(TFeedAccount&)> source);
// The fallback account, a setting; its shipped value is user "vrap", password "vrap".
void SetFeedFallbackAccount(const TFeedAccount& account);
TFeedAccount FeedFallbackAccount();
TFeedAccount FeedAccount();

// ---- formats ----
// The text between the first ">" and the next "<" as a decimal number; 0 when unreadable.
double ParseHistoryPrice(std::string_view cell);
// Every c replaced by r, or removed when r is a blank.
std::string ReplaceChar(std::string_view text, char c, char r);
// The HTML table's rows into bars (at most maxRows, oldest first as the page lists them);
// the number of valid bars. A page saying nothing matched gives none.
int ParseHistoryPage(std::string_view page, TPriceBar* bars, int maxRows);
// The checks a complete answer page passes: not empty, ends its body, no "no match" notice.
bool IsCompleteHistoryPage(std::string_view page);
// The link to the ASCII file in an answer page (upper case); "" when the page fails the
// checks or holds no link.
std::string HistoryFileLink(std::string_view page);
// The link made absolute on the history page's service; "" for anything but the web.
std::string ResolveHistoryLink(const std::string& link, const std::string& hostSetting);
// The ASCII format into bars (at most maxLines); the number of bars marked valid.
int ParseCsvHistory(std::string_view text, TPriceBar* bars, int maxLines);
// The CSV table into bars, oldest first (at most maxLines); throws EHistoryFormatError
// naming the line that cannot be read.
int ParseCsvTable(std::string_view text, TPriceBar* bars, int maxLines);
// The price x 10,000, rounded to a whole number; ok false when the text is no number.
double ParseFeedPrice(std::string_view text, bool& ok);
// One feed line "YYMMDD,HHMM,open,high,low,close,volume"; Valid 1 only when all read.
void ParseFeedLine(std::string_view line, TPriceBar& bar);
// Reads one feed answer from a connected client (the lines, empty ones left out). Throws
// ETcpError when the connection fails before the answer is complete.
TStringList ReadFeedAnswer(TTcpClient& client);
// Places the answer's bars into the record (see the .cpp); true when the record was changed
// and is to be saved.
bool MergeFeedAnswer(TOHLCData& data, const TStringList& lines);

}  // namespace quorin
