/*
 * Runs the live quote stream from the start command to the merged quote. The operator checks the
 * connection and the account on the main thread, then starts one worker, which logs in if it has
 * no session token, turns the sources into stocks, sends the subscription and feeds each read to a
 * decoder. Decoded quotes go into QuotesBuffer and are raised from the worker through
 * OnQuoteArrived. The threads share the logon record under LogonLock, the open client under
 * clientMutex_ and the subscription under subscriptionMutex_, while the source list is copied
 * through the executor. The worker's end is posted back to ThreadEnded, which clears the busy
 * state.
 */
#include "market_data/_streamoperator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/connection.h"
#include "market_data/dataevents.h"
#include "market_data/logon.h"
#include "market_data/markettime.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/http.h"
#include "platform/secrets.h"
#include "platform/tcp.h"

namespace quorin {

// Constructing a TStreamOperator puts this back to its defaults, so a changed proxy has to be set
// after that.
TProxySetting ProxySetting;
TStreamConnection StreamConnection;
TStreamHooks StreamHooks;

namespace {

// "host" or "host:port" again, with an IPv6 host in brackets.
std::string HostText(const std::string& host, int port, int defaultPort) {
  // The colon test tells an IPv6 host from a name. With default port 443, "::1" on port 8443
  // becomes "[::1]:8443", and on port 443 just "[::1]".
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port == defaultPort ? h : h + ":" + IntToStr(port);
}

}  // namespace

// ---- the login ----

std::string StreamerLoginUrl() {
  std::string host;
  int port = 0;
  const int defaultPort = 443;
  if (!SplitServiceHost(ServiceHosts.StreamerLogin, defaultPort, host, port)) return "";
  return "https://" + HostText(host, port, defaultPort) + StreamerLoginPath;
}

// For paramP value="x1" the result is x1. An empty pair of quotes gives the same "" as a missing
// token, and Execute treats both as a failed login.
std::string StreamerSessionToken(std::string_view answer) {
  std::size_t at = answer.find("paramP");
  if (at == std::string_view::npos) return "";
  std::size_t open = answer.find('"', at);
  if (open == std::string_view::npos) return "";
  std::size_t close = answer.find('"', open + 1);
  if (close == std::string_view::npos) return "";
  return std::string(answer.substr(open + 1, close - open - 1));
}

// ---- the subscription ----

std::string StreamerSubscriptionPath(const std::string& user, const std::string& token, TStringList symbols,
                                     const std::string& absolute) {
  // symbols is a by-value copy, so sorting leaves the caller's list in its own order.
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); });
  // The fixed parts are written already percent-encoded, so only the variable parts pass through
  // UrlEncode; encoding the whole path would encode the percent signs a second time.
  std::string path = absolute + "/%21U%3D" + UrlEncode(user) + "%26W%3D" + UrlEncode(token) +
                     "%7CS%3DQUOTE%26C%3DSUBS%26P%3D";
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) path += "%2B";
    path += UrlEncode(symbols[i]);
  }
  // Fields 0 to 9 and 11 to 15.
  path += "%26T%3D0%2B1%2B2%2B3%2B4%2B5%2B6%2B7%2B8%2B9%2B11%2B12%2B13%2B14%2B15";
  return path;
}

std::string StreamerRequest(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\n" + "User-Agent: " + StreamerUserAgent + "\r\n" +
         "Accept: gzip\r\n"
         "Pragma: no-cache\r\n"
         "\r\n";
}

// ---- the record format ----

int StreamFieldWidth(int id) {
  // Indexed by field id. Id 0 has -1, which makes the parser throw, while id 10 has width 0: it is
  // a valid field made of its id byte alone.
  static constexpr int widths[16] = {-1, 4, 4, 4, 4, 4, 2, 2, 8, 4, 0, 4, 4, 4, 2, 4};
  return id >= 0 && id <= 15 ? widths[id] : -1;
}

