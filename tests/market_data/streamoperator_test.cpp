/*
 * Tests the streaming quotes from the bytes upwards: decoding the fields of one record, cutting
 * reads into records, the login and subscription texts, and the operator with its thread against
 * local servers. The decoder looks each symbol up through the sink's FindStock and hands known
 * stocks with their quote to Deliver; in the operator tests the quotes come out through
 * OnQuoteArrived. StreamOperatorTest replaces the settings, hooks, clock and quotes buffer of the
 * whole process and puts them back. Since the thread works in the background, its tests wait for a
 * result by draining the main-thread executor, and restart or halt the stream only after that.
 */
#include "market_data/_streamoperator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "market_data/_fundamental.h"
#include "market_data/connection.h"
#include "market_data/dataevents.h"
#include "market_data/logon.h"
#include "market_data/markettime.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/secrets.h"
#include "tests/support/fakehttp.h"
#include "tests/support/fakehttps.h"
#include "tests/support/loopbacktcp.h"

namespace quorin {
namespace {

using test::FakeHttpServer;
using test::FakeHttpsServer;
using test::TScopedTestTrust;
using test::LoopbackTcpServer;
using test::TFakeAnswer;
using test::TRecordedRequest;

// ---- the stream's bytes ----
std::string Bytes(std::initializer_list<int> bytes) {
  // Built byte by byte because the records contain zero bytes, at which a string made from a plain
  // literal would end.
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
// The most significant byte goes first: 34200 is 0x8598 and becomes 00 00 85 98.
std::string BigEndian(std::uint32_t v) { return Bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); }
std::string Int(int id, std::uint32_t v) { return static_cast<char>(id) + BigEndian(v); }
// Copies the bit pattern of the float and sends it like an integer, so 12.5 goes out as
// 0x41480000. memcpy does this without reading the float through a pointer of another type.
std::string Single(int id, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return Int(id, bits);
}
// start marker, symbol, fields, end marker and the spare byte after it.
std::string Record(const std::string& symbol, const std::string& fields, char spare = '\n') {
  // The symbol is preceded by its length in a single byte, so a record can carry at most 255
  // characters.
  return std::string(StreamStartMarker) + static_cast<char>(symbol.size()) + symbol + fields +
         std::string(StreamEndMarker) + spare;
}

constexpr double kToday = 45000.0;  // 2023-03-15

// ---- decoding one record ----

TEST(StreamRecord, FieldsDecodeIntoTheirQuoteFields) {
  // Each case has its own check function, because a case looks only at the fields that its bytes
  // set.
  struct Case {
    const char* name;
    std::string fields;
    std::function<void(const TQuoteRecord&)> check;
  };
  const std::vector<Case> cases = {
      {"bid and last only", Single(1, 12.5f) + Single(3, 12.75f),
       [](const TQuoteRecord& q) {
         // The unary plus makes a temporary value of the field, so the macro, which takes its
         // arguments by reference, does not refer into the record itself.
         EXPECT_FLOAT_EQ(+q.Bid, 12.5f);
         EXPECT_FLOAT_EQ(+q.Last, 12.75f);
         EXPECT_EQ(+q.Ask, 0);
         EXPECT_EQ(+q.High, 0);
         EXPECT_EQ(+q.Low, 0);
         EXPECT_EQ(+q.Open, 0);
         EXPECT_EQ(+q.PrevClose, 0);
         EXPECT_EQ(+q.BidSize, 0);
         EXPECT_EQ(+q.Volume, 0);
         EXPECT_EQ(+q.Time, 0);
         EXPECT_EQ(+q.BidTrend, 0);
         EXPECT_EQ(+q.Valid, 1);
       }},
      {"prices to two decimals", Single(2, 12.345f) + Single(12, 99.999f) + Single(13, 0.004f) + Single(15, -1.235f),
       [](const TQuoteRecord& q) {
         // Prices are rounded to two decimals and not cut: 12.345 becomes 12.35, 99.999 becomes
         // 100, and -1.235 is rounded away from zero to -1.24.
         EXPECT_FLOAT_EQ(+q.Ask, 12.35f);
         EXPECT_FLOAT_EQ(+q.High, 100.0f);
         EXPECT_FLOAT_EQ(+q.Low, 0.0f);
         EXPECT_FLOAT_EQ(+q.PrevClose, -1.24f);
       }},
      {"volume from the last four of eight bytes", Bytes({8, 0, 0, 0, 1, 0, 0, 0x30, 0x39}),
       [](const TQuoteRecord& q) { EXPECT_EQ(+q.Volume, 12345); }},
      {"sizes in hundreds, low 16 bits, kept in 16 bits", Int(4, 5) + Int(5, 0x10001) + Int(9, 700),
       [](const TQuoteRecord& q) {
         // A size is the low 16 bits of the value times 100, stored in 16 bits again. 5 gives 500,
         // 0x10001 keeps only its 1 and gives 100, and 700 gives 70000, which is stored as 4464.
         EXPECT_EQ(+q.BidSize, 500);
         EXPECT_EQ(+q.AskSize, 100);
         EXPECT_EQ(+q.LastSize, static_cast<std::uint16_t>(70000));
       }},
      {"seconds since midnight", Int(11, 34200),
       [](const TQuoteRecord& q) { EXPECT_NEAR(+(q.Time - kToday) * 24 * 60, 9 * 60 + 30, 1e-6); }},
      {"time 0 stays 0", Int(11, 0), [](const TQuoteRecord& q) { EXPECT_EQ(+q.Time, 0); }},
      {"tick up", Bytes({14, 0, 'U'}), [](const TQuoteRecord& q) { EXPECT_EQ(+q.BidTrend, 1); }},
      {"tick down", Bytes({14, 0, 'D'}), [](const TQuoteRecord& q) { EXPECT_EQ(+q.BidTrend, -1); }},
      {"no tick", Bytes({14, 'U', 'x'}), [](const TQuoteRecord& q) { EXPECT_EQ(+q.BidTrend, 0); }},
      {"unused fields are skipped by their widths", Bytes({6, 1, 2, 7, 3, 4, 10}) + Single(3, 7.0f),
       [](const TQuoteRecord& q) { EXPECT_FLOAT_EQ(+q.Last, 7.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.fields + std::string(StreamEndMarker);
    TQuoteRecord q;
    // Filled with a pattern first, so the parser has to clear the record itself for the fields
    // that were not sent to read 0.
    std::memset(&q, 0x7F, sizeof q);
    // The result is the offset of the end marker, which equals the length of the fields before it.
    EXPECT_EQ(ParseStreamRecord(text, kToday, q), static_cast<int>(c.fields.size()));
    EXPECT_EQ(+q.Open, 0);
    c.check(q);
  }
}

// The parser has three outcomes: the offset of the end marker, -1 when more bytes are needed, and
// an exception when the bytes can never become a record. The decoder needs the difference to know
// whether to wait or to drop.
TEST(StreamRecord, IncompleteAndUndecodableFields) {
  TQuoteRecord q;
  EXPECT_EQ(ParseStreamRecord("", kToday, q), -1);
  EXPECT_EQ(ParseStreamRecord(Bytes({1, 0x41, 0x20}), kToday, q), -1);  // value cut off
  EXPECT_EQ(ParseStreamRecord(Single(1, 1.0f), kToday, q), -1);          // no end marker yet
  // Field id 0 has no known width, so there is no way to tell where the next field would begin.
  EXPECT_THROW(ParseStreamRecord(Bytes({0, 1, 2, 3, 4, 0xFF, 0x0A}), kToday, q), EStreamRecordError);
  EXPECT_THROW(ParseStreamRecord(Int(3, 0x7FC00000) + "\xFF\x0A", kToday, q), EStreamRecordError);  // NaN
  EXPECT_THROW(ParseStreamRecord(Int(1, 0x7F800000) + "\xFF\x0A", kToday, q), EStreamRecordError);  // infinity
}

// ---- processing chunks ----

struct Delivered {
  std::uint16_t stock;
  TQuoteRecord quote;
};

// The sink keeps a reference to out, so the vector has to live as long as the sink is used.
// FindStock answers -1 for a symbol it does not know.
TStreamSink SinkInto(std::vector<Delivered>& out) {
  static const std::map<std::string, int> stocks = {{"IBM", 1}, {"MSFT", 2}, {"AAPL", 3}};
  TStreamSink sink;
  sink.FindStock = [](const std::string& s) {
    auto it = stocks.find(s);
    return it == stocks.end() ? -1 : it->second;
  };
  sink.Deliver = [&out](std::uint16_t stock, const TQuoteRecord& q) { out.push_back({stock, q}); };
  return sink;
}

// One read given to a fresh decoder.
std::vector<Delivered> Process(const std::string& chunk, int* count = nullptr) {
  std::vector<Delivered> out;
  TStreamDecoder decoder;
  int n = decoder.Process(chunk, kToday, SinkInto(out));
  if (count) *count = n;
  return out;
}

std::vector<std::uint16_t> StocksOf(const std::vector<Delivered>& delivered) {
  std::vector<std::uint16_t> stocks;
  for (const Delivered& d : delivered) stocks.push_back(d.stock);
  return stocks;
}

TEST(StreamChunk, WellFormedAndMalformedChunks) {
  const std::string ibm = Record("IBM", Single(1, 10.0f) + Single(3, 10.5f));
  const std::string msft = Record("MSFT", Single(3, 20.25f));
  // A bid whose bytes hold an end marker and a start marker: 0x00010000 and 0xFF0A....
  const std::string tricky = Record("AAPL", Int(8, 0) + BigEndian(0x00010000) + Bytes({1, 0x42, 0xFF, 0x0A, 0x00}));
  struct Case {
    const char* name;
    std::string chunk;
    std::vector<std::uint16_t> stocks;  // delivered, in order
  };
  // A case also shows what is lost: after field id 0 the rest of the same read is given up, so the
  // good MSFT record behind it is not delivered, while records in front of the bad one are. An
  // unfinished record is neither delivered nor counted.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"keep-alive pairs only", "HHHHHH", {}},
      {"two records, each with its spare byte", ibm + msft, {1, 2}},
      {"keep-alive pairs before the records", "HHHH" + ibm + msft, {1, 2}},
      {"unknown symbol skipped", Record("ZZZZ", Single(3, 1.0f)) + msft, {2}},
      {"end marker without start marker", "garbage\xFF\x0Amore", {}},
      {"start marker at the very end", "\xFF\x0A" + std::string(StreamStartMarker), {}},
      {"symbol longer than the chunk", std::string(StreamStartMarker) + "\xC8IB\xFF\x0A", {}},
      {"second record cut off by the chunk's end", ibm + msft.substr(0, msft.size() - 5), {1}},
      {"cut inside a value after a marker-like byte pair",
       ibm + std::string(StreamStartMarker) + "\x04MSFT" + Bytes({1, 0xFF, 0x0A}), {1}},
      {"field id 0 ends the chunk", Record("IBM", Bytes({0, 1, 2})) + msft, {}},
      {"a price that is no number ends the chunk", ibm + Record("MSFT", Int(3, 0x7FC00000)) + msft, {1}},
      {"marker bytes inside values do not cut the record", tricky + ibm, {3, 1}},
      {"an empty symbol is no stock", Record("", Single(3, 1.0f)) + ibm, {1}},
      {"any byte above 15 ends the fields", std::string(StreamStartMarker) + "\x03IBM" + Single(3, 5.0f) + "\x20junk" +
                                                 std::string(StreamEndMarker) + "x" + msft,
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int count = -1;
    std::vector<Delivered> got = Process(c.chunk, &count);
    std::vector<std::uint16_t> stocks;
    for (const Delivered& d : got) stocks.push_back(d.stock);
    EXPECT_EQ(stocks, c.stocks);
    // The returned count covers delivered records only, so an unknown symbol followed by MSFT
    // counts as 1.
    EXPECT_EQ(count, static_cast<int>(c.stocks.size()));
  }
  std::vector<Delivered> got = Process(tricky + ibm);
  // Stops the test here when a record is missing, because the next lines read both elements.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(+got[0].quote.Volume, 0x00010000);
  EXPECT_EQ(+got[1].quote.Bid, 10.0f);
  EXPECT_EQ(+got[1].quote.Last, 10.5f);
}

// A record cut anywhere between two reads is completed from the second one: every record of
// the stream arrives once, whatever the offset of the cut.
TEST(StreamChunk, RecordSplitAcrossTwoReadsAtEveryOffsetIsDeliveredOnce) {
  const std::string ibm = Record("IBM", Single(1, 10.0f) + Single(3, 10.5f) + Int(11, 34200));
  const std::string msft = Record("MSFT", Single(3, 20.25f));
  const std::string aapl = Record("AAPL", Int(8, 0) + BigEndian(0x00010000) + Bytes({1, 0x42, 0xFF, 0x0A, 0x00}));
  const std::string unknown = Record("ZZZZ", Single(3, 1.0f));
  // The third stream puts the first two bytes of a start marker right before a whole one. The
  // search must not take the broken marker for the start and so miss the AAPL record.
  const std::pair<const char*, std::string> streams[] = {
      {"three records", ibm + msft + aapl},
      {"keep-alive pairs first and an unknown symbol between", "HHHH" + ibm + unknown + msft + aapl},
      {"garbage between records", ibm + "xyz\xFF" + msft + std::string(StreamStartMarker.substr(0, 2)) + aapl},
  };
  for (const auto& [name, stream] : streams) {
    SCOPED_TRACE(name);
    // The cut runs from 0 up to the full length, so at both ends one of the two reads is empty.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      SCOPED_TRACE(cut);
      std::vector<Delivered> out;
      TStreamDecoder decoder;
      const TStreamSink sink = SinkInto(out);
      const int n = decoder.Process(std::string_view(stream).substr(0, cut), kToday, sink) +
                    decoder.Process(std::string_view(stream).substr(cut), kToday, sink);
      ASSERT_EQ(StocksOf(out), (std::vector<std::uint16_t>{1, 2, 3}));
      EXPECT_EQ(n, 3);
      EXPECT_FLOAT_EQ(+out[0].quote.Last, 10.5f);
      EXPECT_NEAR(+(out[0].quote.Time - kToday) * 24 * 60, 9 * 60 + 30, 1e-6);
      EXPECT_FLOAT_EQ(+out[1].quote.Last, 20.25f);
      EXPECT_EQ(+out[2].quote.Volume, 0x00010000);
      // After the last record nothing may be kept back, or it would be put in front of the next
      // read.
      EXPECT_EQ(decoder.Pending(), 0u);
    }
  }
  // One byte a read.
  std::vector<Delivered> out;
  TStreamDecoder decoder;
  const TStreamSink sink = SinkInto(out);
  const std::string stream = ibm + msft + aapl;
  // The view points to the loop variable, whose value changes with the next byte, so the decoder
  // has to copy what it keeps between reads.
  for (char c : stream) decoder.Process(std::string_view(&c, 1), kToday, sink);
  EXPECT_EQ(StocksOf(out), (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST(StreamChunk, KeptBytesAreBoundedAndAnUndecodableRecordIsDropped) {
  const std::string msft = Record("MSFT", Single(3, 20.25f));
  std::vector<Delivered> out;
  TStreamDecoder decoder;
  const TStreamSink sink = SinkInto(out);
  // A record that never ends is dropped once it passes the limit; the stream goes on.
  decoder.Process(std::string(StreamStartMarker) + "\x03IBM", kToday, sink);
  // Id 6 is followed by two bytes, so the filler decodes without an error for as long as it lasts,
  // and only the length limit can end the record.
  const std::string filler = Bytes({6, 1, 2});  // an unused field, repeated
  std::string endless;
  while (endless.size() <= TStreamDecoder::MaxPending) endless += filler;
  decoder.Process(endless, kToday, sink);
  EXPECT_EQ(decoder.Pending(), 0u);
  decoder.Process(msft, kToday, sink);
  EXPECT_EQ(StocksOf(out), (std::vector<std::uint16_t>{2}));
  // A field id 0 split over two reads drops the record; the next one is read.
  const std::string bad = Record("IBM", Bytes({0, 1, 2}));
  decoder.Process(bad.substr(0, 6), kToday, sink);
  decoder.Process(bad.substr(6) + msft, kToday, sink);
  decoder.Process(msft, kToday, sink);
  // Two MSFT records were sent after the bad one, but only one more arrives: the first shares a
  // read with the bad record and is dropped with it, the second comes in a read of its own.
  EXPECT_EQ(StocksOf(out), (std::vector<std::uint16_t>{2, 2}));
}

// ---- the login and the subscription texts ----

TEST(StreamerLogin, SessionTokenFromTheAnswer) {
  // The search begins behind the name paramP and takes the text between the next two quotes. In
  // the second case the first of these is the quote that closes the name attribute, so the result
  // is the text between the attributes. A missing name or closing quote gives an empty token.
  const std::pair<const char*, const char*> cases[] = {
      {"var paramP = \"AB12cd\";", "AB12cd"},
      // The first two quotes after the name, whatever they enclose.
      {"<param name=\"paramP\" value=\"AB12cd\">", " value="},
      {"x paramP = \"tok en\" \"second\"", "tok en"},
      {"paramP\"\"", ""},
      {"paramP \"unterminated", ""},
      {"no parameter \"here\"", ""},
      {"\"early\" paramP \"late\"", "late"},
  };
  for (const auto& [answer, token] : cases) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(StreamerSessionToken(answer), token);
  }
}

TEST(StreamerSubscription, PathAndRequestBytes) {
  // Decoded, the path reads !U=joe&W=T0K|S=QUOTE&C=SUBS&P=aapl+IBM+msft&T=0+1 and so on, with
  // field 10 left out. The symbols are sorted without regard to case; by byte value IBM would come
  // first.
  EXPECT_EQ(StreamerSubscriptionPath("joe", "T0K", {"msft", "IBM", "aapl"}),
            "/%21U%3Djoe%26W%3DT0K%7CS%3DQUOTE%26C%3DSUBS%26P%3Daapl%2BIBM%2Bmsft"
            "%26T%3D0%2B1%2B2%2B3%2B4%2B5%2B6%2B7%2B8%2B9%2B11%2B12%2B13%2B14%2B15");
  // Nothing in a user name, a token or a symbol can end the request line or add fields.
  std::string path = StreamerSubscriptionPath("a&b c", "t\r\nX: y", {"BRK.B", "A B"}, "http://stream.test");
  // The line break in the token becomes %0D%0A and the blank %20, so the request line stays one
  // line. The address given as the last argument goes in front of the path.
  EXPECT_EQ(path.rfind("http://stream.test/%21U%3Da%26b%20c%26W%3Dt%0D%0AX%3A%20y%7C", 0), 0u) << path;
  EXPECT_NE(path.find("P%3DA%20B%2BBRK.B%26T"), std::string::npos) << path;
  EXPECT_EQ(StreamerRequest("/p"),
            "GET /p HTTP/1.1\r\nUser-Agent: Streamer Display v1.9.9.3\r\nAccept: gzip\r\nPragma: no-cache\r\n\r\n");
}

// ---- the operator and its thread ----

class FixedOnline : public TOnlineWatcher {
 public:
  // Answers with the flag instead of looking at the network, so a test decides whether the machine
  // is online.
  bool CheckNow() override { return online; }
  bool online = false;
};

// Runs the real operator against a local HTTPS login page and a local stream server. The source
// list starts with one source that resolves to stocks 1, 2 and 3, and the server answers with
// quotes for stocks 1 and 2, so a full run is recognised by two quotes.
class StreamOperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLogon_ = StreamerLogon;
    savedHosts_ = ServiceHosts;
    savedConnection_ = StreamConnection;
    savedHooks_ = std::make_unique<TStreamHooks>(StreamHooks);
    savedProxy_ = ProxySetting;
    savedBuffer_ = QuotesBuffer;
    savedAssume_ = AssumeOnline;
    savedConfirm_ = AlwaysConfirm;
    SetClock(&clock);
    SetOnlineWatcher(&online);
    // Lets the connection check pass although the watcher answers offline; the test of a refused
    // connection turns it off again.
    AssumeOnline = true;
    AlwaysConfirm = false;
    // The operator frees this buffer when it is destroyed and sets the global to null.
    QuotesBuffer = new TQuotesBuffer;
    ServiceHosts.StreamerLogin = login.HostPort();
    ServiceHosts.Streamer = stream.HostPort();
    StreamerLogon = NewLogonRecord("Datek");
    StreamerLogon.Enabled = 1;
    StreamerLogon.UserName.Set("joe");
    StreamerLogon.Password.Set("pw");
    // The name stands without quotes here, so the first quoted text behind it is the token itself.
    login.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "<param name=paramP value=\"TOKEN1\">"}; });
    stream.SetAnswers({{Record("IBM", Single(1, 10.0f) + Single(3, 10.5f) + Int(11, 34200)) +
                            Record("MSFT", Single(3, 20.25f)),
                        true}});
    // One symbol is in lower case, so the order in the subscription shows whether case is ignored.
    symbols = {{1, "IBM"}, {2, "MSFT"}, {3, "aapl"}};
    StreamHooks.ResolveSource = [this](const TSourceAddress& a, TFixedWordList& list) {
      // The second path entry selects the stocks, which is the number that ListSource puts there.
      // A test changes what a source contains by changing resolved.
      for (std::uint16_t s : resolved[a.Path[1]]) list.Add(s);
    };
    StreamHooks.FindStock = [this](const std::string& s) {
      for (const auto& [stock, symbol] : symbols)
        if (symbol == s) return static_cast<int>(stock);
      return -1;
    };
    StreamHooks.ConnectionCheck = [](const std::string& reason, bool ask) { return ConnectionCheck(reason, ask); };
    StreamHooks.LogonDialog = [](TLogonRecord& record) { return ShowLogonDialog(record); };
    // A stock without an entry gets a made-up symbol such as S121, which lets a test subscribe
    // many stocks without filling the map.
    StreamHooks.StockSymbol = [this](std::uint16_t stock) { return symbols.count(stock) ? symbols[stock] : "S" + std::to_string(stock); };
    resolved[0] = {1, 2, 3};
    sources.Add(ListSource(0), 0, "");
    OnQuoteArrived.Bind(this, [this](std::uint16_t stock, const TIntradayBuffer& b) { quotes.push_back({stock, b.Quote}); });
    OnFetchSnapshot.Bind(this, [this](const TWordList& l) { snapshots.push_back(l.Items); });
    OnStreamerStateChanged.Bind(this, [this](const void*) { ++streamerEvents; });
    OnOperatorStateChanged.Bind(this, [this](const void*) { ++operatorEvents; });
  }
  void TearDown() override {
    // The operator goes first, so its thread has ended while the hooks, the clock and the servers
    // it uses are still in place.
    op.reset();  // frees the quotes buffer
    OnQuoteArrived.Unbind();
    OnFetchSnapshot.Unbind();
    OnStreamerStateChanged.Unbind();
    OnOperatorStateChanged.Unbind();
    SetLogonDialogRunner(nullptr);
    SetOnlineWatcher(nullptr);
    SetClock(nullptr);
    // When no operator was created the buffer is still there and is deleted here; otherwise the
    // pointer is already null and this does nothing.
    delete QuotesBuffer;
    QuotesBuffer = savedBuffer_;
    StreamerLogon = savedLogon_;
    ServiceHosts = savedHosts_;
    StreamConnection = savedConnection_;
    StreamHooks = *savedHooks_;
    ProxySetting = savedProxy_;
    AssumeOnline = savedAssume_;
    AlwaysConfirm = savedConfirm_;
    // The status text belongs to the whole process, and a message left behind would be seen by the
    // next test.
    StatusText.Set("");
  }
  static TSourceAddress ListSource(int i) {
    TSourceAddress a = ClearedSource();
    a.Scope = ssUser;
    a.Depth = 1;
    a.Path[0] = 1;
    a.Path[1] = static_cast<std::uint8_t>(i);
    return a;
  }
  // Created on first use and not in SetUp, so a test can change settings before the constructor
  // runs, and can create the operator early where it has to undo what the constructor sets.
  TStreamOperator& Operator() {
    if (!op) op = std::make_unique<TStreamOperator>(sources);
    return *op;
  }
  // Drains the executor until done; gives up after a generous limit so a fault fails the test
  // instead of hanging it.
  bool WaitFor(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition also becomes true when the time is up, so done is asked once more afterwards
    // to tell success from a timeout.
    MainThreadExecutor::Instance().WaitUntil([&] { return done() || std::chrono::steady_clock::now() > limit; });
    return done();
  }
  bool WaitStopped() {
    return WaitFor([this] { return !Operator().Running(); });
  }
  std::string Token() {
    // The operator's thread writes the token while the test runs, so it is read under the lock.
    std::lock_guard lock(LogonLock);
    return StreamerLogon.SessionToken.Get();
  }
  // An account without a password or token would need the logon window to start.
  void ClearSecretsForTest() {
    std::lock_guard lock(LogonLock);
    StreamerLogon.Password.Set("");
    StreamerLogon.SessionToken.Set("");
  }
  std::string Password() {
    std::lock_guard lock(LogonLock);
    return StreamerLogon.Password.Get();
  }

