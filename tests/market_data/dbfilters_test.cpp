/*
 * Checks the saved filter selection and the writing of database filters, from a choice of index
 * lists, industries and a formula to a stored list of stock numbers. The fixture builds a small
 * database and two filters; a test saves a selection in a filter's settings file, lets
 * WriteFilter, ActivateFilter, TFilterRewriter or TSetDataOperator work on it, and reads the
 * result file back. The interruption tests act from FilterHooks.ProcessMessages, which runs in the
 * middle of a write, and follow the shared FilterWriteState, which has to be fwIdle again once the
 * outermost write has ended.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "components/bzstreams.h"
#include "market_data/croutines.h"
#include "market_data/sourceevents.h"
#include "tests/market_data/setdata_fixture.h"

namespace quorin {
namespace {

// Takes the first Count entries in stored order, so a comparison with an expected vector checks
// the order of the stocks as well as their presence.
std::vector<int> Stocks(const TFixedWordList& l) {
  std::vector<int> out;
  for (int i = 0; i < l.Count; ++i) out.push_back(l.Items[i]);
  return out;
}

TEST(FilterSelection, RoundTripAndDamagedFiles) {
  test::TempDir dir;
  auto s = std::make_unique<TFilterSelection>();
  ClearFilterSelection(*s);
  EXPECT_EQ(s->Indices.Count, 0);
  EXPECT_EQ(s->Indices.AllowDuplicates, 0);
  s->Indices.Add(3);
  s->Indices.Add(3);  // held once
  s->Industries.Add(17);
  s->StockCount = 42;
  SaveFilterSelection(*s, dir.File("sel"));
  auto back = std::make_unique<TFilterSelection>();
  ASSERT_TRUE(LoadFilterSelection(*back, dir.File("sel")));
  // memcmp covers the whole record, including list entries past Count, so the file has to carry
  // the unused part of both lists too.
  EXPECT_EQ(std::memcmp(s.get(), back.get(), sizeof(TFilterSelection)), 0);
  EXPECT_EQ(back->Indices.Count, 1);
  EXPECT_EQ(back->StockCount, 42);

  // A missing file counts as success and yields a cleared selection: StockCount drops from the 42
  // loaded above to 0.
  ASSERT_TRUE(LoadFilterSelection(*back, dir.File("missing")));
  EXPECT_EQ(back->StockCount, 0);

  // Two kinds of damage: "short" is a proper compressed record with just 1000 bytes in it, "junk"
  // is no compressed record at all.
  const std::string shortRecord(1000, '\1');
  WriteCompressedRecord(dir.File("short"), shortRecord.data(), shortRecord.size());
  test::WriteFileBytes(dir.File("junk"), std::string(300, 'x'));
  for (const char* name : {"short", "junk"}) {
    SCOPED_TRACE(name);
    std::string error;
    // Preset to a value other than 0, so that the 0 expected below proves that the failed load
    // cleared the record instead of leaving it as it was.
    back->StockCount = 7;
    EXPECT_FALSE(LoadFilterSelection(*back, dir.File(name), &error));
    EXPECT_NE(error.find(dir.File(name)), std::string::npos) << error;
    EXPECT_EQ(back->StockCount, 0);
    EXPECT_EQ(static_cast<int>(back->Industries.Count), 0);
  }
  // A count past the lists' capacity is clamped, never read past the arrays.
  s->Industries.Count = 65535;
  SaveFilterSelection(*s, dir.File("big"));
  ASSERT_TRUE(LoadFilterSelection(*back, dir.File("big")));
  EXPECT_EQ(static_cast<int>(back->Industries.Count), MaxStocks);
}

// Fixture with seven symbols and the filters a_ and b_. The helpers write and read the filters'
// files directly, so a test decides itself when a filter is written.
class DatabaseFilterTest : public test::SetDataFixture {
 protected:
  void SetUp() override {
    SetDataFixture::SetUp();
    // LastIndex 6 and two index symbols (5 and 6): stocks 0..4 are tested (up to LastIndex -
    // K), the last of them included; the index symbols never are.
    SetSymbols({"A0", "A1", "A2", "A3", "A4", "^I1", "^I2"});
    IndexStocks.Add(5);
    IndexStocks.Add(6);
    // Industry 7 holds stocks 0, 2, 3 and 4, industry 8 holds stock 1. The expected results of the
    // tests count on this split.
    db_->Industry[4] = 7;
    db_->Industry[0] = 7;
    db_->Industry[1] = 8;
    db_->Industry[2] = 7;
    db_->Industry[3] = 7;
    const TSourceAddress root = DatabaseManagementRoot();
    AddChildSource(root, "Basic Filter Configurations", false);
    AddChildSource(root, "Download Queue", false);
    // The order of the calls fixes the addresses: a_ is the first filter and b_ the second, which
    // the later tests name by text as LOC1020001.
    a_ = AddChildSource(FiltersRoot(), "All Stocks Filter", false);
    b_ = AddChildSource(FiltersRoot(), "Tech", false);
    for (const TSourceAddress& f : {a_, b_})
      for (const char* c : {"Included Sectors, Industries & Indices", "Filter Settings", "Filtered Database"})
        AddChildSource(f, c, false);
    OnActiveFilterChanged.Bind(this, [this](const TSourceAddress& a) { activated_.push_back(a); });
  }
  void TearDown() override {
    // A test may have bound a handler that refers to its own local variables. Those are gone by
    // now, so the handler has to go before the base teardown can raise anything.
    OnSourceContentsChanged.Unbind();
    SetDataFixture::TearDown();
  }
  // Replaces the stored selection as a whole. Nothing is told about the change, so the result file
  // stays as it is until the test asks for a write.
  void Select(const TSourceAddress& f, const std::vector<std::uint16_t>& indices,
              const std::vector<std::uint16_t>& industries) {
    auto s = std::make_unique<TFilterSelection>();
    ClearFilterSelection(*s);
    for (auto n : indices) s->Indices.Add(n);
    for (auto n : industries) s->Industries.Add(n);
    SaveFilterSelection(*s, SourceFileName(FilterSettingsNode(f), false));
  }
  // Number n in a selection's Indices stands for the file "_n" in the indices folder; this writes
  // that file.
  void IndexList(int n, const std::vector<std::uint16_t>& stocks) {
    auto l = std::make_unique<TFixedWordList>();
    l->Init();
    for (auto s : stocks) l->Add(s);
    l->SaveToFile(Paths.Indices + "_" + IntToStr(n));
  }
  std::vector<int> Result(const TSourceAddress& f) {
    auto l = std::make_unique<TFixedWordList>();
    l->Init();
    l->LoadFromFile(SourceFileName(FilterResultNode(f), false));
    return Stocks(*l);
  }
  // Tells a write that was saved from one that was stopped, since a stopped write leaves no file
  // behind.
  bool HasResult(const TSourceAddress& f) { return FileExists(SourceFileName(FilterResultNode(f), false)); }
  // Reads the count from the settings file, not from the result: WriteFilter stores the number of
  // stocks it found in the selection record.
  int StockCount(const TSourceAddress& f) {
    auto s = std::make_unique<TFilterSelection>();
    LoadFilterSelection(*s, SourceFileName(FilterSettingsNode(f), false));
    return s->StockCount;
  }
  TSourceAddress a_, b_;
  std::vector<TSourceAddress> activated_;
};

TEST_F(DatabaseFilterTest, WritesTheStocksThatPassAllThreeTests) {
  IndexList(1, {0, 2});
  // Stock 2 is in both lists, and 9 lies above LastIndex 6, so it must not turn up in any result.
  IndexList(2, {2, 3, 4, 9});
  // Stands in for the formula evaluator: "not 3" fails stock 3, "throws" raises an error for
  // whichever stock is asked, and other texts let the stock pass.
  FilterHooks.FormulaIsTrue = [](const std::string& formula, int stock) {
    if (formula == "throws") throw std::runtime_error("bad formula");
    return formula != "not 3" || stock != 3;
  };
  struct Case {
    const char* what;
    std::vector<std::uint16_t> indices, industries;
    std::string formula;
    std::vector<int> result;
  };
  // Several lists are joined, while lists, industries and formula narrow each other. Lists 1 and 2
  // together give 0, 2, 3 and 4; list 2 with industry 8 gives nothing, because 2, 3 and 4 are all
  // in industry 7; industry 7 with "not 3" leaves 0, 2 and 4.
  const std::vector<Case> cases = {
      {"nothing selected: every stock below the index symbols", {}, {}, "", {0, 1, 2, 3, 4}},
      {"two lists sharing a stock: it is tested and stored once", {1, 2}, {}, "", {0, 2, 3, 4}},
      {"industry", {}, {7}, "", {0, 2, 3, 4}},
      {"lists and industry", {2}, {8}, "", {}},
      {"formula", {}, {7}, "not 3", {0, 2, 4}},
      {"a formula error fails the stock", {}, {}, "throws", {}},
      {"lists whose files are missing let every stock pass", {5, 6}, {}, "", {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(a_, c.indices, c.industries);
    WriteTextFile(SourceFileName(FilterFormulaNode(a_), false), c.formula);
    EXPECT_TRUE(WriteFilter(a_));
    EXPECT_EQ(Result(a_), c.result);
    EXPECT_EQ(StockCount(a_), static_cast<int>(c.result.size()));
    EXPECT_EQ(FilterWriteState, fwIdle);
  }
  // The status text is the one left by the last case, which has five stocks; another case at the
  // end of the table would change the number.
  EXPECT_EQ(StatusText.Get(), ShortenText("All Stocks Filter", 17) + ": 5 Stocks");
}

TEST_F(DatabaseFilterTest, FilterWrittenAndActivated) {
  std::vector<std::pair<int, std::uint8_t>> contents;
  SettingsHooks.ProgramReady = [] { return true; };
  OnSourceContentsChanged.Bind(this, [&](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
    EXPECT_TRUE(SameSource(a, FilterResultNode(b_)));
    contents.emplace_back(l.Count, flags);
  });
  Select(b_, {}, {7});
  EXPECT_FALSE(HasResult(b_));
  ActivateFilter(b_);  // the missing result is written first
  EXPECT_EQ(Result(b_), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_TRUE(SameSource(ActiveFilter, b_));
  // True for 0, 2, 3 and 4: stock 1 is in industry 8, and 5 and 6 are index symbols.
  for (int s = 0; s < 7; ++s) EXPECT_EQ(GetFiltered(*db_, s), s != 1 && s < 5) << s;
  // The write inside ActivateFilter must not activate the filter a second time, since it was not
  // yet the active one.
  ASSERT_EQ(activated_.size(), 1u);
  EXPECT_TRUE(SameSource(activated_[0], b_));
  // Both events carry the four stocks, and their order counts: the replacement comes before the
  // addition.
  EXPECT_EQ(contents, (std::vector<std::pair<int, std::uint8_t>>{{4, cfReplace}, {4, cfAdded}}));
  EXPECT_EQ(StatusText.Get(), "Tech selected (4 St.)");

  // A rewrite of the active filter activates it again with the new result.
  Select(b_, {}, {8});
  ASSERT_TRUE(WriteFilter(b_));
  EXPECT_TRUE(GetFiltered(*db_, 1));
  EXPECT_FALSE(GetFiltered(*db_, 0));
  EXPECT_EQ(activated_.size(), 2u);
}

TEST_F(DatabaseFilterTest, ClosingWritesNothing) {
  Closing = true;
  EXPECT_FALSE(WriteFilter(a_));
  EXPECT_FALSE(HasResult(a_));
  Closing = false;
  int calls = 0;
  // Closing is set at the third message call, in the middle of the write. The write has to give up
  // without saving and still set the state back to idle.
  FilterHooks.ProcessMessages = [&] {
    if (++calls == 3) Closing = true;
  };
  EXPECT_FALSE(WriteFilter(a_));
  EXPECT_FALSE(HasResult(a_));
  EXPECT_EQ(FilterWriteState, fwIdle);
}

TEST_F(DatabaseFilterTest, ChangesDuringAWriteStopItAndOneFreshWriteFollows) {
  TFilterRewriter rewriter;
  struct Case {
    const char* what;
    bool otherFilter;
  };
  for (const Case c : {Case{"same filter again", false}, Case{"another filter", true}}) {
    SCOPED_TRACE(c.what);
    // Both results are removed first, so that a file found later comes from this case and not from
    // the one before.
    DeleteFileAt(SourceFileName(FilterResultNode(a_), false));
    DeleteFileAt(SourceFileName(FilterResultNode(b_), false));
    int calls = 0, writes = 0;
    FilterHooks.ProcessMessages = [&] {
      ++calls;
      // The second message call of the first write makes the interruption. The state test keeps it
      // inside a write, and the exact count keeps it from happening again in the same write.
      if (FilterWriteState == fwWriting && calls == 2) {
        ++writes;
        rewriter.FilterChanged(c.otherFilter ? b_ : a_);
        rewriter.Tick();  // the timer's tick arriving during the write
        EXPECT_EQ(FilterWriteState, fwRewriteAsked);
      }
    };
    // A change by itself writes nothing; it turns the timer on, and the write starts when the
    // timer runs out.
    rewriter.FilterChanged(a_);
    EXPECT_TRUE(rewriter.TimerOn());
    scheduler_.Advance(10);  // starts the write of a, which is stopped
    EXPECT_FALSE(HasResult(a_));
    EXPECT_TRUE(rewriter.TimerOn());
    EXPECT_EQ(FilterWriteState, fwIdle);
    // Past 2, so the equality test in the hook cannot hold again and the second write runs to its
    // end.
    calls = 100;  // no more interruptions
    scheduler_.Advance(10);
    EXPECT_FALSE(rewriter.TimerOn());
    // The fresh write is for the filter that changed last. If b_ changed during the write of a_,
    // then b_ gets a result and a_ stays without one.
    EXPECT_EQ(HasResult(a_), !c.otherFilter);
    EXPECT_EQ(HasResult(b_), c.otherFilter);
    EXPECT_EQ(writes, 1);
  }
}

// A write started from the messages another write lets through (activating a filter whose
// result is missing) hands the outer write its state back; a rewrite asked during the inner
// write stops the outer one as well.
TEST_F(DatabaseFilterTest, AWriteInsideAnotherKeepsTheOuterWritesState) {
  struct Case {
    const char* what;
    bool askRewriteInside;
    bool outerSaved;
  };
  for (const Case c : {Case{"plain inner write", false, true}, Case{"rewrite asked inside", true, false}}) {
    SCOPED_TRACE(c.what);
    DeleteFileAt(SourceFileName(FilterResultNode(a_), false));
    DeleteFileAt(SourceFileName(FilterResultNode(b_), false));
    int calls = 0, depth = 0;
    std::vector<std::uint8_t> stateAfterInner;
    FilterHooks.ProcessMessages = [&] {
      // The inner write calls the same hook. Returning here keeps its calls out of the count and
      // stops it from starting yet another write.
      if (depth > 0) {  // inside the inner write
        if (c.askRewriteInside && FilterWriteState == fwWriting) FilterWriteState = fwRewriteAsked;
        return;
      }
      if (++calls != 2) return;
      ++depth;
      WriteFilter(b_);
      --depth;
      stateAfterInner.push_back(FilterWriteState);
    };
    EXPECT_EQ(WriteFilter(a_), c.outerSaved);
    ASSERT_EQ(stateAfterInner.size(), 1u);
    // Without a request the outer write finds fwWriting again and saves. With one, fwRewriteAsked
    // outlasts the inner write, so neither filter gets a result.
    EXPECT_EQ(stateAfterInner[0], c.askRewriteInside ? fwRewriteAsked : fwWriting);
    EXPECT_EQ(HasResult(a_), c.outerSaved);
    EXPECT_EQ(HasResult(b_), !c.askRewriteInside);
    EXPECT_EQ(FilterWriteState, fwIdle);
  }
}

TEST_F(DatabaseFilterTest, OperatorActivatesTheDefaultFilterAtCreation) {
  struct Case {
    const char* what;
    std::string defaultFilter;
    bool settingsFile;
    TSourceAddress expected;
  };
  const std::vector<Case> cases = {
      {"the second filter with its settings", "LOC1020001", true, TSourceAddress{}},
      {"the second filter without settings", "LOC1020001", false, TSourceAddress{}},
      {"a filter under another root", "LOC1000001", true, TSourceAddress{}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // A default filter is accepted when its settings file exists, so the file is removed first and
    // written again just for the cases that want it.
    DeleteFileAt(SourceFileName(FilterSettingsNode(b_), false));
    if (c.settingsFile) Select(b_, {}, {});
    DefaultFilter = TextToSource(c.defaultFilter);
    auto op = std::make_unique<TSetDataOperator>();
    // In the first case b_ is kept; in the two others the operator falls back to the first filter
    // and stores that in DefaultFilter.
    const TSourceAddress expected = i == 0 ? b_ : a_;
    EXPECT_TRUE(SameSource(ActiveFilter, expected));
    EXPECT_TRUE(SameSource(DefaultFilter, expected));
    EXPECT_TRUE(HasResult(expected));
    TSourceAddress active;
    op->GetActiveSource(active);
    // The operator names the filter's formula node as its active source, not the filter itself.
    EXPECT_TRUE(SameSource(active, FilterFormulaNode(expected)));
  }
}

TEST_F(DatabaseFilterTest, FirstFilterWithoutCaptionIsNamed) {
  SetSourceCaption(a_, "", false);
  // An address outside the filters makes the operator fall back to a_, whose empty caption it then
  // fills.
  DefaultFilter = TextToSource("LOC1000001");
  TSetDataOperator op;
  EXPECT_EQ(SourceCaption(a_), "Database Filter");
}

TEST_F(DatabaseFilterTest, NewDatabaseRewritesEveryFilterAtCreation) {
  // Gives the database file a date that differs from the one recognized so far, which makes the
  // constructor rewrite the filters.
  WriteTextFile(Paths.FileVersions, "[Dates]\r\nData\\fund=2024-03-01\r\n");
  Select(a_, {}, {});
  Select(b_, {}, {8});
  // Names the first filter, so the result of b_ checked below cannot come from the activation; it
  // has to come from the rewrite.
  DefaultFilter = TextToSource("LOC1020000");
  {
    TSetDataOperator op;
    EXPECT_EQ(DatabaseRecognized, EncodeDate(2024, 3, 1));
    EXPECT_EQ(Result(b_), (std::vector<int>{1}));
    EXPECT_EQ(StatusText.Get(), "Updated Database Filters");
  }
  // The same date again: no rewrite.
  DeleteFileAt(SourceFileName(FilterResultNode(b_), false));
  // DatabaseRecognized still holds the date from the first operator, so the deleted result of b_
  // stays missing.
  TSetDataOperator op;
  EXPECT_FALSE(HasResult(b_));
}

}  // namespace
}  // namespace quorin
