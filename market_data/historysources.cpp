#include "market_data/historysources.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/markettime.h"
#include "market_data/pricetext.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "market_data/timeframes.h"
#include "platform/clock.h"
#include "platform/http.h"

namespace quorin {

namespace {

constexpr std::string_view PageEnd = "</BODY></HTML>";
constexpr std::string_view NoMatch = "MATCHING";
constexpr std::string_view RowMarker = "STYLE\"";
constexpr std::string_view CellMarker = "<TD CLASS=";
constexpr std::string_view EmptyCellMarker = "<TD NOWRAP";
constexpr const char* MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The feed's answer is a few hundred kilobytes at most; anything far past it is no answer.
constexpr std::size_t MaxFeedAnswerBytes = 16u << 20;
constexpr int FeedConnectTimeoutMs = 15000;
constexpr int FeedReadTimeoutMs = 60000;
constexpr int FeedTries = 3;
constexpr std::size_t FeedRetryBelow = 100;

// The Download/Days setting as a row limit that fits the bar list.
int DownloadRows() { return std::clamp(DownloadDays.load(), 0, MaxHistoryRows); }

// A whole number written with digits only (no sign, no blanks), at most nine of them.
bool ReadDigits(std::string_view s, int& value) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// An integer that fits the bar's 32-bit volume.
bool ReadVolume(std::string_view s, std::int64_t scale, std::int32_t& volume) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  std::int64_t v = 0;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || b == e) return false;
  if (v > std::numeric_limits<std::int32_t>::max() / scale || v < std::numeric_limits<std::int32_t>::min() / scale)
    return false;
  volume = static_cast<std::int32_t>(v * scale);
  return true;
}

// The price parser of the bars with its outcome: digits, "." and a sign only.
bool TryPrice(std::string_view text, double& value) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) return false;
  double v = 0;
  if (!TryStrToFloat(s, v)) return false;
  value = ParsePrice(s);
  return true;
}

bool MakeDate(int year, int month, int day, double& date) { return TryEncodeDate(year, month, day, date); }

// The day the answers are read on: the market date and its year.
struct TAnswerDay {
  double MarketDate = 0;
  int Year = 0;
};
TAnswerDay AnswerDay() {
  TAnswerDay d;
  d.MarketDate = MarketDate();
  d.Year = DecodeDate(d.MarketDate).Year;
  return d;
}

// The next place of a marker at or after a position that only moves forward. The search
// runs again only once the position has passed the last place found, so a marker that is
// rare or absent costs one pass over the page, not one per cell.
class TMarkerCursor {
 public:
  TMarkerCursor(std::string_view text, std::string_view marker) : text_(text), marker_(marker) {}
  std::size_t Next(std::size_t pos) {
    if (!searched_ || (at_ != std::string_view::npos && at_ < pos)) {
      at_ = text_.find(marker_, pos);
      searched_ = true;
    }
    return at_;
  }

 private:
  std::string_view text_, marker_;
  std::size_t at_ = std::string_view::npos;
  bool searched_ = false;
};

// TPriceBar is packed: its fields are written from aligned locals, never through references.
void SetPrices(TPriceBar& bar, const float (&p)[4]) {
  bar.Open = p[0];
  bar.High = p[1];
  bar.Low = p[2];
  bar.Close = p[3];
}

// The text between the first ">" at or after from and the next "<"; false when either is missing.
bool TagText(std::string_view s, std::size_t from, std::string_view& text, std::size_t* end = nullptr) {
  std::size_t gt = s.find('>', from);
  if (gt == std::string_view::npos) return false;
  std::size_t lt = s.find('<', gt + 1);
  if (lt == std::string_view::npos) return false;
  text = s.substr(gt + 1, lt - gt - 1);
  if (end) *end = lt;
  return true;
}