  TFakeClock clock{kToday + 0.6};
  FixedOnline online;
  // The broker's login page over HTTPS with a certificate of its own, which the HTTP layer
  // trusts for the test.
  FakeHttpsServer login;
  TScopedTestTrust trust;
  // A request is complete at its first blank line, since the client sends headers and no body.
  LoopbackTcpServer stream{[](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos; }};
  TSourceList sources;
  std::map<int, std::vector<std::uint16_t>> resolved;
  std::map<std::uint16_t, std::string> symbols;
  std::vector<Delivered> quotes;
  std::vector<std::vector<std::uint16_t>> snapshots;
  int streamerEvents = 0, operatorEvents = 0;
  // Declared after the servers and the source list, so it would be destroyed before them even
  // without the reset in TearDown.
  std::unique_ptr<TStreamOperator> op;

 private:
  TLogonRecord savedLogon_{};
  TServiceSettings savedHosts_;
  TStreamConnection savedConnection_;
  std::unique_ptr<TStreamHooks> savedHooks_;
  TProxySetting savedProxy_;
  TQuotesBuffer* savedBuffer_ = nullptr;
  bool savedAssume_ = false, savedConfirm_ = false;
};

TEST_F(StreamOperatorTest, ThreadLogsInSubscribesReceivesAndStopsOnHalt) {
  TStreamOperator& o = Operator();
  o.Start(TStreamOperator::StreamerRoot());
  // Start returns as soon as the thread is launched: the operator counts as running and shows its
  // text before the first byte has arrived.
  EXPECT_TRUE(o.Running());
  EXPECT_EQ(o.GetStatusText(), "Receiving Streaming Quotes from Datek");
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; }));

  ASSERT_EQ(login.Requests().size(), 1u);
  const TRecordedRequest post = login.Requests()[0];
  EXPECT_EQ(post.Method, "POST");
  EXPECT_EQ(post.Path, "/streamer/streamer-login.htm");
  EXPECT_EQ(post.Body, "ssymbols=&streamer=streamerLoader&__chx=WLOGIN++");
  EXPECT_EQ(post.Headers.at("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.Headers.at("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)");
  EXPECT_EQ(post.Headers.at("Authorization"), "Basic am9lOnB3");  // joe:pw
  EXPECT_EQ(Token(), "TOKEN1");

  ASSERT_EQ(stream.Requests().size(), 1u);
  EXPECT_EQ(stream.Requests()[0],
            "GET /%21U%3Djoe%26W%3DTOKEN1%7CS%3DQUOTE%26C%3DSUBS%26P%3Daapl%2BIBM%2BMSFT"
            "%26T%3D0%2B1%2B2%2B3%2B4%2B5%2B6%2B7%2B8%2B9%2B11%2B12%2B13%2B14%2B15 HTTP/1.1\r\n"
            "User-Agent: Streamer Display v1.9.9.3\r\nAccept: gzip\r\nPragma: no-cache\r\n\r\n");
  ASSERT_EQ(snapshots.size(), 1u);
  // The snapshot keeps the order of the list, 1, 2, 3, while the subscription above is sorted by
  // symbol.
  EXPECT_EQ(snapshots[0], (std::vector<std::uint16_t>{1, 2, 3}));

  EXPECT_EQ(quotes[0].stock, 1);
  EXPECT_FLOAT_EQ(+quotes[0].quote.Bid, 10.0f);
  EXPECT_FLOAT_EQ(+quotes[0].quote.Last, 10.5f);
  EXPECT_EQ(quotes[1].stock, 2);
  // A quote is stored in the shared buffer as well as announced by the event. Stock 3 was
  // subscribed but got no quote, so there are only two buffers.
  TIntradayBuffer buffer;
  QuotesBuffer->GetBuffer(2, buffer);
  EXPECT_FLOAT_EQ(+buffer.Quote.Last, 20.25f);
  EXPECT_EQ(QuotesBuffer->BufferCount(), 2);

  EXPECT_EQ(o.GetState(TStreamOperator::StreamerRoot()) & StateBusy, StateBusy);
  EXPECT_EQ(o.GetState(ListSource(0)) & StateBusy, StateBusy);
  // Only the root and the sources in the list are busy; list 7 was never added.
  EXPECT_EQ(o.GetState(ListSource(7)), 0);
  EXPECT_GE(streamerEvents, 1);  // connection set up

  o.Halt(TStreamOperator::StreamerRoot());
  // Halt empties the source list at once, while the thread ends a little later and has to be
  // waited for.
  EXPECT_EQ(sources.Count, 0);
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(o.GetStatusText(), "");
  // The connection being set up raised the first event and the end of the stream the second.
  EXPECT_EQ(streamerEvents, 2);
  EXPECT_EQ(operatorEvents, 2);
  EXPECT_EQ(o.Thread(), nullptr);
  EXPECT_EQ(Password(), "pw");  // a halt is no failure
}

