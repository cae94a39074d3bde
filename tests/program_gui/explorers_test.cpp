// The source windows in the running program: the real assembly on a copy of the shipped program
// root, offscreen, driven through the main window's menu and the windows' own controls. The
// journeys: the explorer of every root, a stock dragged from the main table into a custom list
// that the tables then show, cut, paste and delete through the explorer, the save-as dialog from
// a table's caption, a column setup chosen, saved, made default and deleted, a table's print
// preview, and a download's progress in the status window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <functional>

#include "market_data/SourceProvider.h"
#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/sourcekinds.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "shell/columnsetups.h"
#include "shell/explorerlogic.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_master.h"
#include "shell/forms/_stateform.h"
#include "shell/forms/assembly.h"
#include "shell/forms/explorerwiring.h"
#include "shell/forms/qtplatform.h"
#include "shell/forms/savedialog.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/forms/sourcemenu.h"
#include "shell/quickactions.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

TSourceAddress UserRoot(int root) {
  TSourceAddress a = ClearedSource();
  a.Scope = ssUser;
  a.Path[0] = static_cast<std::uint8_t>(root);
  return a;
}

class ExplorerProgramTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    RunApplicationLoopOnce();
    DrainPostedEvents();
    PrepareRoot();
    InstallEnvironment();
    StartProgram();
  }
  void TearDown() override {
    if (started_) Disassemble();
    DrainPostedEvents();
    ResetEnvironment();
  }
  static void DrainPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  QAction* Action(const char* name) { return ProgramWindows.Master->Actions.at(name); }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, m);
    QApplication::sendEvent(w, &press);
    Pump();
  }
  // Runs the menu item of a source's popup whose action has this name; false when it is not there.
  static bool RunPopupItem(const TSourceAddress& address, const char* name) {
    QMenu menu;
    FillSourcePopupMenu(&menu, address, true);
    for (QAction* a : menu.actions())
      if (a->objectName() == QLatin1String(name)) {
        a->trigger();
        Pump();
        return true;
      }
    return false;
  }
  static std::vector<int> Rows(Tactive_grid* w) {
    std::vector<int> r;
    for (int i = 0; i < w->DataRowCount(); ++i) r.push_back(w->RowStock(i));
    return r;
  }
  // A portfolio with one stock list, made through the explorer's "New" items.
  TSourceAddress NewCustomList() {
    const TSourceAddress portfolios = UserRoot(0);
    const int before = SourceChildCount(portfolios);
    EXPECT_TRUE(RunPopupItem(portfolios, ""));  // the "New" item has no action name
    EXPECT_EQ(SourceChildCount(portfolios), before + 1);
    const TSourceAddress portfolio = ChildSource(portfolios, before);
    EXPECT_TRUE(RunPopupItem(portfolio, ""));
    EXPECT_EQ(SourceChildCount(portfolio), 1);
    return ChildSource(portfolio, 0);
  }

};

TEST_F(ExplorerProgramTest, TheExplorerOfEveryRootOpensFromTheMenuWithItsTree) {
  const std::vector<std::pair<const char*, int>> menu = {{"Action9", 0}, {"Action2", 1}, {"Action11", 2},
                                                         {"Action3", 3}, {"Action12", 6}, {"Action18", 8}};
  for (const auto& [action, root] : menu) {
    SCOPED_TRACE(action);
    TSource* e = ExplorerWindow(root);
    ASSERT_NE(e, nullptr) << "root " << root << " has its explorer";
    Action(action)->trigger();
    Pump();
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->FormCaption->Caption().empty());
    EXPECT_EQ(e->Tree()->topLevelItemCount(), static_cast<int>(BuildExplorerRows(root).size()))
        << "the root's nodes are shown";
    Action(action)->trigger();
    Pump();
    EXPECT_FALSE(e->isVisible());
  }
  for (int root : {4, 5, 7}) EXPECT_EQ(ExplorerWindow(root), nullptr) << root;
  EXPECT_EQ(SharedQuickActions(), QuickActions()) << "one quick-action object behind every menu";
}

