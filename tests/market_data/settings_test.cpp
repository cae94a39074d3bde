/*
 * Checks how settings travel between an ini file, a set of process-wide globals and the file
 * again. The fixture points Paths at a temporary directory. A typical test then stores raw bytes
 * there, runs LoadSettings and compares both the globals and the bytes left behind, because a load
 * also writes some keys back. SaveSettings and CloseSettings are tested through the same file,
 * with SettingsHooks answering for the rest of the program. Since paths, hooks, ini objects and
 * the database pointer are shared state, they have to be put back after a test, by TearDown or by
 * hand where there is no fixture.
 */
#include "market_data/settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "market_data/_fundamental.h"
#include "market_data/historysources.h"
#include "market_data/paths.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A reader that knows nothing of the profile rules: "[Section]" lines, "Key=value" lines
// (the value exactly as stored), CR LF after every line. Anything else fails the test.
std::map<std::string, std::string> PlainIni(const std::string& bytes) {
  // Keys are joined as "Section/Key": "[Chart]" followed by "MaxShown=200" becomes
  // values["Chart/MaxShown"] = "200".
  std::map<std::string, std::string> values;
  std::string section;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "line without CR LF at byte " << pos;
    // Without an end there is no next position to move to, so the loop stops after reporting the
    // line.
    if (end == std::string::npos) break;
    std::string line = bytes.substr(pos, end - pos);
    // Splitting on the pair leaves a lone CR or LF inside the line, where it would otherwise pass
    // as part of a value.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    // The empty() test guards front(). An empty line goes to the other branch and fails there for
    // lack of a "=", so blank lines between sections are rejected too.
    if (!line.empty() && line.front() == '[') {
      EXPECT_EQ(line.back(), ']') << line;
      section = line.substr(1, line.size() - 2);
    } else {
      std::size_t eq = line.find('=');
      EXPECT_NE(eq, std::string::npos) << "not key=value: " << line;
      EXPECT_FALSE(section.empty()) << "key outside a section: " << line;
      // The split is at the first "=", so a value may contain more of them. emplace keeps the
      // first value if a key occurs twice.
      if (eq != std::string::npos) values.emplace(section + "/" + line.substr(0, eq), line.substr(eq + 1));
    }
    pos = end + 2;
  }
  return values;
}

// Joins the three fields so that one string comparison covers the whole reference.
// "65535,65535,-1" is the form these tests expect when there is no usable stock.
std::string RefText(const TStockDataRef& r) {
  return std::to_string(r.Stock) + "," + std::to_string(r.Timeframe) + "," + std::to_string(r.Extra);
}

// googletest builds a new fixture object for each test, so each one gets its own directory,
// database and index list, while the globals it redirects outlive it.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    savedDatabase_ = StockDatabase;
    Paths.Root = dir.Path();
    Paths.Data = dir.File("Data/");
    // Only the Configuration folder is created below. A test that writes under Environment has to
    // create that folder first.
    Paths.Settings = dir.File("Configuration/settings.ini");
    Paths.TimeframesConfig = dir.File("Configuration/timeframes.cfg");
    Paths.WindowsEnv = dir.File("Environment/windows");
    Paths.DefaultAlertSound = dir.File("Data/notify.wav");
    std::filesystem::create_directories(dir.File("Configuration"));
    database_ = std::make_unique<TStockDatabase>();
    // LastIndex is the upper bound for a default RelativeSymbol, and Stamp comes back as
    // Update/OldDBAge after a save. Tests rely on both numbers.
    database_->LastIndex = 100;
    database_->Stamp = 777;
    StockDatabase = database_.get();
    // The order matters: position 8, counted from 0, holds 42, which makes the default
    // RelativeSymbol "42,9,-1". The 60 behind it shows that the ninth entry is taken and not the
    // last.
    for (std::uint16_t s : {3, 5, 7, 11, 13, 17, 19, 23, 42, 60}) indexStocks.Add(s);
  }
  void TearDown() override {
    SettingsIni.reset();
    WindowsIni.reset();
    // Hooks can hold lambdas that capture locals of the test body by reference. Those locals are
    // gone by now, so no hook may survive into the next test.
    SettingsHooks = TSettingsHooks{};
    ResetSettingsGlobals();
    // Has to happen before the fixture is destroyed, because the global still points into
    // database_.
    StockDatabase = savedDatabase_;
    Paths = savedPaths_;
  }
  std::string SettingsBytes() const { return ReadFileBytes(Paths.Settings); }
  void Store(const std::string& content) { WriteFileBytes(Paths.Settings, content); }

  TempDir dir;
  TWordList indexStocks;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDatabase_ = nullptr;
  // Owner of the object behind the raw StockDatabase pointer for the length of one test.
  std::unique_ptr<TStockDatabase> database_;
};