// With the machine in Tokyo it is already the next day there while New York trades: the
// quote's time still counts from the market's own midnight.
TEST_F(StreamOperatorTest, ThreadDatesQuotesWithTheEasternDateInAFarZone) {
  struct Case {
    const char* zone;
    double utc;
  };
  // kToday + 20:00 UTC is 16:00 in New York (daylight time) and 05:00 of the next day in Tokyo;
  // 05:00 UTC the next day is 01:00 in New York and still 19:00 of kToday in Honolulu.
  const Case cases[] = {{"Asia/Tokyo", kToday + 20.0 / 24}, {"Pacific/Honolulu", kToday + 1 + 5.0 / 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // The wait below counts to two from zero, so the quotes of the previous zone have to go first.
    quotes.clear();
    clock.SetLocalZone(c.zone);
    clock.SetUtc(c.utc);
    Operator().Start(TStreamOperator::StreamerRoot());
    ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; })) << "waiting for the quotes";
    const double eastern = std::floor(UtcToEastern(c.utc));
    // The record carries 34200 seconds, which is 9:30 or 9.5/24 of a day, added to the Eastern
    // date. In the Tokyo case that date is kToday, in the Honolulu case kToday + 1.
    EXPECT_NEAR(+quotes[0].quote.Time, eastern + 9.5 / 24, 1e-9);
    // Without a differing local date the case would also pass with the machine's own date and
    // prove nothing.
    EXPECT_NE(std::floor(clock.NowLocal()), eastern);  // the local date is another one
    Operator().Halt(TStreamOperator::StreamerRoot());
    ASSERT_TRUE(WaitStopped());
    // Halt emptied the list, and without a source the next round would end before it logs in.
    sources.Add(ListSource(0), 0, "");
  }
}