// A two-digit year of the history page's answers: not later than this year's two digits, of
// this century; else of the one before. (Reading the century from the digits themselves, a
// year holding a 9 or a 0, dated 2015 as 1915 and 2019 as 1919.)
int PivotYear(int yy, int thisYear) {
  int year = thisYear / 100 * 100 + yy;
  return year > thisYear ? year - 100 : year;
}

// A date the history page can have served: a real day, not after the market date.
bool MakeServedDate(int year, int month, int day, const TAnswerDay& today, double& date) {
  return MakeDate(year, month, day, date) && date <= today.MarketDate;
}

// "MM/DD/YY" of the HTML table.
bool ReadTableDate(std::string_view text, const TAnswerDay& today, double& date) {
  if (text.size() != 8) return false;
  std::string framed = "-" + std::string(text) + "-";
  framed[3] = '-';
  framed[6] = '-';
  int month = 0, day = 0, yy = 0;
  if (!ReadDigits(std::string_view(framed).substr(1, 2), month) ||
      !ReadDigits(std::string_view(framed).substr(4, 2), day) ||
      !ReadDigits(std::string_view(framed).substr(7, 2), yy))
    return false;
  return MakeServedDate(PivotYear(yy, today.Year), month, day, today, date);
}

// "MM/DD/YY" or "MM/DD/YYYY" of the ASCII file.
bool ReadFileDate(std::string_view text, const TAnswerDay& today, double& date) {
  TStringList parts = SplitString(text, "/");
  if (parts.size() != 3) return false;
  int month = 0, day = 0, year = 0;
  if (!ReadDigits(parts[0], month) || !ReadDigits(parts[1], day) || !ReadDigits(parts[2], year)) return false;
  if (parts[2].size() == 2) year = PivotYear(year, today.Year);
  else if (parts[2].size() != 4) return false;
  return MakeServedDate(year, month, day, today, date);
}

// A GET through a fresh client, as one try of control; "" for any failure.
std::string FetchText(const std::string& url, TRequestControl& control) {
  if (url.empty()) return "";
  TRequestTry timed(control);
  THttpRequest request;
  request.Url = url;
  request.Abort = timed.WebAbort();
  THttpResponse response = HttpExecute(request);
  return response.Ok() ? response.Body : std::string();
}

TRequestControl& ControlOf(THistoryJob& job, std::unique_ptr<TRequestControl>& own) {
  if (job.Control) return *job.Control;
  own = std::make_unique<TRequestControl>();
  return *own;
}

double Now() { return Clock().NowLocal(); }

std::mutex AccountMutex;
std::function<bool(TFeedAccount&)> LogonSource;
TFeedAccount FallbackAccount{"vrap", "vrap"};

}  // namespace

// ---- the watchdog's handle ----

double TRequestControl::StartTime() const {
  std::lock_guard lock(mutex_);
  return timed_ ? startTime_ : 0;
}

long long TRequestControl::RunningMs() const {
  std::lock_guard lock(mutex_);
  if (!timed_) return -1;
  return std::max(0LL, Clock().MonotonicMs() - startTick_);
}

void TRequestControl::Abort() noexcept {
  try {
    std::lock_guard lock(mutex_);
    timed_ = false;
    if (!inFlight_) {
      // The try is still to start (or between two tries): it must not slip through.
      held_ = true;
      return;
    }
    webAbort_.store(true);
    if (feed_) feed_->Abort();
  } catch (...) {
    // Cutting a connection that is already gone is no error.
  }
}

void TRequestControl::AbortAll() noexcept {
  try {
    std::lock_guard lock(mutex_);
    closed_ = true;
    timed_ = false;
    webAbort_.store(true);
    if (feed_) feed_->Abort();
  } catch (...) {
    // As above.
  }
}

void TRequestControl::DropHeldAbort() {
  std::lock_guard lock(mutex_);
  held_ = false;
}

