/*
 * Turns the settings file into program-wide globals and writes a part of them back. LoadSettings
 * creates SettingsIni, reads the keys through a TLoader that also makes the write-backs and holds
 * back the first write error, then loads the logon records. SaveSettings works on the same
 * SettingsIni and CloseSettings frees it, so a save before the first load or after a close does
 * nothing. The default comparison stock is looked up in the stock database, which must be in
 * memory before LoadSettings for that default to be found. The default timeframes live in a text
 * file with their own load and save.
 */
#include "market_data/settings.h"

#include "market_data/historysources.h"

#include "market_data/stockdataref.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "market_data/_fundamental.h"
#include "market_data/logon.h"
#include "market_data/paths.h"
#include "market_data/timeframes.h"

namespace quorin {

// ---- TQIniFile ----

std::string TQIniFile::ReadString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const {
  std::string value = TIniFile::ReadString(section, key, defaultValue);
  // The test is for exactly one blank, the form WriteString gives an empty value; two blanks come
  // back unchanged. A default of one blank would also turn empty here.
  return value == " " ? std::string() : value;
}

void TQIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  TIniFile::WriteString(section, key, value.empty() ? std::string_view(" ") : value);
}

// ---- globals ----

TSettingsHooks SettingsHooks;
// Null until LoadSettings and again after CloseSettings; SaveSettings tests for that before it
// writes.
std::unique_ptr<TQIniFile> SettingsIni;
std::unique_ptr<TIniFile> WindowsIni;

// LoadSettings limits each of these before the store, so a worker thread does not catch the raw
// file value from it. Each is atomic by itself; two read in a row may come from different loads.
std::atomic<int> DownloadThreads{0};
std::atomic<int> DownloadDays{0};
std::atomic<bool> IndicesEnabled{false};
std::atomic<int> FetchThreads{0};
std::atomic<std::uint8_t> FetchInterval{0};

int ChartMaxShown = 0;
TFont ChartFont;
bool ChartSkip = false;
std::string DefaultDrawingText;
TStockDataRef RelativeSymbol;
std::string ExternalEditor;
bool ChartShowInfo = false;
bool ChartFullName = false;
bool ChartHideHint = false;
bool ChartExternal = false;
bool GridExternal = false;
std::uint16_t GridDefaultSetup = 0;
TSourceAddress DefaultFilter;
bool StreamIndicateHL = false;
bool StreamIndicateBidAsk = false;
bool StreamIndicateTradeHL = false;
bool StreamIndicateTradeBidAsk = false;
bool AutoReopenWindows = false;
bool AutoRestartOperations = false;
bool AssumeOnline = false;
bool AlwaysConfirm = false;
bool UpdateDatabaseAtStart = false;
bool UpdateCheckAtStart = false;
bool UpdateAutomatic = false;
bool UpdateAskBeforeDownload = false;
std::string UpdateMessages;
bool AlertAutoRefresh = false;
bool ChartAutoRefresh = false;
bool ScanUpdateFirst = false;
std::string AlertSoundFile;
bool ShowTutorial = false;
bool FetchEnabled = false;
TSourceAddress OpenSource;
std::string StatisticExpression;
std::uint8_t ScanIntradayRecency = 0;
int UpdateOldDBAge = 0;
double DatabaseRecognized = 0;
int UpdateRecognized = 0;
bool NetSimulation = false;
TServiceSettings ServiceHosts;
std::array<std::uint8_t, 10> DefaultTimeframes{};