namespace {

// Needs four readable bytes at p. The bytes 00 00 01 2C give 1 * 256 + 44 = 300.
std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A price to two decimals.
float Price(const unsigned char* p, int id) {
  // The four bytes are the bit pattern of a float, not an integer. Infinity and NaN are refused
  // before rounding; 12.3456 comes out as 12.35.
  float v = std::bit_cast<float>(BigEndian32(p));
  if (!std::isfinite(v)) throw EStreamRecordError("field " + IntToStr(id) + ": no number");
  return static_cast<float>(std::nearbyint(static_cast<double>(v) * 100.0) / 100.0);
}

// The low 16 bits in hundreds, kept in 16 bits as the stream's receivers expect.
std::uint16_t Size(const unsigned char* p) {
  // A value of 5 gives 500. The product wraps above 65535: 656 gives 65600, which is kept as 64.
  return static_cast<std::uint16_t>((BigEndian32(p) & 0xFFFFu) * 100u);
}

}  // namespace

// Keeps no state between calls: a record that was cut short is decoded again from its first field
// once more bytes are there. Fields may come in any order, a repeated one overwrites the earlier
// value, and one that is absent keeps its cleared value.
int ParseStreamRecord(std::string_view text, double today, TQuoteRecord& quote) {
  ClearQuote(quote);
  quote.Valid = 1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  for (;;) {
    // Running out of text exactly after a complete field is also "not finished", because only a
    // byte above 15 shows that the fields are over.
    if (pos >= text.size()) return -1;
    const int id = bytes[pos];
    if (id > 15) return static_cast<int>(pos);
    const int width = StreamFieldWidth(id);
    if (width < 0) throw EStreamRecordError("field id " + IntToStr(id));
    // pos is below text.size() here, so the unsigned subtraction cannot wrap. Field 8 at position
    // 10 needs a text of at least 19 bytes: ten before it, the id and eight value bytes.
    if (text.size() - pos - 1 < static_cast<std::size_t>(width)) return -1;
    const unsigned char* v = bytes + pos + 1;
    switch (id) {
      case 1: quote.Bid = Price(v, id); break;
      case 2: quote.Ask = Price(v, id); break;
      case 3: quote.Last = Price(v, id); break;
      case 4: quote.BidSize = Size(v); break;
      case 5: quote.AskSize = Size(v); break;
      // The field is eight bytes wide; the volume is taken from its low four bytes.
      case 8: quote.Volume = static_cast<std::int32_t>(BigEndian32(v + 4)); break;
      case 9: quote.LastSize = Size(v); break;
      case 11: {
        auto seconds = static_cast<std::int32_t>(BigEndian32(v));
        // Times are days with a fraction: 34200 seconds are 9.5 hours, so today + 0.3958. Zero
        // seconds means no time and gives 0.0, not midnight of today.
        quote.Time = seconds == 0 ? 0.0 : today + seconds / (60.0 * 60.0 * 24.0);
        break;
      }
      case 12: quote.High = Price(v, id); break;
      case 13: quote.Low = Price(v, id); break;
      case 14: quote.BidTrend = v[1] == 'U' ? 1 : v[1] == 'D' ? -1 : 0; break;
      case 15: quote.PrevClose = Price(v, id); break;
      default: break;  // 6, 7 and 10 carry nothing the program uses
    }
    pos += 1 + static_cast<std::size_t>(width);
  }
}

namespace {

// The length of the longest end of text that could begin a start marker.
std::size_t StartMarkerPrefixAtEnd(std::string_view text) {
  // Tries the longest piece first, at most three of the marker's four bytes, since the caller has
  // already looked for a whole one. A text ending in 00 01 00 gives 3; taking the final 00 alone
  // would lose the marker's first two bytes.
  for (std::size_t n = std::min(text.size(), StreamStartMarker.size() - 1); n > 0; --n)
    if (text.substr(text.size() - n) == StreamStartMarker.substr(0, n)) return n;
  return 0;
}

}  // namespace