bool TRequestControl::StartTry() {
  inFlight_ = true;
  if (closed_ || held_) {
    held_ = false;
    timed_ = false;
    return true;
  }
  startTime_ = Clock().NowLocal();
  startTick_ = Clock().MonotonicMs();
  timed_ = true;
  return false;
}

const std::atomic<bool>* TRequestControl::BeginWebTry() {
  Probe(TRequestStep::BeforeStart);
  {
    std::lock_guard lock(mutex_);
    webAbort_.store(StartTry());
  }
  Probe(TRequestStep::Started);
  return &webAbort_;
}

void TRequestControl::BeginFeedTry(TTcpClient& client) {
  Probe(TRequestStep::BeforeStart);
  {
    std::lock_guard lock(mutex_);
    const bool cut = StartTry();
    webAbort_.store(cut);
    feed_ = &client;
    if (cut) client.Abort();
  }
  Probe(TRequestStep::Started);
}

void TRequestControl::EndTry() {
  std::lock_guard lock(mutex_);
  inFlight_ = false;
  timed_ = false;
  feed_ = nullptr;
}

void ClearHistoryBars(THistoryJob& job) {
  job.Bars.assign(HistoryBarCount, TPriceBar{});
  for (TPriceBar& b : job.Bars) ClearPriceBar(b);
}

// ---- symbols and requests ----

std::string DatabaseSymbol(int stock) {
  if (!StockDatabase || !IsStockIndex(*StockDatabase, stock)) return "";
  return StockSymbol(*StockDatabase, stock);
}

std::string HistoryPageSymbol(int stock) {
  if (stock >= 0 && stock <= 65535) {
    int k = IndexStocks.IndexOf(static_cast<std::uint16_t>(stock));
    if (k >= 0 && k < static_cast<int>(IndexQuoteSymbols.size()) && !IndexQuoteSymbols[k].empty())
      return IndexQuoteSymbols[k].substr(1);
  }
  return DatabaseSymbol(stock);
}

std::string HistoryPageRequest(const std::string& symbol, int firstDay, int lastDay, int format) {
  return "/wsc2/Historical_Quotes.html?Symbol=" + UrlEncode(symbol) + "&Button=Get+Quotes&StartDate=" +
         DateToUrlText(firstDay) + "&Type=0&EndDate=" + DateToUrlText(lastDay) + "&Format=" + std::to_string(format);
}

std::string CsvTableRequest(const std::string& symbol, int firstDay, int lastDay) {
  TDateParts f = DecodeDate(firstDay), l = DecodeDate(lastDay);
  std::string s = UrlEncode(symbol);
  return "/table.csv?s=" + s + "&a=" + std::to_string(f.Month) + "&b=" + std::to_string(f.Day) +
         "&c=" + std::to_string(f.Year) + "&d=" + std::to_string(l.Month) + "&e=" + std::to_string(l.Day) +
         "&f=" + std::to_string(l.Year) + "&g=d&q=q&y=0&z=" + s + "&x=.csv";
}

std::string ServiceUrl(const std::string& hostSetting, const std::string& path) {
  std::string host;
  int port = 0;
  if (!SplitServiceHost(hostSetting, 80, host, port)) return "";
  std::string authority = Trim(hostSetting);
  if (authority.find_first_of("/@?# \t") != std::string::npos) return "";
  return "http://" + authority + path;
}

TStringList DefaultRequestHeaders() {
  return {"Accept-Language: en",
          "Accept: text/html, image/gif, image/jpeg, *; q=.2, */*; q=.2",
          "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)",
          "Content-Type: text/html",
          "Accept-Encoding: gzip",
          "Cache-Control: no-cache",
          ""};
}

std::string FeedRequestLine(const std::string& user, const std::string& password, const std::string& symbol,
                            const std::string& interval) {
  // Encoded, so that nothing the user typed (a CR LF, an "&") can add a header line or a field.
  return "GET /?User=" + UrlEncode(user) + "&Pswd=" + UrlEncode(password) + "&DataType=DATA&Symbol=" + symbol +
         "&Interval=" + interval;
}

