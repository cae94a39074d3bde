#include "market_data/paths.h"

#include <filesystem>
#include <system_error>

#include "components/bzstreams.h"
#include "market_data/croutines.h"

namespace quorin {

TPaths Paths;

namespace {
std::string& ConfiguredRoot() {
  static std::string root;
  return root;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || !IsSeparator(folder.back())) folder += '/';
  return folder;
}

// Copies through a temporary file so that a reader never meets a half-copied configuration.
void CopyIfMissing(const std::string& from, const std::string& to) {
  if (FileExists(to) || !FileExists(from)) return;
  try {
    ReplaceFileAtomically(to, ReadTextFile(from));
  } catch (const EStreamError&) {
    // A failed copy is not reported: the configuration reader meets the missing file and
    // writes its defaults.
  }
}
}  // namespace

std::string RootFromProgramPath(const std::string& programPath) {
  // The program lives in <root>/Bin/: the root is the parent of the program's folder,
  // whatever that folder is called. Both separators are accepted so that stored Windows
  // paths give the same answer.
  std::size_t end = programPath.size();
  auto lastSeparatorBefore = [&](std::size_t limit) -> std::size_t {
    for (std::size_t i = limit; i > 0; --i)
      if (IsSeparator(programPath[i - 1])) return i - 1;
    return std::string::npos;
  };
  std::size_t fileSep = lastSeparatorBefore(end);  // ends the program's folder
  if (fileSep == std::string::npos) return "../";
  std::size_t folderEnd = fileSep;
  while (folderEnd > 0 && IsSeparator(programPath[folderEnd - 1])) --folderEnd;  // "a//b"
  std::size_t folderSep = lastSeparatorBefore(folderEnd);  // ends the root
  char sep = programPath[fileSep];
  if (folderSep == std::string::npos) {
    // The program's folder is a bare name ("Bin/prog") or the file system root ("/prog").
    if (folderEnd == 0) return std::string(1, sep);
    return std::string(".") + sep;
  }
  std::size_t rootEnd = folderSep;
  while (rootEnd > 0 && IsSeparator(programPath[rootEnd - 1])) --rootEnd;
  return programPath.substr(0, rootEnd + 1);
}

std::string ProgramPath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

void SetProgramRoot(const std::string& root) { ConfiguredRoot() = root.empty() ? root : WithTrailingSlash(root); }

void SetupPaths(bool create) {
  TPaths p;
  p.Root = ConfiguredRoot().empty() ? RootFromProgramPath(ProgramPath()) : ConfiguredRoot();
  p.Bin = p.Root + "Bin/";
  p.Configuration = p.Root + "Configuration/";
  p.Environment = p.Root + "Environment/";
  p.Chart = p.Root + "Chart/";
  p.Drawings = p.Chart;  // the per-stock drawing files share the indicator-set folder
  p.Historic = p.Root + "Historic/";
  p.Groups = p.Root + "Groups/";
  p.Dynamic = p.Root + "Dynamic/";
  p.Indices = p.Root + "Indices/";
  p.Data = p.Root + "Data/";
  p.Transactions = p.Root + "Transactions/";

  p.Fund = p.Data + "fund";
  p.IndicatorsDefault = p.Data + "indicators.cfg";
  p.IgnoreList = p.Data + "ign.list";
  p.GntList = p.Data + "gnt.list";
  p.TotList = p.Data + "tot.list";
  p.ConversionsList = p.Data + "dbcconversions.list";
  p.IndexNamesList = p.Indices + "inames.list";
  p.IndexSymbolsList = p.Indices + "ismbs.list";
  p.IndexQuoteSymbolsList = p.Indices + "ismbsqc.list";
  p.Settings = p.Configuration + "settings.ini";
  p.IndicatorsConfig = p.Configuration + "indicators.cfg";
  p.TimeframesConfig = p.Configuration + "timeframes.cfg";
  p.FileVersions = p.Configuration + "fileversions.list";
  p.ReceivedDays = p.Configuration + "hisrece.dat";
  p.PortfolioPrefix = p.Configuration + "portfolio_";
  p.IndicesConfig = p.Configuration + "indices.cfg";
  p.ColumnsConfig = p.Configuration + "columns.cfg";
  p.Log = p.Configuration + "log.txt";
  p.BufferStem = p.Environment + "buffer";
  p.WindowsEnv = p.Environment + "windows";
  p.Operations = p.Environment + "operations.dat";
  p.SourcesEnv = p.Environment + "sources";
  p.ToolsEnv = p.Environment + "tools";
  p.ChartIndex = p.Chart + "index.list";
  p.Launcher = p.Bin + "Quorin.exe";
  p.HelpFile = p.Bin + "Quorin.chm";
  // There is no Windows folder here: the default alert sound ships in Data/.
  p.DefaultAlertSound = p.Data + "notify.wav";

  if (create) {
    for (const std::string* folder : {&p.Bin, &p.Data, &p.Drawings, &p.Root, &p.Configuration, &p.Chart, &p.Historic,
                                      &p.Groups, &p.Dynamic, &p.Indices, &p.Environment, &p.Transactions})
    {
      ForceDirectories(*folder);  // a folder that cannot be made shows up later as missing files
      // Writes of an earlier run that were cut short (the program killed mid-write) left their
      // temporary files; one that a running instance is writing is locked and stays.
      RemoveStaleTemporaryFiles(*folder);
    }
  }
  // SetupPaths runs twice per start, both times on the main thread before any worker exists;
  // the values are only read afterwards.
  Paths = std::move(p);
  CopyIfMissing(Paths.IndicatorsDefault, Paths.IndicatorsConfig);
}

}  // namespace quorin