int TStreamDecoder::Process(std::string_view chunk, double today, const TStreamSink& sink) {
  // Keep-alive pairs come between records, never inside one.
  if (pending_.empty())
    while (chunk.size() >= 2 && chunk[0] == 'H' && chunk[1] == 'H') chunk.remove_prefix(2);
  // Append before the view is made: growing the string may move its bytes, and rest and everything
  // cut from it point into pending_ until the loop ends.
  pending_.append(chunk);
  std::string_view rest(pending_);
  std::size_t keepFrom = pending_.size();  // where the bytes to keep begin
  int delivered = 0;
  try {
    for (;;) {
      const std::size_t start = rest.find(StreamStartMarker);
      if (start == std::string_view::npos) {
        // Nothing but the beginning of a start marker is worth keeping.
        keepFrom = pending_.size() - StartMarkerPrefixAtEnd(rest);
        break;
      }
      const std::string_view record = rest.substr(start);
      // rest is always a tail of pending_, so its size gives the offset. From here each break for
      // missing bytes keeps the record from its start marker on and drops what came before it.
      keepFrom = pending_.size() - record.size();
      std::string_view body = record.substr(StreamStartMarker.size());
      if (body.empty()) break;
      // The cast matters where char is signed: a length byte above 127 would otherwise turn
      // negative and become a huge size.
      const std::size_t length = static_cast<unsigned char>(body[0]);
      if (body.size() < 1 + length) break;
      const std::string symbol(body.substr(1, length));
      body.remove_prefix(1 + length);
      TQuoteRecord quote;
      const int used = ParseStreamRecord(body, today, quote);
      if (used < 0) break;
      // Complete only with its end marker; cut from where the fields ended, so that value
      // bytes that look like a marker cannot cut the record short.
      const std::size_t end = body.find(StreamEndMarker, static_cast<std::size_t>(used));
      if (end == std::string_view::npos) break;
      // A record with an unknown symbol is still cut from the buffer, but neither delivered nor
      // counted. An exception thrown by either sink function ends in the catch below, just like an
      // undecodable record.
      const int stock = sink.FindStock ? sink.FindStock(symbol) : -1;
      if (stock >= 0 && stock <= MaxStockIndex) {
        if (sink.Deliver) sink.Deliver(static_cast<std::uint16_t>(stock), quote);
        ++delivered;
      }
      // Past the end marker and the byte after it (when it has come already; otherwise it is
      // skipped as bytes before the next start marker).
      body.remove_prefix(std::min(body.size(), end + StreamEndMarker.size() + 1));
      rest = body;
      keepFrom = pending_.size() - rest.size();
    }
  } catch (const std::exception&) {
    // An undecodable record: what has been received so far is dropped, the stream goes on.
    keepFrom = pending_.size();
  }
  // Records delivered before an exception stay delivered and counted; the exception only discards
  // the buffered bytes.
  pending_.erase(0, keepFrom);
  if (pending_.size() > MaxPending) pending_.clear();
  return delivered;
}

// ---- the worker ----

namespace {

int DatabaseStock(const std::string& symbol) {
  const TStockDatabase* db = StockDatabase;
  return db ? StockIndexOf(*db, symbol) : -1;
}

std::string DatabaseSymbol(std::uint16_t stock) {
  const TStockDatabase* db = StockDatabase;
  return db && IsStockIndex(*db, stock) ? StockSymbol(*db, stock) : "";
}

}  // namespace

TDatekThread::TDatekThread(TStreamOperator& owner, std::function<void()> onEnded)
    : owner_(owner), onEnded_(std::move(onEnded)) {}

TDatekThread::~TDatekThread() { Shutdown(); }

// Call once for each object: assigning to a std::thread that is still joinable terminates the
// program.
void TDatekThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

// The flag is set before client_ is looked at, while Execute publishes client_ before it tests the
// flag. Whichever comes first, one side aborts the client. The mutex also keeps the client from
// being destroyed during Abort.
void TDatekThread::Stop() {
  stopped_ = true;
  std::lock_guard lock(clientMutex_);
  if (client_) client_->Abort();
}

bool TDatekThread::Stopping() const { return stopped_.load() || Closing.load(); }

void TDatekThread::Shutdown() {
  Stop();
  if (!thread_.joinable()) return;
  // The worker may be blocked in SourcesCopy, waiting for the main thread. A bare join there would
  // leave both waiting for each other, so the executor is served until finished_ is set.
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  thread_.join();
}

// The password is cleared in either case, the session token only on request. With both gone, the
// operator's next Start has to open the logon dialog.
void TDatekThread::ClearSecrets(bool token) {
  std::lock_guard lock(LogonLock);
  StreamerLogon.Password.Set("");
  if (token) StreamerLogon.SessionToken.Set("");
}