std::string FeedInterval(int timeframe) {
  if (timeframe == DailyTimeframe) return "D";
  if (timeframe < 0 || timeframe >= TimeframeCount) return "";
  return std::to_string(TimeframeMinutes[timeframe]);
}

// ---- the feed's account ----

void SetFeedLogonSource(std::function<bool(TFeedAccount&)> source) {
  std::lock_guard lock(AccountMutex);
  LogonSource = std::move(source);
}

void SetFeedFallbackAccount(const TFeedAccount& account) {
  std::lock_guard lock(AccountMutex);
  FallbackAccount = account;
}

TFeedAccount FeedFallbackAccount() {
  std::lock_guard lock(AccountMutex);
  return FallbackAccount;
}

TFeedAccount FeedAccount() {
  std::function<bool(TFeedAccount&)> source;
  {
    std::lock_guard lock(AccountMutex);
    source = LogonSource;
  }
  TFeedAccount account;
  if (source && source(account)) return account;
  return FeedFallbackAccount();
}

// ---- the HTML table ----

double ParseHistoryPrice(std::string_view cell) {
  std::string_view text;
  if (!TagText(cell, 0, text)) return 0;
  double v = 0;
  if (!TryStrToFloat(text, v)) return 0;
  return v;
}

std::string ReplaceChar(std::string_view text, char c, char r) {
  std::string out;
  out.reserve(text.size());
  for (char x : text) {
    if (x != c) out += x;
    else if (r != ' ') out += r;
  }
  return out;
}

bool IsCompleteHistoryPage(std::string_view page) {
  std::string u = UpperCase(page);
  return !u.empty() && u.find(PageEnd) != std::string::npos && u.find(NoMatch) == std::string::npos;
}

int ParseHistoryPage(std::string_view page, TPriceBar* bars, int maxRows) {
  const std::string u = UpperCase(page);
  if (u.find(NoMatch) != std::string::npos) return 0;
  const std::string_view s(u);
  const TAnswerDay today = AnswerDay();
  maxRows = std::clamp(maxRows, 0, MaxHistoryRows);
  TMarkerCursor rows(s, RowMarker), cells(s, CellMarker), emptyCells(s, EmptyCellMarker);
  std::size_t pos = 0;
  int n = 0;
  while (n < maxRows) {
    std::size_t marker = rows.Next(pos);
    if (marker == std::string_view::npos) break;
    TPriceBar& bar = bars[n];
    ClearPriceBar(bar);
    bar.Valid = 1;
    pos = marker + RowMarker.size();
    std::size_t cell = cells.Next(pos);
    std::string_view dateText;
    double date = 0;
    if (cell == std::string_view::npos || !TagText(s, cell + CellMarker.size(), dateText) ||
        !ReadTableDate(dateText, today, date)) {
      bar.Valid = 0;  // ends the list: the rows after it are not used
      break;
    }
    bar.Date = date;
    pos = cell + CellMarker.size();
    float prices[4] = {0, 0, 0, 0};
    for (float& price : prices) {
      std::size_t c = cells.Next(pos);
      std::size_t w = emptyCells.Next(pos);
      if (w != std::string_view::npos && (c == std::string_view::npos || w < c)) {
        pos = w + EmptyCellMarker.size();
        continue;
      }
      if (c == std::string_view::npos) continue;
      pos = c + CellMarker.size();
      price = static_cast<float>(ParseHistoryPrice(s.substr(pos)));
    }
    SetPrices(bar, prices);
    std::size_t c = cells.Next(pos);
    std::size_t w = emptyCells.Next(pos);
    if (c != std::string_view::npos && (w == std::string_view::npos || w > c)) {
      pos = c + CellMarker.size();
      std::string_view volumeText;
      std::int32_t volume = 0;
      if (TagText(s, pos, volumeText) && ReadVolume(ReplaceChar(volumeText, ',', ' '), 1, volume)) bar.Volume = volume;
    }
    ++n;
  }
  if (n < HistoryBarCount) bars[n].Valid = 0;
  return n;
}

