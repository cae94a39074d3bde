/*
 * Checks the rules behind the status display: the activity lines, the recent sources, the running
 * operations and the choice of image for a source. Scripted operators are registered under their
 * kinds, and filling the source kinds then lets ActiveOperations find them from the roots. The
 * registry is global, so the fixture clears it after each test.
 */
#include "shell/statuslogic.h"

#include <gtest/gtest.h>

#include "market_data/sourcekinds.h"

namespace quorin {
namespace {

// One text drives the whole operator: a non-empty status makes it busy for whatever address is
// asked, and an empty one makes it idle.
class ScriptedOperator : public TSourceOperator {
 public:
  std::string status;
  TSourceAddress active;
  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress) override { return status.empty() ? 0 : StateBusy; }
  std::string GetStatusText() override { return status; }
  void GetActiveSource(TSourceAddress& address) override { address = active; }
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress) override {}
  void Halt(TSourceAddress) override {}
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}
};

// The first number is the root and the rest are child indices, so {3, 2, 0} has depth 2. An empty
// list is not allowed, as its depth would wrap to 255.
TSourceAddress UserNode(std::initializer_list<int> path) {
  TSourceAddress a = ClearedSource();
  a.Scope = ssUser;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  int i = 0;
  for (int p : path) a.Path[i++] = static_cast<std::uint8_t>(p);
  return a;
}

class StatusLogicTest : public ::testing::Test {
 protected:
  void SetUp() override { FillSourceKinds(); }
  void TearDown() override {
    // The tests register local operators, so these pointers must be dropped before another test
    // looks them up.
    for (TOperatorKind k : {TOperatorKind::Scan, TOperatorKind::Stream, TOperatorKind::Reaction})
      RegisterOperator(k, nullptr);
    FillSourceKinds();
  }
};

TEST_F(StatusLogicTest, ActivityListKeepsTwoLinesAndShowsClearAsCompleted) {
  TStringList lines;
  EXPECT_TRUE(AddActivityLine(lines, "Scanned IBM"));
  EXPECT_FALSE(AddActivityLine(lines, ""));
  AddActivityLine(lines, "Clear");
  AddActivityLine(lines, "Scanned MSFT");
  // The empty line was refused, and the third accepted line pushed out the oldest, "Scanned IBM".
  EXPECT_EQ(lines, (TStringList{"Completed", "Scanned MSFT"}));
}

TEST_F(StatusLogicTest, RecentSourcesHoldFourDistinctSources) {
  std::vector<TRecentSource> recent;
  // Five sources go into a list of four, so "List 0" drops out and 1 to 4 remain.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(AddRecentSource(recent, UserNode({0, i}), "List " + std::to_string(i)));
  // Source {0, 3} is still held, so it is refused and keeps its first caption.
  EXPECT_FALSE(AddRecentSource(recent, UserNode({0, 3}), "again"));
  ASSERT_EQ(recent.size(), 4u);
  EXPECT_EQ(recent.front().Caption, "List 1");
  EXPECT_EQ(recent.back().Caption, "List 4");
  EXPECT_EQ(recent.back().Image, SourceNodeOf(UserNode({0, 4})).Image);
}

TEST_F(StatusLogicTest, OperationsComeFromTheRootOperatorsInRootOrder) {
  ScriptedOperator scan, stream, alerts;
  scan.status = "Scanning 40%";
  stream.status = "Streaming 12 Symbols";
  alerts.status = "";  // idle operators are not listed
  RegisterOperator(TOperatorKind::Scan, &scan);
  RegisterOperator(TOperatorKind::Stream, &stream);
  RegisterOperator(TOperatorKind::Reaction, &alerts);
  FillSourceKinds();
  std::vector<TActiveOperation> ops = ActiveOperations();
  ASSERT_EQ(ops.size(), 2u);
  for (const TActiveOperation& op : ops) {
    SCOPED_TRACE(op.Text);
    // Root is an index into RootKinds, which leads to the kind and from there to its operator and
    // image.
    TOperatorKind kind = SourceKinds[RootKinds[static_cast<std::size_t>(op.Root)]].OperatorKind;
    EXPECT_EQ(RegisteredOperator(kind)->GetStatusText(), op.Text);
    EXPECT_EQ(op.Image, SourceKinds[RootKinds[static_cast<std::size_t>(op.Root)]].Image);
  }
  EXPECT_LT(ops[0].Root, ops[1].Root);
  EXPECT_EQ(ops[0].Text, "Scanning 40%");
  // The popup acts on the source the operator works on, not on its root.
  scan.active = UserNode({1, 2, 0});
  TSourceAddress got;
  ASSERT_TRUE(OperationActiveSource(ops[0].Root, got));
  EXPECT_TRUE(SameSource(got, scan.active));
  // Root indices end at 8, so 9 has to be refused.
  EXPECT_FALSE(OperationActiveSource(9, got));
}

TEST_F(StatusLogicTest, LoggedEventsBlinkAndOtherSourcesDoNot) {
  int loggedKind = -1;
  for (int k = 0; k < SourceKindCount; ++k)
    if (SourceKinds[k].Blink) loggedKind = k;
  ASSERT_EQ(loggedKind, 40);
  // Alerts root, its "Event Log" (third child kind), a logged execution in it.
  TSourceAddress found = UserNode({3, 2, 0});
  ASSERT_EQ(SourceNodeOf(found).Kind, loggedKind);
  // The blink image appears only in the on phase and only for a kind marked as blinking; otherwise
  // the kind's own image is used.
  EXPECT_EQ(RecentSourceImage(found, true), BlinkImage);
  EXPECT_EQ(RecentSourceImage(found, false), SourceKinds[40].Image);
  TSourceAddress list = UserNode({0, 1});
  EXPECT_EQ(RecentSourceImage(list, true), SourceNodeOf(list).Image);
  EXPECT_EQ(FirstQuickAction(list), SourceNodeOf(list).Actions.GetItem(0));
}

}  // namespace
}  // namespace quorin