std::string TDatekThread::Login(const std::string& user, const std::string& password) {
  THttpRequest request;
  request.Method = "POST";
  request.Url = StreamerLoginUrl();
  request.Body = StreamerLoginBody;
  request.ContentType = StreamerLoginContentType;
  request.UserAgent = StreamerLoginUserAgent;
  request.User = user;
  request.Password = password;
  if (ProxySetting.Enabled) {
    request.ProxyHost = ProxySetting.Host;
    request.ProxyPort = ProxySetting.Port;
  }
  request.ConnectTimeoutMs = StreamConnection.ConnectTimeoutMs;
  request.TimeoutMs = StreamConnection.LoginTimeoutMs;
  // The request watches the stop flag itself, because no TTcpClient exists yet that Stop could
  // abort.
  request.Abort = &stopped_;
  StatusText.Set("Authentificating with Datek...");
  THttpResponse response = request.Url.empty() ? THttpResponse{0, "", "no login host"} : HttpExecute(request);
  WipeSecret(request.Password);
  if (!response.Ok()) {
    std::string why = !response.Error.empty() ? response.Error : "HTTP " + IntToStr(response.Status);
    StatusText.Set("Authentification failed: " + why);
    return "";
  }
  return StreamerSessionToken(response.Body);
}

bool TDatekThread::Subscribe(TTcpClient& client, const std::string& user, const std::string& token) {
  if (Closing.load()) return false;
  TSourceList sources = owner_.SourcesCopy();
  // Removes duplicates across the sources while keeping the order of first appearance, which later
  // decides the symbols that fit under the limit.
  std::vector<bool> seen(MaxStocks, false);
  TWordList stocks;
  auto fixed = std::make_unique<TFixedWordList>();
  auto resolve = StreamHooks.ResolveSource;
  for (int s = 0; s < sources.Count; ++s) {
    // Emptied for each source, so that a resolver that fills in nothing does not leave the
    // previous source's stocks behind.
    fixed->Init();
    // A missing or damaged list gives no stocks; the other sources still stream.
    if (resolve) resolve(sources.GetAddress(s), *fixed);
    else ResolveSourceStocks(sources.GetAddress(s), *fixed);
    const int count = std::clamp<int>(fixed->Count, 0, MaxStocks);
    for (int i = 0; i < count; ++i) {
      std::uint16_t stock = fixed->GetItem(i);
      if (stock > MaxStockIndex || seen[stock]) continue;
      seen[stock] = true;
      stocks.Items.push_back(stock);
    }
  }
  stocks.Count = static_cast<int>(stocks.Items.size());
  // Records the full list, before the limit is applied and also when it is empty. With 95 stocks
  // the status reads "Streaming 80/95 (Limit)", and the snapshot event below still gets all 95.
  owner_.SetSubscription(stocks);
  if (stocks.Count > StreamSubscriptionLimit)
    StatusText.Set("Streaming " + IntToStr(StreamSubscriptionLimit) + "/" + IntToStr(stocks.Count) + " (Limit)");
  if (stocks.Count == 0) return false;
  OnFetchSnapshot.Raise(stocks);

  auto symbolOf =
      StreamHooks.StockSymbol ? StreamHooks.StockSymbol.Get() : std::function<std::string(std::uint16_t)>(DatabaseSymbol);
  TStringList symbols;
  // The cut follows the order of the sources; sorting by symbol happens afterwards, inside the
  // path builder.
  for (int i = 0; i < std::min(stocks.Count, StreamSubscriptionLimit); ++i) symbols.push_back(symbolOf(stocks.GetItem(i)));

  std::string host;
  int port = 0;
  const bool haveStreamer = SplitServiceHost(ServiceHosts.Streamer, StreamerDefaultPort, host, port);
  std::string absolute;
  if (ProxySetting.Enabled) {
    if (!haveStreamer) throw ETcpError("no streamer host");
    // Built before host and port are overwritten with the proxy's: the connection goes to the
    // proxy, and the request line names the streamer.
    absolute = "http://" + HostText(host, port, StreamerDefaultPort);
    host = ProxySetting.Host;
    port = ProxySetting.Port;
  } else if (!haveStreamer) {
    throw ETcpError("no streamer host");
  }
  const std::string request = StreamerRequest(StreamerSubscriptionPath(user, token, symbols, absolute));
  if (Stopping()) return false;
  client.Connect(host, port, StreamConnection.ConnectTimeoutMs);
  client.Write(request);
  return true;
}