TEST_F(StreamOperatorTest, LoginUrlIsAlwaysHttps) {
  // A port is kept as given, except 443, which https uses anyway. An empty host gives an empty
  // address and not one without a host.
  const std::pair<const char*, const char*> cases[] = {
      {"broker.example", "https://broker.example/streamer/streamer-login.htm"},
      {"broker.example:8443", "https://broker.example:8443/streamer/streamer-login.htm"},
      {"broker.example:443", "https://broker.example/streamer/streamer-login.htm"},
      {"", ""},
  };
  for (const auto& [host, url] : cases) {
    SCOPED_TRACE(host);
    ServiceHosts.StreamerLogin = host;
    EXPECT_EQ(StreamerLoginUrl(), url);
  }
}

// A login page whose certificate no trusted authority signed gets no password: the login fails
// before anything is sent, and the account is asked for again.
TEST_F(StreamOperatorTest, ThreadRefusesALoginPageWithAnUncheckedCertificate) {
  struct Case {
    const char* name;
    std::string trust;
  };
  const Case cases[] = {{"system authorities only", ""}, {"another authority", FakeHttpsServer::StrangerCaPem()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the place of the fixture's trust for this round and ends with it, so the rounds do not
    // affect each other.
    TScopedTestTrust other(c.trust);
    // The failure of the previous round cleared the secrets, so the account is filled in again.
    StreamerLogon.Password.Set("pw");
    StreamerLogon.SessionToken.Set("");
    Operator().Start(TStreamOperator::StreamerRoot());
    ASSERT_TRUE(WaitStopped()) << "waiting for the thread to end";
    EXPECT_EQ(StatusText.Get().rfind("Authentification failed: ", 0), 0u) << StatusText.Get();
    // The server saw no request at all, which shows that the connection ended before the password
    // was sent.
    EXPECT_TRUE(login.Requests().empty());
    EXPECT_TRUE(stream.Requests().empty());
    EXPECT_EQ(Token(), "");
    EXPECT_EQ(Password(), "");
  }
}

// The "Streamer" node reaches the operator through the kind table: start, state (of the root
// and of the streamed sources), status text and halt.
TEST_F(StreamOperatorTest, StreamerNodeWorksThroughItsOperator) {
  // The registration is shared by the process, so the former operator is kept and registered again
  // at the end.
  TSourceOperator* previous = RegisteredOperator(TOperatorKind::Stream);
  RegisterOperator(TOperatorKind::Stream, &Operator());
  // The kind table is filled anew after the registration so that the node carries this operator;
  // the same step follows when the former one is back.
  FillSourceKinds();
  const TSourceNode node = SourceNodeOf(TStreamOperator::StreamerRoot());
  EXPECT_EQ(node.Caption, "Streamer");
  EXPECT_TRUE(node.NoExplorer);
  ASSERT_EQ(node.Operator, &Operator());
  TSourceAddress active;
  node.Operator->GetActiveSource(active);
  EXPECT_TRUE(SameSource(active, TStreamOperator::StreamerRoot()));
  EXPECT_EQ(node.Operator->GetStatusText(), "");

  node.Operator->Start(active);
  EXPECT_EQ(node.Operator->GetState(active), StateBusy);
  EXPECT_EQ(node.Operator->GetState(ListSource(0)), StateBusy);
  EXPECT_EQ(node.Operator->GetStatusText(), "Receiving Streaming Quotes from Datek");
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; })) << "waiting for the quotes";

  node.Operator->Halt(active);
  ASSERT_TRUE(WaitStopped()) << "waiting for the halt";
  EXPECT_EQ(node.Operator->GetState(active), 0);
  EXPECT_EQ(node.Operator->GetStatusText(), "");
  RegisterOperator(TOperatorKind::Stream, previous);
  FillSourceKinds();
}

