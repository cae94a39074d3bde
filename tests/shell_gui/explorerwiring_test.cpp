// The source windows as their wiring creates and binds them (CreateExplorerWindows and
// InstallExplorerWiring), driven through their own controls: the explorer of every root, a
// stock dragged from a table into a custom list, cut and paste of a node. The journeys through
// the main window are in tests/program_gui.
#include "shell/forms/explorerwiring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "market_data/_tslist.h"
#include "market_data/SourceProvider.h"
#include "shell/explorerlogic.h"
#include "market_data/customlists.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_stateform.h"
#include "shell/forms/indicesform.h"
#include "shell/indicesconfig.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/savedialog.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/forms/sourcemenu.h"
#include "shell/quickactions.h"
#include "shell/updateprovider.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin::test {
namespace {

class ExplorerWiringTest : public ExplorerTreeTest {
 protected:
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    // The real custom-list operator: its lists take drops and pastes as in the program.
    RegisterOperator(TOperatorKind::CustomList, &customLists_);
    FillSourceKinds();
    InitColumnTitles();
    Paths.ColumnsConfig = root_.Path() + "columns.cfg";
    Paths.IndicesConfig = root_.Path() + "indices.cfg";
    Paths.SourcesEnv = Paths.Environment + "sources";
    CreateSymbolLists();
    savedHooks_ = UpdateProviderHooks;
    BindHubEvents();
    ProgramReady = true;
    CreateExplorerWindows();
    InstallExplorerWiring();
  }
  void TearDown() override {
    CloseTableWindows();
    FreeExplorerWindows();
    ProgramReady = false;
    UnbindHubEvents();
    UpdateProviderHooks = savedHooks_;
    SymbolListFormulaFilter = nullptr;
    FreeSymbolLists();
    ExplorerTreeTest::TearDown();
  }
  Tactive_grid* Table(const TSourceAddress& source) {
    const int slot = OpenTableWindow(OpenSymbolList(source, -1));
    EXPECT_GE(slot, 1);
    return slot >= 1 ? TableWindows[static_cast<std::size_t>(slot)] : nullptr;
  }
  static std::vector<int> Rows(Tactive_grid* w) {
    std::vector<int> r;
    for (int i = 0; i < w->DataRowCount(); ++i) r.push_back(w->RowStock(i));
    return r;
  }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, m);
    QApplication::sendEvent(w, &press);
  }
  // Drops the current drag onto the tree row of target in the explorer.
  static bool DropOnRow(TSource* e, const TSourceAddress& target) {
    QApplication::processEvents();  // the tree lays its rows out
    QTreeWidgetItem* row = e->FindNode(target, false);
    if (row == nullptr) return false;
    e->Tree()->scrollToItem(row);
    const QPoint at = e->Tree()->visualItemRect(row).center();
    EXPECT_EQ(e->Tree()->itemAt(at), row) << "the drop lands on the row";
    return e->DropAt(e->Tree()->viewport(), at);
  }
  const TSourceAddress chips = User({0, 0, 0});  // [1, 2, 3]
  const TSourceAddress soft = User({0, 0, 1});   // [4, 5]

 private:
  TCustomListOperator customLists_;
  TUpdateProviderHooks savedHooks_;
};

TEST_F(ExplorerWiringTest, EveryRootWithAnExplorerHasOneAndTheMenuTogglesIt) {
  ASSERT_NE(QuickActions(), nullptr);
  EXPECT_EQ(SharedQuickActions(), QuickActions()) << "one quick-action object behind every menu";
  for (int root = 0; root < 9; ++root) {
    SCOPED_TRACE(root);
    TSource* e = ExplorerWindow(root);
    ASSERT_EQ(e != nullptr, RootHasExplorer(root));
    EXPECT_EQ(UpdateProviderHooks.ExplorerExists(root), e != nullptr);
    if (e == nullptr) continue;
    EXPECT_EQ(e->RootIndex, root);
    EXPECT_FALSE(e->isVisible());
    ToggleExplorerWindow(root);
    EXPECT_TRUE(e->isVisible());
    ToggleExplorerWindow(root);
    EXPECT_FALSE(e->isVisible());
  }
  for (int root : {0, 1, 2, 3, 6, 8}) EXPECT_NE(ExplorerWindow(root), nullptr);
  EXPECT_EQ(ExplorerWindow(0)->Tree()->topLevelItemCount(), 2) << "Tech and Energy";
  EXPECT_NE(SaveAsDialog(), nullptr);
  EXPECT_NE(StatusForm(), nullptr);
  ASSERT_NE(IndicesForm(), nullptr);
  EXPECT_EQ(static_cast<int>(IndicesForm()->IndexTiles.size()), IndexTileCount()) << "a tile per index";
  ShowIndicesPanel(true);
  EXPECT_TRUE(IndicesForm()->isVisible());
  RefreshIndicesPanel();
  ShowIndicesPanel(false);
  EXPECT_FALSE(IndicesForm()->isVisible());
  EXPECT_NE(ColumnsBox(), nullptr);
}

