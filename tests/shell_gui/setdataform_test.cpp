// The database filter window offscreen on a temporary program root: the trees built from
// the caption tables, marks after a filter is shown, a right click writing the settings.
#include "shell/forms/setdataform.h"

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>

#include "market_data/SourceProvider.h"
#include "market_data/_consts.h"
#include "market_data/setdataevents.h"
#include "market_data/sourceevents.h"
#include "platform/help.h"
#include "shell/forms/CustomCaption.h"
#include "tests/market_data/setdata_fixture.h"
#include <QLabel>

namespace quorin {
namespace {

class SetDataFormTest : public test::SetDataFixture {
 protected:
  void SetUp() override {
    SetDataFixture::SetUp();
    savedIndexLists_ = IndexLists;
    savedSectors_ = SectorNames;
    savedIndustries_ = IndustryNames;
    savedCounts_ = SectorIndustryCounts;
    savedReady_ = ProgramReady.load();
    ProgramReady = true;
    IndexLists = {"Dow", "S&P 500"};
    SectorNames = {"Tech", "Energy"};
    IndustryNames = {"Chips", "Software", "Oil"};
    SectorIndustryCounts = {2, 1};
    SetSymbols({"A0", "A1", "A2"});
    db_->Industry[0] = 0;
    db_->Industry[1] = 1;
    db_->Industry[2] = 2;
    AddChildSource(DatabaseManagementRoot(), "Basic Filter Configurations", false);
    f_ = AddChildSource(FiltersRoot(), "Mine", false);
    for (const char* c : {"Included Sectors, Industries & Indices", "Filter Settings", "Filtered Database"})
      AddChildSource(f_, c, false);
    OnFilterChanged.Bind(this, [](const TSourceAddress& f) { WriteFilter(f); });
    Tsetdata::ShowMessage = [this](const std::string& text, const std::string& title) {
      messages_.push_back(title + ": " + text);
    };
  }
  void TearDown() override {
    Tsetdata::ShowMessage = nullptr;
    ProgramReady = savedReady_;
    SectorIndustryCounts = savedCounts_;
    IndustryNames = savedIndustries_;
    SectorNames = savedSectors_;
    IndexLists = savedIndexLists_;
    SetDataFixture::TearDown();
  }
  TSourceAddress f_;
  std::vector<std::string> messages_;