void TDatekThread::Receive(TTcpClient& client) {
  TStreamSink sink;
  sink.FindStock = StreamHooks.FindStock ? StreamHooks.FindStock.Get() : std::function<int(const std::string&)>(DatabaseStock);
  sink.Deliver = [this](std::uint16_t stock, const TQuoteRecord& quote) {
    // The operator's destructor joins this thread before it deletes the buffer, so the pointer
    // stays valid during the call.
    TQuotesBuffer* buffers = QuotesBuffer;
    if (!buffers) return;
    TIntradayBuffer merged;
    buffers->AddQuote(stock, quote, merged);
    ++QuoteCount;
    OnQuoteArrived.Raise(stock, merged);
  };
  TStreamDecoder decoder;
  while (!Stopping()) {
    std::string chunk;
    try {
      chunk = client.Read(StreamConnection.ChunkSize);
    } catch (const ETcpError&) {
      return;  // closed by Stop, or lost
    }
    if (chunk.empty()) return;  // the server closed the stream
    if (Closing.load()) return;
    // The record's time counts from midnight in New York, as the snapshot quotes' times do,
    // whatever zone the machine is in.
    const double today = std::floor(EasternNow());
    decoder.Process(chunk, today, sink);
  }
}

void TDatekThread::Execute() {
  // Declared first and therefore destroyed last, this covers every return below. finished_ is set
  // before the post, so that ThreadEnded finds the thread finished and can join it.
  struct TFinish {
    TDatekThread& t;
    ~TFinish() {
      t.finished_ = true;
      MainThreadExecutor::Instance().Post(t.onEnded_);
    }
  } finish{*this};

  if (owner_.SourcesCopy().Count == 0) return;
  std::string user, password, token;
  {
    // Copied out so that the lock is not held during the network login.
    std::lock_guard lock(LogonLock);
    user = StreamerLogon.UserName.Get();
    password = StreamerLogon.Password.Get();
    token = StreamerLogon.SessionToken.Get();
  }
  if (Stopping()) return;
  if (token.empty()) {
    token = Login(user, password);
    std::lock_guard lock(LogonLock);
    StreamerLogon.SessionToken.Set(token);
  }
  WipeSecret(password);
  // Tells a failed login from one cut by Stop. After a stop the password is kept, so that a
  // restart need not ask for it.
  if (token.empty() && !stopped_.load()) {
    // The next start asks for the account again.
    ClearSecrets(false);
    return;
  }
  if (token.empty()) return;

  TTcpClient client;
  {
    std::lock_guard lock(clientMutex_);
    client_ = &client;
  }
  if (stopped_.load()) client.Abort();
  StatusText.Set("Connecting to Datek");
  bool subscribed = false;
  try {
    subscribed = Subscribe(client, user, token);
  } catch (const std::exception&) {
    // After Stop an exception is the expected result of the abort, so neither the status text nor
    // the stored account is touched.
    if (!stopped_.load()) {
      StatusText.Set("Connection failed");
      ClearSecrets(true);
    }
  }
  WipeSecret(token);
  OnOperatorStateChanged.Raise(this);
  OnStreamerStateChanged.Raise(this);
  if (subscribed) Receive(client);
  {
    // Must happen before client goes out of scope, or Stop could abort a destroyed object.
    std::lock_guard lock(clientMutex_);
    client_ = nullptr;
  }
}

// ---- the operator ----

TStreamOperator::TStreamOperator(TSourceList& sources) : sources_(sources) { ProxySetting = TProxySetting{}; }

// The order matters: alive_ goes first, so end handlers still queued do nothing; the worker is
// joined while the members it uses exist; the quotes buffer is freed once nothing writes to it.
TStreamOperator::~TStreamOperator() {
  UnbindEvents();
  alive_.reset();
  if (thread_) thread_->Shutdown();
  thread_.reset();
  delete QuotesBuffer;
  QuotesBuffer = nullptr;
}

TSourceAddress TStreamOperator::StreamerRoot() {
  TSourceAddress a = ClearedSource();
  a.Scope = ssUser;
  a.Depth = 0;
  a.Path[0] = 4;
  return a;
}