TEST_F(StreamOperatorTest, ThreadWithAStoredTokenSkipsTheLogin) {
  // A token alone is enough to start, so neither the logon window nor the login page is needed.
  StreamerLogon.Password.Set("");
  StreamerLogon.SessionToken.Set("KEPT");
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; }));
  EXPECT_TRUE(login.Requests().empty());
  EXPECT_NE(stream.Requests()[0].find("%26W%3DKEPT%7C"), std::string::npos);
  Operator().Halt(TStreamOperator::StreamerRoot());
  EXPECT_TRUE(WaitStopped());
}

TEST_F(StreamOperatorTest, ThreadSubscribesTheFirst80OfMoreStocksSortedAndShowsTheLimit) {
  resolved[0].clear();
  resolved[1].clear();
  // Source 0 gets stocks 200 down to 151 and source 1 gets 150 down to 116, together 85 different
  // ones. The repeated 200 below must not make it 86.
  for (int i = 0; i < 85; ++i) resolved[i < 50 ? 0 : 1].push_back(static_cast<std::uint16_t>(200 - i));
  resolved[1].push_back(200);  // a stock of both sources counts once
  sources.Add(ListSource(1), 0, "");
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitFor([this] { return stream.Requests().size() == 1; }));
  const std::string request = stream.Requests()[0];
  // The first 80 in list order are 200 down to 121; sent sorted by symbol ("S121".."S200").
  std::string expected = "P%3D";
  // All these numbers have three digits, so sorting the symbols as text gives the same order as
  // counting upwards.
  for (int s = 121; s <= 200; ++s) expected += (s > 121 ? "%2BS" : "S") + std::to_string(s);
  EXPECT_NE(request.find(expected + "%26T%3D"), std::string::npos) << request;
  // S120 is the 81st stock in list order and the first to be left out.
  EXPECT_EQ(request.find("S120"), std::string::npos);
  EXPECT_EQ(StatusText.Get(), "Streaming 80/85 (Limit)");
  ASSERT_EQ(snapshots.size(), 1u);
  // The limit applies to the stream only: the snapshot is asked for all 85 stocks, and the
  // subscription list also keeps them.
  EXPECT_EQ(snapshots[0].size(), 85u);
  EXPECT_EQ(Operator().Subscription().Count, 85);
  Operator().Halt(TStreamOperator::StreamerRoot());
  EXPECT_TRUE(WaitStopped());
}

