// The analysis windows (condition writer, scan condition editor, alert action designer, pie
// statistic) and the operator hooks they fill. The program's assembly creates the windows at
// their start-up step and installs the wiring once the operators exist.
#pragma once

namespace quorin {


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

void CreateAnalysisWindows();
void InstallAnalysisWiring();
void FreeAnalysisWindows();

}  // namespace quorin
