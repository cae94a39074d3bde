// The analysis windows (condition writer, scan condition editor, alert action designer, pie
// statistic) and the operator hooks they fill. The program's assembly creates the windows at
// their start-up step and installs the wiring once the operators exist.
#pragma once

namespace quorin {

struct TWaitAlert;

class TConditionForm;
class Tscanform;
class Treactiondesigner;
class Tpieform;
class TSystemDefForm;
class TSystemSummaryForm;

extern TConditionForm* ConditionWriter;
extern Tscanform* ScanEditor;
extern Treactiondesigner* AlertDesigner;
extern Tpieform* PieWindow;
extern TSystemDefForm* SystemDefEditor;
extern TSystemSummaryForm* SystemSummaryWindow;

// The set-data operator's "Wait for" alert: a chart event (made, or reused by name) that opens
// the chart once the stock's data arrive at the timeframe; the stock joins its stocks.
void FileWaitAlert(const TWaitAlert& alert);

void CreateAnalysisWindows();
void InstallAnalysisWiring();
void FreeAnalysisWindows();

}  // namespace quorin