// Covers the settings values only: the two ini objects and SettingsHooks stay as they are. A new
// global needs its line here too, or a value from an earlier load survives the reset.
void ResetSettingsGlobals() {
  DownloadThreads = 0;
  DownloadDays = 0;
  IndicesEnabled = false;
  FetchThreads = 0;
  FetchInterval = 0;
  ChartMaxShown = 0;
  ChartFont = TFont{};
  ChartSkip = false;
  DefaultDrawingText.clear();
  RelativeSymbol = ClearedStockDataRef();
  ExternalEditor.clear();
  ChartShowInfo = ChartFullName = ChartHideHint = ChartExternal = GridExternal = false;
  GridDefaultSetup = 0;
  DefaultFilter = ClearedSource();
  StreamIndicateHL = StreamIndicateBidAsk = StreamIndicateTradeHL = StreamIndicateTradeBidAsk = false;
  AutoReopenWindows = AutoRestartOperations = AssumeOnline = AlwaysConfirm = false;
  UpdateDatabaseAtStart = UpdateCheckAtStart = UpdateAutomatic = UpdateAskBeforeDownload = false;
  UpdateMessages.clear();
  AlertAutoRefresh = ChartAutoRefresh = ScanUpdateFirst = false;
  AlertSoundFile.clear();
  ShowTutorial = FetchEnabled = false;
  OpenSource = ClearedSource();
  StatisticExpression.clear();
  ScanIntradayRecency = 0;
  UpdateOldDBAge = 0;
  DatabaseRecognized = 0;
  UpdateRecognized = 0;
  NetSimulation = false;
  // A fresh struct empties the addresses but brings back the feed account's built-in member
  // defaults.
  ServiceHosts = TServiceSettings{};
  DefaultTimeframes.fill(0);
}

// Opening again frees the earlier object, so a pointer taken from WindowsIni must not be kept
// across this call.
void OpenWindowsIni() { WindowsIni = std::make_unique<TIniFile>(Paths.WindowsEnv); }
void CloseWindowsIni() { WindowsIni.reset(); }

// ---- helpers ----

namespace {

// A thread count far beyond any pool the program runs would only exhaust the machine; a
// negative one would size a pool below zero.
constexpr int kMaxThreadsKept = 100;

// Cleared for no field or a field of other than two or three parts; nothing (the caller's
// default) when a part is no integer or does not fit its field, so that a damaged value falls
// back to the default rather than to "no symbol" as the shared reader would.
std::optional<TStockDataRef> TextToRef(std::string_view text) {
  // "12,5" between the tags gives stock 12, timeframe 5 and Extra -1, while "12,5,3" sets Extra to
  // 3.
  std::string field = TextBetween(text, "<SD>", "</SD>", false, 0, 0);
  TStringList parts = SplitString(field, ",");
  if (field.empty() || (parts.size() != 2 && parts.size() != 3)) return ClearedStockDataRef();
  int stock = 0, timeframe = 0, extra = -1;
  if (!TryStrToInt(parts[0], stock) || !TryStrToInt(parts[1], timeframe) ||
      (parts.size() == 3 && !TryStrToInt(parts[2], extra)))
    return std::nullopt;
  // Both fields are 16 bits wide; without this test stock 65537 would wrap to 1 and name a
  // different stock.
  if (stock < 0 || stock > 65535 || timeframe < 0 || timeframe > 65535) return std::nullopt;
  TStockDataRef ref;
  ref.Stock = static_cast<std::uint16_t>(stock);
  ref.Timeframe = static_cast<std::uint16_t>(timeframe);
  ref.Extra = extra;
  return ref;
}

// The loader's reads and the writes-back of the controls being filled. A failed write does
// not stop the load: every global still gets its value, and the first error is kept.
class TLoader {
 public:
  explicit TLoader(TQIniFile& ini) : ini_(ini) {}

