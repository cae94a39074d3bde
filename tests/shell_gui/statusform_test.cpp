// The status window offscreen: the activity lines, the recent sources with their blinking,
// and the operation list built from the operators of the root kinds.
#include "shell/forms/_stateform.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include "market_data/SourceProvider.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "shell/CustomCaption.h"
#include "shell/forms/CustomCaption.h"
#include "tests/shell_gui/formchild.h"

namespace quorin {
namespace {

// Stands in for a real operator: a test sets the status text and the source it works on, and the
// count tells whether the window asked. The remaining overrides are empty because these tests look
// at nothing they would do.
class RecordingOperator : public TSourceOperator {
 public:
  std::string status;
  TSourceAddress active = ClearedSource();
  int statusAsked = 0;
  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress) override { return 0; }
  std::string GetStatusText() override {
    // Counted before the answer, so an operator with an empty status still shows that it was
    // asked.
    ++statusAsked;
    return status;
  }
  void GetActiveSource(TSourceAddress& address) override { address = active; }
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress) override {}
  void Halt(TSourceAddress) override {}
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}
};

// Builds an address from the child numbers along its path. Depth is one less than the count of
// numbers: {8, 3} gives Depth 1, Path[0] = 8 and Path[1] = 3, while a root alone has Depth 0. The
// path needs at least one number, and each must fit in a byte.
TSourceAddress UserNode(std::initializer_list<int> path) {
  TSourceAddress a = ClearedSource();
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  int i = 0;
  for (int p : path) a.Path[i++] = static_cast<std::uint8_t>(p);
  return a;
}

class StatusFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are saved before ProgramReady is replaced, so that TearDown can put the whole set
    // back.
    savedHooks_ = SettingsHooks;
    SettingsHooks.ProgramReady = [] { return true; };
    FillSourceKinds();
  }
  void TearDown() override {
    // The operators are locals of a test body and are gone by now, so their registrations must be
    // cleared before anything can reach them. The source kinds are then filled again without them,
    // and the hooks come back last.
    for (TOperatorKind k : {TOperatorKind::Scan, TOperatorKind::Fetch, TOperatorKind::System})
      RegisterOperator(k, nullptr);
    FillSourceKinds();
    SharedSources.Reset();
    SettingsHooks = savedHooks_;
  }

 private:
  TSettingsHooks savedHooks_;
};

// Four calls leave two rows: the empty text adds none, "Clear" appears as "Completed", and
// "Scanned IBM" is pushed out as the oldest.
TEST_F(StatusFormTest, ActivityListShowsTheLastTwoLines) {
  Tstatusform form;
  auto* list = test::Child<QListWidget>(form, "statuslist");
  form.AddActivity("Scanned IBM");
  form.AddActivity("");
  form.AddActivity("Scanned MSFT");
  form.AddActivity("Clear");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Scanned MSFT");
  EXPECT_EQ(list->item(1)->text(), "Completed");
}

TEST_F(StatusFormTest, OperationListFromTheRecordingOperators) {
  // The status of fetch stays empty, which is what marks it as idle below.
  RecordingOperator scan, fetch, systems;
  scan.status = "Scanning Tech 10%";
  systems.status = "Testing Crossover";
  RegisterOperator(TOperatorKind::Scan, &scan);
  RegisterOperator(TOperatorKind::Fetch, &fetch);
  RegisterOperator(TOperatorKind::System, &systems);
  // Filled again after the registrations, before the window is built, since SetUp filled the kinds
  // when these operators were not yet registered.
  FillSourceKinds();
  Tstatusform form;
  form.OperatorStateChanged();
  EXPECT_GE(scan.statusAsked, 1);
  EXPECT_GE(fetch.statusAsked, 1);  // asked, but idle: not listed
  auto* ops = test::Child<QListWidget>(form, "activeops");
  ASSERT_EQ(ops->count(), 2);
  EXPECT_EQ(ops->item(0)->text(), "Scanning Tech 10%");
  EXPECT_EQ(ops->item(1)->text(), "Testing Crossover");
  // The shown operations run parallel to the rows of the list: entry 0 is the scan, entry 1 the
  // system test.
  std::vector<TActiveOperation> shown = form.ShownOperations();
  EXPECT_EQ(shown[0].Root, 1);  // the scans root
  EXPECT_EQ(shown[1].Root, 8);  // the system evaluations root
  EXPECT_EQ(shown[1].Image, SourceKinds[RootKinds[8]].Image);

  // The popup offers the menu of the source the operator works on.
  systems.active = UserNode({8, 3});
  // Starts as a cleared address, so the comparison below succeeds only if the callback has run
  // with the operator's source.
  TSourceAddress menuFor = ClearedSource();
  form.BuildSourceMenu = [&](QMenu* menu, const TSourceAddress& a) {
    menuFor = a;
    menu->addAction("Stop");
  };
  // Row 1 belongs to systems, so the popup must ask that operator for its source, {8, 3}, make it
  // the current source and pass it to BuildSourceMenu. The single action counted below is the one
  // the callback added.
  form.SelectOperation(1);
  form.actPopPopup();
  EXPECT_TRUE(SameSource(menuFor, systems.active));
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, systems.active));
  EXPECT_EQ(form.actPop->actions().size(), 1);

  // An operator leaves the list by giving an empty status. The row goes at the next
  // OperatorStateChanged, which asks for the texts again.
  systems.status.clear();
  form.OperatorStateChanged();
  EXPECT_EQ(ops->count(), 1);
}

