// The database filter window's data on a temporary program root: marks from the settings,
// include and exclude written at once, the filter rewritten and activated, deletion and the
// store-again of a deleted filter.
#include "market_data/filterwindowlogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "market_data/SourceProvider.h"
#include "tests/market_data/setdata_fixture.h"

namespace quorin {
namespace {

// Each test gets a fresh window and two stored filters, a_ (active) and b_ (not active), over six
// stocks whose sectors and industries are set by hand. The lookup tables are globals, so SetUp
// saves them and TearDown puts them back; a global newly changed here needs the same pair.
class FilterWindowLogicTest : public test::SetDataFixture {
 protected:
  void SetUp() override {
    SetDataFixture::SetUp();
    savedIndexLists_ = IndexLists;
    savedSectors_ = SectorNames;
    savedIndustries_ = IndustryNames;
    savedCounts_ = SectorIndustryCounts;
    savedReady_ = ProgramReady.load();
    savedCurrent_ = SharedSources.CurrentSource;
    ProgramReady = true;
    IndexLists = {"Dow", "S&P 500", "Nasdaq 100"};
    // Sector 0: industries 0..2, sector 1: industry 3, sector 2: none, sector 3: 4..5.
    SectorNames = {"Tech", "Energy", "Empty", "Health"};
    IndustryNames = {"Chips", "Software", "Hardware", "Oil", "Drugs", "Devices"};
    // Industries are laid out sector by sector, so a sector's range starts at the sum of the
    // counts before it: 3, 1, 0, 2 gives starts 0, 3, 4, 4. The counts must add up to the six
    // names above.
    SectorIndustryCounts = {3, 1, 0, 2};
    SetSymbols({"A0", "A1", "A2", "A3", "A4", "A5"});
    // Two stocks, A2 and A3, share Oil and none is in Hardware. Tech with its three industries
    // therefore selects only two stocks, and so does Energy with its single one.
    db_->Industry[0] = 0;
    db_->Industry[1] = 1;
    db_->Industry[2] = 3;
    db_->Industry[3] = 3;
    db_->Industry[4] = 4;
    db_->Industry[5] = 5;
    const TSourceAddress root = DatabaseManagementRoot();
    AddChildSource(root, "Basic Filter Configurations", false);
    a_ = AddChildSource(FiltersRoot(), "All Stocks Filter", false);
    b_ = AddChildSource(FiltersRoot(), "Energy Only", false);
    for (const TSourceAddress& f : {a_, b_})
      for (const char* c : {"Included Sectors, Industries & Indices", "Filter Settings", "Filtered Database"})
        AddChildSource(f, c, false);
    // Records the change and rewrites the filter within the same call, so a test can check the
    // count text directly after a toggle. The length of changed_ tells how many rewrites were
    // asked for.
    OnFilterChanged.Bind(this, [this](const TSourceAddress& f) {
      changed_.push_back(f);
      WriteFilter(f);
    });
    OnActivateFilter.Bind(this, [](const TSourceAddress& f) { ActivateFilter(f); });
    ActiveFilter = a_;
  }
  void TearDown() override {
    // The window goes first: its destructor withdraws the hooks it installed, and it must not
    // outlive the tables and database it reads.
    window_.reset();
    SharedSources.CurrentSource = savedCurrent_;
    ProgramReady = savedReady_;
    SectorIndustryCounts = savedCounts_;
    IndustryNames = savedIndustries_;
    SectorNames = savedSectors_;
    IndexLists = savedIndexLists_;
    SetDataFixture::TearDown();
  }
  // Reads the settings back from the filter's own file, so a test can tell what was written from
  // what the window merely holds in memory.
  std::unique_ptr<TFilterSelection> Stored(const TSourceAddress& f) {
    auto s = std::make_unique<TFilterSelection>();
    LoadFilterSelection(*s, SourceFileName(FilterSettingsNode(f), false));
    return s;
  }
  // Keeps the stored order and stops at Count, so comparisons with it also check the order in
  // which items were added.
  static std::vector<int> Items(const TFixedWordList& l) {
    std::vector<int> out;
    for (int i = 0; i < l.Count; ++i) out.push_back(l.Items[i]);
    return out;
  }
  // Built together with the fixture object, before SetUp fills the tables; it shows no filter
  // until a test asks for one.
  std::unique_ptr<TFilterWindowLogic> window_ = std::make_unique<TFilterWindowLogic>();
  TSourceAddress a_, b_;
  std::vector<TSourceAddress> changed_;