 private:
  TStringList savedIndexLists_, savedSectors_, savedIndustries_;
  std::vector<std::uint16_t> savedCounts_;
  bool savedReady_ = false;
};

TEST_F(SetDataFormTest, ShowsTheFilterAndARightClickIncludesASector) {
  auto form = std::make_unique<Tsetdata>();
  EXPECT_EQ(StatusText.Get(), "Creating Data Management Interface");
  EXPECT_EQ(messages_, std::vector<std::string>{"File not found: Please reinstall Quorin"});
  EXPECT_EQ(form->width(), 332);
  struct {
    QTreeWidget *mktselection, *iselection;
    QLabel *Label2, *helplabel;
  } w{form->findChild<QTreeWidget*>("mktselection"), form->findChild<QTreeWidget*>("iselection"),
      form->findChild<QLabel*>("Label2"), form->findChild<QLabel*>("helplabel")};
  auto* ui = &w;
  ASSERT_NE(ui->helplabel, nullptr);
  ASSERT_EQ(ui->mktselection->topLevelItemCount(), 2);
  ASSERT_EQ(ui->iselection->topLevelItemCount(), 2);
  EXPECT_EQ(ui->iselection->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(ui->iselection->topLevelItem(1)->child(0)->text(0), "Oil");
  EXPECT_FALSE(ui->iselection->isEnabled());

  form->InstallHooks();
  SetDataHooks.FilterWindowShow(f_, false);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(ui->iselection->isEnabled());
  EXPECT_EQ(form->FormCaption()->captionLabel()->text(), "Mine");
  EXPECT_EQ(ui->Label2->text(), "3 Stocks selected");  // every stock, the last one too

  QTreeWidgetItem* chips = ui->iselection->topLevelItem(0)->child(0);
  form->Hover(ui->iselection, chips);
  EXPECT_EQ(ui->helplabel->text(), "Rightclick an Industry or Sector to Include it");
  EXPECT_EQ(form->Logic().HoverSource.Depth, 2);
  form->RightClick(ui->iselection);
  EXPECT_EQ(Tsetdata::Mark(chips), fmIncluded);
  EXPECT_EQ(Tsetdata::Mark(ui->iselection->topLevelItem(0)), fmPartly);
  EXPECT_EQ(ui->Label2->text(), "1 Stocks selected");
  auto stored = std::make_unique<TFilterSelection>();
  LoadFilterSelection(*stored, SourceFileName(FilterSettingsNode(f_), false));
  EXPECT_EQ(static_cast<int>(stored->Industries.Count), 1);
  EXPECT_EQ(static_cast<int>(stored->StockCount), 1);

  // A double click opens an industry as a table, never a sector.
  std::vector<TSourceAddress> shown;
  OnShowSource.Bind(this, [&](const TSourceAddress& a, std::uint8_t mode, std::uint8_t, const TStockDataRef&) {
    if (mode == smTable) shown.push_back(a);
  });
  form->DoubleClick();
  form->Hover(ui->iselection, ui->iselection->topLevelItem(1));
  form->DoubleClick();
  OnShowSource.Unbind();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Scope, ssBuiltIn);
  EXPECT_EQ(shown[0].Depth, 2);
  EXPECT_EQ(shown[0].Path[2], 0);
  form->Hover(ui->iselection, chips);

  // Moving off the items clears the selection: a right click there changes nothing.
  form->Hover(ui->iselection, nullptr);
  form->RightClick(ui->iselection);
  EXPECT_EQ(Tsetdata::Mark(chips), fmIncluded);

  SetDataHooks.FilterWindowHide();
  EXPECT_FALSE(form->isVisible());
  form.reset();
  EXPECT_FALSE(SetDataHooks.FilterWindowShow);
}

// What the window does besides the trees' right clicks: a left click on a mark goes through
// the filter like a right click (the marks show only what the filter holds), the date label
// opens the Preferences, activation sets the current source, the setdatabar offers the update
// and runs it on the shown filter.
TEST_F(SetDataFormTest, MarksClicksActivationDragAndQuickActions) {
  int preferences = 0;
  std::vector<int> actions;
  SetHelpOpener([](const THelpTarget&) {});
  auto form = std::make_unique<Tsetdata>();
  form->InstallHooks();
  FilterWindowHooks.ShowPreferences = [&] { ++preferences; };
  FilterWindowHooks.RunQuickAction = [&](int a) { actions.push_back(a); };
  SetDataHooks.FilterWindowShow(f_, false);
  auto* iselection = form->findChild<QTreeWidget*>("iselection");
  auto* label2 = form->findChild<QLabel*>("Label2");
  QTreeWidgetItem* oil = iselection->topLevelItem(1);
  iselection->expandAll();
  QApplication::processEvents();

  // A left click on the mark of "Energy" (its one industry, Oil) includes it in the filter.
  const QRect row = iselection->visualItemRect(oil);
  const QPoint mark(row.left() + 4, row.center().y());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(mark), QPointF(iselection->viewport()->mapToGlobal(mark)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(iselection->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(mark), QPointF(iselection->viewport()->mapToGlobal(mark)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(iselection->viewport(), &release);
  EXPECT_EQ(Tsetdata::Mark(oil), fmIncluded);
  auto stored = std::make_unique<TFilterSelection>();
  LoadFilterSelection(*stored, SourceFileName(FilterSettingsNode(f_), false));
  ASSERT_EQ(static_cast<int>(stored->Industries.Count), 1);
  const int first = stored->Industries.Items[0];  // packed record: read by value
  EXPECT_EQ(first, 2);
  EXPECT_EQ(label2->text(), "1 Stocks selected");
  EXPECT_FALSE(oil->flags() & Qt::ItemIsUserCheckable);  // the tree never flips a mark itself

  form->lupdClick();
  EXPECT_EQ(preferences, 1);

  ActiveFilter = f_;
  SharedSources.CurrentSource = ClearedSource();
  form->FormActivate();
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, f_));
  form->FormDeactivate();
  EXPECT_FALSE(form->findChild<QToolButton*>("Tablebar")->isVisible());

  // setdatabar: update offered while idle, the halt while an update runs (no operator: idle).
  form->OnUpdateMenuEvent2();
  EXPECT_FALSE(form->SetDataBarItem(0)->isHidden());
  EXPECT_TRUE(form->SetDataBarItem(1)->isHidden());
  EXPECT_EQ(form->SetDataBarItem(0)->text(), "&Update stock Data");
  EXPECT_EQ(form->SetDataBarItem(1)->text(), "Ha&lt Database Update");
  SharedSources.CurrentSource = ClearedSource();
  form->SetDataBarItem(0)->click();
  EXPECT_EQ(actions, std::vector<int>{8});
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, f_));