// Nothing is stored first, so the load starts without a file and creates it through its
// write-back. The globals are checked one by one and the new file byte for byte, which also fixes
// the order of sections and keys.
TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
  std::vector<std::string> statuses;
  SettingsHooks.ShowStatus = [&](const std::string& s) { statuses.push_back(s); };
  LoadSettings(indexStocks);
  // Comparing the whole vector also catches a status that is shown twice.
  EXPECT_EQ(statuses, std::vector<std::string>{"Loading General Program Settings"});
  ASSERT_TRUE(SettingsIni);
  EXPECT_EQ(SettingsIni->FileName(), Paths.Settings);

  EXPECT_EQ(DownloadThreads, 3);
  // Some defaults stay in memory: Days is 2500 here, yet the file text expected at the end has no
  // Days key. Threads, in contrast, appears in both.
  EXPECT_EQ(DownloadDays, 2500);
  EXPECT_EQ(ChartMaxShown, 200);
  EXPECT_EQ(ChartFont, DefaultChartFont());
  // The line above compares with whatever DefaultChartFont returns; this one pins the name itself,
  // so a changed default is noticed.
  EXPECT_EQ(ChartFont.Name, "MS Sans Serif");
  EXPECT_FALSE(ChartSkip);
  EXPECT_EQ(DefaultDrawingText, "");
  EXPECT_EQ(RefText(RelativeSymbol), "42,9,-1");
  EXPECT_EQ(ExternalEditor, "notepad.exe");
  EXPECT_FALSE(ChartShowInfo);
  EXPECT_TRUE(ChartFullName);
  EXPECT_TRUE(ChartHideHint);
  EXPECT_FALSE(ChartExternal);
  EXPECT_FALSE(GridExternal);
  EXPECT_EQ(GridDefaultSetup, 0);
  EXPECT_EQ(SourceToText(DefaultFilter), "LOC1020000");
  EXPECT_TRUE(StreamIndicateHL && StreamIndicateBidAsk && StreamIndicateTradeHL && StreamIndicateTradeBidAsk);
  EXPECT_TRUE(AutoReopenWindows);
  EXPECT_TRUE(AutoRestartOperations);
  EXPECT_FALSE(AssumeOnline);
  EXPECT_FALSE(AlwaysConfirm);
  EXPECT_FALSE(UpdateDatabaseAtStart);
  EXPECT_FALSE(UpdateCheckAtStart);
  EXPECT_FALSE(UpdateAutomatic);  // follows [Update] Database
  EXPECT_TRUE(UpdateAskBeforeDownload);
  EXPECT_EQ(UpdateMessages, "");
  EXPECT_FALSE(AlertAutoRefresh);
  EXPECT_FALSE(ChartAutoRefresh);
  EXPECT_TRUE(ScanUpdateFirst);
  EXPECT_TRUE(IndicesEnabled);
  EXPECT_EQ(AlertSoundFile, dir.File("Data/notify.wav"));
  // True although the file ends up with Tutorial=0: the load keeps the flag for this run and
  // switches it off for the next.
  EXPECT_TRUE(ShowTutorial);
  EXPECT_TRUE(FetchEnabled);
  EXPECT_EQ(FetchThreads, 5);
  EXPECT_EQ(FetchInterval, 10);
  EXPECT_TRUE(SameSource(OpenSource, ClearedSource()));
  EXPECT_EQ(StatisticExpression, "LastClose > 30");
  EXPECT_EQ(ScanIntradayRecency, 45);
  EXPECT_EQ(UpdateOldDBAge, -1);
  EXPECT_EQ(DatabaseRecognized, 0);
  EXPECT_EQ(UpdateRecognized, 46);
  EXPECT_FALSE(NetSimulation);
  EXPECT_EQ(ServiceHosts.Quotes, "");
  EXPECT_EQ(ServiceHosts.Broker3, "");

  // The keys the controls write back while they are filled, and the tutorial switched off.
  EXPECT_EQ(SettingsBytes(),
            "[Download]\r\nThreads=3\r\nIndices=1\r\nYahoo=1\r\nFetchthreads=5\r\nFetchtime=10\r\n"
            "[Chart]\r\nMaxShown=200\r\nFullname=1\r\nHideHint=1\r\n"
            "[Misc]\r\nEditor=notepad.exe\r\n"
            "[Streaming]\r\nIndicate HL=1\r\nIndicate Bid/Ask=1\r\nIndicate Trade HL=1\r\nIndicate Trade Bid/Ask=1\r\n"
            "[Windows]\r\nAuto Reopen=1\r\n"
            "[Operations]\r\nAuto Restart=1\r\n"
            "[Update]\r\nAutomatic=0\r\nAsk=1\r\n"
            "[Scan]\r\nUpdate=1\r\nIntradayRecency=45\r\n"
            "[General]\r\nTutorial=0\r\n");
}