void GetHistoryTable(THistoryJob& job) {
  ClearHistoryBars(job);
  std::unique_ptr<TRequestControl> own;
  TRequestControl& control = ControlOf(job, own);
  std::string url = ServiceUrl(ServiceHosts.HistoryPage,
                               HistoryPageRequest(HistoryPageSymbol(job.Key.Stock), job.Plan.FirstDay,
                                                  job.Plan.LastDay, 0));
  std::string page;
  bool ok = false;
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    page = FetchText(url, control);
    std::string u = UpperCase(page);
    ok = !u.empty() && u.find(PageEnd) != std::string::npos;
  }
  if (!ok) return;
  ParseHistoryPage(page, job.Bars.data(), DownloadRows());
}

// ---- the linked ASCII file ----

std::string HistoryFileLink(std::string_view page) {
  std::string u = UpperCase(page);
  std::size_t asc = u.find(".ASC");
  // The link sits just before the file's name: start looking 69 characters ahead of it.
  if (asc != std::string::npos && asc > 69) u.erase(0, asc - 69);
  if (u.empty() || u.find(PageEnd) == std::string::npos || u.find(NoMatch) != std::string::npos) return "";
  constexpr std::string_view anchor = "<A HREF=\"";
  std::size_t a = u.find(anchor);
  if (a == std::string::npos) return "";
  std::size_t start = a + anchor.size();
  std::size_t end = u.find("\">", start);
  if (end == std::string::npos) return "";
  return u.substr(start, end - start);
}

std::string ResolveHistoryLink(const std::string& link, const std::string& hostSetting) {
  std::string t = Trim(link);
  if (t.empty() || t.find_first_of(" \t\r\n") != std::string::npos) return "";
  std::string u = UpperCase(t);
  if (u.rfind("HTTP://", 0) == 0 || u.rfind("HTTPS://", 0) == 0) return t;
  if (t.find("://") != std::string::npos || t.find(':') < t.find('/')) return "";  // another scheme
  if (t.rfind("//", 0) == 0) return "http:" + t;
  if (t.front() == '/') return ServiceUrl(hostSetting, t);
  return ServiceUrl(hostSetting, "/wsc2/" + t);
}

int ParseCsvHistory(std::string_view text, TPriceBar* bars, int maxLines) {
  maxLines = std::clamp(maxLines, 0, MaxHistoryRows);
  for (int i = 0; i <= maxLines; ++i) ClearPriceBar(bars[i]);
  std::size_t first = text.find("\r\n");
  if (first == std::string_view::npos) return 0;
  std::size_t pos = first + 2;
  const TAnswerDay today = AnswerDay();
  int n = 0;
  while (n < maxLines) {
    std::size_t cr = text.find("\r\n", pos);
    if (cr == std::string_view::npos) break;
    std::string_view line = text.substr(pos, cr - pos);
    pos = cr + 2;
    // The two characters before the line's end are no part of its fields.
    line = line.size() >= 2 ? line.substr(0, line.size() - 2) : std::string_view();
    if (line.size() > 100) line = line.substr(0, 100);
    TStringList f = SplitString(line, ",");
    TPriceBar& bar = bars[n];
    double date = 0;
    bar.Date = (!f.empty() && ReadFileDate(Trim(f[0]), today, date)) ? date : 0;
    float prices[4] = {0, 0, 0, 0};
    bool closeRead = false;
    for (int k = 0; k < 4; ++k) {
      if (static_cast<int>(f.size()) <= k + 1) break;
      const std::string& field = f[static_cast<std::size_t>(k) + 1];
      bool read = false;
      if (field.find('.') == std::string::npos) {
        int v = 0;
        std::string t = Trim(field);
        read = !t.empty() && ReadDigits(t, v);
        if (read) prices[k] = static_cast<float>(v);
      } else {
        double v = 0;
        read = TryPrice(field, v);
        if (read) prices[k] = static_cast<float>(v);
      }
      if (k == 3) closeRead = read;
    }
    SetPrices(bar, prices);
    std::int32_t volume = 0;
    if (closeRead && f.size() > 5 && ReadVolume(f[5], 100, volume)) bar.Volume = volume;
    ++n;
  }
  for (int i = 1; i < n; ++i)
    if (bars[i].Open < bars[i].Low) bars[i].Open = bars[i - 1].Close;
  for (int i = 0; i < n; ++i) bars[i].Valid = 1;
  return n;
}

