/*
 * Drives the functions behind the indicator dialog without a window. A TIndicatorControls value
 * plays the controls, ParamsFromControls turns it into a TIndicatorParams block, and that block is
 * applied to a chart group, stored as a kind's default, or shown in the controls again. A second
 * fixture covers the saved indicator sets, where the position of a name in the index list is also
 * the number of its file. Both fixtures overwrite global state (IndicatorDefaults, Paths) and put
 * it back in TearDown, so the tests do not depend on their order.
 */
#include "charting/indicatordialoglogic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "charting/indicatorengine.h"
#include "charting/indicatorsets.h"
#include "market_data/_consts.h"
#include "market_data/paths.h"
#include "tests/charting/chartstate_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using testing_chart::ChartStateTest;
using testing_chart::FillStored;
using test::TempDir;

class IndicatorDialogLogic : public ChartStateTest {
 protected:
  void SetUp() override {
    ChartStateTest::SetUp();
    FillStored(w, 120);
    // Saved after the base set-up, so TearDown brings back the defaults as they were when the test
    // body began.
    savedDefaults_ = IndicatorDefaults;
  }
  void TearDown() override {
    IndicatorDefaults = savedDefaults_;
    ChartStateTest::TearDown();
  }
  // Controls as a user might leave them for kind 6. EnableControls comes first because it writes
  // to the controls itself: when it disables, it blanks the average edit and greys the colours, so
  // values set before it could be lost.
  TIndicatorControls Filled() {
    TIndicatorControls c;
    EnableControls(c, true, 6);
    c.average = "9";
    c.MA = 2;
    c.uline = "70";
    c.lline = "30";
    c.alert = true;
    c.iavt2 = true;
    c.iav1 = "5";
    // This edit and lband stay empty to reach the conversion's handling of blank text, which turns
    // both into "0".
    c.iav2 = "";
    c.data = "21";
    c.drawtype = 1;
    c.axisgroup = "3";
    c.Color1 = 0x123456;
    c.Color2 = 0x654321;
    c.AlertColor = 0x00FF00;
    c.sbands = true;
    c.BandsColor = 0x808080;
    c.uband = "80";
    c.lband = "";
    return c;
  }

 private:
  std::array<TIndicatorParams, IndicatorParamKinds> savedDefaults_{};
};

TEST_F(IndicatorDialogLogic, EditsReplaceTheGroupsBlockAndRecreateIt) {
  TIndicatorParams p = ClearedIndicatorParams();
  p.Datapoints = 14;
  p.Constant1 = 12;
  p.Constant2 = 26;
  // The controls have no edit for the source, so this value shows whether applying an edited block
  // keeps the part the dialog cannot supply.
  p.Source.Depth = 2;
  const int slot = grpcreate(w, "macd", 6, &w.Pane(2), p, 0);
  ASSERT_GE(slot, 0);
  TIndicatorControls c = Filled();
  c.iav2 = "26";
  TIndicatorParams edited = ParamsFromControls(c);
  ASSERT_TRUE(ApplyParamsToGroup(w, slot, edited));
  const _group& g = w.groups.groups[static_cast<std::size_t>(slot)];
  EXPECT_EQ(g.parameters.Configured, 1);
  EXPECT_EQ(g.parameters.AveragePeriod, 9);
  EXPECT_EQ(g.parameters.AverageType, 2);
  EXPECT_EQ(g.parameters.Datapoints, 21);
  EXPECT_EQ(g.parameters.Constant1, 5);
  EXPECT_EQ(g.parameters.InternalAverageType, 1);
  EXPECT_EQ(g.parameters.UpperLine, 70);
  EXPECT_EQ(g.parameters.LowerLine, 30);
  EXPECT_EQ(g.parameters.AxisGroup, 3);
  EXPECT_EQ(g.parameters.Source.Depth, 2);  // the source of the block stays
  // For kind 6 the first series is a bar series that does not use Color1; the second one does, so
  // the new colour is looked for there.
  ASSERT_NE(g.series[1], nullptr);
  EXPECT_EQ(g.series[1]->Colour, 0x123456u);  // re-created with the new colour
  EXPECT_FALSE(ApplyParamsToGroup(w, 20, edited));  // unused slot
  EXPECT_FALSE(ApplyParamsToGroup(w, 21, edited));
}

