// The table window through its own controls: the faults seen in use, column setups, the
// clipboard keys, drops, the popup, the caption bar, the print preview and docking.
#include "shell/forms/_active_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/_conditionals.h"
#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/columnsbox.h"
#include "shell/forms/sourcemenu.h"
#include "shell/quickactions.h"
#include "shell/updateprovider.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin::test {
namespace {

class TRecordedDialogs : public TDialogs {
 public:
  bool InputBox(const std::string& caption, const std::string&, const std::string&, std::string& text) override {
    captions.push_back(caption);
    if (answers.empty()) return false;
    text = answers.front();
    answers.erase(answers.begin());
    return true;
  }
  int MessageBox(const std::string& text, const std::string&, int) override {
    messages.push_back(text);
    return mrOK;
  }
  std::vector<std::string> answers, captions, messages;
};

class TableWindowTest : public ExplorerTreeTest {
 protected:
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    InitColumnTitles();
    Paths.ColumnsConfig = root_.Path() + "columns.cfg";
    for (int i = 0; i < kStocks; ++i) db_->LastBar[i].Close = static_cast<float>(i);  // LastClose = stock number
    CreateSymbolLists();
    InstallSymbolListFormulaFilter();
    savedHooks_ = UpdateProviderHooks;
    UpdateProviderHooks.TableApplyChange = TableApplyChange;
    UpdateProviderHooks.ExplorerExists = [](int) { return false; };  // no explorer in these tests
    OnSourceContentsChanged.Bind(this, &Tupdprovider::SourceContentsChanged);
    SetSharedQuickActions(&actions_);
    SetDialogs(&dialogs);
    savedDefault_ = GridDefaultSetup;
    GridDefaultSetup = 0;
  }
  void TearDown() override {
    CloseTableWindows();
    SetDialogs(nullptr);
    SetSharedQuickActions(nullptr);
    UpdateProviderHooks = savedHooks_;
    GridDefaultSetup = savedDefault_;
    SymbolListFormulaFilter = nullptr;
    FreeSymbolLists();
    ExplorerTreeTest::TearDown();
  }
  // A table window on the source, with the column setup line given (empty: the default).
  Tactive_grid* Open(const TSourceAddress& source, const std::vector<int>& kinds = {0}) {
    TColumnSetup s;
    ClearColumnSetup(s);
    for (int k : kinds) AppendColumnKind(s, k);
    SaveLines(Paths.ColumnsConfig, {ColumnSetupToText(s, "Test")});
    const int list = OpenSymbolList(source, -1);
    EXPECT_GE(list, 0);
    const int slot = OpenTableWindow(list);
    EXPECT_GE(slot, 1);
    return slot >= 1 ? TableWindows[static_cast<std::size_t>(slot)] : nullptr;
  }
  static QTableWidget* Grid(Tactive_grid* w) { return w->findChild<QTableWidget*>("grid"); }
  static std::vector<int> Rows(Tactive_grid* w) {
    std::vector<int> r;
    for (int i = 0; i < w->DataRowCount(); ++i) r.push_back(w->RowStock(i));
    return r;
  }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers m) {
    QKeyEvent press(QEvent::KeyPress, key, m);
    QApplication::sendEvent(w, &press);
  }
  TSourceAddress Temp() const {
    TSourceAddress a = ClearedSource();
    a.Scope = ssTemp;
    return a;
  }
  TSourceAddress Database() const {
    TSourceAddress a = ClearedSource();
    a.Scope = ssDatabase;
    return a;
  }
  const TSourceAddress chips = User({0, 0, 0});  // [1, 2, 3]
  const TSourceAddress soft = User({0, 0, 1});   // [4, 5]
  TRecordedDialogs dialogs;
  TQuickActions actions_;

 private:
  TUpdateProviderHooks savedHooks_;
  std::uint16_t savedDefault_ = 0;
};

