// The explorer and save-as windows, offscreen, on a small source tree.
#include "shell/forms/sourceexplorer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/settings.h"
#include "platform/inifile.h"
#include "shell/_active_grid_logic.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/savedialog.h"
#include "shell/quickactions.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin {
namespace {

using namespace test;

// The QApplication comes from gui_environment.cpp, shared by every shell window test.

std::vector<std::string> Texts(QTreeWidgetItem* parent, QTreeWidget* tree) {
  std::vector<std::string> t;
  const int n = parent ? parent->childCount() : tree->topLevelItemCount();
  for (int i = 0; i < n; ++i) t.push_back(QStringToCodePage((parent ? parent->child(i) : tree->topLevelItem(i))->text(0)));
  return t;
}

class ExplorerWindowTest : public ExplorerTreeTest {
 protected:
  // The program's 21 symbol lists: the explorer shows a stock list through one of them.
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    CreateSymbolLists();
  }
  void TearDown() override {
    FreeSymbolLists();
    ExplorerTreeTest::TearDown();
  }
  TQuickActions actions;
};

TEST_F(ExplorerWindowTest, OpensOnRootZeroAndShowsItsNodes) {
  TSource w(actions);
  w.Init(0);
  EXPECT_EQ(w.windowTitle().toStdString(), "Portfolios");
  QTreeWidget* tree = w.Tree();
  EXPECT_EQ(Texts(nullptr, tree), (std::vector<std::string>{"Tech", "Energy"}));
  EXPECT_EQ(Texts(tree->topLevelItem(0), tree), (std::vector<std::string>{"Chips", "Soft"}));
  EXPECT_TRUE(SameSource(ItemAddress(tree->topLevelItem(1)->child(0)), User({0, 1, 0})));

  w.show();
  w.SetMode(true);
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));  // "Chips"
  auto* list = w.findChild<QListWidget*>("list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text().toStdString(), "S1");
  EXPECT_EQ(w.StatusText(), "3 Object(s)");

  // The hub deletes "Chips": "Soft" takes its place and keeps working.
  DeleteChildSource(User({0, 0}), 0, false);
  w.RemoveNode(User({0, 0, 0}));
  EXPECT_EQ(Texts(tree->topLevelItem(0), tree), std::vector<std::string>{"Soft"});
  QTreeWidgetItem* soft = w.FindNode(User({0, 0, 0}), false);
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(soft->text(0).toStdString(), "Soft");
  RenameSource(User({0, 0, 0}), "Software");
  w.RenameNode(User({0, 0, 0}), false);
  EXPECT_EQ(soft->text(0).toStdString(), "Software");
}

TEST_F(ExplorerWindowTest, QuickBarFollowsTheRunningState) {
  TSource w(actions);
  w.Init(1);
  SharedSources.CurrentSource = User({1, 0, 0});
  w.BuildQuickBar();
  EXPECT_EQ(w.ShownBarItems(), std::vector<int>{0});
  EXPECT_EQ(w.BarWidth, 70);
  Op(TOperatorKind::Scan).Running = {User({1, 0, 0})};
  ASSERT_TRUE(actions.Hooks.UpdateExplorerMenu);
  actions.Hooks.UpdateExplorerMenu(&actions);
  EXPECT_EQ(w.ShownBarItems(), std::vector<int>{1});
}

TEST_F(ExplorerWindowTest, SaveAsDialogSavesOnlyForAPortfolioAndAName) {
  auto savedFilter = SymbolListFormulaFilter;
  SymbolListFormulaFilter = nullptr;
  CreateSymbolLists();
  SymbolLists[2]->Bind(2, User({0, 0, 1}), true, false, -1);
  SymbolLists[2]->Name = "Soft";
  {
    Tsavedialog d(actions);
    ASSERT_TRUE(d.Prepare(2));
    EXPECT_FALSE(d.SaveEnabled()) << "no node chosen";
    d.SelectNode(User({0, 0, 0}));
    EXPECT_FALSE(d.SaveEnabled()) << "a stock list is no portfolio";
    d.SelectNode(User({0, 1}));
    EXPECT_TRUE(d.SaveEnabled());
    d.SetName("");
    EXPECT_FALSE(d.SaveEnabled());
    d.SetName("Copy of Soft");
    EXPECT_TRUE(d.Finish(true));
    EXPECT_EQ(SourceCaption(User({0, 1, 1})), "Copy of Soft");
    EXPECT_EQ(ReadList(User({0, 1, 1})), (std::vector<std::uint16_t>{4, 5}));

    const auto before = DynamicFiles();
    ASSERT_TRUE(d.Prepare(2));
    d.SelectNode(User({0, 1}));
    EXPECT_FALSE(d.Finish(false)) << "cancelled";
    EXPECT_EQ(DynamicFiles(), before);
  }
  FreeSymbolLists();
  SymbolListFormulaFilter = savedFilter;
}

}  // namespace
}  // namespace quorin