void GetHistoryFile(THistoryJob& job) {
  ClearHistoryBars(job);
  std::unique_ptr<TRequestControl> own;
  TRequestControl& control = ControlOf(job, own);
  std::string url = ServiceUrl(ServiceHosts.HistoryPage,
                               HistoryPageRequest(HistoryPageSymbol(job.Key.Stock), job.Plan.FirstDay,
                                                  job.Plan.LastDay, 5));
  std::string file;
  for (int attempt = 0; attempt < 2 && file.empty(); ++attempt) {
    std::string link = HistoryFileLink(FetchText(url, control));
    if (link.empty()) continue;
    file = UpperCase(FetchText(ResolveHistoryLink(link, ServiceHosts.HistoryPage), control));
  }
  if (file.empty()) return;
  ParseCsvHistory(file, job.Bars.data(), DownloadRows());
}

// ---- the CSV table ----

int ParseCsvTable(std::string_view text, TPriceBar* bars, int maxLines) {
  maxLines = std::clamp(maxLines, 0, MaxHistoryRows);
  TStringList lines;
  bool header = true;
  std::size_t headerFields = 0;
  for (const std::string& raw : SplitString(text, "\n")) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      headerFields = SplitString(line, ",").size();
      continue;
    }
    if (Trim(line).empty()) continue;
    if (static_cast<int>(lines.size()) >= maxLines) break;
    lines.push_back(line);
  }
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    auto fail = [&](const std::string& why) {
      return EHistoryFormatError("CSV history line " + std::to_string(i + 2) + " (" + ShortenText(lines[i], 60) +
                                 "): " + why);
    };
    TStringList f = SplitString(lines[i], ",");
    if (f.size() < 5) throw fail("fewer than five fields");
    // A line cut short (an answer that broke off) is no bar: storing its half would also move
    // the received day past the older days still missing.
    if (f.size() < headerFields) throw fail("fewer fields than the header line");
    TStringList d = SplitString(Trim(f[0]), "-");
    if (d.size() != 3) throw fail("no day-month-year date");
    int day = 0, yy = 0, month = 0;
    if (!ReadDigits(d[0], day) || !ReadDigits(d[2], yy) || yy > 99) throw fail("no day-month-year date");
    for (int m = 0; m < 12; ++m)
      if (SameText(d[1], MonthNames[m])) month = m + 1;
    if (month == 0) throw fail("unknown month " + d[1]);
    TPriceBar& bar = bars[n - 1 - i];
    ClearPriceBar(bar);
    double date = 0;
    if (!MakeDate(yy < 30 ? 2000 + yy : 1900 + yy, month, day, date)) throw fail("no such day");
    bar.Date = date;
    bar.Open = static_cast<float>(ParsePrice(f[1]));
    bar.High = static_cast<float>(ParsePrice(f[2]));
    bar.Low = static_cast<float>(ParsePrice(f[3]));
    bar.Close = static_cast<float>(ParsePrice(f[4]));
    std::int32_t volume = 0;
    if (f.size() == 6 && !ReadVolume(f[5], 1, volume)) throw fail("volume is no integer");
    bar.Volume = volume;
    bar.Valid = 1;
  }
  if (n < HistoryBarCount) bars[n].Valid = 0;
  return n;
}