TEST_F(IndicatorDialogLogic, BlockFromControls) {
  struct Case {
    const char* name;
    void (*change)(TIndicatorControls&);
    // Gets the controls as well as the block, because ParamsFromControls also writes back into the
    // controls it reads.
    void (*check)(const TIndicatorParams&, const TIndicatorControls&);
  };
  const std::vector<Case> cases = {
      {"all fields", [](TIndicatorControls&) {},
       [](const TIndicatorParams& b, const TIndicatorControls& c) {
         EXPECT_EQ(b.AveragePeriod, 9);
         EXPECT_EQ(b.Constant2, 0);
         EXPECT_EQ(c.iav2, "0");  // an empty edit is set to "0"
         EXPECT_EQ(c.lband, "0");
         EXPECT_EQ(b.UpperBand, 80);
         EXPECT_EQ(b.ShowBands, 1);
         EXPECT_EQ(b.BandsColor, 0x808080u);
         EXPECT_EQ(b.AlertLines, 1);
         EXPECT_EQ(b.AlertColor, 0x00FF00u);
         EXPECT_EQ(b.DrawingType, 1);
         EXPECT_EQ(b.Color2, 0x654321u);
       }},
      {"no average type drops the period", [](TIndicatorControls& c) { c.MA = 0; },
       [](const TIndicatorParams& b, const TIndicatorControls&) { EXPECT_EQ(b.AveragePeriod, 0); }},
      {"average not a number is at least 1", [](TIndicatorControls& c) { c.average = "x1"; },
       [](const TIndicatorParams& b, const TIndicatorControls&) { EXPECT_EQ(b.AveragePeriod, 1); }},
      {"one line empty clears both",
       [](TIndicatorControls& c) { c.lline.clear(); },
       [](const TIndicatorParams& b, const TIndicatorControls&) {
         // The upper edit still says "70" here: one blank edit of the pair zeroes both lines.
         EXPECT_EQ(b.UpperLine, 0);
         EXPECT_EQ(b.LowerLine, 0);
       }},
      {"lines not numbers", [](TIndicatorControls& c) { c.uline = "high"; },
       [](const TIndicatorParams& b, const TIndicatorControls&) {
         // Text that is no number zeroes its own line and leaves the other, unlike a blank edit.
         EXPECT_EQ(b.UpperLine, 0);
         EXPECT_EQ(b.LowerLine, 30);
       }},
      {"SMA internal average", [](TIndicatorControls& c) { c.iavt2 = false; c.iavt1 = true; },
       [](const TIndicatorParams& b, const TIndicatorControls&) { EXPECT_EQ(b.InternalAverageType, 0); }},
      {"axis group not a number", [](TIndicatorControls& c) { c.axisgroup = "?"; },
       [](const TIndicatorParams& b, const TIndicatorControls&) { EXPECT_EQ(b.AxisGroup, 0); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Built anew for each case, since both the change and the conversion modify the controls.
    TIndicatorControls c = Filled();
    k.change(c);
    const TIndicatorParams b = ParamsFromControls(c);
    EXPECT_EQ(b.Configured, 1);
    k.check(b, c);
  }
}

// Goes from controls to block, to fresh controls, and back to a block. The two blocks are compared
// as formatted text, so the check reaches as far as the fields FormatIndicatorParams writes.
TEST_F(IndicatorDialogLogic, ShownBlockReadsBackUnchanged) {
  TIndicatorControls c = Filled();
  const TIndicatorParams b = ParamsFromControls(c);
  TIndicatorControls shown;
  EnableControls(shown, true, 6);
  ShowParamsInControls(shown, b);
  EXPECT_TRUE(shown.iavt2);
  EXPECT_FALSE(shown.iavt1);
  EXPECT_TRUE(shown.linesEnabled);
  EXPECT_EQ(shown.cbandsBack, IndicatorWhite);
  const TIndicatorParams again = ParamsFromControls(shown);
  EXPECT_EQ(FormatIndicatorParams(again), FormatIndicatorParams(b));

  TIndicatorControls plain;
  EnableControls(plain, true, 6);
  // A block without the Configured mark gives a "0" average but leaves the data edit blank rather
  // than showing a number.
  ShowParamsInControls(plain, ClearedIndicatorParams());  // not configured
  EXPECT_EQ(plain.average, "0");
  EXPECT_EQ(plain.data, "");
}

TEST_F(IndicatorDialogLogic, KindFlagsEnableTheControlGroups) {
  for (int kind = 0; kind < IndicatorKindCount; ++kind) {
    SCOPED_TRACE(kind);
    const std::uint8_t f = IndicatorParamFlags[static_cast<std::size_t>(kind)];
    TIndicatorControls c;
    // Set beforehand so that the last check of the loop shows that enabling a kind leaves the
    // apply button as it was.
    c.applyEnabled = true;
    EnableControls(c, true, kind);
    EXPECT_EQ(c.drawtypeEnabled, (f & pfDrawType) != 0);
    EXPECT_EQ(c.averageEnabled, (f & pfAverage) != 0);
    EXPECT_EQ(c.constantsEnabled, (f & pfConstants) != 0);
    EXPECT_EQ(c.axisgroupEnabled, (f & pfAxisGroup) != 0);
    EXPECT_EQ(c.alertEnabled, (f & pfLinesAndAlert) != 0);
    EXPECT_EQ(c.bandsEnabled, (f & pfBands) != 0);
    EXPECT_EQ(c.averageBack, (f & pfAverage) ? IndicatorWhite : IndicatorSilver);
    EXPECT_EQ(c.bandsBack, IndicatorWhite);  // bands and axis group edits stay white
    EXPECT_EQ(c.axisgroupBack, IndicatorWhite);
    EXPECT_EQ(c.Color1, IndicatorBlack);
    EXPECT_TRUE(c.applyEnabled);
  }
  TIndicatorControls off = Filled();
  off.applyEnabled = off.removeEnabled = true;
  // Starting from filled controls shows that disabling clears the edits and colours and does not
  // merely lock them.
  EnableControls(off, false);
  EXPECT_EQ(off.average, "");
  EXPECT_FALSE(off.applyEnabled || off.removeEnabled || off.defaultEnabled || off.drawtypeEnabled);
  EXPECT_EQ(off.Color1, IndicatorSilver);
  EXPECT_EQ(off.averageBack, IndicatorSilver);
}

TEST_F(IndicatorDialogLogic, ListsOfDefaultsAndOfAChart) {
  const TIndicatorLists all = DefaultIndicatorLists();
  std::size_t listed = 0;
  for (int k = 0; k < IndicatorKindCount; ++k)
    if (IndicatorListOf(k) != TIndicatorList::None) ++listed;
  // The sum must equal the number of kinds that belong to a list. With the check below that each
  // entry sits in its own kind's list, this catches dropped and misplaced kinds.
  EXPECT_EQ(all[0].size() + all[1].size() + all[2].size(), listed);
  for (std::size_t l = 0; l < 3; ++l)
    for (const auto& item : all[l]) {
      EXPECT_EQ(item.Text.find('!'), std::string::npos);
      // In the default lists Value is a kind; in the lists of a chart, further down, it is the
      // slot of a group.
      EXPECT_EQ(static_cast<int>(IndicatorListOf(item.Value)), static_cast<int>(l));
    }

  TIndicatorParams p = ClearedIndicatorParams();
  p.Datapoints = 14;
  const int a = grpcreate(w, "macd", 6, &w.Pane(2), p, 0);
  p.AverageType = 1;
  p.AveragePeriod = 5;
  const int b = grpcreate(w, "macd", 6, &w.Pane(2), p, 0);
  // The period of 5 carries over from the block above, so the second and third group differ just
  // in the average type.
  p.AverageType = 2;
  const int c = grpcreate(w, "macd", 6, &w.Pane(2), p, 0);
  int selList = 0, selPos = 0;
  const TIndicatorLists chart = ChartIndicatorLists(w.groups, b, selList, selPos);
  const auto& list = chart[static_cast<std::size_t>(IndicatorListOf(6))];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Text, IndicatorDisplayName(6));
  EXPECT_EQ(list[1].Text, IndicatorDisplayName(6) + " (Simple MA: 5)");
  EXPECT_EQ(list[2].Text, IndicatorDisplayName(6) + " (Extended MA: 5)");
  EXPECT_EQ(list[0].Value, a);
  EXPECT_EQ(list[2].Value, c);
  EXPECT_EQ(selList, static_cast<int>(IndicatorListOf(6)));
  EXPECT_EQ(selPos, 1);
  // With no slot selected the position must be reset to -1, not left at the 1 from the call
  // before.
  ChartIndicatorLists(w.groups, -1, selList, selPos);
  EXPECT_EQ(selPos, -1);
}

TEST_F(IndicatorDialogLogic, DefaultBlockIsStoredAndWritten) {
  TempDir dir;
  // The file name is appended directly, so Path() has to end in a separator. Writing here keeps
  // the test away from a real settings file.
  const std::string path = dir.Path() + "indicators.cfg";
  TIndicatorControls c = Filled();
  const TIndicatorParams b = ParamsFromControls(c);
  ASSERT_TRUE(ApplyParamsAsDefault(6, b, path));
  EXPECT_EQ(FormatIndicatorParams(IndicatorDefaults[6]), FormatIndicatorParams(b));
  EXPECT_TRUE(std::filesystem::exists(path));
  // A kind outside the table must be refused at both ends, before it is used as an index.
  EXPECT_FALSE(ApplyParamsAsDefault(34, b, path));
  EXPECT_FALSE(ApplyParamsAsDefault(-1, b, path));
}

class IndicatorSetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Paths;
    Paths.Chart = dir_.Path();
    // Built from Paths.Chart, so that has to be assigned first.
    Paths.ChartIndex = Paths.Chart + "index.list";
  }
  void TearDown() override { Paths = saved_; }
  // Writes n files whose content carries their original number, plus a matching index. After a
  // removal or swap, the content tells which file moved where.
  void Make(int n) {
    TStringList names;
    for (int i = 0; i < n; ++i) {
      names.push_back("set" + IntToStr(i));
      // The stream is a temporary that closes at the end of the statement, so the content is on
      // disk before the test reads it.
      std::ofstream(IndicatorSetFile(i)) << "content" << i;
    }
    SaveLines(Paths.ChartIndex, names);
  }
  // Reads one word; a file that cannot be opened gives an empty string.
  static std::string Content(int i) {
    std::ifstream in(IndicatorSetFile(i));
    std::string s;
    in >> s;
    return s;
  }
  TempDir dir_;
  TPaths saved_;
};