// The target folder does not exist, so the write-back cannot create the file. The error may leave
// LoadSettings only after the globals are set; thrown at the first failed write, it would cut the
// load short and leave later settings unread. The ini object has to remain as well.
TEST_F(SettingsTest, FailedWriteBackStillLoadsEveryGlobalThenReportsIt) {
  Paths.Settings = dir.File("no-such-folder/settings.ini");
  EXPECT_THROW(LoadSettings(indexStocks), EIniFileError);
  EXPECT_EQ(ChartMaxShown, 200);
  EXPECT_EQ(ScanIntradayRecency, 45);
  EXPECT_EQ(UpdateRecognized, 46);
  EXPECT_TRUE(ShowTutorial);
  EXPECT_TRUE(SettingsIni);
}

TEST_F(SettingsTest, WindowsIniIsAPlainIniOnTheEnvironmentFile) {
  std::filesystem::create_directories(dir.File("Environment"));
  OpenWindowsIni();
  ASSERT_TRUE(WindowsIni);
  // An empty value is stored here as "Width=" with nothing behind the sign, while TQIniFile stores
  // it as one blank. This file therefore has to be opened as the plain class.
  WindowsIni->WriteString("Explorer", "Width", "");
  EXPECT_EQ(ReadFileBytes(Paths.WindowsEnv), "[Explorer]\r\nWidth=\r\n");  // no blank rule here
  CloseWindowsIni();
  EXPECT_FALSE(WindowsIni);
}

// The first load finds no Tutorial key, takes it as true and stores 0; the second reads that 0.
// Without the write the tutorial would come up at each start.
TEST_F(SettingsTest, TutorialIsShownOnlyByTheFirstLoad) {
  LoadSettings(indexStocks);
  EXPECT_TRUE(ShowTutorial);
  LoadSettings(indexStocks);
  EXPECT_FALSE(ShowTutorial);
  EXPECT_EQ(PlainIni(SettingsBytes())["General/Tutorial"], "0");
}