// The root and each source in the list report the same state; any other address gives 0.
std::uint8_t TStreamOperator::GetState(TSourceAddress address) {
  if (SameSource(address, StreamerRoot()) || sources_.IndexOf(address) >= 0) return state_.load();
  return 0;
}

std::string TStreamOperator::GetStatusText() { return Running() ? "Receiving Streaming Quotes from Datek" : ""; }

void TStreamOperator::Start(TSourceAddress) {
  if (thread_ && !thread_->Finished()) return;  // one stream at a time
  if (!StreamHooks.ConnectionCheck("Streaming Quotes", true)) return;
  state_ = 0;
  bool ready = false;
  {
    std::lock_guard lock(LogonLock);
    ready = StreamerLogon.Enabled != 0 && !StreamerLogon.UserName.Empty() &&
            (!StreamerLogon.Password.Empty() || !StreamerLogon.SessionToken.Empty());
  }
  // LogonLock is released before the dialog opens. StartThread checks the account again, since the
  // dialog's yes does not prove that the fields were filled in.
  if (!ready && !StreamHooks.LogonDialog(StreamerLogon)) {
    OnStreamerStateChanged.Raise(this);
    return;
  }
  StartThread();
}

void TStreamOperator::StartThread() {
  {
    std::lock_guard lock(LogonLock);
    if (StreamerLogon.UserName.Empty() || (StreamerLogon.Password.Empty() && StreamerLogon.SessionToken.Empty()))
      return;
  }
  if (thread_) thread_->Shutdown();  // a finished thread whose end has not been handled yet
  std::weak_ptr<int> alive = alive_;
  // Suppose run 1 has ended but its handler is still queued when run 2 starts: the handler arrives
  // with 1, finds 2 and leaves the new stream's state alone.
  const int generation = ++generation_;
  thread_ = std::make_unique<TDatekThread>(*this, [this, alive, generation] {
    if (alive.lock()) ThreadEnded(generation);
  });
  thread_->Start();
  // Setting busy after the start is sound even if the worker ends at once, because its end handler
  // is posted to this same main thread and runs later.
  state_.fetch_or(StateBusy);
}

void TStreamOperator::ThreadEnded(int generation) {
  // The end of a thread that a new start has already replaced (and joined) changes nothing.
  if (generation != generation_) return;
  if (thread_ && thread_->Finished()) {
    thread_->Shutdown();
    thread_.reset();
  }
  state_ = 0;
  OnOperatorStateChanged.Raise(this);
  OnStreamerStateChanged.Raise(this);
}

// Does not wait: the state stays busy until ThreadEnded runs. Emptying the list also means that a
// later list change finds nothing to restart.
void TStreamOperator::Halt(TSourceAddress) {
  sources_.Clear();
  if (thread_) thread_->Stop();
}

void TStreamOperator::StreamListChanged(const void*) {
  if (Running()) {
    if (thread_) thread_->Stop();
    // Busy is cleared by ThreadEnded, which arrives through the executor, so the wait has to serve
    // it. Without the wait, Start would find the old thread unfinished and return.
    MainThreadExecutor::Instance().WaitUntil([this] { return !Running(); });
  }
  // With no source left a thread would end at once: stopping the stream asks neither for the
  // connection nor for the account.
  if (sources_.Count == 0) return;
  // Reached also when no stream was running, so adding a source to an idle streamer starts it.
  Start(StreamerRoot());
}

void TStreamOperator::BindEvents() {
  OnStreamListChanged.Bind(this, [this](const void* sender) { StreamListChanged(sender); });
}

void TStreamOperator::UnbindEvents() { OnStreamListChanged.UnbindFrom(this); }

TSourceList TStreamOperator::SourcesCopy() {
  TSourceList copy;
  // Blocks the worker until the main thread serves the executor; capturing copy by reference is
  // sound because of that wait.
  MainThreadExecutor::Instance().RunAndWait([&] { copy = sources_; });
  return copy;
}

void TStreamOperator::SetSubscription(const TWordList& stocks) {
  std::lock_guard lock(subscriptionMutex_);
  subscription_ = stocks;
}

TWordList TStreamOperator::Subscription() const {
  std::lock_guard lock(subscriptionMutex_);
  return subscription_;
}

}  // namespace quorin