namespace quorin::test {
namespace {

// A shown stock list follows its stocks: a change applied to its source reaches the list
// through the symbol list the explorer listens to; choosing another node gives the list back.
TEST_F(ExplorerWindowTest, ShownStockListFollowsChangesAndReleasesItsList) {
  TSource w(actions);
  w.Init(0);
  w.show();
  w.SetMode(true);
  QTreeWidget* tree = w.Tree();
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));  // "Chips" [1, 2, 3]
  ASSERT_EQ(w.List()->count(), 3);
  ASSERT_NE(w.ListNumber, 255);
  const int bound = w.ListNumber;
  const TSourceAddress chips = User({0, 0, 0});
  struct Case {
    std::uint8_t flags;
    std::vector<std::uint16_t> stocks;
    int count;
  };
  for (const Case& c : {Case{cfAdded | cfApply, {6, 7}, 5}, Case{cfRemoved | cfApply, {1}, 4}}) {
    ApplySourceChange(chips, c.flags, *MakeList(c.stocks));
    EXPECT_EQ(w.List()->count(), c.count) << "flags " << int(c.flags);
  }
  EXPECT_EQ(w.StatusText(), "4 Object(s)");
  tree->setCurrentItem(tree->topLevelItem(1));  // "Energy": no stocks of its own
  EXPECT_EQ(w.ListNumber, 255);
  EXPECT_FALSE(SymbolLists[static_cast<std::size_t>(bound)]->Bound) << "the list is given back";
}

TEST_F(ExplorerWindowTest, ActiveFilterGetsTheStateImageAndStateRoundTrips) {
  ProgramReady = true;
  TSource w(actions);
  w.Init(0);
  QTreeWidgetItem* energy = w.Tree()->topLevelItem(1);
  w.MarkActiveFilter(User({0, 1}));
  EXPECT_EQ(TSource::StateImage(energy), 1);
  EXPECT_EQ(TSource::StateImage(w.Tree()->topLevelItem(0)), 0);
  EXPECT_FALSE(energy->font(0).bold()) << "marked by its state image, not by bold text";
  ProgramReady = false;

  // The place is the caption bar's window text in Environment/windows.
  WindowsIni = std::make_unique<TIniFile>(Paths.Environment + "windows");
  w.setGeometry(30, 40, 450, 220);
  w.show();
  w.Tree()->topLevelItem(0)->setExpanded(true);
  w.SaveState();
  EXPECT_EQ(WindowsIni->ReadString("Active Source0", "Form", ""), w.FormCaption->WindowText());
  w.hide();
  TSource again(actions);
  again.Init(0);
  const bool reopen = AutoReopenWindows;
  AutoReopenWindows = true;
  again.LoadState();
  AutoReopenWindows = reopen;
  EXPECT_TRUE(again.Tree()->topLevelItem(0)->isExpanded());
  EXPECT_EQ(again.geometry(), QRect(30, 40, 450, 220));
  EXPECT_TRUE(again.isVisible());
  WindowsIni.reset();
}

}  // namespace
}  // namespace quorin::test

namespace quorin::test {
namespace {

// The fill pumps the message loop after each item: a node chosen meanwhile restarts the fill
// for that node, and the old list never appears.
TEST_F(ExplorerWindowTest, ChoosingAnotherNodeWhileAListFillsRestartsTheFill) {
  std::vector<std::uint16_t> many;
  for (int i = 0; i < kStocks; ++i) many.push_back(static_cast<std::uint16_t>(i));
  WriteList(User({0, 0, 0}), many);  // Chips: every stock
  TSource w(actions);
  w.Init(0);
  w.show();
  w.SetMode(true);
  QTreeWidget* tree = w.Tree();
  tree->expandAll();
  QTreeWidgetItem* soft = w.FindNode(User({0, 0, 1}), false);
  bool switched = false;
  QTimer::singleShot(0, [&] {
    switched = w.Filling;  // the fill of Chips is under way
    tree->setCurrentItem(soft);
  });
  tree->setCurrentItem(w.FindNode(User({0, 0, 0}), false));
  EXPECT_TRUE(switched) << "the other node was chosen while the list filled";
  ASSERT_EQ(w.List()->count(), 2) << "Soft's stocks, not Chips'";
  EXPECT_EQ(w.List()->item(0)->text().toStdString(), "S4");
  EXPECT_TRUE(SameSource(w.SelectedSource, User({0, 0, 1})));
  EXPECT_EQ(w.StatusText(), "2 Object(s)");
}

}  // namespace
}  // namespace quorin::test