  bool Bool(const char* section, const char* key, bool def) { return ini_.ReadBool(section, key, def); }
  int Int(const char* section, const char* key, int def) { return ini_.ReadInteger(section, key, def); }
  std::string Text(const char* section, const char* key, std::string_view def) {
    return ini_.ReadString(section, key, def);
  }
  // A check box: ticking it writes its key.
  bool Box(const char* section, const char* key, bool def) {
    bool value = Bool(section, key, def);
    // An unticked box writes nothing, so a missing key with default false stays missing, while one
    // with default true is added to the file.
    if (value) Write([&] { ini_.WriteBool(section, key, true); });
    return value;
  }
  // A spin edit: it takes the value limited to its range and writes that.
  int Spin(const char* section, const char* key, int def, int lo, int hi) {
    // With limits 1 and 10, a stored 25 is returned and written as 10. The key is written even
    // when the value was already in range.
    int shown = std::clamp(Int(section, key, def), lo, hi);
    Write([&] { ini_.WriteInteger(section, key, shown); });
    return shown;
  }
  // Only EIniFileError is held back; another exception leaves the load at once. Later errors are
  // dropped in favour of the first, which Finish throws.
  template <class F>
  void Write(F&& write) {
    try {
      write();
    } catch (const EIniFileError&) {
      if (!error_) error_ = std::current_exception();
    }
  }
  void Finish() {
    if (error_) std::rethrow_exception(error_);
  }
  // A "LOC" address text: one that does not convert gives the default.
  TSourceAddress Source(const char* section, const char* key, std::string_view def) {
    std::string text = Text(section, key, def);
    try {
      return TextToSource(text);
    } catch (const EConvertError&) {
      // The default has to convert by itself, because a failure inside this handler is not caught
      // here.
      return TextToSource(def);
    }
  }
  TQIniFile& Ini() { return ini_; }

 private:
  TQIniFile& ini_;
  std::exception_ptr error_;
};

}  // namespace

std::string DefaultAlertSoundFile() {
  // The "notify.wav" fallback applies only when no default sound is set and the data folder is
  // known. The name is appended directly, so Paths.Data must end with its separator.
  return Paths.DefaultAlertSound.empty() && !Paths.Data.empty() ? Paths.Data + "notify.wav" : Paths.DefaultAlertSound;
}

TFont DefaultChartFont() {
  TFont font;
  font.Name = "MS Sans Serif";
  font.Size = 8;
  font.Style = 0;
  font.Color = 0x80000008;  // clWindowText
  return font;
}

TStockDataRef DefaultRelativeSymbol(const TWordList& indexStocks) {
  // The Nasdaq: entry 8 of a full index table, found by its symbol in the shipped shorter one.
  const int position = IndexTableEntry(8);
  // Count and the size of Items are both checked before GetItem. A negative position ends here as
  // well, since the cast makes it larger than any real size.
  if (indexStocks.Count <= position ||
      indexStocks.Items.size() <= static_cast<std::size_t>(position))
    return ClearedStockDataRef();
  std::uint16_t stock = indexStocks.GetItem(position);
  // The list may hold a number that the loaded database does not know, so the entry is confirmed
  // before a reference is built on it.
  if (!StockDatabase || !IsStockIndex(*StockDatabase, stock)) return ClearedStockDataRef();
  TStockDataRef ref;
  ref.Stock = stock;
  ref.Timeframe = DailyTimeframe;
  ref.Extra = -1;
  return ref;
}

// The outputs are assigned only on success, so a caller's values survive a false result.
// "[::1]:8080" gives host "::1" and port 8080; "example:" is refused because a colon must be
// followed by a port. defaultPort is passed on without a range check.
bool SplitServiceHost(std::string_view text, int defaultPort, std::string& host, int& port) {
  std::string t = Trim(text);
  std::string h = t;
  std::string portText;
  if (!t.empty() && t.front() == '[') {
    std::size_t close = t.find(']');
    if (close == std::string::npos) return false;
    h = t.substr(1, close - 1);
    std::string rest = t.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      portText = rest.substr(1);
      if (portText.empty()) return false;
    }
  } else if (std::size_t colon = t.rfind(':'); colon != std::string::npos) {
    h = t.substr(0, colon);
    portText = t.substr(colon + 1);
    if (portText.empty()) return false;
  }
  if (h.empty()) return false;
  int p = defaultPort;
  if (!portText.empty()) {
    // Checking for digits first refuses signed text such as "+80", whatever the conversion itself
    // would accept.
    for (char c : portText)
      if (c < '0' || c > '9') return false;
    if (!TryStrToInt(portText, p) || p < 1 || p > 65535) return false;
  }
  host = h;
  port = p;
  return true;
}

// ---- load ----

