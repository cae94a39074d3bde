// The user settings: Configuration/settings.ini, one program-wide global per key, the loader
// that fills them, the save routine for the keys no Preferences control writes, and
// Configuration/timeframes.cfg.
//
// The loader itself applies every rule by which the Preferences controls write a key back
// while they are filled (a ticked box writes "1", a spin writes its limited value, ...), as if
// every control started cleared, so that the file never depends on how a window happens to
// be set up. The Preferences dialog only mirrors the globals and writes single keys when the
// user changes them.
//
// [Chart] Drawtool stays text here: the drawing text form belongs to the chart library, which
// reads DefaultDrawingText and hands its current text back through SettingsHooks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/inifile.h"
#include "platform/seams.h"

namespace quorin {

// The settings file class: an empty value is stored as one blank and a value that reads back
// as one blank is empty, so that an empty key survives editors and tools that drop "Key=".
class TQIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
};

// What the settings need from the rest of the program, installed by start-up (and tests).
struct TSettingsHooks {
  // Start-up's program-ready flag: SaveSettings without Force writes nothing until it says so.
  TSeam<bool()> ProgramReady{"SettingsHooks.ProgramReady"};
  // Shows a status text and lets the message loop run once (the splash shows it).
  TSeam<void(const std::string&)> ShowStatus{"SettingsHooks.ShowStatus"};
  // Closes (hides) the Preferences window; called by CloseSettings.
  TSeam<void()> ClosePreferences{"SettingsHooks.ClosePreferences"};
  // The chart library's current drawing style in its text form; when set, SaveSettings takes
  // [Chart] Drawtool from it, otherwise from DefaultDrawingText.
  TSeam<std::string()> DrawingText{"SettingsHooks.DrawingText"};
};
extern TSettingsHooks SettingsHooks;

// ---- the settings file objects ----
// True while start-up part 1 runs (the shell's start-up sets it); the Preferences read it.
inline std::atomic<bool> StartupPart1Running{false};
extern std::unique_ptr<TQIniFile> SettingsIni;  // Configuration/settings.ini, from LoadSettings to CloseSettings
extern std::unique_ptr<TIniFile> WindowsIni;    // Environment/windows, the source explorer's
void OpenWindowsIni();                           // on Paths.WindowsEnv
void CloseWindowsIni();

// ---- the settings globals (zero values until the first load) ----
// Read by worker threads while the dialog may change them: atomics.
extern std::atomic<int> DownloadThreads;             // [Download] Threads, as read (0..100)
extern std::atomic<int> DownloadDays;                // [Download] Days, 0..2500
extern std::atomic<bool> IndicesEnabled;             // [Download] Indices
extern std::atomic<int> FetchThreads;                // [Download] Fetchthreads, as read (0..100)
extern std::atomic<std::uint8_t> FetchInterval;      // [Download] Fetchtime, seconds 1..60

extern int ChartMaxShown;              // [Chart] MaxShown, 5..200
extern TFont ChartFont;                // [Chart] Font
extern bool ChartSkip;                 // [Chart] Skip: always false after a load
extern std::string DefaultDrawingText;  // [Chart] Drawtool, the drawing text form
extern TStockDataRef RelativeSymbol;   // [Chart] RelativeSymbol
extern std::string ExternalEditor;     // [Misc] Editor, lower-cased
extern bool ChartShowInfo;             // [Chart] ShowInfo
extern bool ChartFullName;             // [Chart] Fullname
extern bool ChartHideHint;             // [Chart] HideHint
extern bool ChartExternal;             // [Chart] External
extern bool GridExternal;              // [Grid] External
extern std::uint16_t GridDefaultSetup;  // [Grid] Default
extern TSourceAddress DefaultFilter;   // [Database] Default
extern bool StreamIndicateHL;          // [Streaming] Indicate HL
extern bool StreamIndicateBidAsk;      // [Streaming] Indicate Bid/Ask
extern bool StreamIndicateTradeHL;     // [Streaming] Indicate Trade HL
extern bool StreamIndicateTradeBidAsk;  // [Streaming] Indicate Trade Bid/Ask
extern bool AutoReopenWindows;         // [Windows] Auto Reopen
extern bool AutoRestartOperations;     // [Operations] Auto Restart
extern bool AssumeOnline;              // [Data] Auto Connect
extern bool AlwaysConfirm;             // [Data] Always Confirm
extern bool UpdateDatabaseAtStart;     // [Update] Database
// [Update] Program: true means "at the program start (quicker)", false "when connecting".
extern bool UpdateCheckAtStart;
extern bool UpdateAutomatic;           // [Update] Automatic
extern bool UpdateAskBeforeDownload;   // [Update] Ask
extern std::string UpdateMessages;     // [Update] Messages
extern bool AlertAutoRefresh;          // [Alert] Refresh
extern bool ChartAutoRefresh;          // [Chart] Refresh
extern bool ScanUpdateFirst;           // [Scan] Update
extern std::string AlertSoundFile;     // [Alert] Sound
extern bool ShowTutorial;              // [General] Tutorial
extern bool FetchEnabled;              // [Download] Yahoo
extern TSourceAddress OpenSource;      // [General] OpenSource
extern std::string StatisticExpression;  // [Statistic] Expression
extern std::uint8_t ScanIntradayRecency;  // [Scan] IntradayRecency, minutes 15..120
extern int UpdateOldDBAge;             // [Update] OldDBAge
extern double DatabaseRecognized;      // [Database] Recognized (date)
extern int UpdateRecognized;           // [Update] Recognized
extern bool NetSimulation;             // [Simulation] NetSimul

