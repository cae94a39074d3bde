/*
 * Checks the global SourceKinds table and the functions that resolve a source address through it.
 * FillSourceKinds runs before each fixture test; the tests then read entries directly or build
 * addresses and ask what they resolve to. In a user address the first path item picks a root and
 * each further item a child of the node reached so far, so changing one entry's ChildKinds can
 * change the result of many addresses. Operators live in a separate registry, and the registry
 * test refills the table after each change to it.
 */
#include "market_data/sourcekinds.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace quorin {
namespace {

// Depth counts the steps below the root: {1, 0, 3} gives Depth 2 and Path 1, 0, 3. The list needs
// at least one item, since size() - 1 would wrap for an empty one and give a Depth of 255.
TSourceAddress UserPath(std::initializer_list<int> path) {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  int i = 0;
  for (int p : path) a.Path[i++] = static_cast<std::uint8_t>(p);
  return a;
}

// Leaves Depth as the type sets it and fills just the first path item, so it suits addresses that
// are not walked down from a user root.
TSourceAddress OfScope(TSourceScope scope, int p0 = 0) {
  TSourceAddress a;
  a.Scope = scope;
  a.Path[0] = static_cast<std::uint8_t>(p0);
  return a;
}

class SourceKindsTest : public ::testing::Test {
 protected:
  void SetUp() override { FillSourceKinds(); }
};

TEST_F(SourceKindsTest, TableIsConsistent) {
  for (int k = 0; k < SourceKindCount; ++k) {
    SCOPED_TRACE("kind " + std::to_string(k));
    const TSourceNode& n = SourceKinds[static_cast<std::size_t>(k)];
    for (int i = 0; i < n.ChildKinds.Count; ++i) {
      int child = n.ChildKinds.GetItem(i);
      // Entry 8 is a gap in the table, with no caption and no children, so no other entry may lead
      // to it.
      EXPECT_NE(child, 8);
      // ASSERT and not EXPECT, because the number is used as an index right below.
      ASSERT_LT(child, SourceKindCount);
      // every child kind names a filled entry
      EXPECT_TRUE(!SourceKinds[static_cast<std::size_t>(child)].Caption.empty());
    }
  }
  EXPECT_TRUE(SourceKinds[8].Caption.empty());
  EXPECT_EQ(SourceKinds[8].ChildKinds.Count, 0);
  for (std::uint8_t root : RootKinds) {
    SCOPED_TRACE("root kind " + std::to_string(root));
    // Comparing two truth values checks both directions: root kind 43 must have no operator kind,
    // and the other roots must have one.
    EXPECT_EQ(SourceKinds[root].OperatorKind == TOperatorKind::None, root == 43);
  }
  // The invalid mark is no kind of the table: no entry carries it, and an address past the
  // last root resolves to it.
  for (int k = 0; k < SourceKindCount; ++k) EXPECT_NE(SourceKinds[static_cast<std::size_t>(k)].Kind, InvalidSourceKind) << k;
  EXPECT_EQ(SourceNodeOf(UserPath({static_cast<int>(RootKinds.size())})).Kind, InvalidSourceKind);
  EXPECT_NE(SourceNodeOf(UserPath({static_cast<int>(RootKinds.size()) - 1})).Kind, InvalidSourceKind);
}

// An entry's index and its Kind are different things. Entries 4, 5, 49 and 50 share Kind 5, while
// entry 20 has its own number, so code that branches on Kind treats the first four alike.
TEST_F(SourceKindsTest, KindColumnAndFlags) {
  // kind -> behaviour kind, as the table gives it
  const std::pair<int, int> kinds[] = {{0, 0},   {4, 5},   {5, 5},   {9, 0},   {10, 1},  {12, 0},
                                       {22, 0},  {23, 0},  {27, 0},  {28, 0},  {42, 0},  {49, 5},
                                       {50, 5},  {20, 20}, {43, 43}, {45, 45}, {48, 48}, {1, 1}};
  for (auto [k, want] : kinds) {
    SCOPED_TRACE(k);
    EXPECT_EQ(SourceKinds[static_cast<std::size_t>(k)].Kind, want);
  }
  EXPECT_EQ(SourceKinds[17].ChildKinds.Mark, -1);
  EXPECT_EQ(SourceKinds[18].ChildKinds.Mark, -1);
  EXPECT_EQ(SourceKinds[15].ChildKinds.Mark, 0);
  EXPECT_TRUE(SourceKinds[7].Expanded);
  EXPECT_TRUE(SourceKinds[40].Blink);
  EXPECT_TRUE(SourceKinds[12].Managed && SourceKinds[12].Copyable);
  EXPECT_TRUE(SourceKinds[4].LineItem && SourceKinds[4].Copyable);
  EXPECT_EQ(SourceKinds[6].DropKinds, 1u);
  EXPECT_EQ(SourceKinds[45].DropKinds, 1u);
  EXPECT_EQ(SourceKinds[0].Actions.Count, 4);
  EXPECT_EQ(SourceKinds[49].Caption, "Buy Criteria");
  EXPECT_EQ(StartStopActions.Count, 5);
}

// Children can be told apart by their index: {1, 0} is "Scans", {1, 1} is "Queue" and {1, 2} is
// past the end. A failed step gives the invalid kind, but the caption may remain from the node
// where the walk stopped, as {4, 0} shows.
TEST_F(SourceKindsTest, NodeOfStoredAddresses) {
  struct Case {
    TSourceAddress a;
    int kind;  // the entry's Kind column; 51 invalid
    // Needed beside the kind, which is not unique: {1, 0, 3, 1} and {1, 0, 3, 1, 2} both have Kind
    // 5 but are "Criteria" and "Condition".
    std::string caption;
  } cases[] = {
      {UserPath({1}), 25, "Scans"},
      {UserPath({1, 0}), 7, "Scans"},
      {UserPath({1, 1}), 24, "Queue"},
      {UserPath({1, 0, 3}), 6, "Scan"},
      {UserPath({1, 0, 3, 1}), 5, "Criteria"},
      {UserPath({1, 0, 3, 1, 2}), 5, "Condition"},
      {UserPath({0, 2, 1}), 0, "Stock List"},
      {UserPath({0, 2, 1, 7}), 20, "Stock"},
      {UserPath({4, 0}), 51, "Streamer"},  // the walk stays on the root
      {UserPath({1, 2}), 51, ""},           // kind 25 has two child kinds: index 2 is past them
      {UserPath({9}), 51, ""},              // root above 8
      {OfScope(ssDatabase), 0, "Stock List"},
      {OfScope(ssBuiltIn, 3), 0, "Stock List"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SourceToText(c.a));
    TSourceNode n = SourceNodeOf(c.a);
    EXPECT_EQ(n.Kind, c.kind);
    EXPECT_EQ(n.Caption, c.caption);
  }
  TSourceAddress deep = UserPath({0});
  // Set by hand because UserPath derives Depth from the list. The value has to be refused before
  // it is used to walk the path.
  deep.Depth = 12;  // a damaged stored address
  EXPECT_EQ(SourceNodeOf(deep).Kind, InvalidSourceKind);
  // A root far out of range has to fail even though more path items follow.
  TSourceAddress far = UserPath({200, 1});
  EXPECT_EQ(SourceNodeOf(far).Kind, InvalidSourceKind);
}

// The answers follow the node an address resolves to, not its length. With three items each, {0,
// 1, 2} is a user source, while {1, 0, 3} is not a stock list.
TEST_F(SourceKindsTest, CapabilityTests) {
  EXPECT_TRUE(IsStockListSource(OfScope(ssDatabase)));
  EXPECT_TRUE(IsStockListSource(UserPath({1, 0, 3, 0, 2, 0})));  // a "Results" node
  EXPECT_TRUE(IsStockListSource(UserPath({0, 0, 0, 4})));         // a stock inside a list
  EXPECT_FALSE(IsStockListSource(UserPath({1, 0, 3})));           // a "Scan"
  for (int root = 0; root < 9; ++root) {
    SCOPED_TRACE(root);
    EXPECT_EQ(RootHasExplorer(root), !(root == 4 || root == 5 || root == 7));
  }
  // One past the last root gives false, so callers may pass an unchecked index of that kind.
  EXPECT_FALSE(RootHasExplorer(9));
  EXPECT_TRUE(CanCopySource(UserPath({1, 0, 3, 1, 2})));  // a "Condition" line
  EXPECT_FALSE(CanCopySource(UserPath({2, 0, 0, 1})));    // "Filter Settings"
  EXPECT_TRUE(CanCopySource(OfScope(ssBuiltIn)));
  EXPECT_TRUE(IsUserSource(UserPath({0, 1})));        // a "List Portfolio"
  EXPECT_TRUE(IsUserSource(UserPath({0, 1, 2})));     // a "Stock List" in it
  EXPECT_FALSE(IsUserSource(UserPath({0})));          // a root
  EXPECT_FALSE(IsUserSource(UserPath({0, 1, 2, 3})));  // a stock line
  EXPECT_FALSE(IsUserSource(UserPath({1, 0, 3, 1})));  // "Criteria" has a fixed place
}

class RecordingOperator : public TSourceOperator {
 public:
  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress) override { return StateBusy; }
  std::string GetStatusText() override { return "busy"; }
  void GetActiveSource(TSourceAddress&) override {}
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress) override {}
  void Halt(TSourceAddress) override {}
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}
};

TEST_F(SourceKindsTest, RegistryFillsTheOperators) {
  RecordingOperator scan;
  RegisterOperator(TOperatorKind::Scan, &scan);
  FillSourceKinds();
  // Entries 6 and 49 both belong to the Scan operator kind, so one registration has to reach both.
  EXPECT_EQ(SourceKinds[6].Operator, &scan);
  EXPECT_EQ(SourceKinds[49].Operator, &scan);
  EXPECT_EQ(SourceKinds[0].Operator, nullptr);  // set-data not registered here
  // The operator is a local object. Unregistering and filling again removes its address from
  // registry and table before it goes out of scope, where it would otherwise dangle.
  RegisterOperator(TOperatorKind::Scan, nullptr);
  FillSourceKinds();
  EXPECT_EQ(SourceKinds[6].Operator, nullptr);
}

}  // namespace
}  // namespace quorin