void LoadSettings(const TWordList& indexStocks) {
  if (SettingsHooks.ShowStatus) SettingsHooks.ShowStatus("Loading General Program Settings");
  // The loader keeps a reference to this object, so SettingsIni must not be replaced or freed
  // until the load is done.
  SettingsIni = std::make_unique<TQIniFile>(Paths.Settings);
  TLoader in(*SettingsIni);

  // This read must come before the Spin on the same key, which overwrites it. With 25 in the file
  // the global becomes 25 while the file gets 10, so the next load reads 10.
  DownloadThreads = std::clamp(in.Int("Download", "Threads", 3), 0, kMaxThreadsKept);
  in.Spin("Download", "Threads", 3, SpinThreadsMin, SpinThreadsMax);
  // 0 days would have every source ask for no rows at all.
  DownloadDays = std::clamp(in.Int("Download", "Days", MaxDownloadDays), 1, MaxDownloadDays);
  ChartMaxShown = in.Spin("Chart", "MaxShown", 200, MaxShownMin, MaxShownMax);

  ChartFont = DefaultChartFont();
  if (std::string text = in.Text("Chart", "Font", ""); !text.empty()) {
    // Parsing goes into a local copy, so text that fails halfway cannot leave ChartFont partly
    // changed.
    TFont font = DefaultChartFont();
    try {
      StringToFont(text, font);
      ChartFont = font;
    } catch (const EConvertError&) {
      // an unreadable font keeps the default
    }
  }

  // The hidden radio pair shows the value read; chart windows always wait for a download.
  in.Bool("Chart", "Skip", false);
  ChartSkip = false;

  DefaultDrawingText = in.Text("Chart", "Drawtool", "");
  {
    TStockDataRef def = DefaultRelativeSymbol(indexStocks);
    std::optional<TStockDataRef> ref = TextToRef(in.Text("Chart", "RelativeSymbol", StockDataRefToText(def)));
    // A cleared reference is a valid stored choice and is kept; only damaged text, such as
    // "abc,5", brings in the default.
    RelativeSymbol = ref ? *ref : def;
  }

  // Lower-casing covers the whole text, path and arguments included. An empty value is kept and
  // not written back.
  std::string editor = LowerCase(in.Text("Misc", "Editor", "notepad.exe"));
  ExternalEditor = editor;
  if (!editor.empty()) in.Write([&] { in.Ini().WriteString("Misc", "Editor", editor); });

  ChartShowInfo = in.Box("Chart", "ShowInfo", false);
  ChartFullName = in.Box("Chart", "Fullname", true);
  ChartHideHint = in.Box("Chart", "HideHint", true);
  ChartExternal = in.Box("Chart", "External", false);
  GridExternal = in.Box("Grid", "External", false);
  // Limiting before the cast matters: 70000 becomes 65535 here, where a bare cast would wrap it to
  // 4464.
  GridDefaultSetup = static_cast<std::uint16_t>(std::clamp(in.Int("Grid", "Default", 0), 0, 65535));
  DefaultFilter = in.Source("Database", "Default", DefaultFilterDefault);
  StreamIndicateHL = in.Box("Streaming", "Indicate HL", true);
  StreamIndicateBidAsk = in.Box("Streaming", "Indicate Bid/Ask", true);
  StreamIndicateTradeHL = in.Box("Streaming", "Indicate Trade HL", true);
  StreamIndicateTradeBidAsk = in.Box("Streaming", "Indicate Trade Bid/Ask", true);
  AutoReopenWindows = in.Box("Windows", "Auto Reopen", true);
  AutoRestartOperations = in.Box("Operations", "Auto Restart", true);

  AssumeOnline = in.Box("Data", "Auto Connect", false);
  AlwaysConfirm = in.Box("Data", "Always Confirm", false);
  // Must follow both reads. The Box for "Auto Connect" may just have written true, and this later
  // write replaces it with false.
  if (AlwaysConfirm && AssumeOnline) {
    // Confirming every connection rules out going online by itself.
    AssumeOnline = false;
    in.Write([&] { in.Ini().WriteBool("Data", "Auto Connect", false); });
  }

  UpdateDatabaseAtStart = in.Box("Update", "Database", false);
  UpdateCheckAtStart = in.Bool("Update", "Program", false);
  // Its box, "Ask before checking for updates", shows the opposite and writes when ticked.
  UpdateAutomatic = in.Bool("Update", "Automatic", UpdateDatabaseAtStart);
  if (!UpdateAutomatic) in.Write([&] { in.Ini().WriteBool("Update", "Automatic", false); });
  UpdateAskBeforeDownload = in.Box("Update", "Ask", true);
  UpdateMessages = in.Text("Update", "Messages", "");
  AlertAutoRefresh = in.Box("Alert", "Refresh", false);
  ChartAutoRefresh = in.Box("Chart", "Refresh", false);
  ScanUpdateFirst = in.Box("Scan", "Update", true);
  IndicesEnabled = in.Box("Download", "Indices", true);
  AlertSoundFile = in.Text("Alert", "Sound", DefaultAlertSoundFile());

  ShowTutorial = in.Bool("General", "Tutorial", true);
  // The global stays true for this run while the file already says false, so the tutorial is due
  // once. If this write fails, the next load finds it due again.
  if (ShowTutorial) in.Write([&] { in.Ini().WriteBool("General", "Tutorial", false); });

  FetchEnabled = in.Box("Download", "Yahoo", true);
  // Same order as for "Threads": read for the global first, then let the Spin write its limited
  // value.
  FetchThreads = std::clamp(in.Int("Download", "Fetchthreads", 5), 0, kMaxThreadsKept);
  in.Spin("Download", "Fetchthreads", 5, SpinThreadsMin, SpinThreadsMax);
  // The narrowing cast loses nothing, because the Spin has already limited the value to 60 at
  // most.
  FetchInterval = static_cast<std::uint8_t>(in.Spin("Download", "Fetchtime", 10, FetchtimeMin, FetchtimeMax));
  OpenSource = in.Source("General", "OpenSource", "");
  StatisticExpression = in.Text("Statistic", "Expression", "LastClose > 30");
  ScanIntradayRecency =
      static_cast<std::uint8_t>(in.Spin("Scan", "IntradayRecency", 45, IntradayRecencyMin, IntradayRecencyMax));
  UpdateOldDBAge = in.Int("Update", "OldDBAge", -1);
  DatabaseRecognized = SettingsIni->ReadDate("Database", "Recognized", 0);
  UpdateRecognized = in.Int("Update", "Recognized", 46);
  NetSimulation = in.Box("Simulation", "NetSimul", false);

  TServiceSettings& s = ServiceHosts;
  // Each row ties a key to the field it fills, so a new service needs a member and a row here. A
  // missing key leaves its address empty.
  const std::pair<const char*, std::string*> services[] = {
      {"HistoryPage", &s.HistoryPage}, {"HistoryTable", &s.HistoryTable}, {"Quotes", &s.Quotes},
      {"Feed1", &s.Feed1},             {"Feed2", &s.Feed2},               {"StreamerLogin", &s.StreamerLogin},
      {"Streamer", &s.Streamer},       {"Forum", &s.Forum},               {"HomePage", &s.HomePage},
      {"SupportMail", &s.SupportMail}, {"Broker1", &s.Broker1},           {"Broker2", &s.Broker2},
      {"Broker3", &s.Broker3}};
  for (const auto& [key, value] : services) *value = in.Text("Services", key, "");
  // The feed's fallback account was built in; it is a setting with the same value now.
  s.FeedUser = in.Text("Services", "FeedUser", "vrap");
  s.FeedPassword = in.Text("Services", "FeedPassword", "vrap");
  // Has to come after both account reads, so that the feed receives the values from the file and
  // not the member defaults.
  SetFeedFallbackAccount(TFeedAccount{s.FeedUser, s.FeedPassword});

  // A damaged account file keeps what could be read; the settings load goes on.
  LoadLogonRecords();
  // Stays last because it may throw: by now the globals are set, the feed account is handed over
  // and the logon records are loaded.
  in.Finish();
}

