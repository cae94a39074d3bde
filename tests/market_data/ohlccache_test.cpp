#include "market_data/ohlccache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/market_data/ohlc_fixture.h"

namespace quorin {
namespace {

// A cache over a fake store: every load gives one bar whose close is the key's stock plus the
// number of loads so far; the stamp of a stock can be bumped to mimic a rewritten file.
struct FakeStore {
  std::atomic<int> loads{0};
  std::map<int, std::int64_t> versions;
  std::mutex m;
  TOHLCBuffer cache{[this](TOHLCData& d, const TStockDataRef& k) { Load(d, k); },
                    [this](const TStockDataRef& k) { return Stamp(k); }};

  void Load(TOHLCData& d, const TStockDataRef& k) {
    if (k.Stock == gated) {
      std::unique_lock<std::mutex> g(m);
      ++waitingAtGate;
      gateChanged.notify_all();
      // Bounded: a test that forgets to open the gate fails on its own expectations.
      gateChanged.wait_for(g, std::chrono::seconds(10), [this] { return gateOpen; });
    }
    if (k.Stock == 999) throw std::runtime_error("damaged");
    int n = ++loads;
    d = test::MakeCloses({static_cast<float>(k.Stock * 1000 + n)});
    d.Key = k;
  }
  TFileStamp Stamp(const TStockDataRef& k) {
    std::lock_guard<std::mutex> g(m);
    TFileStamp s;
    s.Size = 100;
    s.Modified = versions[k.Stock];
    return s;
  }
  // Waits up to ten seconds until n loads of the gated stock have reached the gate.
  bool AtGate(int n) {
    std::unique_lock<std::mutex> g(m);
    return gateChanged.wait_for(g, std::chrono::seconds(10), [&] { return waitingAtGate >= n; });
  }
  void OpenGate() {
    std::lock_guard<std::mutex> g(m);
    gateOpen = true;
    gateChanged.notify_all();
  }
  // Loads of this stock wait at the gate until it is opened.
  int gated = -1;
  int waitingAtGate = 0;
  bool gateOpen = false;
  std::condition_variable gateChanged;