// [Services]: the outside services' addresses, each "host" or "host:port" (HomePage and the
// broker pages full URLs, SupportMail a mail address). Empty by default: an operation whose
// address is empty fails the way a failed connection does. Nothing writes them.
struct TServiceSettings {
  std::string HistoryPage, HistoryTable, Quotes, Feed1, Feed2, StreamerLogin, Streamer, Forum, HomePage,
      SupportMail, Broker1, Broker2, Broker3;
  // The intraday feed's fallback account (shipped value "vrap"/"vrap"), used when no feed
  // logon record is enabled.
  std::string FeedUser = "vrap", FeedPassword = "vrap";
};
extern TServiceSettings ServiceHosts;
// Splits "host" or "host:port" (an IPv6 host in brackets); port is defaultPort when absent.
// False for an empty host or a port that is no number in 1..65535.
bool SplitServiceHost(std::string_view text, int defaultPort, std::string& host, int& port);

// Configuration/timeframes.cfg: element i is 1 when timeframe i is downloaded by default.
extern std::array<std::uint8_t, 10> DefaultTimeframes;

// ---- defaults and limits of the key table ----
constexpr int MaxDownloadDays = 2500;
constexpr int SpinThreadsMin = 1, SpinThreadsMax = 10;        // Threads and Fetchthreads controls
constexpr int MaxShownMin = 5, MaxShownMax = 200;
constexpr int FetchtimeMin = 1, FetchtimeMax = 60;
constexpr int IntradayRecencyMin = 15, IntradayRecencyMax = 120;
constexpr const char* DefaultFilterDefault = "LOC1020000";
constexpr double SettingsVersion = 0.946;
// Data/notify.wav under the program root, shipped with the program.
std::string DefaultAlertSoundFile();
// "MS Sans Serif", 8 points, the window-text colour.
TFont DefaultChartFont();
// The default of [Chart] RelativeSymbol: the daily data of the stock at position 8 of the
// index-stock list; a cleared reference when the list has fewer than nine entries or that
// entry is no stock of the database (none loaded counts as no stock).
TStockDataRef DefaultRelativeSymbol(const TWordList& indexStocks);

// ---- load and save ----
// Creates SettingsIni anew on Paths.Settings and fills every global in the key table's order,
// writing back what the Preferences controls write while they are filled: every ticked box
// ("1"), [Misc] Editor lower-cased, the spin values limited to their ranges, [Update]
// Automatic when false, [Data] Auto Connect "0" when Always Confirm forces it off, and
// [General] Tutorial "0" once it was read true. The globals are all set even when a write
// fails; the first EIniFileError is then rethrown at the end.
void LoadSettings(const TWordList& indexStocks);
// Writes the keys that no control writes, unless the program is not ready and force is false
// (every caller passes false). Nothing without a SettingsIni. Throws EIniFileError.
void SaveSettings(bool force);
// Closes the Preferences window, saves (force false) and frees SettingsIni.
void CloseSettings();

// Reads Configuration/timeframes.cfg into DefaultTimeframes (all 0 first; a missing file
// leaves them so). A file of fewer than ten lines, or a line that is no integer, is reported
// (false, error set) and keeps the flags read before it.
bool LoadDefaultTimeframes(std::string* error = nullptr);
// Writes DefaultTimeframes as ten lines "1"/"0" (replacing the file). Throws EStreamError.
void SaveDefaultTimeframes();

// The zero values that the globals hold before the first load (tests).
void ResetSettingsGlobals();

}  // namespace quorin