// ---- save ----

void SaveSettings(bool force) {
  // An unset ProgramReady hook counts as not ready, so a save without force then writes nothing.
  // Force overrides readiness but not a missing SettingsIni.
  bool ready = SettingsHooks.ProgramReady && SettingsHooks.ProgramReady();
  if ((!ready && !force) || !SettingsIni) return;
  // An account file that cannot be written keeps its last state; the accounts in memory are
  // unchanged and the next save tries again.
  SaveLogonRecords();
  // From here a failed write ends the save with its exception, and the keys after it keep their
  // old values in the file.
  TQIniFile& ini = *SettingsIni;
  if (SettingsHooks.DrawingText) DefaultDrawingText = SettingsHooks.DrawingText();
  ini.WriteString("Chart", "Drawtool", DefaultDrawingText);
  ini.WriteString("Chart", "RelativeSymbol", StockDataRefToText(RelativeSymbol));
  ini.WriteInteger("Grid", "Default", GridDefaultSetup);
  ini.WriteString("Database", "Default", SourceToText(DefaultFilter));
  ini.WriteDate("Database", "Recognized", DatabaseRecognized);
  ini.WriteInteger("Update", "Recognized", UpdateRecognized);
  // The messages read at load serve one run: the key is emptied here, which TQIniFile stores as
  // one blank, while the global keeps its text.
  ini.WriteString("Update", "Messages", "");
  // Without a database in memory the stamp read at load is the best knowledge there is.
  ini.WriteInteger("Update", "OldDBAge", StockDatabase ? StockDatabase->Stamp : UpdateOldDBAge);
  ini.WriteFloat("Update", "Version", SettingsVersion);
  ini.WriteString("General", "OpenSource", SourceToText(OpenSource));
  ini.WriteString("Statistic", "Expression", StatisticExpression);
}

