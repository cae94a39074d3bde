#include "analysis/forms/analysiswiring.h"

#include "analysis/forms/_conditionform.h"
#include "analysis/forms/_pieform.h"
#include "analysis/forms/_reactiondesign.h"
#include "analysis/forms/scanformunit.h"

namespace quorin {

TConditionForm* ConditionWriter = nullptr;
Tscanform* ScanEditor = nullptr;
Treactiondesigner* AlertDesigner = nullptr;
Tpieform* PieWindow = nullptr;

void CreateAnalysisWindows() {
  if (ConditionWriter == nullptr) ConditionWriter = new TConditionForm();
  if (ScanEditor == nullptr) ScanEditor = new Tscanform();
  if (AlertDesigner == nullptr) AlertDesigner = new Treactiondesigner();
  if (PieWindow == nullptr) PieWindow = new Tpieform();
}

void InstallAnalysisWiring() {}

void FreeAnalysisWindows() {
  delete ConditionWriter;
  ConditionWriter = nullptr;
  delete ScanEditor;
  ScanEditor = nullptr;
  delete AlertDesigner;
  AlertDesigner = nullptr;
  delete PieWindow;
  PieWindow = nullptr;
}

}  // namespace quorin
