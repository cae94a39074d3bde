// The folder tree under the program root and the path of every fixed file. Set once by
// SetupPaths before any file access and only read afterwards. Folder values end with "/".
#pragma once

#include <string>

namespace quorin {

struct TPaths {
  std::string Root, Bin, Configuration, Environment, Chart, Drawings, Historic, Groups, Dynamic, Indices, Data,
      Transactions;
  // fixed files
  std::string Fund, IndicatorsDefault, IgnoreList, GntList, TotList, ConversionsList, IndexNamesList,
      IndexSymbolsList, IndexQuoteSymbolsList, Settings, IndicatorsConfig, TimeframesConfig, FileVersions,
      ReceivedDays, PortfolioPrefix, IndicesConfig, ColumnsConfig, Log, BufferStem, WindowsEnv, Operations,
      SourcesEnv, ToolsEnv, ChartIndex, Launcher, HelpFile, DefaultAlertSound;
};

// The process-wide values.
extern TPaths Paths;

// The root: the parent of the program's folder ("/opt/q/Bin/quorin" gives "/opt/q/").
std::string RootFromProgramPath(const std::string& programPath);
// The running program's own path (from /proc/self/exe).
std::string ProgramPath();
// Sets the root used by SetupPaths; by default the root of the running program.
void SetProgramRoot(const std::string& root);
// Builds every value from the root; with create set makes the folders; then copies
// Data/indicators.cfg to Configuration/ when that is missing.
void SetupPaths(bool create);

}  // namespace quorin