// Each row is one file, one load and two results, because the global and the stored text can part
// ways. MaxShown=1000 is limited to 200 and written back as 200. Days=5000 is limited to 2500 in
// memory while the file keeps 5000. Threads has two ranges: 25 stays 25 in the global, but the
// file gets 10, and -3 gives 0 in the global and 1 in the file.
TEST_F(SettingsTest, KeyTableLimitsAndWritesBack) {
  struct Case {
    const char* stored;                  // the file before the load
    // A function and not a value, since the global has to be read after the load of its own row.
    std::function<std::string()> global;  // the global after it
    // Kept as text so that numbers, fonts, sources and references fit one table. Unusable input
    // ends in different ways: Grid Default=70000 is clamped to 65535, "LOC1x2" falls back to the
    // default LOC1020000, and a single blank counts as empty, which gives LOC100 for a source. For
    // RelativeSymbol, a stock of 70000 falls back to 42,9,-1, but "<SD>12</SD>" with its missing
    // timeframe gives 65535,65535,-1.
    const char* expected;
    const char* key;       // "Section/Key" looked at in the file after the load
    // A key that is not written back keeps its text even when it was unusable, such as OldDBAge=x.
    // With Database=1 and no Automatic key, UpdateAutomatic becomes 1 and the load adds no
    // Automatic line.
    const char* fileAfter;  // its stored value, or "<missing>"
  } cases[] = {
      {"[Download]\r\nDays=5000\r\n", [] { return std::to_string(DownloadDays); }, "2500", "Download/Days", "5000"},
      {"[Download]\r\nDays=100\r\n", [] { return std::to_string(DownloadDays); }, "100", "Download/Days", "100"},
      {"[Download]\r\nDays=-5\r\n", [] { return std::to_string(DownloadDays); }, "1", "Download/Days", "-5"},
      {"[Download]\r\nDays=0\r\n", [] { return std::to_string(DownloadDays); }, "1", "Download/Days", "0"},
      {"[Chart]\r\nMaxShown=1000\r\n", [] { return std::to_string(ChartMaxShown); }, "200", "Chart/MaxShown", "200"},
      {"[Chart]\r\nMaxShown=1\r\n", [] { return std::to_string(ChartMaxShown); }, "5", "Chart/MaxShown", "5"},
      {"[Chart]\r\nMaxShown=abc\r\n", [] { return std::to_string(ChartMaxShown); }, "200", "Chart/MaxShown", "200"},
      {"[Download]\r\nFetchtime=0\r\n", [] { return std::to_string(FetchInterval); }, "1", "Download/Fetchtime", "1"},
      {"[Download]\r\nFetchtime=300\r\n", [] { return std::to_string(FetchInterval); }, "60", "Download/Fetchtime",
       "60"},
      {"[Download]\r\nThreads=25\r\n", [] { return std::to_string(DownloadThreads); }, "25", "Download/Threads", "10"},
      {"[Download]\r\nThreads=-3\r\n", [] { return std::to_string(DownloadThreads); }, "0", "Download/Threads", "1"},
      {"[Download]\r\nFetchthreads=500\r\n", [] { return std::to_string(FetchThreads); }, "100",
       "Download/Fetchthreads", "10"},
      {"[Scan]\r\nIntradayRecency=5\r\n", [] { return std::to_string(ScanIntradayRecency); }, "15",
       "Scan/IntradayRecency", "15"},
      {"[Scan]\r\nIntradayRecency=300\r\n", [] { return std::to_string(ScanIntradayRecency); }, "120",
       "Scan/IntradayRecency", "120"},
      {"[Misc]\r\nEditor=C:\\Tools\\VI.EXE\r\n", [] { return ExternalEditor; }, "c:\\tools\\vi.exe", "Misc/Editor",
       "c:\\tools\\vi.exe"},
      {"[Misc]\r\nEditor= \r\n", [] { return ExternalEditor; }, "", "Misc/Editor", " "},
      {"[Update]\r\nDatabase=1\r\n", [] { return std::to_string(UpdateAutomatic); }, "1", "Update/Automatic",
       "<missing>"},
      {"[Update]\r\nAutomatic=1\r\n", [] { return std::to_string(UpdateAutomatic); }, "1", "Update/Automatic", "1"},
      {"[Update]\r\nProgram=1\r\n", [] { return std::to_string(UpdateCheckAtStart); }, "1", "Update/Program", "1"},
      {"[Chart]\r\nSkip=1\r\n", [] { return std::to_string(ChartSkip); }, "0", "Chart/Skip", "1"},
      {"[Chart]\r\nFullname=0\r\n", [] { return std::to_string(ChartFullName); }, "0", "Chart/Fullname", "0"},
      {"[Chart]\r\nFullname=7\r\n", [] { return std::to_string(ChartFullName); }, "1", "Chart/Fullname", "1"},
      {"[Chart]\r\nFullname=yes\r\n", [] { return std::to_string(ChartFullName); }, "1", "Chart/Fullname", "1"},
      {"[Chart]\r\nExternal=1\r\n", [] { return std::to_string(ChartExternal); }, "1", "Chart/External", "1"},
      {"[Simulation]\r\nNetSimul=0\r\n", [] { return std::to_string(NetSimulation); }, "0", "Simulation/NetSimul",
       "0"},
      {"[Grid]\r\nDefault=70000\r\n", [] { return std::to_string(GridDefaultSetup); }, "65535", "Grid/Default",
       "70000"},
      {"[Grid]\r\nDefault=-1\r\n", [] { return std::to_string(GridDefaultSetup); }, "0", "Grid/Default", "-1"},
      {"[Update]\r\nOldDBAge=x\r\n", [] { return std::to_string(UpdateOldDBAge); }, "-1", "Update/OldDBAge", "x"},
      {"[Database]\r\nRecognized=2024-12-18\r\n", [] { return FloatToText(DatabaseRecognized); }, "45644",
       "Database/Recognized", "2024-12-18"},
      {"[Database]\r\nRecognized=18.12.2024\r\n", [] { return FloatToText(DatabaseRecognized); }, "0",
       "Database/Recognized", "18.12.2024"},
      {"[Database]\r\nDefault= \r\n", [] { return SourceToText(DefaultFilter); }, "LOC100", "Database/Default", " "},
      {"[Database]\r\nDefault=LOC10201\r\n", [] { return SourceToText(DefaultFilter); }, "LOC10201",
       "Database/Default", "LOC10201"},
      {"[Database]\r\nDefault=LOC1x2\r\n", [] { return SourceToText(DefaultFilter); }, "LOC1020000",
       "Database/Default", "LOC1x2"},
      {"[Database]\r\nDefault=LOC10000000000000000000000\r\n", [] { return SourceToText(DefaultFilter); },
       "LOC1020000", "Database/Default", "LOC10000000000000000000000"},  // eleven levels
      {"[General]\r\nOpenSource=LOC300\r\n", [] { return SourceToText(OpenSource); }, "LOC300",
       "General/OpenSource", "LOC300"},
      {"[Chart]\r\nRelativeSymbol=<sd>12,9</sd>\r\n", [] { return RefText(RelativeSymbol); }, "12,9,-1",
       "Chart/RelativeSymbol", "<sd>12,9</sd>"},
      {"[Chart]\r\nRelativeSymbol=<SD>12</SD>\r\n", [] { return RefText(RelativeSymbol); }, "65535,65535,-1",
       "Chart/RelativeSymbol", "<SD>12</SD>"},
      {"[Chart]\r\nRelativeSymbol=<SD>x,9,-1</SD>\r\n", [] { return RefText(RelativeSymbol); }, "42,9,-1",
       "Chart/RelativeSymbol", "<SD>x,9,-1</SD>"},
      {"[Chart]\r\nRelativeSymbol=<SD>70000,9,-1</SD>\r\n", [] { return RefText(RelativeSymbol); }, "42,9,-1",
       "Chart/RelativeSymbol", "<SD>70000,9,-1</SD>"},
      {"[Chart]\r\nRelativeSymbol= \r\n", [] { return RefText(RelativeSymbol); }, "65535,65535,-1",
       "Chart/RelativeSymbol", " "},
      {"[Chart]\r\nFont=\"Arial\", 10, [Bold|Italic], [clBlack]\r\n", [] { return FontToString(ChartFont); },
       "\"Arial\", 10, [Bold|Italic], [clBlack]", "Chart/Font", "\"Arial\", 10, [Bold|Italic], [clBlack]"},
      {"[Chart]\r\nFont=\"Arial\", big, [], [clBlack]\r\n", [] { return FontToString(ChartFont); },
       "\"MS Sans Serif\", 8, [], [clWindowText]", "Chart/Font", "\"Arial\", big, [], [clBlack]"},
      {"[Alert]\r\nSound=/snd/ding.wav\r\n", [] { return AlertSoundFile; }, "/snd/ding.wav", "Alert/Sound",
       "/snd/ding.wav"},
      {"[Services]\r\nQuotes=127.0.0.1:8080\r\n", [] { return ServiceHosts.Quotes; }, "127.0.0.1:8080",
       "Services/Quotes", "127.0.0.1:8080"},
      {"[Statistic]\r\nExpression= \r\n", [] { return StatisticExpression; }, "", "Statistic/Expression", " "},
  };
  // The globals are not reset between rows, so a load has to set its global again whatever the
  // previous row left there. Store replaces the file, so each row begins with the one key it
  // names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Store(c.stored);
    LoadSettings(indexStocks);
    EXPECT_EQ(c.global(), c.expected);
    auto values = PlainIni(SettingsBytes());
    // find and not operator[], which would insert an empty string and make a missing key look like
    // an empty one.
    auto found = values.find(c.key);
    EXPECT_EQ(found == values.end() ? "<missing>" : found->second, c.fileAfter);
  }
}