TEST_F(StreamOperatorTest, ThreadEndsAtOnceWithAnEmptyStreamerList) {
  // Without a source the thread starts but ends before the login, and since that is no failure the
  // password stays.
  sources.Clear();
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitStopped());
  EXPECT_TRUE(login.Requests().empty());
  EXPECT_TRUE(stream.Requests().empty());
  EXPECT_EQ(Password(), "pw");
}

TEST_F(StreamOperatorTest, ThreadFailuresClearTheSecretsAndReportThem) {
  struct Case {
    const char* name;
    TFakeAnswer loginAnswer;
    bool connectionFails;
    const char* status;
    bool tokenCleared;
  };
  const Case cases[] = {
      {"login refused", {401, "denied"}, false, "Authentification failed: HTTP 401", true},
      {"answer without paramP", {200, "<html>sorry</html>"}, false, "Authentificating with Datek...", true},
      {"connection refused", {200, "paramP=\"T\""}, true, "Connection failed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamerLogon.Password.Set("pw");
    StreamerLogon.SessionToken.Set("");
    // The handler keeps its own copy of the answer, because the server may call it after this
    // statement has ended.
    login.SetHandler([answer = c.loginAnswer](const TRecordedRequest&) { return answer; });
    ServiceHosts.Streamer = c.connectionFails ? "127.0.0.1:1" : stream.HostPort();  // nobody listens on port 1
    // The server's record of requests grows over all cases, so the count is compared with the one
    // taken before the start.
    const std::size_t before = stream.Requests().size();
    Operator().Start(TStreamOperator::StreamerRoot());
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(StatusText.Get(), c.status);
    // Every failure here clears the password and the token, even when the login worked and only
    // the stream could not be reached, so the next start asks for the account again.
    EXPECT_EQ(Password(), "");
    EXPECT_EQ(Token(), "");
    EXPECT_EQ(stream.Requests().size(), before);
    EXPECT_TRUE(quotes.empty());
  }
}

TEST_F(StreamOperatorTest, ThreadNeedsTheLogonDialogForAnAccountWithoutSecrets) {
  StreamerLogon.Password.Set("");
  int shown = 0;
  SetLogonDialogRunner([&](TLogonRecord& r) {
    ++shown;
    // The dialog gets the account itself and not a copy, which is how a typed password reaches the
    // login.
    EXPECT_EQ(&r, &StreamerLogon);
    return false;
  });
  Operator().Start(TStreamOperator::StreamerRoot());
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Operator().Running());
  // A cancelled dialog still raises one event, although no thread was started.
  EXPECT_EQ(streamerEvents, 1);

  SetLogonDialogRunner([&](TLogonRecord& r) {
    ++shown;
    r.Password.Set("typed");
    return true;
  });
  Operator().Start(TStreamOperator::StreamerRoot());
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(Operator().Running());
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; }));
  EXPECT_EQ(login.Requests().at(0).Headers.at("Authorization"), "Basic am9lOnR5cGVk");  // joe:typed
  Operator().Halt(TStreamOperator::StreamerRoot());
  EXPECT_TRUE(WaitStopped());

  // A disabled account asks as well; OK without a password starts nothing.
  StreamerLogon.Enabled = 0;
  // Both secrets are removed, because the run before left a typed password and a token behind.
  StreamerLogon.Password.Set("");
  StreamerLogon.SessionToken.Set("");
  SetLogonDialogRunner([&](TLogonRecord&) { return true; });
  sources.Add(ListSource(0), 0, "");
  Operator().Start(TStreamOperator::StreamerRoot());
  EXPECT_FALSE(Operator().Running());
}

