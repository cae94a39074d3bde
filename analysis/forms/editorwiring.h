// Binds the operators' window hooks to the editor windows (the shell calls these once at start).
#pragma once

namespace quorin {

struct TScanEditorHooks;
struct TReactionWindowHooks;
class TConditionForm;
class Tscanform;
class Treactiondesigner;

// The scan operator's editor hooks go to the scan form.
void BindScanEditor(TScanEditorHooks& hooks, Tscanform& form);
// The alert operator's window hooks: the writer edits price-event formulas, the designer the
// actions, and every editor gets the close callback. Bind before the operator is created, as it
// hands out the close callback in its constructor.
void BindAlertEditors(TReactionWindowHooks& hooks, TConditionForm& writer, Tscanform& scanForm,
                      Treactiondesigner& designer);

}  // namespace quorin