// The two keys contradict each other when both are 1. Always Confirm wins: AssumeOnline is false
// and Auto Connect is written back as 0, so that file and globals agree.
TEST_F(SettingsTest, AlwaysConfirmTurnsAutoConnectOff) {
  Store("[Data]\r\nAuto Connect=1\r\nAlways Confirm=1\r\n");
  LoadSettings(indexStocks);
  EXPECT_FALSE(AssumeOnline);
  EXPECT_TRUE(AlwaysConfirm);
  auto values = PlainIni(SettingsBytes());
  EXPECT_EQ(values["Data/Auto Connect"], "0");
  EXPECT_EQ(values["Data/Always Confirm"], "1");

  // Counter-case: with Always Confirm at 0 the same Auto Connect=1 survives in both places, so the
  // rule depends on the second key.
  Store("[Data]\r\nAuto Connect=1\r\nAlways Confirm=0\r\n");
  LoadSettings(indexStocks);
  EXPECT_TRUE(AssumeOnline);
  EXPECT_EQ(PlainIni(SettingsBytes())["Data/Auto Connect"], "1");
}

// The stock is taken from position 8 of the list and has to lie within the database's LastIndex,
// 100 here. In "9,9,-1" the first 9 is that stock and the second a fixed timeframe, as "100,9,-1"
// shows. A short list, a stock past the limit or a null database gives the empty reference.
TEST_F(SettingsTest, RelativeSymbolDefaultNeedsANinthIndexStockOfTheDatabase) {
  struct Case {
    std::vector<std::uint16_t> stocks;
    bool withDatabase;
    const char* expected;
  } cases[] = {
      {{}, true, "65535,65535,-1"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, true, "65535,65535,-1"},          // eight entries: no position 8
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, true, "9,9,-1"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 100}, true, "100,9,-1"},           // LastIndex itself
      {{1, 2, 3, 4, 5, 6, 7, 8, 101}, true, "65535,65535,-1"},     // past LastIndex
      {{1, 2, 3, 4, 5, 6, 7, 8, 65535}, true, "65535,65535,-1"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, false, "65535,65535,-1"},      // no database loaded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stocks.size() << " entries, database " << c.withDatabase);
    TWordList list;
    for (std::uint16_t s : c.stocks) list.Add(s);
    // Remembered per round, so that the round without a database does not leave the pointer null
    // for TearDown or for a row added later.
    TStockDatabase* db = StockDatabase;
    if (!c.withDatabase) StockDatabase = nullptr;
    // The rule is checked twice, directly and then through a load that has no stored
    // RelativeSymbol.
    EXPECT_EQ(RefText(DefaultRelativeSymbol(list)), c.expected);
    // The previous round's load left a file behind. Removing it makes the default the one possible
    // source of the value; in the first round there is nothing to remove, which is no error.
    std::filesystem::remove(Paths.Settings);
    LoadSettings(list);
    EXPECT_EQ(RefText(RelativeSymbol), c.expected);
    StockDatabase = db;
  }
}