// What users met: a search filled five blank rows above its results; live columns read "0"
// without a quote; the filter box of a list without a source caption read "Filter "; the
// formula filter did nothing on the database table, left one blank row on a search list and
// said nothing about a broken formula.
TEST_F(TableWindowTest, FaultsSeenInUse) {
  Tactive_grid* search = Open(Temp(), {0, 18, 26, 29});
  ASSERT_NE(search, nullptr);
  tslist* l = search->List();
  l->Name = "Search results for CORP";
  l->ApplyChange(cfReplace | cfAdded, *MakeList({8, 9, 10, 11, 12}));
  EXPECT_EQ(Rows(search), (std::vector<int>{8, 9, 10, 11, 12})) << "no blank rows above the results";
  for (int c = 3; c <= 5; ++c) EXPECT_EQ(search->CellText(0, c), "") << "live column " << c << " without a quote";
  EXPECT_EQ(search->CellText(0, 2), "S8");

  QToolButton* filter = search->findChild<QToolButton*>("filterbutton");
  struct Case {
    const char* what;
    Tactive_grid* window;
    const char* formula;
    std::vector<int> rows;
    bool message;
  };
  Tactive_grid* database = Open(Database());
  ASSERT_NE(database, nullptr);
  int filterChanges = 0;
  OnTableFilterChanged.Bind(this, [&](const void*) { ++filterChanges; });
  std::vector<int> high;
  for (int i = 10; i < kStocks; ++i) high.push_back(i);
  const std::vector<Case> cases = {
      {"a search list", search, "LastClose > 9", {10, 11, 12}, false},
      {"the database table", database, "LastClose > 9", high, false},
      {"a broken formula", search, "nosuchname > 1", {8, 9, 10, 11, 12}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QToolButton* button = c.window->findChild<QToolButton*>("filterbutton");
    if (button->isChecked()) button->click();  // released: the whole list again
    dialogs.answers = {c.formula};
    dialogs.messages.clear();
    button->click();
    EXPECT_EQ(Rows(c.window), c.rows);
    EXPECT_EQ(button->isChecked(), !c.message);
    EXPECT_EQ(dialogs.messages.size(), c.message ? 1u : 0u);
    if (c.message && !dialogs.messages.empty()) {
      EXPECT_EQ(dialogs.messages[0], "Unknown Operation");
    }
  }
  EXPECT_GT(filterChanges, 0) << "OnTableFilterChanged follows every filter change";
  OnTableFilterChanged.Unbind();
  filter->setChecked(true);
  filter->click();  // released
  EXPECT_EQ(Rows(search), (std::vector<int>{8, 9, 10, 11, 12})) << "the search comes back whole";
  // A source without a caption of its own (the main table's filtered database): the box names
  // the list instead of reading "Filter ".
  Tactive_grid* unnamed = Open(Child(User({0, 0}), "", {1, 2}));
  ASSERT_NE(unnamed, nullptr);
  dialogs.captions.clear();
  unnamed->findChild<QToolButton*>("filterbutton")->click();
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_EQ(dialogs.captions[0], "Filter " + unnamed->List()->Name);
  EXPECT_NE(dialogs.captions[0], "Filter ");
}

TEST_F(TableWindowTest, TheLastRowStaysAboveTheBottomBar) {
  // Docked into a window smaller than the list: the bottom bar stays in sight and the grid
  // scrolls rather than run on beneath it.
  Tactive_grid* docked = Open(Database());
  ASSERT_NE(docked, nullptr);
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  docked->setParent(&host);
  docked->setWindowFlags(Qt::Widget);
  layout->addWidget(docked);
  host.resize(500, 250);
  host.show();
  QApplication::processEvents();
  QWidget* bar = docked->findChild<QWidget*>("bottompanel");
  EXPECT_LE(bar->mapTo(&host, QPoint(0, bar->height())).y(), host.height()) << "the bottom bar shows";
  QTableWidget* dgrid = Grid(docked);
  EXPECT_LE(dgrid->mapTo(&host, QPoint(0, dgrid->height())).y(), bar->mapTo(&host, QPoint()).y());
  docked->setParent(nullptr);

  Tactive_grid* w = Open(chips);
  ASSERT_NE(w, nullptr);
  QTableWidget* grid = Grid(w);
  QWidget* bottom = w->findChild<QWidget*>("bottompanel");
  const QRect last = grid->visualRect(grid->model()->index(grid->rowCount() - 1, 2));
  const int lastBottom = grid->viewport()->mapTo(w, last.bottomLeft()).y();
  EXPECT_LE(lastBottom, bottom->mapTo(w, QPoint()).y());
  EXPECT_LE(last.bottom(), grid->viewport()->height());
}

// Save, delete and make default go through the setup file's routines: a new name is appended,
// Enter on an existing name saves over it, names keep "&" and "$" out of the fields, the last
// setup stays, a damaged line shows the default setup and says so.
TEST_F(TableWindowTest, ColumnSetupsThroughTheToolPanel) {
  Tactive_grid* w = Open(chips, {0, 1});
  ASSERT_NE(w, nullptr);
  auto* box = w->findChild<QComboBox*>("configbox");
  auto typeAndEnter = [&](const char* name) {
    box->setEditText(QString::fromLatin1(name));
    Key(box->lineEdit(), Qt::Key_A, Qt::NoModifier);  // typing makes the tag -1
    Key(box->lineEdit(), Qt::Key_Return, Qt::NoModifier);
  };
  typeAndEnter("Wide & $");
  TStringList lines = LoadLines(Paths.ColumnsConfig);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ColumnSetupName(lines[1]), "Wide + S");
  EXPECT_EQ(box->property("tag").toInt(), 1);
  // The column box adds a column; the setup is saved only by Save.
  ASSERT_TRUE(AppendColumnKind(w->Setup, 4));
  w->findChild<QToolButton*>("savesetup")->click();
  lines = LoadLines(Paths.ColumnsConfig);
  TColumnSetup stored;
  TextToColumnSetup(stored, lines[1]);
  EXPECT_EQ(ColumnPosition(stored, 4), 2);
  EXPECT_EQ(w->CellText(0, 4), "1.00") << "the new column shows";
  w->findChild<QToolButton*>("defaultsetup")->click();
  EXPECT_EQ(GridDefaultSetup, 1);
  // A scheme change is saved.
  w->styleboxChange(2);
  TextToColumnSetup(stored, LoadLines(Paths.ColumnsConfig)[1]);
  EXPECT_EQ(stored.Scheme, 2);
  // Delete: the line goes; the last one stays.
  w->findChild<QToolButton*>("deletesetup")->click();
  EXPECT_EQ(LoadLines(Paths.ColumnsConfig).size(), 1u);
  w->findChild<QToolButton*>("deletesetup")->click();
  EXPECT_EQ(LoadLines(Paths.ColumnsConfig).size(), 1u);
  EXPECT_EQ(w->StatusBarText(), "Can't delete the last column setup");
  // A typed name names no stored line: delete does nothing with index -1.
  typeAndEnter("Another");
  box->setProperty("tag", -1);
  w->findChild<QToolButton*>("deletesetup")->click();
  EXPECT_EQ(LoadLines(Paths.ColumnsConfig).size(), 2u);
  // A damaged line: reported, the default setup shown, the window still there.
  SaveLines(Paths.ColumnsConfig, {"&Broken$&x$&0$&1$"});
  w->LoadSetupList(0);
  EXPECT_EQ(SetupKinds(w->Setup), std::vector<int>{0});
  EXPECT_NE(w->StatusBarText().find("damaged"), std::string::npos);
}