TEST_F(StreamOperatorTest, ThreadDoesNotStartWhenTheConnectionCheckRefuses) {
  AssumeOnline = false;
  online.online = false;  // and no window: the question is cancelled
  Operator().Start(TStreamOperator::StreamerRoot());
  EXPECT_FALSE(Operator().Running());
  EXPECT_EQ(Operator().Thread(), nullptr);
  // A refused connection check ends the start earlier than a cancelled logon dialog does: it
  // raises no event at all.
  EXPECT_EQ(streamerEvents, 0);
}

TEST_F(StreamOperatorTest, ThreadRestartsWhenTheStreamListChanges) {
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; }));
  Operator().Start(TStreamOperator::StreamerRoot());  // already running: nothing more
  // Changes what the same source contains, so the restarted thread has to resolve the list again
  // and must not reuse the old stocks.
  resolved[0] = {3};
  Operator().StreamListChanged(nullptr);
  // The call ends the old thread and starts the new one before it returns, so the operator counts
  // as running without a wait.
  EXPECT_TRUE(Operator().Running());
  ASSERT_TRUE(WaitFor([this] { return stream.Requests().size() == 2; }));
  EXPECT_NE(stream.Requests()[1].find("P%3Daapl%26T"), std::string::npos) << stream.Requests()[1];
  EXPECT_EQ(login.Requests().size(), 1u);  // the token is reused
  // The server sends the same two records on each connection, so the second one brings the total
  // to four.
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 4; }));
}

