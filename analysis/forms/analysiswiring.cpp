/*
 * Creates the analysis windows and connects them to the operators, data hooks and program events
 * that open or update them. CreateAnalysisWindows fills the global pointers, InstallAnalysisWiring
 * stores callbacks that reach the windows, and FreeAnalysisWindows first takes those callbacks
 * back and then deletes the windows. An operator that isn't registered at installation gets no
 * hooks, so the operators have to exist by then.
 */
#include "analysis/forms/analysiswiring.h"

#include <QCoreApplication>
#include <memory>

#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/_systemoperator.h"
#include "analysis/chartproviders.h"
#include "analysis/systemdef.h"
#include "analysis/forms/_conditionform.h"
#include "analysis/forms/_pieform.h"
#include "analysis/forms/_reactiondesign.h"
#include "analysis/forms/editorwiring.h"
#include "analysis/forms/scanformunit.h"
#include "analysis/forms/systemdefform.h"
#include "analysis/forms/systemsumform.h"
#include "market_data/_setdataoperator.h"
#include "market_data/datatypes.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
// The program-wide events of the windows (header-only event slots).
#include "shell/updateprovider.h"

namespace quorin {

// These are null before creation and again after FreeAnalysisWindows. Several hooks test them at
// call time and then do nothing.
TConditionForm* ConditionWriter = nullptr;
Tscanform* ScanEditor = nullptr;
Treactiondesigner* AlertDesigner = nullptr;
Tpieform* PieWindow = nullptr;
TSystemDefForm* SystemDefEditor = nullptr;
TSystemSummaryForm* SystemSummaryWindow = nullptr;

namespace {

// The result is null both when no operator is registered for the kind and when the registered one
// has another type, so callers test it.
TScanOperator* ScanOperator() { return dynamic_cast<TScanOperator*>(RegisteredOperator(TOperatorKind::Scan)); }
TSystemOperator* SystemOperator() {
  return dynamic_cast<TSystemOperator*>(RegisteredOperator(TOperatorKind::System));
}
TReactionOperator* AlertOperator() {
  return dynamic_cast<TReactionOperator*>(RegisteredOperator(TOperatorKind::Reaction));
}

}  // namespace

// Each window is made only if its pointer is null, so a second call, such as the one from
// InstallAnalysisWiring, keeps the existing windows.
void CreateAnalysisWindows() {
  if (ConditionWriter == nullptr) ConditionWriter = new TConditionForm();
  if (ScanEditor == nullptr) ScanEditor = new Tscanform();
  if (AlertDesigner == nullptr) AlertDesigner = new Treactiondesigner();
  if (PieWindow == nullptr) PieWindow = new Tpieform();
  if (SystemDefEditor == nullptr) SystemDefEditor = new TSystemDefForm();
  if (SystemSummaryWindow == nullptr) SystemSummaryWindow = new TSystemSummaryForm();
}

void InstallAnalysisWiring() {
  CreateAnalysisWindows();
  if (TScanOperator* scan = ScanOperator()) {
    // Binding also sets a FreeEditor that deletes the form, which would leave ScanEditor dangling.
    // The hiding version therefore has to be assigned after this call.
    BindScanEditor(scan->Editor, *ScanEditor);
    // The editor is one of the program's windows and goes with them.
    scan->Editor.FreeEditor = [] {
      if (ScanEditor != nullptr) ScanEditor->hide();
    };
  }
  if (TReactionOperator* alerts = AlertOperator()) {
    TReactionWindowHooks& w = alerts->Windows;
    BindAlertEditors(w, *ConditionWriter, *ScanEditor, *AlertDesigner);
    w.FreeConditionWriter = [] {
      if (ConditionWriter != nullptr) ConditionWriter->hide();
    };
    // The operator was made before the editors were bound: they get its close callback now.
    w.SetCloseCallback(SetReactionActive);
  }

  if (TSystemOperator* systems = SystemOperator()) {
    systems->EditDefinition = [](const TSourceAddress& definition) {
      if (SystemDefEditor != nullptr) SystemDefEditor->EditDefinition(definition);
    };
  }

  SetDataHooks.OpenConditionWriter = [](const TSourceAddress& node) {
    if (ConditionWriter != nullptr) ConditionWriter->EditCondition(node);
  };
  SetDataHooks.ConditionWriterSourceRenamed = [](const TSourceAddress& node) {
    if (ConditionWriter != nullptr) ConditionWriter->SourceRenamed(node);
  };
  if (PieWindow != nullptr) {
    PieWindow->InstallProgramHooks();
    Tpieform* pie = PieWindow;
    // The window pointer is also the key under which each handler is registered, and
    // FreeAnalysisWindows uses it to remove them.
    OnShowStatistics.Bind(pie, [pie](const TSourceAddress& a) { pie->ShowStatistics(a); });
    OnListShown.Bind(pie, [pie](const TSourceAddress& a) { pie->ListShown(a); });
    OnTableFilterChanged.Bind(pie, [pie](const void*) { pie->ClearSelection(); });
  }

  // A system run on the main thread keeps the windows answering.
  SimulationHooks.ProcessWindowEvents = [] { QCoreApplication::processEvents(); };
  InstallChartProviders();
}

void FreeAnalysisWindows() {
  // The operators may outlive the windows: their hooks must not reach freed windows.
  if (TScanOperator* scan = ScanOperator()) {
    // These six are the hooks that Tscanform::Bind fills. A hook added there needs clearing here
    // too.
    scan->Editor.ShowCondition = nullptr;
    scan->Editor.ShowEditor = nullptr;
    scan->Editor.HideEditor = nullptr;
    scan->Editor.SetCaption = nullptr;
    scan->Editor.DetachEditor = nullptr;
    scan->Editor.FreeEditor = nullptr;
  }
  // The whole set is replaced because its callbacks hold references to the writer, the scan form
  // and the designer.
  if (TReactionOperator* alerts = AlertOperator()) alerts->Windows = TReactionWindowHooks{};
  if (TSystemOperator* systems = SystemOperator()) systems->EditDefinition = nullptr;
  SetDataHooks.OpenConditionWriter = nullptr;
  SetDataHooks.ConditionWriterSourceRenamed = nullptr;
  delete ConditionWriter;
  ConditionWriter = nullptr;
  delete ScanEditor;
  ScanEditor = nullptr;
  delete AlertDesigner;
  AlertDesigner = nullptr;
  // The handlers hold the raw pointer, so they're unbound while it is still valid as a key, before
  // the delete.
  OnShowStatistics.UnbindFrom(PieWindow);
  OnListShown.UnbindFrom(PieWindow);
  OnTableFilterChanged.UnbindFrom(PieWindow);
  // Each pointer is nulled after its delete, which lets CreateAnalysisWindows build a new window
  // later.
  delete PieWindow;
  PieWindow = nullptr;
  delete SystemDefEditor;
  SystemDefEditor = nullptr;
  delete SystemSummaryWindow;
  SystemSummaryWindow = nullptr;
}

}  // namespace quorin