void GetCsvTable(THistoryJob& job) {
  ClearHistoryBars(job);
  std::unique_ptr<TRequestControl> own;
  TRequestControl& control = ControlOf(job, own);
  std::string url = ServiceUrl(ServiceHosts.HistoryTable,
                               CsvTableRequest(DatabaseSymbol(job.Key.Stock), job.Plan.FirstDay, job.Plan.LastDay));
  std::string answer = FetchText(url, control);
  ParseCsvTable(answer, job.Bars.data(), DownloadRows());
}

// ---- the intraday feed ----

double ParseFeedPrice(std::string_view text, bool& ok) {
  double v = 0;
  ok = TryStrToFloat(text, v) && std::fabs(v) < 1e12;
  if (!ok) return 0;
  return std::nearbyint(v * 10000.0);
}

void ParseFeedLine(std::string_view line, TPriceBar& bar) {
  ClearPriceBar(bar);
  TStringList f = SplitString(line, ",");
  if (f.size() < 7) return;
  // The volume runs to the line's end.
  std::size_t cut = 0;
  for (int k = 0; k < 6; ++k) cut = line.find(',', cut) + 1;
  int date = 0, time = 0;
  if (!ReadDigits(Trim(f[0]), date) || !ReadDigits(Trim(f[1]), time)) return;
  double day = 0;
  int hour = time / 100, minute = time % 100;
  if (hour > 23 || minute > 59) return;
  if (!MakeDate(2000 + date / 10000, (date / 100) % 100, date % 100, day)) return;
  float prices[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    bool ok = false;
    double scaled = ParseFeedPrice(f[static_cast<std::size_t>(k) + 2], ok);
    if (!ok) return;
    prices[k] = static_cast<float>(scaled / 10000.0);
  }
  std::int32_t volume = 0;
  if (!ReadVolume(line.substr(cut), 1, volume)) return;
  SetPrices(bar, prices);
  bar.Volume = volume;
  bar.Date = day + EncodeTime(hour, minute, 0);
  bar.Valid = 1;
}

namespace {

// The announced length in a header line, or -1.
long long AnnouncedLength(std::string_view line) {
  static constexpr std::string_view lengthKey = "CONTENT-LENGTH: ";
  std::size_t at = UpperCase(line).find(lengthKey);
  if (at == std::string::npos) return -1;
  std::string_view rest = line.substr(at + lengthKey.size());
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 12 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return -1;
  long long v = 0;
  std::from_chars(rest.data(), rest.data() + digits, v);
  return v;
}

// A header line after the length and before the body ("Name: value", no data commas).
bool LooksLikeHeader(std::string_view line) {
  return line.find(": ") != std::string_view::npos && line.find(',') == std::string_view::npos;
}

}  // namespace

