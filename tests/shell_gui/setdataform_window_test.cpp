// How the database filter window itself looks: its place, caption bar, title, lists, colours,
// count label and help key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <fstream>
#include <filesystem>
#include <memory>

#include "market_data/SourceProvider.h"
#include "market_data/setdataevents.h"
#include "platform/help.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/setdataform.h"
#include "tests/market_data/setdata_fixture.h"

namespace quorin {
namespace {

// Gives each test one stock, a filter named "Mine" and caption tables with a single entry each,
// short enough that a test can put in longer ones and see the trees follow. The tables,
// ProgramReady and the message handler are process-wide, so TearDown restores or clears them.
class SetDataWindowTest : public test::SetDataFixture {
 protected:
  void SetUp() override {
    SetDataFixture::SetUp();
    // The order matters: TearDown takes the lists back by position, 0 for indices, 1 for sectors,
    // 2 for industries.
    saved_ = {IndexLists, SectorNames, IndustryNames};
    savedCounts_ = SectorIndustryCounts;
    savedReady_ = ProgramReady.load();
    ProgramReady = true;
    IndexLists = {"Dow"};
    SectorNames = {"Tech"};
    IndustryNames = {"Chips"};
    SectorIndustryCounts = {1};
    SetSymbols({"A0"});
    AddChildSource(DatabaseManagementRoot(), "Basic Filter Configurations", false);
    f_ = AddChildSource(FiltersRoot(), "Mine", false);
    for (const char* c : {"Included Sectors, Industries & Indices", "Filter Settings", "Filtered Database"})
      AddChildSource(f_, c, false);
    // Creating the window on this temporary root reports a missing file; the empty handler drops
    // that message.
    Tsetdata::ShowMessage = [](const std::string&, const std::string&) {};
  }
  void TearDown() override {
    // The help test's opener holds a reference to a local of its body, which is gone by now, so it
    // is dropped first.
    SetHelpOpener({});
    Tsetdata::ShowMessage = nullptr;
    ProgramReady = savedReady_;
    SectorIndustryCounts = savedCounts_;
    IndexLists = saved_[0];
    SectorNames = saved_[1];
    IndustryNames = saved_[2];
    SetDataFixture::TearDown();
  }
  TSourceAddress f_;

 private:
  std::vector<TStringList> saved_;
  std::vector<std::uint16_t> savedCounts_;
  bool savedReady_ = false;
};

TEST_F(SetDataWindowTest, CaptionTitleListsColoursCountAndHelp) {
  auto form = std::make_unique<Tsetdata>();
  // The caption tables arrive after the creation (as at start-up): showing fills the trees.
  IndexLists = {"Dow", "S&P 500", "Nasdaq 100"};
  SectorNames = {"Tech", "Energy"};
  IndustryNames = {"Chips", "Oil"};
  // One count per sector, taken in order from IndustryNames: 1 and 1 give Chips to Tech and Oil to
  // Energy. The counts must add up to the number of industries.
  SectorIndustryCounts = {1, 1};
  form->show();
  auto* indices = form->findChild<QTreeWidget*>("mktselection");
  auto* sectors = form->findChild<QTreeWidget*>("iselection");
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices->topLevelItemCount(), 3);
  EXPECT_EQ(sectors->topLevelItemCount(), 2);
  // Readable text on the silver of a window without a filter.
  EXPECT_TRUE(sectors->styleSheet().contains(QStringLiteral("color: black"))) << sectors->styleSheet().toStdString();

  // The caption bar is a child of the form, so this is in form coordinates: the top edge, the full
  // width, 19 high.
  EXPECT_EQ(form->FormCaption()->geometry(), QRect(0, 0, form->width(), 19));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Database Filter"));

  form->InstallHooks();
  // This call reaches the form only through the hook that InstallHooks has just set.
  SetDataHooks.FilterWindowShow(f_, false);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Mine"));
  auto* count = form->findChild<QLabel*>("Label2");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("1 Stocks selected"));
  // Wide enough that the count is not cut off, yet ending inside the form.
  EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
  EXPECT_LE(count->geometry().right(), form->width());

  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const std::filesystem::path html = std::filesystem::path(root.path().toStdString()) / "Bin" / "html";
  std::filesystem::create_directories(html);
  // The temporary stream closes at the end of this statement, so the page is on disk before the
  // help key looks for it.
  std::ofstream(html / "1filter.htm") << "<html></html>";
  SetHelpRoot(root.path().toStdString());
  std::vector<std::string> topics;
  SetHelpOpener([&](const THelpTarget& t) { topics.push_back(t.File); });
  QShortcut* help = form->findChild<QShortcut*>("HelpKey");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->key(), QKeySequence(Qt::Key_F1));
  // The signal is emitted directly, so the result does not depend on which window has the keyboard
  // focus.
  emit help->activated();
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_NE(topics[0].find("1filter.htm"), std::string::npos) << topics[0];
  SetHelpRoot("");
}

TEST_F(SetDataWindowTest, FirstPlaceLeavesTheMainMenuFreeAndAStoredPlaceWins) {
  QWidget master;
  // A plain widget under this object name, with a menu bar of its own, stands in for the main
  // window.
  master.setObjectName(QStringLiteral("Tmaster"));
  auto* menu = new QMenuBar(&master);
  menu->addMenu(QStringLiteral("&Application"));
  master.setGeometry(0, 0, 600, 80);
  menu->setGeometry(0, 0, 600, 22);
  master.show();
  // Mapped to screen coordinates, because the frameGeometry of a top-level window is in those too.
  const QRect menuRect(menu->mapToGlobal(QPoint(0, 0)), menu->size());

  auto first = std::make_unique<Tsetdata>();
  first->show();
  EXPECT_FALSE(first->frameGeometry().intersects(menuRect))
      << first->x() << "," << first->y() << " over the menu at " << menuRect.y();

  // A new form, since the first already has its place. Moving it before it is shown counts as a
  // stored place, which showing must keep.
  auto stored = std::make_unique<Tsetdata>();
  stored->move(250, 300);
  stored->show();
  EXPECT_EQ(stored->pos(), QPoint(250, 300));
}

}  // namespace
}  // namespace quorin
