// The stream operator of the "Streamer" root: follows the live quotes of the broker's
// streaming service for the stocks of the streamer's sources. Its worker thread logs in over
// HTTPS with the streamer account, sends one subscription for at most 80 symbols over a
// plain TCP connection, and turns every binary quote record it receives into a quote that is
// merged into the quotes buffer, after which OnQuoteArrived is raised with the merged buffer.
//
// Threads: the operator (main thread) owns its one worker thread and joins it; a join on the
// main thread drains the executor meanwhile, since the worker may be waiting there for an
// event handler. The worker reads the source list only through the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/logon.h"
#include "market_data/quotes.h"
#include "market_data/sourcekinds.h"
#include "market_data/sourcelists.h"
#include "market_data/sources.h"
#include "platform/events.h"
#include "platform/seams.h"

namespace quorin {

class TTcpClient;

// The streamer connected or stopped, or the logon was cancelled; the sender is the operator
// or its thread.
inline TEventSlot<const void*> OnStreamerStateChanged;

// ---- the broker's services ----
constexpr const char* StreamerLoginPath = "/streamer/streamer-login.htm";
constexpr const char* StreamerLoginBody = "ssymbols=&streamer=streamerLoader&__chx=WLOGIN++";
constexpr const char* StreamerLoginContentType = "application/x-www-form-urlencoded";
constexpr const char* StreamerLoginUserAgent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)";
constexpr const char* StreamerUserAgent = "Streamer Display v1.9.9.3";
constexpr int StreamerDefaultPort = 80;
constexpr int StreamSubscriptionLimit = 80;

// The proxy of the login and the stream (one global record; off unless changed).
struct TProxySetting {
  bool Enabled = false;
  std::string Host = "localhost";
  int Port = 8010;
};
extern TProxySetting ProxySetting;

// Connection values of the stream; tests change them (and must restore them).
struct TStreamConnection {
  int ConnectTimeoutMs = 15000;
  int LoginTimeoutMs = 60000;
  std::size_t ChunkSize = 8192;  // bytes handed to the record processing at most at once
};
extern TStreamConnection StreamConnection;

// ---- the login ----
// "https://<host[:port]>/streamer/streamer-login.htm" from [Services] StreamerLogin; "" when
// that setting is empty or unusable. The login carries the account's password: it goes over
// TLS with the server's certificate checked, always.
std::string StreamerLoginUrl();
// The session token of a login answer: the text between the first two double quotes after
// "paramP"; "" without "paramP" or without two quotes after it.
std::string StreamerSessionToken(std::string_view answer);

// ---- the subscription ----
// "/%21U%3D<user>%26W%3D<token>%7CS%3DQUOTE%26C%3DSUBS%26P%3D<symbols joined by %2B>%26T%3D0%2B...%2B15",
// with user, token and each symbol percent-encoded, so that nothing they hold can leave the
// path or end the request line; the symbols are sorted without regard to letter case.
// absolute ("http://<streamer>") goes in front when the proxy is used.
std::string StreamerSubscriptionPath(const std::string& user, const std::string& token, TStringList symbols,
                                     const std::string& absolute = "");
// The request lines sent for a path, each ended by CR LF, and the empty line.
std::string StreamerRequest(const std::string& path);

// ---- the record format ----
// start marker, symbol length, symbol, fields (id 1..15 and big-endian value), end marker.
inline constexpr std::string_view StreamStartMarker{"\x00\x01\x00\x00", 4};
inline constexpr std::string_view StreamEndMarker{"\xFF\x0A", 2};
// Value bytes of each field id; -1 for an id that is no field.
int StreamFieldWidth(int id);

// A record that cannot be decoded (a field that is no field, a value that is no number).
class EStreamRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes the fields at the start of text into a cleared quote, marked valid, until a byte
// above 15 (the end marker). today is the market's (US Eastern) date whose midnight field 11
// counts from. Returns the bytes of the fields read, or -1 when the text ended first (the
// record's rest is still to come). Throws EStreamRecordError for id 0 and for a price that is
// not finite.
int ParseStreamRecord(std::string_view text, double today, TQuoteRecord& quote);

// What the record processing needs: the stock of a symbol (-1 when unknown), and what to do
// with a decoded quote.
struct TStreamSink {
  std::function<int(const std::string& symbol)> FindStock;
  std::function<void(std::uint16_t stock, const TQuoteRecord& quote)> Deliver;
};

// Turns the received bytes into quotes. The stream is cut into reads wherever the network
// cuts it, so a record may begin in one read and end in the next: the bytes after the last
// complete record are kept and completed from the next read. "HH" pairs in front of a read
// that starts between records are dropped; each complete record whose symbol is known is
// delivered once; an undecodable record drops what has been received so far (the next record
// begins at its start marker again).
class TStreamDecoder {
 public:
  // Processes one read after what was kept from the earlier ones; returns the records
  // delivered.
  int Process(std::string_view chunk, double today, const TStreamSink& sink);
  // Bytes kept for the next read.
  std::size_t Pending() const { return pending_.size(); }
  void Reset() { pending_.clear(); }