// The bytes are counted as they arrive, each line with the line end it really has (LF or CR
// LF), so an answer ends exactly at its announced length whatever its line ends; an answer
// that closes before that length is cut and fails the try.
TStringList ReadFeedAnswer(TTcpClient& client) {
  TStringList lines;
  long long known = -1;    // the announced body length
  bool inBody = false;     // the header lines after the length are behind us
  long long count = 0;     // body bytes received
  std::size_t total = 0;
  std::string pending;     // bytes of a line not yet ended
  auto takeLine = [&](std::string_view raw, std::size_t ending) {
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (known < 0) {
      long long length = AnnouncedLength(line);
      if (length >= 0) {
        known = length;
        lines.clear();
        return;
      }
      if (!line.empty()) lines.emplace_back(line);
      return;
    }
    if (!inBody) {
      if (line.empty()) {
        inBody = true;
        return;
      }
      if (LooksLikeHeader(line)) return;
      inBody = true;
    }
    count += static_cast<long long>(raw.size() + ending);
    if (!line.empty()) lines.emplace_back(line);
  };
  for (;;) {
    if (known >= 0 && inBody && count >= known) break;
    std::string chunk = client.Read(64 * 1024);
    if (chunk.empty()) break;  // the end of the stream
    total += chunk.size();
    if (total > MaxFeedAnswerBytes) throw ETcpError("feed answer too large");
    pending += chunk;
    std::size_t from = 0;
    for (std::size_t lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n', from)) {
      takeLine(std::string_view(pending).substr(from, lf - from), 1);
      from = lf + 1;
      if (known >= 0 && inBody && count >= known) break;
    }
    pending.erase(0, from);
    // A body whose last line has no line end is complete once its bytes are all there.
    if (known >= 0 && inBody && count < known && count + static_cast<long long>(pending.size()) >= known) {
      takeLine(pending, 0);
      pending.clear();
    }
  }
  if (known >= 0 && !(inBody && count >= known)) {
    // What is left without a line end still counts: the body's last line may have none.
    if (!pending.empty()) takeLine(pending, 0);
    pending.clear();
    if (!inBody || count < known)
      throw ETcpError("feed answer cut short: " + std::to_string(count) + " of " + std::to_string(known) + " bytes");
  } else if (known < 0 && !pending.empty()) {
    takeLine(pending, 0);
  }
  return lines;
}

// The answer's bars replace the stored ones only over the time they cover: a short answer
// (a few lines, one that broke off) never gives up stored bars it does not reach, and a line
// that cannot be read is no bar.
bool MergeFeedAnswer(TOHLCData& data, const TStringList& lines) {
  if (lines.size() < 2) return false;
  std::vector<TPriceBar> bars;
  bars.reserve(lines.size() - 1);
  TPriceBar bar;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ParseFeedLine(lines[i], bar);
    if (IsStorableBar(bar)) bars.push_back(bar);
  }
  return ReplaceBarsOverSpan(data, bars, true) > 0;
}

void GetFeedBars(THistoryJob& job) {
  std::unique_ptr<TRequestControl> own;
  TRequestControl& control = ControlOf(job, own);
  const TFeedAccount account = FeedAccount();
  const std::string request =
      FeedRequestLine(account.User, account.Password, DatabaseSymbol(job.Key.Stock), FeedInterval(job.Key.Timeframe));
  long long ms = DateTimeToMilliseconds(Now());
  std::minstd_rand random(static_cast<unsigned>(((ms % 1000) + 1000) % 1000) + 1u);
  TStringList answer;
  std::size_t answerLength = 0;
  for (int attempt = 0; attempt < FeedTries; ++attempt) {
    if (attempt > 0 && (answerLength >= FeedRetryBelow || (job.StillSet && !job.StillSet()))) break;
    const std::string& server = (random() % 2 == 0) ? ServiceHosts.Feed1 : ServiceHosts.Feed2;
    answer.clear();
    answerLength = 0;
    TTcpClient client;
    try {
      TRequestTry timed(control, client);
      std::string host;
      int port = 0;
      if (!SplitServiceHost(server, 443, host, port)) throw ETcpError("no feed server");
      client.Connect(host, port, FeedConnectTimeoutMs);
      control.Probe(TRequestStep::Connected);
      // The watchdog cuts a hanging read only while other requests wait; a lone request that
      // stalls must still end, as a failed try.
      client.SetReadTimeout(FeedReadTimeoutMs);
      for (const std::string& line : DefaultRequestHeaders()) client.WriteLine(line);
      client.WriteLine(request);
      answer = ReadFeedAnswer(client);
      client.Disconnect();
    } catch (const std::exception&) {
      answer.clear();
    }
    for (const std::string& line : answer) answerLength += line.size() + 2;
    if (answerLength >= 2) answerLength -= 2;  // line breaks between the lines only
  }
  if (MergeFeedAnswer(job.Data, answer)) {
    SaveOHLCData(job.Data);
    FreeOHLCData(job.Data);
  }
}

}  // namespace quorin