void CloseSettings() {
  // The window is closed while SettingsIni still exists, since the Preferences write single keys
  // through the settings file.
  if (SettingsHooks.ClosePreferences) SettingsHooks.ClosePreferences();
  try {
    SaveSettings(false);
  } catch (...) {
    // Frees the file object on the failing path too, so a throwing save does not leave SettingsIni
    // open for later calls; the error still reaches the caller.
    SettingsIni.reset();
    throw;
  }
  SettingsIni.reset();
}

// ---- timeframes.cfg ----

bool LoadDefaultTimeframes(std::string* error) {
  // Clearing first means that flags from an earlier load do not linger behind a missing or short
  // file.
  DefaultTimeframes.fill(0);
  if (!FileExists(Paths.TimeframesConfig)) return true;
  TStringList lines = LoadLines(Paths.TimeframesConfig);
  for (int i = 0; i < TimeframeCount; ++i) {
    int value = 0;
    if (static_cast<std::size_t>(i) >= lines.size()) {
      if (error) *error = Paths.TimeframesConfig + ": " + IntToStr(lines.size()) + " lines, 10 expected";
      return false;
    }
    if (!TryStrToInt(lines[static_cast<std::size_t>(i)], value)) {
      if (error)
        *error = Paths.TimeframesConfig + ": line " + IntToStr(i + 1) + " \"" + lines[static_cast<std::size_t>(i)] +
                 "\" is no number";
      return false;
    }
    // Any number but zero counts as on, so "7" gives 1 and is saved back as "1". Lines after the
    // last timeframe are ignored.
    DefaultTimeframes[static_cast<std::size_t>(i)] = value != 0 ? 1 : 0;
  }
  return true;
}

void SaveDefaultTimeframes() {
  TStringList lines;
  // Writes one line per array element in index order, the same order in which
  // LoadDefaultTimeframes assigns them.
  for (std::uint8_t flag : DefaultTimeframes) lines.push_back(flag ? "1" : "0");
  SaveLines(Paths.TimeframesConfig, lines);
}

}  // namespace quorin