  // A partial record never grows past this: the stream is then out of step, and what was
  // kept is dropped.
  static constexpr std::size_t MaxPending = 64 * 1024;

 private:
  std::string pending_;
};

// ---- what the stream needs from the rest of the program ----
struct TStreamHooks {
  // The stocks a source stands for. Unset: ResolveSourceStocks.
  TSeam<void(const TSourceAddress& address, TFixedWordList& stocks)> ResolveSource{
      "Stream.ResolveSource", TSeamOptional{"unset, the sources are resolved by ResolveSourceStocks"}};
  // The stock of a symbol and the symbol of a stock. Unset: the stock database.
  TSeam<int(const std::string& symbol)> FindStock{"Stream.FindStock",
                                                  TSeamOptional{"unset, the stock database answers"}};
  TSeam<std::string(std::uint16_t stock)> StockSymbol{"Stream.StockSymbol",
                                                      TSeamOptional{"unset, the stock database answers"}};
  // Start's connection check (the connection window): whether streaming may go online,
  // asking the user when ask is set.
  TSeam<bool(const std::string& reason, bool ask)> ConnectionCheck{"Stream.ConnectionCheck"};
  // The logon window on the streamer account (main thread); true for Logon.
  TSeam<bool(TLogonRecord& record)> LogonDialog{"Stream.LogonDialog"};
};
extern TStreamHooks StreamHooks;

class TStreamOperator;

// ---- the worker ----
class TDatekThread {
 public:
  // onEnded is posted to the main thread once the thread has finished its work.
  TDatekThread(TStreamOperator& owner, std::function<void()> onEnded);
  ~TDatekThread();  // stops and joins
  TDatekThread(const TDatekThread&) = delete;
  TDatekThread& operator=(const TDatekThread&) = delete;

  void Start();
  // Closes the connection (and cuts a login), which ends the thread. Any thread.
  void Stop();
  bool Finished() const { return finished_.load(); }
  // Stop, then join; on the main thread the executor is drained meanwhile.
  void Shutdown();
  // Records delivered so far.
  std::atomic<int> QuoteCount{0};

 private:
  void Execute();
  bool Stopping() const;
  // The session token of a login with the account; "" when the login failed.
  std::string Login(const std::string& user, const std::string& password);
  // Connects and sends the subscription; false when there was nothing to subscribe.
  // Throws on a failed connection.
  bool Subscribe(TTcpClient& client, const std::string& user, const std::string& token);
  void Receive(TTcpClient& client);
  void ClearSecrets(bool token);

  TStreamOperator& owner_;
  std::function<void()> onEnded_;
  std::thread thread_;
  std::mutex clientMutex_;
  TTcpClient* client_ = nullptr;  // the open connection, for Stop
  std::atomic<bool> stopped_{false};
  std::atomic<bool> finished_{false};
};

// ---- the operator ----
class TStreamOperator : public TSourceOperator {
 public:
  // sources: the streamer's source list (StreamerSources), changed on the main thread only.
  explicit TStreamOperator(TSourceList& sources);
  // Stops and joins a running thread and frees the program's quotes buffer.
  ~TStreamOperator() override;
  TStreamOperator(const TStreamOperator&) = delete;
  TStreamOperator& operator=(const TStreamOperator&) = delete;

  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress address) override;
  std::string GetStatusText() override;
  void GetActiveSource(TSourceAddress& address) override { address = StreamerRoot(); }
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress address) override;
  void Halt(TSourceAddress address) override;
  // The Streamer root has no child captions and no new children.
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}

  // Handler of OnStreamListChanged (main thread): restarts a running stream.
  void StreamListChanged(const void* sender);
  // Binds the handler above to OnStreamListChanged, and Unbind undoes it (the destructor too).
  void BindEvents();
  void UnbindEvents();

  bool Running() const { return (state_.load() & StateBusy) != 0; }
  TDatekThread* Thread() const { return thread_.get(); }
  // The stocks of the last subscription, in the order of the sources.
  TWordList Subscription() const;
  static TSourceAddress StreamerRoot();

 private:
  friend class TDatekThread;
  void StartThread();
  void ThreadEnded(int generation);
  // A copy of the source list, taken on the main thread.
  TSourceList SourcesCopy();
  void SetSubscription(const TWordList& stocks);

  TSourceList& sources_;
  std::atomic<std::uint8_t> state_{0};
  std::unique_ptr<TDatekThread> thread_;
  int generation_ = 0;  // of thread_, main thread only
  mutable std::mutex subscriptionMutex_;
  TWordList subscription_;  // StreamSubscription
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quorin