 private:
  TStringList savedIndexLists_, savedSectors_, savedIndustries_;
  std::vector<std::uint16_t> savedCounts_;
  bool savedReady_ = false;
  TSourceAddress savedCurrent_;
};

TEST_F(FilterWindowLogicTest, ShowsAFilterThroughTheSetDataHook) {
  window_->InstallHooks();
  ASSERT_TRUE(SetDataHooks.FilterWindowSetFilter);
  SetDataHooks.FilterWindowSetFilter(FilterResultNode(b_));  // a child names its filter
  EXPECT_TRUE(SameSource(window_->ShownFilter, b_));
  EXPECT_TRUE(window_->Editable);
  EXPECT_EQ(window_->Caption, "Energy Only");
  EXPECT_EQ(window_->SecondCaption, " Configuration");
  EXPECT_TRUE(window_->AddVisible);
  // EnsureFilterFiles wrote the cleared settings and the result: every stock, the last
  // database entry included (there are no index symbols here).
  EXPECT_EQ(window_->CountText, "6 Stocks selected");
  // One mark per entry of IndexLists and, below, one per sector, the sector without industries
  // included.
  EXPECT_EQ(window_->IndexMarks, std::vector<std::uint8_t>(3, fmNone));
  EXPECT_EQ(window_->SectorMarks.size(), 4u);
  EXPECT_TRUE(FilterHooks.WindowShowsFilter(b_));
  EXPECT_FALSE(FilterHooks.WindowShowsFilter(a_));

  // a_ is the active filter, which adds the word to the caption and hides the add control that b_
  // had.
  window_->ShowFilterInWindow(a_);
  EXPECT_EQ(window_->SecondCaption, " (Active)  Configuration");
  EXPECT_FALSE(window_->AddVisible);
  window_.reset();
  EXPECT_FALSE(SetDataHooks.FilterWindowSetFilter);
  EXPECT_FALSE(FilterHooks.RefreshFilterStatus);
}

TEST_F(FilterWindowLogicTest, SectorAndIndustryTogglesWriteTheSettingsAndTheFilter) {
  window_->InstallHooks();
  window_->ShowFilterInWindow(b_);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> industries;
    std::vector<std::uint8_t> sectors;
    const char* count;
  };
  // The steps build on each other, so their order matters. Industry 1 is one of Tech's three,
  // hence partly included. Toggling Tech then appends the missing 0 and 2 behind it, giving 1, 0,
  // 2; toggling it once more removes all three. An empty list sets no restriction, which is why
  // the count returns to 6 and not to 0.
  const std::vector<Step> steps = {
      {"one industry of Tech", [&] { window_->ToggleIndustry(1); }, {1}, {fmPartly, 0, 0, 0}, "1 Stocks selected"},
      {"partly included Tech takes all", [&] { window_->ToggleSector(0); }, {1, 0, 2}, {fmIncluded, 0, 0, 0},
       "2 Stocks selected"},
      {"all included Tech drops all", [&] { window_->ToggleSector(0); }, {}, {0, 0, 0, 0}, "6 Stocks selected"},
      {"one-industry sector", [&] { window_->ToggleSector(1); }, {3}, {0, fmIncluded, 0, 0}, "2 Stocks selected"},
      {"its industry toggles the same", [&] { window_->ToggleIndustry(3); }, {}, {0, 0, 0, 0}, "6 Stocks selected"},
      {"empty sector changes nothing", [&] { window_->ToggleSector(2); }, {}, {0, 0, 0, 0}, "6 Stocks selected"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::size_t before = changed_.size();
    s.act();
    EXPECT_EQ(changed_.size(), before + 1);  // the filter is rewritten every time
    // File and window memory must agree after each step, since a toggle saves at once.
    EXPECT_EQ(Items(Stored(b_)->Industries), s.industries);
    EXPECT_EQ(Items(window_->FilterSettings().Industries), s.industries);
    EXPECT_EQ(window_->SectorMarks, s.sectors);
    EXPECT_EQ(window_->CountText, s.count);
  }
  // Numbers past the tables change nothing and write nothing.
  const std::size_t before = changed_.size();
  // With four sectors, six industries and three indices, 4, 6 and 3 are the first numbers out of
  // range.
  window_->ToggleSector(4);
  window_->ToggleIndustry(6);
  window_->ToggleIndex(3);
  window_->ToggleIndex(-1);
  EXPECT_EQ(changed_.size(), before);
}

TEST_F(FilterWindowLogicTest, IndexToggleAndActivation) {
  window_->ShowFilterInWindow(b_);
  window_->ToggleIndex(2);
  EXPECT_EQ(Items(Stored(b_)->Indices), std::vector<int>{2});
  EXPECT_EQ(window_->IndexMarks, (std::vector<std::uint8_t>{0, 0, fmIncluded}));
  window_->ToggleIndex(2);
  EXPECT_EQ(Items(Stored(b_)->Indices), std::vector<int>{});

  // Energy holds only industry 3, so after activation A2 is marked in the database's Filtered
  // array and A0 is not.
  window_->ToggleSector(1);
  bool saved = false;
  // Activation has to call this callback, so that the new choice of filter is saved with the
  // program settings.
  window_->SaveSettings = [&] { saved = true; };
  window_->ActivateShownFilter();
  EXPECT_TRUE(saved);
  EXPECT_TRUE(SameSource(ActiveFilter, b_));
  EXPECT_TRUE(SameSource(DefaultFilter, b_));
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, b_));
  EXPECT_EQ(window_->SecondCaption, " (Active)  Configuration");
  EXPECT_FALSE(window_->AddVisible);
  EXPECT_EQ(db_->Filtered[2], 1);
  EXPECT_EQ(db_->Filtered[0], 0);
}

