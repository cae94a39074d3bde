/*
 * Exercises the in-memory secret store and the process-wide store it can temporarily replace. A
 * secret is addressed by two strings together, and a lookup gives an optional, so a missing entry
 * differs from an empty one. The tests go through storing, replacing and removing, then the scoped
 * swap of what SecretStore() returns, and finally one store shared by several threads.
 */
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quorin {
namespace {

TEST(MemorySecretStore, StoresLooksUpReplacesAndForgets) {
  TMemorySecretStore store;
  EXPECT_FALSE(store.Lookup("Datek", "Password").has_value());
  EXPECT_TRUE(store.Store("Datek", "Password", "one"));
  EXPECT_TRUE(store.Store("Datek", "Password", "two"));
  EXPECT_TRUE(store.Store("Quote", "Password", "other account"));
  EXPECT_EQ(store.Lookup("Datek", "Password").value_or(""), "two");
  EXPECT_FALSE(store.Lookup("Datek", "SessionToken").has_value());
  // Three writes leave two entries: the second write to the same pair replaced "one".
  EXPECT_EQ(store.Count(), 2u);
  store.Remove("Datek", "Password");
  store.Remove("Datek", "Password");  // forgetting twice is harmless
  EXPECT_FALSE(store.Lookup("Datek", "Password").has_value());
  EXPECT_EQ(store.Lookup("Quote", "Password").value_or(""), "other account");
}

TEST(MemorySecretStore, AnEmptySecretIsKeptAsEmpty) {
  TMemorySecretStore store;
  store.Store("A", "F", "");
  ASSERT_TRUE(store.Lookup("A", "F").has_value());
  EXPECT_EQ(*store.Lookup("A", "F"), "");
}

TEST(SecretStore, ScopedStoreIsInstalledAndPutBack) {
  TSecretStore* before = &SecretStore();
  // Declared outside the block so that it can still be read after the scope ends.
  TMemorySecretStore mine;
  {
    TScopedSecretStore scope(mine);
    EXPECT_EQ(&SecretStore(), &mine);
    SecretStore().Store("X", "Y", "z");
  }
  EXPECT_EQ(&SecretStore(), before);
  EXPECT_EQ(mine.Lookup("X", "Y").value_or(""), "z");
  EXPECT_FALSE(SecretStore().Lookup("X", "Y").has_value());
}

TEST(SecretStore, WipeSecretEmptiesTheText) {
  std::string s = "hunter2";
  WipeSecret(s);
  EXPECT_TRUE(s.empty());
}

TEST(MemorySecretStoreThread, ManyThreadsStoreAndReadTogether) {
  TMemorySecretStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      // Each thread writes its own account, so the last value there is 199 whatever the
      // interleaving.
      const std::string account = "A" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        store.Store(account, "P", std::to_string(i));
        EXPECT_TRUE(store.Lookup(account, "P").has_value());
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(store.Lookup("A" + std::to_string(t), "P").value_or(""), "199");
}

}  // namespace
}  // namespace quorin