TEST_F(IndicatorSetFiles, RemovingRenumbersTheLaterFiles) {
  Make(4);
  TStringList names = LoadIndicatorSetNames();
  ASSERT_TRUE(RemoveIndicatorSet(names, 1));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(LoadIndicatorSetNames(), (TStringList{"set0", "set2", "set3"}));
  EXPECT_EQ(Content(0), "content0");
  // File 2 moved to 1 and file 3 to 2, so number 3 must be gone afterwards.
  EXPECT_EQ(Content(1), "content2");
  EXPECT_EQ(Content(2), "content3");
  EXPECT_FALSE(std::filesystem::exists(IndicatorSetFile(3)));
  // The call shortened names to three entries, so index 3 is now past the end.
  EXPECT_FALSE(RemoveIndicatorSet(names, 3));
  EXPECT_EQ(IndicatorSetPosition(names, "set3"), 2);
  EXPECT_EQ(IndicatorSetPosition(names, "set1"), -1);
}

TEST_F(IndicatorSetFiles, DefaultSwapsWithTheFirstSet) {
  Make(4);
  TStringList names = LoadIndicatorSetNames();
  ASSERT_TRUE(MakeIndicatorSetDefault(names, 2));
  // Entries 0 and 2 trade places while 1 and 3 stay; the files must follow the same swap or names
  // and contents would no longer match.
  EXPECT_EQ(LoadIndicatorSetNames(), (TStringList{"set2", "set1", "set0", "set3"}));
  EXPECT_EQ(Content(0), "content2");
  EXPECT_EQ(Content(2), "content0");
  // No leftover file of this name may stay behind once the swap is done.
  EXPECT_FALSE(std::filesystem::exists(Paths.Chart + "2.gf_"));
  EXPECT_FALSE(MakeIndicatorSetDefault(names, 4));
}

}  // namespace
}  // namespace quorin