TEST_F(StatusFormTest, RecentSourcesKeepFourAndOpenWithTheFirstAction) {
  Tstatusform form;
  auto* tree = test::Child<QTreeWidget>(form, "sourcehistory");
  // Five visits to {0, 0} through {0, 4} overflow the four places, so "List 0" drops out and "List
  // 1" is the top row.
  for (int i = 0; i < 5; ++i) form.SourceVisited(UserNode({0, i}), "List " + std::to_string(i));
  // A second visit to {0, 4} must not take a new row: if it did, "List 1" would be pushed out and
  // "List 2" would stand on top.
  form.SourceVisited(UserNode({0, 4}), "List 4 again");
  ASSERT_EQ(tree->topLevelItemCount(), 4);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "List 1");

  std::vector<int> run;
  form.ExecuteQuickAction = [&](int action) { run.push_back(action); };
  SharedSources.CurrentSource = UserNode({2, 0});  // what another window had selected
  // With "List 1" in row 0, row 1 is "List 2", that is {0, 2}. The double click must replace the
  // current source {2, 0} with it and run exactly one action, the first quick action of that
  // source.
  form.SelectRecent(1);
  form.sourcehistoryDblClick();
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, UserNode({0, 2})));
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0], FirstQuickAction(UserNode({0, 2})));
}

TEST_F(StatusFormTest, LoggedAlertExecutionBlinks) {
  Tstatusform form;
  TSourceAddress logged = UserNode({3, 2, 0});
  // The case rests on this address resolving to kind 40, the kind that blinks, so the test stops
  // if the source tree gives another.
  ASSERT_EQ(SourceNodeOf(logged).Kind, 40);
  form.SourceVisited(UserNode({0, 1}), "Watch");
  form.SourceVisited(logged, "Alert fired");
  const int own = SourceKinds[40].Image;
  const int list = SourceNodeOf(UserNode({0, 1})).Image;
  // The timer's handler is called directly, so no real time passes. Each tick swaps the image of
  // the logged row: blink image, own image, blink image. The "Watch" row keeps its list image
  // throughout.
  form.BlinkTimerTimer();
  EXPECT_EQ(form.RecentImages(), (std::vector<int>{list, BlinkImage}));
  form.BlinkTimerTimer();
  EXPECT_EQ(form.RecentImages(), (std::vector<int>{list, own}));
  form.BlinkTimerTimer();
  EXPECT_EQ(form.RecentImages()[1], BlinkImage);
}

TEST_F(StatusFormTest, ClosingOnlyHides) {
  Tstatusform form;
  form.show();
  // close() returns false when the window refuses the close event. The form must do that and still
  // disappear, so that the same object can be shown again.
  EXPECT_FALSE(form.close());
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The status window's bar is the program's caption bar: its window text is the place the main
// window stores, and rolling it up hides the lists.
TEST(StatusFormCaption, CaptionBarStoresThePlaceAndRollsUp) {
  // Runs without the fixture, so the settings hooks stay as the program has them.
  Tstatusform form;
  ASSERT_NE(form.FormCaption, nullptr);
  EXPECT_EQ(form.findChild<TCustomCaption*>(), form.FormCaption);
  EXPECT_EQ(form.FormCaption->Caption(), "Status");
  // The form is not shown beforehand: setting the window text alone must both place it and make it
  // visible. The checks cover the top left corner, 40 and 50, not the size.
  form.FormCaption->SetWindowText(WindowPlaceText(TWindowPlace{{40, 50, 186, 300}, false, true}));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.geometry().topLeft(), QPoint(40, 50));
  QWidget* lists = form.findChild<QWidget*>("FlatPanel2");
  ASSERT_NE(lists, nullptr);
  form.FormCaption->SetRolledUp(true);
  // isVisible also depends on the parent, so the form must still be showing here for the second
  // check, after rolling down, to succeed.
  EXPECT_FALSE(lists->isVisible());
  form.FormCaption->SetRolledUp(false);
  EXPECT_TRUE(lists->isVisible());
  form.hide();
}

}  // namespace
}  // namespace quorin
