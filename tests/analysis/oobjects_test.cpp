/*
 * Checks who deletes the items of the list templates, in what order, and how a sorted list places,
 * finds and replaces items by key. Tracked items log their id on destruction, so a test can read
 * the deletions from a vector. The sorted tests use Num, whose value is its own key.
 */
#include "analysis/OObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin {
namespace {

// Records the order in which items die.
struct Tracked {
  Tracked(int id, std::vector<int>* log) : Id(id), Log(log) {}
  // Writes through the pointer, so the log must be declared before the items or the list that owns
  // them.
  ~Tracked() { Log->push_back(Id); }
  int Id;
  std::vector<int>* Log;
};

TEST(OCollection, FreeAllDisposesInIndexOrderAndEmpties) {
  std::vector<int> died;
  TOCollection<Tracked> list(4);
  for (int id : {3, 1, 2}) list.Add(new Tracked(id, &died));
  list.Add(nullptr);  // an empty slot is skipped
  list.FreeAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(died, (std::vector<int>{3, 1, 2}));
}

TEST(OCollection, DestroyingAnOwningListFreesItsItems) {
  std::vector<int> died;
  { TOCollection<Tracked> list(1); list.Add(new Tracked(7, &died)); }
  EXPECT_EQ(died, std::vector<int>{7});
}

TEST(OCollection, NoOwnerListLeavesItsItemsAlive) {
  std::vector<int> died;
  // These live on the stack, so a list that tried to delete them would break the test.
  Tracked a(1, &died), b(2, &died);
  {
    TNoOwnerCollection<Tracked> list(2);
    list.Add(&a);
    list.Add(&b);
    list.FreeAll();
    EXPECT_EQ(list.Count(), 0);
    // Leaves an item in the list when the scope ends, so the destructor is tested as well as
    // FreeAll.
    list.Add(&a);
  }
  EXPECT_TRUE(died.empty());
}

// A sorted list of ints keyed by the number they hold.
struct Num {
  int V;
};
class NumList : public TSortedCollection<Num, int> {
 public:
  using TSortedCollection<Num, int>::TSortedCollection;
  int CompareKeys(int a, int b) const override { return a < b ? -1 : (a > b ? 1 : 0); }
  int KeyOfItem(const Num* n) const override { return n->V; }
};

std::vector<int> Values(const NumList& l) {
  std::vector<int> v;
  for (const Num* n : l.Items()) v.push_back(n->V);
  return v;
}

TEST(SortedCollection, FindKeyGivesMatchOrInsertionPlace) {
  NumList list(4);
  // Starts at a value no search returns, which shows that FindKey sets the index even in an empty
  // list.
  int index = -5;
  EXPECT_FALSE(list.FindKey(10, index));
  EXPECT_EQ(index, 0);
  for (int v : {30, 10, 20}) EXPECT_TRUE(list.InsertSorted(new Num{v}));
  EXPECT_EQ(Values(list), (std::vector<int>{10, 20, 30}));
  struct Case {
    int key;
    bool found;
    int index;
  };
  // On a miss the index is where the key would go: 25 lies between 20 and 30 and gives 2, and 99
  // gives 3, the item count.
  for (const Case& c : std::vector<Case>{{5, false, 0}, {10, true, 0}, {20, true, 1}, {25, false, 2}, {30, true, 2}, {99, false, 3}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(list.FindKey(c.key, index), c.found);
    EXPECT_EQ(index, c.index);
  }
}

TEST(SortedCollection, DuplicateKeyIsNeitherInsertedNorFreedUnlessAllowed) {
  NumList list(4);
  list.InsertSorted(new Num{1});
  list.InsertSorted(new Num{2});
  Num* twin = new Num{2};
  // The refused item still belongs to the caller and stays alive, which is why it can be inserted
  // again below.
  EXPECT_FALSE(list.InsertSorted(twin));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
  EXPECT_EQ(list.IndexOfItem(twin), 1);  // found by key, without duplicates
  list.AllowDuplicates = true;
  EXPECT_TRUE(list.InsertSorted(twin));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 2}));
  // With duplicates the search walks to this very object.
  EXPECT_EQ(list.At(list.IndexOfItem(twin)), twin);
  int index = 0;
  EXPECT_TRUE(list.FindKey(2, index));
  EXPECT_EQ(index, 1);  // the first of the equal keys
  Num stranger{7};
  EXPECT_EQ(list.IndexOfItem(&stranger), -1);
}

TEST(SortedCollection, ReplaceByKeyTakesTheOldEntryOut) {
  NumList list(4);
  Num* old = new Num{5};
  list.InsertSorted(new Num{1});
  list.InsertSorted(old);
  Num* fresh = new Num{5};
  // The replaced item is handed back and the caller must delete it.
  Num* out = list.ReplaceByKey(fresh);
  EXPECT_EQ(out, old);
  delete out;
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(1), fresh);
  // Without an equal key nothing comes out, but the new item is still inserted in its sorted
  // place.
  EXPECT_EQ(list.ReplaceByKey(new Num{3}), nullptr);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5}));
}

}  // namespace
}  // namespace quorin