// Two states count as not ready: no ProgramReady hook at all, and a hook that returns false. The
// comparison is with the bytes after the load, since the load has already written its own keys.
TEST_F(SettingsTest, SaveWritesNothingBeforeTheProgramIsReady) {
  LoadSettings(indexStocks);
  std::string before = SettingsBytes();
  SaveSettings(false);
  EXPECT_EQ(SettingsBytes(), before);
  SettingsHooks.ProgramReady = [] { return false; };
  SaveSettings(false);
  EXPECT_EQ(SettingsBytes(), before);
}

// Sets the globals directly, saves, and looks at the stored text. These are the keys that the load
// does not write back, so a value missing here would be lost at the end of a run.
TEST_F(SettingsTest, SaveWritesTheKeysNoControlWrites) {
  // Nothing in the test clears UpdateMessages, yet the save stores the key as empty. A message is
  // thus read by a load and gone from the file after the save.
  Store("[Update]\r\nMessages=Welcome back\r\n");
  LoadSettings(indexStocks);
  EXPECT_EQ(UpdateMessages, "Welcome back");
  bool ready = true;
  // Captured by reference, so that setting ready to false further down changes the answer without
  // installing a new hook.
  SettingsHooks.ProgramReady = [&] { return ready; };
  // The save asks this hook for the text and puts the answer into both the file and
  // DefaultDrawingText.
  SettingsHooks.DrawingText = [] { return "(1)(2)(Text)"; };
  RelativeSymbol = TStockDataRef{12, 9, -1};
  GridDefaultSetup = 4;
  DefaultFilter = TextToSource("LOC1020001");
  // A day number; the file spells the same day as 2024-12-18.
  DatabaseRecognized = 45644;
  UpdateRecognized = 50;
  OpenSource = ClearedSource();
  StatisticExpression = "LastClose > 50";
  SaveSettings(false);
  auto values = PlainIni(SettingsBytes());
  EXPECT_EQ(values["Chart/Drawtool"], "(1)(2)(Text)");
  EXPECT_EQ(DefaultDrawingText, "(1)(2)(Text)");
  EXPECT_EQ(values["Chart/RelativeSymbol"], "<SD>12,9,-1</SD>");
  EXPECT_EQ(values["Grid/Default"], "4");
  EXPECT_EQ(values["Database/Default"], "LOC1020001");
  EXPECT_EQ(values["Database/Recognized"], "2024-12-18");
  EXPECT_EQ(values["Update/Recognized"], "50");
  EXPECT_EQ(values["Update/Messages"], " ");  // empty, stored as one blank
  EXPECT_EQ(values["Update/OldDBAge"], "777");  // the database's age stamp
  EXPECT_EQ(values["Update/Version"], "0.946");
  EXPECT_EQ(values["General/OpenSource"], "LOC100");  // the cleared address
  EXPECT_EQ(values["Statistic/Expression"], "LastClose > 50");

  // Force writes before the program is ready.
  ready = false;
  StatisticExpression = "Volume > 1";
  SaveSettings(true);
  EXPECT_EQ(PlainIni(SettingsBytes())["Statistic/Expression"], "Volume > 1");
}

// The log proves the order: the preferences window is closed before readiness is asked, and so
// before anything is saved. Afterwards the ini object is gone, and a second call has to cope with
// that.
TEST_F(SettingsTest, CloseSettingsClosesTheWindowSavesAndFrees) {
  LoadSettings(indexStocks);
  std::vector<std::string> calls;
  SettingsHooks.ClosePreferences = [&] { calls.push_back("close"); };
  SettingsHooks.ProgramReady = [&] {
    calls.push_back("ready?");
    return true;
  };
  CloseSettings();
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "ready?"}));
  EXPECT_FALSE(SettingsIni);
  // Read from disk after the ini object was freed, which shows that the save reached the file.
  EXPECT_EQ(PlainIni(SettingsBytes())["Update/Version"], "0.946");
  CloseSettings();  // nothing left to save
}

// The blank tells a value emptied on purpose from a missing key. The bytes are compared while the
// object is still open, so each WriteString has to reach the file at once.
TEST_F(SettingsTest, EmptyValueIsWrittenAsOneBlankAndReadAsEmpty) {
  TQIniFile ini(Paths.Settings);
  ini.WriteString("Misc", "Editor", "");
  EXPECT_EQ(SettingsBytes(), "[Misc]\r\nEditor= \r\n");
  // The passed default differs from the expected result: getting "notepad.exe" would mean that the
  // blank was taken for a missing key.
  EXPECT_EQ(ini.ReadString("Misc", "Editor", "notepad.exe"), "");
  ini.WriteString("Misc", "Editor", "vi");
  EXPECT_EQ(SettingsBytes(), "[Misc]\r\nEditor=vi\r\n");
}