// "Add or Remove Columns" opens the column box on this window's setup; a tick there adds the
// column, an untick removes it (saved only by Save).
TEST_F(TableWindowTest, ColumnBoxAddsAndRemovesColumns) {
  Tcolumnsbox box;
  ColumnBox = &box;
  Tactive_grid* w = Open(chips, {0});
  ASSERT_NE(w, nullptr);
  w->ToggleColumnBox(QPoint(100, 100));
  ASSERT_TRUE(box.isVisible());
  auto* list = box.findChild<QListWidget*>("columnbox");
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->count(), 2);
  list->item(1)->setCheckState(Qt::Checked);  // "Name"
  EXPECT_EQ(SetupKinds(w->Setup), (std::vector<int>{0, 1}));
  EXPECT_EQ(w->CellText(0, 3), "");
  EXPECT_EQ(w->findChild<QTableWidget*>("grid")->columnCount(), 4);
  list->item(0)->setCheckState(Qt::Unchecked);  // "Symbol"
  EXPECT_EQ(SetupKinds(w->Setup), std::vector<int>{1});
  TColumnSetup stored;
  TextToColumnSetup(stored, LoadLines(Paths.ColumnsConfig)[0]);
  EXPECT_EQ(SetupKinds(stored), std::vector<int>{0}) << "the file changes only by Save";
  w->ToggleColumnBox(QPoint(100, 100));
  EXPECT_FALSE(box.isVisible());
  ColumnBox = nullptr;
}