  SetHelpOpener(nullptr);
  FilterWindowHooks.ShowPreferences = nullptr;
  FilterWindowHooks.RunQuickAction = nullptr;
}

// The formula criterion goes through the formula engine over the database fields.
TEST_F(SetDataFormTest, AFormulaFilterSelectsWhatTheFormulaSays) {
  InitIndicatorNames();
  InitColumnTitles();
  InitConditionPhrases();
  const float closes[] = {25, 31, 40};
  for (int s = 0; s < 3; ++s) {
    TPriceBar b{};
    b.Open = b.High = b.Low = b.Close = closes[s];
    b.Date = 45100;
    b.Volume = 1000;
    b.Valid = 1;
    db_->LastBar[s] = b;
  }
  InstallFilterFormula();
  struct Case {
    const char* formula;
    std::vector<int> result;
  };
  for (const Case& c : std::vector<Case>{{"LastClose > 30", {1, 2}}, {"LastClose < 30", {0}}, {"", {0, 1, 2}},
                                         {"nosuchname > 1", {}}}) {
    SCOPED_TRACE(c.formula);
    WriteTextFile(SourceFileName(FilterFormulaNode(f_), false), c.formula);
    ASSERT_TRUE(WriteFilter(f_));
    auto l = std::make_unique<TFixedWordList>();
    l->Init();
    l->LoadFromFile(SourceFileName(FilterResultNode(f_), false));
    std::vector<int> got;
    for (int i = 0; i < l->Count; ++i) got.push_back(l->Items[i]);
    EXPECT_EQ(got, c.result);
  }
}

// A press and a move past the drag distance on either tree drags the item under the mouse as
// a whole source (its stocks resolved by the target), with any button on the sector tree and
// any but the right one on the index tree.
TEST_F(SetDataFormTest, BothTreesDragTheListUnderTheMouse) {
  auto form = std::make_unique<Tsetdata>();
  form->InstallHooks();
  SetDataHooks.FilterWindowShow(f_, false);
  auto* mktselection = form->findChild<QTreeWidget*>("mktselection");
  auto* iselection = form->findChild<QTreeWidget*>("iselection");
  iselection->expandAll();
  QApplication::processEvents();
  struct Case {
    const char* what;
    QTreeWidget* tree;
    QTreeWidgetItem* item;
    Qt::MouseButton button;
    bool drags;
    std::uint8_t depth;
  };
  for (const Case& c : {Case{"an index list, left button", mktselection, mktselection->topLevelItem(1), Qt::LeftButton,
                             true, 0},
                        Case{"an index list, right button", mktselection, mktselection->topLevelItem(1),
                             Qt::RightButton, false, 0},
                        Case{"an industry, right button", iselection, iselection->topLevelItem(0)->child(1),
                             Qt::RightButton, true, 2}}) {
    SCOPED_TRACE(c.what);
    ClearSource(SharedSources.DragSource);
    SharedSources.DragList.Origin = 0;
    QWidget* viewport = c.tree->viewport();
    const QRect row = c.tree->visualItemRect(c.item);
    const QPoint at(row.center().x() + 20, row.center().y());
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), c.button, buttons, Qt::NoModifier);
      QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseMove, at, Qt::NoButton);  // the hover names the source
    send(QEvent::MouseButtonPress, at, c.button);
    send(QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 5, 0), c.button);
    send(QEvent::MouseButtonRelease, at + QPoint(QApplication::startDragDistance() + 5, 0), Qt::NoButton);
    EXPECT_EQ(SharedSources.DragList.Origin == -1, c.drags);
    if (c.drags) {
      EXPECT_EQ(SharedSources.DragSource.Scope, ssBuiltIn);
      EXPECT_EQ(SharedSources.DragSource.Depth, c.depth);
    }
  }
}

}  // namespace
}  // namespace quorin
