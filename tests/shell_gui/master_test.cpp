/*
 * Runs the main menu window and the main table together, on a small database and on a scheduler
 * that moves only when a test advances it. A test builds its own Tmaster, opens the main table
 * through the show-source handler, or does both, then acts through the same actions and methods
 * that the interface uses. Paths, hooks, the status text and the open windows are shared by the
 * whole process, so the fixture prepares them before each test and puts back or clears what it
 * changed afterwards.
 */
#include "shell/forms/_master.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "market_data/paths.h"
#include "market_data/sourceevents.h"
#include "shell/_active_grid_logic.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/_active_grid.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin::test {
namespace {

class MasterWindowTest : public SmallDatabaseTest {
 protected:
  void SetUp() override {
    SmallDatabaseTest::SetUp();
    oldPaths_ = Paths;
    // The whole of Paths is saved above, though just this field changes. It is redirected before a
    // table can open, so the tables here work with a columns file in the temporary directory.
    Paths.ColumnsConfig = dir_.File("columns.cfg");
    CreateSymbolLists();
    ShowSourceHooks = {};
    InstallTableHooks();
  }
  void TearDown() override {
    // Windows close first, while the symbol lists and the redirected Paths they were opened with
    // still exist.
    CloseTableWindows();
    ShowSourceHooks = {};
    LastShownWindow = nullptr;
    FreeSymbolLists();
    Paths = oldPaths_;
    SmallDatabaseTest::TearDown();
  }
  // The main table on the whole database, as start-up opens it.
  Tactive_grid* OpenMainTable() {
    // A cleared address with only the scope set names the whole database. The handler's window is
    // read back from MainTableWindow, so callers check for null before using it.
    TSourceAddress database = ClearedSource();
    database.Scope = ssDatabase;
    ShowSourceHandler(database, smTable, 1, ClearedStockDataRef());
    return MainTableWindow;
  }

  TempDir dir_;
  TPaths oldPaths_;
  // Declared before scoped_, which takes it by reference: members are destroyed in reverse order,
  // so the scheduler outlives its registration.
  TManualScheduler scheduler_;
  TScopedScheduler scoped_{scheduler_};
};

TEST_F(MasterWindowTest, OpensOffscreenAndShowsTheStatusTextInTheMainTable) {
  Tmaster master;
  master.show();
  Tactive_grid* table = OpenMainTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Slot, 50) << "the first table window takes slot 50";
  master.DockTable(table);
  master.StartTimers();
  // The director shows nothing before the program is ready, then the text of the moment.
  ProgramReady = false;
  StatusText.Set("Initializing Events");
  scheduler_.Advance(100);
  EXPECT_EQ(table->StatusBarText(), "");
  ProgramReady = true;
  StatusText.Set("Program Ready");
  scheduler_.Advance(100);
  ProgramReady = false;
  EXPECT_EQ(table->StatusBarText(), "Program Ready");
  EXPECT_TRUE(master.isVisible());
  // No new text is set here, so the bar has to become empty by the passing of time alone.
  scheduler_.Advance(8000);
  EXPECT_EQ(table->StatusBarText(), "");
  // master is destroyed at the end of this body, before the fixture's scheduler_, so its timers
  // are stopped while it still exists.
  master.StopTimers();
}

TEST_F(MasterWindowTest, MainTableShowsTheDatabaseColumns) {
  Tactive_grid* table = OpenMainTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->DataRowCount(), 3);
  EXPECT_EQ(table->CellText(0, table->SymbolColumn), "INTC");
  EXPECT_EQ(table->CellText(2, table->SymbolColumn), "NODATA");
  EXPECT_EQ(table->formcaption->CaptionAdd(), " (3 Stocks)");
  // A descending sort by the symbol column, then the list follows the grid.
  table->gridHeaderClick(table->SymbolColumn);
  table->gridHeaderClick(table->SymbolColumn);
  EXPECT_EQ(table->CellText(0, table->SymbolColumn), "NODATA");
  // The list holds stock numbers, not rows: NODATA is number 2, so that number comes first once
  // its row is on top.
  EXPECT_EQ(table->List()->Stocks().GetItem(0), 2);
}

TEST_F(MasterWindowTest, SymbolBoxNotInDatabaseAndFoundStock) {
  Tmaster master;
  int raised = 0;
  TStockDataRef ref;
  OnShowSource.Bind(this, [&](const TSourceAddress&, std::uint8_t mode, std::uint8_t, const TStockDataRef& r) {
    EXPECT_EQ(mode, smChart);
    ref = r;
    ++raised;
  });
  master.smb->setText(QStringLiteral("nope"));
  master.smbKeyPress();
  // The box turns the text to capitals even when the symbol is not found.
  EXPECT_EQ(master.smb->text(), QStringLiteral("NOPE"));
  EXPECT_EQ(StatusText.Get(), "Not in Database");
  EXPECT_EQ(raised, 0);
  master.smb->setText(QStringLiteral("intc"));
  master.smbKeyPress();
  EXPECT_EQ(master.smb->text(), QStringLiteral("INTC"));
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(ref.Stock, 0);
}

TEST_F(MasterWindowTest, DrawingToolTwiceLeavesNoneChecked) {
  Tmaster master;
  master.Actions["dka1"]->trigger();
  EXPECT_EQ(master.DrawingKind, 1);
  EXPECT_TRUE(master.Actions["dka1"]->isChecked());
  master.Actions["dka1"]->trigger();
  // Triggering the checked tool again releases it, and -1 stands for no tool.
  EXPECT_EQ(master.DrawingKind, -1);
  for (const char* n : {"dka1", "dka2", "dka3", "dka4", "dka5", "dka6", "dka7"}) EXPECT_FALSE(master.Actions[n]->isChecked());
}

TEST_F(MasterWindowTest, ToolsFileWithWrongLineCountChangesNothing) {
  Tmaster master;
  master.setGeometry(30, 40, 500, 200);
  std::string path = dir_.File("tools");
  master.SaveEnvironment(path);
  ASSERT_EQ(LoadLines(path).size(), 7u);
  // Moved away from the saved 30, 40, so that a restore can be told from no restore.
  master.setGeometry(60, 70, 500, 200);
  TStringList six = LoadLines(path);
  six.pop_back();
  SaveLines(dir_.File("six"), six);
  // Six lines instead of seven still give true while x stays 60: the result does not tell whether
  // anything was restored.
  EXPECT_TRUE(master.RestoreEnvironment(dir_.File("six")));
  EXPECT_EQ(master.x(), 60);
  EXPECT_TRUE(master.RestoreEnvironment(path));
  EXPECT_EQ(master.x(), 30);
  EXPECT_EQ(master.y(), 40);
}

TEST_F(MasterWindowTest, CtrlEBelongsToTheAlertsAction) {
  Tmaster master;
  EXPECT_EQ(master.Actions["Action3"]->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
  EXPECT_TRUE(master.Actions["Action6"]->shortcut().isEmpty());
}

}  // namespace
}  // namespace quorin::test