TEST_F(TableWindowTest, ClipboardKeysDropsAndKeypadSteps) {
  Tactive_grid* a = Open(chips);
  Tactive_grid* b = Open(soft);
  ASSERT_TRUE(a && b);
  QTableWidget* grid = Grid(a);
  grid->selectRow(1);  // S2
  Key(grid, Qt::Key_C, Qt::ControlModifier);
  const int origin = SharedSources.SourceClipboard.Origin;
  EXPECT_EQ(origin, 1);
  EXPECT_EQ(Entries(SharedSources.SourceClipboard), std::vector<std::uint16_t>{2});
  Key(grid, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Rows(a), (std::vector<int>{1, 3}));
  Key(Grid(b), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Rows(b), (std::vector<int>{4, 5, 2}));
  Key(Grid(b), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Rows(b), (std::vector<int>{4, 5, 2})) << "a second paste adds nothing new";
  // A drop from another window adds the dragged stocks to the list and its file.
  SharedSources.DragSource = chips;
  SharedSources.DragList = *MakeList({7});
  SharedSources.DragList.Origin = -2;
  b->DropDragged();
  EXPECT_EQ(Rows(b), (std::vector<int>{4, 5, 2, 7}));
  EXPECT_EQ(ReadList(soft), (std::vector<std::uint16_t>{4, 5, 2, 7}));
  // Keypad 2 and 8 step through the list, wrapping.
  tslist* l = b->List();
  l->SetState(lsPosition, 0);
  for (auto [key, position] : {std::pair{Qt::Key_2, 1}, {Qt::Key_8, 0}, {Qt::Key_8, 3}}) {
    Key(Grid(b), key, Qt::KeypadModifier);
    EXPECT_EQ(l->Position(), position);
  }
}

TEST_F(TableWindowTest, PopupCaptionSaveRenameAndColumnMove) {
  Tactive_grid* w = Open(chips, {0, 1});
  ASSERT_NE(w, nullptr);
  w->PreparePopup(0);
  EXPECT_FALSE(w->GridPopup()->isEmpty());
  EXPECT_EQ(Entries(SharedSources.Selection), std::vector<std::uint16_t>{1});
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, chips));
  int saved = -1;
  OnSaveListAs.Bind(this, [&](int list) { saved = list; });
  w->formcaption->OnSaveClick(w->formcaption);
  EXPECT_EQ(saved, w->ListNumber);
  OnSaveListAs.Unbind();
  // A rename in the caption renames the source.
  ASSERT_TRUE(w->formcaption->RenameCaption());
  w->StartRename();
  w->formcaption->renameEdit()->setText("Semis");
  Key(w->formcaption->renameEdit(), Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(SourceCaption(chips), "Semis");
  // Moving a column moves its kind in the setup.
  w->gridColumnMoved(3, 3, 2);
  EXPECT_EQ(SetupKinds(w->Setup), (std::vector<int>{1, 0}));
  EXPECT_EQ(w->CellText(0, 3), "S1");
}

// The window's width follows its columns: their widths + 5 each, at least 600 pixels, at most
// the screen's width less 100.
TEST_F(TableWindowTest, WidthFitFollowsTheColumns) {
  Tactive_grid* w = Open(chips, {0, 1});
  ASSERT_NE(w, nullptr);
  QTableWidget* grid = Grid(w);
  const int screen = w->screen()->geometry().width();
  for (int width : {50, 400, 5000}) {
    grid->setColumnWidth(3, width);  // a width change fits the window
    int sum = 0;
    for (int c = 0; c < grid->columnCount(); ++c)
      if (!grid->isColumnHidden(c)) sum += grid->columnWidth(c) + 5;
    EXPECT_EQ(w->width(), std::max(600, std::min(sum, screen - 100))) << width;
  }
}

TEST_F(TableWindowTest, PrintPreviewAndDockedCaption) {
  Tactive_grid* w = Open(chips, {0, 1});
  ASSERT_NE(w, nullptr);
  QPdfWriter pdf(QString::fromStdString(root_.Path() + "table.pdf"));
  EXPECT_GE(w->RenderPages(&pdf), 1);
  QPrintPreviewDialog* preview = w->PrintPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  preview->close();
  QCoreApplication::processEvents();
  // The table takes the activation back, so the menu keys reach a window again.
  EXPECT_TRUE(w->isActiveWindow());
  // Docked: the caption bar stays, without moving, close and roll.
  QWidget host;
  w->setParent(&host);
  w->setWindowFlags(Qt::Widget);
  w->formcaption->hide();
  host.show();
  w->show();
  EXPECT_TRUE(w->formcaption->isVisible());
  EXPECT_FALSE(w->formcaption->MoveAble());
  EXPECT_FALSE(w->formcaption->button("Close")->isVisible());
  EXPECT_FALSE(w->formcaption->button("Roll")->isVisible());
  EXPECT_TRUE(w->formcaption->button("Remove")->isVisible()) << "the tool panel's button stays";
  w->setParent(nullptr);
}

}  // namespace
}  // namespace quorin::test