  void Touch(int stock) {
    std::lock_guard<std::mutex> g(m);
    ++versions[stock];
  }
};

TStockDataRef Key(int stock, int timeframe = 9, int extra = -1) {
  return TStockDataRef{static_cast<std::uint16_t>(stock), static_cast<std::uint16_t>(timeframe), extra};
}

TEST(OHLCCache, HitSharesTheLoadedRecord) {
  FakeStore s;
  TOHLCRecordPtr a = s.cache.Get(Key(1));
  TOHLCRecordPtr b = s.cache.Get(Key(1));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(s.loads, 1);
  EXPECT_EQ(s.cache.Find(Key(1)), 0);
  EXPECT_EQ(s.cache.Find(Key(2)), -1);
  EXPECT_EQ(s.cache.Find(Key(1, 9, 5)), -1);  // another Extra is another key
}

TEST(OHLCCache, ReplacementOrderKeepsSlotZero) {
  FakeStore s;
  for (int i = 0; i < 20; ++i) s.cache.Get(Key(i));
  ASSERT_EQ(s.cache.Count(), 20);
  struct Step {
    int stock, slot;
  };
  // The 21st key goes to slot 1, the next to 2, ... after 19 again to 1.
  std::vector<Step> steps;
  for (int i = 0; i < 19; ++i) steps.push_back({100 + i, 1 + i});
  steps.push_back({200, 1});
  steps.push_back({201, 2});
  for (const Step& st : steps) {
    SCOPED_TRACE(st.stock);
    s.cache.Get(Key(st.stock));
    EXPECT_EQ(s.cache.SlotKey(st.slot), Key(st.stock));
    EXPECT_EQ(s.cache.SlotKey(0), Key(0));
    EXPECT_EQ(s.cache.Count(), 20);
  }
}

TEST(OHLCCache, ReusedSlotLeavesOldReadersTheirRecord) {
  FakeStore s;
  for (int i = 0; i < 20; ++i) s.cache.Get(Key(i));
  TOHLCRecordPtr held = s.cache.Get(Key(1));
  float before = held->Close[0];
  s.cache.Get(Key(500));  // replaces slot 1
  EXPECT_EQ(s.cache.Find(Key(1)), -1);
  EXPECT_EQ(held->Close[0], before);
  EXPECT_EQ(held->Key, Key(1));
}

TEST(OHLCCache, ChangedFileIsReloadedOnTheNextHit) {
  FakeStore s;
  TOHLCRecordPtr a = s.cache.Get(Key(3));
  s.Touch(3);
  TOHLCRecordPtr b = s.cache.Get(Key(3));
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(s.loads, 2);
  EXPECT_EQ(s.cache.Get(Key(3)).get(), b.get());  // unchanged since: a hit again
}

TEST(OHLCCache, ForgetDropsEveryExtraAndRelativeRecords) {
  FakeStore s;
  s.cache.Get(Key(4));
  s.cache.Get(Key(4, 9, 7));
  s.cache.Get(Key(4, 1));
  s.cache.Get(Key(8, 9, 4));  // relative to stock 4
  s.cache.Get(Key(5));
  s.cache.Forget(4, 9);
  EXPECT_EQ(s.cache.Find(Key(4)), -1);
  EXPECT_EQ(s.cache.Find(Key(4, 9, 7)), -1);
  EXPECT_EQ(s.cache.Find(Key(8, 9, 4)), -1);
  EXPECT_GE(s.cache.Find(Key(4, 1)), 0);  // another timeframe stays
  EXPECT_GE(s.cache.Find(Key(5)), 0);
  EXPECT_EQ(s.cache.Count(), 2);
  s.cache.Clear();
  EXPECT_EQ(s.cache.Count(), 0);
  EXPECT_EQ(s.cache.ReplacePos(), 0);
  EXPECT_EQ(s.cache.SearchPos(), 0);
}

TEST(OHLCCache, LoadErrorReachesTheCallerAndLeavesTheCache) {
  FakeStore s;
  s.cache.Get(Key(1));
  EXPECT_THROW(s.cache.Get(Key(999)), std::runtime_error);
  EXPECT_EQ(s.cache.Count(), 1);
}

TEST(OHLCCache, ThreadsReadWhileSlotsAreReplaced) {
  FakeStore s;
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        int stock = (i * 7 + t) % 40;
        TOHLCRecordPtr r = s.cache.Get(Key(stock));
        if (r->Key != Key(stock) || static_cast<int>(r->Close[0]) / 1000 != stock) ++bad;
        if (i % 50 == 0) s.Touch(stock);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, 0);
  EXPECT_LE(s.cache.Count(), 20);
}

// Readers of one key while its file is read: one load, one shared record or one shared error;
// a reader of another key is served meanwhile.
TEST(OHLCCache, ThreadsWaitOnlyForTheKeyBeingLoaded) {
  struct Case {
    int stock;
    bool fails;
  };
  for (const Case& c : std::vector<Case>{{7, false}, {999, true}}) {
    SCOPED_TRACE(c.stock);
    FakeStore s;
    s.gated = c.stock;
    std::vector<TOHLCRecordPtr> got(3);
    std::atomic<int> errors{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
      readers.emplace_back([&, t] {
        try {
          got[static_cast<std::size_t>(t)] = s.cache.Get(Key(c.stock));
        } catch (const std::runtime_error&) {
          ++errors;
        }
      });
    ASSERT_TRUE(s.AtGate(1)) << "no load of the gated stock began";
    for (int spin = 0; spin < 10000 && s.cache.WaitingReaders() < 2; ++spin)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(s.cache.WaitingReaders(), 2) << "the other readers did not wait for the load";
    // The load of the gated stock holds no lock that other keys need.
    TOHLCRecordPtr other = s.cache.Get(Key(3));
    EXPECT_EQ(other->Key, Key(3));
    s.OpenGate();
    for (auto& r : readers) r.join();
    EXPECT_EQ(s.waitingAtGate, 1);  // the later readers waited for the first one's load
    if (c.fails) {
      EXPECT_EQ(errors, 3);
      EXPECT_EQ(s.cache.Find(Key(c.stock)), -1);
      EXPECT_EQ(s.cache.Count(), 1);
    } else {
      EXPECT_EQ(errors, 0);
      EXPECT_EQ(s.loads, 2);
      for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
      EXPECT_EQ(s.cache.Get(Key(c.stock)).get(), got[0].get());
    }
  }
}

// A record whose load began before the cache was emptied reaches its reader but is not kept.
TEST(OHLCCache, ThreadLoadingDuringClearKeepsNothing) {
  FakeStore s;
  s.gated = 5;
  TOHLCRecordPtr got;
  std::thread reader([&] { got = s.cache.Get(Key(5)); });
  ASSERT_TRUE(s.AtGate(1)) << "the load did not begin";
  s.cache.Clear();
  s.OpenGate();
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Key, Key(5));
  EXPECT_EQ(s.cache.Count(), 0);
}

}  // namespace
}  // namespace quorin
