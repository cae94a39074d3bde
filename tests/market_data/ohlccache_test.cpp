#include "market_data/ohlccache.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace quorin