// A stock of the main table dragged onto a custom list in the explorer: the list's file, the
// explorer's list and the table showing it follow; cut, paste and delete through the explorer.
TEST_F(ExplorerProgramTest, DragAStockIntoACustomListThenCutPasteAndDelete) {
  const TSourceAddress list = NewCustomList();
  TSource* e = ExplorerWindow(0);
  Action("Action9")->trigger();
  Pump();
  ASSERT_TRUE(e->isVisible());
  e->SetMode(true);
  e->Tree()->expandAll();
  QTreeWidgetItem* row = e->FindNode(list, false);
  ASSERT_NE(row, nullptr);
  e->Tree()->setCurrentItem(row);
  Pump();
  EXPECT_EQ(e->List()->count(), 0);

  Tactive_grid* main = MainTableWindow;
  ASSERT_NE(main, nullptr);
  ASSERT_GE(main->DataRowCount(), 2);
  const int stock = main->RowStock(1);
  ASSERT_GE(stock, 0);
  main->findChild<QTableWidget*>("grid")->selectRow(1);
  ASSERT_FALSE(main->PrepareDrag().isEmpty());
  e->Tree()->scrollToItem(row);
  ASSERT_TRUE(e->DropAt(e->Tree()->viewport(), e->Tree()->visualItemRect(row).center()));
  Pump();
  auto file = std::make_unique<TFixedWordList>();
  ASSERT_TRUE(file->LoadFromFile(SourceFileName(list, false)));
  ASSERT_EQ(file->Count, 1);
  EXPECT_EQ(file->Items[0], stock);
  EXPECT_EQ(e->List()->count(), 1) << "the explorer's list follows";

  // "View Table" shows the list in the main table; a second drop reaches it there as well.
  ASSERT_TRUE(RunPopupItem(list, "ActVisGrid"));
  ASSERT_TRUE(SameSource(main->List()->Source, list));
  EXPECT_EQ(Rows(main), std::vector<int>{stock});
  SharedSources.DragSource = ClearedSource();
  SharedSources.DragSource.Scope = ssDatabase;
  SharedSources.DragList.Init();
  SharedSources.DragList.Add(static_cast<std::uint16_t>(stock + 1));
  SharedSources.DragList.Origin = -2;
  ASSERT_TRUE(e->DropAt(e->Tree()->viewport(), e->Tree()->visualItemRect(row).center()));
  Pump();
  EXPECT_EQ(Rows(main), (std::vector<int>{stock, stock + 1})) << "the table showing the list follows";
  EXPECT_EQ(e->List()->count(), 2);

  // Cut the list out of its portfolio and paste it into a new one.
  const TSourceAddress portfolio = ParentSource(list);
  e->Tree()->setCurrentItem(e->FindNode(list, false));
  Key(e->Tree(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(SourceChildCount(portfolio), 0);
  EXPECT_EQ(e->FindNode(list, false), nullptr);
  ASSERT_TRUE(RunPopupItem(UserRoot(0), ""));
  const TSourceAddress other = ChildSource(UserRoot(0), SourceChildCount(UserRoot(0)) - 1);
  e->Tree()->setCurrentItem(e->FindNode(other, false));
  Key(e->Tree(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(SourceChildCount(other), 1);
  const TSourceAddress pasted = ChildSource(other, 0);
  ASSERT_TRUE(file->LoadFromFile(SourceFileName(pasted, false)));
  EXPECT_EQ(file->Count, 2) << "the pasted list keeps its stocks";
  EXPECT_NE(e->FindNode(pasted, false), nullptr);
  // Delete it through its popup.
  ASSERT_TRUE(RunPopupItem(pasted, "ActListDel"));
  EXPECT_EQ(SourceChildCount(other), 0);
  EXPECT_EQ(e->FindNode(pasted, false), nullptr);
}

// The table caption's save button: "Save as..." under a portfolio; the table shows the new list.
TEST_F(ExplorerProgramTest, SaveTheMainTablesListWithTheSaveAsDialog) {
  Tactive_grid* main = MainTableWindow;
  ASSERT_NE(main, nullptr);
  const int rows = main->DataRowCount();
  ASSERT_TRUE(RunPopupItem(UserRoot(0), ""));
  const TSourceAddress portfolio = ChildSource(UserRoot(0), SourceChildCount(UserRoot(0)) - 1);
  bool shown = false;
  QTimer::singleShot(0, [&] {
    Tsavedialog* d = SaveAsDialog();
    if (d == nullptr) return;
    shown = d->isVisible();
    d->SelectNode(portfolio);
    d->SetName("Kept");
    auto* save = d->findChild<QPushButton*>("save");
    if (save != nullptr && save->isEnabled()) save->click();
    else d->reject();  // the modal dialog never stays open
  });
  main->formcaption->button("Save")->click();
  Pump();
  EXPECT_TRUE(shown) << "the dialog came up";
  ASSERT_EQ(SourceChildCount(portfolio), 1);
  const TSourceAddress kept = ChildSource(portfolio, 0);
  EXPECT_EQ(SourceCaption(kept), "Kept");
  EXPECT_TRUE(SameSource(main->List()->Source, kept));
  EXPECT_EQ(main->DataRowCount(), rows);
  EXPECT_NE(main->formcaption->Caption().find("Kept"), std::string::npos);
}

// The main table's tool panel (reached through its caption bar while docked): a setup saved under
// a new name, chosen, made default and deleted; the columns follow; a print preview opens.
TEST_F(ExplorerProgramTest, ColumnSetupsAndPrintPreviewOfTheMainTable) {
  Tactive_grid* main = MainTableWindow;
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(main->formcaption->isVisible()) << "docked, the table keeps its caption bar";
  QToolButton* panelButton = main->formcaption->button("Remove");
  ASSERT_TRUE(panelButton->isVisible());
  panelButton->click();
  QWidget* panel = main->findChild<QWidget*>("toolpanel");
  ASSERT_TRUE(panel->isVisible());
  auto* box = main->findChild<QComboBox*>("configbox");
  auto* grid = main->findChild<QTableWidget*>("grid");
  const int columns = grid->columnCount();
  // A wider setup, saved under a new name with Enter.
  ASSERT_TRUE(AppendColumnKind(main->Setup, 1));
  main->Refresh();
  box->setEditText("Names");
  Key(box->lineEdit(), Qt::Key_N);
  Key(box->lineEdit(), Qt::Key_Return);
  const TStringList lines = LoadLines(Paths.ColumnsConfig);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(ColumnSetupName(lines.back()), "Names");
  EXPECT_EQ(grid->columnCount(), columns + 1);
  main->findChild<QToolButton*>("defaultsetup")->click();
  EXPECT_EQ(GridDefaultSetup, static_cast<int>(lines.size()) - 1);
  // Choosing the first setup brings its columns back; deleting "Names" leaves the first.
  main->configboxChange(0);
  EXPECT_EQ(grid->columnCount(), columns);
  main->configboxChange(static_cast<int>(lines.size()) - 1);
  main->findChild<QToolButton*>("deletesetup")->click();
  EXPECT_EQ(LoadLines(Paths.ColumnsConfig).size(), lines.size() - 1);
  // Print preview.
  main->findChild<QToolButton*>("printbutton")->click();
  Pump();
  auto* preview = main->findChild<QPrintPreviewDialog*>("printpreview");
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  preview->close();
  Pump();
}

// A download's progress lines reach the status window through the main window's director.
TEST_F(ExplorerProgramTest, TheStatusWindowShowsADownloadsProgress) {
  Action("Action16")->trigger();
  Pump();
  Tstatusform* status = StatusForm();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  auto* lines = status->findChild<QListWidget*>("statuslist");
  ASSERT_NE(lines, nullptr);
  for (const char* step : {"Downloading 1 of 2", "Downloading 2 of 2", "Clear"}) {
    StatusWindowText.Set(step);
    Tick(100);  // the director's tick
  }
  ASSERT_EQ(lines->count(), 2);
  EXPECT_EQ(lines->item(0)->text().toStdString(), "Downloading 2 of 2");
  EXPECT_EQ(lines->item(1)->text().toStdString(), "Completed");
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// Explorers left open are opened again at their places when the program starts once more.
TEST_F(ExplorerProgramTest, OpenExplorersComeBackAtTheirPlacesAfterARestart) {
  const std::vector<std::pair<const char*, int>> opened = {{"Action9", 0}, {"Action3", 3}};
  std::vector<QPoint> places;
  for (const auto& [action, root] : opened) {
    Action(action)->trigger();
    Pump();
    TSource* e = ExplorerWindow(root);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->isVisible());
    e->move(240 + 40 * root, 200 + 30 * root);
    places.push_back(e->pos());
  }
  ASSERT_FALSE(ExplorerWindow(2)->isVisible());
  Action("Action6")->trigger();  // Exit
  for (int i = 0; i < 50 && !ShutdownDone(); ++i) Tick(100);
  ASSERT_TRUE(ShutdownDone()) << "the program ended through Exit";
  DisassembleProgram();
  DrainPostedEvents();
  SettingsIni.reset();
  ResetSettingsGlobals();

  SetProgramRoot(root_.Path());
  SetScheduler(&scheduler_);
  SetDialogs(&dialogs_);
  const TStartupResult r = AssembleProgram({});
  ASSERT_TRUE(r.Ok) << r.Error;
  Tick(500);  // the half-second restore
  for (std::size_t i = 0; i < opened.size(); ++i) {
    SCOPED_TRACE(opened[i].first);
    TSource* e = ExplorerWindow(opened[i].second);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible()) << "the explorer is open again";
    EXPECT_EQ(e->pos(), places[i]) << "at its place";
  }
  EXPECT_FALSE(ExplorerWindow(2)->isVisible()) << "a closed explorer stays closed";
}

}  // namespace
}  // namespace quorin