// The last source leaving the list stops the stream without a question for the connection
// or the account.
TEST_F(StreamOperatorTest, ThreadStopsWithoutQuestionsWhenTheLastSourceLeaves) {
  int checks = 0, logons = 0;
  // Counts the call and answers yes, so a question that is asked shows up in the counter and does
  // not stop the stream by itself.
  StreamHooks.ConnectionCheck = [&](const std::string&, bool) { return ++checks > 0; };
  StreamHooks.LogonDialog = [&](TLogonRecord&) { return ++logons > 0; };
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; })) << "waiting for the quotes";
  EXPECT_EQ(checks, 1);
  // With the secrets gone a restart would have to open the logon dialog. The counter staying at 0
  // shows that the empty list is looked at first.
  ClearSecretsForTest();
  sources.Clear();
  Operator().StreamListChanged(nullptr);
  // No wait is needed, because the call returns only after the thread has been stopped.
  EXPECT_FALSE(Operator().Running());
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(logons, 0);
}

TEST_F(StreamOperatorTest, ThreadIsJoinedAndTheQuotesBufferFreedWhenTheOperatorGoes) {
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; }));
  // Destroys the operator in the middle of a running stream, so the destructor itself has to end
  // the thread.
  op.reset();
  EXPECT_EQ(QuotesBuffer, nullptr);
}

TEST_F(StreamOperatorTest, ThreadGoesThroughTheProxyWithTheStreamersAddress) {
  StreamerLogon.SessionToken.Set("T");
  // Created before the proxy is set up below, because the constructor overwrites ProxySetting.
  Operator();  // the constructor turns the proxy off
  EXPECT_FALSE(ProxySetting.Enabled);
  EXPECT_EQ(ProxySetting.Host, "localhost");
  EXPECT_EQ(ProxySetting.Port, 8010);
  // The local stream server plays the proxy. The streamer's own name does not have to exist, since
  // the client connects to the proxy and only passes the name on.
  ProxySetting = {true, "127.0.0.1", stream.Port()};
  ServiceHosts.Streamer = "quotes.example:8080";
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitFor([this] { return quotes.size() == 2; }));
  // A proxy needs the full address in the request line, where a direct connection sends only the
  // path.
  EXPECT_EQ(stream.Requests()[0].rfind("GET http://quotes.example:8080/%21U%3Djoe%26W%3DT%7C", 0), 0u);
  Operator().Halt(TStreamOperator::StreamerRoot());
  EXPECT_TRUE(WaitStopped());
}

TEST_F(StreamOperatorTest, ThreadWithoutAStreamerHostFailsLikeARefusedConnection) {
  ServiceHosts.Streamer = "";
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(StatusText.Get(), "Connection failed");
  EXPECT_EQ(Token(), "");
}

TEST_F(StreamOperatorTest, ThreadUsesTheStockDatabaseAndTheSourceResolverByDefault) {
  // With these hooks empty the operator falls back on its own lookups, which read the global
  // StockDatabase.
  StreamHooks.ResolveSource = nullptr;
  StreamHooks.FindStock = nullptr;
  StreamHooks.StockSymbol = nullptr;
  std::unique_ptr<TStockDatabase, void (*)(TStockDatabase*)> db(NewStockDatabase(), [](TStockDatabase* d) { delete d; });
  db->LastIndex = 2;
  db->Symbols[0].Set("AAPL");
  db->Symbols[1].Set("IBM");
  db->Symbols[2].Set("MSFT");
  TStockDatabase* savedDb = StockDatabase;
  StockDatabase = db.get();
  sources.Clear();
  TSourceAddress whole = ClearedSource();
  whole.Scope = ssDatabase;
  sources.Add(whole, 0, "");
  Operator().Start(TStreamOperator::StreamerRoot());
  // The result is only stored here and tested at the end. A failing ASSERT would leave the
  // function at once, with the global still pointing to a database that is about to be deleted.
  bool arrived = WaitFor([this] { return quotes.size() == 2; });
  Operator().Halt(TStreamOperator::StreamerRoot());
  EXPECT_TRUE(WaitStopped());
  StockDatabase = savedDb;
  ASSERT_TRUE(arrived);
  EXPECT_NE(stream.Requests()[0].find("P%3DAAPL%2BIBM%2BMSFT%26T"), std::string::npos) << stream.Requests()[0];
  EXPECT_EQ(quotes[0].stock, 1);  // IBM
  EXPECT_EQ(quotes[1].stock, 2);  // MSFT
}

TEST_F(StreamOperatorTest, ThreadRestartsThroughTheBoundStreamListEvent) {
  // From here on the operator listens to OnStreamListChanged itself, so the test raises the event
  // instead of calling StreamListChanged.
  Operator().BindEvents();
  Operator().Start(TStreamOperator::StreamerRoot());
  ASSERT_TRUE(WaitFor([this] { return stream.Requests().size() == 1; }));
  OnStreamListChanged.Raise(nullptr);
  ASSERT_TRUE(WaitFor([this] { return stream.Requests().size() == 2; }));
  // The destructor has to take the handler off the event, or the next change of the list would
  // call an operator that no longer exists.
  op.reset();
  EXPECT_FALSE(OnStreamListChanged.Bound());
}

}  // namespace
}  // namespace quorin