TEST_F(FilterWindowLogicTest, NotReadyShowsNoMarksAndWritesNothing) {
  // The filter is still shown while the program is not ready, but the marks stay empty rather than
  // being sized from the tables.
  ProgramReady = false;
  window_->ShowFilterInWindow(b_);
  EXPECT_TRUE(window_->IndexMarks.empty());
  EXPECT_EQ(window_->CountText, "");
}

TEST_F(FilterWindowLogicTest, DeletedFilterCanBeStoredAgain) {
  window_->InstallHooks();
  window_->ShowFilterInWindow(b_);
  window_->ToggleIndustry(4);
  SetDataHooks.FilterWindowSourceDeleted(a_);  // another filter: no change
  EXPECT_TRUE(window_->Editable);
  // Deleting through a copy keeps b_ unchanged, as the hook below needs the address of the deleted
  // filter.
  TSourceAddress gone = b_;
  DeleteSource(gone, false);
  SetDataHooks.FilterWindowSourceDeleted(b_);
  // The window falls back to the filters' root but keeps the settings in memory; they are what
  // SaveAgain writes later.
  EXPECT_TRUE(SameSource(window_->ShownFilter, FiltersRoot()));
  EXPECT_FALSE(window_->Editable);
  EXPECT_TRUE(window_->SaveVisible);
  EXPECT_FALSE(window_->AddVisible);
  EXPECT_FALSE(window_->RenameAllowed);
  window_->ToggleIndustry(5);  // the greyed trees take no edits
  EXPECT_EQ(Items(window_->FilterSettings().Industries), std::vector<int>{4});

  // Stores the kept caption and settings as a new filter and shows it. Once that is done nothing
  // is left to store, so the second call returns false.
  ASSERT_TRUE(window_->SaveAgain());
  ASSERT_TRUE(IsDatabaseFilter(window_->ShownFilter));
  EXPECT_EQ(SourceCaption(window_->ShownFilter), "Energy Only");
  EXPECT_EQ(Items(Stored(window_->ShownFilter)->Industries), std::vector<int>{4});
  EXPECT_TRUE(window_->Editable);
  EXPECT_FALSE(window_->SaveVisible);
  EXPECT_FALSE(window_->SaveAgain());

  window_->Rename("Drugs");
  EXPECT_EQ(window_->Caption, "Drugs");
  EXPECT_EQ(SourceCaption(window_->ShownFilter), "Drugs");
}

}  // namespace
}  // namespace quorin
