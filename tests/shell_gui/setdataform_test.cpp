// The database filter window offscreen on a temporary program root: the trees built from
// the caption tables, marks after a filter is shown, a right click writing the settings.
#include "shell/forms/setdataform.h"

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <memory>

#include "market_data/sourceevents.h"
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
  EXPECT_EQ(ui->Label2->text(), "2 Stocks selected");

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

}  // namespace
}  // namespace quorin