// A stock dragged from a table onto a custom list in the explorer: the list's file, its table
// and the explorer's list showing it all follow.
TEST_F(ExplorerWiringTest, AStockDraggedFromATableIntoACustomList) {
  Tactive_grid* from = Table(chips);
  Tactive_grid* to = Table(soft);
  ASSERT_TRUE(from && to);
  TSource* e = ExplorerWindow(0);
  e->show();
  e->SetMode(true);
  e->Tree()->expandAll();
  e->Tree()->setCurrentItem(e->FindNode(soft, false));
  ASSERT_EQ(e->List()->count(), 2);
  from->findChild<QTableWidget*>("grid")->selectRow(1);  // S2
  ASSERT_FALSE(from->PrepareDrag().isEmpty());
  ASSERT_TRUE(DropOnRow(e, soft));
  EXPECT_EQ(ReadList(soft), (std::vector<std::uint16_t>{4, 5, 2}));
  EXPECT_EQ(Rows(to), (std::vector<int>{4, 5, 2})) << "the table showing the list follows";
  EXPECT_EQ(e->List()->count(), 3) << "the explorer's list follows";
  EXPECT_EQ(Rows(from), (std::vector<int>{1, 2, 3})) << "a drop copies";
  // A node dragged onto itself is refused.
  SharedSources.DragList.Init();
  SharedSources.DragSource = soft;
  EXPECT_FALSE(DropOnRow(e, soft));
}

// Cut a list out of one portfolio and paste it into another through the explorer's keys; the
// popup menu offers the clipboard actions.
TEST_F(ExplorerWiringTest, CutAndPasteANodeThroughTheExplorer) {
  TSource* e = ExplorerWindow(0);
  e->show();
  QTreeWidget* tree = e->Tree();
  tree->expandAll();
  tree->setCurrentItem(e->FindNode(chips, false));
  Key(tree, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(SourceChildCount(User({0, 0})), 1) << "cut removes Chips from Tech";
  EXPECT_EQ(SourceCaption(User({0, 0, 0})), "Soft");
  EXPECT_EQ(e->FindNode(User({0, 0, 1}), false), nullptr) << "the tree follows the removal";
  tree->setCurrentItem(e->FindNode(User({0, 1}), false));  // Energy
  Key(tree, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(SourceChildCount(User({0, 1})), 2);
  const TSourceAddress pasted = User({0, 1, 1});
  EXPECT_EQ(SourceCaption(pasted), "Chips");
  EXPECT_EQ(ReadList(pasted), (std::vector<std::uint16_t>{1, 2, 3}));
  EXPECT_NE(e->FindNode(pasted, false), nullptr) << "the pasted node shows in the tree";
  // The popup of a list node offers Cut, Copy, Remove and Rename.
  QMenu menu;
  FillSourcePopupMenu(&menu, pasted, true);
  QStringList names;
  for (QAction* a : menu.actions()) names << a->objectName();
  for (const char* n : {"ActListCut", "ActListCopy", "ActListDel", "ActListRen"}) EXPECT_TRUE(names.contains(n)) << n;
  // Remove through the popup's action.
  SharedSources.Selection.Init();
  SharedSources.CurrentSource = pasted;
  QuickActions()->Execute(qaListDel);
  EXPECT_EQ(SourceChildCount(User({0, 1})), 1);
  EXPECT_EQ(e->FindNode(pasted, false), nullptr);
}

}  // namespace
}  // namespace quorin::test