TEST_F(SettingsTest, FileIsReadableByAPlainIniReader) {
  Store("[Chart]\r\nMaxShown=150\r\n");
  LoadSettings(indexStocks);
  SettingsHooks.ProgramReady = [] { return true; };
  SaveSettings(false);
  auto values = PlainIni(SettingsBytes());
  // The stored MaxShown is among the 20, so it adds nothing. Adding or dropping a key that is
  // written changes this total.
  EXPECT_EQ(values.size(), 31u);  // 20 written back by the load, 11 by the save
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    // The first slash is the right one, as a key may contain another: "Streaming/Indicate Bid/Ask"
    // splits into "Streaming" and "Indicate Bid/Ask". This holds as long as no section name has a
    // slash.
    std::size_t slash = name.find('/');
    EXPECT_EQ(SettingsIni->ReadString(name.substr(0, slash), name.substr(slash + 1), "<none>"),
              value == " " ? "" : value);
  }
}

// Under a decimal comma, number formatting that follows the locale would write 0,946 and stop
// reading 0.946 at the point. Saving and loading again in such a locale shows that neither
// direction depends on it.
TEST_F(SettingsTest, RoundTripIsLocaleIndependent) {
  Store("[Database]\r\nRecognized=2024-12-18\r\n[Update]\r\nOldDBAge=12\r\n[Chart]\r\nMaxShown=150\r\n");
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  std::string restore = previous ? previous : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the decimal-comma locale de_DE.UTF-8 must exist (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  LoadSettings(indexStocks);
  SettingsHooks.ProgramReady = [] { return true; };
  // The half day is there to be lost: the key holds a date without a time, so 45644.5 is stored as
  // 2024-12-18 and read back as 45644.
  DatabaseRecognized = 45644.5;
  SaveSettings(false);
  // Taken before the second load, which writes to the file again.
  std::string bytes = SettingsBytes();
  // Clears what is still in memory, so that the values checked below can come only from the file.
  ResetSettingsGlobals();
  LoadSettings(indexStocks);
  std::setlocale(LC_ALL, restore.c_str());

  auto values = PlainIni(bytes);
  EXPECT_EQ(values["Update/Version"], "0.946");
  EXPECT_EQ(values["Database/Recognized"], "2024-12-18");
  // Exact comparison is fine here: parsing "0.946" correctly rounded gives the same double as the
  // literal.
  EXPECT_EQ(SettingsIni->ReadFloat("Update", "Version", 0), 0.946);
  EXPECT_EQ(DatabaseRecognized, 45644);
  EXPECT_EQ(ChartMaxShown, 150);
  // The 12 in the original file is replaced at the save by the Stamp of the fixture's database.
  EXPECT_EQ(UpdateOldDBAge, 777);
}

// The file holds ten flags, one per line. A missing file is a normal start and returns true, while
// a short or unreadable one returns false with an error text and keeps the flags read so far.
TEST_F(SettingsTest, DefaultTimeframesFile) {
  std::string error;
  EXPECT_TRUE(LoadDefaultTimeframes(&error));  // missing: all 0
  EXPECT_EQ(DefaultTimeframes, (std::array<std::uint8_t, 10>{}));

  // The uneven pattern, with ones at 0, 3 and 9, would expose a shifted or reversed order.
  DefaultTimeframes = {1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  SaveDefaultTimeframes();
  EXPECT_EQ(ReadFileBytes(Paths.TimeframesConfig), "1\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n");
  DefaultTimeframes.fill(0);
  EXPECT_TRUE(LoadDefaultTimeframes(&error));
  EXPECT_EQ(DefaultTimeframes, (std::array<std::uint8_t, 10>{1, 0, 0, 1, 0, 0, 0, 0, 0, 1}));

  // Flags not listed are 0 by aggregate initialisation, so each load has to clear what the one
  // before left. In "1\n0\nx\n1\n" the 1 behind the x is not picked up; that row also shows that a
  // bare LF is accepted as a line end.
  struct Case {
    const char* content;
    std::array<std::uint8_t, 10> flags;
  } bad[] = {
      {"1\r\n1\r\n1\r\n", {1, 1, 1}},           // three lines: those three kept
      {"1\n0\nx\n1\n", {1, 0}},                 // a line that is no number stops the read
      {"", {}},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.content);
    WriteFileBytes(Paths.TimeframesConfig, c.content);
    // Emptied so that the text checked below has to come from this load.
    error.clear();
    EXPECT_FALSE(LoadDefaultTimeframes(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(DefaultTimeframes, c.flags);
  }
}

TEST(SettingsAlertSound, DefaultSoundIsTheShippedDataFile) {
  TPaths saved = Paths;
  SetProgramRoot("/opt/q/");
  SetupPaths(false);
  // Both strings are copied while the test root is in force, because the globals are put back
  // before the checks run.
  std::string sound = Paths.DefaultAlertSound, viaSettings = DefaultAlertSoundFile();
  Paths = saved;
  SetProgramRoot(saved.Root);
  EXPECT_EQ(sound, "/opt/q/Data/notify.wav");
  EXPECT_EQ(viaSettings, "/opt/q/Data/notify.wav");
}

// The default of [Alert] Sound ships with the program: a whole RIFF/WAVE PCM file.
TEST(SettingsAlertSound, ShippedNotifyWavIsAValidWaveFile) {
  // The source tree and the program root each hold a copy, and both have to pass.
  for (std::string path : {std::string(QUORIN_SOURCE_DIR) + "/dist/Data/notify.wav",
                           std::string(QUORIN_ROOT_DIR) + "/Data/notify.wav"}) {
    SCOPED_TRACE(path);
    std::string b = ReadFileBytes(path);
    // 44 bytes is the size of the plain header: 12 for RIFF, 24 for the format chunk and 8 for the
    // data chunk's head. A shorter file ends the test here, before the fixed offsets below are
    // read.
    ASSERT_GE(b.size(), 44u);
    auto u32 = [&](std::size_t at) {
      // Little-endian, as RIFF demands. The cast to unsigned char prevents sign extension; where
      // char is signed, a byte 0xFF would otherwise widen to 0xFFFFFFFF and spoil the higher
      // bytes.
      return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
             static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
    };
    // Reads four bytes and keeps the lower two. The highest offset used is 34, so it stays within
    // the 44 bytes.
    auto u16 = [&](std::size_t at) { return u32(at) & 0xFFFF; };
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and the size field, 8 bytes together.
    EXPECT_EQ(u32(4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);   // PCM
    EXPECT_EQ(u16(22), 1u);   // mono
    EXPECT_EQ(u32(28), u32(24) * u16(32));  // bytes per second = rate x block
    EXPECT_EQ(u16(34), 16u);
    // The data chunk has to follow the format chunk directly, and its length has to reach exactly
    // to the end of the file, so extra chunks are refused.
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(u32(40), b.size() - 44);
    EXPECT_GT(u32(40), 0u);
  }
}

// The port is optional and defaults to the 80 passed in; a given one has to be all digits and
// within 1 to 65535. Brackets keep the colons of an IPv6 address apart from the port's colon and
// are stripped, so "[::1]:9000" gives "::1" and 9000. Blanks around the text are dropped.
TEST(SettingsServices, SplitServiceHost) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1", true, "127.0.0.1", 80},    {"127.0.0.1:8080", true, "127.0.0.1", 8080},
      {" quotes.example:443 ", true, "quotes.example", 443}, {"[::1]:9000", true, "::1", 9000},
      {"[::1]", true, "::1", 80},              {"", false, "", 0},
      {":80", false, "", 0},                   {"host:", false, "", 0},
      {"host:0", false, "", 0},                {"host:65536", false, "", 0},
      {"host:8o", false, "", 0},               {"[::1", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Start values that no row expects, so an output left unwritten on success is noticed.
    std::string host = "unset";
    int port = -1;
    EXPECT_EQ(SplitServiceHost(c.text, 80, host, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      // On failure the caller's host has to stay as it was.
      EXPECT_EQ(host, "unset");
    }
  }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The feed's once built-in fallback account is a setting with the same shipped value.
TEST(FeedFallbackAccountSetting, DefaultsToTheShippedAccountAndFollowsTheFile) {
  test::TempDir dir;
  // There is no fixture here, so the test saves Paths itself and undoes its other global changes
  // at the end.
  TPaths saved = Paths;
  SetProgramRoot(dir.Path());
  SetupPaths(true);
  TWordList indexStocks;
  LoadSettings(indexStocks);
  EXPECT_EQ(FeedFallbackAccount().User, "vrap");
  EXPECT_EQ(FeedFallbackAccount().Password, "vrap");
  // Closed before the file is replaced, so that the second load opens the new content with a new
  // object.
  CloseSettings();
  test::WriteFileBytes(Paths.Settings, "[Services]\r\nFeedUser=alice\r\nFeedPassword=secret\r\n");
  LoadSettings(indexStocks);
  EXPECT_EQ(FeedFallbackAccount().User, "alice");
  EXPECT_EQ(FeedFallbackAccount().Password, "secret");
  CloseSettings();
  ResetSettingsGlobals();
  // The account taken from the file is shared by the whole process; it is set back explicitly so
  // that later tests do not see it.
  SetFeedFallbackAccount(TFeedAccount{"vrap", "vrap"});
  Paths = saved;
  SetProgramRoot("");
}

}  // namespace
}  // namespace quorin
